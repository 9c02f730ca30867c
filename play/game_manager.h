#pragma once
// The manager of a play scene: start-up, the sky, the camera shake, the panels, the loading bar
// with the scene changes, the feedback sounds and vibrations, and the economy (coins, energy, the
// inventory with its ores, the sale and the rewarded coins). The preference store is the model:
// each operation reads its keys, computes, writes them back and refreshes fields and texts from
// the store.
#include <cstdint>
#include <string>
#include <vector>

#include "ads/mediation_handler.h"
#include "ads/remote_configuration_setting.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarn::game {

class GameManager : public Component {
  TARN_COMPONENT(GameManager, Component)
 public:
  static void Bind(Binder<GameManager>& b);

  /// The manager of the current play scene; the latest to wake wins. Reads empty once that
  /// manager is gone, so users test it before use.
  static inline Ref<GameManager> instance;

  // --- collaborators found at start-up (any may be absent)
  Ref<MediationHandler> mediation;
  /// The remote settings component.
  Ref<RemoteConfigurationSetting> remoteConfig;
  /// The player component, found by its class name until that class joins the game.
  Ref<Component> detection;

  // --- set with the scene
  ObjRef PlayerControlls;
  ObjRef TutorialObject;
  int32_t coins = 0;
  /// The scene's starting energy; then the mirror of "DigEnergy".
  float Energy = 0;
  /// The scene's first capacity; then the mirror of "TotalEnergy".
  float TotalEnergy = 0;
  /// The scene's first item count; then the mirror of "DigGems".
  float GemsCollect = 0;
  /// The inventory capacity that the inventory bar divides by, as last loaded.
  float TotalGems = 0;
  Ref<Image> EnergyFillBar;
  Ref<Image> GemsFillBar;
  Ref<Text> CoinsCounter;
  ObjRef CoinsParticles;
  ObjRef EnergyParticle;
  ObjRef PausePanel;
  ObjRef SkinsPanel;
  ObjRef ShowelsPanel;
  ObjRef UpgradePanel;
  ObjRef SellPanel;
  ObjRef boosterPanel;
  ObjRef RatePanel;
  ObjRef LoadingPanel;
  Ref<Image> LoadingFill;
  /// True while a panel is open; the in-game pop-ups hold back their turn meanwhile.
  bool isPanelShow = false;
  Ref<AudioSource> BtnAudioSource;
  Ref<AudioSource> DigAudioSource;
  AudioClipRef ItenGrab, PopUpFx, PopBackFx, ThrowFx, chargeFx, Jump, alertSound;
  AudioClipRef upgradeFx, gemSound, EnergySound, CoinsSound;
  Ref<Text> GrandTotal;
  float silver = 0, iron = 0, coal = 0, copper = 0, gold = 0, diamond = 0, platinum = 0;
  Ref<Text> CounterTextSilver, TotalTxtSilver, CounterTextIron, TotalTxtIron, CounterTextCoal, TotalTxtCoal,
      CounterTextCopper, TotalTxtCopper, CounterTextGold, TotalTxtGold, CounterTextDiamond, TotalTxtDiamond,
      CounterTextPlatinum, TotalTxtPlatinum;
  /// Seconds between the in-game pop-ups.
  float PopUpInterval = 40;
  /// The in-game pop-up container and the two pop-ups inside it.
  ObjRef IngamePopUp, ExplosionPopUp, DrillPopUp;
  /// The in-game pop-up cycle's turn, 0 to 3; one for the whole run, kept across scene loads.
  static inline int32_t panel = 0;
  // The upgrade panel: bars, preview texts, price texts, then the track levels (mirrors of the
  // store; their scene values are the first-run levels).
  Ref<Image> ShowelFillBar, InventoryFillBar, StaminaFillBar, JetFillBar;
  Ref<Text> showel_Txt, Inventory_Txt, stamina_Txt, jet_Txt;
  Ref<Text> showel_CoinsTxt, Inventory_CoinsTxt, stamina_CoinsTxt, jet_CoinsTxt;
  float showelValue = 0, inventoryValue = 0, staminaValue = 0, JetValue = 0;
  // The cat's skins and the shovel models, in the catalogue's order.
  MaterialRef PlayerMat;
  int32_t SelectedTex = 0;
  std::vector<TextureRef> PlayerTex;
  ObjRef changeSkinBtn;
  int32_t SelectedShowel = 0;
  std::vector<ObjRef> PlayerShowels;
  ObjRef changeShowelBtn;

  // --- engine entry points
  void Awake() override;
  void Start() override;
  void Update() override;
  /// Grants the upgrade levels paid for and not yet granted (game_manager_upgrades.cpp).
  void OnApplicationQuit() override;

  // --- scene feedback
  void ShakeCamera();
  void ShowLoadingPanel();
  void ShowPausePanel(bool en);
  void ShowSkinsPanel(bool en);
  void ShowShowelsPanel(bool en);
  void ShowSellPanel(bool en);
  void ShowUpgradePanel(bool en);
  void ShowBoosterPanel(bool en);
  void ShowPanelStatus(GameObject* sc);
  void HidePanelStatus(GameObject* sc);
  void HomeBtn();
  void RetryGameBtn();
  void ResumeGameBtn();
  void QuitGame();
  void BackyardMode();
  void CaveMode();
  void OpenURL(std::string url);
  void ShowInterstitial();
  /// Plays `clip` once while sounds are on, then vibrates once in every case.
  void PlaySoundFX(const AudioClipRef& clip);
  void PopUpAndVibrate();
  void PopBackAndVibrate();
  void AlertAndVibrate();
  void ThrowAndVibrate();
  void JumpFxAndVibrate();
  void DigFxAndVibrate();
  void ItemGrabSound();
  void PlayPopSound();
  void ReduceCoinsSound();
  void Vibrate();

  // --- economy
  void UpdateCoins();
  void AddCoins(int coin);
  void ReduceCoins(int coin);
  void ShowCoinsParticles();
  void ShowRewardedCoins();
  void GetPlayerEnergy();
  void UpdateEnergy();
  void ReduceEnergy(float Energy);
  void AddEnergy(float Energy);
  void ShowEnergyParticles();
  void GetPlayerGems();
  void UpdateGems();
  /// Counts `gems` items into the inventory; an item named exactly after an ore also counts that
  /// ore once. (By name, with one argument, it is the pick-up's call: one item named `Type`.)
  void AddGems(float gems, const std::string& Type);
  void GemsStatus();
  void ResetGemStatus();
  void ReduceGems();
  void SelGems();

  // --- start-up steps whose work belongs to the shovel models, the upgrade tracks and the
  // in-game pop-ups; they keep their place in the start-up order.
  /// Arms the in-game pop-up cycle (game_manager_popups.cpp).
  void InvokeCalling();
  void ShowelStatus();
  void GetUpgradeData();

  // --- the in-game pop-up cycle (game_manager_popups.cpp)
  static void BindPopups(Binder<GameManager>& b);
  void ShowInGamePopUp();
  void RestartInGameInvoke();
  void DisableInGamePopUp();

  // --- upgrade tracks and shovel models (game_manager_upgrades.cpp)
  static void BindUpgrades(Binder<GameManager>& b);
  void UpdateUpgradeData();
  void UpgradeShowel();
  void UpgradeInventory();
  void UpgradeStamina();
  void UpgradeJet();
  void AddShowel();
  void AddInventory();
  void AddStamina();
  void AddJet();
  void DisableShowel();
  void SelectPlayerSkin(int skin);
  void ChangePlayerSkin();
  void SelectShowel(int showel);
  void ChangeShowel();

 private:
  void LoadHome();
  void LoadThis();
  void LoadHomeBackyard();
  void LoadCave();
  void DisableCoinsParticle();
  void AddRewardedCoins();
  void DisableEnergyParticle();
  void AddOneGem(std::string Type) { AddGems(1, Type); }

  void setPanel(const ObjRef& panel, bool en);
  void selectMode(int mode, const char* loader);
  void playOneShot(const AudioClipRef& clip);
  void restartEffect(const ObjRef& effect, const char* hideOperation);

  TweenHandle loadingTween_;
};

}  // namespace tarn::game
