/*
 * Runs the physics components inside a whole engine and checks what game code sees of them:
 * contact and trigger handler calls, ray hits, and objects that follow their bodies. A test builds
 * its scene through load, advances it with frames and counts lines in the log, which probes on the
 * objects fill with one line per handler call. Changes to colliders, layers or positions are
 * checked at once by a ray or after some frames by a count. The log is never cleared, so counts
 * run over the whole test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics_system.h"
#include "engine/terrain/heightfield.h"
#include "platform/physics.h"
#include "platform/terrain.h"

namespace tarn {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// Writes every contact and trigger handler call as "Self<Handler>Other".
class ContactProbe : public Component {
  TARN_COMPONENT(ContactProbe, Component)
 public:
  // Belongs to the fixture; while it is null, note drops the call.
  std::vector<std::string>* log = nullptr;
  void OnCollisionEnter(const Collision& c) override { note("Collision", c.gameObject->name()); }
  void OnTriggerEnter(Collider& other) override { note("Enter", other.gameObject().name()); }
  void OnTriggerExit(Collider& other) override { note("Exit", other.gameObject().name()); }
  Collision last{};

 private:
  void note(const char* what, const std::string& other) {
    if (log) log->push_back(gameObject().name() + "." + what + "." + other);
  }
};

/// Held buried until its first contact with anything but another item, then released upward.
class BuriedItem : public Component {
  TARN_COMPONENT(BuriedItem, Component)
 public:
  bool buried = true;
  // The item stays a dynamic body held by frozen axes with gravity off, so releasing it means
  // undoing both.
  void Start() override {
    auto* rb = GetComponent<Rigidbody>();
    rb->setConstraints(FreezeAll);
    rb->setIsKinematic(false);
    rb->setUseGravity(false);
  }
  void OnCollisionEnter(const Collision& c) override {
    // Items touching each other do not set one another off, and once released an item gets no
    // second impulse.
    if (!buried || c.collider->CompareTag("Interactables")) return;
    auto* rb = GetComponent<Rigidbody>();
    rb->setUseGravity(true);
    rb->setConstraints(RigidbodyConstraintsNone);
    rb->AddForce({0, 30, 0}, ForceMode::Impulse);
    // Read straight after the impulse, before a step lets gravity or contacts change it.
    releaseVelocity = rb->velocity();
    buried = false;
  }
  Vec3 releaseVelocity{};
};

class PhysicsComponents : public ::testing::Test {
 protected:
  Engine engine;
  // Its initializer uses engine, so engine must stay declared before it.
  PhysicsSystem& physics = engine.addSystem<PhysicsSystem>(engine);
  std::vector<std::string> log;

  // build runs while the scene loads, so pointers it sets through its captures are ready once load
  // returns.
  void load(std::function<void()> build) {
    engine.setBuildList({{"Test", std::move(build)}});
    ASSERT_TRUE(engine.loadNow("Test"));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kFrame);
  }
  int count(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }
  // size is the full edge length, unlike the half extents of Shape::box: a box at y = -0.5 with
  // height 1 has its top at 0.
  GameObject& box(const std::string& name, Vec3 at, Vec3 size) {
    GameObject& o = Objects::Create(name);
    o.transform().localPosition = at;
    o.AddComponent<BoxCollider>()->size = size;
    o.AddComponent<ContactProbe>()->log = &log;
    return o;
  }
};

TEST_F(PhysicsComponents, BuriedItemIsReleasedByTheGroundAndTheSwitchOffAndOnRepeatsContacts) {
  GameObject* ground = nullptr;
  GameObject* item = nullptr;
  load([&] {
    ground = &box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    ground->setTag("ground");
    item = &box("Gold", {0, 0.2f, 0}, {0.5f, 0.5f, 0.5f});  // its bottom sits in the ground
    item->setTag("Interactables");
    // Frozen by the scene too: the first fixed step comes before Start.
    item->AddComponent<Rigidbody>()->setConstraints(FreezeAll);
    // With buried off, the first contact with the ground is logged but does not throw the item.
    item->AddComponent<BuriedItem>()->buried = false;  // resting for now
  });
  frames(30);
  EXPECT_EQ(count("Gold.Collision.Ground"), 1);
  EXPECT_EQ(count("Ground.Collision.Gold"), 1) << "both sides hear of it";
  EXPECT_NEAR(item->transform().position().y, 0.2f, 1e-5f) << "frozen on every axis";

  // Bury it again and switch the ground's collider off and on, as a dig stroke ends.
  auto* buried = item->GetComponent<BuriedItem>();
  buried->buried = true;
  auto* col = ground->GetComponent<BoxCollider>();
  // Switching off drops the collider's contacts, so the same touch counts as new afterwards, even
  // though no frame ran in between. That second enter is what releases the item.
  col->setEnabled(false);
  col->setEnabled(true);
  Physics::SyncTransforms();
  frames(1);
  EXPECT_EQ(count("Gold.Collision.Ground"), 2);
  EXPECT_FALSE(buried->buried);
  EXPECT_NEAR(buried->releaseVelocity.y, 30.0f, 1e-3f);
  // At 30 units a second, 10 frames lift the item about 5 units, less a little for gravity.
  frames(10);
  EXPECT_GT(item->transform().position().y, 2.0f) << "the object follows its body";
}

TEST_F(PhysicsComponents, TriggerZoneSeesThePlayerComeAndGo) {
  GameObject* player = nullptr;
  load([&] {
    box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    GameObject& zone = box("Store", {5, 1, 0}, {2, 2, 2});
    zone.GetComponent<BoxCollider>()->isTrigger = true;
    player = &Objects::Create("Player");
    player->setTag("Player");
    auto* cc = player->AddComponent<CharacterController>();
    cc->radius = 0.4f;
    cc->height = 1.8f;
    cc->center = {0, 0.9f, 0};
    player->AddComponent<ContactProbe>()->log = &log;
  });
  auto* cc = player->GetComponent<CharacterController>();
  // The zone spans x from 4 to 6, and x = 10 takes 150 frames at this speed; the limit of 240 ends
  // the loop if something blocks the way. The downward 2 keeps the controller on the floor.
  for (int i = 0; i < 240 && player->transform().position().x < 10; ++i) {
    cc->Move(Vec3{4, -2, 0} * kFrame);
    frames(1);
  }
  EXPECT_GT(player->transform().position().x, 10.0f);
  EXPECT_NEAR(player->transform().position().y, 0.0f, 0.05f);
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_EQ(count("Store.Enter.Player"), 1);
  EXPECT_EQ(count("Store.Exit.Player"), 1);
  EXPECT_EQ(count("Player.Enter.Store"), 1);
  // Walk back in, then the player object is hidden: the zone hears it leave.
  player->transform().setPosition({5, 0, 0});
  frames(2);
  EXPECT_EQ(count("Store.Enter.Player"), 2);
  // A hidden player still exists, so the zone has an object to name in its exit call, unlike after
  // a destroy.
  player->SetActive(false);
  frames(1);
  EXPECT_EQ(count("Store.Exit.Player"), 2);
}

TEST_F(PhysicsComponents, ExitOfADestroyedPlayerIsSkipped) {
  GameObject* player = nullptr;
  load([&] {
    box("Store", {0, 1, 0}, {4, 4, 4}).GetComponent<BoxCollider>()->isTrigger = true;
    player = &Objects::Create("Player");
    player->AddComponent<CharacterController>();
  });
  frames(2);
  EXPECT_EQ(count("Store.Enter.Player"), 1);
  Objects::Destroy(player);
  frames(3);
  EXPECT_EQ(count("Store.Exit.Player"), 0) << "the other side is gone";
}

TEST_F(PhysicsComponents, RaycastNamesTheColliderAndHonoursLayersAndLife) {
  GameObject* near = nullptr;
  load([&] {
    near = &box("Chunk_0_0_0", {0, 0, 5}, {2, 2, 0.2f});
    box("House", {0, 0, 10}, {2, 2, 0.2f}).setTag("House");
  });
  frames(1);
  RaycastHit hit;
  // The near box's face is at 5 - 0.1 = 4.9, so a ray of 50 meets it and one of 4 ends short.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  ASSERT_NE(hit.gameObject(), nullptr);
  EXPECT_EQ(hit.gameObject()->name(), "Chunk_0_0_0");
  EXPECT_NEAR(hit.distance, 4.9f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.0f));

  near->setLayer(Physics::IgnoreRaycastLayer);
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  EXPECT_EQ(hit.gameObject()->name(), "House") << "layer changes are seen at once";
  near->setLayer(0);

  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  RaycastHit kept = hit;
  Objects::Destroy(near);
  frames(1);
  EXPECT_EQ(kept.gameObject(), nullptr) << "a kept hit reads empty once its collider is gone";
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  EXPECT_EQ(hit.gameObject()->name(), "House");
}

TEST_F(PhysicsComponents, MovedAndHiddenObjectsMoveAndLeaveTheirBodies) {
  GameObject* wall = nullptr;
  GameObject* ball = nullptr;
  load([&] {
    wall = &box("Wall", {0, 0, 5}, {2, 2, 0.2f});
    ball = &Objects::Create("Ball");
    ball->transform().localPosition = {20, 10, 0};
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<Rigidbody>();
  });
  frames(30);
  EXPECT_LT(ball->transform().position().y, 10.0f - 1.0f) << "gravity pulls the object along";
  ball->transform().setPosition({20, 50, 0});  // a teleport by the game
  // Had the body's old position won over the teleport, the ball would be back below 10.
  frames(1);
  EXPECT_GT(ball->transform().position().y, 49.0f);

  // At x = 3 the wall spans 2 to 4, clear of a ray along x = 0. No frame runs between these
  // changes and their rays.
  wall->transform().setPosition({3, 0, 5});
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50)) << "moves are seen by the next ray";
  wall->transform().setPosition({0, 0, 5});
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  wall->SetActive(false);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
  wall->SetActive(true);
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 50));
}

TEST_F(PhysicsComponents, ThrownStickReportsItsFirstContactAndThePlayerToo) {
  GameObject* stick = nullptr;
  load([&] {
    box("Floor", {0, -0.5f, 0}, {40, 1, 40});
    GameObject& p = box("Player", {0, 1, 3}, {1, 2, 1});
    p.setTag("Player");
    stick = &box("Dynamite", {0, 1, 0}, {0.2f, 0.2f, 0.6f});
    auto* rb = stick->AddComponent<Rigidbody>();
    rb->setUseGravity(false);
    rb->setConstraints(FreezeAll);
  });
  frames(5);
  EXPECT_EQ(count("Dynamite.Collision.Floor"), 0);
  auto* rb = stick->GetComponent<Rigidbody>();
  rb->setUseGravity(true);
  rb->setConstraints(RigidbodyConstraintsNone);
  // The stick's front is at z = 0.3 and the player's face at 2.5. At 40 units a second, or 0.67 a
  // frame, the gap closes in four frames.
  rb->AddForce(Vec3{0, 0, 40}, ForceMode::Impulse);
  EXPECT_NEAR(rb->velocity().z, 40.0f, 1e-3f);
  frames(60);
  EXPECT_EQ(count("Dynamite.Collision.Player"), 1);
  EXPECT_EQ(count("Player.Collision.Dynamite"), 1);
}

TEST_F(PhysicsComponents, TerrainSamplesFromItsBaseAndItsColliderSwitchesOffAndOn) {
  GameObject* ground = nullptr;
  GameObject* item = nullptr;
  load([&] {
    ground = &Objects::Create("Terrain");
    ground->setTag("ground");
    ground->transform().localPosition = {-10, 3, -10};
    auto* t = ground->AddComponent<Terrain>();
    std::vector<float> h(11 * 11);
    // Stored row by row with x running fastest. Height rises 0.5 per sample, which is 0.25 per
    // unit at spacing 2.
    for (int z = 0; z < 11; ++z)
      for (int x = 0; x < 11; ++x) h[z * 11 + x] = 0.5f * float(x);
    t->data = std::make_shared<terrain::Heightfield>(
        terrain::HeightfieldDesc{.samplesX = 11, .samplesZ = 11, .spacingX = 2, .spacingZ = 2, .heights = h});
    ground->AddComponent<TerrainCollider>();
    ground->AddComponent<ContactProbe>()->log = &log;
    item = &box("Gold", {0, 3 + 2.5f, 0}, {0.5f, 0.5f, 0.5f});  // sits half in the surface
    item->AddComponent<Rigidbody>()->setConstraints(FreezeAll);
  });
  auto* t = ground->GetComponent<Terrain>();
  // x = 0 lies 10 units from the base, at sample 5, giving 2.5. x = -9 is halfway between samples
  // 0 and 1, giving 0.25.
  EXPECT_NEAR(t->SampleHeight({0, 100, 0}), 2.5f, 1e-5f) << "the base's y is not added";
  EXPECT_NEAR(t->SampleHeight({-9, 0, 0}), 0.25f, 1e-5f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({-4, 20, 1}, {0, -1, 0}, hit, 50));
  // x = -4 is sample 3, height 1.5. Hits are in world space, so here the base's 3 is added.
  EXPECT_NEAR(hit.point.y, 3 + 1.5f, 1e-3f);
  EXPECT_EQ(hit.gameObject(), ground);
  frames(5);
  EXPECT_EQ(count("Gold.Collision.Terrain"), 1);
  auto* col = ground->GetComponent<TerrainCollider>();
  col->setEnabled(false);
  col->setEnabled(true);
  Physics::SyncTransforms();
  frames(1);
  EXPECT_EQ(count("Gold.Collision.Terrain"), 2);
  // A hole under the item: the collider rebuilt from the data leaves it untouched.
  t->data->setHole(5, 5, true);
  // Cell 5, 5 covers 0 to 2 on both axes. The ray at 1, 1 passes through it and clears the item,
  // whose side ends at 0.25.
  col->refresh();
  EXPECT_FALSE(Physics::Raycast({1, 20, 1}, {0, -1, 0}, hit, 50));
}

}  // namespace
}  // namespace tarn
