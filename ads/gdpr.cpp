/*
 * Drives the consent form through a chain of asynchronous steps, each started when the one before
 * succeeds: information update, form load, showing, then another load. An error at any step is
 * logged and ends the chain. The callbacks hold a Ref, so an answer that arrives after the
 * component has gone is dropped.
 */
#include "ads/gdpr.h"

#include <sstream>

#include "platform/log.h"
#include "platform/services.h"

namespace tarn::game {

namespace {
consent::ConsentPlatform* platform() { return Services::get<consent::ConsentPlatform>(); }

/// The platform's error object itself goes to the error log.
void logError(const consent::ConsentError& error) {
  // The error is streamed, so the logged text is whatever its own output operator writes.
  std::ostringstream line;
  line << error;
  Debug::LogError(line.str());
}
}  // namespace

void GDPR::Bind(Binder<GDPR>& b) { b.op("LoadConsentForm", &GDPR::LoadConsentForm); }

bool GDPR::isHashedDeviceId(const std::string& id) {
  if (id.size() != 32) return false;
  // The ranges leave out lower-case letters, so 32 characters with a single 'a' among them fail.
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void GDPR::Start() {
  if (!isHashedDeviceId(TestDeviceHashedId))
    Debug::LogWarning("GDPR: the test-device identifier \"" + TestDeviceHashedId +
                      "\" is not 32 upper-case hexadecimal digits; it is sent as it is");
  consent::ConsentPlatform* p = platform();
  if (!p) return;
  consent::DebugSettings debug;
  debug.geography = consent::DebugGeography::Eea;
  debug.testDeviceHashedIds = {TestDeviceHashedId};
  consent::RequestParameters params;
  params.tagForUnderAgeOfConsent = false;
  params.debugSettings = std::move(debug);
  p->requestConsentInfoUpdate(params, [self = Ref<GDPR>(this)](std::optional<consent::ConsentError> error) {
    if (GDPR* g = self.get()) g->OnConsentInfoUpdated(std::move(error));
  });
}

void GDPR::OnConsentInfoUpdated(std::optional<consent::ConsentError> error) {
  if (error) return logError(*error);
  consent::ConsentPlatform* p = platform();
  if (p && p->isConsentFormAvailable()) LoadConsentForm();
}

void GDPR::LoadConsentForm() {
  consent::ConsentPlatform* p = platform();
  if (!p) return;
  p->loadConsentForm([self = Ref<GDPR>(this)](std::shared_ptr<consent::ConsentForm> form,
                                              std::optional<consent::ConsentError> error) {
    if (GDPR* g = self.get()) g->OnLoadConsentForm(std::move(form), std::move(error));
  });
}

void GDPR::OnLoadConsentForm(std::shared_ptr<consent::ConsentForm> form, std::optional<consent::ConsentError> error) {
  if (error) return logError(*error);
  // Kept as a member so the form outlives this callback while it is on screen. It is stored even
  // when consent is not required, and a later load replaces it.
  _consentForm = std::move(form);
  consent::ConsentPlatform* p = platform();
  if (_consentForm && p && p->consentStatus() == consent::ConsentStatus::Required) {
    _consentForm->show([self = Ref<GDPR>(this)](std::optional<consent::ConsentError> e) {
      if (GDPR* g = self.get()) g->OnShowForm(std::move(e));
    });
  }
}

void GDPR::OnShowForm(std::optional<consent::ConsentError> error) {
  if (error) return logError(*error);
  // The fresh form is shown at once if the status is still Required; otherwise it is held and the
  // chain stops.
  LoadConsentForm();
}

}  // namespace tarn::game
