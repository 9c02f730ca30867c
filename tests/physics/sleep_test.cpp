#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/physics/fixture.h"

namespace tarn::phys::testing {
namespace {

class SleepTest : public WorldTest {
 protected:
  // A flat chunk-like mesh at height y, 10 by 10, triangles facing up.
  static ShapeRef flatChunk(float y) {
    const std::vector<Vec3> v = {{-5, y, -5}, {5, y, -5}, {-5, y, 5}, {5, y, 5}};
    return Shape::mesh(v, std::vector<uint32_t>{0, 2, 1, 1, 2, 3});
  }
  BodyId item(Vec3 at, uint64_t user, bool buried = false) {
    return world.createBody({.shape = Shape::box({0.4f, 0.4f, 0.4f}), .motion = Motion::Dynamic, .position = at,
                             .useGravity = !buried, .freeze = buried ? FreezeAll : FreezeNone, .user = user});
  }
};

TEST_F(SleepTest, RestingBodiesFallAsleepButSlowlyRollingOnesDoNot) {
  ground(100);
  const BodyId dropped = item({0, 2, 0}, 1);
  const BodyId buried = item({3, -2, 0}, 2, true);
  const BodyId ball = world.createBody({.shape = Shape::sphere(0.4f), .motion = Motion::Dynamic, .position = {-10, 0.4f, 0},
                                        .friction = 1.0f, .user = 3});
  world.setLinearVelocity(ball, {0.3f, 0, 0});
  run(4);
  EXPECT_TRUE(world.isSleeping(dropped));
  EXPECT_TRUE(world.isSleeping(buried));
  EXPECT_FALSE(world.isSleeping(ball)) << "an item still rolling must keep rolling";
  EXPECT_GT(world.position(ball).x, -9.5f);
  // Asleep, it stays where it rested.
  EXPECT_NEAR(world.position(dropped).y, 0.4f, 0.02f);
  EXPECT_NEAR(world.position(buried).y, -2.0f, 1e-4f);
}

TEST_F(SleepTest, WhatWakesASleepingBody) {
  struct Case {
    const char* name;
    std::function<void(World&, BodyId)> poke;
  };
  const std::vector<Case> cases = {
      {"impulse", [](World& w, BodyId b) { w.applyImpulse(b, {0, 3, 0}); }},
      {"velocity", [](World& w, BodyId b) { w.setLinearVelocity(b, {1, 0, 0}); }},
      {"teleport", [](World& w, BodyId b) { w.setTransform(b, {2, 3, 0}, {}); }},
      {"gravity", [](World& w, BodyId) { w.setGravity({0, 9.81f, 0}); }},
  };
  for (const Case& c : cases) {
    World w;
    w.createBody({.shape = Shape::box({50, 0.5f, 50}), .position = {0, -0.5f, 0}, .user = 100});
    const BodyId b = w.createBody({.shape = Shape::sphere(0.4f), .motion = Motion::Dynamic, .position = {0, 0.4f, 0}, .user = 1});
    for (int i = 0; i < 240; ++i) w.step(kStep);
    ASSERT_TRUE(w.isSleeping(b)) << c.name;
    c.poke(w, b);
    w.step(kStep);
    EXPECT_FALSE(w.isSleeping(b)) << c.name;
    const Vec3 before = w.position(b);
    for (int i = 0; i < 10; ++i) w.step(kStep);
    EXPECT_GT((w.position(b) - before).length(), 0.01f) << c.name << ": woken, it moves again";
  }
}

TEST_F(SleepTest, RebuiltChunkWakesWhatLiesOnItOnly) {
  const BodyId chunk = world.createBody({.shape = flatChunk(0), .user = 100});
  const BodyId onIt = item({0, 0.4f, 0}, 1);
  // Outside the chunk's bounds, on its own floor.
  world.createBody({.shape = Shape::box({2, 0.5f, 2}), .position = {20, -0.5f, 0}, .user = 101});
  const BodyId away = item({20, 0.4f, 0}, 2);
  run(3);
  ASSERT_TRUE(world.isSleeping(onIt));
  ASSERT_TRUE(world.isSleeping(away));
  // Dug a unit deeper: the item falls onto the new surface instead of floating.
  world.setShape(chunk, flatChunk(-1));
  EXPECT_FALSE(world.isSleeping(onIt));
  EXPECT_TRUE(world.isSleeping(away));
  run(1);
  EXPECT_NEAR(world.position(onIt).y, -0.6f, 0.05f);
  EXPECT_EQ(collisionsBetween(1, 100), 2) << "left the old surface, met the new one";
}

TEST_F(SleepTest, SleepingBuriedBodyStillMeetsTheDugChunkAtOnce) {
  const BodyId chunk = world.createBody({.shape = flatChunk(0), .user = 100});
  const BodyId ore = item({0, -1.5f, 0}, 1, true);
  run(3);
  ASSERT_TRUE(world.isSleeping(ore));
  EXPECT_EQ(collisionsBetween(1, 100), 0);
  // The dig reaches it: the new surface cuts through the ore.
  world.setShape(chunk, flatChunk(-1.3f));
  stepOnce();
  EXPECT_EQ(collisionsBetween(1, 100), 1) << "the first contact comes in the step after the swap";
  // Frozen without gravity, it stays put until the game frees it.
  run(1);
  EXPECT_NEAR(world.position(ore).y, -1.5f, 1e-4f);
  EXPECT_EQ(collisionsBetween(1, 100), 1);
}

TEST_F(SleepTest, ThePlayerWalkingIntoASleepingBodyIsReportedAndPushesIt) {
  ground(100);
  const BodyId box = item({3, 0.4f, 0}, 2);
  const BodyId player = world.createCharacter({.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}, .position = {0, 0, 0}, .user = 1});
  run(3);
  ASSERT_TRUE(world.isSleeping(box));
  EXPECT_EQ(collisionsBetween(1, 2), 0);
  for (int i = 0; i < 90; ++i) {
    world.move(player, Vec3{3, -1, 0} * kStep);
    stepOnce();
  }
  EXPECT_EQ(collisionsBetween(1, 2), 1);
}

TEST_F(SleepTest, TakingAwayWhatABodyRestsOnWakesIt) {
  struct Case {
    const char* name;
    std::function<void(World&, BodyId)> remove;
  };
  const std::vector<Case> cases = {
      {"destroyed", [](World& w, BodyId b) { w.destroyBody(b); }},
      {"switched off", [](World& w, BodyId b) { w.setEnabled(b, false); }},
      {"static moved away", [](World& w, BodyId b) { w.setTransform(b, {30, 0, 0}, {}); }},
  };
  for (const Case& c : cases) {
    World w;
    w.createBody({.shape = Shape::box({50, 0.5f, 50}), .position = {0, -3.5f, 0}, .user = 100});
    const BodyId shelf = w.createBody({.shape = Shape::box({1, 0.25f, 1}), .position = {0, -0.25f, 0}, .user = 101});
    const BodyId top = w.createBody({.shape = Shape::box({0.4f, 0.4f, 0.4f}), .motion = Motion::Dynamic, .position = {0, 0.4f, 0}, .user = 1});
    for (int i = 0; i < 240; ++i) w.step(kStep);
    ASSERT_TRUE(w.isSleeping(top)) << c.name;
    c.remove(w, shelf);
    for (int i = 0; i < 90; ++i) w.step(kStep);
    EXPECT_NEAR(w.position(top).y, -2.6f, 0.05f) << c.name << ": it fell to the floor";
  }
}

TEST_F(SleepTest, ASleepingBodySwitchedOffAndOnMeetsItsGroundAgain) {
  ground(100);
  const BodyId b = item({0, 0.4f, 0}, 1);
  run(3);
  ASSERT_TRUE(world.isSleeping(b));
  EXPECT_EQ(collisionsBetween(1, 100), 1);
  world.setEnabled(b, false);
  world.setEnabled(b, true);
  run(0.2f);
  EXPECT_EQ(collisionsBetween(1, 100), 2);
}

}  // namespace
}  // namespace tarn::phys::testing
