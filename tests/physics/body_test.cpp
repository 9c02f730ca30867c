#include <gtest/gtest.h>

#include <string>

#include "tests/physics/fixture.h"
#include "tests/physics/test_meshes.h"

namespace tarn::phys::testing {
namespace {

using BodyTest = WorldTest;

TEST_F(BodyTest, DynamicBodyFallsAndRestsOnTheGround) {
  ground();
  BodyId box = world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 5, 0}, .user = 1});
  run(3);
  // A half height of 0.5 puts the resting centre at 0.5. The fall of 4.5 takes a little under one
  // second, which leaves about two for the box to settle.
  EXPECT_NEAR(world.position(box).y, 0.5f, 0.05f);
  EXPECT_NEAR(world.linearVelocity(box).y, 0.0f, 0.05f);
}

TEST_F(BodyTest, FrozenOnAllAxesStaysPutUnderGravityAndContacts) {
  ground();
  const Vec3 start{0, 3, 0};
  BodyId item = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = start,
                                  .rotation = Quat::axisAngle({1, 0, 0}, 30), .freeze = FreezeAll, .user = 1});
  // A heavy box lands on it, and a second one is thrown into its side.
  world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0.2f, 5, 0}, .mass = 50, .user = 2});
  BodyId thrown = world.createBody({.shape = Shape::box({0.3f, 0.3f, 0.3f}), .motion = Motion::Dynamic, .position = {-3, 3, 0},
                                    .useGravity = false, .user = 3});
  // Without gravity the box flies level at the sphere's height. It has a gap of 2.2 to cross,
  // about 0.11 s at this speed, so it hits well before the heavy box lands.
  world.setLinearVelocity(thrown, {20, 0, 0});
  world.applyImpulse(item, {0, 100, 0});
  run(3);
  // Both hits must really have happened, or the item staying put would prove nothing about
  // contacts.
  EXPECT_GE(collisionsBetween(1, 2), 1);
  EXPECT_GE(collisionsBetween(1, 3), 1);
  const Vec3 p = world.position(item);
  EXPECT_NEAR(p.x, start.x, 1e-5f);
  EXPECT_NEAR(p.y, start.y, 1e-5f);
  EXPECT_NEAR(p.z, start.z, 1e-5f);
  const Quat q = world.rotation(item), want = Quat::axisAngle({1, 0, 0}, 30);
  // A quaternion and its negative are the same rotation, so the size of the dot product is
  // compared: 1 means equal whatever the sign.
  EXPECT_NEAR(std::fabs(q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w), 1.0f, 1e-5f);
  EXPECT_EQ(world.linearVelocity(item), Vec3{});
}

TEST_F(BodyTest, TwoFrozenBodiesTouchingStayFiniteAndPut) {
  // Ores placed close together: neither can move, and the solver must not blow up.
  BodyId a = world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 0, 0}, .freeze = FreezeAll, .user = 1});
  // With half widths of 0.5 and centres 0.8 apart the boxes overlap by 0.2, so the solver has a
  // contact to resolve that neither body can give way to.
  BodyId b = world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0.8f, 0, 0},
                               .useGravity = false, .freeze = FreezeAll, .user = 2});
  run(1);
  // One second of lasting overlap counts as one collision: the start of a contact is counted, not
  // each step of it.
  EXPECT_EQ(collisionsBetween(1, 2), 1);
  // Compared exactly, with no tolerance, since a frozen body must not drift by even a rounding
  // error.
  EXPECT_EQ(world.position(a), (Vec3{0, 0, 0}));
  EXPECT_EQ(world.position(b), (Vec3{0.8f, 0, 0}));
  // Released while still overlapping, the body must leave with the impulse. One step of gravity
  // may take a little off the 30, but the overlap must not add a wild correction.
  world.setFreeze(a, FreezeNone);
  world.applyImpulse(a, {0, 30, 0});
  stepOnce();
  EXPECT_TRUE(std::isfinite(world.position(a).y));
  EXPECT_GT(world.linearVelocity(a).y, 29.0f);
}

TEST_F(BodyTest, FrozenPositionAxisKeepsOnlyThatAxis) {
  BodyId b = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {0, 10, 0},
                               .freeze = FreezePositionY, .user = 1});
  // The upward 5 has to be dropped like gravity, while the sideways 1 carries the body one unit in
  // the second that follows.
  world.setLinearVelocity(b, {1, 5, 0});
  run(1);
  EXPECT_NEAR(world.position(b).y, 10.0f, 1e-5f) << "gravity must not pull a frozen axis";
  EXPECT_NEAR(world.position(b).x, 1.0f, 1e-3f);
}

TEST_F(BodyTest, ReleasedBodyOfMassOneLeavesWithTheImpulse) {
  // A buried item: frozen, no gravity. Released: gravity on, nothing frozen, an impulse of 30 up.
  BodyId item = world.createBody({.shape = Shape::box({0.25f, 0.25f, 0.25f}), .motion = Motion::Dynamic, .position = {0, -2, 0},
                                  .mass = 1, .useGravity = false, .freeze = FreezeAll, .user = 1});
  run(0.5f);
  EXPECT_NEAR(world.position(item).y, -2.0f, 1e-6f);
  world.setUseGravity(item, true);
  world.setFreeze(item, FreezeNone);
  world.applyImpulse(item, {0, 30, 0});
  // The impulse changes the velocity at once, before any step is run.
  EXPECT_NEAR(world.linearVelocity(item).y, 30.0f, 1e-4f);
  stepOnce();
  // The step after the release takes gravity off the velocity once. The half second spent frozen
  // must not have built up any fall to subtract.
  EXPECT_NEAR(world.linearVelocity(item).y, 30.0f - 9.81f * kStep, 1e-3f);
  EXPECT_GT(world.position(item).y, -2.0f + 0.45f);
  // A heavier body gets impulse / mass.
  BodyId heavy = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {5, 0, 0}, .mass = 4,
                                   .useGravity = false, .user = 2});
  // The same impulse on a mass of 4 gives 30 / 4 = 7.5.
  world.applyImpulse(heavy, {0, 30, 0});
  EXPECT_NEAR(world.linearVelocity(heavy).y, 7.5f, 1e-4f);
}

TEST_F(BodyTest, GravityCanBeSwitchedOffAndOn) {
  BodyId b = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {0, 10, 0}, .useGravity = false, .user = 1});
  run(1);
  EXPECT_NEAR(world.position(b).y, 10.0f, 1e-5f);
  world.setUseGravity(b, true);
  run(1);
  // A fall from rest for one second covers 4.905, ending near 5.1. The wider tolerance allows for
  // the difference between fixed steps and the exact formula.
  EXPECT_NEAR(world.position(b).y, 10.0f - 0.5f * 9.81f, 0.15f);
  EXPECT_TRUE(world.useGravity(b));
}

TEST_F(BodyTest, KinematicBodyIgnoresGravityAndPushesDynamicOnes) {
  ground();
  BodyId kin = world.createBody({.shape = Shape::box({0.5f, 1, 2}), .motion = Motion::Kinematic, .position = {-2, 1, 0}, .user = 1});
  BodyId box = world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 0.5f, 0}, .user = 2});
  // The body is moved by its transform alone, from x = -2 to 0.95 on the last pass. Its front face
  // lies 0.5 ahead and meets the box's near side at -0.5 when i is 20, so the remaining passes
  // push.
  for (int i = 0; i < 60; ++i) {
    world.setTransform(kin, {-2.0f + 3.0f * float(i) / 60.0f, 1, 0}, {});
    stepOnce();
  }
  EXPECT_NEAR(world.position(kin).y, 1.0f, 1e-6f);
  EXPECT_GT(world.position(box).x, 0.4f);
  // Switched to dynamic it falls onto the ground.
  world.setMotion(kin, Motion::Dynamic);
  run(2);
  // Its half height is 1, so it already stands at its resting height, and after the switch it must
  // neither sink into the ground nor be thrown up.
  EXPECT_NEAR(world.position(kin).y, 1.0f, 0.1f);
  EXPECT_EQ(world.motion(kin), Motion::Dynamic);
}

TEST_F(BodyTest, HandlesGoStaleWhenBodiesAreDestroyed) {
  BodyId a = world.createBody({.shape = Shape::sphere(1), .user = 1});
  world.destroyBody(a);
  EXPECT_FALSE(world.isValid(a));
  BodyId b = world.createBody({.shape = Shape::sphere(1), .user = 2});
  // Old and new handle share the index, so validity has to depend on more than the index alone.
  EXPECT_EQ(a.index, b.index) << "the slot is reused";
  EXPECT_FALSE(world.isValid(a)) << "but the old handle stays dead";
  EXPECT_TRUE(world.isValid(b));
  EXPECT_FALSE(world.isValid(BodyId{}));
  world.destroyBody(a);  // a stale handle is ignored
  // Had the stale handle been matched by index only, this would have destroyed the second body and
  // left a count of 0.
  EXPECT_EQ(world.bodyCount(), 1u);
}

}  // namespace
}  // namespace tarn::phys::testing

namespace tarn::phys::testing {
namespace {

// A stick-sized box thrown hard at a chunk's one-sided sheet, or at a thin slab, moves further than
// its own thickness in one step; it must still stop at the surface and report the contact.
TEST_F(BodyTest, SmallFastBodiesStopAtTheFirstSurfaceTheyMeet) {
  const Mesh flat = sheet(8, 1.0f, [](int, int) { return 0.0f; }, {-4, 0, -4});
  struct Target {
    const char* name;
    ShapeRef shape;
    Vec3 at;
  };
  const Target targets[] = {{"a chunk's sheet", Shape::mesh(flat.vertices, flat.indices), {}},
                            {"a thin slab", Shape::box({4, 0.02f, 4}), {0, -0.02f, 0}}};
  for (const Target& t : targets) {
    for (float speed : {10.0f, 30.0f, 60.0f, 120.0f}) {
      SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(int(speed)) + " units a second");
      World w;
      w.createBody({.shape = t.shape, .position = t.at, .user = 100});
      BodyId stick = w.createBody({.shape = Shape::box({0.05f, 0.15f, 0.05f}), .motion = Motion::Dynamic,
                                   .position = {0.3f, 1.1f, 0.1f}, .rotation = Quat::axisAngle({1, 0, 1}, 40), .mass = 4,
                                   .user = 1});
      w.setLinearVelocity(stick, {0, -speed, 0});
      bool touched = false;
      for (int i = 0; i < 60; ++i) {
        for (const CollisionEvent& c : w.step(kStep).collisions) touched = touched || c.userA == 100 || c.userB == 100;
        ASSERT_GT(w.position(stick).y, -0.2f) << "passed through at step " << i;
      }
      EXPECT_TRUE(touched);
    }
  }
}

}  // namespace
}  // namespace tarn::phys::testing
