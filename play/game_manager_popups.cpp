// The in-game pop-up cycle of the play scene manager: a delayed call of ShowInGamePopUp by name,
// armed again by each silent turn and by each closing of a pop-up.
#include <string>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/system.h"
#include "play/game_manager.h"

namespace tarn::game {

namespace {

void setShown(const ObjRef& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

bool online() {
  const Network* network = Services::get<Network>();
  return network && network->internetReachability() != Reachability::NotReachable;
}

}  // namespace

void GameManager::BindPopups(Binder<GameManager>& b) {
  b.op("ShowInGamePopUp", &GameManager::ShowInGamePopUp);
  b.op("RestartInGameInvoke", &GameManager::RestartInGameInvoke);
  b.op("DisableInGamePopUp", &GameManager::DisableInGamePopUp);
}

void GameManager::InvokeCalling() {
  PlayerPrefs::SetInt("StartCut", 1);
  Debug::Log("Invoke Calling");
  if (RemoteConfigurationSetting* rc = remoteConfig.get()) PopUpInterval = rc->adinterval;
  RestartInGameInvoke();
}

void GameManager::RestartInGameInvoke() {
  // A zero or negative interval fires in the next frame: the engine runs a call armed while
  // timers fire no earlier than the next frame, so a cycle of silent turns cannot spin.
  Invoke("ShowInGamePopUp", PopUpInterval);
}

void GameManager::ShowInGamePopUp() {
  RemoteConfigurationSetting* rc = remoteConfig.get();
  if (!rc || !rc->InGameAd || !online()) return;
  CancelInvoke("ShowInGamePopUp");
  if (isPanelShow) {
    RestartInGameInvoke();
    return;
  }
  setShown(ExplosionPopUp, false);
  setShown(DrillPopUp, false);
  switch (panel) {
    case 1:
      setShown(ExplosionPopUp, true);
      setShown(IngamePopUp, true);
      panel = 2;
      break;
    case 2:
      setShown(DrillPopUp, true);
      setShown(IngamePopUp, true);
      panel = 3;
      break;
    case 0:
      panel = 1;
      RestartInGameInvoke();
      break;
    default:  // 3, and anything out of range starts the round again
      panel = 0;
      RestartInGameInvoke();
      break;
  }
}

void GameManager::DisableInGamePopUp() {
  setShown(IngamePopUp, false);
  RestartInGameInvoke();
  if (MediationHandler* m = mediation.get()) m->ShowInterstitial();
}

}  // namespace tarn::game
