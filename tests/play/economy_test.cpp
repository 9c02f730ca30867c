// Coins, energy, the inventory with its ores, the sale and the particle effects.
#include "tests/play/play_fixture.h"

#include <limits>

namespace tarn::test {
namespace {

// SetUp starts the scene, so each test begins in a running game. coins() reads the saved balance,
// not the gm().coins field, which lets a test compare the store with what the game object and the
// texts show.
class Economy : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    start();
  }
  int coins() { return PlayerPrefs::GetInt("DigCoins"); }
};

// --- coins

TEST_F(Economy, AddCoinsPaysWithSoundVibrationCounterAndParticles) {
  gm().AddCoins(30);
  EXPECT_EQ(coins(), 30);
  EXPECT_EQ(gm().coins, 30);
  EXPECT_EQ(text("CoinsCounter"), "30");
  EXPECT_EQ(plays("Coin"), 1);
  EXPECT_EQ(vibrations(), 1);
  EXPECT_TRUE(active("CoinsParticles"));
}

TEST_F(Economy, ReduceCoinsHasNoLowerBoundAndNoParticlesOrVibration) {
  PlayerPrefs::SetInt("DigCoins", 45);
  gm().ReduceCoins(50);
  // 45 - 50 = -5: the balance may go below zero, and checking the price first is left to the
  // caller.
  EXPECT_EQ(coins(), -5);
  EXPECT_EQ(text("CoinsCounter"), "-5");
  EXPECT_EQ(plays("Charge"), 1);
  EXPECT_EQ(vibrations(), 0);
  EXPECT_FALSE(active("CoinsParticles"));
}

TEST_F(Economy, TheBalanceStopsAtTheEndsOfItsRangeInsteadOfWrapping) {
  // Ten below the limit plus 100 does not fit in 32 bits, and signed overflow is undefined in C++,
  // so the sum has to be clamped.
  PlayerPrefs::SetInt("DigCoins", std::numeric_limits<int32_t>::max() - 10);
  gm().AddCoins(100);
  EXPECT_EQ(coins(), std::numeric_limits<int32_t>::max());
  PlayerPrefs::SetInt("DigCoins", std::numeric_limits<int32_t>::min() + 10);
  gm().ReduceCoins(100);
  EXPECT_EQ(coins(), std::numeric_limits<int32_t>::min());
}

TEST_F(Economy, ASecondGrantRestartsTheCoinParticles) {
  auto* ps = obj("CoinsParticles").GetComponent<ParticleSystem>();
  gm().AddCoins(1);
  int playsAfterFirst = ps->plays();
  run(2);
  gm().AddCoins(1);
  EXPECT_GT(ps->plays(), playsAfterFirst);  // switched off and on: it plays again
  // The hide is due 3 s after the latest grant. If the first grant's hide had stayed pending, the
  // particles would have gone out at 3 s and this check at 4.95 s would fail.
  run(2.95);                                // 4.95 s after the first grant
  EXPECT_TRUE(active("CoinsParticles"));
  run(0.1);
  EXPECT_FALSE(active("CoinsParticles"));
  EXPECT_FALSE(gm().IsInvoking("DisableCoinsParticle"));
}

TEST_F(Economy, TheCoinHideComesAfterTheLatestGrantEvenUnderAHiddenParent) {
  GameObject& fx = obj("CoinsParticles");
  GameObject& holder = Objects::Create("Holder");
  fx.transform().SetParent(&holder.transform());
  gm().ShowCoinsParticles();
  run(2);
  // The second show comes while the parent is off, so the particles are not active in the
  // hierarchy. It must still move the pending hide, or they would vanish 3 s after the first show.
  holder.SetActive(false);
  gm().ShowCoinsParticles();
  holder.SetActive(true);
  run(2);  // 4 s after the first show, 2 s after the second
  EXPECT_TRUE(fx.activeInHierarchy());
  run(1.1);
  EXPECT_FALSE(fx.activeInHierarchy());
}

// --- energy

TEST_F(Economy, CanDigAtTheEnergyBoundaries) {
  // CanDig is 0 while energy is left and 1 at zero or below, so do not read it as a plain yes or
  // no. The bar is energy / 100 held between 0 and 1: 0.5 gives 0.005, -1 gives 0 and 150 gives 1.
  struct Case {
    float energy;
    int canDig;
    float fill;
  } cases[] = {{0.5f, 0, 0.005f}, {0, 1, 0}, {-1, 1, 0}, {100, 0, 1}, {150, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.energy);
    PlayerPrefs::SetFloat("DigEnergy", c.energy);
    gm().UpdateEnergy();
    EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), c.canDig);
    EXPECT_FLOAT_EQ(fill("EnergyFillBar"), c.fill);
    EXPECT_FLOAT_EQ(gm().Energy, c.energy);
  }
}

TEST_F(Economy, ReduceEnergyHasNoClampAndNoSound) {
  PlayerPrefs::SetFloat("DigEnergy", 1);
  gm().ReduceEnergy(1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 1);
  // A second reduction from 0 goes through to -1; the flag does not block it.
  gm().ReduceEnergy(1);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), -1);
  EXPECT_EQ(soundPlays(), 0u);
  EXPECT_EQ(vibrations(), 0);
}

TEST_F(Economy, AddEnergyPastTheCapacityKeepsTheExcess) {
  PlayerPrefs::SetFloat("DigEnergy", 80);
  // 80 + 30 = 110 is stored whole, and just the bar stops at 1.
  gm().AddEnergy(30);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 110);
  EXPECT_FLOAT_EQ(gm().Energy, 110);
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
  EXPECT_EQ(plays("Energy"), 1);
  EXPECT_EQ(vibrations(), 1);
}

TEST_F(Economy, EnergyParticlesEndWithTheBoosterPanelOpen) {
  gm().ShowEnergyParticles();
  EXPECT_TRUE(active("EnergyParticle"));
  EXPECT_FALSE(gm().isPanelShow);
  // The particles' end, about 3 s after the show, is also what opens the panel and sets
  // isPanelShow.
  run(2.95);
  EXPECT_FALSE(active("boosterPanel"));
  run(0.1);
  EXPECT_FALSE(active("EnergyParticle"));
  EXPECT_TRUE(active("boosterPanel"));
  EXPECT_TRUE(gm().isPanelShow);
}

TEST_F(Economy, EnergySpentToZeroIsBackAtTheScenesValueNextVisit) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 0);
  // A second start() on top of SetUp's stands for the next visit. A stored 0 does not survive it:
  // the scene's 100 is written back and CanDig returns to 0.
  start();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
}

// --- inventory and ores

TEST_F(Economy, AddGemsCountsTheItemAndExactlyOneOre) {
  // The amount goes to the bag total, but the ore's own count rises by one: 2 Iron add 2 to
  // DigGems and 1 to DigIron, worth $25. The later unknown names add to the bag alone, making 4.
  gm().AddGems(2, "Iron");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 2);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigIron"), 1);
  EXPECT_EQ(plays("Gem"), 1);
  EXPECT_EQ(vibrations(), 1);
  gm().AddGems(1, "gold");  // letter case differs: not an ore
  gm().AddGems(1, "");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 4);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGold"), 0);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("GrandTotalGems"), 25);
}

TEST_F(Economy, EveryOreHasItsKeyPriceAndTexts) {
  struct Case {
    const char* ore;
    const char* key;
    const char* counter;
    const char* count;
    const char* total;
    const char* value;
  } cases[] = {
      {"Iron", "DigIron", "CounterTextIron", "3 x $25", "TotalTxtIron", "$75"},
      {"Silver", "DigSilver", "CounterTextSilver", "3 x $20", "TotalTxtSilver", "$60"},
      {"Coal", "DigCoal", "CounterTextCoal", "3 x $15", "TotalTxtCoal", "$45"},
      {"Copper", "DigCopper", "CounterTextCopper", "3 x $30", "TotalTxtCopper", "$90"},
      {"Gold", "DigGold", "CounterTextGold", "3 x $40", "TotalTxtGold", "$120"},
      {"Diamond", "DigDiamond", "CounterTextDiamond", "3 x $50", "TotalTxtDiamond", "$150"},
      {"Platinum", "DigPlatinum", "CounterTextPlatinum", "3 x $60", "TotalTxtPlatinum", "$180"},
  };
  // The 21 ores below would overfill the scene's capacity of 10, so it is raised first and loaded
  // by GetPlayerGems.
  PlayerPrefs::SetFloat("TotalGems", 100);
  gm().GetPlayerGems();
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) gm().AddGems(1, c.ore);
  float sum = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ore);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(c.key), 3);
    EXPECT_EQ(text(c.counter), c.count);
    EXPECT_EQ(text(c.total), c.value);
    // Drops the leading "$" before parsing. The seven values add up to 720, the grand total
    // checked below.
    sum += std::stof(std::string(c.value).substr(1));
  }
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("GrandTotalGems"), sum);
  EXPECT_EQ(text("GrandTotal"), "$720");
  EXPECT_FLOAT_EQ(gm().iron, 3);
  EXPECT_FLOAT_EQ(gm().platinum, 3);
}

TEST_F(Economy, CanPickGemAtTheCapacity) {
  // Capacity 10 from the scene.
  PlayerPrefs::SetFloat("DigGems", 9);
  // CanPickGem is 0 while there is room and 1 once the bag is full: 9 of 10 gives 0, and the next
  // Coal makes it 1.
  gm().UpdateGems();
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 0);
  gm().AddGems(1, "Coal");
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 1);
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 1);
  gm().AddGems(1, "Coal");  // a caller that skips the test: the bar stays full
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 1);
}

TEST_F(Economy, TheInventoryBarDividesByTheLoadedCapacity) {
  PlayerPrefs::SetFloat("TotalGems", 20);  // raised in the store, not yet loaded
  PlayerPrefs::SetFloat("DigGems", 10);
  // UpdateGems still divides by the loaded 10, so 10 items read as full. After GetPlayerGems the
  // same 10 items are 10 / 20 = 0.5 and picking is open again.
  gm().UpdateGems();
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 1);
  gm().GetPlayerGems();
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 0);
}

TEST_F(Economy, SellingOresAndOtherItemsPaysForTheOresAndEmptiesTheBag) {
  PlayerPrefs::SetInt("DigCoins", 5);
  gm().AddGems(1, "Iron");
  gm().AddGems(1, "Iron");
  gm().AddGems(1, "Gold");
  // Takes a place in the bag but has no price, so the sale pays 25 + 25 + 40 for the ores and
  // still clears all the items.
  gm().AddGems(1, "Bone");
  gm().SelGems();
  EXPECT_EQ(coins(), 5 + 25 + 25 + 40);
  EXPECT_EQ(text("CoinsCounter"), "95");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 0);
  for (const char* k : {"DigSilver", "DigIron", "DigCoal", "DigCopper", "DigGold", "DigDiamond", "DigPlatinum"})
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(k), 0) << k;
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("GrandTotalGems"), 0);
  EXPECT_EQ(text("CounterTextIron"), "0 x $25");
  EXPECT_EQ(text("TotalTxtGold"), "$0");
  EXPECT_EQ(text("GrandTotal"), "$0");
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 0);
  EXPECT_TRUE(active("CoinsParticles"));
}

TEST_F(Economy, SellingOnlyOtherItemsCreditsNothingButStillPaysOut) {
  gm().AddGems(3, "Bone");
  // Read after the pickup so that the comparison below counts the sale's own vibration.
  int vib = vibrations();
  gm().SelGems();
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(plays("Coin"), 1);
  EXPECT_EQ(vibrations(), vib + 1);
  EXPECT_TRUE(active("CoinsParticles"));
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 0);
}

// Truncation drops the fraction on both sides of zero, so -2.5 becomes -2 and not -3. 3e9 is above
// the int32 maximum, and converting such a float directly is undefined in C++, so it must be
// clamped.
TEST_F(Economy, TheSaleValueIsTruncatedTowardZero) {
  struct Case {
    float value;
    int coins;
  } cases[] = {{137.9f, 137}, {0.99f, 0}, {-2.5f, -2}, {3e9f, std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    PlayerPrefs::SetInt("DigCoins", 0);
    // Without an item in the bag the sale would be refused before it looked at the total.
    PlayerPrefs::SetFloat("DigGems", 1);
    PlayerPrefs::SetFloat("GrandTotalGems", c.value);  // the store as a sale finds it
    gm().SelGems();
    EXPECT_EQ(coins(), c.coins);
  }
}

TEST_F(Economy, SellingAnEmptyBagShowsTheBannerSilently) {
  PlayerPrefs::SetInt("DigCoins", 7);
  gm().SelGems();
  EXPECT_TRUE(active("TutorialPanel"));
  EXPECT_EQ(text("TutorialTxt"), "Dig Gems To Sell!");
  EXPECT_EQ(soundPlays(), 0u);
  EXPECT_EQ(vibrations(), 0);
  EXPECT_EQ(coins(), 7);
  EXPECT_FALSE(active("CoinsParticles"));
  // The refusal leaves the stored count as it was rather than resetting it to 0.
  PlayerPrefs::SetFloat("DigGems", -1);  // not more than 0: refused too
  gm().SelGems();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), -1);
}

TEST_F(Economy, SellingAnEmptyBagWithoutTheBannerDoesNothing) {
  Objects::Destroy(&obj("TutorialObject"));
  // The frame run here comes before the check that the instance reads null, so the sale below
  // meets no banner at all.
  frames(1);
  ASSERT_EQ(game::Tutorial::instance.get(), nullptr);
  gm().SelGems();
  EXPECT_FALSE(active("TutorialPanel"));
  EXPECT_EQ(soundPlays(), 0u);
  EXPECT_EQ(coins(), 0);
}

TEST_F(Economy, AnInventoryEmptiedBySaleIsReseededFromTheScene) {
  gm().AddGems(1, "Coal");
  gm().SelGems();
  PlayerPrefs::SetInt("GameTut", 1);
  // The sale left DigGems at 0, and starting a scene that holds GemsCollect = 2 puts 2 back in the
  // store, as happens with spent energy.
  startFixture([] {
    scenes::buildPlayScene({.GemsCollect = 2}, {});
  });
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 2);
  EXPECT_FLOAT_EQ(gm().GemsCollect, 2);
}

TEST_F(Economy, TheStoreKeepsTheEconomyAcrossSceneChanges) {
  gm().AddCoins(12);
  gm().AddGems(1, "Diamond");
  gm().CaveMode();
  // Long enough for the delayed change to the cave scene. The texts checked next belong to that
  // scene, so they must have been filled from the store.
  run(4.1);
  ASSERT_EQ(engine.activeSceneName(), "Tarnwick Cave Environment");
  EXPECT_EQ(text("CoinsCounter"), "12");
  EXPECT_EQ(text("CounterTextDiamond"), "1 x $50");
  EXPECT_EQ(text("GrandTotal"), "$50");
}

}  // namespace
}  // namespace tarn::test
