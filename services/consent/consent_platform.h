#pragma once
// The desktop consent platform: decides whether consent is required from the debug geography (or
// the configured region), keeps the player's answer in the state folder, and shows its form as a
// state the front ends draw and answer through accept() and decline().
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/consent.h"

namespace tarn::consent {

/// Runs a function on the main thread.
using Poster = std::function<void(std::function<void()>)>;
/// Receives one log line with its level (0 information, 1 warning, 2 error).
using LogSink = std::function<void(int level, std::string_view line)>;

/// The player's stored answer.
enum class ConsentAnswer { Consent, DoNotConsent };

/// Behaviour of the platform; the error texts provoke a failure of that step.
struct ConsentSettings {
  /// Folder of the consent record (the XDG state folder).
  std::filesystem::path stateDir;
  /// Whether the player is in the EEA when the request sets no debug geography.
  bool inEea = false;
  /// Whether a form is configured (reported after a successful update).
  bool formAvailable = true;
  std::optional<std::string> updateError;
  std::optional<std::string> loadError;
  std::optional<std::string> showError;
};

/// Applies the keys of a JSON object text ("inEea", "formAvailable", "updateError",
/// "loadError", "showError"); on error returns one line and leaves `settings` as it was.
std::optional<std::string> applyConsentSettingsJson(std::string_view text, ConsentSettings& settings);
/// Applies one `key=value` override (value as in the file; a bare word is taken as text).
std::optional<std::string> applyConsentOverride(std::string_view keyValue, ConsentSettings& settings);

/// Error codes of the platform.
enum ConsentErrorCode : int {
  kErrorUpdateFailed = 1,
  kErrorNotUpdated = 2,
  kErrorFormUnavailable = 3,
  kErrorLoadFailed = 4,
  kErrorShowFailed = 5,
  kErrorFormUsed = 6,
  kErrorFormOnScreen = 7,
};

/// The platform. All calls on the main thread; callbacks through the poster.
class DesktopConsentPlatform final : public ConsentPlatform {
 public:
  DesktopConsentPlatform(ConsentSettings settings, Poster poster, LogSink log = {});
  ~DesktopConsentPlatform() override;
  DesktopConsentPlatform(const DesktopConsentPlatform&) = delete;
  DesktopConsentPlatform& operator=(const DesktopConsentPlatform&) = delete;

  void requestConsentInfoUpdate(const RequestParameters& params, ConsentErrorCallback onDone) override;
  bool isConsentFormAvailable() const override;
  void loadConsentForm(ConsentFormCallback onLoaded) override;
  ConsentStatus consentStatus() const override;

  /// True while a form waits for the player's answer.
  bool formOnScreen() const;
  /// The player consents on the form on screen.
  bool accept();
  /// The player does not consent on the form on screen.
  bool decline();
  /// Answers by script word ("accept" or "decline"); returns one line when the word is unknown
  /// or no form is on screen.
  std::optional<std::string> playerAnswer(std::string_view word);
  /// The answer kept in the state folder, if any.
  std::optional<ConsentAnswer> storedAnswer() const;
  /// The parameters of the last update request.
  std::optional<RequestParameters> lastRequest() const;
  /// Path of the consent record.
  std::filesystem::path recordPath() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarn::consent
