// Panels with isPanelShow, the loading bar and the delayed scene changes, the camera shake,
// quitting, links and the interstitial request.
#include "tests/play/play_fixture.h"

#include "engine/ui/ui_system.h"
#include "platform/render.h"

namespace tarn::test {
namespace {

using game::GameManager;

class Panels : public PlayTest {};

TEST_F(Panels, EachPanelOperationSwitchesItsPanelAndRecordsIt) {
  start();
  struct Case {
    const char* op;
    const char* panel;
  } cases[] = {{"ShowPausePanel", "PausePanel"},     {"ShowSkinsPanel", "SkinsPanel"},
               {"ShowShowelsPanel", "ShowelsPanel"}, {"ShowSellPanel", "SellPanel"},
               {"ShowUpgradePanel", "UpgradePanel"}, {"ShowBoosterPanel", "boosterPanel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // The panel must start closed, or the check after the call would not show that the operation
    // opened it.
    EXPECT_FALSE(active(c.panel));
    ASSERT_TRUE(gm().call(c.op, true));
    EXPECT_TRUE(active(c.panel));
    EXPECT_TRUE(gm().isPanelShow);
    ASSERT_TRUE(gm().call(c.op, false));
    EXPECT_FALSE(active(c.panel));
    EXPECT_FALSE(gm().isPanelShow);
  }
}

TEST_F(Panels, TheUpgradePanelLoadsTheUpgradeDataWhenShownAndWhenHidden) {
  start();
  EXPECT_EQ(PlayerPrefs::GetInt("UpgradeValues"), 1);  // the start-up's last step ran
  for (bool en : {true, false}) {
    SCOPED_TRACE(en);
    // With both keys back at 0, the 1 and the 5 read below can only come from this call, not from
    // the start-up or from the pass before.
    PlayerPrefs::SetInt("UpgradeValues", 0);
    PlayerPrefs::SetFloat("showelPrice", 0);
    gm().ShowUpgradePanel(en);
    EXPECT_EQ(PlayerPrefs::GetInt("UpgradeValues"), 1);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("showelPrice"), 5);
    EXPECT_EQ(active("UpgradePanel"), en);
  }
}

TEST_F(Panels, ShowAndHidePanelStatusTakeAnyObject) {
  start();
  GameObject& rate = obj("RatePanel");
  ASSERT_TRUE(gm().call("ShowPanelStatus", ObjRef(&rate)));
  EXPECT_TRUE(rate.activeInHierarchy());
  EXPECT_TRUE(gm().isPanelShow);
  ASSERT_TRUE(gm().call("HidePanelStatus", ObjRef(&rate)));
  EXPECT_FALSE(rate.activeInHierarchy());
  EXPECT_FALSE(gm().isPanelShow);
  // A binding whose object has gone only records the flag.
  gm().ShowPanelStatus(nullptr);
  EXPECT_TRUE(gm().isPanelShow);
}

// isPanelShow is one flag, not a count of open panels. ResumeGameBtn closes the panel without
// touching it, so it stays true until some panel operation is called with false. Here that is
// ShowSellPanel, although the sell panel was never open.
TEST_F(Panels, ResumeHidesThePausePanelButLeavesTheFlag) {
  start();
  gm().ShowPausePanel(true);
  gm().ResumeGameBtn();
  EXPECT_FALSE(active("PausePanel"));
  EXPECT_TRUE(gm().isPanelShow);
  gm().ShowSellPanel(false);
  EXPECT_FALSE(gm().isPanelShow);
}

TEST_F(Panels, ButtonsOfTheSceneRunTheirOperations) {
  start();
  // Invokes the handlers directly, so it works on buttons whose panel is hidden. A failed ASSERT
  // returns from this lambda only, and the test goes on with its next line.
  auto click = [&](const std::string& path) {
    auto* b = obj(path).GetComponent<Button>();
    ASSERT_NE(b, nullptr) << path;
    b->onClick.invoke();
  };
  click("PauseButton");
  EXPECT_TRUE(active("PausePanel"));
  click("Canvas/PausePanel/Card/ResumeButton");
  EXPECT_FALSE(active("PausePanel"));
  click("SellPanelButton");
  EXPECT_TRUE(active("SellPanel"));
  click("Canvas/SellPanel/Card/CloseButton");
  EXPECT_FALSE(active("SellPanel"));
  // The resume button left the flag set. It is the close button of the sell panel that cleared it.
  EXPECT_FALSE(gm().isPanelShow);
  // The pause panel is already closed at this point, which does not matter to a direct invoke.
  click("Canvas/PausePanel/Card/MoreGamesButton");
  EXPECT_EQ(urls->urls, std::vector<std::string>{scenes::kMoreGamesUrl});
}

// Pointer presses at the buttons' screen rectangles reach them: nothing of the canvas lies over them.
TEST_F(Panels, ThePointerReachesTheSceneButtons) {
  start();
  UiSystem* ui = UiSystem::current();
  ASSERT_NE(ui, nullptr);
  // Presses and releases at the centre of the button's rectangle: x 100 with width 40 gives 120.
  // Unlike a direct invoke, this fails when another element takes the pointer or the button has no
  // rectangle on screen.
  auto tap = [&](const std::string& path) {
    auto rect = ui->screenRect(obj(path));
    ASSERT_TRUE(rect.has_value()) << path;
    Vec2 centre{rect->x + rect->width / 2, rect->y + rect->height / 2};
    ui->pointerDown(centre);
    ui->pointerUp(centre);
    frames(1);
  };
  struct Case {
    const char* button;
    const char* panel;
    const char* close;
  } cases[] = {{"PauseButton", "PausePanel", "Canvas/PausePanel/Card/ResumeButton"},
               {"SkinsButton", "SkinsPanel", "Canvas/SkinsPanel/Card/CloseButton"},
               {"ShowelsButton", "ShowelsPanel", "Canvas/ShowelsPanel/Card/CloseButton"},
               {"UpgradeButton", "UpgradePanel", "Canvas/UpgradePanel/Card/CloseButton"},
               {"SellPanelButton", "SellPanel", "Canvas/SellPanel/Card/CloseButton"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    tap(c.button);
    EXPECT_TRUE(active(c.panel));
    tap(c.close);
    EXPECT_FALSE(active(c.panel));
  }
  // One Gold gem sells for 40 coins, so the balance shows that the tap reached the sale button
  // inside the panel and ran the sale.
  gm().AddGems(1, "Gold");
  tap("SellPanelButton");
  tap("Canvas/SellPanel/Card/SelGemsButton");
  EXPECT_EQ(PlayerPrefs::GetInt("DigCoins"), 40);
}

TEST_F(Panels, HomeFillsTheBarFromZeroAndChangesSceneAtFourSeconds) {
  start();
  // Starts the bar at 0.7 so that the 0 read after HomeBtn must come from a reset.
  obj("LoadingFill").GetComponent<Image>()->setFillAmount(0.7f);
  gm().HomeBtn();
  EXPECT_TRUE(active("LoadingPanel"));
  EXPECT_TRUE(gm().isPanelShow);
  EXPECT_FLOAT_EQ(fill("LoadingFill"), 0);
  run(2);
  float half = fill("LoadingFill");
  EXPECT_GT(half, 0);
  EXPECT_LT(half, 1);
  // Brings the time since the press to 3.9 seconds, just short of the change. The 0.2 below takes
  // it to 4.1, just past it.
  run(1.9);
  EXPECT_EQ(engine.activeSceneName(), "GamePlay_Digging");
  EXPECT_LT(fill("LoadingFill"), 1);  // the bar never finishes before the change
  run(0.2);
  EXPECT_EQ(engine.activeSceneName(), "MainMenu");
  // The manager belonged to the scene that was left, so the shared reference reads null once the
  // menu is active.
  EXPECT_EQ(game::GameManager::instance.get(), nullptr);
}

// Home is pressed at 0 seconds and retry at 2, so their loads fall due at 4 and 6. The checks look
// just before 4, just after it, and then well past 6, where a surviving retry would have loaded
// the play scene again.
TEST_F(Panels, ASecondPressRestartsTheFillAndTheFirstLoadWins) {
  start();
  gm().HomeBtn();
  run(2);
  GameManager* before = &gm();
  gm().RetryGameBtn();
  EXPECT_FLOAT_EQ(fill("LoadingFill"), 0);
  // One frame is enough to tell the fills apart: if the first still ran, the bar would jump back
  // to where it stood after two seconds.
  frames(1);
  EXPECT_LT(fill("LoadingFill"), 0.1f);  // the first fill no longer pulls the bar
  run(1.9);
  EXPECT_EQ(engine.activeSceneName(), "GamePlay_Digging");
  EXPECT_EQ(GameManager::instance.get(), before);
  run(0.2);
  EXPECT_EQ(engine.activeSceneName(), "MainMenu");  // home came due first; retry died with the scene
  run(3);
  EXPECT_EQ(engine.activeSceneName(), "MainMenu");
}

TEST_F(Panels, RetryLoadsTheActiveSceneAgainByIndex) {
  start("Tarnwick Cave Environment");
  // A Ref reads null once its object is destroyed. The scene has the same name before and after
  // the reload, so this is what shows that it was really loaded again.
  Ref<GameManager> before = &gm();
  gm().RetryGameBtn();
  run(4.1);
  EXPECT_EQ(engine.activeSceneName(), "Tarnwick Cave Environment");
  ASSERT_NE(GameManager::instance.get(), nullptr);
  EXPECT_EQ(before.get(), nullptr);  // a new manager woke with the reloaded scene
  EXPECT_FALSE(active("LoadingPanel"));
}

// The order of the rows matters. The test starts in the backyard scene, goes to the cave and comes
// back, so each pass changes the scene name. With the rows swapped, the first pass would load the
// scene it was already in and the name would prove nothing.
TEST_F(Panels, ModesStoreTheChoiceLogTheEventAndLoadTheirScene) {
  struct Case {
    const char* op;
    int mode;
    const char* event;
    const char* scene;
  } cases[] = {{"CaveMode", 2, "SelectedMode_2", "Tarnwick Cave Environment"},
               {"BackyardMode", 1, "SelectedMode_1", "GamePlay_Digging"}};
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // Cleared in each pass because the check below compares the whole list of events with the
    // single one expected.
    analytics->events.clear();
    std::string before = engine.activeSceneName();
    ASSERT_TRUE(gm().call(c.op));
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedMode"), c.mode);
    EXPECT_EQ(analytics->events, std::vector<std::string>{c.event});
    EXPECT_TRUE(active("LoadingPanel"));
    run(3.9);
    EXPECT_EQ(engine.activeSceneName(), before);
    run(0.2);
    EXPECT_EQ(engine.activeSceneName(), c.scene);
  }
}

TEST_F(Panels, QuitEndsTheGame) {
  start();
  gm().QuitGame();
  frames(1);
  EXPECT_TRUE(engine.hasQuit());
}

// Three scenes in turn: no interface, one that counts its requests, and one without adverts. gm()
// is called afresh after each startFixture because the manager is replaced along with its scene.
TEST_F(Panels, InterstitialGoesToTheInterfaceWhenThereIsOne) {
  start();
  gm().ShowInterstitial();  // no interface: nothing
  startFixture([] {
    scenes::buildBackyard();
    Objects::Create("AdsManager").AddComponent<GrantingMediation>();
  });
  gm().ShowInterstitial();
  EXPECT_EQ(FindObjectOfType<GrantingMediation>()->interstitials, 1);
  startFixture([] {
    scenes::buildBackyard();
    Objects::Create("AdsManager").AddComponent<NoAdsMediation>();
  });
  gm().ShowInterstitial();
  EXPECT_EQ(soundPlays(), 0u);
}

TEST_F(Panels, TheCameraShakeMovesTheCameraAndReturnsIt) {
  start();
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  Vec3 pos = cam->transform().localPosition;
  gm().ShakeCamera();
  // Six frames in, the shake is still under way. The offsets are added up as absolute values, so
  // movement on a single axis is enough and opposite signs cannot cancel out.
  frames(6);
  Vec3 mid = cam->transform().localPosition;
  Vec3 euler = cam->transform().localEulerAngles();
  EXPECT_GT(std::fabs(mid.x - pos.x) + std::fabs(mid.y - pos.y) + std::fabs(mid.z - pos.z) +
                std::fabs(euler.x) + std::fabs(euler.y) + std::fabs(euler.z),
            0.01f);
  run(0.3);
  Vec3 end = cam->transform().localPosition;
  EXPECT_NEAR(end.x, pos.x, 1e-4);
  EXPECT_NEAR(end.y, pos.y, 1e-4);
  EXPECT_NEAR(end.z, pos.z, 1e-4);
}

}  // namespace
}  // namespace tarn::test
