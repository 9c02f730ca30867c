// The station operations of the player component: the three station buttons with their hint
// hands, the energy drink with its stamina bar, and the shovel and jet upgrades' effects.
#include "platform/prefs.h"
#include "platform/tween.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"

namespace tarn::game {

namespace {

void show(const ObjRef& obj, bool en) {
  if (GameObject* o = obj.get()) o->SetActive(en);
}

/// Shows the hint hand while its key reads 0.
void hintHand(const ObjRef& hand, const char* key) {
  if (PlayerPrefs::GetInt(key) == 0) show(hand, true);
}

/// The first use of a station's button ends its hint for good.
void endHint(const ObjRef& hand, const char* key) {
  if (PlayerPrefs::GetInt(key) == 0) {
    PlayerPrefs::SetInt(key, 1);
    show(hand, false);
  }
}

constexpr int kDrinkPrice = 50;

}  // namespace

void PlayerDetection::BindStations(Binder<PlayerDetection>& b) {
  b.op("EnergyBtnStatus", &PlayerDetection::EnergyBtnStatus);
  b.op("UpgradeBtnStatus", &PlayerDetection::UpgradeBtnStatus);
  b.op("ItemSellBtnStatus", &PlayerDetection::ItemSellBtnStatus);
  b.op("SodaHandAnim", &PlayerDetection::SodaHandAnim);
  b.op("UpgradeHandAnim", &PlayerDetection::UpgradeHandAnim);
  b.op("SellHandAnim", &PlayerDetection::SellHandAnim);
  b.op("SellItems", &PlayerDetection::SellItems);
  b.op("Upgrade", &PlayerDetection::Upgrade);
  b.op("EnergyDrink", &PlayerDetection::EnergyDrink);
  b.op("ShowStaminaBar", &PlayerDetection::ShowStaminaBar);
  b.op("IncreaseDigSize", &PlayerDetection::IncreaseDigSize);
  b.op("IncreaseJetSpeed", &PlayerDetection::IncreaseJetSpeed);
}

// ---------------------------------------------------------------------------------------------
// Buttons and hint hands. Hiding a button never touches its hand.

void PlayerDetection::EnergyBtnStatus(bool en) {
  show(SodaBtn, en);
  if (en) SodaHandAnim();
}

void PlayerDetection::UpgradeBtnStatus(bool en) {
  show(UpgradeBtn, en);
  if (en) UpgradeHandAnim();
}

void PlayerDetection::ItemSellBtnStatus(bool en) {
  show(ItemSellBtn, en);
  show(pc_Screen, en);
  if (en) SellHandAnim();
}

void PlayerDetection::SodaHandAnim() { hintHand(Soda_Hand, "FirtsSoda"); }
void PlayerDetection::UpgradeHandAnim() { hintHand(Upgrade_Hand, "FirtsUpgrade"); }
void PlayerDetection::SellHandAnim() { hintHand(Sell_Hand, "FirtsSell"); }

void PlayerDetection::SellItems() {
  ItemSellBtnStatus(false);
  endHint(Sell_Hand, "FirtsSell");
}

void PlayerDetection::Upgrade() {
  show(UpgradeBtn, false);
  endHint(Upgrade_Hand, "FirtsUpgrade");
}

// ---------------------------------------------------------------------------------------------
// The energy drink

void PlayerDetection::EnergyDrink() {
  const int32_t coins = PlayerPrefs::GetInt("DigCoins");
  const float energy = PlayerPrefs::GetFloat("DigEnergy");
  GameManager* gm = gameManager.get();
  const char* refusal = nullptr;
  if (energy > 0)
    refusal = "First Consume Your Energy to Refill!";
  else if (!(energy <= 0))
    return;  // an energy that is no number is neither full nor empty: nothing to refill
  else if (coins < kDrinkPrice)
    refusal = "You Need 50 Coins to Get Energy Drink!";
  if (refusal) {
    if (Tutorial* t = Tutorial::instance.get()) {
      t->ShowMsg(refusal);
      if (gm) gm->AlertAndVibrate();
    }
    return;
  }
  // The manager takes the coins and gives the energy; without it there is no sale.
  if (!gm) return;
  show(SodaBtn, false);
  gm->ReduceCoins(kDrinkPrice);
  gm->AddEnergy(gm->TotalEnergy);
  ShowStaminaBar();
  endHint(Soda_Hand, "FirtsSoda");
}

void PlayerDetection::ShowStaminaBar() {
  show(StaminaBar, true);
  Image* fill = StaminaFill.get();
  if (!fill) return;
  // One bar at a time: a drink bought while the bar still fills restarts it, and only the
  // latest run ends in the particles.
  Tweens::killAll(fill->gameObject());
  Tweens::fillAmount(*fill, 1, 2).onComplete(
      [this] {
        if (GameManager* gm = gameManager.get()) gm->ShowEnergyParticles();
        show(StaminaBar, false);
        if (Image* f = StaminaFill.get()) f->setFillAmount(0);
      },
      this);
}

// ---------------------------------------------------------------------------------------------
// Upgrade effects

void PlayerDetection::IncreaseDigSize() {
  PlayerPrefs::SetFloat("DigSize", PlayerPrefs::GetFloat("DigSize") + 0.5f);
  size = PlayerPrefs::GetFloat("DigSize");
}

void PlayerDetection::IncreaseJetSpeed() {
  PlayerPrefs::SetFloat("JetSpeed", PlayerPrefs::GetFloat("JetSpeed") + 1);
  jetSpeed = PlayerPrefs::GetFloat("JetSpeed");
}

}  // namespace tarn::game
