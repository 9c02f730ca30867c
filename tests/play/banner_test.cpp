// The message banner: the newest message wins and hides by itself.
#include "tests/play/play_fixture.h"

namespace tarn::test {
namespace {

using game::Tutorial;

class Banner : public PlayTest {
 protected:
  Tutorial& banner() {
    auto* t = Tutorial::instance.get();
    EXPECT_NE(t, nullptr);
    return *t;
  }
  bool shown() { return active("TutorialPanel"); }
};

TEST_F(Banner, AMessageShowsForThreeAndAHalfSeconds) {
  start();
  EXPECT_FALSE(shown());
  banner().ShowMsg("Not Enough Coins!");
  EXPECT_TRUE(shown());
  EXPECT_EQ(text("TutorialTxt"), "Not Enough Coins!");
  run(3.45);
  EXPECT_TRUE(shown());
  run(0.1);
  EXPECT_FALSE(shown());
}

TEST_F(Banner, TheNewestMessageWins) {
  start();
  banner().ShowMsg("first");
  run(2);
  banner().ShowMsg("second");
  EXPECT_EQ(text("TutorialTxt"), "second");
  run(3.45);  // 5.45 s after the first
  EXPECT_TRUE(shown());
  run(0.1);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(banner().IsInvoking("DisableTutorial"));
}

TEST_F(Banner, AMessageAfterATutorialLineTakesTheShorterTime) {
  start();
  banner().ShowTutorial("Well done!");
  EXPECT_EQ(text("TutorialTxt"), "Well done!");
  run(1);
  banner().ShowMsg("Dig Gems To Sell!");
  EXPECT_EQ(text("TutorialTxt"), "Dig Gems To Sell!");
  run(3.45);
  EXPECT_TRUE(shown());
  run(0.1);
  EXPECT_FALSE(shown());  // 4.55 s after the tutorial line: the 4 s hide did not stay behind
}

TEST_F(Banner, ATutorialLineShowsForFourSeconds) {
  start();
  banner().ShowTutorial("Sell your gems");
  run(3.95);
  EXPECT_TRUE(shown());
  run(0.1);
  EXPECT_FALSE(shown());
}

TEST_F(Banner, ATutorialLineAfterTheGuidedPlayOnlyHidesTheBanner) {
  start();
  banner().ShowMsg("on show");
  PlayerPrefs::SetInt("GameTut", 1);
  banner().ShowTutorial("late line");
  EXPECT_FALSE(shown());
  EXPECT_EQ(text("TutorialTxt"), "on show");
  EXPECT_FALSE(banner().IsInvoking("DisableTutorial"));
}

TEST_F(Banner, DisableWhileHiddenChangesNothing) {
  start();
  banner().DisableTutorial();
  EXPECT_FALSE(shown());
  EXPECT_EQ(text("TutorialTxt"), "");
}

TEST_F(Banner, WorksOnVisitsWhoseStartUpHidesTheTutorial) {
  PlayerPrefs::SetInt("GameTut", 1);
  start();
  ASSERT_FALSE(active("TutorialObject"));
  banner().ShowMsg("");  // an empty text shows an empty banner for the full time
  EXPECT_TRUE(shown());
  run(3.45);
  EXPECT_TRUE(shown());
  run(0.1);
  EXPECT_FALSE(shown());  // the pending hide runs on the hidden tutorial
}

TEST_F(Banner, ByNameFromTheSceneBindings) {
  start();
  ASSERT_TRUE(banner().call("ShowMsg", std::string("by name")));
  EXPECT_EQ(text("TutorialTxt"), "by name");
  ASSERT_TRUE(banner().call("DisableTutorial"));
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace tarn::test
