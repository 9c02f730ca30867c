/*
 * Plays the part of a rewarded-advert SDK: start-up, loading, showing and the events that follow.
 * Start-up and load results wait in a delayed delivery, while advert events go directly to the
 * poster. The core holds all shared state; advert handles and queued callbacks refer to it weakly,
 * so they do nothing once the SDK is gone. The caller must initialize, then keep ticking, since
 * tick moves the clock that the reward countdown runs on.
 */
#include "services/ads/simulated_ads_sdk.h"

#include <algorithm>
#include <deque>

namespace tarn::ads {
namespace {

// An advert goes from Loaded to OnScreen to Shown and cannot go back, so it is shown at most once.
// Destroyed can follow any of them and silences its events.
enum class AdPhase { Loaded, OnScreen, Shown, Destroyed };

// Shared by the advert's handle and, while it is showing, the core's onScreen. The countdown can
// therefore still finish after the game has dropped the handle.
struct AdState {
  std::string unitId;
  AdPhase phase = AdPhase::Loaded;
  RewardedAdEvents events;
  std::function<void(const Reward&)> onEarned;
  double shownAt = 0.0;
  bool rewardEarned = false;
};

}  // namespace

struct SimulatedAdsSdk::Core : std::enable_shared_from_this<Core> {
  // Relies on the declaration order of the members: settings is ready before its delivery mode is
  // read, and poster takes its copy before p is moved away.
  Core(AdsSettings s, services::Poster p, services::LogSink l)
      : settings(std::move(s)), poster(p), log(std::move(l)), delivery(std::move(p), settings.delivery) {
    // The queues are used up as loads and shows fail; settings keeps the full lists.
    loadErrors.assign(settings.loadErrors.begin(), settings.loadErrors.end());
    showFailures.assign(settings.showFailures.begin(), settings.showFailures.end());
  }

  AdsSettings settings;
  services::Poster poster;
  services::LogSink log;
  services::DelayedDelivery delivery;

  enum class Start { Idle, Pending, Done } start = Start::Idle;
  std::vector<std::function<void(const InitializationStatus&)>> startWaiters;
  std::deque<std::string> loadErrors;
  std::deque<std::string> showFailures;
  std::deque<LoadOutcome> forcedOutcomes;
  std::vector<std::pair<std::string, bool>> metaData;
  int loadRequests = 0;
  double clock = 0.0;
  std::shared_ptr<AdState> onScreen;

  void say(int level, const std::string& line) const {
    if (log) log(level, line);
  }

  // Posts an advert's event; it is dropped if the advert is destroyed (or the SDK gone) by then.
  // Each call copies its handler first, since a handler may destroy its own advert.
  template <class F>
  void postEvent(const std::shared_ptr<AdState>& ad, F call) {
    poster([sdk = weak_from_this(), weak = std::weak_ptr<AdState>(ad), call = std::move(call)] {
      auto a = weak.lock();
      if (a && a->phase != AdPhase::Destroyed && !sdk.expired()) call(*a);
    });
  }

  // The flag is set before posting, so the countdown and watch() cannot both grant the reward.
  void earn(const std::shared_ptr<AdState>& ad) {
    if (ad->rewardEarned) return;
    ad->rewardEarned = true;
    Reward reward{settings.rewardType, settings.rewardAmount};
    postEvent(ad, [reward](AdState& a) {
      if (auto h = a.onEarned) h(reward);
    });
  }

  // The phase becomes Shown rather than Destroyed, because postEvent would drop the closing event
  // of a destroyed advert.
  void takeOffScreen() {
    if (onScreen) onScreen->phase = AdPhase::Shown;
    onScreen.reset();
  }

  // Refusals are posted to failedToShow, not returned. An advert refused because another is on
  // screen, or by a queued failure, stays Loaded and may be tried again. A queued failure is used
  // up only when the advert could otherwise have been shown.
  void show(const std::shared_ptr<AdState>& ad, std::function<void(const Reward&)> onEarned) {
    if (ad->phase == AdPhase::Destroyed) return;
    auto failed = [this, &ad](int code, std::string message) {
      postEvent(ad, [err = AdError{code, std::move(message)}](AdState& a) {
        if (auto h = a.events.failedToShow) h(err);
      });
    };
    if (ad->phase != AdPhase::Loaded) return failed(kErrorAlreadyShown, "The advert has already been shown.");
    if (onScreen) return failed(kErrorAnotherOnScreen, "Another advert is on screen.");
    if (!showFailures.empty()) {
      std::string message = std::move(showFailures.front());
      showFailures.pop_front();
      return failed(kErrorShowFailed, std::move(message));
    }
    // All state is in place before the first event is posted, since a poster may run the handler
    // at once.
    ad->phase = AdPhase::OnScreen;
    ad->onEarned = std::move(onEarned);
    ad->shownAt = clock;
    onScreen = ad;
    // The order a real SDK reports a shown advert in: opened, impression, then its revenue.
    postEvent(ad, [](AdState& a) {
      if (auto h = a.events.opened) h();
    });
    postEvent(ad, [](AdState& a) {
      if (auto h = a.events.impression) h();
    });
    postEvent(ad, [value = AdValue{settings.paidValueMicros, settings.currencyCode}](AdState& a) {
      if (auto h = a.events.paid) h(value);
    });
    // Without a countdown the reward is posted right after the paid event instead of waiting for
    // the next tick.
    if (settings.rewardSeconds <= 0.0) earn(ad);
  }
};

namespace {

class SimRewardedAd final : public RewardedAd {
 public:
  SimRewardedAd(std::weak_ptr<SimulatedAdsSdk::Core> core, std::shared_ptr<AdState> state)
      : core_(std::move(core)), state_(std::move(state)) {}
  ~SimRewardedAd() override {
    // An advert the game let go of stops reporting, as if destroyed.
    if (state_->phase != AdPhase::OnScreen) state_->phase = AdPhase::Destroyed;
  }
  const std::string& unitId() const override { return state_->unitId; }
  bool canShowAd() const override { return state_->phase == AdPhase::Loaded && !core_.expired(); }
  void setEvents(RewardedAdEvents events) override { state_->events = std::move(events); }
  void show(std::function<void(const Reward&)> onEarned) override {
    // Once the SDK is gone this does nothing, and no failure is reported.
    if (auto core = core_.lock()) core->show(state_, std::move(onEarned));
  }
  void destroy() override {
    // Frees the screen for another advert. No closed event is sent.
    if (auto core = core_.lock(); core && core->onScreen == state_) core->onScreen.reset();
    state_->phase = AdPhase::Destroyed;
    // Handlers often capture the advert itself; dropping them breaks that cycle.
    state_->events = {};
    state_->onEarned = nullptr;
  }

 private:
  std::weak_ptr<SimulatedAdsSdk::Core> core_;
  std::shared_ptr<AdState> state_;
};

}  // namespace

SimulatedAdsSdk::SimulatedAdsSdk(AdsSettings settings, services::Poster poster, services::LogSink log)
    : core_(std::make_shared<Core>(std::move(settings), std::move(poster), std::move(log))) {
  if (core_->settings.startDelay < 0.0) core_->say(1, "ads: the start-up report is switched off (startDelay < 0)");
}

SimulatedAdsSdk::~SimulatedAdsSdk() = default;

// The first call starts the delay and later ones join the waiters. Once started, a call gets the
// report through the poster without any delay. With a negative startDelay the delivery ignores the
// request, so the state stays Pending and loads keep failing as not started.
void SimulatedAdsSdk::initialize(std::function<void(const InitializationStatus&)> onComplete) {
  if (!onComplete) return;
  Core& c = *core_;
  InitializationStatus status{c.settings.adapters};
  if (c.start == Core::Start::Done) {
    c.poster([weak = std::weak_ptr<Core>(core_), status, cb = std::move(onComplete)] {
      if (weak.lock()) cb(status);
    });
    return;
  }
  c.startWaiters.push_back(std::move(onComplete));
  if (c.start == Core::Start::Pending) return;
  c.start = Core::Start::Pending;
  c.delivery.after(c.settings.startDelay, [weak = std::weak_ptr<Core>(core_), status] {
    auto core = weak.lock();
    if (!core) return;
    core->start = Core::Start::Done;
    // The list is moved out first because a callback may call initialize again. The state is
    // already Done by then, so that call does not touch the list.
    auto waiters = std::move(core->startWaiters);
    core->startWaiters.clear();
    for (auto& cb : waiters) cb(status);
  });
}

void SimulatedAdsSdk::setSecondNetworkMetaData(std::string_view key, bool value) {
  core_->metaData.emplace_back(std::string(key), value);
}

// The outcome is settled at the time of the request; only its delivery waits. A load made before
// start-up completes fails even if start-up ends during the latency, and uses up no queued
// outcome. With loadErrors ["A"] and fill false, the first valid load fails with "A" and the
// second with "No fill.".
void SimulatedAdsSdk::loadRewarded(std::string_view unitId, const AdRequest&, RewardedLoadCallback onLoaded) {
  if (!onLoaded) return;
  Core& c = *core_;
  ++c.loadRequests;
  LoadOutcome outcome;
  int code = kErrorLoadFailed;
  if (c.start != Core::Start::Done) {
    outcome = {false, "The advertising SDK has not finished starting."};
    code = kErrorNotStarted;
  } else if (unitId.empty()) {
    outcome = {false, "The advert unit identifier is empty."};
    code = kErrorInvalidUnit;
  } else if (!c.forcedOutcomes.empty()) {
    outcome = std::move(c.forcedOutcomes.front());
    c.forcedOutcomes.pop_front();
  } else if (!c.loadErrors.empty()) {
    outcome = {false, std::move(c.loadErrors.front())};
    c.loadErrors.pop_front();
  } else if (!c.settings.fill) {
    outcome = {false, "No fill."};
    code = kErrorNoFill;
  }
  c.delivery.after(c.settings.loadLatency, [weak = std::weak_ptr<Core>(core_), unit = std::string(unitId),
                                            outcome = std::move(outcome), code, cb = std::move(onLoaded)] {
    auto core = weak.lock();
    if (!core) return;
    std::shared_ptr<RewardedAd> ad;
    if (outcome.advert) {
      auto state = std::make_shared<AdState>();
      state->unitId = unit;
      ad = std::make_shared<SimRewardedAd>(weak, std::move(state));
    }
    std::optional<AdError> error;
    // Advert and error are set independently, so a queued outcome can bring both or neither.
    if (outcome.errorMessage) error = AdError{code, *outcome.errorMessage};
    cb(std::move(ad), std::move(error));
  });
}

void SimulatedAdsSdk::tick(double nowSeconds) {
  Core& c = *core_;
  c.clock = std::max(c.clock, nowSeconds);
  c.delivery.tick(nowSeconds);
  // With rewardSeconds 5 and an advert shown at clock 10, a tick at 14.9 does nothing and one at
  // 15 grants the reward. This clock follows tick in the worker-thread mode too.
  if (c.onScreen && !c.onScreen->rewardEarned && c.clock - c.onScreen->shownAt >= c.settings.rewardSeconds) {
    c.earn(c.onScreen);
  }
}

AdShowingState SimulatedAdsSdk::showing() const {
  const Core& c = *core_;
  if (!c.onScreen) return {};
  // An advert shown at 10 with a 5 second countdown has 3 seconds left at clock 12.
  double left = c.onScreen->rewardEarned ? 0.0 : std::max(0.0, c.settings.rewardSeconds - (c.clock - c.onScreen->shownAt));
  return {true, left, c.onScreen->rewardEarned, c.onScreen->unitId};
}

// The reward is posted before the closed event. If the countdown has already granted it, this only
// closes the advert.
bool SimulatedAdsSdk::watch() {
  Core& c = *core_;
  if (!c.onScreen) return false;
  c.earn(c.onScreen);
  return close();
}

// Closing before the countdown ends forfeits the reward, because tick looks only at the advert on
// screen.
bool SimulatedAdsSdk::close() {
  Core& c = *core_;
  if (!c.onScreen) return false;
  auto ad = c.onScreen;
  c.takeOffScreen();
  c.postEvent(ad, [](AdState& a) {
    if (auto h = a.events.closed) h();
  });
  return true;
}

bool SimulatedAdsSdk::click() {
  Core& c = *core_;
  if (!c.onScreen) return false;
  c.postEvent(c.onScreen, [](AdState& a) {
    if (auto h = a.events.clicked) h();
  });
  return true;
}

// Ends an advert that has already reported opened, unlike showFailures, which stop it from
// reaching the screen. No closed event follows.
bool SimulatedAdsSdk::fail() {
  Core& c = *core_;
  if (!c.onScreen) return false;
  auto ad = c.onScreen;
  c.takeOffScreen();
  c.postEvent(ad, [](AdState& a) {
    if (auto h = a.events.failedToShow) h(AdError{kErrorShowFailed, "The advert stopped playing."});
  });
  return true;
}

// An empty result means the action was carried out; otherwise it is one line of error text.
std::optional<std::string> SimulatedAdsSdk::playerAction(std::string_view word) {
  bool done = false;
  if (word == "watch") done = watch();
  else if (word == "close") done = close();
  else if (word == "click") done = click();
  else if (word == "fail") done = fail();
  else return "ad " + std::string(word) + ": unknown action (watch, close, click or fail)";
  if (!done) return "ad " + std::string(word) + ": no advert is on screen";
  return std::nullopt;
}

// Queued outcomes are used first in, first out, ahead of loadErrors and the fill setting.
void SimulatedAdsSdk::queueLoadOutcome(LoadOutcome outcome) { core_->forcedOutcomes.push_back(std::move(outcome)); }

bool SimulatedAdsSdk::started() const { return core_->start == Core::Start::Done; }

std::vector<std::pair<std::string, bool>> SimulatedAdsSdk::secondNetworkMetaData() const { return core_->metaData; }

// Counts refused loads too, but not calls without a callback.
int SimulatedAdsSdk::loadRequests() const { return core_->loadRequests; }

const AdsSettings& SimulatedAdsSdk::settings() const { return core_->settings; }

}  // namespace tarn::ads
