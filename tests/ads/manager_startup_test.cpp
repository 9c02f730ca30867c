// The advert manager's wake-up, start-up and the SDK's start-up report.
#include "tests/ads/ads_fixture.h"

namespace tarn::test {
namespace {

using game::AdLoadingStatus;
using game::AdmobAdsManager;
using game::AdType;
using game::MediationHandler;

// The adapter cases below show that a network is recognised by a case-sensitive part of the
// adapter's name. This name matches the primary network and the next one the second network, with
// no overlap.
const std::string kPrimary = "Tarn.Ads.Mediation.MobileAds";
const std::string kSecond = "Tarn.Ads.Mediation.Lanternfly.LanternflyMediationAdapter";

// One memory size with the first line it must log, the resulting status, and the number of loads
// expected: 1 when adverts are allowed, 0 when not.
struct MemoryCase {
  int memoryMb;
  const char* line;
  AdType status;
  int loadsAfterStart;
};

class MemoryGate : public AdsTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryGate, DecidesAtWakeUpWhetherAdvertsEverLoad) {
  const MemoryCase& c = GetParam();
  // Set before the manager exists, because it reads the memory size at wake-up and the decision
  // holds from then on.
  device->memoryMb = c.memoryMb;
  makeSdk();
  startManager();
  EXPECT_EQ(device->sleep, SleepTimeout::NeverSleep);
  EXPECT_EQ(MediationHandler::adsStatus, c.status);
  ASSERT_FALSE(vx().empty());
  EXPECT_EQ(vx().front(), c.line);
  // The SDK reports after 1 s and a load takes 0.5 s, so an allowed advert is ready at about 1.5
  // s. Five seconds also leaves room for an unwanted second load to be counted.
  run(5);
  EXPECT_EQ(sdk->loadRequests(), c.loadsAfterStart);
  EXPECT_EQ(count("VX >> Admob:rad:LoadRequest"), c.loadsAfterStart);
  EXPECT_EQ(manager()->IsRewardedAdReady(), c.loadsAfterStart == 1);
}

// The limit is inclusive: 1024 still means no adverts, and 1025 is the first size that gets them.
// A size of 0 is treated as too little, not as unknown.
INSTANTIATE_TEST_SUITE_P(
    Boundary, MemoryGate,
    ::testing::Values(MemoryCase{1024, "VX >> System Memory is less than or equal to 1024, Not Showing Ads", AdType::NoAds, 0},
                      MemoryCase{1025, "VX >> System Memory is greater than 1024, Showing Ads", AdType::Ads, 1},
                      MemoryCase{0, "VX >> System Memory is less than or equal to 1024, Not Showing Ads", AdType::NoAds, 0}));

TEST_F(AdsTest, WithoutADeviceServiceTheMemoryCountsAsTooLittle) {
  // Takes away the fake device from SetUp, whose 4096 MB would have allowed adverts.
  provide<SystemInfo>(nullptr);
  makeSdk();
  startManager();
  EXPECT_EQ(MediationHandler::adsStatus, AdType::NoAds);
  EXPECT_EQ(vx().front(), "VX >> System Memory is less than or equal to 1024, Not Showing Ads");
}

TEST_F(AdsTest, TheIdentifierSetFollowsEnableTestAds) {
  makeSdk();
  for (bool test : {true, false}) {
    // Forgets the manager of the previous round. Otherwise the second one would find a living
    // instance and destroy itself, and the check would read the first round's identifiers.
    AdmobAdsManager::ResetClassState();
    startFixture([test] {
      auto* m = Objects::Create("AdmobAdsManager").AddComponent<AdmobAdsManager>();
      m->enableTestAds = test;
      m->TestAdmob_ID.ADMOB_REWARDED_AD_ID = "test-rewarded";
      m->AndroidAdmob_ID.ADMOB_REWARDED_AD_ID = "live-rewarded";
      // A third set that must not be picked in either round.
      m->IosAndroid_ID.ADMOB_REWARDED_AD_ID = "third";
    }, test ? "Test" : "Live");
    EXPECT_EQ(manager()->ADMOB_ID.ADMOB_REWARDED_AD_ID, test ? "test-rewarded" : "live-rewarded");
  }
}

TEST_F(AdsTest, ASecondManagerWakingWhileTheFirstLivesDestroysItsOwnObject) {
  makeSdk();
  AdmobAdsManager* first = startManager();
  ASSERT_NE(first, nullptr);
  run(3);
  // Taken after 3 s, when the first manager's report and preload are over, so lines after this
  // point come from what the second scene causes.
  size_t seen = vx().size();
  // A later scene carries another manager: the first survived the load and stays the instance.
  startFixture([] { Objects::Create("AdmobAdsManager").AddComponent<AdmobAdsManager>(); }, "Again");
  frames(1);
  EXPECT_EQ(manager(), first);
  EXPECT_EQ(FindObjectsOfType<AdmobAdsManager>(true).size(), 1u);
  EXPECT_EQ(first->gameObject().sceneHandle(), -1);
  // The copy logs its memory line before it goes, and that is the one trace it leaves.
  EXPECT_EQ(vxFrom(seen), std::vector<std::string>{"VX >> System Memory is greater than 1024, Showing Ads"});
  // The copy's start-up report, if it asked for one, goes nowhere.
  run(3);
  EXPECT_EQ(count("VX >> Admob:Initialized"), 1);
}

// One start-up report and what must follow from it. metaData is the number of consent entries that
// the second network must have received.
struct MapCase {
  const char* name;
  std::vector<std::pair<std::string, ads::AdapterStatus>> adapters;
  std::vector<std::string> lines;  // after the memory line, up to the load's outcome
  int loadRequests;
  size_t metaData;
};

class AdapterMap : public AdsTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(AdapterMap, ReportLinesConsentAndPreload) {
  const MapCase& c = GetParam();
  auto s = quickSdk();
  s.adapters = c.adapters;
  makeSdk(s);
  startManager();
  run(10);
  auto got = vxFrom(1);
  EXPECT_EQ(got, c.lines);
  EXPECT_EQ(sdk->loadRequests(), c.loadRequests);
  auto meta = sdk->secondNetworkMetaData();
  ASSERT_EQ(meta.size(), c.metaData);
  for (auto& [key, value] : meta) {
    EXPECT_EQ(key, "gdpr.consent");
    EXPECT_TRUE(value);
  }
  // No advert comes for the rest of the run without a preload.
  if (c.loadRequests == 0) {
    // Without a preload the show request must not start a load either. It adds no line in these
    // cases, so the log is compared with the same list again.
    manager()->ShowRewardedVideo(delegateOf(grantee()));
    run(10);
    EXPECT_EQ(vxFrom(1), c.lines);
    EXPECT_EQ(grantee()->grants, 0);
  }
}

const ads::AdapterStatus kReady{ads::AdapterState::Ready, "Ready"};
// The description is part of the expected log line: "Adapter: Timeout not ready."
const ads::AdapterStatus kNotReady{ads::AdapterState::NotReady, "Timeout"};

// The preload is requested while the adapters are still being walked, so its line stands between
// those of the first and second adapter, and "loaded" comes last, 0.5 s later. Two ready primary
// adapters send consent twice but load once, since a load is already under way. A name matching
// both networks gets both consents. A state that is neither Ready nor NotReady logs nothing, and
// the lower-case name is reported as initialized but matches no network.
INSTANTIATE_TEST_SUITE_P(
    Maps, AdapterMap,
    ::testing::Values(
        MapCase{"BothReady",
                {{kPrimary, kReady}, {kSecond, kReady}},
                {"VX >> Admob:Initialized", "VX >> Adapter: " + kPrimary + " is initialized.", "VX >> Admob consent is send",
                 "VX >> Admob:rad:LoadRequest", "VX >> Adapter: " + kSecond + " is initialized.", "VX >> Lanternfly consent is send",
                 "VX >> Admob: Rewarded Ad loaded."},
                1,
                1},
        MapCase{"PrimaryNotReadySecondReady",
                {{kPrimary, kNotReady}, {kSecond, kReady}},
                {"VX >> Admob:Initialized", "VX >> Adapter: Timeout not ready.Name=" + kPrimary,
                 "VX >> Adapter: " + kSecond + " is initialized.", "VX >> Lanternfly consent is send"},
                0,
                1},
        MapCase{"TwoReadyPrimaryAdapters",
                {{kPrimary, kReady}, {"Other.MobileAds.Adapter", kReady}},
                {"VX >> Admob:Initialized", "VX >> Adapter: " + kPrimary + " is initialized.", "VX >> Admob consent is send",
                 "VX >> Admob:rad:LoadRequest", "VX >> Adapter: Other.MobileAds.Adapter is initialized.",
                 "VX >> Admob consent is send", "VX >> Admob: Rewarded Ad loaded."},
                1,
                0},
        MapCase{"OneNameMatchingBothNetworks",
                {{"MobileAds.Lanternfly", kReady}},
                {"VX >> Admob:Initialized", "VX >> Adapter: MobileAds.Lanternfly is initialized.", "VX >> Admob consent is send",
                 "VX >> Admob:rad:LoadRequest", "VX >> Lanternfly consent is send", "VX >> Admob: Rewarded Ad loaded."},
                1,
                1},
        MapCase{"OtherStatesAndMatchesAreIgnored",
                {{kPrimary, {ads::AdapterState(2), "Initialising"}}, {"mobileads.lowercase", kReady}},
                {"VX >> Admob:Initialized", "VX >> Adapter: mobileads.lowercase is initialized."},
                0,
                0}),
    [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

TEST_F(AdsTest, OfflineWhenThePrimaryAdapterReportsReadyNoAdvertForTheRun) {
  makeSdk();
  // Offline before the report arrives at 1 s, which is when the preload would be requested.
  // Consent is still sent, as it does not depend on the network.
  network->reach = Reachability::NotReachable;
  startManager();
  run(3);
  EXPECT_TRUE(manager()->isAdmobInitialized);
  EXPECT_EQ(count("VX >> Admob consent is send"), 1);
  // The connection returns, but nothing retries the missed preload: 10 s pass without a request.
  network->reach = Reachability::ViaLocalAreaNetwork;
  run(10);
  EXPECT_EQ(count("VX >> Admob:rad:LoadRequest"), 0);
  EXPECT_EQ(sdk->loadRequests(), 0);
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  // Unlike a manager that was not initialized, this one answers the show request with a line, yet
  // the request does not start a load for next time.
  EXPECT_EQ(count("VX >> Admob: Rewarded Ad No Inventory."), 1);
  run(10);
  EXPECT_EQ(sdk->loadRequests(), 0);
}

TEST_F(AdsTest, RewardedAdvertsSwitchedOffNeverLoad) {
  makeSdk();
  // The switch blocks the preload alone; the SDK still starts and the manager still counts as
  // initialized.
  startManager(false);
  run(10);
  EXPECT_TRUE(manager()->isAdmobInitialized);
  EXPECT_EQ(sdk->loadRequests(), 0);
  EXPECT_FALSE(manager()->IsRewardedAdReady());
}

TEST_F(AdsTest, NoStartUpReportLeavesEveryRequestSilent) {
  auto s = quickSdk();
  // A negative delay means that the simulated SDK does not report at all, so the manager stays
  // uninitialized.
  s.startDelay = -1;
  makeSdk(s);
  startManager();
  run(10);
  manager()->LoadRewardedVideo();
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(2);
  EXPECT_EQ(vx().size(), 1u);  // the memory line only
  EXPECT_FALSE(manager()->isAdmobInitialized);
  // The refused show must not leave a reward pending that a later advert could pay out.
  EXPECT_FALSE(AdmobAdsManager::NotifyReward);
}

TEST_F(AdsTest, WithoutAnSdkTheManagerIsAnInterfaceWithNoAdvert) {
  // No makeSdk() here, so there is no SDK to provide and SdkClock skips its tick. Loading and
  // showing must cope with the missing service.
  startManager();
  run(3);
  manager()->ShowRewardedVideo(delegateOf(grantee()));
  run(2);
  EXPECT_FALSE(manager()->IsRewardedAdReady());
  EXPECT_EQ(grantee()->grants, 0);
  EXPECT_EQ(vx().size(), 1u);
}

TEST_F(AdsTest, InitAdmobStartsTheSdkToo) {
  makeSdk();
  startManager();
  // Called by its bound name one frame after the scene started, while the manager's own start
  // request is still inside its 1 s delay. Both requests are therefore pending together.
  ASSERT_TRUE(manager()->call("initAdmob"));
  run(3);
  // One start-up report per request, each with its per-adapter step; the second preload is refused.
  EXPECT_EQ(count("VX >> Admob:Initialized"), 2);
  EXPECT_EQ(sdk->loadRequests(), 1);
}

}  // namespace
}  // namespace tarn::test
