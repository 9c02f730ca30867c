#pragma once
// Starts the remote settings, asks once for their values and keeps the two that the in-game
// pop-up cycle reads: `InGameAd` (the cycle is on) and `adinterval` (seconds between its turns).
// Until the first fetch report arrives a reader sees false and 80.
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/remote_settings.h"

namespace tarn::game {

class RemoteConfigurationSetting : public Component {
  TARN_COMPONENT(RemoteConfigurationSetting, Component)
 public:
  /// The user attributes sent with the fetch (empty).
  using UserAttributes = remote::UserAttributes;
  /// The app attributes sent with the fetch (empty).
  using AppAttributes = remote::AppAttributes;

  /// Read-only to everyone but the component: the one that last began its start-up.
  class Instance {
   public:
    RemoteConfigurationSetting* get() const { return ref_.get(); }
    explicit operator bool() const { return get() != nullptr; }

   private:
    friend class RemoteConfigurationSetting;
    Ref<RemoteConfigurationSetting> ref_;
  };
  /// The component that last began its start-up; nothing in the game reads it.
  static inline Instance instance;

  /// The in-game pop-up cycle is on.
  bool InGameAd = false;
  /// Seconds between the turns of the in-game pop-up cycle.
  float adinterval = 80.0f;

  /// Begins the asynchronous start-up; returns at once.
  void Start() override;

 private:
  void servicesStarted(const std::optional<std::string>& failure);
  void OnRemoteConfigFetched(const remote::FetchReport& report);

  // Unregisters the handler when the component goes, so a report reaches only live components.
  remote::FetchSubscription fetchSubscription_;
};

}  // namespace tarn::game
