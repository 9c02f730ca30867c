// The player component: the per-frame ray and its classification, the dig stroke with energy,
// the starter hole, the jet lift, the edit's arguments, the missing kit and the waking rule.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

using game::PlayerDetection;

/// A block in front of the player's eyes, 4 units ahead.
std::function<void()> target(std::string name, std::string tag) {
  // The name and tag are captured by value because the lambda runs later, when the scene is built.
  // The block spans y 0.4 to 2.4 and its near face is at z = 3.75, so a level view from the start
  // position meets it.
  return [name, tag] {
    GameObject& o = scenes::object({.name = name, .position = {0, 1.4f, 4}, .tag = tag});
    o.AddComponent<BoxCollider>()->size = {2, 2, 0.5f};
  };
}

// One kind of object under the crosshair and the state expected after a frame. The label is not
// always the object's name: it may be the tag, or "Sand" for a chunk.
struct Row {
  const char* name;
  const char* tag;
  Color crosshair;
  const char* label;  // nullptr: hidden
  bool item;          // recorded as the aimed item, pick button shown
  bool ground;        // isground, drill marker at the hit point
};

class Classification : public DigTest, public ::testing::WithParamInterface<Row> {};

TEST_P(Classification, CrosshairLabelPickButtonAndDrillMarker) {
  const Row& r = GetParam();
  start({.extra = target(r.name, r.tag)});
  frames(1);
  ASSERT_TRUE(pd().lastRayHit());
  // Makes sure that the ray met the block itself and not the terrain or another object, since the
  // remaining checks would otherwise judge the wrong thing.
  EXPECT_EQ(pd().lastHit().gameObject()->name(), r.name);
  EXPECT_EQ(crosshair(), r.crosshair);
  EXPECT_EQ(active("IntractionName"), r.label != nullptr);
  if (r.label) {
    EXPECT_EQ(text("IntractionName"), r.label);
  }
  EXPECT_EQ(pd().aimedItem() != nullptr, r.item);
  EXPECT_EQ(active("ItemPikBtn"), r.item);
  if (r.item) {
    EXPECT_EQ(pd().aimedName(), r.name);
  }
  // isground is also set for an item, so it does not by itself mean that the ground is aimed at.
  // The drill marker is the stricter sign and appears for ground rows only.
  EXPECT_EQ(pd().isground, r.item || r.ground);
  EXPECT_EQ(active("Drill_Machine"), r.ground);
  if (r.ground) {
    EXPECT_LT(distance(obj("Drill_Machine").transform().position(), pd().lastHit().point), 1e-4f);
  }
}

// Items and objects tagged "ground" are labelled with their own name, and Floor, House and Store
// objects with their tag. An untagged object counts as ground only when it is named like a chunk,
// so "Rock" gets no label.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, Classification,
    ::testing::Values(Row{"Gold", "Interactables", Color::green(), "Gold", true, false},
                      // The tag test comes first: an item named like a chunk is an item.
                      Row{"Chunk_item", "Interactables", Color::green(), "Chunk_item", true, false},
                      Row{"Chunk_1_2_3", "Untagged", Color::red(), "Sand", false, true},
                      Row{"Mound", "ground", Color::red(), "Mound", false, true},
                      Row{"Patio", "Floor", Color::white(), "Floor", false, false},
                      Row{"Cottage", "House", Color::white(), "House", false, false},
                      Row{"Shop", "Store", Color::white(), "Store", false, false},
                      Row{"Rock", "Untagged", Color::white(), nullptr, false, false}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in a parameter name, so other
      // characters are replaced. The cast is needed because isalnum is undefined for negative char
      // values.
      std::string n = std::string(info.param.name) + "_" + info.param.tag;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// A miss resets the crosshair, label, marker and isground, but keeps the item record and its
// button. A later press can therefore still pick the item.
TEST_F(DigTest, ARayThatHitsNothingKeepsTheAimedItemAndThePickButton) {
  start({.extra = target("Gold", "Interactables")});
  ASSERT_EQ(pd().aimedName(), "Gold");
  ASSERT_TRUE(active("ItemPikBtn"));
  pd().isDig = true;  // a stroke in progress: still no edit on a frame without a hit
  fp().setLook(0, -80);  // the open sky
  frames(1);
  EXPECT_FALSE(editQueued());
  EXPECT_FALSE(pd().lastRayHit());
  EXPECT_EQ(crosshair(), Color::white());
  EXPECT_FALSE(active("IntractionName"));
  EXPECT_FALSE(active("Drill_Machine"));
  EXPECT_FALSE(pd().isground);
  EXPECT_EQ(pd().aimedName(), "Gold");
  ASSERT_NE(pd().aimedItem(), nullptr);
  EXPECT_EQ(pd().aimedItem()->name(), "Gold");
  EXPECT_TRUE(active("ItemPikBtn"));
}

// With drillDig set, a miss leaves the marker showing, where it would otherwise hide it. The first
// assertion makes sure that it was showing beforehand.
TEST_F(DigTest, TheDrillMarkerStaysWhileTheDrillRuns) {
  start({.pitch = 40});
  ASSERT_TRUE(active("Drill_Machine"));
  pd().drillDig = true;
  fp().setLook(0, -80);
  frames(1);
  EXPECT_TRUE(active("Drill_Machine"));
}

// Energy goes 5, 4, 3: each press costs one unit, while the frames of carving that follow cost
// nothing. CanDig reads 0 while digging is possible and 1 once the energy is spent, the reverse of
// what its name suggests.
TEST_F(DigTest, AStrokeWithEnergyPlaysDigSpendsOneAndCarvesEachFrameAtTheHitPoint) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 5);
  start({.pitch = 40});
  ASSERT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
  Animator* anim = obj("ToolAnim").GetComponent<Animator>();
  const int plays = anim->plays();
  pd().DisStatus(true);
  EXPECT_EQ(anim->currentState(), "Dig");
  EXPECT_EQ(anim->plays(), plays + 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 4);
  EXPECT_EQ(PlayerPrefs::GetInt("FirstDig"), 1);
  EXPECT_FALSE(active("DigMark"));
  // Copied before the stroke, because the ray's hit point can move as the ground is carved. The
  // kit's samples lie half a unit apart, so x and z are rounded to that grid: 1.3 becomes
  // round(2.6) / 2 = 1.5. The height of -0.5 is one sample below the flat surface.
  const Vec3 aimed = pd().lastHit().point;
  const Vec3 below = Vec3{std::round(aimed.x * 2) / 2, -0.5f, std::round(aimed.z * 2) / 2};
  ASSERT_LT(ground(below), 0);
  EXPECT_EQ(editFrames(3), 3);
  frames(1);
  EXPECT_GT(ground(below), 0);  // carved where the ray met the ground
  // A second press during the stroke spends another unit and asks for "Dig" again.
  pd().DisStatus(true);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 3);
  EXPECT_EQ(anim->plays(), plays + 2);
}

// The press takes the energy from 1 to 0 and sets CanDig to 1 at once. The stroke is still marked
// as running, but the per-frame edit also looks at the energy state, so none of the ten frames
// carves.
TEST_F(DigTest, TheStrokeThatSpendsTheLastUnitCarvesNothing) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 1);
  start({.pitch = 40});
  pd().DisStatus(true);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 1);
  EXPECT_TRUE(pd().isDig);
  EXPECT_EQ(editFrames(10), 0);
  EXPECT_LT(ground({0, -0.5f, 1}), 0);
}

// isDig records that the button is held even when the press is refused. That is why the refill
// from -1 to -1 + 6 = 5 starts the carving without another press, and why the energy then stays at
// 5.
TEST_F(DigTest, APressWithoutEnergyWarnsSetsTheFlagAndCarvingStartsAfterARefill) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", -1);  // stored as spent: a stored 0 would read as absent
  start({.pitch = 40});
  ASSERT_EQ(PlayerPrefs::GetInt("CanDig"), 1);
  Animator* anim = obj("ToolAnim").GetComponent<Animator>();
  const int plays = anim->plays();
  const int buzz = vibrations();
  pd().DisStatus(true);
  EXPECT_TRUE(pd().isDig);
  EXPECT_EQ(anim->plays(), plays);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), -1);
  EXPECT_EQ(text("TutorialTxt"), "Go to Vending Machine and Get Energy Drink!");
  EXPECT_EQ(vibrations(), buzz + 1);
  EXPECT_EQ(AudioSystem::current()->playCount("Alert"), 1);
  EXPECT_EQ(editFrames(5), 0);
  // The drink: carving starts by itself, without a new press and without spending.
  game::GameManager::instance->AddEnergy(6);
  ASSERT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
  EXPECT_EQ(editFrames(2), 2);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 5);
  // Releasing clears the flag and stops the carving at once.
  pd().DisStatus(false);
  EXPECT_EQ(editFrames(2), 0);
}

// The banner carries the warning, so without it there is no vibration. The held flag must still be
// set, or a later refill would not start the carving.
TEST_F(DigTest, WithoutTheBannerAPressWithoutEnergyIsSilentButStillSetsTheFlag) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", -1);
  start({.pitch = 40});
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  const int buzz = vibrations();
  pd().DisStatus(true);
  EXPECT_TRUE(pd().isDig);
  EXPECT_EQ(vibrations(), buzz);
}

// The stroke still runs after 30 frames (0.5 seconds) and is over after 39 (0.65). The bounds of
// 35 to 38 edits place the animation's event near 0.6 seconds with a little room for frame
// rounding.
TEST_F(DigTest, TheDigAnimationsEventEndsTheStrokeAfterAboutSixTenths) {
  PlayerPrefs::SetInt("GameTut", 1);
  // Ground that the stroke cannot carve away, so the ray meets it on every frame.
  start({.extra = target("Mound", "ground")});
  const int buzz = vibrations();
  ParticleSystem* dust = obj("DigParticle").GetComponent<ParticleSystem>();
  const int dustPlays = dust->plays();
  pd().DisStatus(true);
  int edits = editFrames(30);
  EXPECT_TRUE(pd().isDig);
  edits += editFrames(9);
  EXPECT_FALSE(pd().isDig);
  EXPECT_EQ(vibrations(), buzz + 1);  // DigFxAndVibrate
  EXPECT_EQ(dust->plays(), dustPlays + 1);  // over ground
  EXPECT_GE(edits, 35);
  EXPECT_LE(edits, 38);
  EXPECT_EQ(editFrames(3), 0);
}

// The handler is called directly, in place of the animation's event. Dust depends on what is under
// the crosshair, but ending the stroke does not, or a stroke that swung off the ground would never
// stop.
TEST_F(DigTest, PlayDigOverNothingPlaysNoDustButStillEndsTheStroke) {
  start({.pitch = -80});
  ParticleSystem* dust = obj("DigParticle").GetComponent<ParticleSystem>();
  const int dustPlays = dust->plays();
  pd().isDig = true;
  obj("ToolAnim").GetComponent<game::PlayDigParticles>()->PlayDig();
  EXPECT_EQ(dust->plays(), dustPlays);
  EXPECT_FALSE(pd().isDig);
}

// The root must start on another layer, or the later equality would prove nothing. The terrain's
// collider has to be enabled again once the call returns.
TEST_F(DigTest, DigGroundMarksTheKitRootAsGroundAndRenewsTheTerrainsContacts) {
  start();
  GameObject& root = obj("VoxelTerrain");
  ASSERT_NE(root.layer(), game::kGroundLayer);
  pd().isDig = true;
  pd().DigGround();
  EXPECT_FALSE(pd().isDig);
  EXPECT_EQ(root.layer(), game::kGroundLayer);
  EXPECT_EQ(root.tag(), "ground");
  EXPECT_TRUE(obj("Terrain").GetComponent<TerrainCollider>()->enabled());
}

// Samples are positive in air and negative in ground, so adding must turn the sample half a unit
// above the surface from positive to negative. An immediate edit leaves nothing waiting in the kit
// after the frame.
TEST_F(DigTest, TheScenesActionGoesWithEveryEditImmediateWhenAsked) {
  PlayerPrefs::SetInt("GameTut", 1);
  start({.pitch = 40});
  // An add edit, applied at once: the air above the aimed point is ground by the end of the frame.
  pd().action = EditAction::Add;
  pd().editAsynchronously = false;
  const Vec3 aimed = pd().lastHit().point;
  const Vec3 above = Vec3{std::round(aimed.x * 2) / 2, 0.5f, std::round(aimed.z * 2) / 2};
  ASSERT_GT(ground(above), 0);
  pd().DisStatus(true);
  frames(1);
  EXPECT_FALSE(editQueued());
  EXPECT_LT(ground(above), 0);
}

// The first frame only queues the edit, so the sample is still solid. The second frame's swap
// applies it even though the button was released in between: releasing stops new edits but does
// not withdraw a queued one.
TEST_F(DigTest, ABufferedEditShowsInTheNextFramesSwap) {
  PlayerPrefs::SetInt("GameTut", 1);
  start({.pitch = 40});
  const Vec3 aimed = pd().lastHit().point;
  const Vec3 below = Vec3{std::round(aimed.x * 2) / 2, -0.5f, std::round(aimed.z * 2) / 2};
  pd().DisStatus(true);
  frames(1);
  EXPECT_TRUE(editQueued());
  EXPECT_LT(ground(below), 0);
  pd().DisStatus(false);
  frames(1);
  EXPECT_GT(ground(below), 0);
}

// The edit comes from ApplyDamage alone, as no stroke is running. The sample is sqrt(4 * 4 + 0.5 *
// 0.5), about 4.03, from the stick: less than half of 10 but more than half of 4, so only the
// crater's size can reach it.
TEST_F(DigTest, TheCraterEditGoesToTheStickWithSizeTenWhileTheWindowIsOpen) {
  start({.pitch = 40, .extra = [] { scenes::object({.name = "Stick", .position = {2, 0, 3}}); }});
  pd().setDynamite(&obj("Stick"));
  pd().ApplyDamage = true;
  // 4 units from the stick: inside a crater of size 10, outside a shovel's brush of 4.
  const Vec3 p{2, -0.5f, 7};
  ASSERT_LT(ground(p), 0);
  frames(1);
  EXPECT_TRUE(editQueued());
  // Closing the window does not cancel the edit queued in the frame before. It still lands in this
  // frame's swap, and then no more follow.
  pd().ApplyDamage = false;
  frames(1);
  EXPECT_GT(ground(p), 0);
  EXPECT_EQ(editFrames(2), 0);
}

// The view points at the sky, so no aimed edit can confuse the result. Two frames are enough for
// the hole to be queued and then swapped in. The order at start-up matters: the hole is made with
// the default size of 4, and only then does size become the stored 6.5.
TEST_F(DigTest, TheStarterHoleUsesTheSizeFromBeforeDigSizeIsLoaded) {
  PlayerPrefs::SetInt("FirstDig", 1);
  PlayerPrefs::SetFloat("DigSize", 6.5f);
  start({.pitch = -80}, 2);
  // Carved under the starter point, but only as wide as a brush of 4: 2.5 units aside the
  // ground is untouched (a brush of 6.5 would have carved it).
  EXPECT_GT(ground({0, -0.5f, 5}), 0);
  EXPECT_LT(ground({2.5f, -0.5f, 5}), 0);
  EXPECT_FLOAT_EQ(pd().size, 6.5f);
}

TEST_F(DigTest, NoStarterHoleBeforeTheFirstStroke) {
  start({.pitch = -80}, 2);
  EXPECT_FALSE(editQueued());
  EXPECT_LT(ground({0, -0.5f, 5}), 0);
}

// The first start writes the defaults 5 and 4 where nothing is stored. After that the two getters
// copy stored values into the component's fields, so a changed preference takes effect only when
// they are called.
TEST_F(DigTest, StartUpSeedsOrLoadsTheJetSpeedAndTheBrushSize) {
  start();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("JetSpeed"), 5);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigSize"), 4);
  PlayerPrefs::SetFloat("JetSpeed", 7);
  PlayerPrefs::SetFloat("DigSize", 5.5f);
  pd().GetJetSpeed();
  pd().GetDigSize();
  EXPECT_FLOAT_EQ(pd().jetSpeed, 7);
  EXPECT_FLOAT_EQ(pd().size, 5.5f);
}

class JetLift : public DigTest {
 protected:
  /// The player in the air at `y`, with the jet held and the controller's gravity on; runs
  /// `n` frames and returns each frame's rise.
  std::vector<float> liftFrom(float y, int n) {
    start({.playerAt = {0, y, 0}});
    GameObject& p = obj("PlayerDetection");
    p.transform().setPosition({0, y, 0});
    fp().resetFall();
    Physics::SyncTransforms();
    pd().JetStatus(true);
    std::vector<float> rises;
    for (int i = 0; i < n; ++i) {
      const float before = p.transform().position().y;
      frames(1);
      rises.push_back(p.transform().position().y - before);
    }
    return rises;
  }
};

TEST_F(JetLift, TheLiftIsTheWholeClimbNoFallSpeedBuildsAgainstIt) {
  const std::vector<float> rises = liftFrom(10, 60);
  // After the first frame (whose fall was built before the lift began) every frame climbs by
  // exactly JetSpeed x its duration, and the controller holds no fall speed.
  for (std::size_t i = 1; i < rises.size(); ++i) EXPECT_NEAR(rises[i], 5.0f / 60.0f, 1e-4f) << "frame " << i;
  EXPECT_FLOAT_EQ(fp().verticalSpeed(), 0);
}

TEST_F(JetLift, AtFortyTheJetLiftsNoFurtherAndJustBelowTheWholeStepIsApplied) {
  liftFrom(39.5f, 120);
  GameObject& p = obj("PlayerDetection");
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    lo = std::min(lo, p.transform().position().y);
    hi = std::max(hi, p.transform().position().y);
  }
  EXPECT_GT(hi, 40);                          // a frame that starts below 40 lifts all the way
  EXPECT_LE(hi, 40 + 5.0f / 60.0f + 1e-3f);   // and none starts at 40 or above
  EXPECT_GT(lo, 39.9f);
}

TEST_F(DigTest, TheJetSilencesTheFootstepsWhileHeld) {
  start();
  AudioSource* steps = obj("FootStepFx").GetComponent<AudioSource>();
  pd().JetStatus(true);
  EXPECT_TRUE(pd().isJetFly);
  EXPECT_FALSE(steps->enabled());
  pd().JetStatus(false);
  EXPECT_TRUE(steps->enabled());
}

TEST_F(DigTest, WithoutTheKitTheComponentWarnsAndStopsButTheButtonsStillSpend) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetInt("FirstDig", 1);
  start({.kit = false, .pitch = 40});
  EXPECT_FALSE(pd().enabled());
  EXPECT_TRUE(logged("needs the terrain-digging kit's runtime"));
  EXPECT_FALSE(pd().lastRayHit());
  EXPECT_FALSE(active("Drill_Machine"));
  Animator* anim = obj("ToolAnim").GetComponent<Animator>();
  const int plays = anim->plays();
  const float energy = PlayerPrefs::GetFloat("DigEnergy");
  pd().DisStatus(true);
  EXPECT_EQ(anim->plays(), plays + 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), energy - 1);
  // No jet lift either: the player stays standing on the ground.
  run(0.5);
  const float y = obj("PlayerDetection").transform().position().y;
  pd().JetStatus(true);
  run(0.5);
  EXPECT_NEAR(obj("PlayerDetection").transform().position().y, y, 1e-3f);
}

// A later copy does not replace the live one. When the first is destroyed the handle reads null
// and does not pass to the second, although that one is still alive. Only a copy that wakes while
// the handle is empty takes it.
TEST_F(DigTest, TheFirstLiveCopyToWakeKeepsTheInstance) {
  start();
  PlayerDetection* first = &pd();
  ASSERT_EQ(PlayerDetection::instance.get(), first);
  GameObject& second = Objects::Create("Second");
  second.AddComponent<PlayerDetection>();
  EXPECT_EQ(PlayerDetection::instance.get(), first);
  Objects::Destroy(&obj("PlayerDetection"));
  frames(1);
  EXPECT_EQ(PlayerDetection::instance.get(), nullptr);
  GameObject& third = Objects::Create("Third");
  auto* t = third.AddComponent<PlayerDetection>();
  EXPECT_EQ(PlayerDetection::instance.get(), t);
}

// The call passes false, so it is a release, not a press, that ends both automatic digging and the
// stroke in progress.
TEST_F(DigTest, DisStatusWhileAutoDigRunsEndsAutoDigWithItsLogLine) {
  start();
  pd().autoDig = true;
  pd().isDig = true;
  pd().DisStatus(false);
  EXPECT_TRUE(logged("On Dig Btn"));
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(pd().isDig);
}

TEST_F(DigTest, TheGameManagerFindsThePlayerComponent) {
  start();
  EXPECT_EQ(game::GameManager::instance->detection.get(), static_cast<Component*>(&pd()));
}

}  // namespace
}  // namespace tarn::test
