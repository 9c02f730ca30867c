#pragma once
// The first scene's consent panel and splash: the panel waits for OK on the first launch; then,
// and at once on every later launch, the splash fills its bar over 10 s and the main menu loads.
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::game {

/// The advert-consent panel and the splash of the first scene.
class AdsConsentFirstController : public Component {
  TARN_COMPONENT(AdsConsentFirstController, Component)
 public:
  static void Bind(Binder<AdsConsentFirstController>& b);

  // Set with the scene; all four must be present.
  Ref<GameObject> userSplash;
  Ref<GameObject> consentadPanel;
  std::string PrivacyLink;
  Ref<Image> fillBar;

  void Start() override;

  /// The panel's OK: records the consent, then the splash.
  void Okbutton();
  /// Opens the privacy-policy address.
  void PrivacyOpen();
  /// Hands the empty address to the URL opener: no more-games address is configured.
  void MoreGamesOpen();

 private:
  void LoadConsent();
  void UserSplashScreen();
  void MainMenu();
};

}  // namespace tarn::game
