/*
 * Runs a play scene's panels, scene changes, feedback and economy as small operations over the
 * preference store. Start finds the collaborators, then seeds and refreshes coins, energy,
 * inventory, shovel and upgrades in an order that later steps rely on. An economy change writes
 * its key first and then calls the matching Update method, which copies the store back into
 * fields, texts and bars and sets the flags "CanDig" and "CanPickGem". Delayed work, such as scene
 * loads and hiding effects, is armed by operation name, so those strings must match the names
 * registered in Bind.
 */
#include "play/game_manager.h"

#include <cmath>
#include <limits>

#include "platform/analytics.h"
#include "platform/haptics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/time.h"
#include "play/number_text.h"
#include "play/tutorial.h"

namespace tarn::game {

namespace {

/// The first live component (active objects only) whose class, or a base class, has this name.
Component* findByClassName(std::string_view className) {
  Component* found = nullptr;
  Objects::ForEachComponent(
      [&](Component& c) {
        // Walks from the component's own class up through its bases, so a component of a derived
        // class also matches the base's name.
        for (const ClassInfo* ci = &c.classInfo(); ci; ci = ci->base)
          if (ci->name == className) {
            found = &c;
            // Returning false ends the walk over the components, which keeps the first match; true
            // moves on to the next one.
            return false;
          }
        return true;
      },
      false);
  return found;
}

/// Seeding from the scene: a stored 0 counts as absent and takes the field's value.
void seed(const char* key, float& field) {
  // With a field of 100 and nothing stored, 100 is written to the store; with 40 stored, the field
  // becomes 40 and the store is left alone.
  float stored = PlayerPrefs::GetFloat(key);
  if (stored != 0.0f)
    field = stored;
  else
    PlayerPrefs::SetFloat(key, field);
}

/// Sets a bar's fill and returns the fill as the bar holds it (clamped to 0..1, NaN as 0).
float fillBar(const Ref<Image>& bar, float amount) {
  // The fill is read back from the image because callers base their flags on the clamped value.
  // Without an image the lines below clamp in the same way, so the flags come out the same in a
  // scene that has no bar.
  if (Image* img = bar.get()) {
    img->setFillAmount(amount);
    return img->fillAmount();
  }
  // NaN has to be caught first: both comparisons below are false for it, so it would be returned
  // unchanged.
  if (std::isnan(amount)) return 0;
  return amount < 0 ? 0 : amount > 1 ? 1 : amount;
}

void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

/// int32 arithmetic that stops at the ends instead of wrapping a balance round to the other sign.
int32_t saturate(int64_t v) {
  // Callers must widen to 64 bits before they add or subtract, or the overflow happens before this
  // check. A balance of 2147483600 plus 100 arrives as 2147483700 and is held at 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

/// Truncation toward zero, held within int32 (NaN gives 0).
int32_t truncateToInt(float v) {
  if (std::isnan(v)) return 0;
  // The limits are compared as doubles because a float can't hold 2147483647 exactly, and before
  // the cast because converting an out-of-range value to int32 is undefined. 62.9 gives 62 and
  // -3.7 gives -3.
  double t = std::trunc(double(v));
  if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(t);
}

}  // namespace

// These names are what Invoke, CancelInvoke and the reward delegate use to find a method. When one
// is renamed, change the strings passed to those calls as well, for example "LoadCave" in
// CaveMode.
void GameManager::Bind(Binder<GameManager>& b) {
  b.op("ShakeCamera", &GameManager::ShakeCamera);
  b.op("ShowLoadingPanel", &GameManager::ShowLoadingPanel);
  b.op("ShowPausePanel", &GameManager::ShowPausePanel);
  b.op("ShowSkinsPanel", &GameManager::ShowSkinsPanel);
  b.op("ShowShowelsPanel", &GameManager::ShowShowelsPanel);
  b.op("ShowSellPanel", &GameManager::ShowSellPanel);
  b.op("ShowUpgradePanel", &GameManager::ShowUpgradePanel);
  b.op("ShowBoosterPanel", &GameManager::ShowBoosterPanel);
  b.op("ShowPanelStatus", &GameManager::ShowPanelStatus);
  b.op("HidePanelStatus", &GameManager::HidePanelStatus);
  b.op("HomeBtn", &GameManager::HomeBtn);
  b.op("RetryGameBtn", &GameManager::RetryGameBtn);
  b.op("ResumeGameBtn", &GameManager::ResumeGameBtn);
  b.op("QuitGame", &GameManager::QuitGame);
  b.op("BackyardMode", &GameManager::BackyardMode);
  b.op("CaveMode", &GameManager::CaveMode);
  b.op("OpenURL", &GameManager::OpenURL);
  b.op("ShowInterstitial", &GameManager::ShowInterstitial);
  b.op("PopUpAndVibrate", &GameManager::PopUpAndVibrate);
  b.op("PopBackAndVibrate", &GameManager::PopBackAndVibrate);
  b.op("AlertAndVibrate", &GameManager::AlertAndVibrate);
  b.op("ThrowAndVibrate", &GameManager::ThrowAndVibrate);
  b.op("JumpFxAndVibrate", &GameManager::JumpFxAndVibrate);
  b.op("DigFxAndVibrate", &GameManager::DigFxAndVibrate);
  b.op("ItemGrabSound", &GameManager::ItemGrabSound);
  b.op("PlayPopSound", &GameManager::PlayPopSound);
  b.op("ReduceCoinsSound", &GameManager::ReduceCoinsSound);
  b.op("Vibrate", &GameManager::Vibrate);
  b.op("LoadHome", &GameManager::LoadHome);
  b.op("LoadThis", &GameManager::LoadThis);
  b.op("LoadHomeBackyard", &GameManager::LoadHomeBackyard);
  b.op("LoadCave", &GameManager::LoadCave);

  b.op("UpdateCoins", &GameManager::UpdateCoins);
  b.op("AddCoins", &GameManager::AddCoins);
  b.op("ReduceCoins", &GameManager::ReduceCoins);
  b.op("ShowCoinsParticles", &GameManager::ShowCoinsParticles);
  b.op("DisableCoinsParticle", &GameManager::DisableCoinsParticle);
  b.op("ShowRewardedCoins", &GameManager::ShowRewardedCoins);
  b.op("AddRewardedCoins", &GameManager::AddRewardedCoins);
  b.op("GetPlayerEnergy", &GameManager::GetPlayerEnergy);
  b.op("UpdateEnergy", &GameManager::UpdateEnergy);
  b.op("ReduceEnergy", &GameManager::ReduceEnergy);
  b.op("AddEnergy", &GameManager::AddEnergy);
  b.op("ShowEnergyParticles", &GameManager::ShowEnergyParticles);
  b.op("DisableEnergyParticle", &GameManager::DisableEnergyParticle);
  b.op("GetPlayerGems", &GameManager::GetPlayerGems);
  b.op("UpdateGems", &GameManager::UpdateGems);
  b.op("AddGems", &GameManager::AddOneGem);
  b.op("GemsStatus", &GameManager::GemsStatus);
  b.op("ResetGemStatus", &GameManager::ResetGemStatus);
  b.op("ReduceGems", &GameManager::ReduceGems);
  b.op("SelGems", &GameManager::SelGems);

  b.op("InvokeCalling", &GameManager::InvokeCalling);
  b.op("ShowelStatus", &GameManager::ShowelStatus);
  b.op("GetUpgradeData", &GameManager::GetUpgradeData);
  BindUpgrades(b);
  BindPopups(b);
}

// ---------------------------------------------------------------------------------------------
// Waking, start-up, every frame

void GameManager::Awake() { instance = this; }

void GameManager::Start() {
  isPanelShow = false;
  // The lookups come before the rest of start-up because InvokeCalling reads the pop-up interval
  // from remoteConfig.
  mediation = FindObjectOfType<MediationHandler>();
  remoteConfig = FindObjectOfType<RemoteConfigurationSetting>();
  detection = findByClassName("PlayerDetection");
  if (PlayerPrefs::GetInt("GameTut") == 1) {
    if (GameObject* t = TutorialObject.get()) t->SetActive(false);
    if (GameObject* p = PlayerControlls.get()) p->SetActive(true);
  } else {
    if (GameObject* t = TutorialObject.get()) t->SetActive(true);
    // Until "GameTut" is 1, each start puts the scene's energy back into the store, so
    // GetPlayerEnergy below loads that amount and not what an earlier run left.
    PlayerPrefs::SetFloat("DigEnergy", Energy);
  }
  // InvokeCalling sets "StartCut" itself, so once it has been called for the first time, every
  // later start arms the pop-up cycle here.
  if (PlayerPrefs::GetInt("StartCut") == 1) InvokeCalling();
  UpdateCoins();
  // The energy and inventory steps must run before GetUpgradeData: its preview texts read
  // "TotalEnergy" and "TotalGems", which on a first run are stored only by the seeding in these
  // two calls.
  GetPlayerEnergy();
  GetPlayerGems();
  ShowelStatus();
  GetUpgradeData();
}

void GameManager::Update() {
  // The angle is computed from the clock, not added up per frame, so the turning speed doesn't
  // depend on the frame rate: at time 100 it is 60.
  if (Material* sky = RenderSettings::skybox()) sky->SetFloat("_Rotation", float(0.6 * Time::time()));
}

// ---------------------------------------------------------------------------------------------
// Camera, panels, loading and scene changes

void GameManager::ShakeCamera() {
  Camera* cam = Camera::main();
  if (!cam) return;
  Tweens::shakePosition(cam->transform(), 0.25f, 3, 10, 90, true);
  Tweens::shakeRotation(cam->transform(), 0.25f, 90, 10, 90, true);
}

// One flag serves all panels and there is no count, so the latest call decides its value. It
// changes even when the panel object is absent.
void GameManager::setPanel(const ObjRef& panel, bool en) {
  if (GameObject* p = panel.get()) p->SetActive(en);
  isPanelShow = en;
}

void GameManager::ShowPausePanel(bool en) { setPanel(PausePanel, en); }
void GameManager::ShowSkinsPanel(bool en) { setPanel(SkinsPanel, en); }
void GameManager::ShowShowelsPanel(bool en) { setPanel(ShowelsPanel, en); }
void GameManager::ShowSellPanel(bool en) { setPanel(SellPanel, en); }
void GameManager::ShowUpgradePanel(bool en) {
  // Refreshed before the panel is switched, so the prices, previews and bars match the store when
  // it appears. This also runs on closing.
  GetUpgradeData();
  setPanel(UpgradePanel, en);
}
void GameManager::ShowBoosterPanel(bool en) { setPanel(boosterPanel, en); }

void GameManager::ShowPanelStatus(GameObject* sc) {
  if (sc) sc->SetActive(true);
  isPanelShow = true;
}

void GameManager::HidePanelStatus(GameObject* sc) {
  if (sc) sc->SetActive(false);
  isPanelShow = false;
}

void GameManager::ResumeGameBtn() {
  // isPanelShow stays as it is: the pop-ups keep holding back until another panel operation.
  if (GameObject* p = PausePanel.get()) p->SetActive(false);
}

void GameManager::ShowLoadingPanel() {
  isPanelShow = true;
  // A second press starts a fresh fill; the first fill must not keep pulling the bar.
  loadingTween_.kill();
  if (Image* fill = LoadingFill.get()) fill->setFillAmount(0);
  if (GameObject* p = LoadingPanel.get()) p->SetActive(true);
  // The fill takes 5 s while the callers load their scene after 4 s, so the change is requested
  // before the bar is full.
  if (Image* fill = LoadingFill.get()) loadingTween_ = Tweens::fillAmount(*fill, 1, 5);
}

void GameManager::HomeBtn() {
  ShowLoadingPanel();
  Invoke("LoadHome", 4);
}

void GameManager::RetryGameBtn() {
  ShowLoadingPanel();
  Invoke("LoadThis", 4);
}

// `loader` must be a name registered in Bind, since it is called by name after the delay. The mode
// is stored before the event is logged because the event name reads it back, giving
// "SelectedMode_2" for the cave.
void GameManager::selectMode(int mode, const char* loader) {
  ShowLoadingPanel();
  PlayerPrefs::SetInt("SelectedMode", mode);
  if (auto* analytics = Services::get<Analytics>())
    analytics->logEvent("SelectedMode_" + IntToText(PlayerPrefs::GetInt("SelectedMode")));
  Invoke(loader, 4);
}

void GameManager::BackyardMode() { selectMode(1, "LoadHomeBackyard"); }
void GameManager::CaveMode() { selectMode(2, "LoadCave"); }

void GameManager::LoadHome() { SceneManager::LoadScene("MainMenu"); }
void GameManager::LoadThis() { SceneManager::LoadScene(SceneManager::activeSceneIndex()); }
void GameManager::LoadHomeBackyard() { SceneManager::LoadScene("GamePlay_Digging"); }
void GameManager::LoadCave() { SceneManager::LoadScene("Tarnwick Cave Environment"); }

void GameManager::QuitGame() { Application::Quit(); }

void GameManager::OpenURL(std::string url) {
  if (auto* opener = Services::get<UrlOpener>()) opener->openURL(url);
}

void GameManager::ShowInterstitial() {
  if (MediationHandler* m = mediation.get()) m->ShowInterstitial();
}

// ---------------------------------------------------------------------------------------------
// Sound and vibration

void GameManager::playOneShot(const AudioClipRef& clip) {
  // The key works as a mute switch despite its name: 0 means sounds are on, and any other value
  // silences them.
  if (PlayerPrefs::GetInt("CanPlaySounds") != 0) return;
  if (AudioSource* src = BtnAudioSource.get(); src && clip) src->PlayOneShot(clip);
}

void GameManager::PlaySoundFX(const AudioClipRef& clip) {
  playOneShot(clip);
  Haptics::vibrate();
}

void GameManager::PopUpAndVibrate() { PlaySoundFX(PopUpFx); }
void GameManager::PopBackAndVibrate() { PlaySoundFX(PopBackFx); }
void GameManager::AlertAndVibrate() { PlaySoundFX(alertSound); }
void GameManager::ThrowAndVibrate() { PlaySoundFX(ThrowFx); }
void GameManager::JumpFxAndVibrate() { PlaySoundFX(Jump); }

void GameManager::DigFxAndVibrate() {
  // Has its own mute check because the dig sound plays from its own source and doesn't pass
  // through playOneShot. The vibration is outside the check and happens either way.
  if (PlayerPrefs::GetInt("CanPlaySounds") == 0)
    if (AudioSource* src = DigAudioSource.get()) src->Play();
  Haptics::vibrate();
}

void GameManager::ItemGrabSound() {
  Haptics::vibrate();
  PlaySoundFX(ItenGrab);
}

void GameManager::PlayPopSound() { playOneShot(PopUpFx); }
void GameManager::ReduceCoinsSound() { playOneShot(chargeFx); }
void GameManager::Vibrate() { Haptics::vibrate(); }

// ---------------------------------------------------------------------------------------------
// Coins

void GameManager::UpdateCoins() {
  // The store is the source and the field a copy: a value written only to `coins` is overwritten
  // by the next refresh.
  coins = PlayerPrefs::GetInt("DigCoins");
  setText(CoinsCounter, IntToText(coins));
}

void GameManager::AddCoins(int coin) {
  PlaySoundFX(CoinsSound);
  PlayerPrefs::SetInt("DigCoins", saturate(int64_t(PlayerPrefs::GetInt("DigCoins")) + coin));
  UpdateCoins();
  ShowCoinsParticles();
}

void GameManager::ReduceCoins(int coin) {
  // Nothing here checks that the balance covers the cost, and a larger cost leaves it negative.
  // Callers compare first, as buyLevel does with the price.
  PlayerPrefs::SetInt("DigCoins", saturate(int64_t(PlayerPrefs::GetInt("DigCoins")) - coin));
  ReduceCoinsSound();
  UpdateCoins();
}

void GameManager::restartEffect(const ObjRef& effect, const char* hideOperation) {
  GameObject* fx = effect.get();
  // Switched off before it is switched on again, so an effect still showing from the last call
  // goes through a fresh activation.
  if (fx && fx->activeInHierarchy()) fx->SetActive(false);
  // Cancelled even when the effect sat under a hidden parent, so the hide always comes 3 s after
  // the latest show.
  CancelInvoke(hideOperation);
  if (fx) fx->SetActive(true);
  // Shown at 0 s and again at 2 s, the effect loses the hide due at 3 s and is hidden at 5 s.
  Invoke(hideOperation, 3);
}

void GameManager::ShowCoinsParticles() { restartEffect(CoinsParticles, "DisableCoinsParticle"); }

void GameManager::DisableCoinsParticle() {
  if (GameObject* fx = CoinsParticles.get()) fx->SetActive(false);
  // Drops a hide still pending when this is called directly, so it can't cut short a later show.
  CancelInvoke("DisableCoinsParticle");
}

void GameManager::ShowRewardedCoins() {
  MediationHandler* m = mediation.get();
  if (!m) return;
  auto* network = Services::get<Network>();
  if (!network || network->internetReachability() == Reachability::NotReachable) return;
  // Nothing is paid here. The coins come from AddRewardedCoins, which the ad side calls by name
  // through the delegate.
  m->ShowRewardedVideo(MediationHandler::RewardUserDelegate(this, "AddRewardedCoins"));
}

void GameManager::AddRewardedCoins() { AddCoins(100); }

// ---------------------------------------------------------------------------------------------
// Energy

void GameManager::GetPlayerEnergy() {
  // Both keys are seeded before UpdateEnergy, which overwrites the two fields from the store and
  // would otherwise replace the scene's values with 0.
  seed("DigEnergy", Energy);
  seed("TotalEnergy", TotalEnergy);
  UpdateEnergy();
}

void GameManager::UpdateEnergy() {
  Energy = PlayerPrefs::GetFloat("DigEnergy");
  TotalEnergy = PlayerPrefs::GetFloat("TotalEnergy");
  float fill = fillBar(EnergyFillBar, Energy / TotalEnergy);
  // "CanDig" reads the opposite of its name: 1 means the energy is used up. 30 of 120 fills 0.25
  // and stores 0; an energy of 0 or less stores 1, and so does 0 of 0, whose NaN counts as an
  // empty bar.
  PlayerPrefs::SetInt("CanDig", fill <= 0 ? 1 : 0);
}

void GameManager::ReduceEnergy(float amount) {
  // Only the bar's fill is clamped; the stored energy itself isn't held between 0 and
  // "TotalEnergy", here or in AddEnergy.
  PlayerPrefs::SetFloat("DigEnergy", PlayerPrefs::GetFloat("DigEnergy") - amount);
  UpdateEnergy();
}

void GameManager::AddEnergy(float amount) {
  PlaySoundFX(EnergySound);
  PlayerPrefs::SetFloat("DigEnergy", PlayerPrefs::GetFloat("DigEnergy") + amount);
  UpdateEnergy();
}

void GameManager::ShowEnergyParticles() { restartEffect(EnergyParticle, "DisableEnergyParticle"); }

void GameManager::DisableEnergyParticle() {
  if (GameObject* fx = EnergyParticle.get()) fx->SetActive(false);
  // The booster panel follows the effect, so calling ShowEnergyParticles again within the 3 s
  // postpones the panel too. Opening it sets isPanelShow, which holds back the in-game pop-ups.
  ShowBoosterPanel(true);
  CancelInvoke("DisableEnergyParticle");
}

// ---------------------------------------------------------------------------------------------
// Inventory and ores

namespace {
// One row per ore. The member pointers let GemsStatus handle every ore in one loop, and `name` is
// what AddGems compares exactly with the item's type.
struct Ore {
  const char* name;
  const char* key;
  float GameManager::*count;
  Ref<Text> GameManager::*counterText;
  Ref<Text> GameManager::*totalText;
  float price;
  // Repeats the price as label text, so the two must be changed together.
  const char* suffix;
};

// In the order the texts are written and the sale value is summed.
const Ore kOres[] = {
    {"Iron", "DigIron", &GameManager::iron, &GameManager::CounterTextIron, &GameManager::TotalTxtIron, 25, " x $25"},
    {"Silver", "DigSilver", &GameManager::silver, &GameManager::CounterTextSilver, &GameManager::TotalTxtSilver, 20,
     " x $20"},
    {"Coal", "DigCoal", &GameManager::coal, &GameManager::CounterTextCoal, &GameManager::TotalTxtCoal, 15, " x $15"},
    {"Copper", "DigCopper", &GameManager::copper, &GameManager::CounterTextCopper, &GameManager::TotalTxtCopper, 30,
     " x $30"},
    {"Gold", "DigGold", &GameManager::gold, &GameManager::CounterTextGold, &GameManager::TotalTxtGold, 40, " x $40"},
    {"Diamond", "DigDiamond", &GameManager::diamond, &GameManager::CounterTextDiamond, &GameManager::TotalTxtDiamond,
     50, " x $50"},
    {"Platinum", "DigPlatinum", &GameManager::platinum, &GameManager::CounterTextPlatinum,
     &GameManager::TotalTxtPlatinum, 60, " x $60"},
};

// The store's keys in the order they are read and cleared.
const char* const kOreKeysStoreOrder[] = {"DigSilver", "DigIron", "DigCoal", "DigCopper", "DigGold", "DigDiamond",
                                          "DigPlatinum"};
}  // namespace

void GameManager::GetPlayerGems() {
  // This call also reloads the TotalGems field, which UpdateGems divides by without reading the
  // store. Code that raises "TotalGems" must therefore come through here, as AddInventory does.
  seed("DigGems", GemsCollect);
  seed("TotalGems", TotalGems);
  UpdateGems();
}

void GameManager::UpdateGems() {
  GemsCollect = PlayerPrefs::GetFloat("DigGems");
  float fill = fillBar(GemsFillBar, PlayerPrefs::GetFloat("DigGems") / TotalGems);
  // 1 means the inventory is full, despite the key's name: 9 of 10 stores 0, 10 of 10 stores 1.
  PlayerPrefs::SetInt("CanPickGem", fill >= 1 ? 1 : 0);
  GemsStatus();
}

void GameManager::GemsStatus() {
  // The fields must be loaded before the loop, which reads the counts through the table's member
  // pointers. Two iron and one gold give 2 x 25 + 1 x 40 = 90 as the grand total.
  silver = PlayerPrefs::GetFloat("DigSilver");
  iron = PlayerPrefs::GetFloat("DigIron");
  coal = PlayerPrefs::GetFloat("DigCoal");
  copper = PlayerPrefs::GetFloat("DigCopper");
  gold = PlayerPrefs::GetFloat("DigGold");
  diamond = PlayerPrefs::GetFloat("DigDiamond");
  platinum = PlayerPrefs::GetFloat("DigPlatinum");
  float total = 0;
  for (const Ore& ore : kOres) {
    float n = this->*ore.count;
    setText(this->*ore.counterText, FloatToText(n) + ore.suffix);
    setText(this->*ore.totalText, "$" + FloatToText(n * ore.price));
    total += n * ore.price;
  }
  // Stored as well as shown, because SelGems pays out from this key.
  PlayerPrefs::SetFloat("GrandTotalGems", total);
  setText(GrandTotal, "$" + FloatToText(PlayerPrefs::GetFloat("GrandTotalGems")));
}

void GameManager::AddGems(float gems, const std::string& Type) {
  PlaySoundFX(gemSound);
  // The inventory grows by `gems` whatever the type, while a matching ore grows by one. An item
  // with no matching ore takes up room but adds nothing to the sale value.
  PlayerPrefs::SetFloat("DigGems", PlayerPrefs::GetFloat("DigGems") + gems);
  for (const Ore& ore : kOres)
    if (Type == ore.name) {
      PlayerPrefs::SetFloat(ore.key, PlayerPrefs::GetFloat(ore.key) + 1);
      break;
    }
  UpdateGems();
}

void GameManager::ResetGemStatus() {
  // Clears only the ore counts. "DigGems", the grand total and the texts keep their values until
  // ReduceGems or another refresh updates them.
  for (const char* key : kOreKeysStoreOrder) PlayerPrefs::SetFloat(key, 0);
}

void GameManager::ReduceGems() {
  PlayerPrefs::SetFloat("DigGems", 0);
  ResetGemStatus();
  // Must come after both resets: it recomputes the grand total as 0, empties the bar and clears
  // "CanPickGem".
  UpdateGems();
}

void GameManager::SelGems() {
  if (PlayerPrefs::GetFloat("DigGems") > 0) {
    // The payout must come before ReduceGems, which recomputes "GrandTotalGems" as 0; in the other
    // order the sale would pay nothing. Any fraction of a coin is dropped.
    AddCoins(truncateToInt(PlayerPrefs::GetFloat("GrandTotalGems")));
    ReduceGems();
    return;
  }
  if (Tutorial* t = Tutorial::instance.get()) t->ShowMsg("Dig Gems To Sell!");
}

}  // namespace tarn::game
