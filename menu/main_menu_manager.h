#pragma once
// The manager of the main menu: the coin balance with its first value, the connection notice, the
// rewarded coins, the two play modes behind the loading bar, links, quitting, the menu's sounds
// and vibrations, and the turning sky. The carousels reach it through its static `instance`.
#include <cstdint>
#include <string>
#include <vector>

#include "ads/mediation_handler.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarn::game {

class MainMenuManager : public Component {
  TARN_COMPONENT(MainMenuManager, Component)
 public:
  static void Bind(Binder<MainMenuManager>& b);

  /// The menu scene's manager; the latest to wake wins. Reads empty once that manager is gone,
  /// so users test it before use.
  static inline Ref<MainMenuManager> instance;

  /// The balance last read from "DigCoins".
  int32_t coins = 0;

  // --- set with the scene
  Ref<Text> CoinsCounter;
  ObjRef CoinsParticles;
  ObjRef ConnectionPanel;
  ObjRef LoadingPanel;
  Ref<Image> LoadingFill;
  std::vector<ObjRef> android_Btns;
  std::vector<ObjRef> ios_Btns;
  Ref<AudioSource> BtnAudioSource;
  AudioClipRef PopUpFx;
  AudioClipRef PopBackFx;
  AudioClipRef CoinsSound;
  std::string MoreLink;
  std::string PrivacyLink;

  // --- engine entry points
  void Awake() override;
  void Start() override;
  void Update() override;

  /// Shows the balance stored in "DigCoins" on the counter.
  void UpdateCoins();
  /// The coin sound (no vibration), the balance raised by `coin`, the counter and the particles.
  void AddCoins(int coin);
  /// Restarts the coin particles and arms their hide 3 s later.
  void ShowCoinsParticles();
  /// Asks the advert interface for a rewarded advert worth 100 coins, when it exists and the
  /// device is online.
  void ShowRewardedCoins();
  /// The grant of a rewarded advert: 100 coins.
  void AddRewardedCoins();
  /// Shows the loading screen with its bar filling over 5 s from empty.
  void ShowLoadingPanel();
  /// Mode 1: the backyard, 4 s after the press.
  void BackyardMode();
  /// Mode 2: the cave, 4 s after the press.
  void CaveMode();
  void QuitGame();
  /// Opens an address with the system's handler.
  void OpenURL(std::string url);
  void OpenPrivacyLink();
  void OpenMoreLink();
  /// Hides the Android layout's buttons, then shows the iOS layout's.
  void Show_IOS_Btns();

  /// Plays `clip` once while sounds are on; never vibrates.
  void PlaySoundFX(const AudioClipRef& clip);
  void PlayPopSound();
  void PlayPopBackSound();
  void PopUpAndVibrate();
  void PopBackAndVibrate();
  void Vibrate();

  /// The advert interface found at start-up (empty when none was, or it has gone since).
  MediationHandler* mediationHandler() const { return mediation.get(); }

 private:
  void DisableCoinsParticle();
  void LoadHomeBackyard();
  void LoadCave();
  void selectMode(int mode, const char* loader);

  Ref<MediationHandler> mediation;
  TweenHandle loadingTween_;
};

}  // namespace tarn::game
