// Buried items: the burial test at start, the contact rule with its log line and the impulse,
// and the pick-up into the hand with its label.
#include <cmath>

#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

using game::Pickables;

// One placement of an item over flat terrain. terrainHeight counts from terrainBaseY, so the world
// surface lies at their sum, while the burial rule compares itemY with terrainHeight alone plus a
// margin of 0.5.
struct BurialRow {
  const char* what;
  float terrainBaseY;
  float terrainHeight;
  float itemY;
  bool buried;
};

class Burial : public DigTest, public ::testing::WithParamInterface<BurialRow> {};

// The player stands one unit above the world surface and well away from the item at z = 3, so the
// two do not touch. The scene lambda may capture the row by reference because gtest keeps the
// parameter alive for the whole test.
TEST_P(Burial, AnItemStartsBuriedStrictlyBelowTheSampledHeightPlusTheMargin) {
  const BurialRow& r = GetParam();
  start({.playerAt = {0, r.terrainBaseY + r.terrainHeight + 1, -5},
         .extra = [&r] { scenes::worlds::item("Gold", {3, r.itemY, 3}, nullptr); },
         .terrainBase = {-10, r.terrainBaseY, -10},
         .terrainHeight = r.terrainHeight},
        2);
  auto* p = obj("Gold").GetComponent<Pickables>();
  EXPECT_EQ(p->buried(), r.buried);
  auto* body = obj("Gold").GetComponent<Rigidbody>();
  EXPECT_EQ(body->constraints(), uint32_t(FreezeAll));
  EXPECT_FALSE(body->isKinematic());
  // Gravity is the only one of these body settings that tells the two states apart. A resting item
  // has it on but is still frozen, so it hangs where it was placed.
  EXPECT_EQ(body->useGravity(), !r.buried);
  // Frozen either way: it has not moved from where the scene put it.
  EXPECT_FLOAT_EQ(obj("Gold").transform().position().y, r.itemY);
}

// The first two rows fix the comparison as strict: 0.5 is not below 0 + 0.5, but 0.49 is. The last
// two repeat this with the world surface at -3 + 1 = -2: an item at 1.4 is buried although it
// hangs 3.4 above that surface, because 1.4 < 1 + 0.5.
INSTANTIATE_TEST_SUITE_P(
    Margins, Burial,
    ::testing::Values(BurialRow{"exactly_at_the_margin", 0, 0, 0.5f, false},
                      BurialRow{"just_below_the_margin", 0, 0, 0.49f, true},
                      BurialRow{"deep", 0, 0, -6, true},
                      BurialRow{"above", 0, 0, 2, false},
                      // The sampled height is measured from the terrain's base; the base is not added.
                      BurialRow{"base_not_added_below", -3, 1, 1.4f, true},
                      BurialRow{"base_not_added_at_margin", -3, 1, 1.5f, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Feeds hand-made contacts to one buried item, so the contact rule can be checked without physics
// bringing the objects together. The three partners are parked far off at (8, 5, 8) and differ in
// name and tag.
class Contacts : public DigTest {
 protected:
  // The base set-up must come first: it clears the log and the class-wide handles and installs the
  // scenes that start() loads. The pointers can be fetched only after start(), since loading the
  // scene creates the item.
  void SetUp() override {
    DigTest::SetUp();
    start({.playerAt = {0, 1, -5}, .extra = [] {
             scenes::worlds::item("Gold", {3, -2, 3}, nullptr);
             for (auto [name, tag] : {std::pair{"Pebble", "Untagged"}, std::pair{"Gem", "Interactables"},
                                      std::pair{"Depth", "Depth"}}) {
               GameObject& o = scenes::object({.name = name, .position = {8, 5, 8}, .tag = tag});
               o.AddComponent<BoxCollider>();
             }
           }});
    gold = obj("Gold").GetComponent<Pickables>();
    body = obj("Gold").GetComponent<Rigidbody>();
    outline = obj("Gold").GetComponent<Outline>();
    ASSERT_TRUE(gold->buried());
  }
  // Calls the handler directly with just the other collider and its object filled in. No frame
  // runs, so a test sees exactly what the handler itself changed.
  void touch(const std::string& name) {
    GameObject& o = obj(name);
    Collision c{o.GetComponent<Collider>(), &o, nullptr, {}, {}};
    gold->OnCollisionEnter(c);
  }
  Pickables* gold = nullptr;
  Rigidbody* body = nullptr;
  Outline* outline = nullptr;
};

TEST_F(Contacts, AnotherItemOrADepthObjectLeavesABuriedItemBuried) {
  touch("Gem");
  touch("Depth");
  EXPECT_TRUE(gold->buried());
  EXPECT_EQ(body->constraints(), uint32_t(FreezeAll));
  EXPECT_FALSE(body->useGravity());
  EXPECT_FALSE(outline->enabled());
  EXPECT_FALSE(logged("Collide with"));
}

// An impulse changes velocity by impulse over mass, so a body of mass 2 would leave at 15. The
// velocity is read before any frame runs, while gravity has not yet slowed it.
TEST_F(Contacts, AnyOtherContactReleasesItUpwardWithAnImpulseOfThirty) {
  touch("Pebble");
  EXPECT_FALSE(gold->buried());
  EXPECT_EQ(loggedCount("Collide with Pebble"), 1);
  EXPECT_EQ(body->constraints(), uint32_t(RigidbodyConstraintsNone));
  EXPECT_TRUE(body->useGravity());
  EXPECT_TRUE(outline->enabled());
  const Vec3 v = body->velocity();
  EXPECT_NEAR(v.y, 30.0f / body->mass(), 1e-3f);
  EXPECT_NEAR(v.x, 0, 1e-5f);
  EXPECT_NEAR(v.z, 0, 1e-5f);
  // Free now: further contacts change nothing and log nothing.
  touch("Pebble");
  // The search text leaves out the name, so a log line for a contact with any object would raise
  // the count.
  EXPECT_EQ(loggedCount("Collide with"), 1);
}

// Takes the item through a full cycle of release, hold and second release. The 0.3 seconds of free
// flight give it a changed position and velocity, so the later checks can show that holding stops
// it there and that the second spring starts afresh.
TEST_F(Contacts, AFreedItemThatTouchesDepthIsHeldAgainAndSpringsAgainOnItsNextContact) {
  touch("Pebble");
  run(0.3);
  const Vec3 where = obj("Gold").transform().position();
  touch("Depth");
  EXPECT_TRUE(gold->buried());
  EXPECT_FALSE(outline->enabled());
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->constraints(), uint32_t(FreezeAll));
  run(0.5);
  EXPECT_LT(distance(obj("Gold").transform().position(), where), 1e-3f);
  touch("Gem");  // items still do not release it
  EXPECT_TRUE(gold->buried());
  touch("Pebble");
  EXPECT_FALSE(gold->buried());
  EXPECT_EQ(loggedCount("Collide with Pebble"), 2);
  // A fresh impulse: the fall it had when it was held again does not carry over.
  EXPECT_NEAR(body->velocity().y, 30.0f / body->mass(), 1e-3f);
}

// At y = 2 the item is above the 0.5 margin, so it rests frozen with gravity on. If the contact
// had released it, the half second of frames would show it moving away from 2.
TEST_F(DigTest, ARestingItemIsNotReleasedByContacts) {
  start({.extra = [] {
    scenes::worlds::item("Gold", {3, 2, 3}, nullptr);
    scenes::object({.name = "Pebble", .position = {8, 5, 8}}).AddComponent<BoxCollider>();
  }});
  auto* p = obj("Gold").GetComponent<Pickables>();
  ASSERT_FALSE(p->buried());
  GameObject& pebble = obj("Pebble");
  p->OnCollisionEnter(Collision{pebble.GetComponent<Collider>(), &pebble, nullptr, {}, {}});
  run(0.5);
  EXPECT_FALSE(logged("Collide with"));
  EXPECT_FLOAT_EQ(obj("Gold").transform().position().y, 2);
}

// Here the contacts come from the physics step. The slab starts inactive so that the item settles
// buried first, and it is destroyed after the release so that it cannot stop the fall.
TEST_F(DigTest, ARealContactReleasesABuriedItemAndDepthCatchesItAgain) {
  // A slab appears around a buried item (as a dug chunk's new surface does); the item springs,
  // falls past the slab's edge onto a "Depth" block and is held there.
  start({.playerAt = {0, 1, -5}, .extra = [] {
    scenes::worlds::item("Gold", {3, -2, 3}, nullptr);
    GameObject& slab = scenes::object({.name = "Slab", .position = {3, -2, 3}, .active = false});
    slab.AddComponent<BoxCollider>()->size = {0.2f, 0.2f, 0.2f};
    GameObject& depth = scenes::object({.name = "Depth", .position = {3, -6, 3}, .tag = "Depth"});
    depth.AddComponent<BoxCollider>()->size = {4, 1, 4};
  }});
  auto* p = obj("Gold").GetComponent<Pickables>();
  ASSERT_TRUE(p->buried());
  obj("Slab").SetActive(true);
  frames(2);
  EXPECT_TRUE(logged("Collide with Slab"));
  Objects::Destroy(&obj("Slab"));
  run(3);
  EXPECT_TRUE(p->buried());
  // The block is centred at -6 and 1 high, so its top is at -5.5. The item is caught with its
  // centre about 0.3 above that, near -5.2.
  EXPECT_NEAR(obj("Gold").transform().position().y, -5.5f + 0.3f, 0.1f);
  EXPECT_FALSE(obj("Gold").GetComponent<Outline>()->enabled());
}

// ---------------------------------------------------------------------------------------------
// The pick-up

class Pick : public DigTest {
 protected:
  /// Two resting items at eye height, 4 units ahead, apart.
  void startWithItems() {
    // Both items lie above the burial margin, so they hang frozen and stay good targets. The gap
    // between them matters too: a player looking straight ahead during the settling frames must
    // not record either one.
    start({.extra = [] {
      scenes::worlds::item("Gold", {-0.8f, 1.42f, 4}, nullptr);
      scenes::worlds::item("Pebble", {0.8f, 1.42f, 4}, nullptr);
    }});
  }
  // The frame after the turn is needed because the aimed item is recorded by the per-frame ray. A
  // failed ASSERT here leaves only this helper, and the calling test carries on.
  void aimAt(const std::string& name) {
    lookAt(obj(name).transform().position());
    frames(1);
    ASSERT_EQ(pd().aimedName(), name);
  }
};

// The counts, the new parent and the label are in place as soon as PickItem returns, but the
// flight into the hand takes longer. The item is still active after 6 frames and hidden after 15,
// that is, between 0.1 and 0.25 seconds.
TEST_F(Pick, APickMovesTheItemIntoTheHandCountsItAndShowsItsName) {
  startWithItems();
  aimAt("Gold");
  ASSERT_TRUE(active("ItemPikBtn"));
  ASSERT_TRUE(active("Pick_Hand"));
  GameObject& gold = obj("Gold");
  pd().PickItem();
  EXPECT_EQ(gold.transform().parent(), &obj("ItemPickPos").transform());
  EXPECT_FALSE(active("Pick_Hand"));
  EXPECT_EQ(PlayerPrefs::GetInt("FirtsGrab"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGold"), 1);
  EXPECT_TRUE(active("PickedItemName"));
  EXPECT_EQ(text("PickedItemName"), "Item Picked + Gold");
  run(0.1);
  EXPECT_TRUE(gold.activeSelf());  // still on its way
  run(0.15);
  EXPECT_FALSE(gold.activeSelf());
  EXPECT_LT(gold.transform().localPosition.length(), 1e-4f);
  // Arrival deactivates the item and leaves the object alive, so references to it stay valid.
  EXPECT_FALSE(gold.isDestroyed());
}

// PickItem works from the recorded item, not from the current ray, and a ray into the sky does not
// clear that record.
TEST_F(Pick, ThePickTakesTheLastRecordedItemEvenWhenTheCrosshairHasMovedOn) {
  startWithItems();
  aimAt("Gold");
  fp().setLook(0, -80);
  frames(1);
  ASSERT_FALSE(pd().lastRayHit());
  pd().PickItem();
  EXPECT_EQ(text("PickedItemName"), "Item Picked + Gold");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGold"), 1);
}

// Two presses fall in the same frame and the third comes one frame later, all within the flight.
// The item must therefore count as taken from the first press, not from its arrival.
TEST_F(Pick, AnItemOnItsWayIntoTheHandIsNotCountedTwice) {
  startWithItems();
  aimAt("Gold");
  pd().PickItem();
  pd().PickItem();
  frames(1);
  pd().PickItem();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGold"), 1);
}

// DigGems counts filled places for whatever is picked, while GrandTotalGems stays at 0 for a name
// that is no ore.
TEST_F(Pick, AnItemNamedOtherThanAnOreFillsAPlaceAndCountsNoOre) {
  startWithItems();
  aimAt("Pebble");
  pd().PickItem();
  EXPECT_EQ(text("PickedItemName"), "Item Picked + Pebble");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("GrandTotalGems"), 0);
}

// The preferences are stored before the scene loads, so start-up already finds 10 of 10 places
// taken. CanPickGem is then 1, which goes with a refusal despite its name.
TEST_F(Pick, AFullInventoryRefusesWithItsMessageAndLeavesEverything) {
  PlayerPrefs::SetFloat("DigGems", 10);
  PlayerPrefs::SetFloat("TotalGems", 10);
  startWithItems();
  ASSERT_EQ(PlayerPrefs::GetInt("CanPickGem"), 1);
  aimAt("Gold");
  const int buzz = vibrations();
  pd().PickItem();
  EXPECT_EQ(text("TutorialTxt"), "Inventory Full! Go to Store and Sell Items.");
  EXPECT_EQ(AudioSystem::current()->playCount("Alert"), 1);
  EXPECT_EQ(vibrations(), buzz + 1);
  EXPECT_EQ(obj("Gold").transform().parent(), nullptr);
  EXPECT_TRUE(active("ItemPikBtn"));
  EXPECT_TRUE(active("Pick_Hand"));
  EXPECT_EQ(PlayerPrefs::GetInt("FirtsGrab"), 0);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 10);
  EXPECT_FALSE(active("PickedItemName"));
  // A second is far longer than the flight into the hand, so an item that had been taken would be
  // inactive by now.
  run(1);
  EXPECT_TRUE(obj("Gold").activeSelf());
}

// The refusal itself must not depend on the banner object. Without it the vibration is left out,
// but the item still keeps its place.
TEST_F(Pick, WithoutTheBannerAFullInventoryRefusesSilently) {
  PlayerPrefs::SetFloat("DigGems", 10);
  PlayerPrefs::SetFloat("TotalGems", 10);
  startWithItems();
  aimAt("Gold");
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  const int buzz = vibrations();
  pd().PickItem();
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_EQ(obj("Gold").transform().parent(), nullptr);
}

// The label hides about a second after a pick. The check after 0.9 seconds comes some 1.4 seconds
// after the first pick, when its own hide would long have run. Another 0.15 brings the second pick
// to 1.05, past its hide.
TEST_F(Pick, TwoPicksWithinASecondRestartTheLabelWithTheNewerName) {
  startWithItems();
  aimAt("Gold");
  pd().PickItem();
  run(0.5);
  aimAt("Pebble");
  pd().PickItem();
  EXPECT_EQ(text("PickedItemName"), "Item Picked + Pebble");
  run(0.9);
  EXPECT_TRUE(active("PickedItemName"));  // the first pick's hide was cancelled
  run(0.15);
  EXPECT_FALSE(active("PickedItemName"));
}

// A ray that hits something other than an item hides the button, unlike a ray that hits nothing.
// The hand does not follow the button down; a successful pick removes it.
TEST_F(Pick, TheHintHandStaysWhileThePickButtonIsHiddenUntilTheFirstPick) {
  startWithItems();
  aimAt("Gold");
  ASSERT_TRUE(active("Pick_Hand"));
  fp().setLook(0, 40);  // the ground: the pick button hides, the hand stays
  frames(1);
  EXPECT_FALSE(active("ItemPikBtn"));
  EXPECT_TRUE(active("Pick_Hand"));
}

TEST_F(Pick, AfterTheFirstGrabThePickButtonComesWithoutTheHand) {
  PlayerPrefs::SetInt("FirtsGrab", 1);
  startWithItems();
  aimAt("Gold");
  EXPECT_TRUE(active("ItemPikBtn"));
  EXPECT_FALSE(active("Pick_Hand"));
}

// The settling frames look between the two items and the next one looks at the sky, so PickItem
// finds no recorded item and must return without counting.
TEST_F(Pick, APressWithNothingRecordedPicksNothing) {
  startWithItems();
  fp().setLook(0, -80);
  frames(1);
  pd().PickItem();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 0);
  EXPECT_FALSE(active("PickedItemName"));
}

}  // namespace
}  // namespace tarn::test
