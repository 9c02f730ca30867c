// Rewarded coins and the advert interface.
#include "tests/play/play_fixture.h"


namespace tarn::test {
namespace {

using game::AdLoadingStatus;
using game::AdType;
using game::BannerPosition;
using game::MediationHandler;

class Rewarded : public PlayTest {
 protected:
  // Builds the backyard scene with an object that carries the given interface and returns the
  // component. The pointer belongs to the scene, so it is good only as long as that object lives.
  template <class Ads>
  Ads* startWith() {
    startFixture([] {
      scenes::buildBackyard();
      Objects::Create("AdsManager").AddComponent<Ads>();
    });
    return FindObjectOfType<Ads>();
  }
  int coins() { return PlayerPrefs::GetInt("DigCoins"); }
};

TEST_F(Rewarded, AGrantedAdvertPaysAHundredCoinsHalfASecondLater) {
  auto* ads = startWith<GrantingMediation>();
  gm().ShowRewardedCoins();
  EXPECT_EQ(ads->shown, 1);
  EXPECT_EQ(ads->pending.operation(), "AddRewardedCoins");
  // Stops 0.05 seconds before the payment is due. The next run takes the time to 0.55 seconds,
  // just past the half second.
  run(0.45);
  EXPECT_EQ(coins(), 0);
  run(0.1);
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(text("CoinsCounter"), "100");
  EXPECT_EQ(plays("Coin"), 1);
  EXPECT_TRUE(active("CoinsParticles"));
}

TEST_F(Rewarded, OfflineNothingIsAsked) {
  auto* ads = startWith<GrantingMediation>();
  network->reach = Reachability::NotReachable;
  gm().ShowRewardedCoins();
  provide<Network>(nullptr);  // no reachability service at all counts as offline
  gm().ShowRewardedCoins();
  run(1);
  EXPECT_EQ(ads->shown, 0);
  EXPECT_EQ(coins(), 0);
  network->reach = Reachability::ViaCarrierData;
  // Gives the fixture's network service back. Without it the last request would still count as
  // offline, whatever its reach says.
  provide<Network>(network);
  gm().ShowRewardedCoins();
  EXPECT_EQ(ads->shown, 1);  // carrier data is reachability too
}

TEST_F(Rewarded, WithoutTheInterfaceNothingHappens) {
  start();
  gm().ShowRewardedCoins();
  run(1);
  EXPECT_EQ(coins(), 0);
  EXPECT_FALSE(active("TutorialPanel"));
  EXPECT_EQ(soundPlays(), 0u);
}

TEST_F(Rewarded, TheInterfaceWithoutAnAdvertNeverGrants) {
  startWith<NoAdsMediation>();
  gm().ShowRewardedCoins();
  run(2);
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(soundPlays(), 0u);
  EXPECT_EQ(vibrations(), 0);
}

TEST_F(Rewarded, AnInterfaceDestroyedSinceStartUpIsNotCalled) {
  auto* ads = startWith<GrantingMediation>();
  Objects::Destroy(&ads->gameObject());
  // Lets a frame pass after Destroy, so the manager is asked while the interface it found at
  // start-up no longer exists.
  frames(1);
  gm().ShowRewardedCoins();  // must not reach the dead component
  run(1);
  EXPECT_EQ(coins(), 0);
}

// Makes the reward arrive after the object it names has died. The advert object is kept across the
// scene change so that ads stays a valid pointer, its own timed grant is cancelled, and Grant is
// then called by hand once the menu is active.
TEST_F(Rewarded, ADelegateWhoseManagerIsGoneDoesNothing) {
  auto* ads = startWith<GrantingMediation>();
  GameObject& keeper = ads->gameObject();
  Objects::DontDestroyOnLoad(&keeper);
  gm().ShowRewardedCoins();
  ads->CancelInvoke("Grant");  // the reward comes only after the scene has changed
  gm().HomeBtn();
  run(4.1);  // the manager died with its scene; the advert manager lives on
  ASSERT_EQ(engine.activeSceneName(), "MainMenu");
  int before = coins();  // the menu's own first start may have set a balance
  ads->Grant();
  EXPECT_EQ(coins(), before);
}

// Pins the numeric values, so inserting or reordering an enumerator shows up here. Center is 6,
// not a neighbour of Top.
TEST(MediationHandlerTypes, EnumerationsAndClassWideFields) {
  EXPECT_EQ(int(AdLoadingStatus::NotLoaded), 0);
  EXPECT_EQ(int(AdLoadingStatus::Loading), 1);
  EXPECT_EQ(int(AdLoadingStatus::Loaded), 2);
  EXPECT_EQ(int(AdLoadingStatus::NoInventory), 3);
  EXPECT_EQ(int(AdType::NoAds), 0);
  EXPECT_EQ(int(AdType::Ads), 1);
  EXPECT_EQ(int(BannerPosition::Top), 0);
  EXPECT_EQ(int(BannerPosition::Center), 6);
  EXPECT_EQ(MediationHandler::adsStatus, AdType::NoAds);
  EXPECT_EQ(MediationHandler::rAdStatus, AdLoadingStatus::NotLoaded);
  // Checked at compile time: the interface exists only through a derived component such as
  // GrantingMediation.
  static_assert(std::is_abstract_v<MediationHandler>);
  static_assert(!std::is_constructible_v<MediationHandler>);
}

TEST_F(Rewarded, TheNullInterfaceReportsNothingReadyAndDoesNothing) {
  auto* ads = startWith<NoAdsMediation>();
  // The calls go through the base class, as they do for code that knows only the interface.
  MediationHandler& m = *ads;
  EXPECT_FALSE(m.IsRewardedAdReady());
  EXPECT_FALSE(m.IsMediumBannerReady());
  EXPECT_FALSE(m.IsSmallBannerReady());
  EXPECT_FALSE(m.IsSmallBanner2Ready());
  EXPECT_FALSE(m.IsInterstitialAdReady());
  // Repeats the calls so that a second or third one is shown to be as harmless as the first.
  for (int i = 0; i < 3; ++i) {
    m.LoadSmallBanner();
    m.LoadSmallBanner2();
    m.LoadMediumBanner();
    m.LoadInterstitial();
    m.LoadRewardedVideo();
    m.ShowInterstitial();
    m.ShowSmallBanner(BannerPosition::Top);
    m.ShowSmallBanner2(BannerPosition::Bottom);
    m.ShowMediumBanner(BannerPosition::Center);
    ASSERT_TRUE(m.call("hideSmallBanner"));
    ASSERT_TRUE(m.call("hideMediumBanner"));
    m.ShowRewardedVideo(MediationHandler::RewardUserDelegate(&gm(), "AddRewardedCoins"));
  }
  // Waits longer than the half second a granted reward takes, so a wrong grant would show up in
  // the balance.
  run(1);
  EXPECT_EQ(coins(), 0);
  // Every log line takes a sequence number, so an unchanged next number means that nothing was
  // logged. The empty delegate must pass as quietly as a bound one.
  uint64_t lines = Logger::instance().nextSeq();
  m.ShowInterstitial();
  m.ShowRewardedVideo({});
  EXPECT_EQ(Logger::instance().nextSeq(), lines);  // no line either
  // A search by the abstract type finds the derived component.
  EXPECT_EQ(FindObjectOfType<MediationHandler>(), ads);
}

}  // namespace
}  // namespace tarn::test
