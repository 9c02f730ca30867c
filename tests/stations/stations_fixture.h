#pragma once
// The play scene with its stations, stepped explicitly; helpers to walk the player in and out of
// the stations' zones.
#include "engine/ui/ui_system.h"
#include "play/player_detection.h"
#include "play/trigger_checker.h"
#include "tests/play/play_fixture.h"

namespace tarn::test {

class StationsTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    game::PlayerDetection::instance.reset();
  }

  game::PlayerDetection& pd() {
    auto* p = FindObjectOfType<game::PlayerDetection>();
    EXPECT_NE(p, nullptr);
    return *p;
  }
  /// Puts the player at `where` and runs two frames, so the zones see it arrive.
  void teleport(Vec3 where) {
    pd().transform().setPosition(where);
    frames(2);
  }
  void enter(const std::string& zone) { teleport(obj(zone).transform().position()); }
  /// Back to where the backyard starts the player, well away from every zone.
  void leave() { teleport({0, 1.0f, 1.5f}); }
  std::string banner() { return active("TutorialPanel") ? text("TutorialTxt") : std::string(); }
  int coins() { return PlayerPrefs::GetInt("DigCoins"); }
  /// Clicks a shown button as a player would and runs the frame that delivers it.
  void press(const std::string& nameOrPath) {
    std::string why = engine.system<UiSystem>()->click(obj(nameOrPath));
    EXPECT_EQ(why, "") << nameOrPath;
    frames(1);
  }
};

}  // namespace tarn::test
