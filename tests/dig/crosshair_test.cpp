// The crosshair tells the truth in both play scenes: wherever it turns red, the stroke it invites
// carves the ground there. The lawn around the diggable ground (which the kit cannot dig) is not
// tagged "ground", so it leaves the crosshair white and a stroke there is not invited.
#include <string>

#include "scenes/worlds/backyard.h"
#include "scenes/worlds/voxel_sync.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

struct Look {
  const char* scene;
  Vec3 stand;
  Vec3 at;
  bool red;  ///< what the crosshair must show there
};

const Look kLooks[] = {
    {"GamePlay_Digging", {0, 0, 1.5f}, {0, 0, 5}, true},       // into the yard
    {"GamePlay_Digging", {9, 0, 10}, {8, 0, 10}, false},       // the lawn just off the yard's side
    {"GamePlay_Digging", {0, 0, 1.5f}, {0, 0, 0}, false},      // the path at the start
    {"GamePlay_Digging", {-18, 0, -8}, {-19, 0, -10}, false},  // the lawn in the fence's corner
    {"GamePlay_Digging", {12, 0, 17}, {13, 1, 21}, false},     // the store's wall
    {"Tarnwick Cave Environment", {0, -4.3f, 1}, {0, -5.9f, 4.5f}, true},  // the chamber's floor
    {"Tarnwick Cave Environment", {0, -4.3f, 1}, {5.9f, -3.4f, 1}, true},  // its wall
    {"Tarnwick Cave Environment", {17, 16, 0}, {18, 15, 0}, false},        // the ground around the top
};

class Crosshair : public PlayedDigTest, public ::testing::WithParamInterface<Look> {
};

TEST_P(Crosshair, RedOnlyWhereTheStrokeCarves) {
  const Look l = GetParam();
  engine.setBuildList(scenes::buildList());
  ASSERT_TRUE(engine.loadNow(l.scene));
  frames(2);
  fp().transform().setPosition(l.stand + Vec3{0, 0.82f, 0});
  fp().resetFall();
  Physics::SyncTransforms();
  run(0.3);
  lookAt(l.at);
  frames(1);
  ASSERT_TRUE(pd().lastRayHit());
  const bool red = crosshair() == Color::red();
  EXPECT_EQ(red, l.red) << "aimed at " << (pd().lastHit().gameObject() ? pd().lastHit().gameObject()->name() : "?");
  EXPECT_EQ(pd().isground, l.red);

  GameObject* cam = fp().cameraRoot.get();
  const Vec3 origin = cam->transform().position(), dir = cam->transform().forward();
  RaycastHit before;
  ASSERT_TRUE(Physics::Raycast(origin, dir, before, 8));
  const float energy = PlayerPrefs::GetFloat("DigEnergy");
  pd().DisStatus(true);
  run(1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), energy - 1);
  RaycastHit after;
  const bool still = Physics::Raycast(origin, dir, after, 8);
  const float deeper = still ? after.distance - before.distance : 8 - before.distance;
  if (l.red)
    EXPECT_GT(deeper, 1) << "a red crosshair invited a stroke that carved nothing";
  else
    EXPECT_NEAR(deeper, 0, 0.01f) << "ground that the crosshair did not invite was carved";
}

INSTANTIATE_TEST_SUITE_P(BothPlayScenes, Crosshair, ::testing::ValuesIn(kLooks), [](const auto& info) {
  return std::string(info.param.scene[0] == 'G' ? "Backyard" : "Cave") + std::to_string(info.index);
});

}  // namespace
}  // namespace tarn::test
