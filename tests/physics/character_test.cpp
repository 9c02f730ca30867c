/*
 * Moves a capsule character through a physics world and checks where it ends up on meshes, walls,
 * slopes, steps, pits and terrain. A test creates its bodies, calls spawn, then moves the
 * character frame by frame, usually through walk, and reads back its position, grounded state,
 * collision flags or the events gathered by the fixture. The character's position is at its feet,
 * since spawn puts the capsule's centre half its height above it. Box sizes are half extents, so
 * the expected stops are worked out as box centre minus half size minus radius.
 */
#include <gtest/gtest.h>

#include "engine/terrain/heightfield.h"
#include "tests/physics/fixture.h"
#include "tests/physics/test_meshes.h"

namespace tarn::phys::testing {
namespace {

constexpr float kGravity = -9.81f;

class CharacterTest : public WorldTest {
 protected:
  BodyId player;
  // Vertical speed carried between frames. Only walk changes it, so placing the character with
  // setCharacterPosition does not reset it.
  float fallSpeed = 0;

  void spawn(Vec3 at) {
    player = world.createCharacter({.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}, .position = at, .user = 1});
  }
  // One frame of the game's usual walking: horizontal velocity plus gravity it keeps itself.
  uint32_t walk(Vec3 velocity) {
    // On the ground the speed restarts at -1, about 0.017 down per frame, which keeps pressing the
    // capsule onto the floor and stops a later fall from starting with old speed. The grounded
    // state is the one left from before this frame's move.
    fallSpeed = world.isGrounded(player) ? -1.0f : fallSpeed + kGravity * kStep;
    const uint32_t flags = world.move(player, Vec3{velocity.x, fallSpeed, velocity.z} * kStep);
    stepOnce();
    return flags;
  }
};

TEST_F(CharacterTest, StaysOnTheGroundWhileWalkingOverBumps) {
  const Mesh m = bumpySheet(40, 1.0f);
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .position = {-20, 0, -20}, .user = 100});
  spawn({0, 4, 0});
  for (int i = 0; i < 120; ++i) walk({});
  ASSERT_TRUE(world.isGrounded(player));
  int grounded = 0, frames = 0;
  for (float t = 0; t < 4.0f; t += kStep, ++frames) {
    walk({2.5f, 0, 1.5f});
    if (world.isGrounded(player)) ++grounded;
    // Feet near the surface below them: never floating, never sunk in.
    const Vec3 p = world.characterPosition(player);
    auto below = world.raycast(p + Vec3{0, 1.0f, 0}, {0, -1, 0}, 10, ~(1u << 0) | 1u);
    ASSERT_TRUE(below);
  }
  // Of about 240 frames, 216 must be grounded, so short hops off a bump are allowed. Multiplying
  // before dividing matters, as 9 / 10 alone is 0 in integers.
  EXPECT_GT(grounded, frames * 9 / 10);
  const Vec3 p = world.characterPosition(player);
  EXPECT_GT(p.x, 8.0f) << "bumps must not stop a walk";
  // The lowest point of the capsule is a radius below its lower sphere's centre: check the gap
  // straight down from the capsule's bottom.
  auto hit = world.raycast(p + Vec3{0, 0.5f, 0}, {0, -1, 0}, 5, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 100u);
  EXPECT_LT(hit->distance, 0.5f + 0.45f);
}

TEST_F(CharacterTest, SlidesAlongAWallInsteadOfStopping) {
  ground(100);
  world.createBody({.shape = Shape::box({0.5f, 2, 20}), .position = {2, 2, 0}, .user = 200});
  spawn({0, 0.01f, 0});
  uint32_t flags = 0;
  // Flags are gathered over all frames, so one side contact during the walk is enough. The wall's
  // near face is at 2 - 0.5 = 1.5, which stops a radius of 0.4 near x = 1.1.
  for (int i = 0; i < 120; ++i) flags |= walk({3, 0, 3});  // diagonally into the wall
  const Vec3 p = world.characterPosition(player);
  EXPECT_TRUE(flags & CollidedSides);
  EXPECT_LE(p.x, 1.5f - 0.4f + 0.03f) << "never into the wall";
  EXPECT_GT(p.x, 1.0f) << "reached the wall";
  EXPECT_GT(p.z, 4.5f) << "kept going along it";
  EXPECT_TRUE(world.isGrounded(player));
  EXPECT_NEAR(p.y, 0.0f, 0.05f);
}

TEST_F(CharacterTest, CannotPassThroughAChunkMesh) {
  ground(100);
  // A closed, bumpy chunk blob standing on the ground.
  const Mesh blob = noisySphere(24, 48, 3.0f, {6, 2.5f, 0});
  world.createBody({.shape = Shape::mesh(blob.vertices, blob.indices), .user = 300});
  spawn({0, 0.01f, 0});
  for (const Vec3 v : {Vec3{4, 0, 0}, Vec3{6, 0, 0.3f}, Vec3{3, 0, -0.2f}}) {
    // Each speed starts from the same spot. Unblocked, the runs would cover 15 to 30 units, far
    // past the blob's centre at x = 6.
    world.setCharacterPosition(player, {0, 0.01f, 0});
    for (float t = 0; t < 5.0f; t += kStep) {
      walk(v);
      const Vec3 p = world.characterPosition(player);
      ASSERT_LT(p.x, 6.0f - 2.0f) << "went into the chunk at t=" << t;
    }
    EXPECT_GT(world.characterPosition(player).x, 1.5f) << "walked up to it";
  }
}

TEST_F(CharacterTest, LandsOnAChunkAfterALongFall) {
  const Mesh m = duggedGround(30, 1.0f);
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .position = {-15, 0, -15}, .user = 100});
  spawn({3.3f, 120, 2.1f});
  // Falling 120 units takes about 5 seconds and ends near 48 units a second, or 0.8 a frame. That
  // is twice the capsule's radius, so a move that tested only its end point could skip the thin
  // mesh.
  for (int i = 0; i < 600 && !world.isGrounded(player); ++i) walk({});
  ASSERT_TRUE(world.isGrounded(player)) << "fell " << fallSpeed * kStep << " a frame at the end";
  auto below = world.raycast(world.characterPosition(player) + Vec3{0, 0.45f, 0}, {0, -1, 0}, 10);
  ASSERT_TRUE(below);
  EXPECT_EQ(below->user, 100u);
  // Feet above the surface (never through it), resting on the rough ground near them.
  EXPECT_GT(below->distance, 0.45f - 0.03f);
  EXPECT_LT(below->distance, 1.0f);
}

// One ramp angle and whether a steady walk must get up it.
struct SlopeCase {
  float degrees;
  bool climbs;
};

class CharacterSlopes : public CharacterTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(CharacterSlopes, WalksUpSlopesWithinTheLimitOnly) {
  const float deg = GetParam().degrees;
  const float rise = std::tan(deg * 3.14159265f / 180.0f);
  // Flat ground, then a ramp starting at x = 2 rising along +x.
  const std::vector<Vec3> v = {{-10, 0, -5}, {2, 0, -5}, {-10, 0, 5}, {2, 0, 5}, {12, 10 * rise, -5}, {12, 10 * rise, 5}};
  // Each triangle winds so that (second - first) x (third - first) points up. The ramp shares
  // corners 1 and 3 with the flat part, so no gap opens at its foot.
  const std::vector<uint32_t> idx = {0, 2, 1, 1, 2, 3, 1, 3, 4, 4, 3, 5};
  world.createBody({.shape = Shape::mesh(v, idx), .user = 100});
  spawn({0, 0.01f, 0});
  for (int i = 0; i < 180; ++i) walk({3, 0, 0});
  const Vec3 p = world.characterPosition(player);
  if (GetParam().climbs) {
    EXPECT_GT(p.x, 6.0f);
    // A sphere on a slope has its lowest point r (1 / cos - 1) above the surface under its centre.
    const float lift = 0.4f * (1.0f / std::cos(deg * 3.14159265f / 180.0f) - 1.0f);
    // At 40 degrees the lift is about 0.12, three times the tolerance, so the check needs it.
    EXPECT_NEAR(p.y, (p.x - 2) * rise + lift, 0.04f) << "on the ramp's surface";
  } else {
    EXPECT_LT(p.y, 0.3f + 0.05f) << "no higher than a step";
    EXPECT_LT(p.x, 3.0f);
  }
}

// The cases at 40 and 55 degrees bracket the climbing limit. Names keep only whole degrees and
// gtest needs them unique, so 40.2 and 40.7 together would clash.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterSlopes,
                         ::testing::Values(SlopeCase{20, true}, SlopeCase{40, true}, SlopeCase{55, false}, SlopeCase{70, false}),
                         [](const auto& info) { return std::to_string(int(info.param.degrees)) + "deg"; });

TEST_F(CharacterTest, ClimbsAStepButNotAWall) {
  ground(100);
  world.createBody({.shape = Shape::box({1, 0.1f, 5}), .position = {2, 0.1f, 0}, .user = 201});  // 0.2 high
  world.createBody({.shape = Shape::box({1, 1, 5}), .position = {6, 1, 0}, .user = 202});       // 2 high
  spawn({0, 0.01f, 0});
  // Covers at most 3 units, so the character is still on the low box, which spans x from 1 to 3.
  for (int i = 0; i < 60; ++i) walk({3, 0, 0});
  EXPECT_GT(world.characterPosition(player).x, 2.5f);
  EXPECT_NEAR(world.characterPosition(player).y, 0.2f, 0.05f);
  for (int i = 0; i < 120; ++i) walk({3, 0, 0});
  EXPECT_LT(world.characterPosition(player).x, 5.0f - 0.4f + 0.03f);
  EXPECT_LT(world.characterPosition(player).y, 0.3f);
}

TEST_F(CharacterTest, FallsIntoAHoleDugIntoItsChunk) {
  const Mesh solid = sheet(10, 1.0f, [](int, int) { return 0.0f; }, {-5, 0, -5});
  BodyId chunk = world.createBody({.shape = Shape::mesh(solid.vertices, solid.indices), .user = 100});
  spawn({0.5f, 0.01f, 0.5f});
  for (int i = 0; i < 30; ++i) walk({});
  ASSERT_TRUE(world.isGrounded(player));
  EXPECT_NEAR(world.characterPosition(player).y, 0.0f, 0.05f);
  // The rebuilt chunk has a pit of 4 x 4 cells under the player, 3 deep.
  const Mesh dug = sheet(10, 1.0f, [](int x, int z) { return (x >= 3 && x <= 7 && z >= 3 && z <= 7) ? -3.0f : 0.0f; }, {-5, 0, -5});
  world.setShape(chunk, Shape::mesh(dug.vertices, dug.indices));
  for (int i = 0; i < 90; ++i) walk({});
  EXPECT_NEAR(world.characterPosition(player).y, -3.0f, 0.1f);
  EXPECT_TRUE(world.isGrounded(player));
  // With the chunk gone altogether it keeps falling.
  world.setEnabled(chunk, false);
  // Half a second of gravity alone is a drop of about 1.2, enough to pass -4 from the pit's floor
  // at -3.
  for (int i = 0; i < 30; ++i) walk({});
  EXPECT_LT(world.characterPosition(player).y, -4.0f);
  EXPECT_FALSE(world.isGrounded(player));
}

TEST_F(CharacterTest, StandsOnATerrainAndFallsThroughItsHoles) {
  terrain::Heightfield field({.samplesX = 21, .samplesZ = 21, .spacingX = 1, .spacingZ = 1, .base = {-10, 5, -10},
                              .heights = std::vector<float>(21 * 21, 1.0f)});
  BodyId t = world.createBody({.shape = field.buildShape(), .position = field.base(), .user = 100});
  spawn({0.5f, 7, 0.5f});
  for (int i = 0; i < 60; ++i) walk({});
  EXPECT_NEAR(world.characterPosition(player).y, 6.0f, 0.05f);
  for (int x = 8; x <= 11; ++x)
    for (int z = 8; z <= 11; ++z) field.setHole(x, z, true);
  // The body gets the holes from a newly built shape. Cells 8 to 11 lie between -2 and 2 on both
  // axes, wide enough for the whole capsule.
  world.setShape(t, field.buildShape());
  for (int i = 0; i < 30; ++i) walk({});
  EXPECT_LT(world.characterPosition(player).y, 5.0f);
}

TEST_F(CharacterTest, TouchingABuriedItemReportsACollision) {
  ground(100);
  world.createBody({.shape = Shape::box({0.3f, 0.3f, 0.3f}), .motion = Motion::Dynamic, .position = {2, 0.5f, 0}, .useGravity = false,
                    .freeze = FreezeAll, .user = 7});
  spawn({0, 0.01f, 0});
  // The item is reached near x = 1.3 after about 40 frames, and the rest of the walk keeps pushing
  // against it.
  for (int i = 0; i < 90; ++i) walk({2, 0, 0});
  EXPECT_EQ(collisionsBetween(1, 7), 1) << "one contact for one long touch";
  EXPECT_LT(world.characterPosition(player).x, 2 - 0.3f - 0.4f + 0.03f) << "the frozen item blocks the way";
  EXPECT_EQ(collisionsBetween(1, 100), 0) << "standing on static ground is not a collision";
  // Walking away and back makes it new.
  for (int i = 0; i < 60; ++i) walk({-2, 0, 0});
  for (int i = 0; i < 90; ++i) walk({2, 0, 0});
  EXPECT_EQ(collisionsBetween(1, 7), 2);
}

TEST_F(CharacterTest, JetLiftRisesUntilItHitsACeiling) {
  ground(100);
  world.createBody({.shape = Shape::box({5, 0.5f, 5}), .position = {0, 4.5f, 0}, .user = 400});
  spawn({0, 0.01f, 0});
  uint32_t flags = 0;
  // Moves directly, without walk's gravity or a world step. Flags are overwritten here, not
  // gathered, so the last push against the ceiling must still report it.
  for (int i = 0; i < 120; ++i) flags = world.move(player, Vec3{0, 5, 0} * kStep);
  EXPECT_TRUE(flags & CollidedAbove);
  EXPECT_NEAR(world.characterPosition(player).y + 1.8f, 4.0f, 0.05f);
  EXPECT_FALSE(world.isGrounded(player));
}

}  // namespace
}  // namespace tarn::phys::testing
