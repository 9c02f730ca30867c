/*
 * Brings up the services core, then fetches the remote settings and copies them into fields and
 * preferences. Start leads to servicesStarted, which subscribes and fetches; the report then
 * arrives in OnRemoteConfigFetched, which reads the values from the service.
 */
#include "ads/remote_configuration_setting.h"

#include <string>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/services.h"

namespace tarn::game {

void RemoteConfigurationSetting::Start() {
  instance.ref_ = this;
  // The core answers later on the main thread; the handle drops the answer if this component is
  // gone by then.
  Ref<RemoteConfigurationSetting> self(this);
  auto done = [self](std::optional<std::string> failure) {
    if (RemoteConfigurationSetting* c = self.get()) c->servicesStarted(failure);
  };
  // Without a core the callback runs at once with a failure text, so both cases go through
  // servicesStarted.
  if (remote::ServicesCore* core = Services::get<remote::ServicesCore>())
    core->start(std::move(done));
  else
    done(std::string("no services core"));
}

void RemoteConfigurationSetting::servicesStarted(const std::optional<std::string>& failure) {
  // A failure is just logged; the fetch below is still attempted.
  if (failure)
    Debug::LogError("Services failed to start: " + *failure);
  else
    Debug::Log("Services started successfully.");

  remote::RemoteSettings* settings = Services::get<remote::RemoteSettings>();
  if (!settings) {
    // Start-up ends here; the fields keep their values.
    Debug::LogError("Remote settings: no remote settings service, nothing fetched");
    return;
  }
  Ref<RemoteConfigurationSetting> self(this);
  // Subscribed before the fetch, so a report delivered during the fetch call is not missed.
  fetchSubscription_ = settings->onFetchCompleted([self](const remote::FetchReport& report) {
    if (RemoteConfigurationSetting* c = self.get()) c->OnRemoteConfigFetched(report);
  });
  settings->fetch(UserAttributes{}, AppAttributes{});
}

void RemoteConfigurationSetting::OnRemoteConfigFetched(const remote::FetchReport& report) {
  // The origin picks the log line and nothing else.
  switch (static_cast<int>(report.origin)) {
    case 2:
      Debug::Log("Using remote configuration values.");
      break;
    case 1:
      Debug::Log("Using cached configuration values.");
      break;
    case 0:
      Debug::Log("Using default configuration values.");
      break;
    default:
      break;
  }
  // Each read asks the service afresh: the report's status does not matter.
  remote::RemoteSettings* settings = Services::get<remote::RemoteSettings>();
  // A missing service gives the same fallbacks as a missing key, so after a report the starting 80
  // of adinterval no longer applies.
  InGameAd = settings ? settings->getBool("InGameAd", false) : false;
  adinterval = settings ? settings->getFloat("InGameAdInterval", 0.0f) : 0.0f;
  const bool inter = settings ? settings->getBool("InterAdinterval", false) : false;
  // The stored number is the reverse of the setting: true is saved as 0, false as 1.
  PlayerPrefs::SetInt("InterInterval", inter ? 0 : 1);
  const std::string someKey = settings ? settings->getString("someKey", "defaultValue") : std::string("defaultValue");
  Debug::Log("Fetched value for 'someKey': " + someKey);
}

}  // namespace tarn::game
