#pragma once
// A small play scene for the player component and the items: the play scene's manager, banner
// and canvas, a flat terrain tagged "ground" at y = 0 with the digging kit's runtime on its first
// child (or none at all), and the real player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/player/first_person_controller.h"
#include "engine/render/render_system.h"
#include "engine/terrain/heightfield.h"
#include "engine/voxel/voxel_runtime.h"
#include "play/dig_kit.h"
#include "play/game_manager.h"
#include "play/pickables.h"
#include "play/player_detection.h"
#include "play/tutorial.h"
#include "platform/prefs.h"
#include "platform/terrain.h"
#include "platform/time.h"
#include "scenes/build_list.h"
#include "scenes/builders.h"
#include "scenes/play_scene.h"
#include "scenes/worlds/items.h"
#include "scenes/worlds/player.h"
#include "scenes/worlds/voxel_sync.h"

namespace tarn::test {

/// The fixture's digging region: one chunk, 16 units a side, from this corner.
inline constexpr Vec3 kRegionOrigin{-8, -6, -4};

/// What a fixture scene holds besides the play scene and the player.
struct FixtureDef {
  bool kit = true;
  Vec3 playerAt{0, 1, 0};
  float pitch = 0;
  /// Extra objects, built after the ground and before the player.
  std::function<void()> extra = {};
  /// Terrain: base and flat height.
  Vec3 terrainBase{-10, 0, -10};
  float terrainHeight = 0;
};

inline void buildFixture(const FixtureDef& def) {
  scenes::buildPlayScene({}, {});
  terrain::HeightfieldDesc desc;
  desc.samplesX = desc.samplesZ = 21;
  desc.base = def.terrainBase;
  desc.heights.assign(21 * 21, def.terrainHeight);
  GameObject& t = scenes::object({.name = "Terrain", .position = def.terrainBase, .tag = "ground"});
  t.AddComponent<Terrain>()->data = std::make_shared<terrain::Heightfield>(desc);
  t.AddComponent<TerrainCollider>();
  GameObject& root = scenes::object({.name = "VoxelTerrain", .parent = &t});
  root.transform().setPosition({});  // the region is given in world units
  if (def.kit) {
    // No workers: a buffered edit waits in the kit until the next frame's swap, so a test can
    // tell from the kit whether the frame made one.
    auto* kit = root.AddComponent<VoxelRuntime>();
    kit->regionOrigin = kRegionOrigin;
    kit->chunksX = kit->chunksY = kit->chunksZ = 1;
    kit->workers = 0;
    // Each edit goes its full opacity, so one frame's edit is plain to see in the samples.
    kit->editStrength = 1;
  }
  if (def.extra) def.extra();
  GameObject& hp = scenes::object({.name = "hitPoint", .position = {0, 0, 5}});
  scenes::worlds::player({.position = def.playerAt, .pitch = def.pitch, .hitPoint = &hp});
}

class DigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setEcho(false);
    Logger::instance().reset();
    // Class-wide handles name components by slot; an earlier test's slot must not resolve here.
    game::GameManager::instance.reset();
    game::Tutorial::instance.reset();
    game::PlayerDetection::instance.reset();
    scenes::install(engine);
  }
  void TearDown() override {
    EXPECT_EQ(Logger::instance().programmingErrors(), 0u);
    Logger::instance().setEcho(true);
  }

  /// Loads a fixture scene and runs its first frames (start-up, the player settles).
  void start(const FixtureDef& def = {}, int settleFrames = 3) {
    auto list = scenes::buildList();
    list.push_back({"Fixture", [def] { buildFixture(def); }});
    engine.setBuildList(std::move(list));
    ASSERT_TRUE(engine.loadNow("Fixture"));
    frames(settleFrames);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kStep);
  }
  void run(double seconds) { frames(int(seconds / kStep + 0.5)); }

  GameObject& obj(const std::string& nameOrPath) {
    auto found = Objects::FindByName(nameOrPath);
    EXPECT_EQ(found.size(), 1u) << nameOrPath;
    return *found.at(0);
  }
  bool active(const std::string& nameOrPath) { return obj(nameOrPath).activeInHierarchy(); }
  std::string text(const std::string& nameOrPath) {
    auto* t = obj(nameOrPath).GetComponent<Text>();
    return t ? t->text : "";
  }
  game::PlayerDetection& pd() { return *obj("PlayerDetection").GetComponent<game::PlayerDetection>(); }
  FirstPersonController& fp() { return *obj("PlayerDetection").GetComponent<FirstPersonController>(); }
  VoxelRuntime* runtime() { return FindObjectOfType<VoxelRuntime>(true); }
  voxel::VoxelKit& kit() { return runtime()->state()->kit(); }
  /// True when the last frame handed the kit a buffered edit (it is applied in the next swap).
  bool editQueued() { return !kit().idle(); }
  /// The kit's distance sample at a lattice point (negative in the ground).
  float ground(Vec3 p) {
    const Vec3 i = (p - kRegionOrigin) / 0.5f;
    return kit().sample(int(std::lround(i.x)), int(std::lround(i.y)), int(std::lround(i.z)));
  }
  /// Runs frames one by one and counts those that handed the kit an edit.
  int editFrames(int n) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
      frames(1);
      if (editQueued()) ++count;
    }
    return count;
  }
  Color crosshair() { return obj("Crosshair").GetComponent<Image>()->color; }
  int vibrations() const { return HapticsSystem::current()->count(); }
  bool logged(const std::string& part) const {
    for (const auto& l : Logger::instance().since(0))
      if (l.text.find(part) != std::string::npos) return true;
    return false;
  }
  int loggedCount(const std::string& part) const {
    int n = 0;
    for (const auto& l : Logger::instance().since(0))
      if (l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  /// Turns the view so the camera looks at a world point.
  void lookAt(Vec3 target) {
    GameObject* cam = fp().cameraRoot.get();
    const Vec3 d = target - cam->transform().position();
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    fp().setLook(std::atan2(d.x, d.z) * 57.2957795f, -std::atan2(d.y, flat) * 57.2957795f);
  }

  static constexpr float kStep = 1.0f / 60.0f;
  Engine engine;
};

/// The real play scenes after the guided first play: every buffered dig is finished by the next
/// frame, as in the scripted runs, so a run is the same each time.
class PlayedDigTest : public DigTest {
 protected:
  void SetUp() override {
    DigTest::SetUp();
    engine.setService(typeid(scenes::worlds::VoxelFrameSync), std::make_shared<scenes::worlds::VoxelFrameSync>());
    PlayerPrefs::SetInt("FirstOpen", 1);
    PlayerPrefs::SetInt("GameTut", 1);
  }
};

}  // namespace tarn::test
