// The upgrade tracks of the play scene manager (four tracks of five levels, paid at the tap and
// granted 0.5 s later), the shovel models the cat carries, and the in-game skin switch.
#include <cmath>
#include <limits>

#include "platform/prefs.h"
#include "platform/tween.h"
#include "play/game_manager.h"
#include "play/number_text.h"
#include "play/player_detection.h"
#include "play/tutorial.h"

namespace tarn::game {

namespace {

constexpr float kFullLevel = 5;
constexpr float kBarSeconds = 0.5f;
constexpr float kCompletionDelay = 0.5f;

/// One upgrade track: its keys, the panel's bar and texts, and the quantity its preview shows.
struct Track {
  const char* levelKey;
  const char* priceKey;
  float GameManager::*level;
  Ref<Image> GameManager::*bar;
  Ref<Text> GameManager::*priceText;
  Ref<Text> GameManager::*previewText;
  const char* previewKey;
  float step;
  const char* completion;
};

// In the order shovel, inventory, stamina, jet.
const Track kTracks[] = {
    {"ShowelValue", "showelPrice", &GameManager::showelValue, &GameManager::ShowelFillBar, &GameManager::showel_CoinsTxt,
     &GameManager::showel_Txt, "DigSize", 0.5f, "AddShowel"},
    {"InventoryValue", "inventoryPrice", &GameManager::inventoryValue, &GameManager::InventoryFillBar,
     &GameManager::Inventory_CoinsTxt, &GameManager::Inventory_Txt, "TotalGems", 2, "AddInventory"},
    {"StaminaValue", "StaminaPrice", &GameManager::staminaValue, &GameManager::StaminaFillBar,
     &GameManager::stamina_CoinsTxt, &GameManager::stamina_Txt, "TotalEnergy", 20, "AddStamina"},
    {"JetValue", "jetPrice", &GameManager::JetValue, &GameManager::JetFillBar, &GameManager::jet_CoinsTxt,
     &GameManager::jet_Txt, "JetSpeed", 1, "AddJet"},
};
const Track& shovelTrack = kTracks[0];
const Track& inventoryTrack = kTracks[1];
const Track& staminaTrack = kTracks[2];
const Track& jetTrack = kTracks[3];

void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

/// The price in whole coins: truncated toward zero, held within int32 (NaN gives 0).
int32_t wholeCoins(float price) {
  if (std::isnan(price)) return 0;
  double t = std::trunc(double(price));
  if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(t);
}

void showOnly(const std::vector<ObjRef>& models, int index) {
  for (const ObjRef& m : models)
    if (GameObject* o = m.get()) o->SetActive(false);
  if (index >= 0 && index < int(models.size()))
    if (GameObject* o = models[size_t(index)].get()) o->SetActive(true);
}

}  // namespace

void GameManager::BindUpgrades(Binder<GameManager>& b) {
  b.op("UpdateUpgradeData", &GameManager::UpdateUpgradeData);
  b.op("UpgradeShowel", &GameManager::UpgradeShowel);
  b.op("UpgradeInventory", &GameManager::UpgradeInventory);
  b.op("UpgradeStamina", &GameManager::UpgradeStamina);
  b.op("UpgradeJet", &GameManager::UpgradeJet);
  b.op("AddShowel", &GameManager::AddShowel);
  b.op("AddInventory", &GameManager::AddInventory);
  b.op("AddStamina", &GameManager::AddStamina);
  b.op("AddJet", &GameManager::AddJet);
  b.op("DisableShowel", &GameManager::DisableShowel);
  b.op("SelectPlayerSkin", &GameManager::SelectPlayerSkin);
  b.op("ChangePlayerSkin", &GameManager::ChangePlayerSkin);
  b.op("SelectShowel", &GameManager::SelectShowel);
  b.op("ChangeShowel", &GameManager::ChangeShowel);
}

// ---------------------------------------------------------------------------------------------
// Loading and showing the tracks

void GameManager::GetUpgradeData() {
  for (const Track& t : kTracks) {
    float stored = PlayerPrefs::GetFloat(t.levelKey);
    if (stored != 0.0f)
      this->*t.level = stored;
    else
      PlayerPrefs::SetFloat(t.levelKey, this->*t.level);
  }
  if (PlayerPrefs::GetInt("UpgradeValues") == 0) {
    PlayerPrefs::SetInt("UpgradeValues", 1);
    for (const Track& t : kTracks) PlayerPrefs::SetFloat(t.priceKey, 5);
  }
  UpdateUpgradeData();
}

void GameManager::UpdateUpgradeData() {
  for (const Track& t : kTracks) {
    const float level = PlayerPrefs::GetFloat(t.levelKey);
    this->*t.level = level;
    if (Image* bar = (this->*t.bar).get()) {
      // A new refresh restarts the bar's run toward the level instead of racing the last one.
      Tweens::killAll(bar->gameObject());
      Tweens::fillAmount(*bar, level / kFullLevel, kBarSeconds);
    }
  }
  for (const Track& t : kTracks) {
    if (PlayerPrefs::GetFloat(t.levelKey) < kFullLevel) {
      setText(this->*t.priceText, FloatToText(PlayerPrefs::GetFloat(t.priceKey)) + "$");
      const float value = PlayerPrefs::GetFloat(t.previewKey);
      setText(this->*t.previewText, FloatToText(value) + " -> " + FloatToText(value + t.step));
    } else {
      setText(this->*t.priceText, "Full!");
      setText(this->*t.previewText, "Maximum");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Buying a level: paid now, granted by the track's completion 0.5 s later

namespace {

/// Shows a refusal on the banner with the alert; without the banner it does nothing at all.
void refuse(GameManager& gm, const char* msg) {
  if (Tutorial* t = Tutorial::instance.get()) {
    t->ShowMsg(msg);
    gm.AlertAndVibrate();
  }
}

void buyLevel(GameManager& gm, const Track& t) {
  if (PlayerPrefs::GetFloat(t.levelKey) >= kFullLevel) {
    refuse(gm, "Your Power is Fully Upgraded!");
    return;
  }
  // A tap while this track's level is paid for and not yet granted is ignored: the level and the
  // price have not moved yet, so taking it would sell the same level twice at one price (and
  // past 5 at the top of the track).
  if (gm.IsInvoking(t.completion)) return;
  const float price = PlayerPrefs::GetFloat(t.priceKey);
  if (price <= float(PlayerPrefs::GetInt("DigCoins"))) {
    gm.ReduceCoins(wholeCoins(price));
    gm.Invoke(t.completion, kCompletionDelay);
    return;
  }
  refuse(gm, "You Need More Coins to Upgrade!");
}

}  // namespace

void GameManager::UpgradeShowel() { buyLevel(*this, shovelTrack); }
void GameManager::UpgradeInventory() { buyLevel(*this, inventoryTrack); }
void GameManager::UpgradeStamina() { buyLevel(*this, staminaTrack); }
void GameManager::UpgradeJet() { buyLevel(*this, jetTrack); }

// ---------------------------------------------------------------------------------------------
// Completions

namespace {

bool raiseLevel(GameManager& gm, const Track& t) {
  // Reached only through a paid tap, which never starts one at the top; called by name on a full
  // track it grants nothing, so no track passes level 5.
  if (PlayerPrefs::GetFloat(t.levelKey) >= kFullLevel) return false;
  gm.PlaySoundFX(gm.upgradeFx);
  PlayerPrefs::SetFloat(t.levelKey, PlayerPrefs::GetFloat(t.levelKey) + 1);
  const float level = PlayerPrefs::GetFloat(t.levelKey);
  PlayerPrefs::SetFloat(t.priceKey, PlayerPrefs::GetFloat(t.priceKey) + level * 5);
  return true;
}

}  // namespace

void GameManager::AddShowel() {
  if (!raiseLevel(*this, shovelTrack)) return;
  if (auto* player = dynamic_cast<PlayerDetection*>(detection.get())) player->IncreaseDigSize();
  UpdateUpgradeData();
}

void GameManager::AddInventory() {
  if (!raiseLevel(*this, inventoryTrack)) return;
  PlayerPrefs::SetFloat("TotalGems", PlayerPrefs::GetFloat("TotalGems") + 2);
  GetPlayerGems();
  UpdateUpgradeData();
}

void GameManager::AddStamina() {
  if (!raiseLevel(*this, staminaTrack)) return;
  PlayerPrefs::SetFloat("TotalEnergy", PlayerPrefs::GetFloat("TotalEnergy") + 20);
  UpdateEnergy();
  UpdateUpgradeData();
}

void GameManager::AddJet() {
  if (!raiseLevel(*this, jetTrack)) return;
  if (auto* player = dynamic_cast<PlayerDetection*>(detection.get())) player->IncreaseJetSpeed();
  UpdateUpgradeData();
}

// A level paid for in the last half-second before the game closes would otherwise be lost with
// its coins: the store outlives the timer.
void GameManager::OnApplicationQuit() {
  for (const Track& t : kTracks)
    if (IsInvoking(t.completion)) {
      CancelInvoke(t.completion);
      call(t.completion);
    }
}

// ---------------------------------------------------------------------------------------------
// Shovel models and the skin switch; nothing here is stored

void GameManager::ShowelStatus() {
  SelectedShowel = PlayerPrefs::GetInt("PlayerShowel");
  // A stored choice that this scene has no model for shows the first shovel rather than none.
  if (SelectedShowel < 0 || SelectedShowel >= int32_t(PlayerShowels.size())) SelectedShowel = 0;
  showOnly(PlayerShowels, SelectedShowel);
}

void GameManager::DisableShowel() { showOnly(PlayerShowels, -1); }

void GameManager::SelectPlayerSkin(int skin) {
  if (skin < 0 || skin >= int(PlayerTex.size())) return;  // no such skin: nothing to offer
  SelectedTex = skin;
  if (GameObject* b = changeSkinBtn.get()) b->SetActive(true);
}

void GameManager::ChangePlayerSkin() {
  if (!PlayerMat || SelectedTex < 0 || SelectedTex >= int32_t(PlayerTex.size())) return;
  const TextureRef& tex = PlayerTex[size_t(SelectedTex)];
  PlayerMat->setMainTexture(tex);
  PlayerMat->SetTexture("_EmissionMap", tex);
}

void GameManager::SelectShowel(int showel) {
  if (showel < 0 || showel >= int(PlayerShowels.size())) return;  // no such model
  SelectedShowel = showel;
  if (GameObject* b = changeShowelBtn.get()) b->SetActive(true);
}

void GameManager::ChangeShowel() { showOnly(PlayerShowels, SelectedShowel); }

}  // namespace tarn::game
