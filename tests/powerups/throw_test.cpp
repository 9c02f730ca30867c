// Throws of the dynamite in the real play scenes, as a player makes them (the controller, physics
// and the voxel kit all on): steep and flat, at the cave's walls and roof, from several spots,
// each at several frame rates. Every stick must stop at the first surface its flight meets and
// blow its crater there, whatever the frame rate.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scenes/worlds/backyard.h"
#include "scenes/worlds/voxel_sync.h"
#include "tests/powerups/powerups_fixture.h"

namespace tarn::test {
namespace {

struct ThrowCase {
  const char* name;
  const char* scene;
  Vec3 stand;  ///< where the player stands (its feet, roughly)
  Vec3 aim;    ///< the point the view is turned to before the throw
  bool carves = true;     ///< the surface it meets is voxel ground (the lawn is not)
  float jetSeconds = 0;   ///< how long the player jets up before the throw
  bool holdJet = false;   ///< and keeps jetting (under the roof), or lets go once the stick struck
};

// The backyard's steep throws land 1.5 to 2 units ahead of the player's feet, where sticks used
// to pass through the ground.
const ThrowCase kThrows[] = {
    {"YardSteep", "GamePlay_Digging", {2, 0, 6}, {2, 0, 7.5f}},
    {"YardSteepAside", "GamePlay_Digging", {-3, 0, 10}, {-3.5f, 0, 12}},
    {"YardFlat", "GamePlay_Digging", {0, 0, 4}, {0, 1.2f, 14}},
    {"LawnSteep", "GamePlay_Digging", {10, 0, 0}, {10, 0, 1.8f}, false},
    {"CaveFloor", "Tarnwick Cave Environment", {0, -4, 1}, {0.5f, -4.8f, 2.8f}},
    {"CaveFlat", "Tarnwick Cave Environment", {0, -4, 1}, {0, -3.4f, 12}},
    {"CaveWall", "Tarnwick Cave Environment", {0, -4, 1}, {6, -2.8f, 1.5f}},
    {"CaveRoof", "Tarnwick Cave Environment", {0, -4, -3}, {0.3f, 10, -2.5f}, true, 1.5f, true},
    // From the top of the jet's climb the stick comes down several times as fast.
    {"YardFromForty", "GamePlay_Digging", {1, 0, -2}, {1, 0, 18}, true, 8},
    {"LawnFromForty", "GamePlay_Digging", {12, 0, -4}, {12, 0, 16}, false, 8},
};
const int kRates[] = {30, 60, 90, 144};

/// Where a point mass leaving `from` at `velocity` under gravity first meets a collider, as rays
/// along its path see it.
std::optional<RaycastHit> flight(Vec3 from, Vec3 velocity, float seconds) {
  const Vec3 g = Physics::gravity();
  const float dt = 1.0f / 480.0f;
  Vec3 p = from, v = velocity;
  for (float t = 0; t < seconds; t += dt) {
    const Vec3 next = p + v * dt + g * (0.5f * dt * dt);
    const Vec3 step = next - p, dir = step.normalized();
    // Each ray starts a little back along the path already found clear: a ray that starts a
    // hair's breadth off a large box can miss it.
    RaycastHit hit;
    if (Physics::Raycast(p - dir * 0.1f, dir, hit, step.length() + 0.1f)) return hit;
    p = next;
    v += g * dt;
  }
  return std::nullopt;
}

class Throws : public PowerupsTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  void SetUp() override {
    PowerupsTest::SetUp();
    // Every buffered dig done by the next frame, as in the scripted runs.
    engine.setService(typeid(scenes::worlds::VoxelFrameSync), std::make_shared<scenes::worlds::VoxelFrameSync>());
  }

  struct Outcome {
    bool exploded = false;
    Vec3 contact{};     ///< the stick when its first contact that counted was reported
    Vec3 craterEnd{};   ///< the stick when its crater window closed
    float before = 0;   ///< distance from 3 units out along the surface's normal to the ground
    float after = 0;    ///< the same once the crater is blown
  };

  Outcome throwAt(const ThrowCase& c, int fps, std::optional<RaycastHit>& expected) {
    const float dt = 1.0f / float(fps);
    auto step = [&](float seconds) {
      for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) engine.step(dt);
    };
    PlayerPrefs::SetInt("FirstOpen", 1);
    PlayerPrefs::SetInt("GameTut", 1);
    engine.setBuildList(scenes::buildList());
    EXPECT_TRUE(engine.loadNow(c.scene));
    step(0.1f);
    GameObject& player = obj("PlayerDetection");
    // On the ground under the given spot.
    RaycastHit floor;
    Vec3 at = c.stand;
    if (Physics::Raycast({at.x, at.y + 3, at.z}, {0, -1, 0}, floor, 20)) at.y = floor.point.y;
    player.transform().setPosition(at + Vec3{0, 0.85f, 0});
    fp().resetFall();
    Physics::SyncTransforms();
    step(0.5f);
    if (c.jetSeconds > 0) {
      pd().JetStatus(true);
      step(c.jetSeconds);
    }
    lookAt(c.aim);
    pd().GetDynamiteDigging();
    step(0.2f);
    GameObject* s = stick();
    Outcome out;
    if (!s) return out;
    auto* body = s->GetComponent<Rigidbody>();
    const Vec3 from = s->transform().position();
    expected = flight(from, Camera::main()->transform().forward() * (40.0f / body->mass()), 4);
    if (!expected) return out;
    const Vec3 n = expected->normal;
    auto groundAlongNormal = [&] {
      RaycastHit h;
      const Vec3 o = expected->point + n * 3.0f;
      return Physics::Raycast(o, -n, h, 20) ? h.distance : 20.0f;
    };
    out.before = groundAlongNormal();

    pd().DynamiteBtnFunction();
    auto& d = *s->GetComponent<game::Dynamite>();
    for (int i = 0; i < 4 * fps && d.isCollide; ++i) engine.step(dt);
    out.exploded = !d.isCollide;
    if (!out.exploded) return out;
    out.contact = s->transform().position();
    // Down again before the blast, so the player's ray can reach the crater.
    if (!c.holdJet) pd().JetStatus(false);
    // The ray of the crater window must meet something: the player looks at the stick, or at its
    // own feet when the stick lies beyond the ray's reach.
    if (distance(Camera::main()->transform().position(), out.contact) < 7)
      lookAt(out.contact);
    else
      lookAt(player.transform().position() + Vec3{0.01f, -3, 0});
    // The crater window closes 3.6 s after the contact; the last frames before it still carve.
    step(3.55f);
    out.craterEnd = s->transform().position();
    step(0.3f);
    out.after = groundAlongNormal();
    return out;
  }
};

TEST_P(Throws, TheStickStopsAtTheFirstSurfaceItMeetsAndBlowsItsCraterThereAtEveryFrameRate) {
  const ThrowCase& c = GetParam();
  std::optional<Vec3> firstContact;
  for (int fps : kRates) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fps) + " frames a second");
    std::optional<RaycastHit> expected;
    const Outcome o = throwAt(c, fps, expected);
    ASSERT_TRUE(expected.has_value()) << "the throw's flight meets nothing";
    ASSERT_TRUE(o.exploded) << "the stick never touched anything that counts";
    EXPECT_LT(distance(o.contact, expected->point), 0.5f)
        << "stopped at " << o.contact.x << " " << o.contact.y << " " << o.contact.z << ", its flight meets "
        << expected->gameObject()->name() << " at " << expected->point.x << " " << expected->point.y << " "
        << expected->point.z;
    // It keeps where it struck, so the crater is blown there and not where it rolled to.
    EXPECT_LT(distance(o.craterEnd, o.contact), 0.3f);
    // The surface is blown open around the contact: from 3 units out, the ground lies well past
    // where it was.
    EXPECT_NEAR(o.before, 3, 0.5f);
    if (c.carves)
      EXPECT_GT(o.after, o.before + 2) << "no crater at the surface the stick met";
    else
      EXPECT_NEAR(o.after, o.before, 0.1f);
    if (!firstContact) firstContact = o.contact;
    EXPECT_LT(distance(o.contact, *firstContact), 0.3f) << "the frame rate moved the contact";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Throws, ::testing::ValuesIn(kThrows), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarn::test
