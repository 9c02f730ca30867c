// The jet-pack in the real play scenes, with the first-person controller's gravity, physics and
// the kit on: from the bottom of a shaft dug stroke by stroke down to "Depth", the jet lifts the
// player to the lawn within 14 / JetSpeed + 1 s at every jet level and stops at 40; letting go
// falls back down the shaft; walking while lifting moves the player along; the cave's roof stops a
// climb without jitter.
#include <algorithm>
#include <cmath>
#include <string>

#include "scenes/worlds/voxel_sync.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

class Jet : public PlayedDigTest {
 protected:
  void load(const char* scene) {
    engine.setBuildList(scenes::buildList());
    ASSERT_TRUE(engine.loadNow(scene));
    frames(2);
  }
  float height() { return obj("PlayerDetection").transform().position().y; }
  /// Holds the jet until the player's height reaches `y` (or `limit` seconds pass); the seconds.
  double jetUntil(float y, double limit) {
    double t = 0;
    while (height() < y && t < limit) {
      frames(1);
      t += kStep;
    }
    return t;
  }
};

TEST_F(Jet, FromDepthToTheLawnInTimeAtEveryJetLevelThenItStopsAtForty) {
  load("GamePlay_Digging");
  PlayerPrefs::SetFloat("DigEnergy", 1000);
  // The shaft: straight down, stroke after stroke, until the player stands on "Depth".
  fp().transform().setPosition({4, 0.82f, 11});
  fp().resetFall();
  Physics::SyncTransforms();
  run(0.3);
  for (int i = 0; i < 12 && height() > -13; ++i) {
    fp().setLook(0, 85);
    pd().DisStatus(true);
    run(1.5);
  }
  const float bottom = height();
  ASSERT_LT(bottom, -13) << "the strokes should reach Depth";
  const float standing = 0.82f;  // the capsule's centre on the lawn

  for (int level = 0; level <= 5; ++level) {
    SCOPED_TRACE("jet level " + std::to_string(level));
    const float speed = pd().jetSpeed;
    EXPECT_FLOAT_EQ(speed, 5.0f + float(level));
    EXPECT_NEAR(height(), bottom, 0.3f) << "back on Depth before the climb";
    pd().JetStatus(true);
    const double toLawn = jetUntil(standing, 10);
    const double toForty = toLawn + jetUntil(40, 10);
    std::printf("jet level %d (JetSpeed %.0f): Depth to the lawn in %.2f s, to 40 in %.2f s\n", level, speed, toLawn,
                toForty);
    EXPECT_LE(toLawn, 14.0 / speed + 1.0);
    EXPECT_LE(toForty, (40.0 - bottom) / speed + 1.0);
    // Held at the top: no higher than one frame's lift past 40, and no sinking away from it.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 60; ++i) {
      frames(1);
      lo = std::min(lo, height());
      hi = std::max(hi, height());
    }
    EXPECT_LE(hi, 40 + speed * kStep + 1e-3f);
    EXPECT_GE(lo, 39.8f);
    // Let go: it falls as before, back down the shaft onto Depth.
    pd().JetStatus(false);
    run(3.5);
    pd().IncreaseJetSpeed();
  }
}

TEST_F(Jet, WalkingWhileLiftingMovesThePlayerAlongAsItRises) {
  load("GamePlay_Digging");
  GameObject& p = obj("PlayerDetection");
  const Vec3 start = p.transform().position();
  fp().setLook(90, 0);
  pd().JetStatus(true);
  fp().joystick->setInput({0, 1});
  run(1);
  const Vec3 moved = p.transform().position() - start;
  EXPECT_NEAR(moved.x, fp().moveSpeed, 0.3f);
  EXPECT_NEAR(moved.y, pd().jetSpeed, 0.3f);
}

TEST_F(Jet, TheCavesRoofStopsTheClimbWithoutJitter) {
  load("Tarnwick Cave Environment");
  GameObject& p = obj("PlayerDetection");
  RaycastHit roof;
  ASSERT_TRUE(Physics::Raycast(p.transform().position(), Vec3::up(), roof, 30));
  pd().JetStatus(true);
  run(4);
  const float top = height();
  EXPECT_NEAR(top + 0.8f, roof.point.y, 0.3f) << "the head under the roof (it is curved)";
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    lo = std::min(lo, height());
    hi = std::max(hi, height());
  }
  EXPECT_LT(hi - lo, 1e-3f);
  pd().JetStatus(false);
  run(2);
  EXPECT_LT(height(), top - 5) << "letting go falls back to the chamber's floor";
}

}  // namespace
}  // namespace tarn::test
