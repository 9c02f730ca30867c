#include "play/player_detection.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "play/game_manager.h"
#include "play/pickables.h"
#include "play/tutorial.h"

namespace tarn::game {

// The string names match those passed to Invoke and CancelInvoke, such as "DisablePickItemName",
// so a rename has to change both places.
void PlayerDetection::Bind(Binder<PlayerDetection>& b) {
  b.op("DisStatus", &PlayerDetection::DisStatus);
  b.op("DigGround", &PlayerDetection::DigGround);
  b.op("JetStatus", &PlayerDetection::JetStatus);
  b.op("ItemPikBtnStatus", &PlayerDetection::ItemPikBtnStatus);
  b.op("GrabHandAnim", &PlayerDetection::GrabHandAnim);
  b.op("GetJetSpeed", &PlayerDetection::GetJetSpeed);
  b.op("GetDigSize", &PlayerDetection::GetDigSize);
  b.op("ResetAutoDig", &PlayerDetection::ResetAutoDig);
  b.op("PickItem", &PlayerDetection::PickItem);
  b.op("ShowPickItemName", &PlayerDetection::ShowPickItemName);
  b.op("DisablePickItemName", &PlayerDetection::DisablePickItemName);
  BindStations(b);
  BindPowerups(b);
}

// With nothing stored yet, jetSpeed and size are also the first values that GetJetSpeed and
// GetDigSize save.
PlayerDetection::PlayerDetection() : jetSpeed(5), editAsynchronously(true), size(4), opacity(0.5f) {}

// ---------------------------------------------------------------------------------------------
// Waking and start-up

void PlayerDetection::Awake() {
  if (!instance.get()) instance = this;
}

void PlayerDetection::Start() {
  controller = GetComponent<CharacterController>();
  gameManager = FindObjectOfType<GameManager>();
  mediation = FindObjectOfType<MediationHandler>();
  cam = Camera::main();
  isdetect = true;

  GameObject* ground = Objects::FindWithTag("ground");
  terrain = ground ? ground->GetComponent<Terrain>() : nullptr;
  if (!terrain.get()) Debug::LogWarning("PlayerDetection: no terrain on an object tagged \"ground\"; strokes refresh nothing");

  digKitRuntime = FindObjectOfType<DigKitRuntime>();
  if (!digKitRuntime.get()) {
    // Start carries on after this, so the stored speed and size are still loaded; terrainEdit does
    // nothing while there is no kit.
    setEnabled(false);
    Debug::LogWarning(
        "PlayerDetection needs the terrain-digging kit's runtime in the scene; PlayerDetection will be disabled.");
  }
  // The starter hole keeps the scene's brush: "DigSize" is loaded only afterwards.
  if (PlayerPrefs::GetInt("FirstDig") == 1 && digKitRuntime.get())
    if (GameObject* p = hitPoint.get()) terrainEdit(p->transform().position(), size);

  GetJetSpeed();
  GetDigSize();
}

// A stored zero counts as "not saved yet": the current speed is written out, say 5, and later
// starts read it back. A stored 6.5 would replace the 5 instead.
void PlayerDetection::GetJetSpeed() {
  if (PlayerPrefs::GetFloat("JetSpeed") == 0.0f)
    PlayerPrefs::SetFloat("JetSpeed", jetSpeed);
  else
    jetSpeed = PlayerPrefs::GetFloat("JetSpeed");
}

void PlayerDetection::GetDigSize() {
  if (PlayerPrefs::GetFloat("DigSize") == 0.0f)
    PlayerPrefs::SetFloat("DigSize", size);
  else
    size = PlayerPrefs::GetFloat("DigSize");
}

// ---------------------------------------------------------------------------------------------
// Every frame, after all ordinary updates

void PlayerDetection::setCrosshair(Color c) {
  if (Image* img = Crosshair.get()) img->color = c;
}

void PlayerDetection::showLabel(const std::string& text) {
  if (Text* label = IntractionName.get()) {
    label->text = text;
    label->gameObject().SetActive(true);
  }
}

void PlayerDetection::LateUpdate() {
  if (isdetect) {
    Camera* main = Camera::main();
    Camera* from = cam.get() ? cam.get() : main;
    // Without any camera there is nothing to look along: the frame is one whose ray hits nothing.
    if (from && main) {
      ray.origin = from->transform().position();
      ray.direction = main->transform().forward();
    }

    setCrosshair(Color::white());
    if (Text* label = IntractionName.get()) label->gameObject().SetActive(false);
    if (GameObject* drill = Drill_Machine.get(); !drillDig && drill && drill->activeSelf()) drill->SetActive(false);
    isground = false;

    RaycastHit found;
    hitSomething_ = from && main && Physics::Raycast(ray.origin, ray.direction, found, detectRange);
    if (hitSomething_) {
      hit = found;
      Collider* collider = hit.collider.get();
      GameObject* obj = collider ? &collider->gameObject() : nullptr;
      const std::string tag = collider ? collider->tag() : std::string();
      const bool chunk = obj && obj->name().rfind("Chunk", 0) == 0;
      if (obj && tag == "Interactables") {
        isground = true;
        ItemPiked = obj;
        ItemPikBtnStatus(true);
        setCrosshair(Color::green());
        showLabel(obj->name());
        itemName = obj->name();
      } else if (obj && (chunk || tag == "ground")) {
        ItemPiked = nullptr;
        isground = true;
        if (GameObject* btn = ItemPikBtn.get()) btn->SetActive(false);
        setCrosshair(Color::red());
        showLabel(chunk ? "Sand" : obj->name());
        if (GameObject* drill = Drill_Machine.get()) {
          drill->SetActive(true);
          drill->transform().setPosition(hit.point);
        }
      } else {
        if (obj && (tag == "Floor" || tag == "House" || tag == "Store")) showLabel(tag);
        ItemPiked = nullptr;
        if (GameObject* btn = ItemPikBtn.get()) btn->SetActive(false);
        setCrosshair(Color::white());
      }

      if (isDig && PlayerPrefs::GetInt("CanDig") == 0) {
        if (!strokeAnchored_) {
          strokeAnchored_ = true;
          strokeAnchor_ = hit.point;
        }
        terrainEdit(strokeAnchor_, size);
      }
      if (ApplyDamage)
        if (GameObject* stick = dynamit.get()) terrainEdit(stick->transform().position(), 10);
    }
  }

  if (isJetFly && transform().position().y < 40)
    if (CharacterController* cc = controller.get()) cc->Move(Vec3::up() * Time::deltaTime() * jetSpeed);
}

// Strokes pass the current dig size and the crater passes 10; brush, action, texture and opacity
// are shared by both.
void PlayerDetection::terrainEdit(Vec3 position, float editSize) {
  DigKitRuntime* kit = digKitRuntime.get();
  if (!kit) return;
  const DigEdit edit{position, brush, action, textureIndex, opacity, editSize, 8.0f, false, false};
  // A buffered edit that the kit refuses is dropped: the next frame makes a new one.
  if (editAsynchronously)
    (void)digBuffered(*kit, edit);
  else
    digNow(*kit, edit);
}

// ---------------------------------------------------------------------------------------------
// The dig stroke and the jet

void PlayerDetection::DisStatus(bool en) {
  // A manual press or release takes over from auto-dig. The reset must come before isDig is set,
  // because it clears isDig and would cancel the new stroke.
  if (autoDig) {
    Debug::Log("On Dig Btn");
    ResetAutoDig();
  }
  isDig = en;
  if (en) payForStroke();
}

bool PlayerDetection::payForStroke() {
  strokeAnchored_ = false;  // a new stroke digs where its ray meets the ground next
  GameManager* gm = gameManager.get();
  if (PlayerPrefs::GetInt("CanDig") == 0) {
    if (Animator* anim = ToolAnim.get()) anim->Play("Dig");
    if (PlayerPrefs::GetInt("FirstDig") != 1) PlayerPrefs::SetInt("FirstDig", 1);
    if (GameObject* mark = DigMark.get(); mark && mark->activeInHierarchy()) mark->SetActive(false);
    if (gm) gm->ReduceEnergy(1);
    return true;
  }
  if (Tutorial* t = Tutorial::instance.get()) {
    t->ShowMsg("Go to Vending Machine and Get Energy Drink!");
    if (gm) gm->AlertAndVibrate();
    return false;
  }
  return true;
}

void PlayerDetection::DigGround() {
  // Cleared before the terrain check, so the stroke ends even in a scene without terrain.
  isDig = false;
  if (GameManager* gm = gameManager.get()) gm->DigFxAndVibrate();
  Terrain* t = terrain.get();
  if (!t) return;
  GameObject& terrainObj = t->gameObject();
  if (GameObject* root = terrainObj.firstChild()) {
    root->setLayer(kGroundLayer);
    root->setTag("ground");
  }
  // Off and on again: every contact of the ground is new, so items that touch it now spring.
  if (Collider* c = terrainObj.GetComponent<Collider>()) {
    c->setEnabled(false);
    c->setEnabled(true);
  }
  Physics::SyncTransforms();
}

void PlayerDetection::JetStatus(bool en) {
  isJetFly = en;
  if (AudioSource* steps = FootStepFx.get()) steps->setEnabled(!en);
}

void PlayerDetection::ItemPikBtnStatus(bool en) {
  if (GameObject* btn = ItemPikBtn.get()) btn->SetActive(en);
  // Runs on every frame that aims at an item, so the hint hand keeps being shown until the first
  // pick sets "FirtsGrab".
  if (en) GrabHandAnim();
}

void PlayerDetection::GrabHandAnim() {
  if (PlayerPrefs::GetInt("FirtsGrab") == 0)
    if (GameObject* hand = Pick_Hand.get()) hand->SetActive(true);
}

// ---------------------------------------------------------------------------------------------
// The pick-up

void PlayerDetection::PickItem() {
  if (PlayerPrefs::GetInt("CanPickGem") == 0) {
    GameObject* item = ItemPiked.get();
    Pickables* pickable = item ? item->GetComponent<Pickables>() : nullptr;
    // An item already on its way into the hand is not counted twice (the ray can still see it
    // there), and a press with nothing recorded has nothing to pick.
    if (!pickable || pickable->held()) return;
    GameObject* hand = ItemPickPos.get();
    // Marks the item as held at once, which is what makes a second press return above. Without a
    // hand position the item is hidden immediately instead of moving.
    pickable->PickItem(hand ? &hand->transform() : nullptr);
    if (GameObject* btn = ItemPikBtn.get()) btn->SetActive(false);
    if (PlayerPrefs::GetInt("FirtsGrab") == 0) {
      if (GameObject* h = Pick_Hand.get()) h->SetActive(false);
      PlayerPrefs::SetInt("FirtsGrab", 1);
    }
    if (GameManager* gm = gameManager.get()) gm->AddGems(1, itemName);
    ShowPickItemName();
    return;
  }
  // The warning and its vibration need the banner; without one, a press with a full inventory does
  // nothing.
  if (Tutorial* t = Tutorial::instance.get()) {
    t->ShowMsg("Inventory Full! Go to Store and Sell Items.");
    if (GameManager* gm = gameManager.get()) gm->AlertAndVibrate();
  }
}

void PlayerDetection::ShowPickItemName() {
  Text* label = PickedItemName.get();
  if (label && label->gameObject().activeSelf()) label->gameObject().SetActive(false);
  // Cancelled in every case, so the label always hides one second after the newest pick.
  CancelInvoke("DisablePickItemName");
  if (label) {
    label->text = "Item Picked + " + itemName;
    label->gameObject().SetActive(true);
  }
  // With picks at 0 s and 0.6 s the label hides at 1.6 s; a leftover first timer would have hidden
  // it at 1.0 s.
  Invoke("DisablePickItemName", 1);
}

void PlayerDetection::DisablePickItemName() {
  if (Text* label = PickedItemName.get()) label->gameObject().SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// The tool's animation event

void PlayDigParticles::Start() { detection = FindObjectOfType<PlayerDetection>(); }

void PlayDigParticles::PlayDig() {
  PlayerDetection* d = detection.get();
  if (!d) return;
  // Must be read at the moment of the event: it holds the result of the latest ray, and is true
  // over items as well as ground.
  if (d->isground)
    if (ParticleSystem* ps = DigParticle.get()) ps->Play();
  // Called whatever the aim is, since a stroke must end even if the player has looked away from
  // the ground.
  d->DigGround();
}

}  // namespace tarn::game
