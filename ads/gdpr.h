#pragma once
// Runs the consent-messaging platform when its scene starts: updates the consent information,
// loads the form when one is available, shows it while consent is required, and loads a fresh
// form after each showing. Nothing in the game reads the outcome.
#include <memory>
#include <optional>
#include <string>

#include "platform/consent.h"
#include "platform/object.h"

namespace tarn::game {

/// The consent form's driver.
class GDPR : public Component {
  TARN_COMPONENT(GDPR, Component)
 public:
  static void Bind(Binder<GDPR>& b);

  /// The hashed test-device identifier sent with the debug settings (32 upper-case hexadecimal
  /// digits); a setting of the scene.
  std::string TestDeviceHashedId;

  void Start() override;
  /// Asks the platform for a consent form.
  void LoadConsentForm();

  /// True for exactly 32 upper-case hexadecimal digits.
  static bool isHashedDeviceId(const std::string& id);
  /// The form loaded last, if any.
  const std::shared_ptr<consent::ConsentForm>& consentForm() const { return _consentForm; }

 private:
  void OnConsentInfoUpdated(std::optional<consent::ConsentError> error);
  void OnLoadConsentForm(std::shared_ptr<consent::ConsentForm> form, std::optional<consent::ConsentError> error);
  void OnShowForm(std::optional<consent::ConsentError> error);

  std::shared_ptr<consent::ConsentForm> _consentForm;
};

}  // namespace tarn::game
