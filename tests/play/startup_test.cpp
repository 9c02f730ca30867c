// Waking and the start-up order of a play scene, the seeding rule, the sky.
#include "tests/play/play_fixture.h"

#include "platform/render.h"

namespace tarn::test {
namespace {

using game::GameManager;

class StartUp : public PlayTest {};

TEST_F(StartUp, BeforeTheGuidedPlayHasEndedShowsTheTutorialAndWritesTheScenesEnergy) {
  PlayerPrefs::SetInt("GameTut", 0);
  // The stored 3 makes the overwrite visible: while GameTut is 0, the start-up writes the scene's
  // 100 over it.
  PlayerPrefs::SetFloat("DigEnergy", 3);  // a later visit with little energy left
  start();
  EXPECT_TRUE(active("TutorialObject"));
  EXPECT_TRUE(active("PlayerControlls"));  // as the scene has it
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);
  EXPECT_FLOAT_EQ(gm().Energy, 100);
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
}

TEST_F(StartUp, AfterTheGuidedPlayHidesTheTutorialShowsTheControlsAndKeepsTheEnergy) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 30);
  // Loading and the first frame are kept apart so that the controls can be switched off in
  // between. Finding them active afterwards then proves that the start-up switched them on.
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  obj("PlayerControlls").SetActive(false);
  frames(1);
  EXPECT_FALSE(active("TutorialObject"));
  EXPECT_TRUE(active("PlayerControlls"));
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 30);
  // 30 of the 100 total that the scene seeds.
  EXPECT_FLOAT_EQ(fill("EnergyFillBar"), 0.3f);
  // The tutorial woke before it was hidden, so the banner is there.
  EXPECT_NE(game::Tutorial::instance.get(), nullptr);
}

TEST_F(StartUp, FreshStoreSeedsEveryLoaderKeyFromTheScene) {
  // A balance other than 0 tells a counter filled from the store from one that merely shows its
  // default.
  PlayerPrefs::SetInt("DigCoins", 42);
  start();
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("TotalEnergy"), 100);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigGems"), 0);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("TotalGems"), 10);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("CanPickGem"), 0);
  EXPECT_EQ(text("CoinsCounter"), "42");
  EXPECT_EQ(text("CounterTextIron"), "0 x $25");
  EXPECT_EQ(text("GrandTotal"), "$0");
  EXPECT_FALSE(gm().isPanelShow);
}

// A stored 0.0 counts as absent and takes the scene's value; any other value stays.
TEST_F(StartUp, SeedingTreatsAStoredZeroAsAbsent) {
  // The rows with 0.5 and -1 show that only an exact zero is replaced: small and negative values
  // are kept. The zero row of DigGems ends at 0 because that is the scene's own value.
  struct Case {
    const char* key;
    float stored;
    float after;
  } cases[] = {
      {"DigEnergy", 0.0f, 100}, {"DigEnergy", 0.5f, 0.5f}, {"DigEnergy", -1, -1},
      {"TotalEnergy", 0.0f, 100}, {"TotalEnergy", 140, 140},
      {"DigGems", 0.0f, 0}, {"DigGems", 0.5f, 0.5f}, {"DigGems", -1, -1},
      {"TotalGems", 0.0f, 10}, {"TotalGems", 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " stored " + std::to_string(c.stored));
    // The pass before has seeded all four keys. Setting them to 0 makes them count as absent
    // again, so the row's own key is the only one with a stored value.
    for (const char* k : {"DigEnergy", "TotalEnergy", "DigGems", "TotalGems"}) PlayerPrefs::SetFloat(k, 0);
    PlayerPrefs::SetInt("GameTut", 1);  // so the energy write of the start-up stays out of it
    PlayerPrefs::SetFloat(c.key, c.stored);
    start();
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(c.key), c.after);
  }
}

// Gives each key a value that differs from the scene's, so a field that kept its scene value would
// be noticed. The gems bar is then the ratio of two seeded fields, 4 of 12 or about a third.
TEST_F(StartUp, SeededFieldsMirrorTheStore) {
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", -1);
  PlayerPrefs::SetFloat("TotalEnergy", 120);
  PlayerPrefs::SetFloat("DigGems", 4);
  PlayerPrefs::SetFloat("TotalGems", 12);
  start();
  EXPECT_FLOAT_EQ(gm().Energy, -1);
  EXPECT_FLOAT_EQ(gm().TotalEnergy, 120);
  EXPECT_FLOAT_EQ(gm().GemsCollect, 4);
  EXPECT_FLOAT_EQ(gm().TotalGems, 12);
  EXPECT_EQ(PlayerPrefs::GetInt("CanDig"), 1);  // negative energy stays negative: out of energy
  EXPECT_FLOAT_EQ(fill("GemsFillBar"), 4.0f / 12.0f);
}

// A bare manager, with none of its scene objects set, starts and leaves its collaborators empty.
TEST_F(StartUp, FindsTheAdvertInterfaceByTypeOrLeavesItEmpty) {
  startFixture([] { Objects::Create("GameManager").AddComponent<GameManager>(); });
  EXPECT_TRUE(gm().mediation.isNull());
  EXPECT_TRUE(gm().remoteConfig.isNull());
  EXPECT_TRUE(gm().detection.isNull());
  // These three calls have no checks after them. The test passes if they return although nothing
  // they would work with is set.
  gm().SelGems();
  gm().ShowRewardedCoins();
  gm().HomeBtn();

  startFixture([] {
    Objects::Create("GameManager").AddComponent<GameManager>();
    Objects::Create("AdsManager").AddComponent<NoAdsMediation>();
  });
  // Stops here on a null interface, because the next line reads through it.
  ASSERT_NE(gm().mediation.get(), nullptr);
  EXPECT_EQ(gm().mediation->name(), "AdsManager");
}

TEST_F(StartUp, TheLatestManagerToWakeIsTheInstance) {
  start();
  GameManager* first = &gm();
  startFixture([] {
    scenes::buildBackyard();
    // Created after the scene's own manager, so it wakes later and takes over the shared instance.
    Objects::Create("SecondManager").AddComponent<GameManager>();
  });
  EXPECT_NE(&gm(), first);
  EXPECT_EQ(gm().name(), "SecondManager");
}

TEST_F(StartUp, TheSkyTurnsAtPointSixDegreesASecond) {
  start();
  run(10);
  Material* sky = RenderSettings::skybox();
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->name, "BackyardSky");
  // Compared with the whole engine clock because the sky also turns during the frames of start().
  // The check below ties it to ten seconds: its tolerance of 0.05 degrees leaves about 0.08
  // seconds for those frames.
  EXPECT_NEAR(sky->GetFloat("_Rotation"), 0.6 * engine.time(), 1e-3);
  EXPECT_NEAR(sky->GetFloat("_Rotation"), 6.0, 0.05);
}

TEST_F(StartUp, TheCaveCarriesTheSameManagerAndCanvas) {
  start("Tarnwick Cave Environment");
  EXPECT_EQ(engine.activeSceneName(), "Tarnwick Cave Environment");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("DigEnergy"), 100);
  // Exactly one object must carry each name, so a duplicate fails as well as a missing one. Tests
  // and lookups by name rely on this in both play scenes.
  for (const char* name : {"GameManager", "TutorialObject", "Canvas", "CoinsCounter", "EnergyFillBar", "GemsFillBar",
                           "PausePanel", "SellPanel", "LoadingPanel", "TutorialPanel", "TutorialTxt", "CoinsParticles",
                           "EnergyParticle", "BtnAudioSource", "DigAudioSource"})
    EXPECT_EQ(Objects::FindByName(name).size(), 1u) << name;
  EXPECT_EQ(RenderSettings::skybox()->name, "CaveSky");
}

TEST_F(StartUp, TheBuildListKeepsItsIndices) {
  // The place in this array is the expected index, so GamePlay_Digging must stay at 2. Moving a
  // scene would change what a load by index brings up.
  const char* names[] = {"Splash", "MainMenu", "GamePlay_Digging", "Tarnwick Cave Environment"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.sceneIndex(names[i]), i);
}

}  // namespace
}  // namespace tarn::test
