// Chunk colliders on the game's own chunk meshes (the backyard after a dig session, the cave as it
// loads): ours against Bullet's quantized and unquantized BVH and Embree, on the same arrays read
// in place. Build time, memory, box queries, rays and sweeps; then world steps with resting bodies.
//
// State: every case builds its meshes and shapes in its own setup, in the benchmark process (the
// allocator is warm from the cases before it). The memory cases each run in a fresh process of
// this program (it starts itself with --measure-memory) so earlier cases cannot hide pages.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <embree3/rtcore.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/dug_backyard.h"
#include "engine/physics/bullet_shapes.h"
#include "engine/physics/physics_world.h"
#include "engine/voxel/chunk_mesher.h"
#include "engine/voxel/voxel_grid.h"
#include "tests/physics/test_meshes.h"

namespace {

using namespace tarn;
using namespace tarn::phys;

// ---------------------------------------------------------------------------------------------
// The game's chunk meshes

struct Chunk {
  std::vector<Vec3> positions;  // one spare at the end: Embree reads 16 bytes of the last vertex
  std::vector<uint32_t> indices;
  std::size_t vertexCount() const { return positions.size() - 1; }
  std::size_t triangles() const { return indices.size() / 3; }
};

using bench::Rng;

std::vector<Chunk> meshChunks(voxel::VoxelGrid& g) {
  std::vector<Chunk> out;
  voxel::ChunkMesher mesher;
  voxel::ChunkMesh m;
  auto block = std::make_unique<voxel::MeshBlock>();
  for (int i = 0; i < g.chunkCount(); ++i) {
    g.gather(g.chunkAt(i), *block);
    if (!block->hasInside || !block->hasOutside) continue;
    mesher.mesh(*block, m);
    if (m.empty()) continue;
    Chunk c;
    for (const voxel::Vertex& v : m.vertices) c.positions.push_back(v.position);
    c.positions.push_back({});
    c.indices = m.indices;
    out.push_back(std::move(c));
  }
  return out;
}

// The backyard (3 x 2 x 3 chunks of 32 cells at 0.5) after a session of shovel strokes and three
// dynamite craters, as the game digs them.
std::vector<Chunk> backyardChunks() {
  voxel::VoxelGrid g(bench::backyardGrid());
  bench::digScriptedSession(g);
  return meshChunks(g);
}

// The cave as it loads: 2 x 2 x 2 chunks of rock with a chamber and tunnels.
std::vector<Chunk> caveChunks() {
  const Vec3 origin{-8, -20, -8};
  voxel::VoxelGrid g({.origin = origin, .cellSize = 0.5f, .chunksX = 2, .chunksY = 2, .chunksZ = 2});
  const Vec3 margin{0.5f, 0.5f, 0.5f};
  g.fill(voxel::caveField(origin + margin, origin + Vec3{32, 32, 32} - margin - margin, 7), {});
  return meshChunks(g);
}

const std::vector<Chunk>& chunkSet(int which) {
  static const std::vector<Chunk> sets[2] = {backyardChunks(), caveChunks()};
  return sets[which];
}
const char* setName(int which) { return which == 0 ? "backyard" : "cave"; }

std::size_t totalTriangles(const std::vector<Chunk>& set) {
  std::size_t n = 0;
  for (const Chunk& c : set) n += c.triangles();
  return n;
}

// ---------------------------------------------------------------------------------------------
// The four colliders, each over the chunk's arrays in place

enum Peer { kGrid, kBvhQuantized, kBvhPlain, kEmbree };
const char* peerName(int p) {
  static const char* names[] = {"grid", "bullet_bvh_quantized", "bullet_bvh", "embree"};
  return names[p];
}

RTCDevice embreeDevice() {
  // One build thread, as our builds run one chunk per worker.
  static RTCDevice device = [] {
    RTCDevice d = rtcNewDevice("threads=1");
    if (!d) {
      std::fprintf(stderr, "bench_physics: Embree could not start a device (error %d)\n", int(rtcGetDeviceError(nullptr)));
      std::abort();
    }
    return d;
  }();
  return device;
}

struct Collider {
  ShapeRef grid;
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
  RTCScene scene = nullptr;
  Collider() = default;
  Collider(Collider&& o) noexcept
      : grid(std::move(o.grid)), array(std::move(o.array)), bvh(std::move(o.bvh)), scene(o.scene) {
    o.scene = nullptr;
  }
  ~Collider() {
    if (scene) rtcReleaseScene(scene);
  }
  const btConcaveShape* concave() const {
    return grid ? static_cast<const btConcaveShape*>(grid->impl().grid) : bvh.get();
  }
};

Collider build(int peer, const Chunk& c) {
  Collider out;
  if (peer == kGrid) {
    out.grid = Shape::meshView(nullptr, c.positions.data(), c.vertexCount(), sizeof(Vec3), c.indices);
  } else if (peer == kBvhQuantized || peer == kBvhPlain) {
    btIndexedMesh m;
    m.m_numTriangles = int(c.triangles());
    m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(c.indices.data());
    m.m_triangleIndexStride = 3 * sizeof(uint32_t);
    m.m_numVertices = int(c.vertexCount());
    m.m_vertexBase = reinterpret_cast<const unsigned char*>(c.positions.data());
    m.m_vertexStride = sizeof(Vec3);
    m.m_indexType = PHY_INTEGER;
    m.m_vertexType = PHY_FLOAT;
    out.array = std::make_unique<btTriangleIndexVertexArray>();
    out.array->addIndexedMesh(m, PHY_INTEGER);
    out.bvh = std::make_unique<btBvhTriangleMeshShape>(out.array.get(), peer == kBvhQuantized, true);
  } else {
    out.scene = rtcNewScene(embreeDevice());
    RTCGeometry geom = rtcNewGeometry(embreeDevice(), RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, c.positions.data(), 0, sizeof(Vec3),
                               c.vertexCount());
    rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, c.indices.data(), 0,
                               3 * sizeof(uint32_t), c.triangles());
    rtcCommitGeometry(geom);
    rtcAttachGeometry(out.scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(out.scene);
  }
  return out;
}

std::vector<Collider> buildAll(int peer, const std::vector<Chunk>& set) {
  std::vector<Collider> out;
  out.reserve(set.size());
  for (const Chunk& c : set) out.push_back(build(peer, c));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Build time

void BM_Build(benchmark::State& state) {
  const int peer = int(state.range(0));
  const std::vector<Chunk>& set = chunkSet(int(state.range(1)));
  for (auto _ : state) {
    for (const Chunk& c : set) {
      Collider col = build(peer, c);
      benchmark::DoNotOptimize(&col);
    }
  }
  state.counters["chunks"] = double(set.size());
  state.counters["tris_per_chunk"] = double(totalTriangles(set)) / double(set.size());
  state.counters["per_chunk"] = benchmark::Counter(double(set.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(std::string(peerName(peer)) + "/" + setName(int(state.range(1))));
}

// ---------------------------------------------------------------------------------------------
// Memory, each case in a fresh process

struct MemoryFigures {
  double arena = 0, mapped = 0, resident = 0, exact = 0;
};

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

std::atomic<long long> gEmbreeBytes{0};
bool countEmbree(void*, ssize_t bytes, bool) {
  gEmbreeBytes += bytes;
  return true;
}

// Bytes per chunk that holding every chunk's collider costs: the allocator's arena in use and
// its mapped blocks (glibc), the process's resident set, and for Embree its own count.
MemoryFigures measureMemory(int peer, int which) {
  const std::vector<Chunk>& set = chunkSet(which);
  if (peer == kEmbree) rtcSetDeviceMemoryMonitorFunction(embreeDevice(), countEmbree, nullptr);
  malloc_trim(0);
  const struct mallinfo2 before = mallinfo2();
  const long rssBefore = residentBytes();
  const long long embreeBefore = gEmbreeBytes;
  std::vector<Collider> all = buildAll(peer, set);
  const struct mallinfo2 after = mallinfo2();
  const long rssAfter = residentBytes();
  MemoryFigures m;
  const double n = double(set.size());
  m.arena = (double(after.uordblks) - double(before.uordblks)) / n;
  m.mapped = (double(after.hblkhd) - double(before.hblkhd)) / n;
  m.resident = double(rssAfter - rssBefore) / n;
  if (peer == kGrid)
    for (const Collider& c : all) m.exact += double(c.grid->impl().grid->ownBytes()) / n;
  if (peer == kEmbree) m.exact = double(gEmbreeBytes - embreeBefore) / n;
  benchmark::DoNotOptimize(all.data());
  return m;
}

void BM_Memory(benchmark::State& state) {
  const int peer = int(state.range(0)), which = int(state.range(1));
  MemoryFigures m;
  for (auto _ : state) {
    char exe[4096];
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (len <= 0) {
      state.SkipWithError("cannot find this program to start it again");
      return;
    }
    exe[len] = 0;
    const std::string cmd = std::string("'") + exe + "' --measure-memory " + std::to_string(peer) + " " + std::to_string(which);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p || std::fscanf(p, "%lf %lf %lf %lf", &m.arena, &m.mapped, &m.resident, &m.exact) != 4) {
      if (p) pclose(p);
      state.SkipWithError("the memory measurement in a fresh process failed");
      return;
    }
    if (pclose(p) != 0) {
      state.SkipWithError("the memory measurement in a fresh process failed");
      return;
    }
  }
  state.counters["arena_bytes"] = m.arena;
  state.counters["mapped_bytes"] = m.mapped;
  state.counters["heap_bytes"] = m.arena + m.mapped;
  state.counters["resident_bytes"] = m.resident;
  if (m.exact > 0) state.counters[peer == kEmbree ? "embree_counted_bytes" : "own_bytes"] = m.exact;
  state.counters["tris_per_chunk"] = double(totalTriangles(chunkSet(which))) / double(chunkSet(which).size());
  state.SetLabel(std::string(peerName(peer)) + "/" + setName(which) + ", per chunk, fresh process");
}

// ---------------------------------------------------------------------------------------------
// Queries

// Boxes the size of an item (0.8 to 1.2 units) around points of the surface, as a resting or
// falling body asks of its chunk; rays from above aimed at the ground; sweeps from above the ground.
struct Probe {
  std::size_t chunk;
  Vec3 a, b;  // box corners, or ray / sweep ends
};

std::vector<Probe> probes(const std::vector<Chunk>& set, int kind, float length) {
  std::vector<Probe> out;
  Rng rng{77};
  for (int i = 0; i < 1024; ++i) {
    const std::size_t ci = std::size_t(rng(0, float(set.size()) - 0.001f));
    const Chunk& c = set[ci];
    // The centre of a random triangle: on the surface, off its edges.
    const uint32_t* t = &c.indices[3 * std::size_t(rng(0, float(c.triangles()) - 0.001f))];
    const Vec3 p = (c.positions[t[0]] + c.positions[t[1]] + c.positions[t[2]]) * (1.0f / 3.0f);
    if (kind == 0) {
      const Vec3 h{rng(0.4f, 0.6f), rng(0.4f, 0.6f), rng(0.4f, 0.6f)};
      const Vec3 centre = p + Vec3{rng(-0.3f, 0.3f), rng(-0.3f, 0.3f), rng(-0.3f, 0.3f)};
      out.push_back({ci, centre - h, centre + h});
    } else {
      // From a point above the surface towards it and beyond: most cross the ground.
      const Vec3 from = p + Vec3{rng(-6, 6), rng(2, 8), rng(-6, 6)};
      const Vec3 d = (p - from).normalized();
      out.push_back({ci, from, from + d * length});
    }
  }
  return out;
}

struct CountTriangles : btTriangleCallback {
  std::size_t n = 0;
  void processTriangle(btVector3*, int, int) override { ++n; }
};

struct EmbreeBox {
  btVector3 lo, hi;
  const Chunk* chunk;
  std::size_t n = 0;
};
bool embreeBoxHit(RTCPointQueryFunctionArguments* args) {
  auto* q = static_cast<EmbreeBox*>(args->userPtr);
  const uint32_t* t = &q->chunk->indices[3 * std::size_t(args->primID)];
  for (int k = 0; k < 3; ++k) {
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < 3; ++j) {
      const Vec3& v = q->chunk->positions[t[j]];
      const float c = k == 0 ? v.x : (k == 1 ? v.y : v.z);
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    if (hi < q->lo[k] || lo > q->hi[k]) return false;
  }
  ++q->n;
  return false;
}

void BM_BoxQuery(benchmark::State& state) {
  const int peer = int(state.range(0)), which = int(state.range(1));
  const std::vector<Chunk>& set = chunkSet(which);
  const std::vector<Collider> all = buildAll(peer, set);
  const std::vector<Probe> ps = probes(set, 0, 0);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const Probe& p = ps[i++ & 1023];
    if (peer == kEmbree) {
      // A sphere round the box, each triangle then tested against the box itself.
      EmbreeBox q{toBt(p.a), toBt(p.b), &set[p.chunk]};
      const Vec3 c = (p.a + p.b) * 0.5f;
      RTCPointQuery query{c.x, c.y, c.z, 0, (p.b - p.a).length() * 0.5f};
      RTCPointQueryContext ctx;
      rtcInitPointQueryContext(&ctx);
      rtcPointQuery(all[p.chunk].scene, &query, &ctx, embreeBoxHit, &q);
      found += q.n;
    } else {
      CountTriangles cb;
      all[p.chunk].concave()->processAllTriangles(&cb, toBt(p.a), toBt(p.b));
      found += cb.n;
    }
  }
  state.counters["tris_per_query"] = double(found) / double(state.iterations());
  state.SetLabel(std::string(peerName(peer)) + "/" + setName(which));
}

struct NearestTriangle : btTriangleRaycastCallback {
  bool hit = false;
  NearestTriangle(const btVector3& a, const btVector3& b) : btTriangleRaycastCallback(a, b) {}
  btScalar reportHit(const btVector3&, btScalar f, int, int) override {
    hit = true;
    m_hitFraction = f;
    return f;
  }
};

void BM_Ray(benchmark::State& state) {
  const int peer = int(state.range(0)), which = int(state.range(1));
  const std::vector<Chunk>& set = chunkSet(which);
  const std::vector<Collider> all = buildAll(peer, set);
  const std::vector<Probe> ps = probes(set, 1, 30);
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Probe& p = ps[i++ & 1023];
    const btVector3 from = toBt(p.a), to = toBt(p.b);
    if (peer == kGrid) {
      btScalar f = 1;
      btVector3 n;
      hits += all[p.chunk].grid->impl().grid->raycast(from, to, f, n);
    } else if (peer == kEmbree) {
      RTCIntersectContext ctx;
      rtcInitIntersectContext(&ctx);
      RTCRayHit rh{};
      const Vec3 d = p.b - p.a;
      rh.ray = {p.a.x, p.a.y, p.a.z, 0, d.x, d.y, d.z, 0, 1, 0xFFFFFFFFu, 0, 0};
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(all[p.chunk].scene, &ctx, &rh);
      hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
    } else {
      NearestTriangle cb(from, to);
      all[p.chunk].bvh->performRaycast(&cb, from, to);
      hits += cb.hit;
    }
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
  state.SetLabel(std::string(peerName(peer)) + "/" + setName(which));
}

// Bullet's convex sweep of a capsule (the player's) against the chunk, through the same entry a
// character move's sweep takes after the broadphase. Embree has no sweep of a volume, so it is left out.
void BM_Sweep(benchmark::State& state) {
  const int peer = int(state.range(0)), which = int(state.range(1));
  const float length = float(state.range(2));
  const std::vector<Chunk>& set = chunkSet(which);
  const std::vector<Collider> all = buildAll(peer, set);
  const std::vector<Probe> ps = probes(set, 1, length);
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const Collider& c : all) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(c.grid ? c.grid->impl().bullet() : static_cast<btCollisionShape*>(c.bvh.get()));
    o->getWorldTransform().setIdentity();
    objects.push_back(std::move(o));
  }
  btCapsuleShape capsule(0.4f, 1.0f);
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Probe& p = ps[i++ & 1023];
    btTransform a, b;
    a.setIdentity();
    b.setIdentity();
    a.setOrigin(toBt(p.a));
    b.setOrigin(toBt(p.b));
    btCollisionWorld::ClosestConvexResultCallback cb(a.getOrigin(), b.getOrigin());
    // Only the probe's own chunk, so every peer answers the same question.
    btTransform id;
    id.setIdentity();
    btCollisionWorld::objectQuerySingle(&capsule, a, b, objects[p.chunk].get(), objects[p.chunk]->getCollisionShape(), id, cb, 0);
    hits += cb.hasHit();
  }
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
  state.SetLabel(std::string(peerName(peer)) + "/" + setName(which) + "/" + std::to_string(int(length)) + " units");
}

void peersAndSets(benchmark::internal::Benchmark* b, int peers) {
  for (int s = 0; s < 2; ++s)
    for (int p = 0; p < peers; ++p) b->Args({p, s});
}

BENCHMARK(BM_Memory)->Apply([](auto* b) { peersAndSets(b, 4); })->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Apply([](auto* b) { peersAndSets(b, 4); })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxQuery)->Apply([](auto* b) { peersAndSets(b, 4); });
BENCHMARK(BM_Ray)->Apply([](auto* b) { peersAndSets(b, 4); });
BENCHMARK(BM_Sweep)->Apply([](auto* b) {
  for (int len : {1, 16})
    for (int s = 0; s < 2; ++s)
      for (int p = 0; p < 3; ++p) b->Args({p, s, len});
});

// ---------------------------------------------------------------------------------------------
// Resting bodies

// Items lying still, 40 to a row 1.1 units apart inside the backyard's edges; a third frozen in place without gravity, as
// buried ores are. Ours through the game's world; the peer is a bare Bullet world of the same
// bodies on the floor with Bullet's own sleeping. All settle first (4 s, 20 s on the chunks), so
// what is timed is their resting state.
void restingItems(int n, const std::function<void(int, Vec3, bool, bool)>& add) {
  for (int i = 0; i < n; ++i) {
    const Vec3 at{float(i % 40) * 1.1f - 22, 0.4f, float(i / 40) * 1.1f - 22};
    add(i, at, i % 2 == 1, i % 3 == 0);
  }
}

// Arg 1: 0 on a flat floor, 1 on the backyard's dug chunk meshes (items dropped onto the surface).
void BM_StepResting(benchmark::State& state) {
  const int n = int(state.range(0));
  const bool chunks = state.range(1) != 0;
  World world;
  std::vector<ShapeRef> ground;
  if (chunks) {
    // The items spread over 48 x 48 units, as the backyard's chunks do.
    for (const Chunk& c : chunkSet(0)) {
      ground.push_back(Shape::meshView(nullptr, c.positions.data(), c.vertexCount(), sizeof(Vec3), c.indices));
      world.createBody({.shape = ground.back(), .position = {-24, -22, -24}, .user = 1});
    }
    // Walls round the region, as the garden fence keeps items in the game.
    for (const Vec3 at : {Vec3{-24.5f, 0, 0}, Vec3{24.5f, 0, 0}})
      world.createBody({.shape = Shape::box({0.5f, 30, 25}), .position = at, .user = 2});
    for (const Vec3 at : {Vec3{0, 0, -24.5f}, Vec3{0, 0, 24.5f}})
      world.createBody({.shape = Shape::box({25, 30, 0.5f}), .position = at, .user = 2});
    world.syncTransforms();
  } else {
    world.createBody({.shape = Shape::box({60, 0.5f, 60}), .position = {0, -0.5f, 0}, .user = 1});
  }
  ShapeRef box = Shape::box({0.4f, 0.4f, 0.4f}), ball = Shape::sphere(0.4f);
  std::vector<BodyId> items;
  restingItems(n, [&](int i, Vec3 at, bool isBox, bool frozen) {
    if (chunks) {
      const auto hit = world.raycast({at.x, 20, at.z}, {0, -1, 0}, 40);
      at.y = hit ? hit->point.y + 0.45f : 0.4f;
    }
    items.push_back(world.createBody({.shape = isBox ? box : ball, .motion = Motion::Dynamic, .position = at,
                                      .useGravity = !frozen, .freeze = frozen ? FreezeAll : FreezeNone,
                                      .user = uint64_t(10 + i)}));
  });
  for (int i = 0; i < (chunks ? 1200 : 240); ++i) world.step(1.0f / 60.0f);
  for (auto _ : state) benchmark::DoNotOptimize(world.step(1.0f / 60.0f));
  // Items that rolled into a hollow together keep one another awake until the last one stops.
  int asleep = 0;
  for (BodyId b : items) asleep += world.isSleeping(b);
  state.counters["asleep"] = double(asleep) / double(n);
  state.counters["per_body"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
  state.SetLabel(chunks ? "on the dug backyard's chunk meshes" : "on a flat floor");
}
BENCHMARK(BM_StepResting)->ArgsProduct({{400, 1600}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_StepRestingBullet(benchmark::State& state) {
  const int n = int(state.range(0));
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity({0, -9.81f, 0});
  btBoxShape floor({60, 0.5f, 60}), box({0.4f, 0.4f, 0.4f});
  btSphereShape ball(0.4f);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  auto add = [&](btCollisionShape* s, float mass, Vec3 at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) s->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, s, inertia);
    info.m_startWorldTransform.setIdentity();
    info.m_startWorldTransform.setOrigin(toBt(at));
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  };
  add(&floor, 0, {0, -0.5f, 0});
  restingItems(n, [&](int, Vec3 at, bool isBox, bool frozen) {
    btRigidBody* b = add(isBox ? static_cast<btCollisionShape*>(&box) : &ball, 1, at);
    if (frozen) {
      b->setLinearFactor({0, 0, 0});
      b->setAngularFactor({0, 0, 0});
      b->setGravity({0, 0, 0});
    }
  });
  for (int i = 0; i < 240; ++i) world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
  for (auto _ : state) world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
  state.counters["per_body"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
  for (auto& b : bodies) world.removeRigidBody(b.get());
}
BENCHMARK(BM_StepRestingBullet)->Arg(400)->Arg(1600)->Unit(benchmark::kMicrosecond);

// The main thread's share of a chunk rebuild: swapping a prebuilt shape into its body.
void BM_SwapChunkShape(benchmark::State& state) {
  World world;
  const testing::Mesh a = testing::duggedGround(40), b = testing::duggedGround(41);
  ShapeRef sa = Shape::mesh(a.vertices, a.indices), sb = Shape::mesh(b.vertices, b.indices);
  BodyId chunk = world.createBody({.shape = sa, .user = 1});
  for (int i = 0; i < 50; ++i)
    world.createBody({.shape = Shape::sphere(0.4f), .motion = Motion::Dynamic, .position = {float(i % 10) * 2.5f, 3, float(i / 10) * 2.5f},
                      .user = uint64_t(10 + i)});
  bool flip = false;
  for (auto _ : state) {
    world.setShape(chunk, (flip = !flip) ? sb : sa);
    world.syncTransforms();
  }
}
BENCHMARK(BM_SwapChunkShape)->Unit(benchmark::kMicrosecond);

void BM_CharacterMove(benchmark::State& state) {
  World world;
  const testing::Mesh m = testing::bumpySheet(40, 1.0f);
  world.createBody({.shape = Shape::mesh(m.vertices, m.indices), .position = {-20, 0, -20}, .user = 1});
  BodyId player = world.createCharacter({.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}, .position = {0, 4, 0}, .user = 2});
  for (int i = 0; i < 60; ++i) world.move(player, {0, -0.2f, 0});
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    world.move(player, Vec3{std::cos(t), -0.3f, std::sin(t)} * (1.0f / 60.0f) * 4.0f);
  }
}
BENCHMARK(BM_CharacterMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--measure-memory") == 0) {
    const MemoryFigures m = measureMemory(std::atoi(argv[2]), std::atoi(argv[3]));
    std::printf("%.0f %.0f %.0f %.0f\n", m.arena, m.mapped, m.resident, m.exact);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
