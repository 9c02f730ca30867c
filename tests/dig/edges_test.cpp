// Nobody leaves the world: holes dug at every edge and corner of the backyard's yard, and tunnels
// and a shaft to the edges of the cave's rock, are walked and jetted out of with the controller,
// physics and the kit on. Outside the diggable rectangle the player is never below the lawn; the
// world's bounds hold it in, walking or at the jet's height of 40; below the world's floor the
// last guard puts it back at the start and buries a fallen item again.
#include <algorithm>
#include <cmath>
#include <string>

#include "play/pickables.h"
#include "scenes/worlds/backyard.h"
#include "scenes/worlds/voxel_sync.h"
#include "scenes/worlds/world_bounds.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

namespace by = scenes::worlds::backyard;
namespace cv = scenes::worlds::cave;

/// A play world's shape as the invariants need it.
struct World {
  const char* scene;
  float lawn;                 ///< the lawn's height around the diggable rectangle
  float x0, z0, x1, z1;       ///< the diggable rectangle
  float bx0, bz0, bx1, bz1;   ///< the world's bounds
};
const World kBackyard{"GamePlay_Digging", 0, by::kYardMinX, by::kYardMinZ, by::kYardMaxX, by::kYardMaxZ,
                      by::kFenceMinX, by::kFenceMinZ, by::kFenceMaxX, by::kFenceMaxZ};
const World kCave{"Tarnwick Cave Environment", cv::kRockHi.y, -15, -15, 15, 15,
                  -cv::kTerrainReach, -cv::kTerrainReach, cv::kTerrainReach, cv::kTerrainReach};

class Edges : public PlayedDigTest {
 protected:
  void SetUp() override {
    PlayedDigTest::SetUp();
    PlayerPrefs::SetFloat("DigEnergy", 1000);
  }
  void load(const World& w) {
    world = &w;
    engine.setBuildList(scenes::buildList());
    ASSERT_TRUE(engine.loadNow(w.scene));
    frames(2);
  }
  Vec3 at() { return obj("PlayerDetection").transform().position(); }
  void place(Vec3 p) {
    fp().transform().setPosition(p);
    fp().resetFall();
    Physics::SyncTransforms();
  }
  /// Runs frames, checking every one: inside the bounds, above the floor, and never under the
  /// lawn outside the diggable rectangle (the capsule's centre stands 0.82 above what it is on).
  void watch(double seconds) {
    const World& w = *world;
    for (int i = 0, n = int(seconds / kStep + 0.5); i < n; ++i) {
      frames(1);
      const Vec3 p = at();
      const bool outside = p.x < w.x0 - 0.05f || p.x > w.x1 + 0.05f || p.z < w.z0 - 0.05f || p.z > w.z1 + 0.05f;
      if (outside) {
        ASSERT_GE(p.y, w.lawn + 0.75f) << "under the lawn at " << p.x << " " << p.y << " " << p.z;
      }
      ASSERT_TRUE(p.x > w.bx0 && p.x < w.bx1 && p.z > w.bz0 && p.z < w.bz1) << "out of bounds at " << p.x << " " << p.z;
    }
    auto* guard = FindObjectOfType<scenes::worlds::WorldBounds>();
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->respawns(), 0) << "the player fell out of the world";
  }
  void walk(Vec3 dir, double seconds, bool jet = false) {
    fp().setLook(std::atan2(dir.x, dir.z) * 57.2957795f, 10);
    fp().joystick->setInput({0, 1});
    pd().JetStatus(jet);
    watch(seconds);
    fp().joystick->setInput({});
    pd().JetStatus(false);
  }
  /// Carves a run of full-strength spheres from a to b, the way a long dig would leave it.
  void tunnel(Vec3 a, Vec3 b, float size) {
    const int n = int(distance(a, b) / (size * 0.25f)) + 1;
    for (int i = 0; i <= n; ++i)
      runtime()->Edit(a + (b - a) * (float(i) / float(n)), BrushShape::Sphere, EditAction::Dig, 0, 1, size, 8, false, false);
  }
  const World* world = nullptr;
};

struct Spot {
  const char* name;
  Vec3 edge;     ///< a point on the yard's rim
  Vec3 outward;  ///< away from the yard, on the lawn
};
const Spot kYardSpots[] = {
    {"West", {by::kYardMinX, 0, 10}, {-1, 0, 0}},
    {"East", {by::kYardMaxX, 0, 10}, {1, 0, 0}},
    {"South", {0, 0, by::kYardMinZ}, {0, 0, -1}},
    {"North", {0, 0, by::kYardMaxZ}, {0, 0, 1}},
    {"SouthWest", {by::kYardMinX, 0, by::kYardMinZ}, {-0.7071f, 0, -0.7071f}},
    {"SouthEast", {by::kYardMaxX, 0, by::kYardMinZ}, {0.7071f, 0, -0.7071f}},
    {"NorthWest", {by::kYardMinX, 0, by::kYardMaxZ}, {-0.7071f, 0, 0.7071f}},
    {"NorthEast", {by::kYardMaxX, 0, by::kYardMaxZ}, {0.7071f, 0, 0.7071f}},
};

class YardEdges : public Edges, public ::testing::WithParamInterface<Spot> {};

TEST_P(YardEdges, AHoleDugAtTheRimIsWalkedAndJettedOutOfOntoTheLawnNeverUnderIt) {
  const Spot s = GetParam();
  load(kBackyard);
  // From the lawn just outside, three strokes into the rim, each aimed lower.
  place(s.edge + s.outward * 1.6f + Vec3{0, 0.82f, 0});
  watch(0.3);
  for (int i = 0; i < 3; ++i) {
    lookAt(s.edge - s.outward * 0.6f - Vec3{0, 1.2f * float(i), 0});
    pd().DisStatus(true);
    watch(1.0);
  }
  // Into the hole, then out the far side of it, under where the lawn is.
  walk(-s.outward, 1.5);
  walk(s.outward, 2.5);
  // Out by the jet, still walking outward, and down onto the lawn.
  walk(s.outward, 2.0, true);
  walk(s.outward, 0.1);
  watch(2.0);
  const Vec3 p = at();
  EXPECT_GT(p.y, world->lawn + 0.7f);
}

INSTANTIATE_TEST_SUITE_P(EveryEdgeAndCorner, YardEdges, ::testing::ValuesIn(kYardSpots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Edges, AtTheJetsHeightTheFenceLinesStillHoldThePlayerIn) {
  load(kBackyard);
  for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
    place(by::kPlayerStart);
    walk(dir, 0.1);
    walk(dir, 14, true);  // up to 40 and on towards the fence for as far as the stick goes
    EXPECT_GT(at().y, 39);
    pd().JetStatus(false);
    watch(3);  // down again, inside the fence
  }
}

TEST_F(Edges, TunnelsToTheCavesSidesAndCornerEndAtAWall) {
  load(kCave);
  const Vec3 start = at();
  const Vec3 floor{start.x, start.y - 0.3f, start.z};
  for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{0.7071f, 0, 0.7071f}}) {
    tunnel(floor, floor + dir * 26, 3);
    place(start);
    walk(dir, 8);
    const Vec3 p = at();
    EXPECT_LE(std::max(std::fabs(p.x), std::fabs(p.z)), 15.0f) << "the tunnel's end is the rock's side";
  }
}

TEST_F(Edges, AShaftThroughTheCavesRoofIsJettedOutOfAndTheTopIsBounded) {
  load(kCave);
  const Vec3 start = at();
  tunnel(start, start + Vec3{0, 24, 0}, 3.5f);
  place(start);
  walk({0, 0, 1}, 0.1);
  fp().setLook(0, 10);
  pd().JetStatus(true);
  watch(5);  // up the shaft, out on the top
  EXPECT_GT(at().y, kCave.lawn);
  walk({1, 0, 0}, 12, true);  // over the top to the terrain's edge, climbing to 40
  walk({1, 0, 0}, 0.1);
  watch(4);
  EXPECT_GT(at().y, kCave.lawn + 0.7f);
}

TEST_F(Edges, BelowTheWorldsFloorThePlayerIsPutBackAtTheStartAndAnItemIsBuriedAgain) {
  load(kBackyard);
  auto* guard = FindObjectOfType<scenes::worlds::WorldBounds>();
  ASSERT_NE(guard, nullptr);
  place({30, by::kWorldFloor - 5, 30});
  frames(2);
  EXPECT_EQ(guard->respawns(), 1);
  EXPECT_LT(distance(at(), by::kPlayerStart), 0.3f);
  EXPECT_TRUE(logged("fell out of the world"));

  // A freed item that somehow got below the floor stops there, held as on "Depth".
  game::Pickables* item = FindObjectsOfType<game::Pickables>().front();
  item->gameObject().GetComponent<Rigidbody>()->setConstraints(RigidbodyConstraintsNone);
  GameObject* fence = Objects::FindByName("Fence").at(0);
  item->OnCollisionEnter(Collision{fence->GetComponent<Collider>(), fence, nullptr, {}, {}});
  ASSERT_FALSE(item->buried());
  item->transform().setPosition({30, by::kWorldFloor - 5, 30});
  Physics::SyncTransforms();
  frames(2);
  EXPECT_TRUE(item->buried());
  EXPECT_FALSE(item->gameObject().GetComponent<Rigidbody>()->useGravity());
  const float y = item->transform().position().y;
  run(1);
  EXPECT_NEAR(item->transform().position().y, y, 1e-3f);
}

}  // namespace
}  // namespace tarn::test
