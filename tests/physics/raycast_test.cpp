/*
 * Casts rays at boxes, a sphere and a character capsule and checks which collider is returned, at
 * what distance and with which normal. Bodies carry different `user` numbers where a hit has to
 * tell them apart. The layer and trigger rules run from a table, one body per case, while the
 * other tests build their own small scene. No test steps the world, so the results must follow
 * from the create, move and enable calls alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/physics/fixture.h"

namespace tarn::phys::testing {
namespace {

using RaycastTest = WorldTest;

TEST_F(RaycastTest, ReturnsTheNearestOfSeveralHits) {
  // Created far to near so that the broadphase order is not the distance order.
  for (int i = 3; i >= 1; --i)
    world.createBody({.shape = Shape::box({1, 1, 0.1f}), .position = {0, 0, float(i) * 5}, .user = uint64_t(i)});
  world.createBody({.shape = Shape::sphere(0.5f), .position = {0, 0, 17}, .user = 9});
  // Boxes reach 0.1 to each side of z 5, 10 and 15, so the first face met is at 4.9, well before
  // the sphere's front at 16.5.
  auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 1u);
  EXPECT_NEAR(hit->distance, 4.9f, 1e-3f);
  EXPECT_NEAR(hit->point.z, 4.9f, 1e-3f);
  EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);
  // From the far side the sphere is nearest.
  hit = world.raycast({0, 0, 20}, {0, 0, -1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 9u);
  // The sphere's near side is at 17 + 0.5 = 17.5, and 20 - 17.5 = 2.5.
  EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
}

TEST_F(RaycastTest, MaxDistanceAndDisabledCollidersLimitHits) {
  BodyId wall = world.createBody({.shape = Shape::box({1, 1, 0.1f}), .position = {0, 0, 5}, .user = 1});
  // The wall's face is at 4.9, so a limit of 4.8 stops short of it and 5.0 just passes it.
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 4.8f));
  EXPECT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 5.0f));
  world.setEnabled(wall, false);
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 100));
  world.setEnabled(wall, true);
  EXPECT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, 100));
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 0}, 100)) << "a zero direction hits nothing";
  // Comparisons with NaN are false, so a plain range check can let one through. NaN in the origin,
  // direction or distance must give no hit, while an infinite distance is a valid "no limit".
  const float nan = std::nanf("");
  EXPECT_FALSE(world.raycast({nan, 0, 0}, {0, 0, 1}, 100));
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, nan, 1}, 100));
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, nan));
  EXPECT_TRUE(world.raycast({0, 0, 0}, {0, 0, 1}, std::numeric_limits<float>::infinity()));
}

// `mask` has one bit per layer. `name` becomes the test's suffix, so it must be unique and hold
// just letters, digits and underscores, as GoogleTest requires.
struct LayerCase {
  const char* name;
  bool trigger;
  int layer;
  uint32_t mask;
  bool hitTriggers;
  bool expectHit;
};

class RaycastLayers : public WorldTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(RaycastLayers, HonoursLayersAndTriggers) {
  const LayerCase& c = GetParam();
  world.createBody({.shape = Shape::box({1, 1, 1}), .trigger = c.trigger, .position = {0, 0, 5}, .user = 7, .layer = c.layer});
  auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 100, c.mask, c.hitTriggers);
  EXPECT_EQ(bool(hit), c.expectHit);
  if (hit) {
    EXPECT_EQ(hit->layer, c.layer);
  }
}

// A body is hit when its layer's bit is in the mask and, if it is a trigger, the caller also asked
// for triggers. Asking does not override the mask, as trigger_ignore_layer_asked shows. ~(1u << 9)
// clears bit 9 alone, so a solid on layer 9 is missed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastLayers,
    ::testing::Values(LayerCase{"solid_default", false, 0, kDefaultRaycastLayers, false, true},
                      LayerCase{"solid_ignore_layer", false, kIgnoreRaycastLayer, kDefaultRaycastLayers, false, false},
                      LayerCase{"solid_ignore_layer_all_mask", false, kIgnoreRaycastLayer, kAllLayers, false, true},
                      LayerCase{"trigger_default", true, 0, kDefaultRaycastLayers, false, false},
                      LayerCase{"trigger_asked", true, 0, kDefaultRaycastLayers, true, true},
                      LayerCase{"trigger_ignore_layer_asked", true, kIgnoreRaycastLayer, kDefaultRaycastLayers, true, false},
                      LayerCase{"trigger_ignore_layer", true, kIgnoreRaycastLayer, kDefaultRaycastLayers, false, false},
                      LayerCase{"layer_outside_mask", false, 9, ~(1u << 9), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, TriggerOnIgnoreLayerNeverHidesWhatIsBehindIt) {
  world.createBody({.shape = Shape::box({2, 2, 2}), .trigger = true, .position = {0, 0, 4}, .user = 1, .layer = kIgnoreRaycastLayer});
  world.createBody({.shape = Shape::box({1, 1, 0.1f}), .position = {0, 0, 10}, .user = 2});
  // The trigger fills z 2 to 6, in front of the wall. With triggers asked for, the layer mask
  // alone must filter it out.
  for (bool triggers : {false, true}) {
    auto hit = world.raycast({0, 0, 0}, {0, 0, 1}, 100, kDefaultRaycastLayers, triggers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->user, 2u);
  }
}

TEST_F(RaycastTest, RayStartingInsideAColliderIgnoresIt) {
  // The camera sits inside the player's capsule.
  world.createCharacter({.radius = 0.5f, .height = 2, .position = {0, 1, 0}, .user = 1});
  world.createBody({.shape = Shape::box({1, 1, 0.1f}), .position = {0, 1.5f, 6}, .user = 2});
  auto hit = world.raycast({0, 1.5f, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 2u);
  // From outside, the capsule is hit like any collider.
  hit = world.raycast({0, 1, -5}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 1u);
  // The ray meets the capsule's side 0.5 in front of its axis: 5 - 0.5 = 4.5.
  EXPECT_NEAR(hit->distance, 4.5f, 5e-3f);  // Bullet's convex ray cast is this precise
}

TEST_F(RaycastTest, MovedStaticColliderIsSeenAtOnce) {
  BodyId wall = world.createBody({.shape = Shape::box({1, 1, 0.1f}), .position = {0, 0, 5}, .user = 1});
  world.setTransform(wall, {10, 0, 5}, {});
  // Cast before syncTransforms, so the move must already count for queries without that call.
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 100));
  world.syncTransforms();
  auto hit = world.raycast({10, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4.9f, 1e-3f);
  // A rotated box: its face now points along X.
  world.setTransform(wall, {0, 0, 5}, Quat::axisAngle(Vec3::up(), 90));
  // No sync comes before this ray either. The turn puts the 0.1 half thickness along X, so the
  // face is at x -0.1 and 4.9 away; an unturned box would be hit at 4.
  hit = world.raycast({-5, 0, 5}, {1, 0, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4.9f, 1e-3f);
  EXPECT_NEAR(hit->normal.x, -1.0f, 1e-3f);
}

TEST_F(RaycastTest, OffsetShapeCentreMovesTheCollider) {
  world.createBody({.shape = Shape::box({1, 1, 1}, {0, 3, 0}), .position = {0, 0, 5}, .user = 1});
  // The shape's offset lifts the box to y 2 to 4, so a ray at y 0 passes below it, and one at y 3
  // meets its front at z 4.
  EXPECT_FALSE(world.raycast({0, 0, 0}, {0, 0, 1}, 100));
  auto hit = world.raycast({0, 3, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4.0f, 1e-3f);
}

}  // namespace
}  // namespace tarn::phys::testing
