#pragma once
// The consent-messaging platform: consent information update, form availability, form load and
// show, consent status. Every callback is delivered once, on the main thread, never inside the
// call that asked for it.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarn::consent {

/// Debug geography of the request: the platform's values 0, 1 and 2.
enum class DebugGeography : int { Disabled = 0, Eea = 1, NotEea = 2 };

/// Consent status as the platform reports it.
enum class ConsentStatus : int { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };

/// Debug settings carried by the request parameters.
struct DebugSettings {
  DebugGeography geography = DebugGeography::Disabled;
  /// Hashed test-device identifiers (32 upper-case hexadecimal digits each).
  std::vector<std::string> testDeviceHashedIds;
};

/// Parameters of a consent information update.
struct RequestParameters {
  bool tagForUnderAgeOfConsent = false;
  DebugSettings debugSettings;
};

/// A failure of the platform, logged as itself.
struct ConsentError {
  int code = 0;
  std::string message;
};

/// `ConsentError` as one log-friendly text.
inline std::string toString(const ConsentError& e) {
  return "ConsentError(code " + std::to_string(e.code) + "): " + e.message;
}
inline std::ostream& operator<<(std::ostream& os, const ConsentError& e) { return os << toString(e); }

/// Called once when a step finishes: an error, or none.
using ConsentErrorCallback = std::function<void(std::optional<ConsentError>)>;

/// A loaded consent form. Each form is shown at most once.
class ConsentForm {
 public:
  virtual ~ConsentForm() = default;
  /// Shows the form; `onDismissed` is called once when the player has answered it (or at once
  /// with an error when it cannot be shown).
  virtual void show(ConsentErrorCallback onDismissed) = 0;
};

/// Called once with a loaded form, or with an error and no form.
using ConsentFormCallback = std::function<void(std::shared_ptr<ConsentForm>, std::optional<ConsentError>)>;

/// The consent-messaging platform.
class ConsentPlatform {
 public:
  virtual ~ConsentPlatform() = default;
  /// Updates the consent information for this run.
  virtual void requestConsentInfoUpdate(const RequestParameters& params, ConsentErrorCallback onDone) = 0;
  /// True when a form can be loaded (known after a successful update).
  virtual bool isConsentFormAvailable() const = 0;
  /// Loads a consent form.
  virtual void loadConsentForm(ConsentFormCallback onLoaded) = 0;
  /// The current consent status.
  virtual ConsentStatus consentStatus() const = 0;
};

}  // namespace tarn::consent
