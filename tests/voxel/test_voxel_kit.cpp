#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "tests/voxel/voxel_test_util.h"

namespace tarn::voxel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The same behaviour is expected from three ways of working: edit(), editAsync() with no worker
// threads, and editAsync() with two.
enum class Mode { Immediate, AsyncOnCaller, AsyncWorkers };

// With zero workers the queued work is done inside swap() on the calling thread, which makes the
// queue tests repeatable. Immediate gets zero as well, since it never queues.
KitConfig configFor(Mode m) {
  KitConfig c;
  c.grid = smallGrid();
  c.workers = m == Mode::AsyncWorkers ? 2 : 0;
  return c;
}

// Runs one edit the way the mode says and returns once it is visible.
void run(VoxelKit& kit, Mode m, const EditParams& e) {
  if (m == Mode::Immediate) {
    kit.edit(e);
    return;
  }
  // A plain bool is enough because the callback runs inside the swap() below, on this thread.
  bool done = false;
  ASSERT_TRUE(kit.editAsync(e, [&](bool) { done = true; }));
  // The deadline turns an edit that never completes into a failure instead of a hang. The ASSERT
  // after the loop leaves just this helper; the calling test goes on.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    kit.swap();
    if (!done) std::this_thread::sleep_for(100us);
  }
  ASSERT_TRUE(done) << "edit never became visible";
}

// Casts straight down from y = 31, inside the 32-unit grid, once against the meshes and once
// against the samples, and expects both hits within 0.1. Returns the mesh height, or -1 after
// recording a failure if either ray misses.
float groundBelow(const VoxelKit& kit, float x, float z) {
  auto hit = kit.raycast({x, 31, z}, {0, -1, 0}, 40.0f);
  EXPECT_TRUE(hit);
  auto field = kit.raycastField({x, 31, z}, {0, -1, 0}, 40.0f);
  EXPECT_TRUE(field);
  if (!hit || !field) return -1.0f;
  EXPECT_NEAR(hit->point.y, field->y, 0.1f);  // the shown mesh matches the samples
  return hit->point.y;
}

// Holds no state; the parameter is the Mode, so one test body covers the three paths.
class VoxelKitModes : public ::testing::TestWithParam<Mode> {};

// Each dig is centred on the height the last ray returned, so an edit that was not yet visible
// would leave the next ray at the old height and fail the comparison.
TEST_P(VoxelKitModes, RepeatedDigsDeepenTheHoleAndAddsFillItAgain) {
  VoxelKit kit(configFor(GetParam()));
  kit.fill(flatGround(14.0f));
  float y = groundBelow(kit, 10.3f, 10.6f);
  EXPECT_NEAR(y, 14.0f, 1e-3f);
  for (int i = 0; i < 6; ++i) {
    run(kit, GetParam(), dig({10.3f, y, 10.6f}));  // the game digs where its ray hits
    const float deeper = groundBelow(kit, 10.3f, 10.6f);
    EXPECT_LT(deeper, y - 0.3f) << "dig " << i;
    y = deeper;
  }
  // Stricter than the loop, which alone guarantees 6 x 0.3 = 1.8 units; from 14 to below 10 needs
  // more than 4.
  EXPECT_LT(y, 10.0f);
  // Stops just short of the old level at 13.95; the limit of 30 ends the loop if adding stalls.
  for (int i = 0; i < 30 && y < 13.95f; ++i) {
    run(kit, GetParam(), add({10.3f, y, 10.6f}));
    const float higher = groundBelow(kit, 10.3f, 10.6f);
    EXPECT_GT(higher, y) << "add " << i;
    y = higher;
  }
  EXPECT_GE(y, 13.95f);
}

INSTANTIATE_TEST_SUITE_P(All, VoxelKitModes,
                         ::testing::Values(Mode::Immediate, Mode::AsyncOnCaller, Mode::AsyncWorkers));

// With no workers nothing empties the queue between calls, so the capacity of 3 is reached
// exactly: the digs at x = 8, 9 and 10 fit and the fourth is refused.
TEST(VoxelKit, AFullQueueRefusesAndDropsTheEdit) {
  KitConfig c = configFor(Mode::AsyncOnCaller);
  c.queueCapacity = 3;
  VoxelKit kit(c);
  kit.fill(flatGround(14.0f));
  int calls = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(kit.editAsync(dig({8.0f + i, 14, 8}), [&](bool) { ++calls; }));
  bool refusedCalled = false;
  EXPECT_FALSE(kit.editAsync(dig({20, 14, 20}), [&](bool) { refusedCalled = true; }));
  // One swap completes the three queued edits and frees their places, which is why the same dig is
  // accepted at the end.
  kit.swap();
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(refusedCalled);
  EXPECT_NEAR(groundBelow(kit, 20, 20), 14.0f, 1e-3f);  // the refused edit left no trace
  EXPECT_TRUE(kit.editAsync(dig({20, 14, 20})));
}

// Calls groundBelow from within the callback, so the new mesh must already answer rays when the
// completion runs, not just afterwards.
TEST(VoxelKit, CompletionRunsOnTheMainThreadOnceTheMeshIsShown) {
  VoxelKit kit(configFor(Mode::AsyncWorkers));
  kit.fill(flatGround(14.0f));
  const auto main = std::this_thread::get_id();
  // Optionals tell "not called yet" apart from "called with false".
  std::optional<bool> result, outside;
  float seen = 0;
  ASSERT_TRUE(kit.editAsync(dig({10, 14, 10}, 4.0f, 1.0f), [&](bool ok) {
    EXPECT_EQ(std::this_thread::get_id(), main);
    seen = groundBelow(kit, 10, 10);
    result = ok;
  }));
  // x = 100 lies outside the 32-unit grid. Such an edit is still accepted and completed, but it
  // reports false.
  ASSERT_TRUE(kit.editAsync(dig({100, 14, 10}), [&](bool ok) { outside = ok; }));
  EXPECT_FALSE(result);  // never before a swap
  kit.flush();
  ASSERT_TRUE(result && outside);
  EXPECT_TRUE(*result);
  EXPECT_FALSE(*outside);  // nothing in the grid to change
  EXPECT_LT(seen, 12.5f);
}

// The dig sits on the x and z borders at 16 and below the y border, so it changes four chunks. At
// two swaps a call they appear over more than one call, and the completion has to hold back until
// the last of them.
TEST(VoxelKit, SwapWorkIsBoundedAndTheCompletionWaitsForEveryChunk) {
  KitConfig c = configFor(Mode::AsyncOnCaller);
  c.maxSwapsPerCall = 2;
  VoxelKit kit(c);
  kit.fill(flatGround(14.0f));
  bool done = false;
  ASSERT_TRUE(kit.editAsync(dig({16, 14, 16}), [&](bool) { done = true; }));  // four chunks meet here
  std::size_t total = 0;
  for (int i = 0; i < 10 && !done; ++i) {
    const std::size_t n = kit.swap();
    EXPECT_LE(n, 2u);
    total += n;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(total, 4u);
}

TEST(VoxelKit, ListenerAndAccessorsSeeTheSameMeshAndCollider) {
  KitConfig c = configFor(Mode::AsyncWorkers);
  std::atomic<int> builtOnMain{0}, built{0};
  const auto main = std::this_thread::get_id();
  // Stores the triangle count as the collider, so that a collider can later be matched to the mesh
  // it was built from.
  c.colliderBuilder = [&](const ChunkMesh& m) -> std::shared_ptr<void> {
    ++built;
    if (std::this_thread::get_id() == main) ++builtOnMain;
    return std::make_shared<std::size_t>(m.triangleCount());
  };
  VoxelKit kit(c);
  std::vector<ChunkUpdate> updates;
  // Set before fill() so that the fill's own updates are recorded: 2 x 2 x 2 = 8.
  kit.setChunkListener([&](const ChunkUpdate& u) { updates.push_back(u); });
  kit.fill(flatGround(14.0f));
  EXPECT_EQ(updates.size(), 8u);  // every chunk once, empty ones too
  updates.clear();
  ASSERT_TRUE(kit.editAsync(dig({8, 14, 8})));
  kit.flush();
  // The dig at (8, 14, 8) stays clear of the borders at 16, so one chunk is republished.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].mesh, kit.mesh(updates[0].chunk));
  EXPECT_EQ(updates[0].collider, kit.collider(updates[0].chunk));
  ASSERT_TRUE(updates[0].collider);
  EXPECT_EQ(*std::static_pointer_cast<std::size_t>(updates[0].collider), updates[0].mesh->triangleCount());
  // Covers fill() too, not just the queued edit.
  EXPECT_EQ(builtOnMain.load(), 0);
  // This chunk starts at y = 16, above the ground at 14. The builder never returns null, so the
  // null has to come from the kit.
  EXPECT_FALSE(kit.collider({0, 1, 0}));  // all air: no collider
}

// Reference: the same edits applied one by one, immediately.
void expectSameAsReference(const VoxelKit& kit, const std::vector<EditParams>& edits) {
  // The kit under test must share this start, smallGrid() with ground at 14, and have finished its
  // edits, or the comparison means nothing.
  VoxelKit ref(configFor(Mode::Immediate));
  ref.fill(flatGround(14.0f));
  for (const EditParams& e : edits) ref.edit(e);
  // Counted rather than expected one by one: 64 x 64 x 64 is 262144 samples, and a mismatch would
  // flood the log.
  int differing = 0;
  for (int z = 0; z < 64; ++z)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) differing += kit.sample(x, y, z) != ref.sample(x, y, z);
  EXPECT_EQ(differing, 0) << "samples differ";
  for (int i = 0; i < kit.chunkCount(); ++i) {
    auto a = kit.mesh(kit.chunkAt(i)), b = ref.mesh(ref.chunkAt(i));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->vertices.size(), b->vertices.size()) << "chunk " << i;
    EXPECT_EQ(a->indices, b->indices) << "chunk " << i;
    // Exact equality, not a tolerance: the path an edit took may not change the result in the
    // slightest.
    for (std::size_t v = 0; v < a->vertices.size(); ++v) ASSERT_EQ(a->vertices[v].position, b->vertices[v].position);
  }
}

TEST(VoxelKit, NoEditIsLostWhenEditsArriveFasterThanTheWorkersMesh) {
  KitConfig c = configFor(Mode::AsyncWorkers);
  c.queueCapacity = 8;
  std::atomic<int> meshed{0};
  c.colliderBuilder = [&](const ChunkMesh& m) -> std::shared_ptr<void> {
    ++meshed;
    std::this_thread::sleep_for(300us);  // a slow collider keeps chunks in flight while edits arrive
    return std::make_shared<std::size_t>(m.triangleCount());
  };
  VoxelKit kit(c);
  kit.fill(flatGround(14.0f));
  // The fill has run the builder too; start over so that the count covers the edits.
  meshed = 0;
  std::vector<EditParams> edits;
  // A fixed seed with wrapping 32-bit arithmetic repeats the same sequence on each run. The top 24
  // bits divided by 2^24 give a fraction from 0 up to, but not including, 1.
  std::uint32_t s = 12345;
  auto rnd = [&](float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  };
  // Every fifth edit adds and the rest dig, mostly around the chunk borders at 16 so that they
  // overlap and share chunks. Overlapping digs and adds make the result depend on order.
  for (int i = 0; i < 160; ++i) {
    EditParams e = i % 5 == 4 ? add({rnd(6, 26), rnd(11, 15), rnd(6, 26)}, rnd(2, 5))
                              : dig({rnd(12, 20), rnd(11, 15), rnd(12, 20)}, rnd(2, 5));
    if (i % 7 == 3) e.shape = BrushShape::Cube;
    edits.push_back(e);
  }
  // Sized up front because the callbacks index into it; a count, unlike a flag, also reveals a
  // completion that ran twice.
  std::vector<int> completions(edits.size(), 0);
  int refusals = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // A refused edit is dropped, so the same one is offered again until accepted. Moving on
    // instead would lose it and break the order.
    while (!kit.editAsync(edits[i], [&completions, i](bool) { ++completions[i]; })) {
      ++refusals;
      kit.swap();
    }
    if (i % 3 == 0) kit.swap();
  }
  kit.flush();
  EXPECT_TRUE(kit.idle());
  for (std::size_t i = 0; i < edits.size(); ++i) EXPECT_EQ(completions[i], 1) << "edit " << i;
  expectSameAsReference(kit, edits);
  for (int i = 0; i < kit.chunkCount(); ++i) {
    auto m = kit.mesh(kit.chunkAt(i));
    auto col = std::static_pointer_cast<std::size_t>(kit.collider(kit.chunkAt(i)));
    // An empty mesh needs no collider, so there is nothing to match.
    if (m->empty()) continue;
    ASSERT_TRUE(col);
    EXPECT_EQ(*col, m->triangleCount()) << "collider of another mesh on chunk " << i;
  }
  // Edits that met a chunk in flight were merged rather than meshed one by one.
  EXPECT_LT(meshed.load(), 160 * 4);
  // Reported but not checked, because the number depends on thread timing.
  RecordProperty("refusals", refusals);
}

// Queued digs may still be meshing on the worker when the immediate add lands. Their late results
// must not replace the newer mesh, which would show as the ground dropping below 13.9.
TEST(VoxelKit, AnImmediateEditKeepsTheOrderAndOldMeshesNeverComeBack) {
  KitConfig c = configFor(Mode::AsyncWorkers);
  c.workers = 1;
  // The 2 ms delay keeps the single worker busy long enough for such late results to occur.
  c.colliderBuilder = [](const ChunkMesh&) -> std::shared_ptr<void> {
    std::this_thread::sleep_for(2ms);
    return std::make_shared<int>(0);
  };
  VoxelKit kit(c);
  kit.fill(flatGround(14.0f));
  const std::vector<EditParams> edits = {dig({10, 14, 10}, 6.0f, 1.0f), dig({11, 13, 10}, 4.0f, 1.0f),
                                         add({10, 14, 10}, 6.0f, 1.0f)};
  ASSERT_TRUE(kit.editAsync(edits[0]));
  ASSERT_TRUE(kit.editAsync(edits[1]));
  kit.edit(edits[2]);  // applies the queued digs first, then fills
  EXPECT_GT(groundBelow(kit, 10, 10), 13.9f);
  // Looks after each swap, since an old mesh might be shown briefly and then be replaced before
  // the end.
  while (!kit.idle()) {
    kit.swap();
    EXPECT_GT(groundBelow(kit, 10, 10), 13.9f) << "an older mesh came back";
    std::this_thread::sleep_for(200us);
  }
  kit.flush();
  expectSameAsReference(kit, edits);
}

// The kit meshes into the arrays of a chunk's earlier meshes once nobody holds them: a mesh that
// a reader still holds (the renderer, a collider) must never be written over.
TEST(VoxelKit, AMeshStillHeldIsNeverWrittenOverWhileItsChunkIsRemeshed) {
  for (Mode m : {Mode::AsyncOnCaller, Mode::AsyncWorkers}) {
    SCOPED_TRACE(m == Mode::AsyncWorkers ? "workers" : "on the caller");
    VoxelKit kit(configFor(m));
    kit.fill(flatGround(14.0f));
    std::vector<std::shared_ptr<const ChunkMesh>> held;
    std::vector<std::vector<Vec3>> copies;
    for (int i = 0; i < 12; ++i) {
      auto mesh = kit.mesh({0, 0, 0});
      ASSERT_TRUE(mesh && !mesh->empty());
      if (i % 3 == 0) {  // hold every third one, let the others go
        held.push_back(mesh);
        copies.emplace_back();
        for (const Vertex& v : mesh->vertices) copies.back().push_back(v.position);
      }
      mesh.reset();
      run(kit, m, dig({6.0f + 0.7f * static_cast<float>(i), 13.5f, 7}, 3.0f, 0.8f));
    }
    for (std::size_t h = 0; h < held.size(); ++h) {
      ASSERT_EQ(held[h]->vertices.size(), copies[h].size()) << "held mesh " << h;
      for (std::size_t v = 0; v < copies[h].size(); ++v) ASSERT_EQ(held[h]->vertices[v].position, copies[h][v]);
    }
    // What is shown is still the mesh of the current samples.
    EXPECT_LT(groundBelow(kit, 13.7f, 7), 13.0f);
  }
}

// The cave's field is filled by the workers while the caller waits: the samples and meshes are
// those of a fill on the caller.
TEST(VoxelKit, AFillOnTheWorkersGivesTheSameGroundAsOneOnTheCaller) {
  KitConfig c;
  c.grid = GridConfig{Vec3{}, 0.5f, 2, 2, 2};
  c.workers = 3;
  VoxelKit onWorkers(c);
  c.workers = 0;
  VoxelKit onCaller(c);
  const auto field = caveField({1, 1, 1}, {31, 25, 31}, 7);
  auto texture = [](Vec3, float d) { return d > -2.0f ? 0 : 1; };
  onWorkers.fill(field, texture, true);
  onCaller.fill(field, texture);
  int differing = 0;
  for (int z = 0; z < 64; ++z)
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) differing += onWorkers.sample(x, y, z) != onCaller.sample(x, y, z);
  EXPECT_EQ(differing, 0);
  for (int i = 0; i < onWorkers.chunkCount(); ++i) {
    auto a = onWorkers.mesh(onWorkers.chunkAt(i)), b = onCaller.mesh(onCaller.chunkAt(i));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->indices, b->indices) << "chunk " << i;
    ASSERT_EQ(a->vertices.size(), b->vertices.size());
    for (std::size_t v = 0; v < a->vertices.size(); ++v) ASSERT_EQ(a->vertices[v].weights, b->vertices[v].weights);
  }
  // And the kit goes on digging afterwards.
  run(onWorkers, Mode::AsyncWorkers, dig({16, 8, 16}, 4.0f, 1.0f));
  EXPECT_TRUE(onWorkers.idle());
}

#ifdef __linux__
// Under taskset or a container's CPU set the kit picks its workers from the cores it may use.
TEST(VoxelKit, TheWorkerCountFollowsTheCpuAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const int usable = CPU_COUNT(&saved);
  {
    KitConfig c = configFor(Mode::AsyncWorkers);
    c.workers = -1;
    VoxelKit kit(c);
    EXPECT_EQ(kit.workerCount(), std::clamp(usable - 1, 1, 8));
  }
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  int workers = 0;
  float ground = 0;
  {
    KitConfig c = configFor(Mode::AsyncWorkers);
    c.workers = -1;
    VoxelKit kit(c);
    workers = kit.workerCount();
    kit.fill(flatGround(14.0f));
    run(kit, Mode::AsyncWorkers, dig({10, 14, 10}, 4.0f, 1.0f));
    ground = groundBelow(kit, 10, 10);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(workers, 1) << "one core: one worker, not one per core of the machine";
  EXPECT_LT(ground, 13.0f) << "the single worker still digs";
}
#endif

// Both rays start at (16, 14, 16), which has to be open air with more than one unit free above and
// below.
TEST(VoxelKit, CaveFillMeshesWallsAndCeiling) {
  KitConfig c;
  c.grid = GridConfig{Vec3{}, 0.5f, 2, 2, 2};
  c.workers = 2;
  VoxelKit kit(c);
  kit.fill(caveField({1, 1, 1}, {31, 25, 31}, 3));
  auto up = kit.raycast({16, 14, 16}, {0, 1, 0}, 30.0f);
  auto down = kit.raycast({16, 14, 16}, {0, -1, 0}, 30.0f);
  ASSERT_TRUE(up && down);
  EXPECT_GT(up->point.y, 15.0f);  // a ceiling over the chamber
  EXPECT_LT(down->point.y, 13.0f);
  EXPECT_LT(up->normal.y, 0.0f);  // faces into the chamber
  EXPECT_GT(down->normal.y, 0.0f);
}

}  // namespace
}  // namespace tarn::voxel
