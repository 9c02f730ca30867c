#pragma once
// The advertising SDK as the game sees it: start-up with a report per mediation adapter, the
// second network's consent meta-data, and rewarded adverts with their events.
//
// Contract: every callback below (start-up report, load outcome, earned reward, advert events)
// is delivered on the main thread, never inside the call that asked for it, and in the order in
// which the SDK produced it. An advert that has been destroyed reports nothing more.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::ads {

/// Substring of the primary network's own adapter class name.
inline constexpr std::string_view kPrimaryAdapterKeyword = "MobileAds";
/// Substring that identifies the second network's mediation adapter class name.
inline constexpr std::string_view kSecondNetworkKeyword = "Lanternfly";
/// The second network's name as it appears in log lines.
inline constexpr std::string_view kSecondNetworkName = "Lanternfly";

/// Initialisation state of one mediation adapter.
enum class AdapterState : int { NotReady = 0, Ready = 1 };

/// Readiness of one adapter as reported at start-up.
struct AdapterStatus {
  AdapterState state = AdapterState::NotReady;
  std::string description;
};

/// The start-up report: adapter class name to status, in the SDK's fixed order.
struct InitializationStatus {
  std::vector<std::pair<std::string, AdapterStatus>> adapters;
};

/// An advert request. The game sends it empty.
struct AdRequest {
  std::vector<std::string> keywords;
};

/// A load or show failure with the SDK's code and message.
struct AdError {
  int code = 0;
  std::string message;
};

/// `AdError` as one log-friendly text.
inline std::string toString(const AdError& e) {
  return "AdError(code " + std::to_string(e.code) + "): " + e.message;
}
inline std::ostream& operator<<(std::ostream& os, const AdError& e) { return os << toString(e); }

/// What the player earned by watching a rewarded advert.
struct Reward {
  std::string type;
  int amount = 0;
};

/// Revenue of one impression: micro-units of the currency and the currency code.
struct AdValue {
  int64_t valueMicros = 0;
  std::string currencyCode;
};

/// Handlers for the six events of a loaded advert; an empty handler ignores its event.
struct RewardedAdEvents {
  std::function<void()> opened{};
  std::function<void()> closed{};
  std::function<void()> impression{};
  std::function<void()> clicked{};
  std::function<void(const AdError&)> failedToShow{};
  std::function<void(const AdValue&)> paid{};
};

/// One loaded rewarded advert. Owned by the game; the SDK keeps no strong reference to it
/// beyond a show in progress.
class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  /// The unit the advert was loaded for.
  virtual const std::string& unitId() const = 0;
  /// True while the advert is loaded, not yet shown and not destroyed.
  virtual bool canShowAd() const = 0;
  /// Replaces the event handlers.
  virtual void setEvents(RewardedAdEvents events) = 0;
  /// Puts the advert on screen; `onEarned` is called once when the player has earned the reward.
  virtual void show(std::function<void(const Reward&)> onEarned) = 0;
  /// Releases the advert; no event or reward is delivered afterwards.
  virtual void destroy() = 0;
};

/// Outcome of a load: an advert, an error, both or neither (the caller decides what wins).
using RewardedLoadCallback = std::function<void(std::shared_ptr<RewardedAd>, std::optional<AdError>)>;

/// The advertising SDK with mediation.
class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  /// Starts the SDK; `onComplete` receives the adapter report once, later.
  virtual void initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;
  /// Sets a consent meta-data entry on the second network's mediation adapter.
  virtual void setSecondNetworkMetaData(std::string_view key, bool value) = 0;
  /// Loads a rewarded advert for `unitId`; `onLoaded` is called once, later.
  virtual void loadRewarded(std::string_view unitId, const AdRequest& request, RewardedLoadCallback onLoaded) = 0;
};

}  // namespace tarn::ads
