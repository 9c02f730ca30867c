#include <sys/stat.h>
#include <gtest/gtest.h>

#include <fstream>

#include "services/ads/simulated_ads_sdk.h"
#include "tests/services_sdk/main_queue.h"

namespace tarn::ads {
namespace {

using tarn::testing::MainQueue;

// Drives the SDK like a fixed-step frame loop and records every callback in arrival order.
class AdsSdkTest : public ::testing::Test {
 protected:
  // At 1/60 s per frame these values put the start-up report 60 frames after the request, a load
  // outcome 30 frames after its request and the reward 300 frames into the advert. Tests that need
  // something else change the returned copy before make().
  AdsSettings settings() {
    AdsSettings s;
    s.startDelay = 1.0;
    s.loadLatency = 0.5;
    s.rewardSeconds = 5.0;
    return s;
  }

  // Must run before start(), load() or advance(), which use sdk without checking it.
  void make(AdsSettings s) { sdk = std::make_unique<SimulatedAdsSdk>(std::move(s), queue.poster()); }

  // The thread check is a non-fatal expectation, so a callback made directly from an SDK call is
  // reported as a failure and its line is still recorded in order.
  void note(std::string line) {
    EXPECT_TRUE(queue.onMainThreadDrain()) << line << " did not come through the poster";
    events.push_back(std::move(line));
  }

  // Steps the simulated clock in 1/60 s frames, draining the queue after each tick.
  void advance(double seconds) {
    // Rounds to the nearest whole frame: 0.1 s gives 6 frames and 0.05 s gives 3. Without the
    // added half, a product just below a whole number would lose a frame.
    const int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
      // The clock carries on from the previous advance(), so successive waits in a test add up.
      now += 1.0 / 60.0;
      sdk->tick(now);
      // Draining inside the loop runs callbacks in the frame that posted them; work they request
      // is then seen by the next tick.
      queue.drain();
    }
  }

  // The ASSERT at the end leaves this helper only; the calling test carries on after it.
  void start() {
    sdk->initialize([this](const InitializationStatus& st) {
      note("init");
      report = st;
    });
    // With a 1.0 s delay this runs 66 frames, six more than needed, so rounding in the summed 1/60
    // s steps cannot leave the clock just short of the due time.
    advance(sdk->settings().startDelay + 0.1);
    ASSERT_TRUE(sdk->started());
  }

  // A load without an advert leaves the previous one in ad, so tests that expect a failure look at
  // the event list instead.
  void load(std::string unit = "unit-rewarded") {
    sdk->loadRewarded(unit, AdRequest{}, [this](std::shared_ptr<RewardedAd> a, std::optional<AdError> e) {
      // Records both arguments independently, giving four possible texts: "advert", "advert
      // error:X", "no advert error:X" and "no advert".
      note(std::string(a ? "advert" : "no advert") + (e ? " error:" + e->message : ""));
      if (a) {
        ad = a;
        // Handlers are attached inside the load callback, before a test can call show(), so the
        // first events of a showing are caught too.
        ad->setEvents({
            .opened = [this] { note("opened"); },
            .closed = [this] { note("closed"); },
            .impression = [this] { note("impression"); },
            .clicked = [this] { note("clicked"); },
            .failedToShow = [this](const AdError& err) { note("failed:" + err.message); },
            .paid = [this](const AdValue& v) { note("paid:" + std::to_string(v.valueMicros) + " " + v.currencyCode); },
        });
      }
    });
    // For a latency of 0.5 s this is 36 frames, six past the due time, so the outcome has arrived
    // when load() returns.
    advance(sdk->settings().loadLatency + 0.1);
  }

  // Needs an advert from an earlier load(). The reward handler belongs to this one call, unlike
  // the handlers given to setEvents().
  void show() {
    ad->show([this](const Reward& r) { note("reward:" + r.type + " " + std::to_string(r.amount)); });
  }

  // Declared before sdk so that it is destroyed after it: the poster held by the SDK captures a
  // pointer to this queue.
  MainQueue queue;
  std::unique_ptr<SimulatedAdsSdk> sdk;
  std::shared_ptr<RewardedAd> ad;
  std::vector<std::string> events;
  InitializationStatus report;
  double now = 0.0;
};

// The adapter names are not in alphabetical order, so a report that sorted them would fail here.
// States are given both as numbers and as a word.
TEST_F(AdsSdkTest, StartUpReportArrivesLaterWithTheAdaptersInTheirFixedOrder) {
  AdsSettings s = settings();
  // The settings functions return an error text or nothing, so ASSERT_FALSE means the settings
  // were accepted.
  ASSERT_FALSE(applyAdsSettingsJson(R"({"adapters": [
      {"name": "Zeta.MobileAds", "state": 0, "description": "Timeout"},
      {"name": "Alpha.LanternflyAdapter", "state": "ready"},
      {"name": "Mid.MobileAds.Second", "state": 1, "description": "Fine"},
      {"name": "Odd.Adapter", "state": 2}]})", s));
  make(s);
  sdk->initialize([this](const InitializationStatus& st) {
    note("init");
    report = st;
  });
  // The clock has not moved yet, so nothing may be waiting in the queue.
  EXPECT_EQ(queue.drain(), 0) << "the report must not come inside the call";
  // 54 frames stay short of the 60-frame delay; the 12 frames of the next step bring the total to
  // 66 and pass it.
  advance(0.9);
  EXPECT_TRUE(events.empty());
  advance(0.2);
  ASSERT_EQ(events, std::vector<std::string>{"init"});
  ASSERT_EQ(report.adapters.size(), 4u);
  EXPECT_EQ(report.adapters[0].first, "Zeta.MobileAds");
  EXPECT_EQ(report.adapters[0].second.state, AdapterState::NotReady);
  EXPECT_EQ(report.adapters[0].second.description, "Timeout");
  EXPECT_EQ(report.adapters[1].first, "Alpha.LanternflyAdapter");
  EXPECT_EQ(report.adapters[1].second.state, AdapterState::Ready);
  EXPECT_EQ(report.adapters[2].first, "Mid.MobileAds.Second");
  // Compared as a number to show that the configured value 2 arrives unchanged.
  EXPECT_EQ(static_cast<int>(report.adapters[3].second.state), 2);

  // A later start-up call gets the same report, again through the queue.
  sdk->initialize([this](const InitializationStatus& st) {
    note("init again");
    EXPECT_EQ(st.adapters.size(), 4u);
  });
  // Three frames are far less than the 1.0 s start delay, so the repeated report cannot have
  // waited for the full delay again.
  advance(0.05);
  EXPECT_EQ(events.back(), "init again");
}

TEST_F(AdsSdkTest, DefaultReportNamesThePrimaryAndTheSecondNetwork) {
  make(settings());
  start();
  ASSERT_EQ(report.adapters.size(), 2u);
  // Each keyword has to match one adapter name and miss the other; otherwise a search by keyword
  // could pick the wrong network.
  EXPECT_NE(report.adapters[0].first.find(kPrimaryAdapterKeyword), std::string::npos);
  EXPECT_EQ(report.adapters[0].first.find(kSecondNetworkKeyword), std::string::npos);
  EXPECT_NE(report.adapters[1].first.find(kSecondNetworkKeyword), std::string::npos);
  EXPECT_EQ(report.adapters[1].first.find(kPrimaryAdapterKeyword), std::string::npos);
  sdk->setSecondNetworkMetaData("gdpr.consent", true);
  EXPECT_EQ(sdk->secondNetworkMetaData(), (std::vector<std::pair<std::string, bool>>{{"gdpr.consent", true}}));
}

TEST_F(AdsSdkTest, NegativeStartDelayNeverReports) {
  AdsSettings s = settings();
  s.startDelay = -1.0;
  std::vector<std::string> lines;
  // Built directly instead of through make() because this test passes a log sink. The line about
  // being switched off has to appear during construction, before initialize() is called.
  sdk = std::make_unique<SimulatedAdsSdk>(s, queue.poster(), [&](int, std::string_view l) { lines.emplace_back(l); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("switched off"), std::string::npos);
  sdk->initialize([this](const InitializationStatus&) { note("init"); });
  // 1800 frames without a report, thirty times the fixture's usual start delay.
  advance(30.0);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(sdk->started());
}

TEST_F(AdsSdkTest, WatchedAdvertReportsItsEventsInOrderAndRewardsOnce) {
  make(settings());
  start();
  load();
  ASSERT_TRUE(ad);
  EXPECT_TRUE(ad->canShowAd());
  events.clear();
  show();
  // The on-screen state changes inside show() itself, while the event callbacks wait for the next
  // drain.
  EXPECT_TRUE(sdk->showing().onScreen);
  EXPECT_FALSE(ad->canShowAd());
  advance(2.0);
  // Two of the five seconds have passed, leaving 3.0; the tolerance of 0.05 s is three frames.
  EXPECT_NEAR(sdk->showing().secondsLeft, 3.0, 0.05);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid:12500 USD"}));
  // Brings the total to 5.1 s, just past the five-second countdown, so the reward is earned while
  // the advert is still on screen.
  advance(3.1);
  EXPECT_TRUE(sdk->showing().rewardEarned);
  EXPECT_EQ(sdk->showing().secondsLeft, 0.0);
  ASSERT_TRUE(sdk->close());
  advance(0.1);
  // The reward appears once and ahead of "closed", although the advert stayed up for a few frames
  // after earning it.
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid:12500 USD", "reward:Reward 1", "closed"}));
  EXPECT_FALSE(sdk->showing().onScreen);
  EXPECT_FALSE(ad->canShowAd()) << "a shown advert is never shown again";
}

TEST_F(AdsSdkTest, WatchSkipsTheCountdownAndRewardsBeforeTheClose) {
  make(settings());
  start();
  load();
  events.clear();
  show();
  // Ends the showing at once: only six frames follow, far fewer than the 300 of the countdown, yet
  // the reward still arrives before "closed".
  ASSERT_TRUE(sdk->watch());
  advance(0.1);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid:12500 USD", "reward:Reward 1", "closed"}));
  EXPECT_FALSE(sdk->watch()) << "nothing is on screen any more";
}

TEST_F(AdsSdkTest, ClosedEarlyAdvertGivesNoReward) {
  make(settings());
  start();
  load();
  events.clear();
  show();
  // Stops at 2 of the 5 seconds, so the reward has not been earned when the advert is closed.
  advance(2.0);
  ASSERT_TRUE(sdk->click());
  ASSERT_TRUE(sdk->close());
  // Runs well beyond the moment the countdown would have ended, to catch a reward that a closed
  // advert might still deliver.
  advance(10.0);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid:12500 USD", "clicked", "closed"}));
}

TEST_F(AdsSdkTest, ShowFailureFromTheSettingsLeavesTheAdvertShowable) {
  AdsSettings s = settings();
  // One entry makes one show() fail. The list is then used up, so the second show() of the same
  // advert opens normally.
  s.showFailures = {"The advert could not be played."};
  make(s);
  start();
  load();
  events.clear();
  show();
  advance(0.1);
  EXPECT_EQ(events, std::vector<std::string>{"failed:The advert could not be played."});
  EXPECT_FALSE(sdk->showing().onScreen);
  // A failure to open does not use the advert up, in contrast to one that fails while already
  // playing.
  EXPECT_TRUE(ad->canShowAd());
  show();
  advance(0.1);
  EXPECT_EQ(events.at(1), "opened");
}

TEST_F(AdsSdkTest, PlayerFailTakesTheAdvertOffScreenWithoutRewardOrClose) {
  make(settings());
  start();
  load();
  events.clear();
  show();
  advance(1.0);
  ASSERT_TRUE(sdk->fail());
  // Long enough for the rest of the countdown, so a late reward or "closed" would show up in the
  // list.
  advance(10.0);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid:12500 USD", "failed:The advert stopped playing."}));
  EXPECT_FALSE(sdk->showing().onScreen);
  EXPECT_FALSE(ad->canShowAd());
  // Showing a used advert reports the refusal through the failedToShow handler, again by way of
  // the queue.
  show();
  advance(0.1);
  EXPECT_EQ(events.back(), "failed:The advert has already been shown.");
}

TEST_F(AdsSdkTest, DestroyedAdvertReportsNothingMore) {
  make(settings());
  start();
  load();
  events.clear();
  show();
  // Comes before the first drain after show(), so even "opened" has to be dropped.
  ad->destroy();
  advance(10.0);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(sdk->showing().onScreen);
  EXPECT_FALSE(ad->canShowAd());
}

// The game's close handler destroys the shown advert and asks for the next one at once.
TEST_F(AdsSdkTest, CloseHandlerCanDestroyTheShownAdvertAndLoadTheNext) {
  make(settings());
  start();
  load();
  // Keeps the shown advert reachable after the close handler's load replaces ad.
  auto first = ad;
  // These handlers take the place of the ones load() attached. There is no paid handler among
  // them, which is why the expected list has no "paid" line.
  first->setEvents({.opened = [this] { note("opened"); },
                    .closed =
                        [this, first] {
                          note("closed");
                          EXPECT_FALSE(first->canShowAd());
                          first->destroy();
                          sdk->loadRewarded("unit-rewarded", AdRequest{},
                                            [this](std::shared_ptr<RewardedAd> a, std::optional<AdError>) {
                                              note(a ? "advert" : "no advert");
                                              ad = a;
                                            });
                        },
                    .impression = [this] { note("impression"); }});
  events.clear();
  first->show([this](const Reward&) { note("reward"); });
  // playerAction() returns an error text on failure, so false means the word was carried out.
  ASSERT_FALSE(sdk->playerAction("watch"));
  // One second covers the showing's callbacks and also the 0.5 s latency of the load that the
  // close handler requests.
  advance(1.0);
  EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "reward", "closed", "advert"}));
  ASSERT_NE(ad, first);
  EXPECT_TRUE(ad->canShowAd());
  // One request from the load() helper and one from inside the close handler.
  EXPECT_EQ(sdk->loadRequests(), 2);
}

TEST_F(AdsSdkTest, PlayerActionsByScriptWord) {
  make(settings());
  start();
  load();
  // A known word with no advert on screen and an unknown word both fail, but with different
  // messages.
  auto err = sdk->playerAction("close");
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("no advert is on screen"), std::string::npos);
  err = sdk->playerAction("skip");
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("unknown action"), std::string::npos);
  show();
  // A click leaves the advert on screen, so the "fail" that follows still has something to act on.
  EXPECT_FALSE(sdk->playerAction("click"));
  EXPECT_FALSE(sdk->playerAction("fail"));
  EXPECT_FALSE(sdk->showing().onScreen);
}

struct LoadCase {
  const char* name;
  std::string settingsJson;
  // When set, it is queued in the SDK and decides the outcome of the load; when empty, the
  // settings decide.
  std::optional<LoadOutcome> forced;
  std::string unit;
  // False requests the load right after make(), with initialize() not called at all.
  bool startFirst;
  std::vector<std::string> expected;
};

class AdsLoadOutcomeTest : public AdsSdkTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AdsLoadOutcomeTest, LoadCallbackCarriesTheConfiguredOutcome) {
  const LoadCase& c = GetParam();
  AdsSettings s = settings();
  // The JSON is applied on top of the fixture's settings, so "{}" keeps the short delays and
  // changes nothing.
  ASSERT_FALSE(applyAdsSettingsJson(c.settingsJson, s));
  make(s);
  if (c.startFirst) start();
  if (c.forced) sdk->queueLoadOutcome(*c.forced);
  // Drops the "init" line that start() recorded, leaving just the lines of the load.
  events.clear();
  load(c.unit);
  EXPECT_EQ(events, c.expected);
  // Loads that are refused, such as the empty unit or one before start-up, count as requests too.
  EXPECT_EQ(sdk->loadRequests(), 1);
}

// Together the cases cover all four pairings of advert and error, including both at once and
// neither, which are forced through a queued outcome.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AdsLoadOutcomeTest,
    ::testing::Values(
        LoadCase{"Fill", "{}", std::nullopt, "unit", true, {"advert"}},
        LoadCase{"LoadError", R"({"loadErrors": ["Network error."]})", std::nullopt, "unit", true,
                 {"no advert error:Network error."}},
        LoadCase{"NoFill", R"({"fill": false})", std::nullopt, "unit", true, {"no advert error:No fill."}},
        LoadCase{"EmptyUnit", "{}", std::nullopt, "", true, {"no advert error:The advert unit identifier is empty."}},
        LoadCase{"BeforeStart", "{}", std::nullopt, "unit", false,
                 {"no advert error:The advertising SDK has not finished starting."}},
        LoadCase{"BothAdvertAndError", "{}", LoadOutcome{true, "Late error."}, "unit", true, {"advert error:Late error."}},
        LoadCase{"Neither", "{}", LoadOutcome{false, std::nullopt}, "unit", true, {"no advert"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsSdkTest, LoadErrorsAreUsedUpInOrderThenFillResumes) {
  AdsSettings s = settings();
  // Each load takes one entry from the front: the first two fail with these texts and the third is
  // filled.
  s.loadErrors = {"First.", "Second."};
  make(s);
  start();
  events.clear();
  load();
  load();
  load();
  EXPECT_EQ(events, (std::vector<std::string>{"no advert error:First.", "no advert error:Second.", "advert"}));
}

TEST_F(AdsSdkTest, LoadOutcomeWaitsForTheLatency) {
  make(settings());
  start();
  events.clear();
  sdk->loadRewarded("unit", AdRequest{}, [this](std::shared_ptr<RewardedAd>, std::optional<AdError>) { note("loaded"); });
  // 24 frames fall short of the 30-frame latency; the next 12 make 36 and pass it.
  advance(0.4);
  EXPECT_TRUE(events.empty());
  advance(0.2);
  EXPECT_EQ(events, std::vector<std::string>{"loaded"});
}

TEST_F(AdsSdkTest, SdkGoneBeforeDeliveryDropsTheCallbacks) {
  make(settings());
  start();
  load();
  show();
  // Destroyed before the queue is drained, so whatever show() had coming must not reach the
  // handlers. The two recorded lines are "init" and "advert".
  sdk.reset();
  queue.drain();
  EXPECT_EQ(events.size(), 2u) << "only init and the load outcome";
}

struct SettingsCase {
  const char* name;
  std::string json;
  const char* errorPart;
};

class AdsSettingsErrorTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AdsSettingsErrorTest, BadSettingsGiveOneLineAndChangeNothing) {
  AdsSettings s;
  // A marker value: the UnknownKey and WrongType cases put a valid loadLatency of 1 beside the bad
  // key, so finding 7.0 afterwards shows that nothing was applied in part.
  s.loadLatency = 7.0;
  auto err = applyAdsSettingsJson(GetParam().json, s);
  ASSERT_TRUE(err);
  EXPECT_NE(err->find(GetParam().errorPart), std::string::npos) << *err;
  EXPECT_EQ(err->find('\n'), std::string::npos);
  EXPECT_EQ(s.loadLatency, 7.0);
  EXPECT_EQ(s.adapters.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, AdsSettingsErrorTest,
    ::testing::Values(SettingsCase{"NotJson", "{fill:", "not valid JSON"},
                      SettingsCase{"NotObject", "[1]", "one JSON object"},
                      SettingsCase{"UnknownKey", R"({"loadLatency": 1, "fil": true})", "unknown key 'fil'"},
                      SettingsCase{"WrongType", R"({"loadLatency": 1, "fill": "yes"})", "'fill' must be true or false"},
                      SettingsCase{"NegativeLatency", R"({"loadLatency": -2})", "must not be negative"},
                      SettingsCase{"AdapterWithoutName", R"({"adapters": [{"state": 1}]})", "needs a \"name\""},
                      SettingsCase{"BadState", R"({"adapters": [{"name": "x", "state": "maybe"}]})", "state must be"},
                      SettingsCase{"HugeReward", R"({"rewardAmount": 99999999999})", "'rewardAmount'"},
                      SettingsCase{"HugePaid", R"({"paidValueMicros": 18446744073709551615})", "fits 64 bits"},
                      SettingsCase{"BadDelivery", R"({"delivery": "later"})", "'delivery'"},
                      SettingsCase{"NulThenGarbage", std::string("{\"fill\": false}\0garbage", 23), "NUL byte at offset 15"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdsSettings, FileAndCommandLineOverridesApply) {
  tarn::testing::TempDir dir("ads");
  auto file = dir.path() / "ads.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is loaded.
  std::ofstream(file) << R"({"startDelay": 2.5, "fill": false, "showFailures": ["Busy."], "delivery": "thread"})";
  AdsSettings s;
  ASSERT_FALSE(loadAdsSettingsFile(file, s));
  EXPECT_EQ(s.startDelay, 2.5);
  EXPECT_FALSE(s.fill);
  EXPECT_EQ(s.showFailures, std::vector<std::string>{"Busy."});
  EXPECT_EQ(s.delivery, services::DeliveryMode::WorkerThread);
  // Overrides apply on top of what the file set: fill goes from false to true while other keys
  // stay as they are.
  ASSERT_FALSE(applyAdsOverride("fill=true", s));
  ASSERT_FALSE(applyAdsOverride("currencyCode=EUR", s)) << "a bare word is a text";
  ASSERT_FALSE(applyAdsOverride("loadErrors=[\"A\",\"B\"]", s));
  EXPECT_TRUE(s.fill);
  EXPECT_EQ(s.currencyCode, "EUR");
  EXPECT_EQ(s.loadErrors.size(), 2u);
  // Without an equals sign there is no value to apply. The next line fails because a bare word
  // counts as text and rewardSeconds needs a number.
  EXPECT_TRUE(applyAdsOverride("fill", s));
  EXPECT_TRUE(applyAdsOverride("rewardSeconds=soon", s));
  auto missing = loadAdsSettingsFile(dir.path() / "absent.json", s);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("cannot read"), std::string::npos);
}

TEST(AdsSettings, TheFileReaderRefusesWhatIsNotASmallRegularFile) {
  tarn::testing::TempDir dir("ads");
  const auto fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir.path() / "big.json";
  std::ofstream(big) << "{\"currencyCode\": \"" << std::string(1 << 20, 'x') << "\"}";
  const auto link = dir.path() / "link.json";
  std::filesystem::create_symlink("/dev/zero", link);
  const struct {
    std::filesystem::path file;
    const char* said;
  } cases[] = {
      {"/dev/zero", "not a regular file"}, {"/dev/urandom", "not a regular file"}, {fifo, "not a regular file"},
      {dir.path(), "not a regular file"},  {big, "larger than 1 MiB"},           {link, "symbolic link"},
      {"/nonexistent/ads.json", "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    AdsSettings s;
    s.currencyCode = "kept";
    auto error = loadAdsSettingsFile(c.file, s);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.said), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos);
    EXPECT_EQ(s.currencyCode, "kept");
  }
}

// The worker-thread mode: the delays run on a real clock and the worker hands callbacks to the
// poster; they must still run only on the draining thread.
TEST(AdsSdkThreaded, WorkerDeliveryReachesTheMainThreadInOrder) {
  // Created on the test thread, which the queue remembers as its main thread, and declared before
  // the SDK so that it outlives the worker.
  MainQueue queue;
  AdsSettings s;
  s.delivery = services::DeliveryMode::WorkerThread;
  s.startDelay = 0.05;
  s.loadLatency = 0.05;
  SimulatedAdsSdk sdk(s, queue.poster());
  std::vector<std::string> events;
  std::shared_ptr<RewardedAd> ad;
  sdk.initialize([&](const InitializationStatus&) {
    EXPECT_TRUE(queue.onMainThreadDrain());
    events.push_back("init");
    // Three loads with equal latency are requested from inside the init callback; they have to
    // come back in the order they were made.
    for (int i = 0; i < 3; ++i) {
      sdk.loadRewarded("unit", {}, [&, i](std::shared_ptr<RewardedAd> a, std::optional<AdError>) {
        EXPECT_TRUE(queue.onMainThreadDrain());
        events.push_back("load" + std::to_string(i));
        if (a) ad = a;
      });
    }
  });
  // Ten seconds is only an upper limit for slow machines; the wait ends as soon as the fourth
  // event is in.
  ASSERT_TRUE(queue.runUntil([&] { return events.size() == 4; }, 10.0));
  EXPECT_EQ(events, (std::vector<std::string>{"init", "load0", "load1", "load2"}));
  ASSERT_TRUE(ad);
  // Only the closed handler is set, so the fifth and sixth events can be nothing but the reward
  // and the close.
  ad->setEvents({.closed = [&] { events.push_back("closed"); }});
  ad->show([&](const Reward&) { events.push_back("reward"); });
  sdk.watch();
  ASSERT_TRUE(queue.runUntil([&] { return events.size() == 6; }, 10.0));
  EXPECT_EQ(events[4], "reward");
  EXPECT_EQ(events[5], "closed");
}

TEST(AdsSdkThreaded, DestroyingWithDeliveriesPendingJoinsPromptly) {
  MainQueue queue;
  AdsSettings s;
  s.delivery = services::DeliveryMode::WorkerThread;
  // The report is due in 60 s but the check below allows 5 s, so the destructor has to interrupt
  // the worker's wait and not sit it out.
  s.startDelay = 60.0;
  auto start = std::chrono::steady_clock::now();
  {
    SimulatedAdsSdk sdk(s, queue.poster());
    sdk.initialize([](const InitializationStatus&) { ADD_FAILURE() << "never due"; });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Runs anything posted before the SDK went away; the start-up callback would record a failure if
  // it were reached.
  queue.drain();
}

}  // namespace
}  // namespace tarn::ads
