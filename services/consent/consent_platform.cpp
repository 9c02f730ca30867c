#include "services/consent/consent_platform.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/files/safe_file.h"

namespace tarn::consent {
namespace {

using nlohmann::json;
constexpr const char* kRecordName = "consent.json";

// The return value is the error line, while the parsed text goes to `out`. A null clears the text,
// which turns a configured failure off again.
std::optional<std::string> optionalText(const json& v, const std::string& key, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
  } else if (v.is_string()) {
    out = v.get<std::string>();
  } else {
    return "consent settings: '" + key + "' must be a string or null";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> applyConsentSettingsJson(std::string_view text, ConsentSettings& settings) {
  // The parser takes a NUL for the end of the text and would accept whatever follows it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return "consent settings: not valid JSON (a NUL byte at offset " + std::to_string(nul) + ")";
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return "consent settings: not valid JSON";
  if (!doc.is_object()) return "consent settings: the file must hold one JSON object";
  ConsentSettings next = settings;
  for (const auto& [key, v] : doc.items()) {
    if (key == "inEea" || key == "formAvailable") {
      if (!v.is_boolean()) return "consent settings: '" + key + "' must be true or false";
      (key == "inEea" ? next.inEea : next.formAvailable) = v.get<bool>();
    } else if (key == "updateError") {
      if (auto e = optionalText(v, key, next.updateError)) return e;
    } else if (key == "loadError") {
      if (auto e = optionalText(v, key, next.loadError)) return e;
    } else if (key == "showError") {
      if (auto e = optionalText(v, key, next.showError)) return e;
    } else {
      return "consent settings: unknown key '" + key + "'";
    }
  }
  settings = std::move(next);
  return std::nullopt;
}

std::optional<std::string> applyConsentOverride(std::string_view keyValue, ConsentSettings& settings) {
  auto eq = keyValue.find('=');
  if (eq == std::string_view::npos || eq == 0) return "consent settings: expected key=value, got '" + std::string(keyValue) + "'";
  std::string_view raw = keyValue.substr(eq + 1);
  json value = json::parse(raw.begin(), raw.end(), nullptr, false);
  // JSON is tried first and plain text is the fallback: inEea=true gives a boolean and
  // loadError=offline the string "offline", but loadError=404 gives a number, which the type check
  // then refuses.
  if (value.is_discarded()) value = std::string(raw);
  // Wrapped as an object with one key, so that an override meets the same key and type checks as
  // the settings file.
  json doc = json::object();
  doc[std::string(keyValue.substr(0, eq))] = std::move(value);
  return applyConsentSettingsJson(doc.dump(), settings);
}

// Shared between a form and Core::formOnScreen. `used` is not reset after an answer, so each form
// can be shown once.
struct FormState {
  bool used = false;
};

struct DesktopConsentPlatform::Core : std::enable_shared_from_this<Core> {
  ConsentSettings settings;
  Poster poster;
  LogSink log;
  bool updated = false;
  bool inEea = false;
  std::optional<RequestParameters> lastRequest;
  std::optional<ConsentAnswer> answer;
  std::shared_ptr<FormState> formOnScreen;
  ConsentErrorCallback onDismissed;

  void say(int level, const std::string& line) const {
    if (log) log(level, line);
  }

  std::filesystem::path record() const { return settings.stateDir / kRecordName; }

  void readRecord() {
    if (settings.stateDir.empty()) return;
    std::string text;
    if (auto ec = files::readFile(record(), files::kRecordLimit, text)) {
      if (ec == std::errc::no_such_file_or_directory) return;
      // Not proof of damage, so the record stays as it is; the player is asked again.
      say(1, "consent: " + files::readErrorText(record(), ec, files::kRecordLimit) + "; the player will be asked again");
      return;
    }
    json doc = json::parse(text, nullptr, false);
    if (doc.is_object() && doc.contains("answer") && doc["answer"] == "consent") {
      answer = ConsentAnswer::Consent;
    } else if (doc.is_object() && doc.contains("answer") && doc["answer"] == "decline") {
      answer = ConsentAnswer::DoNotConsent;
    } else {
      // Asking again is the safe reading of a record we cannot trust.
      say(1, "consent: the consent record " + record().string() + " is damaged; the player will be asked again");
    }
  }

  // Written to a temporary file and renamed over the old record, so a crash never leaves half a record.
  void writeRecord() {
    if (settings.stateDir.empty()) return;
    const std::string text = json{{"answer", *answer == ConsentAnswer::Consent ? "consent" : "decline"}}.dump() + "\n";
    if (auto ec = files::replaceFile(record(), text))
      say(2, "consent: cannot write the consent record " + record().string() + ": " + ec.message());
  }

  // The order decides: a stored answer still gives Unknown before the first update, and
  // NotRequired outside the EEA. It counts only once an update has placed the player inside.
  ConsentStatus status() const {
    if (!updated) return ConsentStatus::Unknown;
    if (!inEea) return ConsentStatus::NotRequired;
    return answer ? ConsentStatus::Obtained : ConsentStatus::Required;
  }

  void answerForm(ConsentAnswer a) {
    answer = a;
    writeRecord();
    formOnScreen.reset();
    // The form slot and the callback are both emptied before posting, so the callback can show
    // another form even if the poster runs it at once.
    auto cb = std::exchange(onDismissed, {});
    if (cb) post([cb = std::move(cb)] { cb(std::nullopt); });
  }

  // A callback is dropped if the platform is gone by the time the main thread runs it.
  void post(std::function<void()> fn) {
    poster([weak = weak_from_this(), fn = std::move(fn)] {
      if (weak.lock()) fn();
    });
  }
};

namespace {

class DesktopConsentForm final : public ConsentForm {
 public:
  explicit DesktopConsentForm(std::weak_ptr<DesktopConsentPlatform::Core> core)
      : core_(std::move(core)), state_(std::make_shared<FormState>()) {}

  void show(ConsentErrorCallback onDismissed) override {
    auto core = core_.lock();
    if (!core || !onDismissed) return;
    // Moves the callback away, so it can be used once; each use below returns straight after it.
    auto fail = [&](int code, std::string message) {
      core->post([cb = std::move(onDismissed), err = ConsentError{code, std::move(message)}] { cb(err); });
    };
    if (core->settings.showError) return fail(kErrorShowFailed, *core->settings.showError);
    if (state_->used) return fail(kErrorFormUsed, "This consent form has already been shown.");
    // Checked before the form is marked as used, so a form refused because another is on screen
    // can be shown later, once that one is answered.
    if (core->formOnScreen) return fail(kErrorFormOnScreen, "Another consent form is on screen.");
    state_->used = true;
    core->formOnScreen = state_;
    core->onDismissed = std::move(onDismissed);
  }

 private:
  std::weak_ptr<DesktopConsentPlatform::Core> core_;
  std::shared_ptr<FormState> state_;
};

}  // namespace

DesktopConsentPlatform::DesktopConsentPlatform(ConsentSettings settings, Poster poster, LogSink log)
    : core_(std::make_shared<Core>()) {
  core_->settings = std::move(settings);
  core_->poster = std::move(poster);
  core_->log = std::move(log);
  // Comes last because it needs the state folder and may write to the log.
  core_->readRecord();
}

DesktopConsentPlatform::~DesktopConsentPlatform() = default;

void DesktopConsentPlatform::requestConsentInfoUpdate(const RequestParameters& params, ConsentErrorCallback onDone) {
  Core& c = *core_;
  c.lastRequest = params;
  std::optional<ConsentError> error;
  // A configured error leaves `updated` alone, so the status stays Unknown and no form is
  // available.
  if (c.settings.updateError) {
    error = ConsentError{kErrorUpdateFailed, *c.settings.updateError};
  } else {
    c.updated = true;
    // A debug geography in the request wins over the configured region: Eea makes consent required
    // even when settings.inEea is false.
    switch (params.debugSettings.geography) {
      case DebugGeography::Eea: c.inEea = true; break;
      case DebugGeography::NotEea: c.inEea = false; break;
      default: c.inEea = c.settings.inEea; break;
    }
  }
  if (onDone) c.post([cb = std::move(onDone), error] { cb(error); });
}

bool DesktopConsentPlatform::isConsentFormAvailable() const { return core_->updated && core_->settings.formAvailable; }

void DesktopConsentPlatform::loadConsentForm(ConsentFormCallback onLoaded) {
  if (!onLoaded) return;
  Core& c = *core_;
  // Stays null on the error paths. Each successful load makes a new form, since a form that was
  // shown cannot be shown again.
  std::shared_ptr<ConsentForm> form;
  std::optional<ConsentError> error;
  // The first matching reason is reported, so a configured load error hides a missing update.
  if (c.settings.loadError) error = ConsentError{kErrorLoadFailed, *c.settings.loadError};
  else if (!c.updated) error = ConsentError{kErrorNotUpdated, "The consent information has not been updated."};
  else if (!c.settings.formAvailable) error = ConsentError{kErrorFormUnavailable, "No consent form is available."};
  else form = std::make_shared<DesktopConsentForm>(core_);
  c.post([cb = std::move(onLoaded), form = std::move(form), error] { cb(form, error); });
}

ConsentStatus DesktopConsentPlatform::consentStatus() const { return core_->status(); }

bool DesktopConsentPlatform::formOnScreen() const { return core_->formOnScreen != nullptr; }

bool DesktopConsentPlatform::accept() {
  if (!core_->formOnScreen) return false;
  core_->answerForm(ConsentAnswer::Consent);
  return true;
}

bool DesktopConsentPlatform::decline() {
  if (!core_->formOnScreen) return false;
  core_->answerForm(ConsentAnswer::DoNotConsent);
  return true;
}

std::optional<std::string> DesktopConsentPlatform::playerAnswer(std::string_view word) {
  bool done = false;
  if (word == "accept") done = accept();
  else if (word == "decline") done = decline();
  else return "consent " + std::string(word) + ": unknown answer (accept or decline)";
  if (!done) return "consent " + std::string(word) + ": no consent form is on screen";
  return std::nullopt;
}

// Read from the record at construction and replaced by each answer, even if writing the record
// failed.
std::optional<ConsentAnswer> DesktopConsentPlatform::storedAnswer() const { return core_->answer; }

std::optional<RequestParameters> DesktopConsentPlatform::lastRequest() const { return core_->lastRequest; }

// With an empty state folder this is just the bare file name, and no record is read or written
// there.
std::filesystem::path DesktopConsentPlatform::recordPath() const { return core_->record(); }

}  // namespace tarn::consent
