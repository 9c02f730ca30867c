/*
 * Runs the menu around values kept in PlayerPrefs. The stored "DigCoins" is the real balance;
 * `coins` and the counter are copies that UpdateCoins refreshes after a change. A mode button
 * shows the loading screen, stores the mode and arms a delayed call, by name, to the method that
 * loads the scene. Sounds go through PlaySoundFX, which holds the one test of the sound setting.
 * Scene references and services are tested before use, so an absent one skips its step.
 */
#include "menu/main_menu_manager.h"

#include <limits>

#include "platform/analytics.h"
#include "platform/haptics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/time.h"

namespace tarn::game {

namespace {

// A missing network service counts as offline.
bool online() {
  auto* network = Services::get<Network>();
  return network && network->internetReachability() != Reachability::NotReachable;
}

void setActive(const ObjRef& ref, bool active) {
  if (GameObject* o = ref.get()) o->SetActive(active);
}

/// A balance stops at the ends of int32 instead of wrapping round to the other sign.
int32_t saturatedAdd(int32_t a, int32_t b) {
  // The sum is made in 64 bits, where two int32 values cannot overflow. For example 2147483600 +
  // 100 gives 2147483700, which is cut to 2147483647.
  int64_t v = int64_t(a) + int64_t(b);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace

// Some of these names also appear as strings in this file: the Invoke calls, the loaders given to
// selectMode and the reward delegate. Rename a method in both places.
void MainMenuManager::Bind(Binder<MainMenuManager>& b) {
  b.op("UpdateCoins", &MainMenuManager::UpdateCoins);
  b.op("AddCoins", &MainMenuManager::AddCoins);
  b.op("ShowCoinsParticles", &MainMenuManager::ShowCoinsParticles);
  b.op("DisableCoinsParticle", &MainMenuManager::DisableCoinsParticle);
  b.op("ShowRewardedCoins", &MainMenuManager::ShowRewardedCoins);
  b.op("AddRewardedCoins", &MainMenuManager::AddRewardedCoins);
  b.op("ShowLoadingPanel", &MainMenuManager::ShowLoadingPanel);
  b.op("BackyardMode", &MainMenuManager::BackyardMode);
  b.op("CaveMode", &MainMenuManager::CaveMode);
  b.op("LoadHomeBackyard", &MainMenuManager::LoadHomeBackyard);
  b.op("LoadCave", &MainMenuManager::LoadCave);
  b.op("QuitGame", &MainMenuManager::QuitGame);
  b.op("OpenURL", &MainMenuManager::OpenURL);
  b.op("OpenPrivacyLink", &MainMenuManager::OpenPrivacyLink);
  b.op("OpenMoreLink", &MainMenuManager::OpenMoreLink);
  b.op("Show_IOS_Btns", &MainMenuManager::Show_IOS_Btns);
  b.op("PlayPopSound", &MainMenuManager::PlayPopSound);
  b.op("PlayPopBackSound", &MainMenuManager::PlayPopBackSound);
  b.op("PopUpAndVibrate", &MainMenuManager::PopUpAndVibrate);
  b.op("PopBackAndVibrate", &MainMenuManager::PopBackAndVibrate);
  b.op("Vibrate", &MainMenuManager::Vibrate);
}

// The carousels copy this handle when they open, so one that opens before this has run does
// without menu sounds and counter updates until its next opening.
void MainMenuManager::Awake() { instance = this; }

void MainMenuManager::Start() {
  mediation = FindObjectOfType<MediationHandler>();
  // Checked once per start; nothing in this class hides the notice again.
  if (!online()) setActive(ConnectionPanel, true);
  // A key never written reads 0, which is what marks the first start.
  if (PlayerPrefs::GetInt("OpenGame") == 0) {
    PlayerPrefs::SetInt("OpenGame", 1);
    // The first balance is set, not added: an older balance does not survive the first start.
    PlayerPrefs::SetInt("DigCoins", 100);
  }
  // Comes after the first-start branch, so a new player's counter shows 100 at once.
  UpdateCoins();
}

void MainMenuManager::Update() {
  // The angle comes from the total time rather than from steps added up, so it does not depend on
  // the frame rate: at 10 s it is 6.
  if (Material* sky = RenderSettings::skybox()) sky->SetFloat("_Rotation", float(0.6 * Time::time()));
}

// ---------------------------------------------------------------------------------------------
// Coins

void MainMenuManager::UpdateCoins() {
  coins = PlayerPrefs::GetInt("DigCoins");
  if (Text* t = CoinsCounter.get()) t->text = std::to_string(coins);
}

void MainMenuManager::AddCoins(int coin) {
  PlaySoundFX(CoinsSound);
  // Adds to the stored balance and not to `coins`, so a change stored since the last refresh is
  // kept. With 250 stored, a gain of 100 stores 350.
  PlayerPrefs::SetInt("DigCoins", saturatedAdd(PlayerPrefs::GetInt("DigCoins"), coin));
  UpdateCoins();
  ShowCoinsParticles();
}

void MainMenuManager::ShowCoinsParticles() {
  GameObject* fx = CoinsParticles.get();
  // Particles still showing from an earlier gain are switched off first, because enabling an
  // active object again would not restart them.
  if (fx && fx->activeInHierarchy()) fx->SetActive(false);
  // A hide already pending stays armed: the particles go 3 s after the first of close gains.
  if (fx) fx->SetActive(true);
  Invoke("DisableCoinsParticle", 3);
}

void MainMenuManager::DisableCoinsParticle() {
  setActive(CoinsParticles, false);
  // Drops the hides armed by later gains. With gains at 0 s and 2 s, the first hide runs at 3 s
  // and the one due at 5 s is cancelled here.
  CancelInvoke("DisableCoinsParticle");
}

void MainMenuManager::ShowRewardedCoins() {
  MediationHandler* m = mediation.get();
  if (!m || !online()) return;
  // No coins are given here: the handler gets this object and a method name, and the balance
  // changes only when that method is called.
  m->ShowRewardedVideo(MediationHandler::RewardUserDelegate(this, "AddRewardedCoins"));
}

void MainMenuManager::AddRewardedCoins() { AddCoins(100); }

// ---------------------------------------------------------------------------------------------
// Modes and scene changes

void MainMenuManager::ShowLoadingPanel() {
  // A second press starts a fresh fill; the first fill must not keep pulling the bar.
  loadingTween_.kill();
  // Emptied before the panel appears, so the last fill level is never seen.
  if (Image* fill = LoadingFill.get()) fill->setFillAmount(0);
  setActive(LoadingPanel, true);
  // The fill takes 5 s but selectMode loads the scene after 4 s, so the change comes before the
  // bar is full.
  if (Image* fill = LoadingFill.get()) loadingTween_ = Tweens::fillAmount(*fill, 1, 5);
}

// Common path of both modes. `loader` names a method registered in Bind, and the mode is stored
// before the wait, so it is already in place when the scene loads.
void MainMenuManager::selectMode(int mode, const char* loader) {
  ShowLoadingPanel();
  PlayerPrefs::SetInt("SelectedMode", mode);
  // The mode is part of the event's name: the cave logs "SelectedMode_2". Without analytics the
  // mode starts all the same.
  if (auto* analytics = Services::get<Analytics>())
    analytics->logEvent("SelectedMode_" + std::to_string(PlayerPrefs::GetInt("SelectedMode")));
  Invoke(loader, 4);
}

void MainMenuManager::BackyardMode() { selectMode(1, "LoadHomeBackyard"); }
void MainMenuManager::CaveMode() { selectMode(2, "LoadCave"); }
void MainMenuManager::LoadHomeBackyard() { SceneManager::LoadScene("GamePlay_Digging"); }
void MainMenuManager::LoadCave() { SceneManager::LoadScene("Tarnwick Cave Environment"); }

void MainMenuManager::QuitGame() { Application::Quit(); }

void MainMenuManager::OpenURL(std::string url) {
  if (auto* opener = Services::get<UrlOpener>()) opener->openURL(url);
}

void MainMenuManager::OpenPrivacyLink() { OpenURL(PrivacyLink); }
void MainMenuManager::OpenMoreLink() { OpenURL(MoreLink); }

void MainMenuManager::Show_IOS_Btns() {
  // Hiding comes first, so a button listed in both layouts ends up visible.
  for (const ObjRef& b : android_Btns) setActive(b, false);
  for (const ObjRef& b : ios_Btns) setActive(b, true);
}

// ---------------------------------------------------------------------------------------------
// Sound and vibration

void MainMenuManager::PlaySoundFX(const AudioClipRef& clip) {
  // The stored value reads the opposite way to its name: 0, also the value of a key never written,
  // means sounds are on, and any other value mutes them.
  if (PlayerPrefs::GetInt("CanPlaySounds") != 0) return;
  // PlayOneShot layers the clip over what the source is already playing, so quick presses do not
  // cut each other off.
  if (AudioSource* src = BtnAudioSource.get(); src && clip) src->PlayOneShot(clip);
}

void MainMenuManager::PlayPopSound() { PlaySoundFX(PopUpFx); }
void MainMenuManager::PlayPopBackSound() { PlaySoundFX(PopBackFx); }

void MainMenuManager::PopUpAndVibrate() {
  PlaySoundFX(PopUpFx);
  // The sound setting does not affect vibration.
  Haptics::vibrate();
}

void MainMenuManager::PopBackAndVibrate() {
  PlaySoundFX(PopBackFx);
  Haptics::vibrate();
}

void MainMenuManager::Vibrate() { Haptics::vibrate(); }

}  // namespace tarn::game
