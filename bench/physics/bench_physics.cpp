// Chunk collider builds (ours against Bullet's quantized BVH on the same triangles), ray casts
// and a world step with resting bodies.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/physics/physics_world.h"
#include "tests/physics/test_meshes.h"

namespace {

using namespace tarn;
using namespace tarn::phys;
using testing::Mesh;

// 0, 1: noisy spheres; 2, 3: dug ground. About 3k and 5-6k triangles each.
Mesh chunkMesh(int which) {
  // Values other than 0, 1 and 2 fall to the largest dug ground, so the range registered below
  // must stay at 0 to 3 for each argument to mean a different mesh.
  switch (which) {
    case 0: return testing::noisySphere(32, 48, 12.0f);
    case 1: return testing::noisySphere(40, 64, 12.0f);
    case 2: return testing::duggedGround(40);
    default: return testing::duggedGround(54);
  }
}

// Grid picks the collider kind at compile time, so both variants run the same loop. The mesh is
// made before timing starts; each pass builds a shape and, as s leaves scope, releases it, so the
// timing includes both.
template <bool Grid>
void BM_BuildCollider(benchmark::State& state) {
  const Mesh m = chunkMesh(int(state.range(0)));
  for (auto _ : state) {
    ShapeRef s = Grid ? Shape::mesh(m.vertices, m.indices) : Shape::bulletMesh(m.vertices, m.indices);
    benchmark::DoNotOptimize(s.get());
  }
  state.counters["triangles"] = double(m.indices.size() / 3);
  // One item is one triangle, three indices each, so the reported rate is triangles per second and
  // can be compared across mesh sizes.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.indices.size() / 3));
}
BENCHMARK(BM_BuildCollider<true>)->Name("BuildCollider/grid")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildCollider<false>)->Name("BuildCollider/bullet_bvh")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

template <bool Grid>
void BM_Raycast(benchmark::State& state) {
  const Mesh m = chunkMesh(int(state.range(0)));
  World world;
  world.createBody({.shape = Grid ? Shape::mesh(m.vertices, m.indices) : Shape::bulletMesh(m.vertices, m.indices), .user = 1});
  // The fixed seed gives both collider kinds the same rays, so their times and hit rates can be
  // compared directly.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-4, 40);
  struct Ray {
    Vec3 o, d;
  };
  std::vector<Ray> rays;
  for (int i = 0; i < 1024; ++i) {
    const Vec3 o{u(rng), 30, u(rng)};
    // Origins lie at height 30 and targets between about -1.2 and 12, so every ray points down.
    // With u from -4 to 40, target x and z run from 6 to 28. The direction keeps its full length;
    // it is not normalized.
    const Vec3 target{u(rng) * 0.5f + 8, u(rng) * 0.3f, u(rng) * 0.5f + 8};
    rays.push_back({o, target - o});
  }
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    // The mask wraps the index only because there are 1024 rays, a power of two: pass 1024 reads
    // ray 0 again. Change the count and the mask together.
    const Ray& r = rays[i++ & 1023];
    hits += world.raycast(r.o, r.d, 100).has_value();
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Raycast<true>)->Name("Raycast/grid")->DenseRange(0, 3);
BENCHMARK(BM_Raycast<false>)->Name("Raycast/bullet_bvh")->DenseRange(0, 3);

void BM_StepRestingBodies(benchmark::State& state) {
  World world;
  world.createBody({.shape = Shape::box({60, 0.5f, 60}), .position = {0, -0.5f, 0}, .user = 1});
  const Mesh ground = testing::duggedGround(40);
  world.createBody({.shape = Shape::mesh(ground.vertices, ground.indices), .position = {-14, 3, -14}, .user = 2});
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    // Rows of ten, 2.5 apart: body 13 is column 3 of row 1, so x = 3 * 2.5 - 12 = -4.5 and z = 2.5
    // - 40 = -37.5.
    const float x = float(i % 10) * 2.5f - 12, z = float(i / 10) * 2.5f - 40;
    // Odd bodies are boxes and even ones spheres, and every third is frozen, so both shapes occur
    // frozen and free. User ids start at 10, clear of the two static bodies.
    world.createBody({.shape = i % 2 ? Shape::box({0.4f, 0.4f, 0.4f}) : Shape::sphere(0.4f), .motion = Motion::Dynamic,
                      .position = {x, 0.4f, z}, .freeze = i % 3 == 0 ? FreezeAll : FreezeNone, .user = uint64_t(10 + i)});
  }
  for (int i = 0; i < 120; ++i) world.step(1.0f / 60.0f);  // settle
  for (auto _ : state) benchmark::DoNotOptimize(world.step(1.0f / 60.0f));
}
BENCHMARK(BM_StepRestingBodies)->Arg(50)->Unit(benchmark::kMicrosecond);

// The main thread's share of a chunk rebuild: swapping a prebuilt shape into its body.
void BM_SwapChunkShape(benchmark::State& state) {
  World world;
  const Mesh a = testing::duggedGround(40), b = testing::duggedGround(41);
  // Both shapes are built here and held for the whole run, so the loop times no building.
  ShapeRef sa = Shape::mesh(a.vertices, a.indices), sb = Shape::mesh(b.vertices, b.indices);
  BodyId chunk = world.createBody({.shape = sa, .user = 1});
  for (int i = 0; i < 50; ++i)
    world.createBody({.shape = Shape::sphere(0.4f), .motion = Motion::Dynamic, .position = {float(i % 10) * 2.5f, 3, float(i / 10) * 2.5f},
                      .user = uint64_t(10 + i)});
  bool flip = false;
  for (auto _ : state) {
    // The flag turns before it is read, so the first pass sets sb over the initial sa and each
    // later pass also changes the shape.
    world.setShape(chunk, (flip = !flip) ? sb : sa);
    world.syncTransforms();
  }
}
BENCHMARK(BM_SwapChunkShape)->Unit(benchmark::kMicrosecond);

void BM_CharacterMove(benchmark::State& state) {
  World world;
  const Mesh m = testing::bumpySheet(40, 1.0f);
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .position = {-20, 0, -20}, .user = 1});
  BodyId player = world.createCharacter({.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}, .position = {0, 4, 0}, .user = 2});
  // These untimed moves ask for 12 units of descent in all from a start at 4, to bring the
  // character down before timing.
  for (int i = 0; i < 60; ++i) world.move(player, {0, -0.2f, 0});
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    // Each pass asks for 4/60 of a unit sideways plus a slight push down. Turning 0.01 radians a
    // pass, the requested path closes into a circle of radius about 6.7 instead of running off in
    // one direction.
    world.move(player, Vec3{std::cos(t), -0.3f, std::sin(t)} * (1.0f / 60.0f) * 4.0f);
  }
}
BENCHMARK(BM_CharacterMove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
