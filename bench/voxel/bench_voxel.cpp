// Voxel kit benchmarks: the chunk mesher (against OpenVDB's mesher when it is installed), the
// time from a queued edit to its mesh and collider being shown, and memory per chunk.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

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
#ifdef TARN_BENCH_OPENVDB
#include <openvdb/openvdb.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/global_control.h>
#endif

namespace {

using namespace tarn;
using namespace tarn::voxel;

// The backyard: 48 x 32 x 48 world units in 3 x 2 x 3 chunks of 32 cells at 0.5.
GridConfig backyard() { return GridConfig{Vec3{}, 0.5f, 3, 2, 3}; }
float backyardHeight(float x, float z) { return 22.0f + 1.5f * std::sin(x * 0.3f) * std::cos(z * 0.25f); }

struct Rng {
  std::uint32_t s;
  float operator()(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

EditParams digAt(Vec3 p, float size) {
  EditParams e;
  e.position = p;
  e.size = size;
  e.opacity = 0.5f;
  return e;
}

// The chunks left by a scripted session: shovel strokes aimed from a standing camera, each one
// edit a frame at the ray's hit, and three dynamite craters.
struct Recorded {
  std::unique_ptr<VoxelGrid> grid;
  std::vector<std::unique_ptr<MeshBlock>> blocks;
};

const Recorded& recorded() {
  static const Recorded r = [] {
    Recorded rec;
    rec.grid = std::make_unique<VoxelGrid>(backyard());
    VoxelGrid& g = *rec.grid;
    g.fill(heightField(backyardHeight), [](Vec3 p, float) { return p.y < 16.0f ? 1 : 0; });
    Rng rng{2024};
    std::vector<ChunkCoord> touched;
    for (int stroke = 0; stroke < 40; ++stroke) {
      const Vec3 target{rng(6, 42), 22, rng(6, 42)};
      const float a = rng(0, 6.283f);
      const Vec3 cam{target.x + 5 * std::cos(a), 27, target.z + 5 * std::sin(a)};
      for (int f = 0; f < 36; ++f) {
        const Vec3 aim = target + Vec3{rng(-0.4f, 0.4f), 0, rng(-0.4f, 0.4f)};
        if (auto hit = g.raycast(cam, aim - cam, 60.0f)) g.applyEdit(digAt(*hit, 4.0f + 0.5f * (stroke % 5)), touched);
      }
    }
    for (int crater = 0; crater < 3; ++crater) {
      const Vec3 at{rng(8, 40), 0, rng(8, 40)};
      auto hit = g.raycast({at.x, 31, at.z}, {0, -1, 0}, 40.0f);
      if (!hit) continue;
      for (int f = 0; f < 66; ++f) g.applyEdit(digAt(*hit, 10.0f), touched);
    }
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

// Distance of mesh points from the sampled surface, in cells.
void isoError(const VoxelGrid& g, const std::vector<Vec3>& points, double& maxErr, double& meanErr) {
  double sum = 0;
  maxErr = 0;
  for (Vec3 p : points) {
    const double e = std::fabs(g.distanceAt(p)) / g.config().cellSize;
    sum += e;
    maxErr = std::max(maxErr, e);
  }
  meanErr = points.empty() ? 0 : sum / static_cast<double>(points.size());
}

// Edges of the union of chunk meshes that are not shared by exactly two opposite triangles,
// away from the grid's outer faces.
std::size_t openEdges(const std::vector<ChunkMesh>& meshes, const VoxelGrid& g) {
  std::map<std::tuple<float, float, float>, int> ids;
  std::vector<Vec3> pos;
  std::map<std::pair<int, int>, int> directed;
  auto id = [&](Vec3 p) {
    auto [it, fresh] = ids.emplace(std::tuple{p.x, p.y, p.z}, static_cast<int>(pos.size()));
    if (fresh) pos.push_back(p);
    return it->second;
  };
  for (const ChunkMesh& m : meshes)
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      int v[3];
      for (int k = 0; k < 3; ++k) v[k] = id(m.vertices[m.indices[t + static_cast<std::size_t>(k)]].position);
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

void BM_Mesher_Ours(benchmark::State& state) {
  const Recorded& rec = recorded();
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
  // Quality, outside the timing: the whole grid's meshes must close up and lie on the surface.
  std::vector<ChunkMesh> all(static_cast<std::size_t>(rec.grid->chunkCount()));
  auto block = std::make_unique<MeshBlock>();
  std::vector<Vec3> points;
  for (int i = 0; i < rec.grid->chunkCount(); ++i) {
    rec.grid->gather(rec.grid->chunkAt(i), *block);
    mesher.mesh(*block, all[static_cast<std::size_t>(i)]);
    for (const Vertex& v : all[static_cast<std::size_t>(i)].vertices) points.push_back(v.position);
  }
  double maxErr, meanErr;
  isoError(*rec.grid, points, maxErr, meanErr);
  const double n = static_cast<double>(rec.blocks.size());
  state.counters["chunks"] = n;
  state.counters["tris_per_chunk"] = static_cast<double>(triangles) / n;
  state.counters["per_chunk"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["open_edges"] = static_cast<double>(openEdges(all, *rec.grid));
  state.counters["iso_err_max_cells"] = maxErr;
  state.counters["iso_err_mean_cells"] = meanErr;
}
BENCHMARK(BM_Mesher_Ours)->Unit(benchmark::kMicrosecond);

#ifdef TARN_BENCH_OPENVDB
// Each chunk's cells as a grid of their own: the samples our mesher reads for them.
struct VdbChunk {
  openvdb::FloatGrid::Ptr grid;
  openvdb::BoolGrid::Ptr ownCells;  // for the masked run: the cells the chunk owns
  openvdb::Vec3d lo, hi;            // sample region in world space
};

std::vector<VdbChunk> vdbChunks(const Recorded& rec) {
  openvdb::initialize();
  const float cs = rec.grid->config().cellSize;
  std::vector<VdbChunk> out;
  for (const auto& b : rec.blocks) {
    VdbChunk c;
    c.grid = openvdb::FloatGrid::create(kBandCells * cs);
    c.grid->setTransform(openvdb::math::Transform::createLinearTransform(cs));
    c.ownCells = openvdb::BoolGrid::create(false);
    c.ownCells->setTransform(c.grid->transform().copy());
    auto acc = c.grid->getAccessor();
    auto own = c.ownCells->getAccessor();
    for (int z = 1; z <= b->cellHi[2]; ++z)
      for (int y = 1; y <= b->cellHi[1]; ++y)
        for (int x = 1; x <= b->cellHi[0]; ++x) {
          const openvdb::Coord ijk(b->base[0] + x, b->base[1] + y, b->base[2] + z);
          acc.setValue(ijk, b->distance[static_cast<std::size_t>(MeshBlock::index(x, y, z))]);
          if (x < b->cellHi[0] && y < b->cellHi[1] && z < b->cellHi[2]) own.setValue(ijk, true);
        }
    c.lo = openvdb::Vec3d(b->base[0] + 1, b->base[1] + 1, b->base[2] + 1) * cs;
    c.hi = openvdb::Vec3d(b->base[0] + b->cellHi[0], b->base[1] + b->cellHi[1], b->base[2] + b->cellHi[2]) * cs;
    out.push_back(std::move(c));
  }
  return out;
}

// The grid has no values beyond the chunk, so OpenVDB also closes the volume along the chunk's
// faces; those points are left out of its surface error.
bool awayFromFaces(const VdbChunk& c, const openvdb::Vec3s& p, float margin) {
  for (int a = 0; a < 3; ++a)
    if (p[a] < c.lo[a] + margin || p[a] > c.hi[a] - margin) return false;
  return true;
}

void BM_Mesher_OpenVDB(benchmark::State& state) {
  const Recorded& rec = recorded();
  const std::vector<VdbChunk> chunks = vdbChunks(rec);
  PinToOneCore pin;
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  std::vector<openvdb::Vec3s> points;
  std::vector<openvdb::Vec3I> tris;
  std::vector<openvdb::Vec4I> quads;
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const VdbChunk& c : chunks) {
      openvdb::tools::volumeToMesh(*c.grid, points, tris, quads, 0.0, 0.0);
      triangles += tris.size() + 2 * quads.size();
      benchmark::DoNotOptimize(points.data());
    }
  }
  std::vector<Vec3> inner;
  const float cs = rec.grid->config().cellSize;
  for (const VdbChunk& c : chunks) {
    openvdb::tools::volumeToMesh(*c.grid, points, tris, quads, 0.0, 0.0);
    for (const auto& p : points)
      if (awayFromFaces(c, p, cs)) inner.push_back({p.x(), p.y(), p.z()});
  }
  double maxErr, meanErr;
  isoError(*rec.grid, inner, maxErr, meanErr);
  const double n = static_cast<double>(chunks.size());
  state.counters["chunks"] = n;
  state.counters["tris_per_chunk"] = static_cast<double>(triangles) / n;
  state.counters["per_chunk"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["iso_err_max_cells"] = maxErr;
  state.counters["iso_err_mean_cells"] = meanErr;
}
BENCHMARK(BM_Mesher_OpenVDB)->Unit(benchmark::kMicrosecond);

// The same, with the output limited to the chunk's own cells by a surface mask, which drops
// the closing faces along the chunk's borders.
void BM_Mesher_OpenVDBMasked(benchmark::State& state) {
  const Recorded& rec = recorded();
  const std::vector<VdbChunk> chunks = vdbChunks(rec);
  PinToOneCore pin;
  tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const VdbChunk& c : chunks) {
      openvdb::tools::VolumeToMesh mesher(0.0, 0.0);
      mesher.setSurfaceMask(c.ownCells);
      mesher(*c.grid);
      for (std::size_t i = 0; i < mesher.polygonPoolListSize(); ++i)
        triangles += mesher.polygonPoolList()[i].numTriangles() + 2 * mesher.polygonPoolList()[i].numQuads();
      benchmark::DoNotOptimize(mesher.pointList().get());
    }
  }
  const double n = static_cast<double>(chunks.size());
  state.counters["chunks"] = n;
  state.counters["tris_per_chunk"] = static_cast<double>(triangles) / n;
  state.counters["per_chunk"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mesher_OpenVDBMasked)->Unit(benchmark::kMicrosecond);
#endif

ColliderBuilder colliderBuilder() {
#ifdef TARN_BENCH_PHYSICS
  return [](const ChunkMesh& m) -> std::shared_ptr<void> {
    std::vector<Vec3> positions(m.vertices.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = m.vertices[i].position;
    return std::const_pointer_cast<phys::Shape>(phys::Shape::mesh(positions, m.indices));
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
    for (int stroke = 0; stroke < 10; ++stroke) {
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
    for (int stroke = 0; stroke < 10; ++stroke) {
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

// The immediate edit: apply and remesh on the caller (what editAsynchronously = false costs).
void BM_ImmediateEdit(benchmark::State& state) {
  KitConfig c;
  c.grid = backyard();
  c.workers = 0;
  c.colliderBuilder = colliderBuilder();
  VoxelKit kit(c);
  kit.fill(heightField(backyardHeight));
  Rng rng{5};
  for (auto _ : state) {
    const Vec3 at{rng(6, 42), 22, rng(6, 42)};
    auto hit = kit.raycastField({at.x, 31, at.z}, {0, -1, 0}, 40.0f);
    if (hit) kit.edit(digAt(*hit, static_cast<float>(state.range(0))));
  }
}
BENCHMARK(BM_ImmediateEdit)->Arg(4)->Arg(10)->Unit(benchmark::kMicrosecond);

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
      const auto before = mallinfo2().uordblks;
      for (const ChunkMesh& m : meshes) colliders.push_back(build(m));
      colliderBytes = static_cast<double>(mallinfo2().uordblks - before);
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
