// The stations' trigger zones, their buttons and first-visit hint hands.
#include "tests/stations/stations_fixture.h"

namespace tarn::test {
namespace {

using game::TriggerChecker;
using game::TriggerType;

// Starts each test with the play scene loaded and its first frame run, before the player has been
// moved into a zone.
class Zones : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    start();
  }
};

// What one zone controls: the button shown while the player is inside, the hint hand shown beside
// it, and the key that stays 0 until the button is first used.
struct ZoneCase {
  const char* zone;
  TriggerType type;
  const char* button;
  const char* hand;
  const char* hintKey;
};
const ZoneCase kZones[] = {
    {"VendingZone", TriggerType::Energy, "SodaBtn", "Soda_Hand", "FirtsSoda"},
    {"UpgradeZone", TriggerType::Upgrade, "UpgradeBtn", "Upgrade_Hand", "FirtsUpgrade"},
    {"StoreZone", TriggerType::Sell, "ItemSellBtn", "Sell_Hand", "FirtsSell"},
};

// Pins the numbers, because reordering the enumerators would change what a stored number means.
TEST(TriggerTypeValues, AreThoseOfTheSavedScenes) {
  EXPECT_EQ(int(TriggerType::Energy), 0);
  EXPECT_EQ(int(TriggerType::Upgrade), 1);
  EXPECT_EQ(int(TriggerType::Sell), 2);
}

TEST_F(Zones, EachZoneCarriesItsStationsType) {
  for (const ZoneCase& z : kZones) {
    auto* tc = obj(z.zone).GetComponent<TriggerChecker>();
    ASSERT_NE(tc, nullptr) << z.zone;
    EXPECT_EQ(tc->type, z.type) << z.zone;
  }
}

// Leaving before the next round matters: a button appears on entry, so each zone has to be entered
// from outside. Walking alone never sets the hint key.
TEST_F(Zones, WalkingInShowsTheButtonWithItsHandAndWalkingOutHidesOnlyTheButton) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    EXPECT_FALSE(active(z.button));
    EXPECT_FALSE(active(z.hand));
    enter(z.zone);
    EXPECT_TRUE(active(z.button));
    EXPECT_TRUE(active(z.hand));
    leave();
    EXPECT_FALSE(active(z.button));
    EXPECT_TRUE(active(z.hand));  // the hint waits for the button's first use
    EXPECT_EQ(PlayerPrefs::GetInt(z.hintKey), 0);
  }
}

TEST_F(Zones, TheStoresScreenFollowsTheSellZone) {
  EXPECT_FALSE(active("pc_Screen"));
  enter("StoreZone");
  EXPECT_TRUE(active("pc_Screen"));
  leave();
  EXPECT_FALSE(active("pc_Screen"));
}

TEST_F(Zones, OnceTheHintKeyIsSetTheButtonShowsWithoutItsHand) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    // Set before entering, since entry is when the zone decides whether to show the hand.
    PlayerPrefs::SetInt(z.hintKey, 1);
    enter(z.zone);
    EXPECT_TRUE(active(z.button));
    EXPECT_FALSE(active(z.hand));
    leave();
  }
}

// Hands the crate's collider straight to the trigger handlers. Its entry must not show the button,
// and its exit must not hide the button while the player is still inside.
TEST_F(Zones, OnlyThePlayerCounts) {
  GameObject& crate = Objects::Create("Crate");
  auto* box = crate.AddComponent<BoxCollider>();
  frames(1);
  for (const ZoneCase& z : kZones) {
    auto* tc = obj(z.zone).GetComponent<TriggerChecker>();
    tc->OnTriggerEnter(*box);
    EXPECT_FALSE(active(z.button)) << z.zone;
    enter(z.zone);
    tc->OnTriggerExit(*box);
    EXPECT_TRUE(active(z.button)) << z.zone;
    leave();
  }
}

TEST_F(Zones, AZoneOfAnotherTypeDoesNothing) {
  auto* tc = obj("VendingZone").GetComponent<TriggerChecker>();
  // A value that matches none of the three stations, so entering must fall through without showing
  // anything.
  tc->type = TriggerType(7);
  enter("VendingZone");
  for (const ZoneCase& z : kZones) {
    EXPECT_FALSE(active(z.button)) << z.button;
    EXPECT_FALSE(active(z.hand)) << z.hand;
  }
  // The direct call skips the collider check, so here the type alone keeps the button hidden.
  tc->TrigeerStatus(true);
  EXPECT_FALSE(active("SodaBtn"));
}

TEST_F(Zones, TheSellButtonHidesWithTheScreenEndsItsHintAndOpensTheSellPanel) {
  // The button has to be showing before it can be clicked, so the player enters first.
  enter("StoreZone");
  press("ItemSellBtn");
  EXPECT_FALSE(active("ItemSellBtn"));
  EXPECT_FALSE(active("pc_Screen"));
  EXPECT_FALSE(active("Sell_Hand"));
  EXPECT_EQ(PlayerPrefs::GetInt("FirtsSell"), 1);
  EXPECT_TRUE(active("SellPanel"));
  // Standing on in the zone brings nothing back; walking in again shows the button alone.
  frames(5);
  EXPECT_FALSE(active("ItemSellBtn"));
  // The button returns only on a new entry, so the player must go out first. The hint key is now
  // 1, which keeps the hand away.
  leave();
  enter("StoreZone");
  EXPECT_TRUE(active("ItemSellBtn"));
  EXPECT_FALSE(active("Sell_Hand"));
}

// The panel's flag on the manager must follow the panel object, so both are checked after the
// click.
TEST_F(Zones, TheUpgradeButtonHidesEndsItsHintAndOpensTheUpgradePanel) {
  enter("UpgradeZone");
  press("UpgradeBtn");
  EXPECT_FALSE(active("UpgradeBtn"));
  EXPECT_FALSE(active("Upgrade_Hand"));
  EXPECT_EQ(PlayerPrefs::GetInt("FirtsUpgrade"), 1);
  EXPECT_TRUE(active("UpgradePanel"));
  EXPECT_TRUE(gm().isPanelShow);
}

// One gem is carried, so there is something to sell. The call must leave both the coins and the
// gem count as they were.
TEST_F(Zones, TheSellButtonSellsNothingByItself) {
  gm().AddGems(1, "Gold");
  int before = coins();
  pd().SellItems();
  EXPECT_EQ(coins(), before);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 1);
}

}  // namespace
}  // namespace tarn::test
