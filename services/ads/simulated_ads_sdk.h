#pragma once
// A simulated advertising SDK with mediation. It reports start-up and load outcomes after the
// configured delays and plays a shown advert as a countdown that the player watches, closes or
// that fails; the front ends read showing() and call watch(), close(), click() and fail().
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads_sdk.h"
#include "services/ads/ads_settings.h"
#include "services/ads/delayed_delivery.h"

namespace tarn::ads {

/// What the front ends draw while an advert is on screen.
struct AdShowingState {
  bool onScreen = false;
  /// Seconds left of the countdown to the reward.
  double secondsLeft = 0.0;
  bool rewardEarned = false;
  std::string unitId;
};

/// A load outcome forced on the next load, ahead of the settings.
struct LoadOutcome {
  bool advert = true;
  std::optional<std::string> errorMessage;
};

/// Error codes the simulated SDK reports.
enum AdErrorCode : int {
  kErrorNotStarted = 1,
  kErrorInvalidUnit = 2,
  kErrorLoadFailed = 3,
  kErrorNoFill = 4,
  kErrorShowFailed = 5,
  kErrorAlreadyShown = 6,
  kErrorAnotherOnScreen = 7,
};

/// The simulated SDK. All calls on the main thread; callbacks through the poster.
class SimulatedAdsSdk final : public AdsSdk {
 public:
  SimulatedAdsSdk(AdsSettings settings, services::Poster poster, services::LogSink log = {});
  ~SimulatedAdsSdk() override;
  SimulatedAdsSdk(const SimulatedAdsSdk&) = delete;
  SimulatedAdsSdk& operator=(const SimulatedAdsSdk&) = delete;

  void initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  void setSecondNetworkMetaData(std::string_view key, bool value) override;
  void loadRewarded(std::string_view unitId, const AdRequest& request, RewardedLoadCallback onLoaded) override;

  /// Advances the simulated clock (unscaled seconds): due deliveries and the countdown.
  void tick(double nowSeconds);
  /// The advert on screen, if any.
  AdShowingState showing() const;
  /// The player watches to the end: the reward (if not yet earned), then the close.
  bool watch();
  /// The player closes the advert (before the end of the countdown: no reward).
  bool close();
  /// The player clicks the advert.
  bool click();
  /// The advert on screen stops playing: failed to show, taken off screen, no reward, no close.
  bool fail();

  /// Runs a player action by its script word ("watch", "close", "click", "fail"); returns one
  /// line when the word is unknown or no advert is on screen.
  std::optional<std::string> playerAction(std::string_view word);

  /// Forces the outcome of the next load (queued in order), ahead of the settings.
  void queueLoadOutcome(LoadOutcome outcome);
  /// True once the start-up report has been delivered.
  bool started() const;
  /// Meta-data set on the second network's adapter, in call order.
  std::vector<std::pair<std::string, bool>> secondNetworkMetaData() const;
  /// Load requests received so far.
  int loadRequests() const;
  const AdsSettings& settings() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarn::ads
