/*
 * Chooses between the consent panel and the splash, then hands over to the next scene. Start reads
 * the stored ConsentAd value: zero shows the panel until Okbutton stores 1, and any other value
 * goes directly to the splash. Both paths meet in UserSplashScreen, which starts the bar and the
 * delayed MainMenu call together.
 */
#include "ads/ads_consent_first_controller.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/time.h"
#include "platform/tween.h"

namespace tarn::game {

namespace {
// Shared by the bar's tween and the delayed scene load, so changing it keeps the two in step.
constexpr float kSplashSeconds = 10.0f;

void openUrl(std::string_view url) {
  if (UrlOpener* opener = Services::get<UrlOpener>()) opener->openURL(url);
}
}  // namespace

void AdsConsentFirstController::Bind(Binder<AdsConsentFirstController>& b) {
  b.op("Okbutton", &AdsConsentFirstController::Okbutton);
  b.op("PrivacyOpen", &AdsConsentFirstController::PrivacyOpen);
  b.op("MoreGamesOpen", &AdsConsentFirstController::MoreGamesOpen);
  // Reached only by the splash's delayed call.
  b.op("MainMenu", &AdsConsentFirstController::MainMenu);
}

void AdsConsentFirstController::Start() {
  if (!userSplash.get() || !consentadPanel.get() || !fillBar.get())
    programmingError("AdsConsentFirstController: the scene must set userSplash, consentadPanel and fillBar");
  Time::setTimeScale(1.0f);
  if (PlayerPrefs::GetInt("ConsentAd") != 0) {
    UserSplashScreen();
  } else {
    LoadConsent();
  }
}

void AdsConsentFirstController::Okbutton() {
  PlayerPrefs::SetInt("ConsentAd", 1);
  UserSplashScreen();
}

void AdsConsentFirstController::PrivacyOpen() { openUrl(PrivacyLink); }

void AdsConsentFirstController::MoreGamesOpen() { openUrl(""); }

void AdsConsentFirstController::LoadConsent() {
  if (GameObject* s = userSplash.get()) s->SetActive(false);
  if (GameObject* p = consentadPanel.get()) p->SetActive(true);
}

void AdsConsentFirstController::UserSplashScreen() {
  if (GameObject* s = userSplash.get()) s->SetActive(true);
  if (GameObject* p = consentadPanel.get()) p->SetActive(false);
  if (Image* bar = fillBar.get()) Tweens::fillAmount(*bar, 1.0f, kSplashSeconds);
  // The call is made by name, so the string must match the one in Bind.
  Invoke("MainMenu", kSplashSeconds);
}

// The scene is picked by index, so this depends on the order of the scene list.
void AdsConsentFirstController::MainMenu() { SceneManager::LoadScene(1); }

}  // namespace tarn::game
