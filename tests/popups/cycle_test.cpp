// The in-game pop-up cycle of the play scene manager, on a play scene with the real pop-ups.
#include "scenes/play_scene.h"
#include "scenes/popups.h"
#include "tests/popups/popups_fixture.h"

namespace tarn::test {
namespace {

using game::GameManager;

// The cycle has four turns, and GameManager::panel holds the next one: 0 shows nothing, 1 the
// explosion pop-up, 2 the drill pop-up, 3 nothing, and then it wraps to 0. The counter is static,
// so a test that needs a certain pop-up sets it before startCycle.
class PopUpCycle : public PopUpTest {
 protected:
  /// A play scene with the pop-ups, the remote values given and an advert interface; "StartCut"
  /// as given when it starts. Returns the time at which the cycle was armed.
  double startCycle(float interval, bool inGameAd = true, int startCut = 1) {
    // Must be stored before the scene starts, because the start-up reads it to decide whether to
    // arm the cycle.
    PlayerPrefs::SetInt("StartCut", startCut);
    startFixture([interval, inGameAd] {
      scenes::buildPlayScene({}, {});
      scenes::buildPopups();
      auto* rc = FindObjectOfType<game::RemoteConfigurationSetting>(true);
      // The remote values are set while the scene is built. The interval is copied when the cycle
      // is armed, so a later change would not reach the first turns.
      rc->adinterval = interval;
      rc->InGameAd = inGameAd;
      Objects::Create("AdsManager").AddComponent<GrantingMediation>();
    });
    return engine.time();
  }
  int interstitials() { return FindObjectOfType<GrantingMediation>()->interstitials; }
  void press(const std::string& button) { obj(button).GetComponent<Button>()->onClick.invoke(); }
  bool pending() { return gm().IsInvoking("ShowInGamePopUp"); }
  /// Which pop-up shows: "none", "explosion" or "drill"; the container only with one of them.
  std::string showing() {
    // The container is asked first because closing hides only the container. The pop-up inside
    // stays switched on by itself and would otherwise seem to show.
    if (!active("IngamePopUp")) return "none";
    const bool explosion = active("ExplosionPopUp"), drill = active("DrillPopUp");
    if (explosion && !drill) return "explosion";
    if (drill && !explosion) return "drill";
    // Both or neither inside an open container is no valid state. This text equals none of the
    // expected names, so the test fails and prints what was found.
    return "container with explosion " + std::to_string(explosion) + " and drill " + std::to_string(drill);
  }

  static constexpr double I = 10;
  // Tests look this far before and after a due time. With an interval of 10, a turn must not have
  // run at 9.8 seconds and must have run at 10.2.
  static constexpr double kMargin = 0.2;
};

TEST_F(PopUpCycle, FromAFreshProgramTheTurnsGoNothingExplosionDrillNothingNothingExplosion) {
  const double t0 = startCycle(float(I));
  EXPECT_EQ(logged("Invoke Calling"), 1);
  EXPECT_EQ(gm().PopUpInterval, float(I));
  EXPECT_TRUE(pending());

  runUntil(t0 + I - kMargin);
  EXPECT_EQ(GameManager::panel, 0);
  runUntil(t0 + I + kMargin);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 1);
  runUntil(t0 + 2 * I - kMargin);
  EXPECT_EQ(showing(), "none");
  runUntil(t0 + 2 * I + kMargin);
  EXPECT_EQ(showing(), "explosion");
  EXPECT_EQ(GameManager::panel, 2);
  EXPECT_FALSE(pending()) << "a shown pop-up waits for its closing";

  // Three intervals pass with the pop-up open and nothing changes, so the player can leave it open
  // for any length of time.
  run(3 * I);
  EXPECT_EQ(showing(), "explosion");
  press("ExplosionCloseBtn");
  EXPECT_EQ(showing(), "none");
  EXPECT_TRUE(obj("ExplosionPopUp").activeSelf()) << "the pop-up stays until the next turn hides it";
  EXPECT_EQ(interstitials(), 1);
  // The next turn is timed from the closing, not from the moment the pop-up appeared.
  const double closed = engine.time();
  runUntil(closed + I - kMargin);
  EXPECT_EQ(showing(), "none");
  runUntil(closed + I + kMargin);
  EXPECT_EQ(showing(), "drill");
  EXPECT_EQ(GameManager::panel, 3);

  press("DrillNoThanksBtn");
  EXPECT_EQ(interstitials(), 2);
  const double closed2 = engine.time();
  // Turn 3 shows nothing and wraps the counter to 0, and turn 0 shows nothing either. The
  // explosion therefore returns only on the third turn after the drill pop-up was closed.
  runUntil(closed2 + I + kMargin);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 0);
  runUntil(closed2 + 2 * I + kMargin);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 1);
  runUntil(closed2 + 3 * I - kMargin);
  EXPECT_EQ(showing(), "none");
  runUntil(closed2 + 3 * I + kMargin);
  EXPECT_EQ(showing(), "explosion");
  EXPECT_FALSE(active("DrillPopUp"));
}

TEST_F(PopUpCycle, EveryControlOfAPopUpClosesItAndGoesOn) {
  for (const char* control : {"ExplosionCloseBtn", "ExplosionNoThanksBtn", "ExplosionOfferBtn"}) {
    // Each pass sets the counter again, because the pass before has moved it on.
    GameManager::panel = 1;
    // With an interval of 0 a turn falls due on the next frame, so the test needs no waiting time.
    startCycle(0);
    frames(1);
    ASSERT_EQ(showing(), "explosion") << control;
    press(control);
    EXPECT_EQ(showing(), "none") << control;
    // Closing arms the next turn at once, and the frame below runs it.
    EXPECT_TRUE(pending()) << control;
    frames(1);
    EXPECT_EQ(showing(), "drill") << control;
  }
  for (const char* control : {"DrillCloseBtn", "DrillNoThanksBtn", "DrillOfferBtn"}) {
    GameManager::panel = 2;
    startCycle(0);
    frames(1);
    ASSERT_EQ(showing(), "drill") << control;
    press(control);
    EXPECT_EQ(showing(), "none") << control;
    EXPECT_TRUE(pending()) << control;
  }
}

// A blocked turn leaves the counter alone and arms itself again, so the explosion is put off and
// not skipped. The panel closes at about 20.2 seconds, yet the pop-up waits for the regular turn
// at 30.
TEST_F(PopUpCycle, ATurnWhileAPanelIsOpenShowsNothingAndTriesAgainOneIntervalLater) {
  GameManager::panel = 1;
  const double t0 = startCycle(float(I));
  gm().ShowPausePanel(true);
  runUntil(t0 + I + kMargin);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 1);
  EXPECT_TRUE(pending());
  runUntil(t0 + 2 * I + kMargin);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 1);
  gm().ShowPausePanel(false);
  runUntil(t0 + 3 * I - kMargin);
  EXPECT_EQ(showing(), "none");
  runUntil(t0 + 3 * I + kMargin);
  EXPECT_EQ(showing(), "explosion");
}

enum class Stop { Offline, SwitchedOff, NoRemoteSettings };

// Runs the same test for three ways of switching the cycle off. set(false) applies the one under
// test and set(true) takes it back where that is possible.
class PopUpStops : public PopUpCycle, public ::testing::WithParamInterface<Stop> {
 protected:
  void set(bool on) {
    switch (GetParam()) {
      case Stop::Offline:
        network->reach = on ? Reachability::ViaCarrierData : Reachability::NotReachable;
        break;
      case Stop::SwitchedOff:
        remoteConfig()->InGameAd = on;
        break;
      case Stop::NoRemoteSettings:
        // A destroyed settings object cannot be brought back, so switching on does nothing here.
        // That is why the last check of the test expects no pop-up in this case.
        if (!on) Objects::Destroy(&remoteConfig()->gameObject());
        break;
    }
  }
};

TEST_P(PopUpStops, ATurnThatFindsTheCycleOffStopsItForTheScene) {
  GameManager::panel = 1;
  const double t0 = startCycle(float(I));
  set(false);
  runUntil(t0 + I + kMargin);
  EXPECT_EQ(showing(), "none");
  // Unlike a turn blocked by an open panel, this one leaves no timer behind.
  EXPECT_FALSE(pending());
  EXPECT_EQ(GameManager::panel, 1);
  set(true);
  // The condition is lifted, but with no timer left nothing looks at it again, even over six
  // intervals.
  run(6 * I);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 1);
  // Only arming again starts it.
  gm().InvokeCalling();
  run(I + kMargin);
  EXPECT_EQ(showing(), GetParam() == Stop::NoRemoteSettings ? "none" : "explosion");
}

// Becomes part of the test's name, where the test library accepts only letters, digits and
// underscores.
std::string stopName(const ::testing::TestParamInfo<Stop>& info) {
  switch (info.param) {
    case Stop::Offline:
      return "Offline";
    case Stop::SwitchedOff:
      return "SwitchedOff";
    case Stop::NoRemoteSettings:
      break;
  }
  return "NoRemoteSettings";
}

INSTANTIATE_TEST_SUITE_P(Stops, PopUpStops, ::testing::Values(Stop::Offline, Stop::SwitchedOff, Stop::NoRemoteSettings), stopName);

TEST_F(PopUpCycle, NoNetworkServiceCountsAsOffline) {
  GameManager::panel = 1;
  provide<Network>(nullptr);
  startCycle(0);
  // With an interval of 0 a working cycle would have shown the explosion pop-up by now.
  frames(3);
  EXPECT_EQ(showing(), "none");
  EXPECT_FALSE(pending());
}

TEST_F(PopUpCycle, AReloadAfterTheExplosionPopUpShowsTheDrillPopUpFirst) {
  const double t0 = startCycle(float(I));
  runUntil(t0 + 2 * I + kMargin);
  ASSERT_EQ(showing(), "explosion");
  // Loading the scene again while StartCut is still 1 arms a new cycle, but the static counter
  // stays at 2. The first turn after the reload is therefore the drill's.
  start("Fixture");
  EXPECT_EQ(GameManager::panel, 2) << "the turn counter outlives the scene";
  EXPECT_EQ(showing(), "none");
  const double t1 = engine.time();
  runUntil(t1 + I + kMargin);
  EXPECT_EQ(showing(), "drill");
}

// The first call is due at 10 seconds and the second, armed at 5, at 15. The turn at 10 cancels
// both and arms the next for 20, so the counter must still be 1 at 15.2 and the explosion comes
// after 20.
TEST_F(PopUpCycle, TwoPendingTurnsTheFirstThatPassesCancelsTheOther) {
  const double t0 = startCycle(float(I));
  runUntil(t0 + I / 2);
  gm().InvokeCalling();
  EXPECT_EQ(logged("Invoke Calling"), 2);
  runUntil(t0 + I + kMargin);
  EXPECT_EQ(GameManager::panel, 1);
  // Without the cancel the second call would run its own turn here.
  runUntil(t0 + 1.5 * I + kMargin);
  EXPECT_EQ(GameManager::panel, 1);
  EXPECT_EQ(showing(), "none");
  runUntil(t0 + 2 * I + kMargin);
  EXPECT_EQ(showing(), "explosion");
}

class PopUpTinyInterval : public PopUpCycle, public ::testing::WithParamInterface<float> {};

// A negative interval is stored unchanged and behaves like 0. The steps below go through the whole
// cycle one frame at a time, with each shown pop-up holding it until it is closed.
TEST_P(PopUpTinyInterval, TakesOneTurnAFrameAndNeverSpins) {
  startCycle(GetParam());
  EXPECT_EQ(gm().PopUpInterval, GetParam());
  // Each frame runs exactly one turn: a call armed while the timers fire waits for the next frame.
  // The arming in the first frame's start-up came before its timers, so that frame took a turn.
  EXPECT_EQ(GameManager::panel, 1);
  frames(1);
  EXPECT_EQ(showing(), "explosion");
  frames(10);
  EXPECT_EQ(showing(), "explosion");
  EXPECT_FALSE(pending());
  press("ExplosionCloseBtn");
  frames(1);
  EXPECT_EQ(showing(), "drill");
  press("DrillCloseBtn");
  frames(1);
  EXPECT_EQ(GameManager::panel, 0);
  frames(1);
  EXPECT_EQ(GameManager::panel, 1);
  EXPECT_EQ(showing(), "none");
  frames(1);
  EXPECT_EQ(showing(), "explosion");
  // The bound catches turns that leave more timers behind than they use up.
  EXPECT_LE(engine.pendingTimers(), 2u);
}

INSTANTIATE_TEST_SUITE_P(ZeroAndBelow, PopUpTinyInterval, ::testing::Values(0.0f, -5.0f));

TEST_F(PopUpCycle, TheIntervalIsCopiedOnlyWhenTheCycleIsArmed) {
  const double t0 = startCycle(float(I));
  // Changed after arming, so the turns at 10 and 20 seconds still follow the old interval. Only
  // the InvokeCalling below copies the 50.
  remoteConfig()->adinterval = 50;
  runUntil(t0 + 2 * I + kMargin);
  EXPECT_EQ(showing(), "explosion");
  EXPECT_EQ(gm().PopUpInterval, float(I));
  gm().InvokeCalling();
  EXPECT_EQ(gm().PopUpInterval, 50.0f);
}

TEST_F(PopUpCycle, WithoutStartCutTheCycleWaitsForItsFirstArming) {
  startCycle(float(I), true, 0);
  EXPECT_FALSE(pending());
  run(3 * I);
  EXPECT_EQ(showing(), "none");
  EXPECT_EQ(GameManager::panel, 0);
  EXPECT_EQ(logged("Invoke Calling"), 0);
  gm().InvokeCalling();
  // Arming also stores StartCut, and with that set a later play scene arms the cycle at its own
  // start.
  EXPECT_EQ(PlayerPrefs::GetInt("StartCut"), 1);
  EXPECT_TRUE(pending());
}

TEST_F(PopUpCycle, BothPlayScenesBindEveryPopUpControlToTheCycle) {
  for (const char* scene : {"GamePlay_Digging", "Tarnwick Cave Environment"}) {
    start(scene);
    ASSERT_EQ(gm().IngamePopUp.get(), &obj("IngamePopUp")) << scene;
    EXPECT_EQ(gm().ExplosionPopUp->parent(), gm().IngamePopUp.get()) << scene;
    EXPECT_EQ(gm().DrillPopUp->parent(), gm().IngamePopUp.get()) << scene;
    EXPECT_FALSE(active("IngamePopUp")) << scene;
    int controls = 0;
    for (GameObject* popUp : {gm().ExplosionPopUp.get(), gm().DrillPopUp.get()})
      for (GameObject* child : popUp->children())
        if (auto* b = child->GetComponent<Button>()) {
          ++controls;
          bool closes = false;
          // One matching binding among the button's handlers is enough, since the offer buttons
          // carry a second one.
          for (const UiBinding& binding : b->onClick.bindings()) closes |= binding.describe() == "GameManager.DisableInGamePopUp";
          EXPECT_TRUE(closes) << scene << " " << child->name();
        }
    // Three controls for each of the two pop-ups. Without the count, a missing button would pass
    // unnoticed, because the loop checks only those it finds.
    EXPECT_EQ(controls, 6) << scene;
    for (auto [button, request] : {std::pair{"ExplosionOfferBtn", "PlayerDetection.ShowRewardedGetDynamite"},
                                   std::pair{"DrillOfferBtn", "PlayerDetection.ShowRewardedGetDrill"}}) {
      const auto& bindings = obj(button).GetComponent<Button>()->onClick.bindings();
      ASSERT_EQ(bindings.size(), 2u) << scene << " " << button;
      // The order is part of the check: the offer's request comes first and the closing second.
      EXPECT_EQ(bindings[0].describe(), request) << scene;
      EXPECT_EQ(bindings[1].describe(), "GameManager.DisableInGamePopUp") << scene;
    }
  }
}

}  // namespace
}  // namespace tarn::test
