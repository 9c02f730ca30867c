/*
 * Sets up the first scene: the advert manager, the consent form's component, a controller, and the
 * two views that the controller switches between. buildSplash copies the settings into the
 * components, builds the canvas and hands the finished views to the controller last. The
 * controller is created ahead of the canvas because the consent panel's buttons bind to it by
 * method name.
 */
#include "scenes/splash_scene.h"

#include "ads/admob_ads_manager.h"
#include "ads/ads_consent_first_controller.h"
#include "ads/gdpr.h"
#include "scenes/builders.h"

namespace tarn::scenes {

namespace {
constexpr Color kBack{0.08f, 0.09f, 0.13f, 1};
constexpr Color kBarBack{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color kGold{1.0f, 0.78f, 0.2f, 1};
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
}  // namespace

void buildSplash(const SplashSettings& s) {
  // The advert manager's object is a root object, so that it can survive every load.
  auto* ads = Objects::Create("AdmobAdsManager").AddComponent<game::AdmobAdsManager>();
  ads->enableTestAds = s.enableTestAds;
  ads->enableRewardedAds = s.enableRewardedAds;
  // Both identifier sets are handed over together with the test switch; no choice between them is
  // made here.
  ads->AndroidAdmob_ID = s.liveIds;
  ads->TestAdmob_ID = s.testIds;

  Objects::Create("GDPR").AddComponent<game::GDPR>()->TestDeviceHashedId = s.consentTestDevice;

  auto* ctl = Objects::Create("AdsConsentFirstController").AddComponent<game::AdsConsentFirstController>();
  ctl->PrivacyLink = s.privacyLink;

  GameObject& ui = canvas("Canvas");

  // The splash view; the controller decides which of the two shows.
  Image& splash = image({.ui = {.name = "userSplash", .parent = &ui, .stretch = true, .active = false}, .color = kBack});
  text({.ui = {.name = "SplashTitle", .parent = &splash.gameObject(), .anchor = {0.5f, 0.6f}, .size = {1400, 200}},
        .text = "Tarnwick",
        .fontSize = 120,
        .color = kGold});
  image({.ui = {.name = "fillBarBack", .parent = &splash.gameObject(), .anchor = {0.5f, 0.25f}, .size = {1000, 50}},
         .color = kBarBack,
         .raycastTarget = false});
  // Both bar pieces hang from the splash view at the same anchor. A fill of 984 by 34 inside 1000
  // by 50 leaves a dark rim of 8 units on each side.
  Image& bar = image({.ui = {.name = "fillBar", .parent = &splash.gameObject(), .anchor = {0.5f, 0.25f}, .size = {984, 34}},
                      .color = kGold,
                      .filled = true,
                      .fill = s.barFill,
                      .raycastTarget = false});

  Panel consent = panel({.name = "consentadPanel", .parent = &ui, .cardSize = {1200, 780}, .title = "Adverts", .active = false});
  text({.ui = {.name = "ConsentText", .parent = consent.card, .anchor = {0.5f, 0.62f}, .size = {1050, 300}},
        .text = "Tarnwick is free because it shows adverts. The advertising partners may use data from this "
                "device to choose them. Read how in the privacy policy.",
        .fontSize = 34});
  button({.ui = {.name = "OkButton", .parent = consent.card, .anchor = {0.5f, 0}, .position = {0, 210}, .size = {420, 110}},
          .label = "OK",
          .color = kGo,
          .fontSize = 44},
         ctl, "Okbutton");
  button({.ui = {.name = "PrivacyButton", .parent = consent.card, .anchor = {0.5f, 0}, .position = {-250, 70}, .size = {440, 90}},
          .label = "Privacy policy"},
         ctl, "PrivacyOpen");
  button({.ui = {.name = "MoreGamesButton", .parent = consent.card, .anchor = {0.5f, 0}, .position = {250, 70}, .size = {440, 90}},
          .label = "More games"},
         ctl, "MoreGamesOpen");

  // Until these lines run the controller has no views, and both were created hidden, so neither
  // shows before something activates it.
  ctl->userSplash = &splash.gameObject();
  ctl->consentadPanel = consent.root;
  ctl->fillBar = &bar;
}

// The member defaults of SplashSettings are this build's values, so a change for the build belongs
// there.
void buildSplash() { buildSplash(SplashSettings{}); }

}  // namespace tarn::scenes
