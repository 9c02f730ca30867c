// The two play worlds as built: the tagged pieces the game relies on, the ores buried with the
// rarer ones deeper, trigger zones the ray passes through, and the player in working order.
#include <map>

#include "engine/voxel/voxel_grid.h"
#include "scenes/worlds/backyard.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

// Each play scene is loaded by name through load(), and its live objects are then looked up by
// tag, name or component and checked. The parameterised tests run once for the yard and once for
// the cave, while the last test loads the yard alone. The order of this array is part of the
// burial test, which walks it from front to back and wants a greater mean depth at each step. The
// same names decide what counts as an ore in both tests that count items.
const char* const kOres[] = {"Coal", "Iron", "Copper", "Silver", "Gold", "Diamond", "Platinum"};

class Worlds : public DigTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void load() {
    engine.setBuildList(scenes::buildList());
    ASSERT_TRUE(engine.loadNow(GetParam()));
    frames(2);
  }
};

TEST_P(Worlds, OresOfEverySevenNamesLieBuriedTheRarerDeeper) {
  load();
  GameObject* ground = Objects::FindWithTag("ground");
  ASSERT_NE(ground, nullptr);
  Terrain* terrain = ground->GetComponent<Terrain>();
  ASSERT_NE(terrain, nullptr);
  ASSERT_NE(ground->firstChild(), nullptr);
  EXPECT_NE(ground->firstChild()->GetComponent<VoxelRuntime>(), nullptr);
  const bool cave = std::string(GetParam()) != "GamePlay_Digging";
  // Rebuilt from the scene's own bounds and seed, so it can be sampled at any item's position;
  // other constants would measure the items against different rock.
  const auto rock = voxel::caveField(scenes::worlds::cave::kRockLo, scenes::worlds::cave::kRockHi,
                                     scenes::worlds::cave::kSeed);
  std::map<std::string, std::vector<float>> depth;
  int others = 0;
  for (auto* p : FindObjectsOfType<game::Pickables>()) {
    GameObject& o = p->gameObject();
    EXPECT_EQ(o.tag(), "Interactables");
    EXPECT_TRUE(p->buried()) << o.path();
    bool ore = false;
    // Only an exact name makes an item an ore. Anything else goes to others and stays out of the
    // depth means.
    for (const char* n : kOres) ore = ore || o.name() == n;
    if (!ore) {
      ++others;
      continue;
    }
    // Under the yard's surface; in the cave, into the rock from the nearest air.
    const Vec3 at = o.transform().position();
    // With the surface at 2 and an item at -1, the yard gives 3. In the cave the field is negated,
    // so a sample of -1.5 counts as 1.5 deep.
    depth[o.name()].push_back(cave ? -rock(at) : terrain->SampleHeight(at) - at.y);
  }
  EXPECT_GE(others, 1);
  // Starting from 0 means even the first ore's mean must be positive, so it has to lie below the
  // surface or inside the rock.
  float previous = 0;
  for (const char* n : kOres) {
    // Indexing the map with a name no item had creates an empty list, which stops the test here
    // before the mean divides by zero.
    ASSERT_FALSE(depth[n].empty()) << n;
    float mean = 0;
    for (float d : depth[n]) mean += d;
    mean /= float(depth[n].size());
    EXPECT_GT(mean, previous) << n << " lies deeper on average than the commoner ore before it";
    previous = mean;
  }
  EXPECT_FALSE(logged("Collide with"));  // nothing springs before it is dug out
}

TEST_P(Worlds, StationsAreTaggedAndTheirZonesLetTheRayThrough) {
  load();
  EXPECT_FALSE(Objects::FindAllWithTag("Store").empty());
  EXPECT_FALSE(Objects::FindAllWithTag("Floor").empty());
  EXPECT_FALSE(Objects::FindAllWithTag("Depth").empty());
  for (const char* z : {"StoreZone", "VendingZone", "UpgradeZone"}) {
    GameObject& zone = obj(z);
    EXPECT_EQ(zone.layer(), Physics::IgnoreRaycastLayer) << z;
    auto* c = zone.GetComponent<BoxCollider>();
    ASSERT_NE(c, nullptr) << z;
    EXPECT_TRUE(c->isTrigger) << z;
    RaycastHit hit;
    const Vec3 at = zone.transform().position();
    // A ray that hits nothing passes too; only a hit on the zone itself fails.
    if (Physics::Raycast(at + Vec3{0, 10, 0}, {0, -1, 0}, hit)) {
      EXPECT_NE(hit.gameObject(), &zone) << z;
    }
  }
}

TEST_P(Worlds, ThePlayerStandsWithItsCameraHandAndShovelAndAimsAtTheGround) {
  load();
  run(1);
  GameObject& p = obj("PlayerDetection");
  EXPECT_EQ(p.tag(), "Player");
  EXPECT_TRUE(p.GetComponent<CharacterController>()->isGrounded());
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(Camera::main()->gameObject().transform().parent(), &p.transform());
  EXPECT_TRUE(obj("ToolAnim").GetComponent<Animator>()->hasState("Dig"));
  EXPECT_NE(pd().ItemPickPos.get(), nullptr);
  EXPECT_TRUE(pd().enabled());
  // At the starter point there is diggable ground.
  lookAt(pd().hitPoint->transform().position());
  // The frame lets the detection cast its ray along the new aim before its result is read.
  frames(1);
  ASSERT_TRUE(pd().lastRayHit());
  EXPECT_TRUE(pd().isground);
}

// Test names may not contain spaces, so the cave's scene name cannot serve as a suffix. The first
// letter is enough to tell the two scenes apart.
INSTANTIATE_TEST_SUITE_P(BothPlayScenes, Worlds, ::testing::Values("GamePlay_Digging", "Tarnwick Cave Environment"),
                         [](const auto& info) { return std::string(info.param[0] == 'G' ? "Backyard" : "Cave"); });

TEST_F(DigTest, TheBackyardHoldsAtLeastFiftyOres) {
  engine.setBuildList(scenes::buildList());
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(1);
  int ores = 0;
  // Each comparison adds 1 or 0, and the names are all different, so an item counts at most once.
  for (auto* p : FindObjectsOfType<game::Pickables>())
    for (const char* n : kOres) ores += p->gameObject().name() == n;
  EXPECT_GE(ores, 50);
  EXPECT_FALSE(Objects::FindAllWithTag("House").empty());
  EXPECT_EQ(Objects::FindByName("hitPoint").size(), 1u);
  EXPECT_EQ(pd().hitPoint.get(), Objects::FindByName("hitPoint")[0]);
}

}  // namespace
}  // namespace tarn::test
