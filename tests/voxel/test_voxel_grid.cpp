/*
 * Checks a voxel grid that stores signed distances, positive in air and negative in ground,
 * together with texture weights. Each test fills a grid from a field function, usually applies one
 * edit, and then reads samples, weights, mesh blocks or ray hits back. Samples lie 0.5 apart, so
 * index 20 is position 10. Edits append the chunks they affect to a list, which the tests compare
 * with what really changed. The last test examines the cave field function alone, without a grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "tests/voxel/voxel_test_util.h"

namespace tarn::voxel {
namespace {

using namespace testing;

// The unclamped distances at the bottom and top samples would be -10 and 21.5, so both must stop
// at the band's limit of kBandCells cells of 0.5.
TEST(VoxelGrid, HeightFillIsAirAboveAndGroundBelowWithinTheBand) {
  VoxelGrid g(smallGrid());
  g.fill(flatGround(10.0f), {});
  EXPECT_FLOAT_EQ(g.sample(4, 22, 4), 1.0f);    // y = 11
  EXPECT_FLOAT_EQ(g.sample(4, 18, 4), -1.0f);   // y = 9
  EXPECT_FLOAT_EQ(g.sample(4, 0, 4), -kBandCells * 0.5f);  // deep ground is clamped
  EXPECT_FLOAT_EQ(g.sample(4, 63, 4), kBandCells * 0.5f);
}

// Size 4 reaches 2 from the centre. The corner probe is about 2.12 away, beyond the sphere but
// within 2 on each axis of the cube. The probe at 2.5 is outside both.
TEST(VoxelGrid, BrushShapesCarveTheirOwnFootprint) {
  struct Case {
    BrushShape shape;
    Vec3 probe;
    bool air;
  };
  const Vec3 c{10, 10, 10};
  const Case cases[] = {
      {BrushShape::Sphere, c, true},
      {BrushShape::Cube, c, true},
      {BrushShape::Sphere, c + Vec3{1.5f, 1.5f, 0}, false},  // inside the cube's corner, outside the sphere
      {BrushShape::Cube, c + Vec3{1.5f, 1.5f, 0}, true},
      {BrushShape::Sphere, c + Vec3{0, 2.5f, 0}, false},
      {BrushShape::Cube, c + Vec3{0, 2.5f, 0}, false},
  };
  for (const Case& k : cases) {
    VoxelGrid g(smallGrid());
    g.fill(solidEverywhere, {});
    EditParams e = dig(c, 4.0f, 1.0f);
    e.shape = k.shape;
    std::vector<ChunkCoord> touched;
    g.applyEdit(e, touched);
    EXPECT_EQ(g.distanceAt(k.probe) > 0.0f, k.air) << "shape " << static_cast<int>(k.shape) << " probe "
                                                   << k.probe.x << "," << k.probe.y << "," << k.probe.z;
  }
}

TEST(VoxelGrid, OpacityMovesPartWayTowardsTheFullCarve) {
  // At the brush centre the full carve is +radius (2); solid ground starts clamped at -4.
  const std::pair<float, float> cases[] = {{0.25f, -2.5f}, {0.5f, -1.0f}, {1.0f, 2.0f}, {3.0f, 2.0f}};
  // The result is -4 + opacity * (2 - -4): 0.25 gives -2.5 and 0.5 gives -1. Opacity 3 counts as
  // 1, or the sample would overshoot to 14.
  for (auto [opacity, expected] : cases) {
    VoxelGrid g(smallGrid());
    g.fill(solidEverywhere, {});
    std::vector<ChunkCoord> touched;
    g.applyEdit(dig({10, 10, 10}, 4.0f, opacity), touched);
    EXPECT_FLOAT_EQ(g.sample(20, 20, 20), expected) << "opacity " << opacity;
  }
}

// Covers zero and negative sizes, zero and NaN opacity, a NaN position, an infinite size, a brush
// outside the grid and one in open air. Each must leave the touched list empty, so no chunk is
// reported for nothing. The sample read back lies on the surface and must stay 0.
TEST(VoxelGrid, EditsThatCannotChangeAnythingTouchNothing) {
  EditParams cases[] = {dig({10, 10, 10}, 0.0f), dig({10, 10, 10}, -3.0f), dig({10, 10, 10}, 4.0f, 0.0f),
                        dig({10, 10, 10}, 4.0f, std::nanf("")), dig({std::nanf(""), 10, 10}),
                        dig({10, 10, 10}, std::numeric_limits<float>::infinity()), dig({200, 10, 10}),
                        dig({10, 30, 10})};  // in the air above the ground
  for (const EditParams& e : cases) {
    VoxelGrid g(smallGrid());
    g.fill(flatGround(10.0f), {});
    std::vector<ChunkCoord> touched;
    g.applyEdit(e, touched);
    EXPECT_TRUE(touched.empty()) << "at " << e.position.x << " size " << e.size << " opacity " << e.opacity;
    EXPECT_FLOAT_EQ(g.sample(20, 20, 20), 0.0f);
  }
}

// Index 99 is past the end and must land on the last texture. The sample at the brush centre stays
// on the surface at 0, which shows that painting leaves the shape alone.
TEST(VoxelGrid, PaintChangesTexturesOnlyAndClampsTheIndex) {
  VoxelGrid g(smallGrid());
  g.fill(flatGround(10.0f), {});
  EditParams e = dig({10, 10, 10}, 4.0f, 1.0f);
  e.action = EditAction::Paint;
  e.textureIndex = 99;
  std::vector<ChunkCoord> touched;
  g.applyEdit(e, touched);
  EXPECT_FALSE(touched.empty());
  EXPECT_FLOAT_EQ(g.sample(20, 20, 20), 0.0f);
  EXPECT_EQ(g.weightsAt(20, 20, 20)[kTextureCount - 1], 255);
  EXPECT_EQ(g.weightsAt(20, 40, 20)[0], 255);  // outside the brush
}

TEST(VoxelGrid, AddBlendsTheTextureIn) {
  VoxelGrid g(smallGrid());
  g.fill(flatGround(10.0f), {});
  EditParams e = add({10, 11, 10}, 4.0f, 0.5f);
  e.textureIndex = 2;
  std::vector<ChunkCoord> touched;
  g.applyEdit(e, touched);
  const Weights w = g.weightsAt(20, 22, 20);
  EXPECT_GT(w[2], 100);
  EXPECT_LT(w[2], 255);
  // However the blend rounds, the four weights must still add up to exactly 255.
  EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 255);
  EXPECT_LT(g.sample(20, 22, 20), 0.0f);  // the added bump is ground now
}

// Every chunk whose mesher input changed must be reported, including neighbours that only see
// the change through their apron.
TEST(VoxelGrid, TouchedChunksCoverEveryChangedMeshBlock) {
  // Many of these sit at or just short of 16 and 31.5. The two 0.3 brushes are centred on the
  // adjacent samples 31 and 32 along x, where a missed neighbour would show.
  const EditParams edits[] = {dig({16, 10, 16}), dig({15.5f, 10, 8}, 0.3f, 1.0f), dig({16.0f, 10, 8}, 0.3f, 1.0f),
                              dig({8, 15.5f, 8}, 0.4f), add({16, 16, 16}, 1.0f), dig({31.5f, 10, 31.5f}),
                              dig({4, 4, 4}, 2.0f)};
  for (const EditParams& e : edits) {
    VoxelGrid g(smallGrid());
    g.fill(flatGround(15.7f), {});
    // Every chunk's mesher input is copied before the edit, because the grid is changed in place
    // and the old state could not be read afterwards.
    std::vector<std::unique_ptr<MeshBlock>> before;
    for (int i = 0; i < g.chunkCount(); ++i) {
      before.push_back(std::make_unique<MeshBlock>());
      g.gather(g.chunkAt(i), *before.back());
    }
    std::vector<ChunkCoord> touched;
    g.applyEdit(e, touched);
    // A set drops repeats, so equal sizes prove that each chunk was reported once.
    std::set<ChunkCoord> reported(touched.begin(), touched.end());
    EXPECT_EQ(reported.size(), touched.size()) << "duplicates";
    auto after = std::make_unique<MeshBlock>();
    for (int i = 0; i < g.chunkCount(); ++i) {
      g.gather(g.chunkAt(i), *after);
      const bool changed = after->distance != before[static_cast<std::size_t>(i)]->distance ||
                           after->weights != before[static_cast<std::size_t>(i)]->weights;
      // The check runs one way only: a changed chunk must be reported, while reporting an
      // unchanged one is allowed.
      if (changed) {
        EXPECT_TRUE(reported.count(g.chunkAt(i))) << "chunk " << i << " edit at " << e.position.x;
      }
    }
  }
}

// The downward ray needs 20 units to reach the ground, so a limit of 10 misses. The slanted ray
// starts outside the grid and drops 0.2 per unit of x, meeting height 10 near x = 5. A zero
// direction finds nothing.
TEST(VoxelGrid, FieldRayFindsTheGround) {
  VoxelGrid g(smallGrid());
  g.fill(flatGround(10.0f), {});
  auto down = g.raycast({5, 30, 5}, {0, -1, 0}, 50.0f);
  ASSERT_TRUE(down);
  EXPECT_NEAR(down->y, 10.0f, 1e-3f);
  EXPECT_FALSE(g.raycast({5, 30, 5}, {0, 1, 0}, 50.0f));
  EXPECT_FALSE(g.raycast({5, 30, 5}, {0, -1, 0}, 10.0f));  // too short
  auto fromOutside = g.raycast({-5, 12, 5}, Vec3{1, -0.2f, 0}.normalized(), 100.0f);
  ASSERT_TRUE(fromOutside);
  EXPECT_NEAR(fromOutside->y, 10.0f, 1e-3f);
  EXPECT_FALSE(g.raycast({5, 30, 5}, {0, 0, 0}, 50.0f));
}

TEST(VoxelGrid, CaveIsASolidBlockWithAChamberAndTheSameForTheSameSeed) {
  const Vec3 lo{0, 0, 0}, hi{30, 20, 30};
  auto a = caveField(lo, hi, 7), b = caveField(lo, hi, 7), c = caveField(lo, hi, 8);
  EXPECT_GT(a({15, 10, 15}), 0.0f);      // chamber
  EXPECT_LT(a({15, 0.5f, 15}), 0.0f);    // floor rock
  EXPECT_LT(a({0.5f, 10, 0.5f}), 0.0f);  // wall corner
  EXPECT_GT(a({-1, 10, 15}), 0.0f);      // outside the block
  int differ = 0, open = 0;
  // The uneven steps spread about 7,450 probes through the block, at mostly fractional positions.
  for (float x = 1; x < 30; x += 1.3f)
    for (float y = 1; y < 20; y += 1.7f)
      for (float z = 1; z < 30; z += 1.1f) {
        EXPECT_EQ(a({x, y, z}), b({x, y, z}));
        // Counts only the points that switch between rock and air from one seed to the other, so a
        // mere change of distance is not enough.
        differ += (a({x, y, z}) > 0) != (c({x, y, z}) > 0);
        open += a({x, y, z}) > 0;
      }
  EXPECT_GT(differ, 0);
  EXPECT_GT(open, 100);
}

}  // namespace
}  // namespace tarn::voxel
