/*
 * Checks a small height grid both as a height sampler and as a collider in a physics world.
 * Sampled heights are relative to the base, while the collider is lifted by placing its body at
 * the base. Holes open the collider but leave sampling alone.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "engine/terrain/heightfield.h"

namespace tarn::terrain {
namespace {

// 3 x 3 samples, 2 units apart, heights rising with x and z: h = x_index + 10 * z_index.
Heightfield ramp(Vec3 base) {
  // Rows go in z by z with x running fastest, giving 0 1 2, 10 11 12, 20 21 22.
  std::vector<float> h;
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x) h.push_back(float(x) + 10.0f * float(z));
  return Heightfield({.samplesX = 3, .samplesZ = 3, .spacingX = 2, .spacingZ = 2, .base = base, .heights = h});
}

struct SampleCase {
  float x, z, expected;
};

TEST(Heightfield, SamplesBilinearlyFromItsBaseWithoutAddingTheBaseHeight) {
  const Heightfield f = ramp({100, 50, 200});
  // The base y of 50 appears in no expected value. For (101.5, 202.5) the grid position is x 0.75,
  // z 1.25, which gives 0.75 + 12.5.
  const SampleCase cases[] = {
      {100, 200, 0},      // first sample
      {104, 204, 22},     // last sample
      {102, 200, 1},      // a sample inside
      {101, 200, 0.5f},   // halfway along x
      {100, 201, 5},      // halfway along z
      {103, 203, 16.5f},  // centre of the far cell: (11 + 12 + 21 + 22) / 4
      {101.5f, 202.5f, 0.75f + 12.5f},
      {90, 190, 0},       // outside: the nearest edge
      {200, 300, 22},
      {103, 150, 1.5f},
  };
  for (const SampleCase& c : cases) EXPECT_NEAR(f.sampleHeight(c.x, c.z), c.expected, 1e-4f) << c.x << "," << c.z;
}

TEST(Heightfield, ColliderSitsOnTheBaseAndLeavesHolesOpen) {
  Heightfield f = ramp({-2, 5, -2});
  phys::World world;
  phys::BodyId body = world.createBody({.shape = f.buildShape(), .position = f.base(), .user = 1});
  auto hit = world.raycast({0, 50, 0}, {0, -1, 0}, 100);  // the centre sample: height 11 above y 5
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 5 + 11.0f, 1e-3f);
  EXPECT_NEAR(f.sampleHeight(0, 0), 11.0f, 1e-5f);

  int cx = -1, cz = -1;
  ASSERT_TRUE(f.cellAt(-1, -1, cx, cz));
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cz, 0);
  EXPECT_FALSE(f.cellAt(-3, 0, cx, cz));
  f.setHole(0, 0, true);
  EXPECT_TRUE(f.isHole(0, 0));
  EXPECT_FALSE(f.isHole(1, 0));
  EXPECT_FALSE(f.isHole(-1, 7)) << "outside the grid reads solid";
  // The shape is built again after setHole and swapped into the same body, which stays at the
  // base.
  world.setShape(body, f.buildShape());
  EXPECT_FALSE(world.raycast({-1, 50, -1}, {0, -1, 0}, 100)) << "the ray falls through the hole";
  EXPECT_TRUE(world.raycast({1, 50, -1}, {0, -1, 0}, 100));
  // The middle of cell (0, 0): (0 + 1 + 10 + 11) / 4 = 5.5.
  EXPECT_NEAR(f.sampleHeight(-1, -1), 5.5f, 1e-5f) << "holes do not change sampled heights";
}

TEST(Heightfield, MismatchedSizesAreSafe) {
  // Too few samples become 2 per axis and absent heights read 0. One cell with a total size of 1
  // shows that the negative spacing became 1.
  const Heightfield f({.samplesX = 1, .samplesZ = 0, .spacingX = -1, .heights = {}});
  EXPECT_EQ(f.samplesX(), 2);
  EXPECT_EQ(f.samplesZ(), 2);
  EXPECT_EQ(f.sampleHeight(0.5f, 0.5f), 0.0f);
  EXPECT_EQ(f.sizeX(), 1.0f);
}

}  // namespace
}  // namespace tarn::terrain
