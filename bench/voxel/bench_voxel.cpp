// Voxel kit benchmarks: the chunk mesher against OpenVDB's mesher on the same surface, the time
// from a queued edit to its mesh and collider being shown, and memory per chunk.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/common/dug_backyard.h"
#include "engine/voxel/voxel_kit.h"

#ifdef TARN_BENCH_PHYSICS
#include "engine/physics/shape.h"
#endif
#ifdef TARN_BENCH_RUNTIME
#include "engine/core/engine.h"
#include "engine/physics/physics_system.h"
#include "engine/terrain/heightfield.h"
#include "platform/physics.h"
#include "platform/terrain.h"
#include "platform/voxel.h"
#endif
#include <openvdb/openvdb.h>
#include <openvdb/tools/Prune.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/global_control.h>

namespace {

using namespace tarn;
using namespace tarn::voxel;

// The backyard: 48 x 32 x 48 world units in 3 x 2 x 3 chunks of 32 cells at 0.5.
using bench::backyardHeight;
using bench::digAt;
using bench::Rng;
GridConfig backyard() { return bench::backyardGrid(); }

// TARN_BENCH_SHORT=1 (the test suite's run) plays two strokes where a full run plays ten.
int strokes() {
  const char* s = std::getenv("TARN_BENCH_SHORT");
  return s && std::string(s) == "1" ? 2 : 10;
}

// The chunks left by the scripted session (bench/common/dug_backyard.h).
struct Recorded {
  std::unique_ptr<VoxelGrid> grid;
  std::vector<std::unique_ptr<MeshBlock>> blocks;
};

const Recorded& recorded() {
  static const Recorded r = [] {
    Recorded rec;
    rec.grid = std::make_unique<VoxelGrid>(backyard());
    VoxelGrid& g = *rec.grid;
    bench::digScriptedSession(g);
    for (int i = 0; i < g.chunkCount(); ++i) {
      auto b = std::make_unique<MeshBlock>();
      g.gather(g.chunkAt(i), *b);
      if (b->hasInside && b->hasOutside) rec.blocks.push_back(std::move(b));
    }
    return rec;
  }();
  return r;
}

// Keeps the calling thread on the core it is running on, for a fair one-core comparison.
class PinToOneCore {
 public:
  PinToOneCore() {
    pthread_getaffinity_np(pthread_self(), sizeof(old_), &old_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
  }
  ~PinToOneCore() { pthread_setaffinity_np(pthread_self(), sizeof(old_), &old_); }

 private:
  cpu_set_t old_{};
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// --- Comparing surfaces: the union of every chunk's triangles, welded by exact position.

struct Soup {
  std::vector<Vec3> points;
  std::vector<std::array<std::uint32_t, 3>> tris;
};

double triangleArea(Vec3 a, Vec3 b, Vec3 c) { return 0.5 * static_cast<double>(cross(b - a, c - a).length()); }

double area(const Soup& s) {
  double sum = 0;
  for (const auto& t : s.tris) sum += triangleArea(s.points[t[0]], s.points[t[1]], s.points[t[2]]);
  return sum;
}

// Edges not shared by exactly two opposite triangles, away from the grid's outer faces (where
// both meshers leave the surface open).
std::size_t openEdges(const Soup& s, const VoxelGrid& g) {
  std::map<std::tuple<float, float, float>, int> ids;
  std::vector<int> idOf(s.points.size());
  std::vector<Vec3> pos;
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const Vec3 p = s.points[i];
    auto [it, fresh] = ids.emplace(std::tuple{p.x, p.y, p.z}, static_cast<int>(pos.size()));
    if (fresh) pos.push_back(p);
    idOf[i] = it->second;
  }
  std::map<std::pair<int, int>, int> directed;
  for (const auto& t : s.tris) {
    const int v[3] = {idOf[t[0]], idOf[t[1]], idOf[t[2]]};
    if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;  // collapsed: no area, no edges
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  const Vec3 hi = g.samplePosition(g.sampleCount()[0] - 1, g.sampleCount()[1] - 1, g.sampleCount()[2] - 1);
  const float cs = g.config().cellSize;
  auto nearBorder = [&](Vec3 p) {
    return p.x < cs * 2 || p.z < cs * 2 || p.y < cs * 2 || p.x > hi.x - cs * 2 || p.z > hi.z - cs * 2 ||
           p.y > hi.y - cs * 2;
  };
  std::size_t bad = 0;
  for (const auto& [e, n] : directed) {
    auto r = directed.find({e.second, e.first});
    if ((n != 1 || r == directed.end() || r->second != 1) && !nearBorder(pos[static_cast<std::size_t>(e.first)]))
      ++bad;
  }
  return bad;
}

// Closest point of a triangle to p, by the region of the triangle's plane p projects into.
Vec3 closestOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = p - b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Distance of every point of `from` to the nearest triangle of `to`, in cells; points with no
// triangle within `reach` cells count as `reach`. Points near the grid's outer faces are left out.
void distanceToOther(const Soup& from, const Soup& to, const VoxelGrid& g, double& meanCells, double& maxCells) {
  const float cs = g.config().cellSize, reach = 2.0f, bucket = 2.0f * cs;
  std::map<std::tuple<int, int, int>, std::vector<std::uint32_t>> buckets;
  auto key = [&](Vec3 p) {
    return std::tuple{static_cast<int>(std::floor(p.x / bucket)), static_cast<int>(std::floor(p.y / bucket)),
                      static_cast<int>(std::floor(p.z / bucket))};
  };
  for (std::uint32_t t = 0; t < to.tris.size(); ++t) {
    Vec3 lo = to.points[to.tris[t][0]], hi = lo;
    for (int k = 1; k < 3; ++k) {
      const Vec3 q = to.points[to.tris[t][static_cast<std::size_t>(k)]];
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    const auto [x0, y0, z0] = key(lo);
    const auto [x1, y1, z1] = key(hi);
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) buckets[{x, y, z}].push_back(t);
  }
  const Vec3 top = g.samplePosition(g.sampleCount()[0] - 1, g.sampleCount()[1] - 1, g.sampleCount()[2] - 1);
  double sum = 0;
  std::size_t n = 0;
  maxCells = 0;
  for (const Vec3 p : from.points) {
    if (p.x < cs * 3 || p.y < cs * 3 || p.z < cs * 3 || p.x > top.x - cs * 3 || p.y > top.y - cs * 3 ||
        p.z > top.z - cs * 3)
      continue;
    float best = reach * cs;
    const auto [kx, ky, kz] = key(p);
    for (int z = kz - 1; z <= kz + 1; ++z)
      for (int y = ky - 1; y <= ky + 1; ++y)
        for (int x = kx - 1; x <= kx + 1; ++x) {
          auto it = buckets.find({x, y, z});
          if (it == buckets.end()) continue;
          for (std::uint32_t t : it->second) {
            const auto& tri = to.tris[t];
            const Vec3 q = closestOnTriangle(p, to.points[tri[0]], to.points[tri[1]], to.points[tri[2]]);
            best = std::min(best, (p - q).length());
          }
        }
    sum += best / cs;
    maxCells = std::max(maxCells, static_cast<double>(best / cs));
    ++n;
  }
  meanCells = n ? sum / static_cast<double>(n) : 0;
}

// OpenVDB's input for one chunk: a narrow band of 3 voxels around the surface (beyond it only the
// sign, as inactive values), pruned to tiles, over the chunk's block with its apron (one sample
// below, two above, as our mesher reads), and a surface mask of the cells the chunk owns. Both
// meshers then cover the same cells, and a cell on a border is meshed by one chunk only, from the
// same samples on either side.
constexpr float kVdbBandCells = 3.0f;

struct VdbChunk {
  openvdb::FloatGrid::Ptr grid;
  openvdb::BoolGrid::Ptr ownCells;
};

VdbChunk vdbChunk(const MeshBlock& b) {
  const float cs = b.cellSize, band = kVdbBandCells * cs;
  VdbChunk c;
  c.grid = openvdb::FloatGrid::create(band);
  c.grid->setTransform(openvdb::math::Transform::createLinearTransform(cs));
  c.grid->transform().postTranslate(openvdb::Vec3d(b.gridOrigin.x, b.gridOrigin.y, b.gridOrigin.z));
  c.grid->setGridClass(openvdb::GRID_LEVEL_SET);
  c.ownCells = openvdb::BoolGrid::create(false);
  c.ownCells->setTransform(c.grid->transform().copy());
  auto acc = c.grid->getAccessor();
  auto own = c.ownCells->getAccessor();
  for (int z = 0; z < MeshBlock::kSide; ++z)
    for (int y = 0; y < MeshBlock::kSide; ++y)
      for (int x = 0; x < MeshBlock::kSide; ++x) {
        const openvdb::Coord ijk(b.base[0] + x, b.base[1] + y, b.base[2] + z);
        const float d = b.distance[static_cast<std::size_t>(MeshBlock::index(x, y, z))];
        // Outside the band only the sign is kept, as an inactive value.
        if (std::fabs(d) < band)
          acc.setValue(ijk, d);
        else
          acc.setValueOff(ijk, d < 0 ? -band : band);
        if (x >= 1 && y >= 1 && z >= 1 && x < b.cellHi[0] && y < b.cellHi[1] && z < b.cellHi[2]) own.setValue(ijk, true);
      }
  openvdb::tools::pruneLevelSet(c.grid->tree());
  return c;
}

// Appends the mesher's output to a soup: quads split into two triangles.
std::size_t appendVdb(openvdb::tools::VolumeToMesh& m, Soup* soup) {
  std::size_t tris = 0;
  const auto base = static_cast<std::uint32_t>(soup ? soup->points.size() : 0);
  if (soup)
    for (std::size_t i = 0; i < m.pointListSize(); ++i) {
      const openvdb::Vec3s& p = m.pointList()[i];
      soup->points.push_back({p.x(), p.y(), p.z()});
    }
  for (std::size_t i = 0; i < m.polygonPoolListSize(); ++i) {
    const openvdb::tools::PolygonPool& pool = m.polygonPoolList()[i];
    tris += pool.numTriangles() + 2 * pool.numQuads();
    if (!soup) continue;
    for (std::size_t q = 0; q < pool.numQuads(); ++q) {
      const openvdb::Vec4I& v = pool.quad(q);
      soup->tris.push_back({base + v[0], base + v[1], base + v[2]});
      soup->tris.push_back({base + v[0], base + v[2], base + v[3]});
    }
    for (std::size_t t = 0; t < pool.numTriangles(); ++t) {
      const openvdb::Vec3I& v = pool.triangle(t);
      soup->tris.push_back({base + v[0], base + v[1], base + v[2]});
    }
  }
  return tris;
}

// Both meshers over every chunk of the recorded grid, compared outside any timing.
struct Comparison {
  Soup ours, vdb;
  double oursArea = 0, vdbArea = 0;
  std::size_t oursOpen = 0, vdbOpen = 0;
  double oursToVdbMean = 0, oursToVdbMax = 0, vdbToOursMean = 0, vdbToOursMax = 0;
  std::string failure;  // empty when the two surfaces agree within the limits
};

const Comparison& comparison() {
  static const Comparison c = [] {
    openvdb::initialize();
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    const Recorded& rec = recorded();
    const VoxelGrid& g = *rec.grid;
    Comparison r;
    ChunkMesher mesher;
    ChunkMesh m;
    auto block = std::make_unique<MeshBlock>();
    for (int i = 0; i < g.chunkCount(); ++i) {
      g.gather(g.chunkAt(i), *block);
      mesher.mesh(*block, m);
      const auto base = static_cast<std::uint32_t>(r.ours.points.size());
      for (const Vertex& v : m.vertices) r.ours.points.push_back(v.position);
      for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
        r.ours.tris.push_back({base + m.indices[t], base + m.indices[t + 1], base + m.indices[t + 2]});
      if (!block->hasInside || !block->hasOutside) continue;
      const VdbChunk vc = vdbChunk(*block);
      openvdb::tools::VolumeToMesh vm(0.0, 0.0);
      vm.setSurfaceMask(vc.ownCells);
      vm(*vc.grid);
      appendVdb(vm, &r.vdb);
    }
    r.oursArea = area(r.ours);
    r.vdbArea = area(r.vdb);
    r.oursOpen = openEdges(r.ours, g);
    r.vdbOpen = openEdges(r.vdb, g);
    distanceToOther(r.ours, r.vdb, g, r.oursToVdbMean, r.oursToVdbMax);
    distanceToOther(r.vdb, r.ours, g, r.vdbToOursMean, r.vdbToOursMax);
    const double triRatio = static_cast<double>(r.vdb.tris.size()) / static_cast<double>(std::max<std::size_t>(r.ours.tris.size(), 1));
    const double areaRatio = r.vdbArea / std::max(r.oursArea, 1e-9);
    char msg[256] = "";
    if (std::fabs(triRatio - 1) > 0.02 || std::fabs(areaRatio - 1) > 0.02 || r.oursOpen || r.vdbOpen)
      std::snprintf(msg, sizeof msg,
                    "the meshers do not emit the same surface: triangles %zu against %zu, area %.1f against %.1f, "
                    "open edges %zu and %zu",
                    r.ours.tris.size(), r.vdb.tris.size(), r.oursArea, r.vdbArea, r.oursOpen, r.vdbOpen);
    r.failure = msg;
    return r;
  }();
  return c;
}

void reportSurface(benchmark::State& state, const Soup& own, double ownArea, std::size_t open, double toOtherMean,
                   double toOtherMax) {
  const Comparison& c = comparison();
  state.counters["tris_total"] = static_cast<double>(own.tris.size());
  state.counters["area"] = ownArea;
  state.counters["open_edges"] = static_cast<double>(open);
  state.counters["to_other_mean_cells"] = toOtherMean;
  state.counters["to_other_max_cells"] = toOtherMax;
  if (!c.failure.empty()) state.SkipWithError(c.failure.c_str());
}

void BM_Mesher_Ours(benchmark::State& state) {
  const Recorded& rec = recorded();
  const Comparison& cmp = comparison();
  PinToOneCore pin;
  ChunkMesher mesher;
  ChunkMesh out;
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const auto& b : rec.blocks) {
      mesher.mesh(*b, out);
      triangles += out.triangleCount();
      benchmark::DoNotOptimize(out.indices.data());
    }
  }
  const double n = static_cast<double>(rec.blocks.size());
  state.counters["chunks"] = n;
  state.counters["tris_per_chunk"] = static_cast<double>(triangles) / n;
  state.counters["per_chunk"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  reportSurface(state, cmp.ours, cmp.oursArea, cmp.oursOpen, cmp.oursToVdbMean, cmp.oursToVdbMax);
}
BENCHMARK(BM_Mesher_Ours)->Unit(benchmark::kMicrosecond);

// OpenVDB on one thread, on the same chunks: the narrow band's grid is built outside the timing
// (the game's grid would have to be kept that way), the meshing inside it.
void BM_Mesher_OpenVDB(benchmark::State& state) {
  const Recorded& rec = recorded();
  const Comparison& cmp = comparison();
  std::vector<VdbChunk> chunks;
  for (const auto& b : rec.blocks) chunks.push_back(vdbChunk(*b));
  PinToOneCore pin;
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const VdbChunk& c : chunks) {
      openvdb::tools::VolumeToMesh mesher(0.0, 0.0);
      mesher.setSurfaceMask(c.ownCells);
      mesher(*c.grid);
      triangles += appendVdb(mesher, nullptr);
      benchmark::DoNotOptimize(mesher.pointList().get());
    }
  }
  const double n = static_cast<double>(chunks.size());
  state.counters["chunks"] = n;
  state.counters["tris_per_chunk"] = static_cast<double>(triangles) / n;
  state.counters["per_chunk"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  reportSurface(state, cmp.vdb, cmp.vdbArea, cmp.vdbOpen, cmp.vdbToOursMean, cmp.vdbToOursMax);
}
BENCHMARK(BM_Mesher_OpenVDB)->Unit(benchmark::kMicrosecond);

ColliderBuilder colliderBuilder() {
#ifdef TARN_BENCH_PHYSICS
  // As the game builds them: from the mesh's own vertices, read in place.
  return [](const ChunkMesh& m) -> std::shared_ptr<void> {
    return phys::Shape::toOpaque(
        phys::Shape::mesh(&m.vertices.data()->position, m.vertices.size(), sizeof(Vertex), m.indices));
  };
#else
  return {};
#endif
}

// A 0.6 s stroke at 60 frames a second, one edit a frame at the ray's hit, size 4, opacity 0.5;
// with arg 1 a size-10 crater edit every frame as well (the most the game asks for in a frame).
// Main-thread voxel work is swap() at the start of the frame plus the editAsync() calls.
void BM_EditToVisible(benchmark::State& state) {
  const bool crater = state.range(0) != 0;
  KitConfig c;
  c.grid = backyard();
  c.colliderBuilder = colliderBuilder();
  VoxelKit kit(c);
  kit.fill(heightField(backyardHeight));
  std::vector<double> mainMs, latency, swapMs, editMsAll;
  int refused = 0, made = 0;
  int frame = 0;
  Rng rng{77};
  using clock = std::chrono::steady_clock;
  const auto frameTime = std::chrono::nanoseconds(16'666'667);
  for (auto _ : state) {
    for (int stroke = 0; stroke < strokes(); ++stroke) {
      const Vec3 target{rng(8, 40), 22, rng(8, 40)};
      const float a = rng(0, 6.283f);
      const Vec3 cam{target.x + 5 * std::cos(a), 27, target.z + 5 * std::sin(a)};
      const Vec3 stick{rng(8, 40), 22, rng(8, 40)};
      std::optional<Vec3> stickAt;
      const int strokeFrames = 36;
      for (int f = 0; f < strokeFrames + 6; ++f, ++frame) {
        const auto start = clock::now();
        kit.swap();
        const auto swapped = clock::now();
        double work = std::chrono::duration<double, std::milli>(swapped - start).count();
        swapMs.push_back(work);
        if (f < strokeFrames) {
          // The ray is the physics engine's work, so it stays out of the figure.
          auto hit = kit.raycastField(cam, target - cam, 60.0f);
          // The crater is carved at the stick, which lies where it landed.
          std::optional<Vec3> stickHit;
          if (crater && f == 0) stickAt = kit.raycastField({stick.x, 31, stick.z}, {0, -1, 0}, 40.0f);
          if (crater) stickHit = stickAt;
          const auto t0 = clock::now();
          const int madeIn = frame;
          auto done = [&latency, &frame, madeIn](bool) { latency.push_back(frame - madeIn); };
          if (hit) {
            ++made;
            if (!kit.editAsync(digAt(*hit, 4.0f), done)) ++refused;
          }
          if (stickHit) {
            ++made;
            if (!kit.editAsync(digAt(*stickHit, 10.0f), done)) ++refused;
          }
          const double editMs = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
          editMsAll.push_back(editMs);
          work += editMs;
        }
        mainMs.push_back(work);
        std::this_thread::sleep_until(start + frameTime);
      }
    }
    kit.flush();
  }
  state.counters["workers"] = kit.workerCount();
  state.counters["frames"] = static_cast<double>(mainMs.size());
  state.counters["edits"] = static_cast<double>(latency.size());
  state.counters["refused"] = refused;
  state.counters["made"] = made;
  state.counters["main_ms_p50"] = percentile(mainMs, 0.50);
  state.counters["main_ms_p99"] = percentile(mainMs, 0.99);
  state.counters["main_ms_max"] = percentile(mainMs, 1.0);
  state.counters["swap_ms_p99"] = percentile(swapMs, 0.99);
  state.counters["swap_ms_max"] = percentile(swapMs, 1.0);
  state.counters["edit_ms_p99"] = percentile(editMsAll, 0.99);
  state.counters["edit_ms_max"] = percentile(editMsAll, 1.0);
  state.counters["visible_frames_p95"] = percentile(latency, 0.95);
  state.counters["visible_frames_p99"] = percentile(latency, 0.99);
  state.counters["visible_frames_max"] = percentile(latency, 1.0);
#ifdef TARN_BENCH_PHYSICS
  state.counters["real_colliders"] = 1;
#else
  state.counters["real_colliders"] = 0;
#endif
}
BENCHMARK(BM_EditToVisible)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef TARN_BENCH_RUNTIME
// The same stroke through the VoxelRuntime component in a running engine with physics: the
// ray is the engine's, and the figure is the whole frame (the swap from the main-thread queue,
// the colliders' reshape in the physics world, the fixed step) plus the EditAsync call.
// With arg 0 the same frames run without edits, for the engine's own share of the frame.
void BM_EditToVisibleInEngine(benchmark::State& state) {
  const bool digging = state.range(0) != 0;
  Engine engine;
  engine.addSystem<PhysicsSystem>(engine);
  engine.setBuildList({{"Play", [] {
                          GameObject& ground = Objects::Create("Terrain");
                          ground.setTag("ground");
                          std::vector<float> heights(25 * 25);
                          for (int z = 0; z < 25; ++z)
                            for (int x = 0; x < 25; ++x)
                              heights[static_cast<std::size_t>(z * 25 + x)] = backyardHeight(float(x) * 2, float(z) * 2);
                          auto* t = ground.AddComponent<Terrain>();
                          t->data = std::make_shared<terrain::Heightfield>(terrain::HeightfieldDesc{
                              .samplesX = 25, .samplesZ = 25, .spacingX = 2, .spacingZ = 2, .heights = heights});
                          ground.AddComponent<TerrainCollider>();
                          Objects::Create("VoxelRoot", &ground).AddComponent<VoxelRuntime>();
                        }}});
  engine.loadNow("Play");
  VoxelRuntime* kit = FindObjectOfType<VoxelRuntime>();
  std::vector<double> frameMs, latency;
  int refused = 0, frame = 0;
  Rng rng{77};
  using clock = std::chrono::steady_clock;
  const auto frameTime = std::chrono::nanoseconds(16'666'667);
  for (auto _ : state) {
    for (int stroke = 0; stroke < strokes(); ++stroke) {
      const Vec3 target{rng(8, 40), 22, rng(8, 40)};
      const float a = rng(0, 6.283f);
      const Vec3 cam{target.x + 5 * std::cos(a), 27, target.z + 5 * std::sin(a)};
      for (int f = 0; f < 42; ++f, ++frame) {
        const auto start = clock::now();
        engine.step(1.0f / 60.0f);
        double work = std::chrono::duration<double, std::milli>(clock::now() - start).count();
        RaycastHit hit;
        if (digging && f < 36 && Physics::Raycast(cam, (target - cam).normalized(), hit, 60.0f)) {
          const auto t0 = clock::now();
          const int madeIn = frame;
          if (!kit->EditAsync(hit.point, BrushShape::Sphere, EditAction::Dig, 0, 0.5f, 4, 8, false, false,
                              [&latency, &frame, madeIn](bool) { latency.push_back(frame - madeIn); }))
            ++refused;
          work += std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        }
        frameMs.push_back(work);
        std::this_thread::sleep_until(start + frameTime);
      }
    }
  }
  state.counters["edits"] = static_cast<double>(latency.size());
  state.counters["refused"] = refused;
  state.counters["frame_ms_p50"] = percentile(frameMs, 0.50);
  state.counters["frame_ms_p99"] = percentile(frameMs, 0.99);
  state.counters["frame_ms_max"] = percentile(frameMs, 1.0);
  state.counters["visible_frames_p95"] = percentile(latency, 0.95);
  state.counters["visible_frames_p99"] = percentile(latency, 0.99);
  state.counters["visible_frames_max"] = percentile(latency, 1.0);
}
BENCHMARK(BM_EditToVisibleInEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// The immediate edit: apply and remesh on the caller (what editAsynchronously = false costs),
// with the game's colliders or without any (the kit's own share). Page faults per edit count
// the whole process after a warm-up of 50 edits.
void BM_ImmediateEdit(benchmark::State& state) {
  KitConfig c;
  c.grid = backyard();
  c.workers = 0;
  if (state.range(1)) c.colliderBuilder = colliderBuilder();
  VoxelKit kit(c);
  kit.fill(heightField(backyardHeight));
  Rng rng{5};
  auto editOnce = [&] {
    const Vec3 at{rng(6, 42), 22, rng(6, 42)};
    auto hit = kit.raycastField({at.x, 31, at.z}, {0, -1, 0}, 40.0f);
    if (hit) kit.edit(digAt(*hit, static_cast<float>(state.range(0))));
  };
  for (int i = 0; i < 50; ++i) editOnce();
  const long faults0 = minorFaults();
  for (auto _ : state) editOnce();
  state.counters["faults_per_edit"] = double(minorFaults() - faults0) / double(state.iterations());
  state.SetLabel(state.range(1) ? "with colliders" : "without colliders");
}
BENCHMARK(BM_ImmediateEdit)
    ->ArgNames({"size", "collider"})
    ->Args({4, 1})
    ->Args({10, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMicrosecond);

// The cave's load: its field filled into 2 x 2 x 2 chunks and meshed, by the main thread as
// before (arg 0) or by the workers while it waits (arg 1). The workers follow the affinity.
void BM_CaveFill(benchmark::State& state) {
  const bool onWorkers = state.range(0) != 0;
  KitConfig c;
  c.grid = GridConfig{Vec3{}, 0.5f, 2, 2, 2};
  VoxelKit kit(c);
  const auto field = caveField({0.5f, 0.5f, 0.5f}, {31.0f, 31.0f, 31.0f}, 7);
  const auto texture = [](Vec3, float d) { return d > -2.0f ? 0 : 1; };
  double mainCpu = 0;
  for (auto _ : state) {
    rusage a{}, b{};
    getrusage(RUSAGE_THREAD, &a);
    kit.fill(field, texture, onWorkers);
    getrusage(RUSAGE_THREAD, &b);
    mainCpu += double(b.ru_utime.tv_sec - a.ru_utime.tv_sec) * 1e3 + double(b.ru_utime.tv_usec - a.ru_utime.tv_usec) * 1e-3 +
               double(b.ru_stime.tv_sec - a.ru_stime.tv_sec) * 1e3 + double(b.ru_stime.tv_usec - a.ru_stime.tv_usec) * 1e-3;
  }
  state.counters["workers"] = kit.workerCount();
  state.counters["main_cpu_ms"] = mainCpu / double(state.iterations());
  state.SetLabel(onWorkers ? "filled on the workers" : "filled on the main thread");
}
BENCHMARK(BM_CaveFill)->ArgName("on_workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes per chunk with a surface: samples, shown mesh and collider (heap growth while building).
void BM_MemoryPerChunk(benchmark::State& state) {
  const Recorded& rec = recorded();
  ChunkMesher mesher;
  std::vector<ChunkMesh> meshes(rec.blocks.size());
  std::vector<std::shared_ptr<void>> colliders;
  double meshBytes = 0, maxMesh = 0, colliderBytes = 0;
  for (auto _ : state) {
    ChunkMesh scratch;
    for (std::size_t i = 0; i < rec.blocks.size(); ++i) {
      mesher.mesh(*rec.blocks[i], scratch);
      meshes[i].vertices.assign(scratch.vertices.begin(), scratch.vertices.end());
      meshes[i].indices.assign(scratch.indices.begin(), scratch.indices.end());
      meshBytes += static_cast<double>(meshes[i].bytes());
      maxMesh = std::max(maxMesh, static_cast<double>(meshes[i].bytes()));
    }
    if (auto build = colliderBuilder()) {
      // Large blocks are mapped on their own and not counted in the arena's figure.
      auto inUse = [] {
        const struct mallinfo2 mi = mallinfo2();
        return static_cast<double>(mi.uordblks + mi.hblkhd);
      };
      const double before = inUse();
      for (const ChunkMesh& m : meshes) colliders.push_back(build(m));
      colliderBytes = inUse() - before;
    }
  }
  const double n = static_cast<double>(rec.blocks.size());
  state.counters["grid_bytes"] = static_cast<double>(VoxelGrid::chunkBytes());
  state.counters["mesh_bytes_avg"] = meshBytes / n;
  state.counters["mesh_bytes_max"] = maxMesh;
  state.counters["collider_bytes_avg"] = colliderBytes / n;
}
BENCHMARK(BM_MemoryPerChunk)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
