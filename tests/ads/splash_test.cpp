// The first scene: the consent panel, the splash with its bar and the hand-over to the main menu;
// the advert manager it carries survives into the menu.
#include "ads/ads_consent_first_controller.h"
#include "engine/ui/ui_system.h"
#include "platform/ui.h"
#include "scenes/splash_scene.h"
#include "tests/ads/ads_fixture.h"

namespace tarn::test {
namespace {

using game::AdsConsentFirstController;

/// Notes the consent key each time its object is shown.
class ShowProbe : public Component {
  TARN_COMPONENT(ShowProbe, Component)
 public:
  // The value is read at the moment of showing: 1 if the key was written first, 0 if the object
  // was shown before the write.
  void OnEnable() override { keyWhenShown.push_back(PlayerPrefs::GetInt("ConsentAd")); }
  std::vector<int> keyWhenShown;
};

/// Notes the bar's fill at the end of every frame.
class BarProbe : public Component {
  TARN_COMPONENT(BarProbe, Component)
 public:
  // Sampling in LateUpdate catches the fill after that frame's Update calls have moved it. The
  // target of out belongs to the test, must be set before the first frame and must outlive the
  // scene.
  void LateUpdate() override { out->emplace_back(Time::time(), GetComponent<Image>()->fillAmount()); }
  std::vector<std::pair<double, float>>* out = nullptr;
};

class Splash : public AdsTest {
 protected:
  void start() {
    ASSERT_TRUE(engine.loadNow("Splash"));
    frames(1);
  }
  // Hidden objects are found too, which shown() relies on. Exactly one match is expected, and
  // at(0) throws when there is none, so the test stops there.
  GameObject& obj(const std::string& nameOrPath) {
    auto found = Objects::FindByName(nameOrPath);
    EXPECT_EQ(found.size(), 1u) << nameOrPath;
    return *found.at(0);
  }
  bool shown(const std::string& name) { return obj(name).activeInHierarchy(); }
  float bar() { return obj("fillBar").GetComponent<Image>()->fillAmount(); }
  void click(const std::string& button) {
    EXPECT_EQ(UiSystem::current()->click(obj(button)), "") << button;
    frames(1);
  }
  AdsConsentFirstController& controller() { return *FindObjectOfType<AdsConsentFirstController>(); }
};

// The scene must put the slowed time scale back to 1. Waiting 120 seconds, twelve times the length
// of the splash, shows that the panel has no timer behind it and that the bar does not start under
// it.
TEST_F(Splash, TheFirstLaunchWaitsOnThePanelWithNoTimeLimit) {
  engine.setTimeScale(0.25f);
  start();
  EXPECT_FLOAT_EQ(engine.timeScale(), 1.0f);
  EXPECT_TRUE(shown("consentadPanel"));
  EXPECT_FALSE(shown("userSplash"));
  run(120);
  EXPECT_EQ(engine.activeSceneName(), "Splash");
  EXPECT_TRUE(shown("consentadPanel"));
  EXPECT_FALSE(shown("userSplash"));
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentAd"), 0);
  EXPECT_FLOAT_EQ(bar(), 0.0f);
}

class AcceptedBefore : public Splash, public ::testing::WithParamInterface<int> {};

// The two runs bracket the ten seconds: at 9.9 the splash is still up, and at 10.05 the menu has
// loaded.
TEST_P(AcceptedBefore, AnyNonZeroKeyGoesStraightToTheSplashAndTheMenu10sLater) {
  PlayerPrefs::SetInt("ConsentAd", GetParam());
  start();
  EXPECT_TRUE(shown("userSplash"));
  EXPECT_FALSE(shown("consentadPanel"));
  run(9.9);
  EXPECT_EQ(engine.activeSceneName(), "Splash");
  run(0.15);
  EXPECT_EQ(engine.activeSceneName(), "MainMenu");
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentAd"), GetParam());  // read, never rewritten
}

// The values 2 and -1 tell a test for non-zero from one for exactly 1 or for a positive number.
INSTANTIATE_TEST_SUITE_P(Keys, AcceptedBefore, ::testing::Values(1, 2, -1, 1000000));

TEST_F(Splash, OkWritesTheKeyBeforeTheSplashAndTheMenuLoads10sAfterThePress) {
  start();
  // Added while the splash is still hidden, so its first note comes from the press. The 30 seconds
  // spent on the panel must not count towards the ten.
  auto* probe = obj("userSplash").AddComponent<ShowProbe>();
  run(30);
  click("OkButton");
  double pressedAt = engine.time();
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentAd"), 1);
  // A single entry also proves that the splash was shown only once.
  EXPECT_EQ(probe->keyWhenShown, std::vector<int>{1});
  EXPECT_TRUE(shown("userSplash"));
  EXPECT_FALSE(shown("consentadPanel"));
  run(9.9);
  EXPECT_EQ(engine.activeSceneName(), "Splash");
  run(0.15);
  EXPECT_EQ(engine.activeSceneName(), "MainMenu");
  EXPECT_NEAR(engine.time() - pressedAt, 10.0, 0.1);
}

TEST_F(Splash, TheBarFillsFromTheScenesFillToOneIn10sAndIsFullAsTheMenuLoads) {
  PlayerPrefs::SetInt("ConsentAd", 1);
  // The samples live outside the scene because the probe is gone once the menu loads.
  std::vector<std::pair<double, float>> samples;
  startFixture([&samples] {
    scenes::SplashSettings s;
    s.barFill = 0.4f;
    scenes::buildSplash(s);
    Objects::FindByName("fillBar").at(0)->AddComponent<BarProbe>()->out = &samples;
  });
  double startedAt = engine.time();
  run(10.5);
  ASSERT_EQ(engine.activeSceneName(), "MainMenu");
  // Guards the loops below against passing on too few samples, and makes front() and back() valid.
  // Over ten seconds, 500 samples mean 50 a second.
  ASSERT_GT(samples.size(), 500u);
  EXPECT_NEAR(samples.front().second, 0.4f, 0.01f);
  for (size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].second, samples[i - 1].second) << i;
  // The last sample is left out, as it alone may reach 1.
  for (size_t i = 0; i + 1 < samples.size(); ++i) EXPECT_LT(samples[i].second, 1.0f) << i;
  // The last frame of the scene is the one that loads the menu, and the bar is full in it.
  EXPECT_FLOAT_EQ(samples.back().second, 1.0f);
  EXPECT_NEAR(samples.back().first - startedAt, 10.0, kStep * 1.5);
}

TEST_F(Splash, TheLinkButtons) {
  start();
  click("PrivacyButton");
  click("MoreGamesButton");
  EXPECT_EQ(urls->urls, (std::vector<std::string>{scenes::SplashSettings{}.privacyLink, ""}));
  EXPECT_TRUE(shown("consentadPanel"));  // neither leaves the panel
}

// The ampersand and the space must come through unchanged, with no encoding or trimming on the
// way.
TEST_F(Splash, ThePrivacyButtonOpensExactlyTheSceneLink) {
  startFixture([] {
    scenes::SplashSettings s;
    s.privacyLink = "https://example.org/p?x=1&y=two words";
    scenes::buildSplash(s);
  });
  click("PrivacyButton");
  EXPECT_EQ(urls->urls, std::vector<std::string>{"https://example.org/p?x=1&y=two words"});
}

TEST_F(Splash, TheAdvertManagerSurvivesIntoTheMenuWithTheTestIdentifiers) {
  makeSdk();
  PlayerPrefs::SetInt("ConsentAd", 1);
  start();
  game::AdmobAdsManager* m = manager();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->enableTestAds);
  EXPECT_TRUE(m->enableRewardedAds);
  EXPECT_EQ(m->ADMOB_ID.ADMOB_REWARDED_AD_ID, scenes::SplashSettings{}.testIds.ADMOB_REWARDED_AD_ID);
  run(10.2);
  ASSERT_EQ(engine.activeSceneName(), "MainMenu");
  // The same pointer as before the load means the manager was carried over and not built again by
  // the menu.
  EXPECT_EQ(FindObjectOfType<game::MediationHandler>(), m);
  EXPECT_TRUE(m->IsRewardedAdReady());
  EXPECT_EQ(FindObjectOfType<AdsConsentFirstController>(), nullptr);  // the controller ends with its scene
}

}  // namespace
}  // namespace tarn::test
