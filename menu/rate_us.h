#pragma once
// The rating panel: a row of star buttons with a thanks and a visit button, the stars given kept
// in "Rating" and shown again when the panel is first shown; and three Android actions its
// controls call: the feedback mail, the share sheet and the Wi-Fi settings.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::game {

class RateUs : public Component {
  TARN_COMPONENT(RateUs, Component)
 public:
  static void Bind(Binder<RateUs>& b);

  /// The star buttons in order (the first is one star), each with an image.
  std::vector<Ref<Image>> stars;
  ObjRef ThanksBtn;
  ObjRef VisitBtn;
  /// The last rating given or restored.
  int32_t rating = 0;
  /// Sprite names of a lit and an unlit star.
  std::string ActiveSprite;
  std::string DullSprite;
  /// Where the visit button leads.
  std::string RateUsLink;

  /// Restores the stars given before, the first time the panel is shown.
  void Start() override;

  /// Lights the first `r` stars and shows thanks (1 to 3) or visit (4 and more); stores `r`.
  void GiveRating(int r);
  /// Opens the rating link while online.
  void Visit();
  /// A feedback mail to the support address.
  void Email();
  /// Starts the mail application with a mail to `emailAddress`.
  void SendEmail(const std::string& emailAddress, const std::string& emailTitle, const std::string& emailBody);
  /// The system's share sheet with the share text and the store page link.
  void ShareGameButton();
  /// The system's Wi-Fi settings screen.
  void OpenWiFiSettings();
};

}  // namespace tarn::game
