// The guided first play: the steps with their keys, the timers, the closing step with the banner
// and the rating panel, leaving half-way, quitting, and the visits after it.
#include "tests/play/play_fixture.h"

namespace tarn::test {
namespace {

class Guide : public PlayTest {};

TEST_F(Guide, AfterTheGuidedPlayTheManagerHidesTheTutorialAndEveryControlShows) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetInt("FirstOpen", 1);
  start();
  EXPECT_FALSE(active("TutorialObject"));
  EXPECT_TRUE(active("PlayerControlls"));
  for (const char* c : {"TouchPad", "Joystick", "OthersBtns", "DigBtn"}) EXPECT_TRUE(active(c)) << c;
}

}  // namespace
}  // namespace tarn::test
