#include "play/trigger_checker.h"

#include "play/player_detection.h"

namespace tarn::game {

// Looked up at every enabling: the player may have been rebuilt while the zone was hidden.
void TriggerChecker::OnEnable() { detection = FindObjectOfType<PlayerDetection>(); }

void TriggerChecker::OnTriggerEnter(Collider& other) {
  if (other.CompareTag("Player")) TrigeerStatus(true);
}

void TriggerChecker::OnTriggerExit(Collider& other) {
  if (other.CompareTag("Player")) TrigeerStatus(false);
}

void TriggerChecker::TrigeerStatus(bool en) {
  PlayerDetection* d = detection.get();
  if (!d) return;
  switch (type) {
    case TriggerType::Energy: d->EnergyBtnStatus(en); break;
    case TriggerType::Upgrade: d->UpgradeBtnStatus(en); break;
    case TriggerType::Sell: d->ItemSellBtnStatus(en); break;
    default: break;  // a zone of no known station
  }
}

}  // namespace tarn::game
