// The menu manager on the real menu scene: the first balance, the connection notice, rewarded
// coins with their particles, the modes behind the loading bar, links, quitting, the layouts,
// sounds and vibrations, and the sky.
#include <climits>

#include "tests/menu/menu_fixture.h"

#include "scenes/main_menu_scene.h"

namespace tarn::test {
namespace {

// Each start() reads the stored preferences as it finds them, so a test that needs a certain
// balance or flag writes it first and starts the menu afterwards.
class MainMenu : public MenuTest {
 protected:
  /// The real menu with an advert interface that grants every rewarded advert.
  GrantingMediation* startWithAds() {
    // The advert object is created in the same builder as the menu, so it belongs to the menu's
    // scene and goes away with it at the next start.
    startFixture([] {
      scenes::buildMainMenu();
      Objects::Create("AdsManager").AddComponent<GrantingMediation>();
    });
    return FindObjectOfType<GrantingMediation>();
  }
  // Reads the stored balance. The manager's own field and the counter's label are separate copies,
  // which the tests check on their own.
  int coins() { return PlayerPrefs::GetInt("DigCoins"); }
};

// With no "OpenGame" flag stored, the start-up hands out the opening balance, and it has to reach
// the preference, the manager's field and the label alike.
TEST_F(MainMenu, FirstStartEverSetsTheFlagAndAHundredCoins) {
  start();
  EXPECT_EQ(prefInt("OpenGame"), 1);
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(mm().coins, 100);
  EXPECT_EQ(text("CoinsCounter"), "100");
}

// A balance without the flag still counts as a first start: 250 becomes 100, not 350.
TEST_F(MainMenu, FirstStartSetsTheBalanceRatherThanAddingToIt) {
  PlayerPrefs::SetInt("DigCoins", 250);
  start();
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(prefInt("OpenGame"), 1);
}

TEST_F(MainMenu, LaterStartsLeaveTheStoredBalance) {
  struct Case {
    int stored;
    const char* shown;
  };
  for (Case c : {Case{37, "37"}, Case{0, "0"}, Case{-5, "-5"}}) {
    SCOPED_TRACE(c.shown);
    // Without this flag the start-up would take each pass for a first start and put 100 over the
    // case's balance. The negative case shows that a stored balance is neither clamped nor
    // replaced.
    PlayerPrefs::SetInt("OpenGame", 1);
    PlayerPrefs::SetInt("DigCoins", c.stored);
    start();
    EXPECT_EQ(coins(), c.stored);
    EXPECT_EQ(text("CoinsCounter"), c.shown);
  }
}

TEST_F(MainMenu, TheConnectionNoticeShowsOnlyOffline) {
  start();
  EXPECT_FALSE(active("ConnectionPanel"));
  network->reach = Reachability::NotReachable;
  // The manager is started afresh after the connection drops, because the notice is decided during
  // start-up.
  start();
  EXPECT_TRUE(active("ConnectionPanel"));
  EXPECT_EQ(text("CoinsCounter"), "100") << "the rest of the start-up runs";
  run(10);
  EXPECT_TRUE(active("ConnectionPanel")) << "nothing in the manager hides it";
}

TEST_F(MainMenu, TheLastManagerToWakeIsTheInstance) {
  start();
  auto& second = Objects::Create("SecondManager");
  // Adding the component wakes it at once, so the instance has already moved to the second manager
  // without a frame being run.
  auto* other = second.AddComponent<game::MainMenuManager>();
  EXPECT_EQ(game::MainMenuManager::instance.get(), other);
}

// The request names the operation to run at the grant, 0.5 s later, and the particles hide 3 s
// after that, 3.5 s from the request. The checks fall on either side of these moments: at 0.6 s
// the coins are paid, at 3.4 s the particles still show, at 3.6 s they are gone.
TEST_F(MainMenu, ARewardPaysAHundredWithTheCoinSoundAndNoVibration) {
  GrantingMediation* ads = startWithAds();
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(mm().mediationHandler(), ads);
  int buzz = vibrations();
  mm().ShowRewardedCoins();
  EXPECT_EQ(ads->shown, 1);
  EXPECT_EQ(ads->pending.operation(), "AddRewardedCoins");
  run(0.6);
  EXPECT_EQ(coins(), 200);
  EXPECT_EQ(text("CoinsCounter"), "200");
  EXPECT_EQ(plays("Coin"), 1);
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_TRUE(active("CoinsParticles"));
  run(2.8);  // the grant came 0.5 s after the request
  EXPECT_TRUE(active("CoinsParticles"));
  run(0.2);
  EXPECT_FALSE(active("CoinsParticles"));
}

// Three requests differ only in the network: unreachable, no network service at all, and carrier
// data. Only the last may reach the advert interface, so its count stays 0 through the first two.
TEST_F(MainMenu, RewardsNeedTheInterfaceAndTheNetwork) {
  GrantingMediation* ads = startWithAds();
  network->reach = Reachability::NotReachable;
  mm().ShowRewardedCoins();
  provide<Network>(nullptr);
  mm().ShowRewardedCoins();
  run(1);
  EXPECT_EQ(ads->shown, 0);
  network->reach = Reachability::ViaCarrierData;
  provide<Network>(network);
  mm().ShowRewardedCoins();
  EXPECT_EQ(ads->shown, 1) << "carrier data counts as online";

  // The granted request above is still pending, as no time has run since. Starting again removes
  // its scene, and the full second run below covers the 0.5 s after which the grant would have
  // come.
  start();  // the plain menu has no advert interface
  size_t before = soundPlays();
  mm().ShowRewardedCoins();
  run(1);
  EXPECT_EQ(coins(), 100) << "the advert interface left with the scene before it granted";
  EXPECT_EQ(soundPlays(), before) << "no message, no sound";
}

// The first gain arms the hide for 3 s, the second, made at 1 s, would hide at 4 s. The particles
// are still there at 2.9 s and gone at 3.1 s, and the last run goes past 4 s to show that nothing
// brings them back. The balance is the opening 100 plus two gains of 100.
TEST_F(MainMenu, TheParticlesGoThreeSecondsAfterTheFirstOfTwoGains) {
  start();
  mm().AddCoins(100);
  run(1);
  mm().AddCoins(100);
  EXPECT_TRUE(active("CoinsParticles"));
  EXPECT_EQ(coins(), 300);
  run(1.9);
  EXPECT_TRUE(active("CoinsParticles"));
  run(0.2);
  EXPECT_FALSE(active("CoinsParticles")) << "the hide armed by the first gain is not cancelled";
  EXPECT_FALSE(mm().IsInvoking("DisableCoinsParticle")) << "and it cancels the second";
  run(1.5);
  EXPECT_FALSE(active("CoinsParticles"));
}

TEST_F(MainMenu, TheSecondGainRestartsTheParticles) {
  start();
  mm().AddCoins(1);
  auto* ps = obj("CoinsParticles").GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  // After half a second the particles still show from the first gain, so being active proves
  // nothing. Only a higher play count tells a restart from a burst that simply went on.
  int first = ps->plays();
  run(0.5);
  mm().AddCoins(1);
  EXPECT_GT(ps->plays(), first);
}

TEST_F(MainMenu, TheBalanceStopsAtTheTopInsteadOfWrapping) {
  PlayerPrefs::SetInt("OpenGame", 1);
  // Ten below the largest int, so a gain of 100 would overflow by 90. The sum has to be limited
  // before it is stored, since signed overflow is undefined in C++.
  PlayerPrefs::SetInt("DigCoins", INT_MAX - 10);
  start();
  mm().AddCoins(100);
  EXPECT_EQ(coins(), INT_MAX);
}

TEST_F(MainMenu, AModeShowsTheBarLogsTheEventAndLoadsFourSecondsLater) {
  struct Case {
    const char* button;
    int mode;
    const char* scene;
  };
  for (Case c : {Case{"BackyardButton", 1, "GamePlay_Digging"}, Case{"CaveButton", 2, "Tarnwick Cave Environment"}}) {
    SCOPED_TRACE(c.button);
    // The recorder keeps its events across starts, so without this the second mode would find the
    // first mode's event in front of its own.
    analytics->events.clear();
    start();
    press(c.button);
    EXPECT_TRUE(active("LoadingPanel"));
    EXPECT_FLOAT_EQ(fill("LoadingFill"), 0);
    EXPECT_EQ(prefInt("SelectedMode"), c.mode);
    EXPECT_EQ(analytics->events, std::vector<std::string>{"SelectedMode_" + std::to_string(c.mode)});
    // The bounds are wide on purpose: they ask that the bar is well under way but not full, and
    // leave the exact course of the fill open.
    run(2.5);
    float half = fill("LoadingFill");
    EXPECT_GT(half, 0.3f);
    EXPECT_LT(half, 1.0f);
    // This brings the time since the press to 3.95 s, just short of the load at 4 s. The 0.1 s
    // after it crosses that moment.
    run(1.45);
    EXPECT_EQ(engine.activeSceneName(), "MainMenu");
    EXPECT_LT(fill("LoadingFill"), 1.0f) << "the scene changes before the bar is full";
    run(0.1);
    EXPECT_EQ(engine.activeSceneName(), c.scene);
  }
}

// Each press arms its own load 4 s ahead, at 4 s and at 5 s here. The second press does not cancel
// the first load, so the first scene opens although "SelectedMode" already holds 2. The last run
// passes 5 s, when the second load would have been due.
TEST_F(MainMenu, ASecondModePressRestartsTheBarButTheFirstLoadWins) {
  start();
  mm().BackyardMode();
  run(1);
  EXPECT_GT(fill("LoadingFill"), 0.2f);
  mm().CaveMode();
  EXPECT_FLOAT_EQ(fill("LoadingFill"), 0) << "the bar restarts from empty";
  // One frame is enough to tell: a first fill still at work would put the bar back above 0.2,
  // where it stood before the second press.
  frames(1);
  EXPECT_LT(fill("LoadingFill"), 0.05f) << "and the first fill no longer pulls it";
  EXPECT_EQ(prefInt("SelectedMode"), 2);
  EXPECT_EQ(analytics->events, (std::vector<std::string>{"SelectedMode_1", "SelectedMode_2"}));
  run(3.05);
  EXPECT_EQ(engine.activeSceneName(), "GamePlay_Digging");
  run(2);
  EXPECT_EQ(engine.activeSceneName(), "GamePlay_Digging") << "the later load died with the menu";
}

TEST_F(MainMenu, LinksAndQuit) {
  start();
  press("PrivacyButton");
  press("MoreGamesButton");
  mm().OpenURL("https://tarnwick.example/elsewhere");
  EXPECT_EQ(urls->urls, (std::vector<std::string>{scenes::kPrivacyUrl, scenes::kMenuMoreGamesUrl, "https://tarnwick.example/elsewhere"}));
  network->reach = Reachability::NotReachable;
  mm().OpenMoreLink();
  EXPECT_EQ(urls->urls.size(), 4u) << "links open without a network test";
  press("QuitButton");
  frames(1);
  // Either answer will do, since the engine may have only noted the request or already have
  // stopped after one frame.
  EXPECT_TRUE(engine.hasQuit() || engine.quitRequested());
}

TEST_F(MainMenu, TheIosLayoutSwapsTheButtonGroups) {
  start();
  EXPECT_TRUE(active("QuitButton"));
  EXPECT_FALSE(active("IosMoreGamesButton"));
  mm().Show_IOS_Btns();
  EXPECT_FALSE(active("QuitButton"));
  EXPECT_FALSE(active("MoreGamesButton"));
  EXPECT_TRUE(active("IosMoreGamesButton"));
}

TEST_F(MainMenu, TheIosLayoutWithEmptyGroupsChangesNothing) {
  start();
  // With both lists empty the swap has no button to hide or show, and it must get through without
  // touching anything else.
  mm().android_Btns.clear();
  mm().ios_Btns.clear();
  std::vector<bool> before;
  // activeSelf is the object's own switch, so a change below a hidden parent would show up too.
  // The two lists are compared by position, which also catches an object added or removed by the
  // call.
  for (auto* o : Objects::All()) before.push_back(o->activeSelf());
  mm().Show_IOS_Btns();
  std::vector<bool> after;
  for (auto* o : Objects::All()) after.push_back(o->activeSelf());
  EXPECT_EQ(before, after);
}

TEST_F(MainMenu, SoundsAndVibrationsFollowTheTable) {
  start();
  struct Case {
    const char* operation;
    const char* clip;  // nullptr: none
    int buzz;
  };
  const Case cases[] = {{"PlayPopSound", "Pop", 0},       {"PlayPopBackSound", "PopBack", 0}, {"PopUpAndVibrate", "Pop", 1},
                        {"PopBackAndVibrate", "PopBack", 1}, {"Vibrate", nullptr, 1}};
  // Operations are called by name, as a button wired by name would do it, and each one is measured
  // against counts taken just before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    size_t sounds = soundPlays();
    int buzz = vibrations();
    ASSERT_TRUE(mm().call(c.operation));
    // This check is fatal because back() below needs a journal entry, and the entry has to be the
    // one this operation added.
    ASSERT_EQ(soundPlays(), sounds + (c.clip ? 1 : 0));
    if (c.clip) {
      EXPECT_EQ(AudioSystem::current()->journal().back().clip, c.clip);
      EXPECT_TRUE(AudioSystem::current()->journal().back().oneShot);
    }
    EXPECT_EQ(vibrations(), buzz + c.buzz);
  }
  // A non-zero "CanPlaySounds" silences every sound, never the vibration.
  PlayerPrefs::SetInt("CanPlaySounds", 1);
  size_t sounds = soundPlays();
  int buzz = vibrations();
  // One call goes through the combined operation and the other plays a clip directly, so both ways
  // to a sound have to respect the preference. The single buzz comes from the first call.
  mm().PopUpAndVibrate();
  mm().PlaySoundFX(mm().CoinsSound);
  EXPECT_EQ(soundPlays(), sounds);
  EXPECT_EQ(vibrations(), buzz + 1);
}

TEST_F(MainMenu, TheSkyTurnsWithGameTime) {
  start();
  run(2);
  Material* sky = RenderSettings::skybox();
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->name, "MenuSky");
  // The angle is 0.6 times the engine's clock, for example 1.2 at 2 s. It is compared with
  // engine.time() and not with the 2 s just run, because the clock may have moved during the start
  // as well.
  EXPECT_NEAR(sky->GetFloat("_Rotation"), 0.6 * engine.time(), 1e-4);
}

}  // namespace
}  // namespace tarn::test
