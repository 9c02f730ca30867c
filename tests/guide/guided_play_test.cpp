// The guided first play: the steps with their keys, the timers, the closing step with the banner
// and the rating panel, leaving half-way, quitting, and the visits after it.
#include "engine/ui/ui_system.h"
#include "menu/rate_us.h"
#include "tests/play/play_fixture.h"

namespace tarn::test {
namespace {

using game::Tutorial;

constexpr const char* kStepKeys[] = {"FirstOpen", "StartPanel", "instPanel", "lookPanel", "movePanel", "GameTut", "Start", "StartCut"};

class Guide : public PlayTest {
 protected:
  Tutorial& tutorial() {
    Tutorial* t = Tutorial::instance.get();
    EXPECT_NE(t, nullptr);
    return *t;
  }
  int key(const char* k) { return PlayerPrefs::GetInt(k); }
  /// A click on a scene button, as the player makes it; the frame after it runs.
  void press(const std::string& name) {
    EXPECT_EQ(UiSystem::current()->click(obj(name)), "") << name;
    frames(1);
  }
  /// A drag on the touch pad, then a frame without one.
  void lookAround() {
    obj("TouchPad").GetComponent<TouchPad>()->addLook({40, 0});
    frames(2);
  }
  /// The stick pushed forward for a few frames, then let go.
  void walk() {
    auto* stick = obj("Joystick").GetComponent<Joystick>();
    stick->setInput({0, 1});
    frames(3);
    stick->setInput({});
    frames(1);
  }
  void expectShown(std::initializer_list<const char*> shown, std::initializer_list<const char*> hidden) {
    for (const char* s : shown) EXPECT_TRUE(active(s)) << s;
    for (const char* h : hidden) EXPECT_FALSE(active(h)) << h;
  }
  /// Stops the tutorial half a second into the first visit, before "FirstOpen" was set.
  void stopsEarly(const std::function<void()>& stop) {
    start();
    run(0.5);
    ASSERT_EQ(key("FirstOpen"), 0);
    stop();
    for (const char* k : {"Start", "FirstOpen", "lookPanel", "movePanel"}) EXPECT_EQ(key(k), 1) << k;
    for (const char* k : {"StartPanel", "instPanel", "GameTut", "StartCut"}) EXPECT_EQ(key(k), 0) << k;
  }
  /// Through the start and instruction steps, then the look step with the real touch pad.
  void upToTheMoveStep() {
    press("StartButton");
    press("InstructionButton");
    lookAround();
    run(1.5);
    ASSERT_TRUE(active("movePanel"));
  }
};

class GuideScenes : public Guide, public ::testing::WithParamInterface<const char*> {};

TEST_P(GuideScenes, TheFirstVisitOpensWithTheStartPanelAndNoControls) {
  start(GetParam());
  expectShown({"TutorialObject", "startPanel", "PlayerControlls"},
              {"instructionpanel", "lookPanel", "movePanel", "TouchPad", "Joystick", "OthersBtns", "DigBtn", "RatePanel"});
  EXPECT_EQ(key("FirstOpen"), 0);
  run(0.95);
  EXPECT_EQ(key("FirstOpen"), 0);
  run(0.1);
  EXPECT_EQ(key("FirstOpen"), 1);     // SetOpenState, 1 s after the start
  EXPECT_TRUE(active("startPanel"));  // which changes nothing that shows
  // The station buttons stay with their zones, the menus with the canvas.
  expectShown({"PauseButton", "CoinsCounter"}, {"SodaBtn", "ItemSellBtn", "UpgradeBtn"});
  EXPECT_EQ(obj("SodaBtn").parent(), &obj("PlayerControlls"));
  // The manager's rating panel is the game's rating panel, on the play scene's canvas.
  ASSERT_EQ(gm().RatePanel.get(), &obj("RatePanel"));
  EXPECT_EQ(obj("RatePanel").parent(), &obj("Canvas"));
  auto* rate = obj("RatePanel").GetComponent<game::RateUs>();
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(rate->stars.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(PlayScenes, GuideScenes, ::testing::Values("GamePlay_Digging", "Tarnwick Cave Environment"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Backyard" : "Cave"); });

TEST_F(Guide, TheStepsRevealOneControlEachAndSetTheirKeys) {
  start();
  press("StartButton");
  expectShown({"instructionpanel"}, {"startPanel", "TouchPad"});
  EXPECT_EQ(key("StartPanel"), 1);
  EXPECT_EQ(key("FirstOpen"), 1);  // the start step sets it at once
  press("InstructionButton");
  expectShown({"lookPanel", "TouchPad"}, {"instructionpanel", "Joystick", "OthersBtns"});
  EXPECT_EQ(key("instPanel"), 1);
  lookAround();
  EXPECT_EQ(key("lookPanel"), 1);
  run(1.45);
  expectShown({"lookPanel"}, {"movePanel", "Joystick"});
  run(0.1);
  expectShown({"movePanel", "Joystick", "TouchPad"}, {"lookPanel", "OthersBtns"});
  EXPECT_EQ(key("movePanel"), 0);
  EXPECT_EQ(key("GameTut"), 0);
}

TEST_F(Guide, TheClosingStepShowsItsBannerForFourSecondsAndTheRatingPanelThreeSecondsLater) {
  start();
  upToTheMoveStep();
  walk();
  EXPECT_EQ(key("movePanel"), 1);
  run(1.4);
  expectShown({"movePanel", "TutorialObject"}, {"OthersBtns", "TutorialPanel"});
  run(0.1);  // 1.5 s after the stick was first used
  expectShown({"TouchPad", "Joystick", "OthersBtns", "DigBtn", "TutorialPanel"}, {"TutorialObject", "movePanel", "RatePanel"});
  EXPECT_EQ(text("TutorialTxt"), "Go And Dig The Ground!");
  EXPECT_EQ(key("GameTut"), 1);
  EXPECT_EQ(Tutorial::instance.get(), &tutorial());  // hidden, still the banner
  run(2.9);
  EXPECT_FALSE(active("RatePanel"));
  run(0.1);
  EXPECT_TRUE(active("RatePanel"));  // 3 s after the closing step
  EXPECT_TRUE(active("TutorialPanel"));
  EXPECT_FALSE(gm().isPanelShow);
  run(0.9);
  EXPECT_TRUE(active("TutorialPanel"));
  run(0.1);
  EXPECT_FALSE(active("TutorialPanel"));  // 4 s after the closing step
  // The guided play has ended: a later guided message shows nothing; ordinary ones still show.
  tutorial().ShowTutorial("Go And Dig The Ground!");
  EXPECT_FALSE(active("TutorialPanel"));
  tutorial().ShowMsg("Inventory Full!");
  EXPECT_TRUE(active("TutorialPanel"));
  // Play goes on with the revealed controls.
  walk();
  lookAround();
  EXPECT_TRUE(active("DigBtn"));
}

TEST_F(Guide, ARatingStepWithoutALiveManagerShowsNothing) {
  start();
  upToTheMoveStep();
  walk();
  run(1.5);
  ASSERT_EQ(key("GameTut"), 1);
  Objects::Destroy(&obj("GameManager"));
  frames(1);
  run(3.1);
  EXPECT_FALSE(active("RatePanel"));
}

TEST_F(Guide, AFirstVisitLeftAtTheInstructionPanelShowsNoStepOnTheNextVisit) {
  start();
  press("StartButton");
  ASSERT_TRUE(active("instructionpanel"));
  PlayerPrefs::SetFloat("DigEnergy", 3);
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));  // left: the tutorial stops being active
  EXPECT_EQ(key("StartPanel"), 1);
  EXPECT_EQ(key("FirstOpen"), 1);
  EXPECT_EQ(key("lookPanel"), 1);
  EXPECT_EQ(key("movePanel"), 1);
  EXPECT_EQ(key("instPanel"), 0);
  EXPECT_EQ(key("GameTut"), 0);
  frames(1);
  // The next visit: the tutorial's object shows, with no step; every control at once.
  expectShown({"TutorialObject", "TouchPad", "Joystick", "OthersBtns", "DigBtn"}, {"startPanel", "instructionpanel", "lookPanel", "movePanel"});
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);  // the scene's energy
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 1);
  // The steps are over for good: the pad and the stick lead nowhere, and no rating panel comes.
  lookAround();
  walk();
  run(5);
  EXPECT_FALSE(active("movePanel"));
  EXPECT_FALSE(active("RatePanel"));
  EXPECT_EQ(key("GameTut"), 0);
  EXPECT_TRUE(active("TutorialObject"));
}

TEST_F(Guide, HiddenWithinTheFirstSecondItSetsStartAndFirstOpen) {
  stopsEarly([&] { obj("TutorialObject").SetActive(false); });
}

TEST_F(Guide, LeftWithinTheFirstSecondItSetsStartAndFirstOpen) {
  stopsEarly([&] { ASSERT_TRUE(engine.loadNow("MainMenu")); });
}

TEST_F(Guide, StoppingAfterTheFirstSecondLeavesStartUnset) {
  start();
  run(1.1);
  obj("TutorialObject").SetActive(false);
  EXPECT_EQ(key("Start"), 0);
  EXPECT_EQ(key("lookPanel"), 1);
}

TEST_F(Guide, LookPanelTwiceWithinTheWaitRunsOneLook) {
  start();
  press("StartButton");
  press("InstructionButton");
  lookAround();
  run(1.0);
  lookAround();  // the player looks again before the move step has come
  EXPECT_TRUE(tutorial().IsInvoking("Look"));
  run(0.5);
  ASSERT_TRUE(active("movePanel"));
  EXPECT_FALSE(tutorial().IsInvoking("Look"));
  // Had a second look been armed, it would show the move panel again.
  obj("movePanel").SetActive(false);
  run(2);
  EXPECT_FALSE(active("movePanel"));
}

TEST_F(Guide, MovePanelWhileTheJoystickIsHiddenDoesNothing) {
  start();
  press("StartButton");
  press("InstructionButton");
  tutorial().MovePanel();  // the stick is not shown yet
  EXPECT_EQ(key("movePanel"), 0);
  EXPECT_FALSE(tutorial().IsInvoking("MoveJoy"));
  lookAround();
  run(1.5);
  ASSERT_TRUE(active("Joystick"));
  // Shown itself but under a hidden parent still counts as hidden.
  obj("PlayerControlls").SetActive(false);
  tutorial().MovePanel();
  EXPECT_EQ(key("movePanel"), 0);
  obj("PlayerControlls").SetActive(true);
  walk();
  EXPECT_EQ(key("movePanel"), 1);
  EXPECT_TRUE(tutorial().IsInvoking("MoveJoy"));
}

TEST_F(Guide, AStepOutOfOrderRunsByItsOwnKey) {
  start();
  tutorial().InstructionPanel();  // before the start step
  expectShown({"lookPanel", "TouchPad", "startPanel"}, {"instructionpanel"});
  EXPECT_EQ(key("instPanel"), 1);
  EXPECT_EQ(key("StartPanel"), 0);
  press("StartButton");
  expectShown({"instructionpanel"}, {"startPanel"});
  press("InstructionButton");  // its key is already 1: it only hides its panel
  expectShown({"lookPanel"}, {"instructionpanel"});
}

TEST_F(Guide, TheSceneLeftDuringAWaitCancelsTheStepAndTheNextVisitShowsNone) {
  start();
  upToTheMoveStep();
  walk();
  run(1.0);
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(1);
  run(2);
  EXPECT_EQ(key("GameTut"), 0);
  EXPECT_EQ(key("movePanel"), 1);
  expectShown({"TutorialObject", "TouchPad", "Joystick", "OthersBtns"}, {"startPanel", "movePanel", "TutorialPanel", "RatePanel"});
}

TEST_F(Guide, AQuitDuringTheFirstVisitSetsStartCut) {
  start();
  press("StartButton");
  engine.quitNow();
  EXPECT_EQ(key("StartCut"), 1);
  EXPECT_EQ(key("FirstOpen"), 1);
  EXPECT_EQ(key("lookPanel"), 1);
  EXPECT_EQ(key("movePanel"), 1);
  EXPECT_EQ(key("GameTut"), 0);
}

TEST_F(Guide, AQuitWithinTheFirstSecondSetsFirstOpenToo) {
  start();
  engine.quitNow();
  EXPECT_EQ(key("FirstOpen"), 1);
  EXPECT_EQ(key("StartCut"), 1);
}

TEST_F(Guide, AQuitAfterTheClosingStepLeavesStartCutAlone) {
  start();
  upToTheMoveStep();
  walk();
  run(1.5);
  ASSERT_FALSE(active("TutorialObject"));
  engine.quitNow();
  EXPECT_EQ(key("StartCut"), 0);
}

TEST_F(Guide, AQuitOnAVisitAfterTheGuidedPlayLeavesStartCutAlone) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetInt("FirstOpen", 1);
  start();
  ASSERT_FALSE(active("TutorialObject"));
  expectShown({"PlayerControlls", "TouchPad", "Joystick", "OthersBtns"}, {});
  engine.quitNow();
  EXPECT_EQ(key("StartCut"), 0);
}

TEST_F(Guide, AfterTheGuidedPlayTheManagerHidesTheTutorialAndEveryControlShows) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetInt("FirstOpen", 1);
  PlayerPrefs::SetFloat("DigEnergy", 30);
  start();
  EXPECT_FALSE(active("TutorialObject"));
  EXPECT_TRUE(active("PlayerControlls"));
  for (const char* c : {"TouchPad", "Joystick", "OthersBtns", "DigBtn"}) EXPECT_TRUE(active(c)) << c;
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 30);
  run(5);
  EXPECT_FALSE(active("RatePanel"));
}

TEST_F(Guide, StepKeysAreOnlyEverSetToOne) {
  start();
  upToTheMoveStep();
  walk();
  run(5);
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(1);
  engine.quitNow();
  for (const char* k : kStepKeys) EXPECT_LE(key(k), 1) << k;
  for (const char* k : {"FirstOpen", "StartPanel", "instPanel", "lookPanel", "movePanel", "GameTut"}) EXPECT_EQ(key(k), 1) << k;
  // Never stopped before "FirstOpen", never quit while shown.
  EXPECT_EQ(key("Start"), 0);
  EXPECT_EQ(key("StartCut"), 0);
}

}  // namespace
}  // namespace tarn::test
