// Rewarded adverts: the guarded load and show, the load outcome, the events and the reward
// hand-off half a second after the reward.
#include "tests/ads/ads_fixture.h"

namespace tarn::test {
namespace {

using game::AdLoadingStatus;
using game::AdmobAdsManager;
using game::BannerPosition;
using game::MediationHandler;

class Rewarded : public AdsTest {
 protected:
  /// A started manager holding a loaded advert.
  void ready(ads::AdsSettings s = quickSdk()) {
    // The settings must reach the SDK before the manager starts, because starting sends the first
    // load request. Two seconds then cover that load, and the assertions prove the advert arrived
    // before a test builds on it.
    makeSdk(s);
    startManager();
    run(2);
    ASSERT_TRUE(manager()->IsRewardedAdReady());
    ASSERT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::Loaded);
  }
};

// The times run from the show: watched at 0.5 seconds, checked 0.3 later while the half-second
// delay is still running, then checked again 1.3 after the watch, when the grant must have come.
TEST_F(Rewarded, AFullCycleLogsInOrderReloadsAtTheCloseAndGrantsHalfASecondAfterTheReward) {
  ready();
  size_t seen = vx().size();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(0.5);
  ASSERT_TRUE(sdk->showing().onScreen);
  // Once the advert is on screen it no longer counts as loaded, although the manager still holds
  // it until the close.
  EXPECT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::NotLoaded);
  ASSERT_TRUE(sdk->watch());
  run(0.3);
  EXPECT_EQ(grantee()->grants, 0);
  run(1.0);
  // The whole list is compared, so an extra, missing or swapped line fails. The next request is
  // logged before the old advert is destroyed, and the loaded line comes last because that answer
  // arrives later.
  EXPECT_EQ(vxFrom(seen), (std::vector<std::string>{
                              "VX >> Admob:rad:ShowCall",
                              "VX >> Admob: Rewarded Ad WillDisplay.",
                              "VX >> Admob: Rewarded Ad opening.",
                              "VX >> Admob: Rewarded Ad recorded an impression.",
                              "Rewarded ad received a paid event. (currency: USD, value: 12500",
                              "VX >> give reward to user after watching Rewarded Ad",
                              "VX >> Admob: Rewarded Ad closed.",
                              "VX >> Admob:rad:LoadRequest",
                              "VX >> Admob: Rewarded Ad Destroyed.",
                              "VX >> Admob: Rewarded Ad loaded.",
                          }));
  ASSERT_EQ(grantee()->grants, 1);
  double rewardAt = timeOf("VX >> give reward to user after watching Rewarded Ad");
  // The delegate runs on a frame, so it can land a little after the half second. One and a half
  // steps allow for that, while the next check refuses an early grant beyond rounding error.
  EXPECT_NEAR(grantee()->times[0] - rewardAt, 0.5, kStep * 1.5);
  EXPECT_GE(grantee()->times[0] - rewardAt, 0.5 - 1e-6);
  // The closed line is followed in the same handler by the next request and the destroyed line.
  EXPECT_EQ(timeOf("VX >> Admob: Rewarded Ad closed."), timeOf("VX >> Admob: Rewarded Ad Destroyed."));
  EXPECT_TRUE(manager()->IsRewardedAdReady());
  // Five quiet seconds show that the hand-off runs once and does not repeat.
  run(5);
  EXPECT_EQ(grantee()->grants, 1);
}

// Nothing calls watch() here. The reward line is out by 5.2 seconds, so its half-second delay ends
// by 5.7 and the check at 5.8 finds the grant with the advert still open: the hand-off does not
// wait for the close.
TEST_F(Rewarded, TheCountdownRunningOutEarnsTheRewardToo) {
  ready();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(5.2);
  EXPECT_EQ(count("VX >> give reward to user after watching Rewarded Ad"), 1);
  run(0.6);
  EXPECT_EQ(grantee()->grants, 1);
  ASSERT_TRUE(sdk->close());
  run(1);
  EXPECT_EQ(grantee()->grants, 1);
  // One request comes from the start and one from the close. The reward itself asks for no new
  // advert.
  EXPECT_EQ(count("VX >> Admob:rad:LoadRequest"), 2);
}

// Readiness depends on the advert held and not on the network, so both queries stay true offline.
// The show has its own network check, and the refused call leaves the advert usable once a
// connection is back.
TEST_F(Rewarded, ReadyWhileOfflineButTheShowRefusesSilently) {
  ready();
  network->reach = Reachability::NotReachable;
  EXPECT_TRUE(manager()->IsRewardedAdReady());
  EXPECT_TRUE(manager()->IsRewardedAdAvailable());
  size_t seen = vx().size();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(1);
  EXPECT_TRUE(vxFrom(seen).empty());
  EXPECT_FALSE(sdk->showing().onScreen);
  EXPECT_FALSE(AdmobAdsManager::NotifyReward);  // refused before anything is stored
  network->reach = Reachability::ViaCarrierData;  // carrier data counts as online
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(0.2);
  EXPECT_TRUE(sdk->showing().onScreen);
}

// NotifyReward is a single static slot, read when the delay ends and not when the reward is
// earned. The first show stores a's delegate and the reward comes at 0.2 seconds; the second show
// replaces it with b's at 0.3, so the call due at about 0.7 goes to b and a gets nothing.
TEST_F(Rewarded, ASecondShowBetweenTheRewardAndTheDelegateTakesThePendingReward) {
  ready();
  auto& a = *Objects::Create("First").AddComponent<Grantee>();
  auto& b = *Objects::Create("Later").AddComponent<Grantee>();
  manager()->ShowRewardedVideo(delegateOf(&a));
  run(0.2);
  sdk->watch();
  run(0.1);
  ASSERT_EQ(count("VX >> give reward to user after watching Rewarded Ad"), 1);
  size_t seen = vx().size();
  // The reload is still in flight: the later call finds no advert, yet takes the reward.
  manager()->ShowRewardedVideo(delegateOf(&b));
  EXPECT_EQ(vxFrom(seen), (std::vector<std::string>{"VX >> Admob:rad:ShowCall", "VX >> Admob: Rewarded Ad No Inventory."}));
  run(1);
  EXPECT_EQ(a.grants, 0);
  EXPECT_EQ(b.grants, 1);
}

// A show without an advert only logs: it sends no request, so the count stays at the single one
// made at the start. The delegate is stored before the inventory is checked, which is why it is
// still there at the end.
TEST_F(Rewarded, TwoShowsWithNoAdvertLogTwiceAndLoadNothing) {
  auto s = quickSdk();
  s.fill = false;
  makeSdk(s);
  startManager();
  run(2);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad failed to load with error: No fill."), 1);
  EXPECT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::NoInventory);
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(3);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad No Inventory."), 2);
  EXPECT_EQ(count("VX >> Admob:rad:ShowCall"), 2);
  EXPECT_EQ(grantee()->grants, 0);
  EXPECT_EQ(sdk->loadRequests(), 1);
  EXPECT_EQ(AdmobAdsManager::NotifyReward.operation(), "Grant");  // stored, never called
}

// One answer from the SDK and the log line it must produce. The outcome holds whether an advert
// came, then the error if there was one. The name becomes the test's suffix, so it must be unique
// and made of letters and digits.
struct OutcomeCase {
  const char* name;
  ads::LoadOutcome outcome;
  const char* line;
};

class LoadOutcomes : public AdsTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(LoadOutcomes, AnErrorWinsAndNothingRetries) {
  const OutcomeCase& c = GetParam();
  makeSdk();
  // Queued before the start, since the manager's first request is the one that must receive it.
  sdk->queueLoadOutcome(c.outcome);
  startManager();
  run(3);
  EXPECT_EQ(vx().back(), c.line);
  EXPECT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::NoInventory);
  EXPECT_FALSE(manager()->IsRewardedAdReady());
  // This matters most for ErrorAndAdvert, where an advert did come: the error decides, and the
  // advert is not kept.
  EXPECT_EQ(manager()->rewardedAd, nullptr);
  // Ten more seconds leave room for a delayed retry, which would raise the request count to 2.
  run(10);
  EXPECT_EQ(sdk->loadRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoadOutcomes,
    ::testing::Values(OutcomeCase{"ErrorAndAdvert", {true, "Both came."}, "VX >> Admob: Rewarded Ad failed to load with error: Both came."},
                      OutcomeCase{"ErrorOnly", {false, "Network error."}, "VX >> Admob: Rewarded Ad failed to load with error: Network error."},
                      OutcomeCase{"Neither", {false, std::nullopt}, "VX >> Admob: Rewarded Ad failed to load."}),
    [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.name); });

TEST_F(Rewarded, AFailedShowKeepsTheAdvertAndLoadsNothing) {
  auto s = quickSdk();
  // One message fails one show, so the second show in this test plays normally.
  s.showFailures = {"The player is busy."};
  ready(s);
  size_t seen = vx().size();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(2);
  EXPECT_EQ(vxFrom(seen), (std::vector<std::string>{"VX >> Admob:rad:ShowCall", "VX >> Admob: Rewarded Ad WillDisplay.",
                                                    "VX >> Admob: Rewarded Ad failed to show with error: The player is busy."}));
  // Unlike a show that opens, a failed one leaves the status at Loaded, so the same advert can be
  // tried again without another request.
  EXPECT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::Loaded);
  EXPECT_TRUE(manager()->IsRewardedAdReady());  // the SDK still says it can be shown
  EXPECT_EQ(sdk->loadRequests(), 1);
  EXPECT_EQ(grantee()->grants, 0);
  // Shown again, it plays.
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(0.2);
  sdk->watch();
  run(1);
  EXPECT_EQ(grantee()->grants, 1);
}

// A failure in mid-play takes the failed-to-show path and not the close path. Only the first
// request is counted, because the reload hangs on the close.
TEST_F(Rewarded, AnAdvertThatStopsPlayingGrantsNothingAndIsNotReloaded) {
  ready();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(0.2);
  ASSERT_TRUE(sdk->fail());
  run(2);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad failed to show with error: The advert stopped playing."), 1);
  EXPECT_EQ(sdk->loadRequests(), 1);
  EXPECT_EQ(grantee()->grants, 0);
}

// Closing after one second comes before the countdown has earned anything. The close alone
// destroys the advert and asks for the next, so the requests reach 2 with no reward logged.
TEST_F(Rewarded, AnAdvertClosedBeforeTheRewardGrantsNothingAndStillReloads) {
  ready();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(1);
  ASSERT_TRUE(sdk->close());
  run(2);
  EXPECT_EQ(count("VX >> give reward to user after watching Rewarded Ad"), 0);
  EXPECT_EQ(grantee()->grants, 0);
  EXPECT_EQ(sdk->loadRequests(), 2);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad Destroyed."), 1);
  EXPECT_TRUE(manager()->IsRewardedAdReady());
}

TEST_F(Rewarded, AClickIsLogged) {
  ready();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(0.2);
  sdk->click();
  run(0.2);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad recorded a click."), 1);
}

// Each call is set up so that a different guard has to refuse it. The silence and the unchanged
// request count are checked once, after all three.
TEST_F(Rewarded, LoadGuardsRefuseSilently) {
  ready();
  size_t seen = vx().size();
  manager()->LoadRewardedVideo();  // a showable advert is held
  MediationHandler::rAdStatus = AdLoadingStatus::Loading;
  // With the advert dropped the first guard no longer applies, which leaves the Loading status as
  // the reason to refuse.
  manager()->rewardedAd.reset();
  manager()->LoadRewardedVideo();  // a request in flight
  // The status is moved off Loading so that being offline is the only reason left.
  MediationHandler::rAdStatus = AdLoadingStatus::NotLoaded;
  network->reach = Reachability::NotReachable;
  manager()->LoadRewardedVideo();  // offline
  EXPECT_TRUE(vxFrom(seen).empty());
  EXPECT_EQ(sdk->loadRequests(), 1);
}

TEST_F(Rewarded, ShowRewardedAdGrantsTheManagersOwnLogLine) {
  ready();
  ASSERT_TRUE(manager()->call("ShowRewardedAd"));
  run(0.2);
  sdk->watch();
  run(1);
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad granted a reward: "), 1);
}

TEST_F(Rewarded, ADelegateWhoseCallerIsGoneDoesNothing) {
  ready();
  Grantee* g = grantee();
  manager()->ShowRewardedVideo(delegateOf(g));
  run(0.2);
  sdk->watch();
  // The caller goes after the reward is earned but before the delegate is due, so the delegate has
  // to find its target gone when it runs. The Grantee must not be read after this, and the test
  // checks the log instead.
  Objects::Destroy(&g->gameObject());
  run(1);
  EXPECT_EQ(count("VX >> give reward to user after watching Rewarded Ad"), 1);
}

TEST_F(Rewarded, BannersAndInterstitialsDoNothingAndSayNothing) {
  ready();
  // The calls go through the base type, as game code holding any mediation handler would make
  // them. Three rounds would show a call that changes state and makes a later one act.
  MediationHandler& m = *manager();
  size_t seen = vx().size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(m.IsMediumBannerReady());
    EXPECT_FALSE(m.IsSmallBannerReady());
    EXPECT_FALSE(m.IsSmallBanner2Ready());
    EXPECT_FALSE(m.IsInterstitialAdReady());
    m.LoadSmallBanner();
    m.LoadSmallBanner2();
    m.LoadMediumBanner();
    m.LoadInterstitial();
    m.ShowInterstitial();
    m.ShowSmallBanner(BannerPosition::Top);
    m.ShowSmallBanner2(BannerPosition::BottomLeft);
    m.ShowMediumBanner(BannerPosition::Center);
    m.HideSmallBannerEvent();
    m.HideSmallBanner2Event();
    m.HideMediumBannerEvent();
    EXPECT_TRUE(m.call("hideSmallBanner"));
    EXPECT_TRUE(m.call("hideMediumBanner"));
  }
  run(1);
  EXPECT_TRUE(vxFrom(seen).empty());
  EXPECT_EQ(sdk->loadRequests(), 1);
  EXPECT_FALSE(sdk->showing().onScreen);
}

}  // namespace
}  // namespace tarn::test
