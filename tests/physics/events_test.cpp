#include <gtest/gtest.h>

#include "tests/physics/fixture.h"

namespace tarn::phys::testing {
namespace {

using EventsTest = WorldTest;

TEST_F(EventsTest, ContactEnterFiresOncePerNewContact) {
  ground(100);
  world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 2, 0}, .user = 1});
  run(3);  // lands, maybe bounces a little, then rests
  ASSERT_EQ(collisionsBetween(1, 100), 1);
  const CollisionEvent& e = events.collisions.front();
  const Vec3 up = e.userA == 1 ? e.normal : -e.normal;  // from the ground towards the box
  EXPECT_GT(up.y, 0.9f);
  EXPECT_NEAR(e.point.y, 0.0f, 0.05f);
}

TEST_F(EventsTest, SwitchingAColliderOffAndOnMakesItsContactsNewAgain) {
  BodyId terrain = ground(100);
  // Two resting items, frozen like buried ones, touching the terrain.
  world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 0.49f, 0}, .freeze = FreezeAll, .user = 1});
  world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {3, 0.49f, 0}, .freeze = FreezeAll, .user = 2});
  run(1);
  EXPECT_EQ(collisionsBetween(1, 100), 1);
  EXPECT_EQ(collisionsBetween(2, 100), 1);
  // Off and on within one frame, then the transforms are synced: the game's dig stroke end.
  world.setEnabled(terrain, false);
  world.setEnabled(terrain, true);
  world.syncTransforms();
  run(1);
  EXPECT_EQ(collisionsBetween(1, 100), 2);
  EXPECT_EQ(collisionsBetween(2, 100), 2);
  // Off for a while: no contacts, then new ones once it is back.
  world.setEnabled(terrain, false);
  run(0.1f);
  world.setEnabled(terrain, true);
  run(0.5f);
  EXPECT_EQ(collisionsBetween(1, 100), 3);
  EXPECT_EQ(collisionsBetween(1, 2), 0);
}

TEST_F(EventsTest, ReplacedChunkShapeKeepsExistingContactsButMeetsNewOnes) {
  // A chunk mesh rebuilt after a dig: the item that was not touching it now is.
  const std::vector<Vec3> v = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}};
  const std::vector<uint32_t> flat = {0, 2, 1, 1, 2, 3};
  BodyId chunk = world.createBody({.shape = Shape::mesh(v, flat), .position = {0, 0, 0}, .user = 100});
  world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, -1.5f, 0}, .useGravity = false,
                    .freeze = FreezeAll, .user = 1});
  run(0.5f);
  EXPECT_EQ(collisionsBetween(1, 100), 0);
  const std::vector<Vec3> dug = {{-5, -1, -5}, {5, -1, -5}, {-5, -1, 5}, {5, -1, 5}};
  world.setShape(chunk, Shape::mesh(dug, flat));
  run(0.5f);
  EXPECT_EQ(collisionsBetween(1, 100), 1);
}

TEST_F(EventsTest, TriggerReportsEnterAndExitOfTheCharacter) {
  ground(100);
  world.createBody({.shape = Shape::box({1, 1, 1}), .trigger = true, .position = {5, 1, 0}, .user = 50});
  BodyId player = world.createCharacter({.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}, .position = {0, 0, 0}, .user = 1});
  // Walk through the zone along X at 3 units a second, gravity applied by the caller.
  for (int i = 0; i < 300; ++i) {
    world.move(player, Vec3{3, -9.81f, 0} * kStep);
    stepOnce();
    if (world.characterPosition(player).x > 10) break;
  }
  EXPECT_GT(world.characterPosition(player).x, 10.0f) << "a trigger does not block";
  EXPECT_EQ(triggerEvents(50, 1, true), 1);
  EXPECT_EQ(triggerEvents(50, 1, false), 1);
  EXPECT_EQ(collisionsBetween(1, 50), 0) << "triggers never report collisions";
  // The enter comes before the exit.
  ASSERT_EQ(events.triggers.size(), 2u);
  EXPECT_TRUE(events.triggers[0].enter);
}

TEST_F(EventsTest, TriggerReportsExitWhenTheOtherSideLeavesTheWorld) {
  BodyId zone = world.createBody({.shape = Shape::box({2, 2, 2}), .trigger = true, .position = {0, 0, 0}, .user = 50});
  BodyId a = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {0, 0, 0}, .useGravity = false, .user = 1});
  BodyId b = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {0, 1.2f, 0}, .useGravity = false, .user = 2});
  run(0.2f);
  EXPECT_EQ(triggerEvents(50, 1, true), 1);
  EXPECT_EQ(triggerEvents(50, 2, true), 1);
  world.setEnabled(a, false);
  world.destroyBody(b);
  run(0.2f);
  EXPECT_EQ(triggerEvents(50, 1, false), 1);
  EXPECT_EQ(triggerEvents(50, 2, false), 1);
  world.setEnabled(a, true);
  run(0.2f);
  EXPECT_EQ(triggerEvents(50, 1, true), 2);
  // The zone itself going away reports the exit too.
  world.destroyBody(zone);
  run(0.1f);
  EXPECT_EQ(triggerEvents(50, 1, false), 2);
  EXPECT_EQ(events.collisions.size(), 0u) << "the two spheres never touched";
}

}  // namespace
}  // namespace tarn::phys::testing
