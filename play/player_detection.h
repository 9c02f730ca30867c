#pragma once
// The player component of both play scenes: every frame, after all ordinary updates, one ray from
// the camera names and tints what the player looks at, carves the voxel ground while a dig stroke
// is active (one scoop, where the stroke first met the ground), carves the dynamite crater while
// its window is open, and lifts the player while the jet button is held. A stroke runs from a
// press of the dig button to the "Dig" animation's event, which PlayDigParticles turns into
// DigGround. It also picks the aimed item into the hand.
#include <string>

#include "ads/mediation_handler.h"
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/terrain.h"
#include "platform/ui.h"
#include "platform/voxel.h"
#include "play/dig_kit.h"

namespace tarn::game {

class GameManager;

/// The layer named "Ground", which a finished stroke gives the voxel layer's root.
inline constexpr int kGroundLayer = 8;

class PlayerDetection : public Component {
  TARN_COMPONENT(PlayerDetection, Component)
 public:
  static void Bind(Binder<PlayerDetection>& b);

  PlayerDetection();

  /// The scene's player component; the first live one to wake keeps it.
  static inline Ref<PlayerDetection> instance;

  bool isground = false;
  bool isdetect = false;
  float detectRange = 10;
  Ref<AudioSource> FootStepFx;
  ObjRef hitPoint;
  Ref<Image> Crosshair;
  ObjRef StaminaBar;
  Ref<Image> StaminaFill;
  Ref<Text> IntractionName;
  Ref<Text> PickedItemName;
  ObjRef ItemPickPos;
  ObjRef ItemPikBtn;
  ObjRef ItemSellBtn;
  ObjRef pc_Screen;
  ObjRef UpgradeBtn;
  ObjRef SodaBtn;
  ObjRef Sell_Hand;
  ObjRef Pick_Hand;
  ObjRef Soda_Hand;
  ObjRef Upgrade_Hand;
  bool isJetFly = false;
  float jetSpeed;
  bool isDig = false;
  ObjRef DigBtn;
  Ref<Animator> ToolAnim;
  ObjRef DigMark;
  bool autoDig = false;
  ObjRef AutoDigBtn;
  Ref<Image> AutoBar;
  bool drillDig = false;
  ObjRef DrillBtn;
  ObjRef Drill_Machine;
  Ref<Animator> DrillAnim;
  Ref<Image> DrillBar;
  bool dynamiteDig = false;
  bool ApplyDamage = false;
  ObjRef DynamiteBtn;
  ObjRef dynamite;
  ObjRef dynamiteParent;
  bool editAsynchronously;
  BrushShape brush = BrushShape::Sphere;
  EditAction action = EditAction::Dig;
  int textureIndex = 0;
  float size;
  float opacity;

  // --- engine entry points
  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  // --- the dig stroke, the jet and the pick button
  void DisStatus(bool en);
  void DigGround();
  void JetStatus(bool en);
  void ItemPikBtnStatus(bool en);
  void GrabHandAnim();
  void GetJetSpeed();
  void GetDigSize();
  /// Ends auto-dig and the drill together (player_detection_powerups.cpp).
  void ResetAutoDig();

  // --- the pick-up
  void PickItem();
  void ShowPickItemName();

  // --- the stations, their hint hands, the energy drink, the shovel and jet upgrades
  // (player_detection_stations.cpp)
  static void BindStations(Binder<PlayerDetection>& b);
  void EnergyBtnStatus(bool en);
  void UpgradeBtnStatus(bool en);
  void ItemSellBtnStatus(bool en);
  void SodaHandAnim();
  void UpgradeHandAnim();
  void SellHandAnim();
  void SellItems();
  void Upgrade();
  void EnergyDrink();
  void ShowStaminaBar();
  void IncreaseDigSize();
  void IncreaseJetSpeed();

  // --- auto-dig, the drill and the dynamite with their rewarded requests
  // (player_detection_powerups.cpp)
  static void BindPowerups(Binder<PlayerDetection>& b);
  void AutoBtnFuction();
  void GetDrillDigging();
  void DrillBtnFunction();
  void GetDynamiteDigging();
  void DynamiteBtnFunction();
  void ShowRewardedGetDrill();
  void ShowRewardedGetDynamite();
  void ShowInterstitialAd();
  /// The newest stick (read by tests and the runner).
  GameObject* stickInPlay() const { return dynamit.get(); }

  // --- read by tests and the runner
  const RaycastHit& lastHit() const { return hit; }
  bool lastRayHit() const { return hitSomething_; }
  GameObject* aimedItem() const { return ItemPiked.get(); }
  const std::string& aimedName() const { return itemName; }
  /// The stick in play: the centre of the crater (set by the dynamite).
  void setDynamite(GameObject* stick) { dynamit = stick; }

 private:
  void DisablePickItemName();
  void AutoDig();
  void AutoDigingStatus(bool en);
  void ResetDrillFunction();
  void DrillDig();
  void ResetDynamiteDig();
  void rewardedRequest(const char* grant);
  void terrainEdit(Vec3 position, float editSize);
  /// Starts a paid stroke: with energy, the dig animation and one unit spent; without, the
  /// banner's refusal. False only when the banner refused it.
  bool payForStroke();
  void showLabel(const std::string& text);
  void setCrosshair(Color c);

  Ref<GameManager> gameManager;
  Ref<MediationHandler> mediation;
  struct Ray {
    Vec3 origin{};
    Vec3 direction{};
  } ray;
  RaycastHit hit;
  bool hitSomething_ = false;
  Ref<Camera> cam;
  ObjRef ItemPiked;
  Ref<CharacterController> controller;
  std::string itemName;
  ObjRef dynamit;
  Ref<DigKitRuntime> digKitRuntime;
  Ref<Terrain> terrain;
  // Where the stroke in progress first met the ground; its edits all go there, so a stroke
  // scoops out one brush of ground instead of chasing the retreating surface down a tunnel.
  bool strokeAnchored_ = false;
  Vec3 strokeAnchor_{};
};

/// On the tool's animated object: the "Dig" animation's event PlayDig plays the dig particles
/// over ground and ends the stroke.
class PlayDigParticles : public Component {
  TARN_COMPONENT(PlayDigParticles, Component)
 public:
  static void Bind(Binder<PlayDigParticles>& b) { b.op("PlayDig", &PlayDigParticles::PlayDig); }

  Ref<ParticleSystem> DigParticle;

  void Start() override;
  void PlayDig();

 private:
  Ref<PlayerDetection> detection;
};

}  // namespace tarn::game
