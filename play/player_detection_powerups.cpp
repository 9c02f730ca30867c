// The power-ups of the player component: auto-dig and the drill start one paid dig stroke a
// second, the dynamite is held, thrown and blows its crater through the per-frame step, and the
// drill and the dynamite are granted by rewarded adverts.
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/services.h"
#include "platform/system.h"
#include "play/dynamite.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"

namespace tarn::game {

namespace {

void show(const ObjRef& obj, bool en) {
  if (GameObject* o = obj.get()) o->SetActive(en);
}

template <class T>
void show(const Ref<T>& c, bool en) {
  if (T* t = c.get()) t->gameObject().SetActive(en);
}

// A stick in the paw bumps into nothing: solid there, it sits in front of the player's own
// capsule, which the controller then pushes away from it frame after frame. The throw makes it
// solid again.
void setSolid(GameObject& stick, bool solid) {
  for (Collider* c : stick.GetComponents<Collider>()) c->setEnabled(solid);
}

constexpr float kFirstTick = 0.4f;
constexpr float kTickRate = 1.0f;
constexpr float kThrowImpulse = 40;
constexpr float kControlsBack = 2;

}  // namespace

void PlayerDetection::BindPowerups(Binder<PlayerDetection>& b) {
  b.op("AutoBtnFuction", &PlayerDetection::AutoBtnFuction);
  b.op("AutoDig", &PlayerDetection::AutoDig);
  b.op("AutoDigingStatus", &PlayerDetection::AutoDigingStatus);
  b.op("ResetAutoDig", &PlayerDetection::ResetAutoDig);
  b.op("ResetDrillFunction", &PlayerDetection::ResetDrillFunction);
  b.op("GetDrillDigging", &PlayerDetection::GetDrillDigging);
  b.op("DrillBtnFunction", &PlayerDetection::DrillBtnFunction);
  b.op("DrillDig", &PlayerDetection::DrillDig);
  b.op("GetDynamiteDigging", &PlayerDetection::GetDynamiteDigging);
  b.op("DynamiteBtnFunction", &PlayerDetection::DynamiteBtnFunction);
  b.op("ResetDynamiteDig", &PlayerDetection::ResetDynamiteDig);
  b.op("ShowRewardedGetDrill", &PlayerDetection::ShowRewardedGetDrill);
  b.op("ShowRewardedGetDynamite", &PlayerDetection::ShowRewardedGetDynamite);
  b.op("ShowInterstitialAd", &PlayerDetection::ShowInterstitialAd);
}

// ---------------------------------------------------------------------------------------------
// Auto-dig and the ticks

void PlayerDetection::AutoBtnFuction() {
  if (autoDig) return;
  autoDig = true;
  InvokeRepeating("AutoDig", kFirstTick, kTickRate);
  show(AutoBar, true);
}

void PlayerDetection::AutoDig() { AutoDigingStatus(autoDig); }

void PlayerDetection::DrillDig() { AutoDigingStatus(drillDig); }

void PlayerDetection::AutoDigingStatus(bool en) {
  isDig = en;
  if (!en) return;
  // The same paid stroke as a press of the dig button; a refusal on the banner ends the run.
  if (!payForStroke() && (autoDig || drillDig)) ResetAutoDig();
  // Without the banner the repeater goes on and pays again once there is energy.
}

void PlayerDetection::ResetAutoDig() {
  isDig = false;
  autoDig = false;
  show(AutoBar, false);
  ResetDrillFunction();
  CancelInvoke("AutoDig");
}

void PlayerDetection::ResetDrillFunction() {
  drillDig = false;
  show(DigBtn, true);
  show(AutoDigBtn, true);
  show(DrillBtn, false);
  show(DrillBar, false);
  show(DrillAnim, false);
  if (GameManager* gm = gameManager.get()) gm->ShowelStatus();
  CancelInvoke("DrillDig");
}

// ---------------------------------------------------------------------------------------------
// The drill

void PlayerDetection::GetDrillDigging() {
  show(DigBtn, false);
  show(AutoDigBtn, false);
  show(DrillBtn, true);
  if (GameManager* gm = gameManager.get()) gm->DisableShowel();
  show(DrillAnim, true);
}

void PlayerDetection::DrillBtnFunction() {
  if (drillDig) return;
  drillDig = true;
  show(DrillBar, true);
  InvokeRepeating("DrillDig", kFirstTick, kTickRate);
}

// ---------------------------------------------------------------------------------------------
// The dynamite

void PlayerDetection::GetDynamiteDigging() {
  show(DigBtn, false);
  show(AutoDigBtn, false);
  show(DynamiteBtn, true);
  if (GameManager* gm = gameManager.get()) gm->DisableShowel();
  GameObject* stick = dynamite.get();
  if (!stick) {
    programmingError("PlayerDetection: no dynamite template to make a stick from");
    return;
  }
  // Earlier sticks stay where they are; the crater follows the newest.
  GameObject& made = makeStick(*stick, dynamiteParent.get());
  // Named after the field that holds it, apart from the template.
  made.setName("dynamit");
  setSolid(made, false);
  dynamit = &made;
}

void PlayerDetection::DynamiteBtnFunction() {
  if (dynamiteDig) return;
  dynamiteDig = true;
  if (GameObject* stick = dynamit.get()) {
    stick->transform().SetParent(nullptr, true);
    setSolid(*stick, true);
    Camera* view = cam.get();
    if (Rigidbody* body = stick->GetComponent<Rigidbody>()) {
      body->setUseGravity(true);
      body->setConstraints(RigidbodyConstraintsNone);
      if (view) body->AddForce(view->transform().forward() * kThrowImpulse, ForceMode::Impulse);
    }
    if (Dynamite* d = stick->GetComponent<Dynamite>()) d->isCollide = true;
  }
  Invoke("ResetDynamiteDig", kControlsBack);
}

void PlayerDetection::ResetDynamiteDig() {
  dynamiteDig = false;
  // A stick granted since the throw is still in the hand: it keeps its button, or the reward
  // it was watched for could never be thrown.
  GameObject* held = dynamit.get();
  if (held && dynamiteParent.get() && held->parent() == dynamiteParent.get()) return;
  show(DigBtn, true);
  show(AutoDigBtn, true);
  show(DynamiteBtn, false);
  if (GameManager* gm = gameManager.get()) gm->ShowelStatus();
}

// ---------------------------------------------------------------------------------------------
// Rewarded requests

void PlayerDetection::ShowRewardedGetDrill() { rewardedRequest("GetDrillDigging"); }

void PlayerDetection::ShowRewardedGetDynamite() { rewardedRequest("GetDynamiteDigging"); }

void PlayerDetection::rewardedRequest(const char* grant) {
  MediationHandler* m = mediation.get();
  if (!m) return;
  const char* refusal = nullptr;
  const Network* network = Services::get<Network>();
  if (!network || network->internetReachability() == Reachability::NotReachable)
    refusal = "No Internet Connection!";
  else if (!m->IsRewardedAdReady())
    refusal = "No Ad Loaded!";
  if (!refusal) {
    m->ShowRewardedVideo(MediationHandler::RewardUserDelegate(this, grant));
    return;
  }
  if (Tutorial* t = Tutorial::instance.get()) {
    t->ShowMsg(refusal);
    if (GameManager* gm = gameManager.get()) gm->AlertAndVibrate();
  }
}

void PlayerDetection::ShowInterstitialAd() {
  if (MediationHandler* m = mediation.get()) m->ShowInterstitial();
}

}  // namespace tarn::game
