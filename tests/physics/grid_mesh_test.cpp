#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/physics/fixture.h"
#include "tests/physics/test_meshes.h"

namespace tarn::phys::testing {
namespace {

struct RayStats {
  int hits = 0, misses = 0;
};

// Fires the same random rays at two copies of a mesh in the same place, one ours and one
// Bullet's BVH, each on its own layer, and requires the same answers.
// Origins are drawn in [lo, hi]; with `aim` the rays point at a random spot of the aim box.
struct RaySet {
  Vec3 lo, hi;
  int rays = 1000;
  unsigned seed = 1;
  float minLength = 5;
  bool aim = false;
  Vec3 aimLo{}, aimHi{};
};

RayStats compareRays(const Mesh& m, const RaySet& set, Quat rotation = {}) {
  const Vec3 lo = set.lo, hi = set.hi;
  World world;
  const Vec3 offset{};
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .rotation = rotation, .user = 1, .layer = 3});
  world.createBody({.shape = Shape::bulletMesh(m.vertices, m.indices), .position = offset, .rotation = rotation, .user = 2, .layer = 4});
  std::mt19937 rng(set.seed);
  std::uniform_real_distribution<float> u(0, 1), s(-1, 1);
  RayStats st;
  for (int i = 0; i < set.rays; ++i) {
    const Vec3 o{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
    Vec3 d{s(rng), s(rng), s(rng)};
    if (set.aim)
      d = Vec3{set.aimLo.x + (set.aimHi.x - set.aimLo.x) * u(rng), set.aimLo.y + (set.aimHi.y - set.aimLo.y) * u(rng),
               set.aimLo.z + (set.aimHi.z - set.aimLo.z) * u(rng)} - o;
    if (d.sqrLength() < 1e-4f) d = {0, -1, 0};
    const float len = set.minLength + 60 * u(rng);
    auto a = world.raycast(o, d, len, 1u << 3);
    auto b = world.raycast(o + offset, d, len, 1u << 4);
    EXPECT_EQ(bool(a), bool(b)) << "ray " << i;
    if (!a || !b) {
      ++st.misses;
      continue;
    }
    ++st.hits;
    EXPECT_NEAR(a->distance, b->distance, 1e-3f) << "ray " << i;
    const Vec3 pb = b->point - offset;
    EXPECT_NEAR((a->point - pb).length(), 0.0f, 2e-3f) << "ray " << i;
    // Rays that cross exactly at an edge may name either neighbour; their normals still face us.
    EXPECT_GT(dot(a->normal, b->normal), 0.0f) << "ray " << i;
    EXPECT_LT(dot(a->normal, d), 0.0f) << "ray " << i;
  }
  return st;
}

TEST(GridMesh, SameRayHitsAsBulletsBvhOnABumpyMesh) {
  const Mesh m = bumpySheet(32, 1.0f);
  const RayStats st = compareRays(m, {.lo = {-5, -6, -5}, .hi = {37, 8, 37}, .rays = 3000, .seed = 12345});
  EXPECT_GT(st.hits, 600) << "the rays must exercise the mesh";
  EXPECT_GT(st.misses, 100);
}

TEST(GridMesh, SameRayHitsOnANoisySphereSeenFromInsideAndOutside) {
  const Mesh m = noisySphere(32, 64, 10.0f, {16, 16, 16});
  // From inside, long enough to reach the shell: always a hit.
  RayStats st = compareRays(m, {.lo = {10, 10, 10}, .hi = {22, 22, 22}, .seed = 7, .minLength = 20});
  EXPECT_EQ(st.misses, 0);
  // From outside, aimed at the sphere's box, the sphere turned.
  st = compareRays(m, {.lo = {-20, -20, -20}, .hi = {50, 50, 50}, .rays = 1500, .seed = 8, .minLength = 40, .aim = true,
                       .aimLo = {4, 4, 4}, .aimHi = {28, 28, 28}},
                   Quat::axisAngle({1, 1, 0}, 37));
  EXPECT_GT(st.hits, 500);
  EXPECT_GT(st.misses, 50);
}

TEST(GridMesh, AxisAlignedAndGrazingRaysAgree) {
  const Mesh m = duggedGround(40, 0.7f);
  World world;
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .user = 1, .layer = 3});
  world.createBody({.shape = Shape::bulletMesh(m.vertices, m.indices), .position = {1000, 0, 0}, .user = 2, .layer = 4});
  for (int i = 0; i < 40; ++i)
    for (const Vec3 d : {Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{1, -0.01f, 0}}) {
      const Vec3 o{0.35f + i * 0.7f, 3.0f - 0.1f * i, 0.2f + i * 0.6f};
      auto a = world.raycast(o - d * 10, d, 80, 1u << 3);
      auto b = world.raycast(o - d * 10 + Vec3{1000, 0, 0}, d, 80, 1u << 4);
      ASSERT_EQ(bool(a), bool(b)) << i;
      if (a && b) {
        EXPECT_NEAR(a->distance, b->distance, 1e-3f) << i;
      }
    }
}

TEST(GridMesh, RestingContactsMatchBulletsBvh) {
  // A rough bowl, so the balls stay on it whichever way they roll.
  const Mesh m = sheet(16, 1.0f, [](int x, int z) {
    return 0.06f * float((x - 8) * (x - 8) + (z - 8) * (z - 8)) + 0.2f * hashNoise(x, 1, z);
  });
  World world;
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .user = 1});
  world.createBody({.shape = Shape::bulletMesh(m.vertices, m.indices), .position = {100, 0, 0}, .user = 2});
  std::vector<BodyId> ours, theirs;
  for (int i = 0; i < 6; ++i) {
    const Vec3 p{2.0f + 2.2f * i, 6, 3.0f + 1.7f * i};
    ours.push_back(world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = p, .user = uint64_t(10 + i)}));
    theirs.push_back(world.createBody({.shape = Shape::sphere(0.5f), .motion = Motion::Dynamic, .position = p + Vec3{100, 0, 0}, .user = uint64_t(20 + i)}));
  }
  int enters = 0;
  for (int i = 0; i < 180; ++i) enters += int(world.step(kStep).collisions.size());
  EXPECT_GE(enters, 12);  // every ball touched its mesh
  // The balls roll apart chaotically, but each rests on its surface: the nearest surface point,
  // found with a fan of rays, is a radius away.
  auto gap = [&](BodyId b) {
    float best = 99;
    for (int i = 0; i < 400; ++i) {
      const float a = 0.0157f * float(i), r = 0.05f + 0.95f * float(i % 20) / 20.0f;
      auto hit = world.raycast(world.position(b), {r * std::cos(a), -1, r * std::sin(a)}, 10);
      if (hit) best = std::min(best, hit->distance);
    }
    return best;
  };
  int checked = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (gap(ours[i]) > 5 || gap(theirs[i]) > 5) continue;  // rolled off its mesh
    ++checked;
    EXPECT_NEAR(gap(ours[i]), 0.5f, 0.02f) << i;
    EXPECT_NEAR(gap(theirs[i]), 0.5f, 0.02f) << i;
  }
  EXPECT_GE(checked, 4);
}

TEST(GridMesh, ReadsInterleavedVerticesInPlace) {
  struct Vertex {
    Vec3 position;
    Vec3 normal;
    uint32_t weights;
  };
  const Mesh m = bumpySheet(8, 1.0f);
  std::vector<Vertex> interleaved;
  for (const Vec3& p : m.vertices) interleaved.push_back({p, {0, 1, 0}, 0xdeadbeef});
  ShapeRef a = Shape::mesh(m.vertices, m.indices);
  ShapeRef b = Shape::mesh(&interleaved[0].position, interleaved.size(), sizeof(Vertex), m.indices);
  ASSERT_EQ(a->triangleCount(), b->triangleCount());
  World world;
  world.createBody({.shape = a, .user = 1, .layer = 3});
  world.createBody({.shape = Shape::fromOpaque(Shape::toOpaque(b)), .user = 2, .layer = 4});
  for (int i = 0; i < 8; ++i) {
    const Vec3 o{0.5f + 0.8f * float(i), 10, 0.3f + 0.7f * float(i)};
    auto ha = world.raycast(o, {0.1f, -1, 0.05f}, 20, 1u << 3);
    auto hb = world.raycast(o, {0.1f, -1, 0.05f}, 20, 1u << 4);
    ASSERT_TRUE(ha && hb);
    EXPECT_EQ(ha->distance, hb->distance);
  }
}

TEST(GridMesh, DropsBadTrianglesAndBuildsOnWorkerThreads) {
  const std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}};
  const std::vector<uint32_t> idx = {0, 2, 1, 0, 1, 3 /* degenerate */, 0, 1, 9 /* out of range */, 1};
  EXPECT_EQ(Shape::mesh(v, idx)->triangleCount(), 1u);
  EXPECT_EQ(Shape::mesh({}, {})->triangleCount(), 0u);
  World world;
  world.createBody({.shape = Shape::mesh({}, {}), .user = 1});
  EXPECT_FALSE(world.raycast({0, 5, 0}, {0, -1, 0}, 10));
  world.step(kStep);

  // Chunks are rebuilt off the main thread; the shapes then join the world here.
  std::vector<ShapeRef> built(8);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      const Mesh m = noisySphere(20, 40, 3.0f + float(t), {0, 0, 0});
      built[t] = Shape::mesh(m.vertices, m.indices);
    });
  for (auto& w : workers) w.join();
  for (int t = 0; t < 8; ++t) {
    ASSERT_EQ(built[t]->triangleCount(), 20u * 40u * 2u);
    world.createBody({.shape = built[t], .position = {float(t) * 30, 0, 0}, .user = uint64_t(10 + t)});
  }
  for (int t = 0; t < 8; ++t) {
    auto hit = world.raycast({float(t) * 30, 0, -50}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->user, uint64_t(10 + t));
  }
}

}  // namespace
}  // namespace tarn::phys::testing
