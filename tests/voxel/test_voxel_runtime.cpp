#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/shape.h"
#include "engine/terrain/heightfield.h"
#include "engine/voxel/voxel_runtime.h"
#include "platform/physics.h"
#include "platform/terrain.h"
#include "platform/voxel.h"

namespace tarn {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A play scene in small: flat terrain at height 10 tagged "ground", the kit's root as its first
// child over 32 x 16 x 32 world units.
class VoxelRuntimeTest : public ::testing::Test {
 protected:
  // Has to stay above the physics member, whose initialiser calls into it; members are built in
  // declaration order.
  Engine engine;
  PhysicsSystem& physics = engine.addSystem<PhysicsSystem>(engine);

  // Full-strength edits unless a test asks for the scene default.
  void load(VoxelFill fill, int workers, float strength = 1.0f) {
    // The scene function runs during loading and is kept in the build list, so it captures
    // load()'s parameters by value. VoxelRoot is created before Other, which makes it the first
    // child. The terrain spans 16 x 4 = 64 units a side, wider than the kit's 32. The second scene
    // is empty, for the test that leaves this one.
    engine.setBuildList({{"Play", [fill, workers, strength] {
                            GameObject& ground = Objects::Create("Terrain");
                            ground.setTag("ground");
                            auto* t = ground.AddComponent<Terrain>();
                            t->data = std::make_shared<terrain::Heightfield>(terrain::HeightfieldDesc{
                                .samplesX = 17, .samplesZ = 17, .spacingX = 4, .spacingZ = 4,
                                .heights = std::vector<float>(17 * 17, 10.0f)});
                            ground.AddComponent<TerrainCollider>();
                            GameObject& root = Objects::Create("VoxelRoot", &ground);
                            auto* kit = root.AddComponent<VoxelRuntime>();
                            kit->fill = fill;
                            kit->chunksX = 2;
                            kit->chunksY = 1;
                            kit->chunksZ = 2;
                            kit->workers = workers;
                            kit->editStrength = strength;
                            Objects::Create("Other", &ground);
                          }},
                          {"Empty", [] {}}});
    ASSERT_TRUE(engine.loadNow("Play"));
  }
  // Looked up afresh on each call instead of stored, so it turns null once the component is gone;
  // the last two tests rely on that.
  VoxelRuntime* kit() { return FindObjectOfType<VoxelRuntime>(); }
  std::optional<RaycastHit> down(float x, float z) {
    RaycastHit hit;
    // From y = 30 the ray reaches down to -20. It returns whatever collider comes first, terrain
    // or chunk, or nothing on a miss.
    if (!Physics::Raycast({x, 30, z}, {0, -1, 0}, hit, 50)) return std::nullopt;
    return hit;
  }
  bool digAsync(Vec3 at, std::function<void(bool)> done = {}) {
    // Needs a loaded kit, since the lookup is dereferenced unchecked. The result tells whether the
    // edit was accepted, not whether it is visible.
    return kit()->EditAsync(at, BrushShape::Sphere, EditAction::Dig, 0, 0.5f, 4, 8, false, false, std::move(done));
  }
  // Frames step faster than real time here, so give the workers a moment between them.
  void stepUntil(const std::function<bool()>& ready, int maxFrames = 2000) {
    // Asks again after the step so that no time is slept once the work is done. With the 1 ms
    // sleeps, 2000 frames give the workers at least two seconds.
    for (int i = 0; i < maxFrames && !ready(); ++i) {
      engine.step(kFrame);
      if (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ready()) << "not done after " << maxFrames << " frames";
  }
};

TEST_F(VoxelRuntimeTest, ChunksAreNamedChildrenOfTheRootWithMeshCollidersAndTheRayHitsThem) {
  load(VoxelFill::Terrain, 2);
  ASSERT_TRUE(kit());
  GameObject& root = kit()->gameObject();
  EXPECT_EQ(root.parent()->firstChild(), &root);
  ASSERT_EQ(root.children().size(), 4u);
  for (const char* name : {"Chunk_0_0_0", "Chunk_1_0_0", "Chunk_0_0_1", "Chunk_1_0_1"}) {
    GameObject* c = root.findChild(name);
    ASSERT_TRUE(c) << name;
    EXPECT_TRUE(c->GetComponent<MeshCollider>());
    ASSERT_TRUE(c->GetComponent<MeshRenderer>());
    // The renderer reads the kit's own mesh, the one copy of the chunk's triangles.
    const ChunkSurface& s = c->GetComponent<VoxelChunk>()->surface;
    auto mesh = kit()->state()->kit().mesh(kit()->state()->kit().chunkAt(c->GetComponent<VoxelChunk>()->chunkX +
                                                                          2 * c->GetComponent<VoxelChunk>()->chunkZ));
    ASSERT_FALSE(s.empty());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(s.owner.get(), static_cast<const void*>(mesh.get()));
    EXPECT_EQ(s.vertices, static_cast<const void*>(mesh->vertices.data()));
    EXPECT_EQ(s.vertexCount, mesh->vertices.size());
    EXPECT_EQ(s.indices, mesh->indices.data());
    EXPECT_EQ(s.indexCount, mesh->indices.size());
  }
  auto hit = down(7.3f, 9.1f);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 10.0f, 1e-3f);
  EXPECT_EQ(hit->gameObject()->name().rfind("Chunk", 0), 0u) << hit->gameObject()->name();
}

// A collider kept after its chunk was remeshed (a body still resting on it) reads the mesh it
// was built from, which it keeps alive.
TEST_F(VoxelRuntimeTest, AColliderKeptAfterItsChunkIsRemeshedStillDescribesItsGround) {
  load(VoxelFill::Terrain, 2);
  auto& k = kit()->state()->kit();
  auto kept = phys::Shape::fromOpaque(k.collider({0, 0, 0}));
  ASSERT_TRUE(kept);
  const std::size_t triangles = kept->triangleCount();
  Vec3 lo, hi;
  kept->localBounds(lo, hi);
  for (int i = 0; i < 6; ++i) {
    bool done = false;
    ASSERT_TRUE(digAsync({4.0f + 1.5f * float(i), 10, 6}, [&](bool) { done = true; }));
    stepUntil([&] { return done; });
  }
  EXPECT_NE(k.collider({0, 0, 0}), phys::Shape::toOpaque(kept));
  EXPECT_EQ(kept->triangleCount(), triangles);
  Vec3 lo2, hi2;
  kept->localBounds(lo2, hi2);
  EXPECT_EQ(lo2, lo);
  EXPECT_EQ(hi2, hi);
  EXPECT_LT(down(7, 6)->point.y, 9.5f) << "the shown collider is the dug one";
}

TEST_F(VoxelRuntimeTest, BufferedDigsReachTheRayAtTheStartOfAFrameAndDeepenTheHole) {
  load(VoxelFill::Terrain, 2);
  float y = down(7.3f, 9.1f)->point.y;
  const auto main = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i) {
    bool done = false, ok = false;
    ASSERT_TRUE(digAsync({7.3f, y, 9.1f}, [&](bool changed) {
      EXPECT_EQ(std::this_thread::get_id(), main);
      done = true;
      ok = changed;
    }));
    // Even if a worker has already finished, the completion must wait for a frame to be stepped.
    EXPECT_FALSE(done);
    stepUntil([&] { return done; });
    EXPECT_TRUE(ok);
    auto hit = down(7.3f, 9.1f);
    ASSERT_TRUE(hit);
    EXPECT_LT(hit->point.y, y - 0.3f);
    EXPECT_EQ(hit->gameObject()->name().rfind("Chunk", 0), 0u);
    // The next dig starts at the new bottom, so a collider left at the old height would fail the
    // next round.
    y = hit->point.y;
  }
}

// The game digs at the ray's hit on every frame of a stroke: at a tenth of full strength one
// 0.6 s stroke at 60 frames a second goes down about a brush's width, not through the ground.
TEST_F(VoxelRuntimeTest, AStrokeAtATenthOfFullStrengthDigsAboutABrushWidth) {
  load(VoxelFill::Terrain, 0, 0.1f);
  // 36 frames at 60 a second make the 0.6 s stroke. With no workers, each step finishes the dig
  // before the next ray, so every dig starts from the deepened floor.
  for (int f = 0; f < 36; ++f) {
    auto hit = down(7.3f, 9.1f);
    ASSERT_TRUE(hit);
    digAsync(hit->point);
    engine.step(kFrame);
  }
  const float depth = 10.0f - down(7.3f, 9.1f)->point.y;
  EXPECT_GT(depth, 2.0f);
  EXPECT_LT(depth, 6.0f);
}

// No frame is stepped between edit and ray: the collider has to be replaced before Edit() returns.
// The add uses a larger size than the dig, 6 against 4, and so ends above the old ground.
TEST_F(VoxelRuntimeTest, ImmediateEditsAreSeenAtOnceAndAddFillsTheHole) {
  load(VoxelFill::Terrain, 0);
  kit()->Edit({20, 10, 20}, BrushShape::Sphere, EditAction::Dig, 0, 1.0f, 4, 8, false, false);
  EXPECT_LT(down(20, 20)->point.y, 8.1f);
  kit()->Edit({20, 10, 20}, BrushShape::Sphere, EditAction::Add, 0, 1.0f, 6, 8, false, false);
  EXPECT_GT(down(20, 20)->point.y, 10.0f);
}

TEST_F(VoxelRuntimeTest, WithoutWorkersTheFramesDoTheWork) {
  load(VoxelFill::Terrain, 0);
  bool done = false;
  ASSERT_TRUE(digAsync({7.3f, 10, 9.1f}, [&](bool) { done = true; }));
  // A single step suffices because with zero workers the meshing happens inside it, not on another
  // thread.
  engine.step(kFrame);
  EXPECT_TRUE(done);
  EXPECT_LT(down(7.3f, 9.1f)->point.y, 9.5f);
}

// The rays start at y = 8, below the flat terrain at 10. The name checks therefore make sure that
// the ceiling is a chunk and not that terrain.
TEST_F(VoxelRuntimeTest, TheCaveHasACeilingAndAFloorOfChunks) {
  load(VoxelFill::Cave, 2);
  RaycastHit up, floor;
  ASSERT_TRUE(Physics::Raycast({16, 8, 16}, {0, 1, 0}, up, 20));
  ASSERT_TRUE(Physics::Raycast({16, 8, 16}, {0, -1, 0}, floor, 20));
  EXPECT_EQ(up.gameObject()->name().rfind("Chunk", 0), 0u);
  EXPECT_EQ(floor.gameObject()->name().rfind("Chunk", 0), 0u);
  EXPECT_GT(up.point.y, floor.point.y + 2);
}

TEST_F(VoxelRuntimeTest, LeavingTheSceneWithEditsInFlightDropsThemSafely) {
  load(VoxelFill::Terrain, 2);
  int completions = 0;
  // Twenty digs from x = 4 to 23 are queued and no frame is stepped, so work is still pending when
  // the scene change is requested.
  for (int i = 0; i < 20; ++i) digAsync({4.0f + i, 10, 8}, [&](bool) { ++completions; });
  ASSERT_TRUE(engine.requestLoad("Empty"));
  engine.step(kFrame);
  engine.step(kFrame);
  EXPECT_FALSE(kit());
  // How many finish before the scene goes depends on timing, so anything from none to all twenty
  // is accepted.
  EXPECT_LE(completions, 20);
}

TEST_F(VoxelRuntimeTest, RemovingTheKitRemovesItsChunks) {
  load(VoxelFill::Terrain, 2);
  GameObject& root = kit()->gameObject();
  digAsync({8, 10, 8});
  // Destroys the component, not its object, so root stays valid for the checks below. The chunk
  // objects must go with the component even with a dig pending.
  Objects::Destroy(kit());
  engine.step(kFrame);
  engine.step(kFrame);
  EXPECT_FALSE(kit());
  EXPECT_TRUE(root.children().empty());
  // The ray may now hit the terrain or nothing at all; it just must not hit a leftover chunk
  // collider.
  EXPECT_FALSE(down(8, 8) && down(8, 8)->gameObject()->name().rfind("Chunk", 0) == 0);
}

}  // namespace
}  // namespace tarn
