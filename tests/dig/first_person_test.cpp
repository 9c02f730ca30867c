// The first-person control: the stick walks along the view, the pad turns it, gravity pulls the
// player down through the character controller (into a hole in the ground).
#include <cmath>

#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

TEST_F(DigTest, TheStickWalksAlongTheViewsHeading) {
  start({}, 20);
  const Vec3 before = obj("PlayerDetection").transform().position();
  fp().setLook(90, 0);
  fp().joystick->setInput({0, 1});
  run(1);
  const Vec3 moved = obj("PlayerDetection").transform().position() - before;
  EXPECT_NEAR(moved.x, fp().moveSpeed, 0.3f);
  EXPECT_NEAR(moved.z, 0, 0.05f);
  EXPECT_NEAR(moved.y, 0, 0.05f);
  EXPECT_TRUE(obj("PlayerDetection").GetComponent<CharacterController>()->isGrounded());
}

TEST_F(DigTest, ThePadTurnsTheBodyAndTiltsTheCamera) {
  start();
  fp().setLook(0, 0);
  fp().touchPad->addLook({100, 50});
  frames(1);
  EXPECT_NEAR(fp().yaw(), 100 * fp().lookSensitivity, 1e-3f);
  EXPECT_NEAR(fp().pitch(), -50 * fp().lookSensitivity, 1e-3f);  // dragging up looks up
  const Vec3 f = Camera::main()->transform().forward();
  EXPECT_GT(f.x, 0.3f);
  EXPECT_GT(f.y, 0.1f);
  fp().touchPad->addLook({0, -10000});
  frames(1);
  EXPECT_FLOAT_EQ(fp().pitch(), fp().maxPitch);
}

TEST_F(DigTest, GravityDropsThePlayerIntoAHoleInTheGround) {
  start({.kit = false, .extra = [] {
    // A hole in the terrain under the start, and a floor 3 units down.
    auto* t = Objects::FindWithTag("ground")->GetComponent<Terrain>();
    for (int z = 8; z < 12; ++z)
      for (int x = 8; x < 12; ++x) t->data->setHole(x, z, true);
    scenes::object({.name = "Bottom", .position = {0, -3.5f, 0}}).AddComponent<BoxCollider>()->size = {6, 1, 6};
  }},
        1);
  run(2);
  EXPECT_NEAR(obj("PlayerDetection").transform().position().y, -3 + 0.8f, 0.1f);
  EXPECT_TRUE(obj("PlayerDetection").GetComponent<CharacterController>()->isGrounded());
}

}  // namespace
}  // namespace tarn::test
