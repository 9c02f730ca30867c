// The four upgrade tracks: prices, refusals, the delayed completions and their effects, the
// panel's bars and texts, and a second tap before a completion.
#include "tests/stations/stations_fixture.h"

namespace tarn::test {
namespace {

// One row per track, so that a single test body can drive all four. The member pointer is called
// on the live manager. The effect key should read `first` plus the level times `step`: the shovel
// at level 2 gives 4 + 2 * 0.5 = 5.
struct TrackCase {
  const char* name;
  void (game::GameManager::*upgrade)();
  const char* levelKey;
  const char* priceKey;
  const char* bar;
  const char* priceText;
  const char* previewText;
  const char* effectKey;
  float first;  // the scene's value of the effect key
  float step;
};
// Objects and keys are looked up by these exact strings, so a row has to keep the spelling and
// mixed capitals used by the scene and the preferences.
const TrackCase kTracks[] = {
    {"shovel", &game::GameManager::UpgradeShowel, "ShowelValue", "showelPrice", "ShowelFillBar", "showel_CoinsTxt", "showel_Txt",
     "DigSize", 4, 0.5f},
    {"inventory", &game::GameManager::UpgradeInventory, "InventoryValue", "inventoryPrice", "InventoryFillBar", "Inventory_CoinsTxt",
     "Inventory_Txt", "TotalGems", 10, 2},
    {"stamina", &game::GameManager::UpgradeStamina, "StaminaValue", "StaminaPrice", "StaminaFillBar", "stamina_CoinsTxt",
     "stamina_Txt", "TotalEnergy", 100, 20},
    {"jet", &game::GameManager::UpgradeJet, "JetValue", "jetPrice", "JetFillBar", "jet_CoinsTxt", "jet_Txt", "JetSpeed", 5, 1},
};

class Upgrades : public StationsTest {
 protected:
  // The 0.6 s is 36 frames, enough for the bars to come to rest before a test reads them. A test
  // that must store keys before the scene loads derives from StationsTest instead, because this
  // set-up has already started the scene.
  void SetUp() override {
    StationsTest::SetUp();
    start();
    gm().ShowUpgradePanel(true);  // refreshes the panel now that the player has seeded its keys
    run(0.6);
  }
  // Calls the manager directly, with no button click and no frame stepped. The caller must run
  // past 0.5 s before the level arrives.
  void tap(const TrackCase& t) { (gm().*t.upgrade)(); }
  float level(const TrackCase& t) { return PlayerPrefs::GetFloat(t.levelKey); }
};

// A preview joins the stored effect value to that value plus one step. UpgradeValues reads 1 once
// the first prices have been written, which keeps a later start-up from writing them again.
TEST_F(Upgrades, AFreshStoreShowsEmptyBarsFirstPricesAndPreviewsFromTheCurrentValues) {
  EXPECT_EQ(PlayerPrefs::GetInt("UpgradeValues"), 1);
  const char* previews[] = {"4 -> 4.5", "10 -> 12", "100 -> 120", "5 -> 6"};
  for (int i = 0; i < 4; ++i) {
    const TrackCase& t = kTracks[i];
    SCOPED_TRACE(t.name);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(t.priceKey), 5);
    EXPECT_FLOAT_EQ(fill(t.bar), 0);
    EXPECT_EQ(text(t.priceText), "5$");
    EXPECT_EQ(text(t.previewText), previews[i]);
  }
}

// The price grows by 5, 10, 15, 20 and then 25. Five levels therefore cost 125, and the fifth
// completion still stores 55 + 25 = 80.
TEST_F(Upgrades, EachTrackCosts5_10_20_35_55ThenIsFull) {
  const int prices[] = {5, 10, 20, 35, 55};
  for (const TrackCase& t : kTracks) {
    SCOPED_TRACE(t.name);
    PlayerPrefs::SetInt("DigCoins", 1000);
    for (int k = 0; k < 5; ++k) {
      // Read before the tap, so from the second round on this also proves that the previous
      // completion redrew the price.
      EXPECT_EQ(text(t.priceText), std::to_string(prices[k]) + "$");
      const int before = coins();
      tap(t);
      EXPECT_EQ(before - coins(), prices[k]);
      // Passes the completion at 0.5 s. A shorter run would leave the level pending, and the next
      // tap would be ignored.
      run(0.6);
      EXPECT_FLOAT_EQ(level(t), float(k + 1));
    }
    EXPECT_EQ(coins(), 1000 - 125);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(t.effectKey), t.first + 5 * t.step);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(t.priceKey), 80);  // stored, never offered
    EXPECT_EQ(text(t.priceText), "Full!");
    EXPECT_EQ(text(t.previewText), "Maximum");
    // The fifth completion is only about 0.1 s old here, so the bar needs more time to reach 5 /
    // 5.
    run(0.5);
    EXPECT_FLOAT_EQ(fill(t.bar), 1);
  }
  // The brush and the climb follow their keys.
  EXPECT_FLOAT_EQ(pd().size, 6.5f);
  EXPECT_FLOAT_EQ(pd().jetSpeed, 10);
  EXPECT_FLOAT_EQ(gm().TotalGems, 20);
  EXPECT_FLOAT_EQ(gm().TotalEnergy, 200);
}

// The boundary case: a balance of 5 meets a price of 5 and drops to exactly zero. Only a balance
// below the price is refused.
TEST_F(Upgrades, APriceEqualToTheBalanceIsAccepted) {
  PlayerPrefs::SetInt("DigCoins", 5);
  gm().UpgradeShowel();
  EXPECT_EQ(coins(), 0);
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 1);
}

TEST_F(Upgrades, TooFewCoinsIsRefusedAndChangesNothing) {
  PlayerPrefs::SetInt("DigCoins", 4);
  gm().UpgradeShowel();
  EXPECT_EQ(banner(), "You Need More Coins to Upgrade!");
  EXPECT_EQ(plays("Alert"), 1);
  EXPECT_EQ(vibrations(), 1);
  EXPECT_EQ(coins(), 4);
  // No completion is waiting under this name, and the 0.6 s run confirms that no level arrives
  // late.
  EXPECT_FALSE(gm().IsInvoking("AddShowel"));
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 0);
}

TEST_F(Upgrades, AFullTrackIsRefusedBeforeTheCoinsAreLookedAt) {
  PlayerPrefs::SetFloat("JetValue", 5);
  PlayerPrefs::SetInt("DigCoins", 0);
  // Both refusals fit here, a full track and no coins, so the banner's text reveals which check
  // comes first.
  gm().UpgradeJet();
  EXPECT_EQ(banner(), "Your Power is Fully Upgraded!");
  EXPECT_EQ(plays("Alert"), 1);
  // With coins to spare, the full level alone must stop the tap, without a charge and without
  // scheduling a completion.
  PlayerPrefs::SetInt("DigCoins", 1000);
  gm().UpgradeJet();
  EXPECT_EQ(coins(), 1000);
  EXPECT_FALSE(gm().IsInvoking("AddJet"));
}

// Provokes both refusals: too few coins at level 0, then a full track at level 5. The sound and
// the vibration depend on the banner's object, so neither happens once it is destroyed.
TEST_F(Upgrades, WithoutTheBannerRefusalsAreSilent) {
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  PlayerPrefs::SetInt("DigCoins", 0);
  gm().UpgradeStamina();
  PlayerPrefs::SetFloat("StaminaValue", 5);
  gm().UpgradeStamina();
  EXPECT_EQ(plays("Alert"), 0);
  EXPECT_EQ(vibrations(), 0);
}

TEST_F(Upgrades, TheLevelIsPaidAtTheTapAndGrantedHalfASecondLater) {
  PlayerPrefs::SetInt("DigCoins", 20);
  gm().UpgradeShowel();
  EXPECT_EQ(coins(), 15);
  EXPECT_EQ(text("CoinsCounter"), "15");
  EXPECT_EQ(plays("Charge"), 1);
  // This is 27 frames and the later 0.1 s adds 6, so the two groups of checks stand at 0.45 s and
  // 0.55 s, on either side of the completion. Until then only the coins, their counter and the
  // charge sound have changed.
  run(0.45);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 0);
  EXPECT_EQ(text("showel_CoinsTxt"), "5$");
  EXPECT_EQ(text("showel_Txt"), "4 -> 4.5");
  EXPECT_EQ(plays("Upgrade"), 0);
  EXPECT_EQ(vibrations(), 0);
  run(0.1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("showelPrice"), 10);
  EXPECT_EQ(text("showel_CoinsTxt"), "10$");
  EXPECT_EQ(text("showel_Txt"), "4.5 -> 5");
  EXPECT_EQ(plays("Upgrade"), 1);
  EXPECT_EQ(vibrations(), 1);
  EXPECT_FLOAT_EQ(gm().showelValue, 1);
  // Gives the bar time to move to one level of five, 1 / 5 = 0.2.
  run(0.6);
  EXPECT_FLOAT_EQ(fill("ShowelFillBar"), 0.2f);
}

// A second tap before the completion is ignored: each level is paid once, at its own price.
TEST_F(Upgrades, ATapWhileALevelIsOnItsWayIsIgnored) {
  for (const TrackCase& t : kTracks) {
    SCOPED_TRACE(t.name);
    PlayerPrefs::SetInt("DigCoins", 100);
    // The taps fall at 0, 0.2 and 0.45 s. The level still arriving by 0.55 s shows that an ignored
    // tap does not restart the delay, and the extra second shows that none was queued.
    tap(t);
    run(0.2);
    tap(t);
    run(0.25);
    tap(t);
    EXPECT_EQ(coins(), 95);
    EXPECT_EQ(plays("Alert"), 0);
    run(0.1);
    EXPECT_FLOAT_EQ(level(t), 1);
    run(1);
    EXPECT_FLOAT_EQ(level(t), 1);
    tap(t);  // the completion has run: the next level is on sale at its price
    EXPECT_EQ(coins(), 85);
    run(0.6);
    EXPECT_FLOAT_EQ(level(t), 2);
  }
}

// Of three taps the first pays 55, leaving 200 - 55 = 145, the second is ignored as pending, and
// the third is refused because the level has reached 5.
TEST_F(Upgrades, ADoubleTapAtTheLastLevelStopsAtFive) {
  PlayerPrefs::SetFloat("InventoryValue", 4);
  PlayerPrefs::SetFloat("inventoryPrice", 55);
  PlayerPrefs::SetInt("DigCoins", 200);
  gm().UpgradeInventory();
  gm().UpgradeInventory();
  run(0.6);
  gm().UpgradeInventory();
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("InventoryValue"), 5);
  EXPECT_EQ(coins(), 145);
  EXPECT_EQ(banner(), "Your Power is Fully Upgraded!");
  // Called by name on a full track, the completion grants nothing either.
  gm().call("AddInventory");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("InventoryValue"), 5);
  // One completion ran, so the capacity is 10 + 2 = 12. Writing level 4 straight into the
  // preferences did not raise it.
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("TotalGems"), 12);
}

// The energy itself is not refilled. The same 50 is measured against a larger total, so the bar
// falls from 50 / 100 to 50 / 120.
TEST_F(Upgrades, TheStaminaUpgradeKeepsTheEnergyAndLowersItsBar) {
  PlayerPrefs::SetFloat("DigEnergy", 50);
  gm().UpdateEnergy();
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 0.5f);
  PlayerPrefs::SetInt("DigCoins", 5);
  gm().UpgradeStamina();
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 50);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("TotalEnergy"), 120);
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 50.0f / 120.0f);
  EXPECT_EQ(text("stamina_Txt"), "120 -> 140");
}

// Six gems fill 6 / 10 of the bar before the upgrade and 6 / 12 after it, so the completion must
// redraw the bar as well as raise the total.
TEST_F(Upgrades, TheInventoryUpgradeRaisesTheCapacityAndItsBar) {
  gm().AddGems(6, "Pebble");
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 0.6f);
  PlayerPrefs::SetInt("DigCoins", 5);
  gm().UpgradeInventory();
  run(0.6);
  EXPECT_FLOAT_EQ(gm().TotalGems, 12);
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 0.5f);
  EXPECT_EQ(text("Inventory_Txt"), "12 -> 14");
}

// Both the stored key and the player's own field must change; updating the key alone would leave
// the player with the old size.
TEST_F(Upgrades, TheBrushOfTheNextStrokeIsTheUpgradedOne) {
  PlayerPrefs::SetInt("DigCoins", 5);
  gm().UpgradeShowel();
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigSize"), 4.5f);
  EXPECT_FLOAT_EQ(pd().size, 4.5f);
}

TEST_F(Upgrades, OpeningOrClosingThePanelReseedsAZeroLevelAndRestartsTheBars) {
  PlayerPrefs::SetFloat("StaminaValue", 3);
  gm().ShowUpgradePanel(false);
  // Level 3 aims the bar at 3 / 5 = 0.6. A quarter of a second catches it on the way, which proves
  // that it moves there and does not jump.
  run(0.25);
  const float midway = fill("StaminaFillBar");
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 0.6f);
  gm().staminaValue = 2;
  PlayerPrefs::SetFloat("StaminaValue", 0);  // counts as absent: the field's level comes back
  gm().ShowUpgradePanel(true);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("StaminaValue"), 2);
  run(0.6);
  EXPECT_FLOAT_EQ(fill("StaminaFillBar"), 0.4f);
  // The first prices are set once only.
  PlayerPrefs::SetFloat("jetPrice", 33);
  // 33 is no price of the track, so a second seeding would show up as 5.
  gm().GetUpgradeData();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("jetPrice"), 33);
}

// Two levels at 5 use up the 10 coins, and only 0.2 s of the delay has passed. Quitting must run
// both waiting completions in full, with level, price and effect, or the coins would be lost.
TEST_F(Upgrades, ALevelPaidForJustBeforeQuittingIsGrantedAtQuit) {
  PlayerPrefs::SetInt("DigCoins", 10);
  gm().UpgradeShowel();
  gm().UpgradeJet();
  run(0.2);
  engine.quitNow();
  EXPECT_EQ(coins(), 0);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("JetValue"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("showelPrice"), 10);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigSize"), 4.5f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("JetSpeed"), 6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("InventoryValue"), 0);  // nothing pending there
}

// The 15 coins pay for 5 + 10, which leaves the next price at 20 and the total at 100 + 2 * 20 =
// 140. After the reload the manager's fields, the text and the bar must all be rebuilt from the
// stored keys.
TEST_F(Upgrades, LevelsAndPricesOutliveTheScene) {
  PlayerPrefs::SetInt("DigCoins", 15);
  gm().UpgradeStamina();
  run(0.6);
  gm().UpgradeStamina();
  run(0.6);
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(1);
  EXPECT_FLOAT_EQ(gm().staminaValue, 2);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("StaminaPrice"), 20);
  EXPECT_FLOAT_EQ(gm().TotalEnergy, 140);
  EXPECT_EQ(text("stamina_CoinsTxt"), "20$");
  run(0.6);
  EXPECT_FLOAT_EQ(fill("StaminaFillBar"), 0.4f);
}

TEST_F(StationsTest, StartUpLoadsTheTracksAndShowsTheMenusShovel) {
  PlayerPrefs::SetFloat("InventoryValue", 2);
  PlayerPrefs::SetFloat("inventoryPrice", 15);
  // Marks the first prices as already written, so start-up leaves the missing shovel price at 0.
  PlayerPrefs::SetInt("UpgradeValues", 1);
  PlayerPrefs::SetInt("PlayerShowel", 2);
  start();
  EXPECT_FLOAT_EQ(gm().inventoryValue, 2);
  EXPECT_EQ(text("Inventory_CoinsTxt"), "15$");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("showelPrice"), 0);  // the first prices were set before
  EXPECT_EQ(gm().SelectedShowel, 2);
  EXPECT_TRUE(gm().PlayerShowels[2].get()->activeSelf());
  run(0.6);
  EXPECT_FLOAT_EQ(fill("InventoryFillBar"), 0.4f);
}

// A scene without the player: the shovel and jet completions raise the level and the price only.
TEST_F(StationsTest, WithoutThePlayerTheShovelAndJetChangeNoKeyOfTheirs) {
  // With no player to seed or raise them, the two effect keys are written by hand. With a player
  // the same purchases would take them to 4.5 and 6.
  startFixture([] { scenes::buildPlayScene({}, {}); });
  PlayerPrefs::SetFloat("DigSize", 4);
  PlayerPrefs::SetFloat("JetSpeed", 5);
  PlayerPrefs::SetInt("DigCoins", 10);
  gm().UpgradeShowel();
  gm().UpgradeJet();
  run(0.6);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("ShowelValue"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("JetValue"), 1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("showelPrice"), 10);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigSize"), 4);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("JetSpeed"), 5);
}

}  // namespace
}  // namespace tarn::test
