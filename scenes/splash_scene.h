#pragma once
// "Splash", the first scene of the build: the consent panel and the splash, the advert manager on
// an object that survives loads, and the consent form's driver.
#include <string>
#include <utility>

#include "ads/admob_id.h"

namespace tarn::scenes {

/// An identifier set with the application and the rewarded unit filled in.
inline game::AdmobId admobIds(std::string app, std::string rewarded) {
  game::AdmobId id;
  id.ADMOB_APP_ID = std::move(app);
  id.ADMOB_REWARDED_AD_ID = std::move(rewarded);
  return id;
}

/// The scene settings of the first scene.
struct SplashSettings {
  std::string privacyLink = "https://tarnwick.example/privacy";
  /// Test adverts in this build.
  bool enableTestAds = true;
  bool enableRewardedAds = true;
  game::AdmobId liveIds = admobIds("tarn-live-app~4418203967", "tarn-live-rewarded/7730915542");
  game::AdmobId testIds = admobIds("tarn-test-app~0000000000", "tarn-test-rewarded/0000000001");
  /// The hashed identifier of the test device that the consent form is tried on.
  std::string consentTestDevice = "6F1A3C9E0B2D48A7C5E9F03B1D7A2C64";
  /// The splash bar's fill when the scene starts.
  float barFill = 0;
};

/// Builds "Splash" with these settings.
void buildSplash(const SplashSettings& settings);
/// Builds "Splash" with this build's settings.
void buildSplash();

}  // namespace tarn::scenes
