// The vending machine's energy drink: its two refusals, the sale, and the stamina bar that ends
// in the energy particles and then the booster panel.
#include "tests/stations/stations_fixture.h"

namespace tarn::test {
namespace {

// Drives the purchase of the drink, by pressing its button or calling EnergyDrink directly, and
// reads the outcome from stored preferences, visible objects, sounds and vibrations. A sale needs
// energy at or below zero and at least 50 coins; otherwise nothing is spent. A sale starts a timed
// chain of stamina bar, particles and booster panel. SetUp starts the scene and enters the vending
// zone before each test; setUp, which differs only in case, then stores energy and coins and calls
// the manager's update methods.
class EnergyDrink : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    start();
    enter("VendingZone");
  }
  void setUp(float energy, int coins) {
    PlayerPrefs::SetFloat("DigEnergy", energy);
    PlayerPrefs::SetInt("DigCoins", coins);
    gm().UpdateEnergy();
    gm().UpdateCoins();
  }
};

TEST_F(EnergyDrink, RefusalsChangeNothing) {
  struct Case {
    float energy;
    int coins;
    const char* msg;
  };
  // The energy is judged before the coins: with 100 energy and no coins the message is about
  // energy. 49 is one coin short of the price, and a negative energy counts as empty.
  const Case cases[] = {
      {0.5f, 1000, "First Consume Your Energy to Refill!"},
      {100, 0, "First Consume Your Energy to Refill!"},
      {0, 49, "You Need 50 Coins to Get Energy Drink!"},
      {-2, 0, "You Need 50 Coins to Get Energy Drink!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg + std::string(" at energy ") + std::to_string(c.energy));
    setUp(c.energy, c.coins);
    // The counters run on through the whole loop, so each case compares with the value from just
    // before its press.
    const int alerts = plays("Alert"), buzz = vibrations();
    press("SodaBtn");
    EXPECT_EQ(banner(), c.msg);
    EXPECT_EQ(plays("Alert"), alerts + 1);
    EXPECT_EQ(vibrations(), buzz + 1);
    EXPECT_EQ(coins(), c.coins);
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), c.energy);
    EXPECT_TRUE(active("SodaBtn"));
    EXPECT_TRUE(active("Soda_Hand"));
    EXPECT_EQ(PlayerPrefs::GetInt("FirtsSoda"), 0);
    EXPECT_FALSE(active("StaminaBar"));
  }
}

TEST_F(EnergyDrink, WithoutTheBannerARefusalIsSilent) {
  Objects::Destroy(&obj("TutorialObject"));
  // The frame lets the destruction take effect; the assertion then makes sure that the banner is
  // really gone before the refusal is tried.
  frames(1);
  ASSERT_EQ(game::Tutorial::instance.get(), nullptr);
  setUp(0, 10);
  const size_t sounds = soundPlays();
  const int buzz = vibrations();
  pd().EnergyDrink();
  EXPECT_EQ(soundPlays(), sounds);
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_EQ(coins(), 10);
}

TEST_F(EnergyDrink, AtExactlyNoEnergyAndFiftyCoinsTheDrinkIsBought) {
  // Both limits are inclusive: zero energy is low enough and 50 coins are just enough, leaving 0.
  setUp(0, 50);
  press("SodaBtn");
  EXPECT_EQ(coins(), 0);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);  // the capacity
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 1);
  EXPECT_FALSE(active("SodaBtn"));
  EXPECT_FALSE(active("Soda_Hand"));
  EXPECT_EQ(PlayerPrefs::GetInt("FirtsSoda"), 1);
  EXPECT_EQ(plays("Charge"), 1);
  EXPECT_EQ(plays("Energy"), 1);
  EXPECT_TRUE(active("StaminaBar"));
}

TEST_F(EnergyDrink, TheDrinkAddsTheCapacityToWhatIsLeft) {
  PlayerPrefs::SetFloat("TotalEnergy", 140);
  // The capacity is added, not assigned: -3 + 140 gives 137. The price takes the coins from 75 to
  // 25.
  setUp(-3, 75);
  pd().EnergyDrink();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 137);
  EXPECT_EQ(coins(), 25);
}

TEST_F(EnergyDrink, TheStaminaBarFillsForTwoSecondsThenTheParticlesAndThreeSecondsLaterTheBoosters) {
  setUp(0, 50);
  pd().EnergyDrink();
  // Halfway through the two seconds; the wide bounds on the fill leave room for frame steps.
  run(1);
  EXPECT_TRUE(active("StaminaBar"));
  EXPECT_GT(fill("StaminaFill"), 0.3f);
  EXPECT_LT(fill("StaminaFill"), 1);
  EXPECT_FALSE(active("EnergyParticle"));
  // Now at 1.95 s, just before the bar ends.
  run(0.95);
  EXPECT_TRUE(active("StaminaBar"));
  run(0.1);  // 2.05 s
  EXPECT_FALSE(active("StaminaBar"));
  EXPECT_FLOAT_EQ(fill("StaminaFill"), 0);
  EXPECT_TRUE(active("EnergyParticle"));
  EXPECT_FALSE(active("boosterPanel"));
  // Reaches 4.95 s, just short of the panel's moment at 5 s. The next 0.1 s passes it.
  run(2.9);
  EXPECT_FALSE(active("boosterPanel"));
  run(0.1);
  EXPECT_FALSE(active("EnergyParticle"));
  EXPECT_TRUE(active("boosterPanel"));
}

TEST_F(EnergyDrink, ASecondBarRestartsTheFirstAndEndsOnce) {
  // A capacity of 0 leaves the energy empty, so a second drink can follow at once.
  PlayerPrefs::SetFloat("TotalEnergy", 0);
  // Two drinks at 50 coins each take 200 down to 100.
  setUp(0, 200);
  pd().EnergyDrink();
  run(1);
  pd().EnergyDrink();
  EXPECT_EQ(coins(), 100);
  auto* ps = obj("EnergyParticle").GetComponent<ParticleSystem>();
  run(1.5);  // 2.5 s after the first: only the second bar is running
  EXPECT_TRUE(active("StaminaBar"));
  EXPECT_FALSE(active("EnergyParticle"));
  // The second bar is now 2.1 s old and has ended. The single play of the particles shows that the
  // first bar did not reach its own end.
  run(0.6);
  EXPECT_FALSE(active("StaminaBar"));
  EXPECT_TRUE(active("EnergyParticle"));
  EXPECT_EQ(ps->plays(), 1);
}

TEST_F(EnergyDrink, AfterADrinkTheButtonReturnsOnlyOnANewVisitAndThenRefuses) {
  setUp(0, 120);
  press("SodaBtn");
  frames(10);
  EXPECT_FALSE(active("SodaBtn"));
  leave();
  enter("VendingZone");
  EXPECT_TRUE(active("SodaBtn"));
  EXPECT_FALSE(active("Soda_Hand"));
  // The first drink left 120 - 50 = 70 coins and a full energy, so this press is refused on energy
  // and the coins stay at 70.
  press("SodaBtn");
  EXPECT_EQ(banner(), "First Consume Your Energy to Refill!");
  EXPECT_EQ(coins(), 70);
}

}  // namespace
}  // namespace tarn::test
