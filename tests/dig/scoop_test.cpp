// One stroke in the real backyard, with the controller, physics and the kit on, is a scoop: along
// its aim it removes ground no deeper than the brush's diameter (about its radius), whether the
// player looks straight down, half down or far ahead, and a wider brush scoops wider, not deeper
// along the aim than its own size.
#include <cmath>
#include <string>

#include "scenes/worlds/voxel_sync.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

struct ScoopCase {
  float pitch;      ///< degrees down from level
  float brushSize;  ///< "DigSize"
};

class Scoop : public PlayedDigTest, public ::testing::WithParamInterface<ScoopCase> {
 protected:
  /// Distance along a world ray to the kit's ground, from its samples (items do not count).
  float groundAlong(Vec3 origin, Vec3 dir) {
    auto at = kit().raycastField(runtime()->state()->toKit(origin), dir, 30);
    return at ? distance(*at, runtime()->state()->toKit(origin)) : 30.0f;
  }
};

TEST_P(Scoop, OneStrokeRemovesNoMoreThanTheBrushsDiameterAlongTheAim) {
  const ScoopCase c = GetParam();
  PlayerPrefs::SetFloat("DigSize", c.brushSize);
  engine.setBuildList(scenes::buildList());
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(2);
  // In the yard's open middle, away from the starter point's coal, looking along +x.
  fp().transform().setPosition({-3, 0.82f, 12});
  fp().resetFall();
  Physics::SyncTransforms();
  run(0.3);
  fp().setLook(90, c.pitch);
  frames(1);
  ASSERT_TRUE(pd().isground);
  GameObject* cam = fp().cameraRoot.get();
  const Vec3 origin = cam->transform().position(), dir = cam->transform().forward();
  const float before = groundAlong(origin, dir);

  pd().DisStatus(true);
  run(1.0);  // the stroke's 0.6 s and well after: a stroke that tunnels keeps going while it lasts
  EXPECT_FALSE(pd().isDig);
  const float depth = groundAlong(origin, dir) - before;
  std::printf("scoop: size %.1f, aim %.0f degrees down: %.2f units along the aim\n", c.brushSize, c.pitch, depth);
  EXPECT_LE(depth, c.brushSize);
  EXPECT_GE(depth, 0.4f * c.brushSize) << "a stroke should scoop out about a brush's radius";
}

INSTANTIATE_TEST_SUITE_P(AimsAndBrushes, Scoop,
                         ::testing::Values(ScoopCase{85, 4}, ScoopCase{45, 4}, ScoopCase{20, 4}, ScoopCase{85, 6.5f},
                                           ScoopCase{20, 6.5f}),
                         [](const auto& info) {
                           return "Pitch" + std::to_string(int(info.param.pitch)) + "Size" +
                                  std::to_string(int(info.param.brushSize * 10));
                         });

TEST_F(DigTest, ReachingDepthFromTheLawnTakesAtLeastFiveStrokesEvenWithTheWidestBrush) {
  engine.setService(typeid(scenes::worlds::VoxelFrameSync), std::make_shared<scenes::worlds::VoxelFrameSync>());
  PlayerPrefs::SetInt("FirstOpen", 1);
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigSize", 6.5f);  // the shovel track's last level
  engine.setBuildList(scenes::buildList());
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(2);
  fp().transform().setPosition({3, 0.82f, 12});
  fp().resetFall();
  Physics::SyncTransforms();
  run(0.3);
  GameObject& player = obj("PlayerDetection");
  int strokes = 0;
  // Straight down, stroke after stroke, the player sinking into each scoop.
  while (strokes < 12 && player.transform().position().y > -13) {
    fp().setLook(0, 85);
    pd().DisStatus(true);
    ++strokes;
    run(1.5);
  }
  EXPECT_GE(strokes, 5);
  EXPECT_LT(player.transform().position().y, -12) << "the strokes should get there in the end";
}

}  // namespace
}  // namespace tarn::test
