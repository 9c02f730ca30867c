// Bodies caught inside the ground (a released ore in a freshly dug hole) must be pushed out of
// the face they are behind, never further in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/voxel/chunk_mesher.h"
#include "tests/physics/fixture.h"
#include "tests/physics/test_meshes.h"

namespace tarn::phys::testing {
namespace {

// A closed slab of ground [-8, 8] x [-4, 0] x [-8, 8], faces out, its top split into unit quads
// like a chunk's surface.
Mesh slab() {
  Mesh m = sheet(16, 1.0f, [](int, int) { return 0.0f; }, {-8, 0, -8});
  auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {  // a b c d counter-clockwise seen from outside
    const uint32_t i = uint32_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.indices.insert(m.indices.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
  };
  const float lo = -8, hi = 8, bottom = -4;
  quad({lo, bottom, lo}, {hi, bottom, lo}, {hi, bottom, hi}, {lo, bottom, hi});
  quad({hi, bottom, lo}, {hi, 0, lo}, {hi, 0, hi}, {hi, bottom, hi});
  quad({lo, bottom, hi}, {lo, 0, hi}, {lo, 0, lo}, {lo, bottom, lo});
  quad({lo, bottom, hi}, {hi, bottom, hi}, {hi, 0, hi}, {lo, 0, hi});
  quad({hi, bottom, lo}, {lo, bottom, lo}, {lo, 0, lo}, {hi, 0, lo});
  return m;
}

class OneSided : public WorldTest {
 protected:
  void SetUp() override {
    const Mesh m = slab();
    world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .user = 1});
  }
  // Runs `seconds` and returns the lowest height the body reached.
  float runTracking(BodyId b, float seconds) {
    float lowest = world.position(b).y;
    for (int i = 0, n = int(std::lround(seconds / kStep)); i < n; ++i) {
      stepOnce();
      lowest = std::min(lowest, world.position(b).y);
    }
    return lowest;
  }
};

TEST(OneSidedSlab, TrianglesFaceOutOfTheGround) {
  const Mesh m = slab();
  const Vec3 centre{0, -2, 0};
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const Vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
    EXPECT_GT(dot(cross(b - a, c - a), (a + b + c) * (1.0f / 3) - centre), 0.0f) << "triangle " << t / 3;
  }
}

struct BuriedCase {
  const char* what;
  ShapeRef shape;
  float centreY;   // the surface is at 0
  float impulse;   // upward, the body has mass 1
  float restingY;  // centre height when resting on the surface
  uint32_t freeze = FreezeNone;
};

TEST_F(OneSided, BodiesCaughtInTheGroundComeOutOnTop) {
  const BuriedCase cases[] = {
      {"sphere, centre just below the surface, popped", Shape::sphere(0.5f), -0.05f, 6, 0.5f},
      {"sphere, mostly inside, popped", Shape::sphere(0.5f), -0.3f, 6, 0.5f},
      {"sphere, wholly inside with its top at the surface, not popped", Shape::sphere(0.5f), -0.5f, 0, 0.5f},
      {"box, centre below the surface, popped", Shape::box({0.4f, 0.4f, 0.4f}), -0.1f, 6, 0.4f},
      {"upright capsule, centre below the surface, popped", Shape::capsule(0.3f, 1.2f), -0.2f, 6, 0.6f,
       FreezeRotation},
  };
  float x = -6;
  for (const BuriedCase& c : cases) {
    const BodyId b = world.createBody(
        {.shape = c.shape, .motion = Motion::Dynamic, .position = {x, c.centreY, 0}, .freeze = c.freeze, .user = 2});
    x += 3;
    world.applyImpulse(b, {0, c.impulse, 0});
    const float lowest = runTracking(b, 3.0f);
    const Vec3 p = world.position(b);
    EXPECT_GT(lowest, c.centreY - 0.02f) << c.what << ": pushed down into the ground";
    EXPECT_NEAR(p.y, c.restingY, 0.05f) << c.what << ": does not rest on top";
    EXPECT_LT(world.linearVelocity(b).length(), 0.1f) << c.what;
    world.destroyBody(b);
  }
}

TEST_F(OneSided, BodiesOnTopStillRestAndRoll) {
  // Dropped onto the top, at rest on it, and hanging over the edge where the side faces meet it.
  const BodyId dropped = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {-4, 2, 0}});
  const BodyId resting = world.createBody({.shape = Shape::box({0.5f, 0.5f, 0.5f}), .motion = Motion::Dynamic, .position = {0, 0.5f, 0}});
  const BodyId edge = world.createBody(
      {.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {7.9f, 0.5f, 4}, .freeze = FreezeRotation});
  run(2.0f);
  EXPECT_NEAR(world.position(dropped).y, 0.5f, 0.02f);
  EXPECT_NEAR(world.position(resting).y, 0.5f, 0.02f);
  EXPECT_NEAR(world.position(resting).x, 0.0f, 0.02f);
  EXPECT_NEAR(world.position(edge).y, 0.5f, 0.02f);
  EXPECT_NEAR(world.position(edge).x, 7.9f, 0.02f) << "the side face must not shove a body resting on the top";

  // A push rolls a sphere along the top without it catching on the seams of the quads.
  world.setLinearVelocity(dropped, {3, 0, 0});
  const float lowest = runTracking(dropped, 1.0f);
  EXPECT_GT(world.position(dropped).x, -2.0f);
  EXPECT_GT(lowest, 0.45f);
  EXPECT_LT(world.position(dropped).y, 0.6f);
}

TEST_F(OneSided, SideFacesPushOutSideways) {
  // Caught behind a side face, below the top: out through that face, not back into the slab.
  world.setGravity({0, 0, 0});
  const BodyId b = world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = {7.8f, -2, 0}});
  run(1.0f);
  EXPECT_GT(world.position(b).x, 8.4f);
  EXPECT_NEAR(world.position(b).y, -2.0f, 0.05f);
}

TEST(OneSidedChunk, ReleasedOreInADugHollowPopsOut) {
  // A real chunk's surface with a hollow dug into it; the ore sits half inside the hollow's floor.
  voxel::VoxelGrid grid({.origin = {0, 0, 0}, .cellSize = 0.5f, .chunksX = 1, .chunksY = 1, .chunksZ = 1});
  grid.fill(voxel::heightField([](float, float) { return 10.0f; }), {});
  std::vector<voxel::ChunkCoord> touched;
  grid.applyEdit({.position = {8, 10, 8}, .opacity = 1.0f, .size = 4.0f}, touched);
  auto block = std::make_unique<voxel::MeshBlock>();
  grid.gather({0, 0, 0}, *block);
  voxel::ChunkMesh mesh;
  voxel::ChunkMesher().mesh(*block, mesh);
  ASSERT_FALSE(mesh.empty());
  // The collider's faces agree with the render normals: both point into the air.
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const voxel::Vertex& a = mesh.vertices[mesh.indices[t]];
    const voxel::Vertex& b = mesh.vertices[mesh.indices[t + 1]];
    const voxel::Vertex& c = mesh.vertices[mesh.indices[t + 2]];
    EXPECT_GT(dot(cross(b.position - a.position, c.position - a.position), a.normal + b.normal + c.normal), 0.0f);
  }
  const auto floor = grid.raycast({8, 12, 8}, {0, -1, 0}, 10);
  ASSERT_TRUE(floor.has_value());

  World world;
  world.createBody({.shape = Shape::mesh(&mesh.vertices[0].position, mesh.vertices.size(), sizeof(voxel::Vertex),
                                         mesh.indices),
                    .user = 1});
  const float r = 0.4f;
  const BodyId ore = world.createBody(
      {.shape = Shape::sphere(r), .motion = Motion::Dynamic, .position = {8, floor->y - 0.1f, 8.2f}, .mass = 2});
  world.applyImpulse(ore, {0, 12, 0});
  float lowest = world.position(ore).y;
  for (int i = 0; i < 180; ++i) {
    world.step(kStep);
    lowest = std::min(lowest, world.position(ore).y);
  }
  EXPECT_GT(lowest, floor->y - 0.15f);
  EXPECT_GT(world.position(ore).y, floor->y + r * 0.8f) << "the ore ended inside the ground";
  EXPECT_LT(world.position(ore).y, 10.0f + r + 0.05f);
}

}  // namespace
}  // namespace tarn::phys::testing
