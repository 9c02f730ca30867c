#include "scenes/powerups.h"

#include <memory>
#include <string>

#include "assets/icons.h"
#include "assets/meshes.h"
#include "assets/sounds.h"
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "play/auto_dig.h"
#include "play/dynamite.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "scenes/builders.h"

namespace tarn::scenes {

using game::AutoDig;
using game::Dynamite;
using game::GameManager;
using game::PlayerDetection;

namespace {

constexpr Color kAuto{0.95f, 0.75f, 0.2f, 1};
constexpr Color kDrill{0.85f, 0.35f, 0.2f, 1};
constexpr Color kDynamite{0.8f, 0.15f, 0.15f, 1};
constexpr Color kOffer{0.45f, 0.3f, 0.75f, 1};
constexpr Color kBarBack{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color kOfferGo{0.2f, 0.55f, 0.25f, 1};



// defaultState has to be the name of one of the clips in `states`, as Spin and Idle are below.
AnimatorControllerRef controller(std::string name, std::vector<AnimationClipRef> states, std::string defaultState) {
  auto ctrl = std::make_shared<AnimatorController>();
  ctrl->name = std::move(name);
  ctrl->states = std::move(states);
  ctrl->defaultState = std::move(defaultState);
  return ctrl;
}

/// A run's bar: a dark back (the object the player shows and hides) over which its fill empties
/// in `seconds`; the end of that animation ends the run through the back's AutoDig.
Image& runBar(GameObject* parent, const std::string& name, const std::string& label, float y, float seconds, Color color) {
  Image& back = image({.ui = {.name = name, .parent = parent, .anchor = {0.5f, 0}, .position = {0, y}, .size = {520, 36}, .active = false},
                       .color = kBarBack,
                       .raycastTarget = false});
  GameObject& o = back.gameObject();
  image({.ui = {.name = "Fill", .parent = &o, .stretch = true, .inset = 4}, .color = color, .filled = true, .raycastTarget = false});
  text({.ui = {.name = "Label", .parent = &o, .stretch = true}, .text = label, .fontSize = 26});
  o.AddComponent<AutoDig>();
  auto run = std::make_shared<AnimationClip>();
  run->name = name + "Run";
  run->length = seconds;
  // The track finds its target by name, so "Fill" here and the child's name above must agree.
  // FillAmount uses the first number of each key: full at 0, empty at `seconds`, which is 15 for
  // auto-dig and 20 for the drill.
  run->tracks.push_back({"Fill", AnimProperty::FillAmount, {{0, {1, 0, 0}}, {seconds, {0, 0, 0}}}});
  // Placed at the clip's very end, where the fill reaches 0, so the empty bar and the end of the
  // run coincide.
  run->events.push_back({seconds, "ResetAutoDig", {}});
  // Each show of the bar starts the run's clock again.
  auto* anim = o.AddComponent<Animation>();
  anim->clip = run;
  anim->playAutomatically = true;
  return back;
}

/// The drill model beside the shovel models, its bit spinning while it is shown.
Animator& drillModel(GameObject& tool) {
  GameObject& drill = object({.name = "DrillAnim", .parent = &tool, .position = {-0.12f, 0.22f, 0.55f}, .active = false});
  drill.transform().localScale = Vec3::one() * 0.7f;
  // Static, so the two materials are made on the first call and shared by drills built later;
  // changing one changes those drills too.
  static const MaterialRef body = material("DrillBody", {0.95f, 0.7f, 0.15f, 1});
  static const MaterialRef steel = material("DrillBit", {0.7f, 0.72f, 0.75f, 1});
  meshObject("Body", &drill, assets::box({0.16f, 0.2f, 0.34f}), body, {});
  meshObject("Grip", &drill, assets::box({0.1f, 0.26f, 0.12f}), body, {0, -0.2f, -0.08f});
  // Bit is an empty pivot for the animation, and the cone's 90 degree tilt sits on the child. The
  // clip overwrites Bit's rotation, which would wipe out a tilt stored there.
  GameObject& bit = object({.name = "Bit", .parent = &drill, .position = {0, 0, 0.2f}});
  meshObject("Cone", &bit, assets::cone(0.07f, 0.32f, 12), steel, {}, {90, 0, 0});
  auto spin = std::make_shared<AnimationClip>();
  spin->name = "Spin";
  spin->length = 0.4f;
  spin->loop = true;
  // One turn in 0.4 seconds, or 2.5 turns a second. The last key, 360 degrees, is the same pose as
  // the first, so the loop has no visible jump.
  spin->tracks.push_back({"Bit", AnimProperty::LocalEulerAngles, {{0, {0, 0, 0}}, {0.2f, {0, 0, 180}}, {0.4f, {0, 0, 360}}}});
  auto* anim = drill.AddComponent<Animator>();
  anim->controller = controller("DrillController", {spin}, "Spin");
  return *anim;
}

/// The stick template, hidden: each grant makes a shown copy in the hand. It keeps still in the
/// hand (no gravity, every axis frozen) until the throw frees it.
GameObject& stickTemplate() {
  GameObject& stick = object({.name = "dynamite", .active = false});
  static const MaterialRef red = material("DynamiteStick", kDynamite);
  static const MaterialRef fuse = material("DynamiteFuse", {0.95f, 0.85f, 0.3f, 1});
  GameObject& body = object({.name = "Body", .parent = &stick});
  meshObject("Stick", &body, assets::cylinder(0.045f, 0.26f, 10), red, {});
  meshObject("Fuse", &body, assets::box({0.015f, 0.07f, 0.015f}), fuse, {0, 0.165f, 0});
  // A sibling of Body rather than its child, because the Action clip shrinks Body to nothing just
  // as the blast comes.
  GameObject& blast = object({.name = "ExplosionParticle", .parent = &stick});
  auto* ps = blast.AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->burst = 80;
  ps->emissionRate = 0;
  ps->duration = 0.2f;
  ps->startLifetime = 1.2f;
  ps->startSpeed = 7;
  ps->startSize = 0.25f;
  ps->coneAngle = 80;
  ps->gravity = 3;
  ps->startColor = {1, 0.55f, 0.1f, 1};

  // Collider and rigid body are on the root while the clips scale Body, so the swelling leaves the
  // collision box at its size.
  auto* box = stick.AddComponent<BoxCollider>();
  box->size = {0.1f, 0.3f, 0.1f};
  auto* rb = stick.AddComponent<Rigidbody>();
  rb->setMass(4);  // the throw's impulse of 40 sends it off at 10 units a second
  rb->setUseGravity(false);
  rb->setConstraints(FreezeAll);
  stick.AddComponent<AudioSource>();
  auto* dyn = stick.AddComponent<Dynamite>();
  dyn->throwFx = clip(assets::sound::Throw);
  dyn->ExplosionFx = clip(assets::sound::Explosion);

  auto idle = std::make_shared<AnimationClip>();
  idle->name = "Idle";
  idle->length = 1;
  idle->loop = true;
  idle->tracks.push_back({"Body", AnimProperty::LocalScale, {{0, {1, 1, 1}}}});
  // "Action" from the first contact: the fuse burns with the stick swelling, then the blast
  // (sound, shake) leaves nothing of it to see.
  auto action = std::make_shared<AnimationClip>();
  action->name = "Action";
  action->length = 1.6f;
  action->tracks.push_back({"Body", AnimProperty::LocalScale,
                            {{0, {1, 1, 1}}, {0.5f, {1.2f, 1.1f, 1.2f}}, {1.0f, {1, 1, 1}}, {1.45f, {1.35f, 1.2f, 1.35f}}, {1.5f, {0, 0, 0}}}});
  // Despite its name, Throw is called here at the blast and not at the release from the hand: 1.5
  // seconds into Action, at the key where Body's scale reaches 0. The clip runs 0.1 seconds
  // longer, which keeps the event inside it.
  action->events.push_back({1.5f, "Throw", {}});
  auto* anim = stick.AddComponent<Animator>();
  anim->controller = controller("DynamiteController", {idle, action}, "Idle");
  return stick;
}

/// The marker where the drill would stand: four short ticks lying on the ground around the aimed
/// point, so the point itself stays in sight.
void drillMarker(GameObject& marker) {
  auto* r = marker.GetComponent<MeshRenderer>();
  MaterialRef mat = r ? r->material : material("Drill", kDrill);
  if (r) r->setEnabled(false);
  // Outside the first dig's mark, which lies around the same point, and just above the ground.
  const MeshRef tick = assets::box({0.07f, 0.05f, 0.28f});
  const float d = 0.7f, y = 0.06f;
  meshObject("TickN", &marker, tick, mat, {0, y, d});
  meshObject("TickS", &marker, tick, mat, {0, y, -d});
  meshObject("TickE", &marker, tick, mat, {d, y, 0}, {0, 90, 0});
  meshObject("TickW", &marker, tick, mat, {-d, y, 0}, {0, 90, 0});
}

/// The booster panel's offers after a refill: the drill and the dynamite, each for a rewarded
/// advert; taking one closes the panel.
void boosterOffers(GameManager& gm, PlayerDetection& pd) {
  GameObject* root = gm.boosterPanel.get();
  GameObject* card = root ? root->findChild("Card") : nullptr;
  if (!card) {
    programmingError("power-ups: the play scene has no booster panel card");
    return;
  }
  text({.ui = {.name = "Message", .parent = card, .anchor = {0.5f, 1}, .position = {0, -125}, .size = {1000, 70}},
        .text = "Energy refilled! Take a booster for the next dig:",
        .fontSize = 36});
  struct Offer {
    const char* name;
    std::string_view icon;
    const char* line;
    const char* label;
    const char* operation;
    float x;
  };
  const Offer offers[] = {{"BoosterDrill", assets::icon::Drill, "The drill digs for you.", "Get Drill", "ShowRewardedGetDrill", -265},
                          {"BoosterDynamite", assets::icon::Explosion, "One blast frees every ore.", "Get Dynamite",
                           "ShowRewardedGetDynamite", 265}};
  for (const Offer& o : offers) {
    const std::string name = o.name;
    image({.ui = {.name = name + "Icon", .parent = card, .anchor = {0.5f, 1}, .position = {o.x, -215}, .size = {200, 200}},
           .sprite = std::string(o.icon),
           .raycastTarget = false});
    text({.ui = {.name = name + "Text", .parent = card, .anchor = {0.5f, 1}, .position = {o.x, -430}, .size = {480, 70}},
          .text = o.line,
          .fontSize = 32});
    Button& b = button({.ui = {.name = name + "Btn", .parent = card, .anchor = {0.5f, 0}, .position = {o.x, 60}, .size = {440, 110}},
                        .label = o.label,
                        .color = kOfferGo},
                       &pd, o.operation);
    b.onClick.add(&gm, "ShowBoosterPanel", false);
  }
}

}  // namespace

void buildPowerups() {
  auto* pd = FindObjectOfType<PlayerDetection>(true);
  Animator* toolAnim = pd ? pd->ToolAnim.get() : nullptr;
  GameObject* view = toolAnim ? toolAnim->gameObject().parent() : nullptr;
  auto controlsFound = Objects::FindByName("PlayerControlls");
  if (!pd || !view || controlsFound.empty()) {
    programmingError("power-ups: the play scene has no player with a shovel in view, or no player controls");
    return;
  }
  GameObject* controls = controlsFound.front();

  // The drill and the dynamite take the dig and auto-dig buttons' places while those are hidden.
  Button& autoBtn = button({.ui = {.name = "AutoDigBtn", .parent = controls, .anchor = {1, 0}, .position = {-440, 370}, .size = {170, 170}},
                            .label = "Auto",
                            .color = kAuto,
                            .fontSize = 38},
                           pd, "AutoBtnFuction");
  pd->AutoDigBtn = &autoBtn.gameObject();
  Button& drillBtn = button({.ui = {.name = "DrillBtn", .parent = controls, .anchor = {1, 0}, .position = {-200, 200}, .size = {220, 220}, .active = false},
                             .label = "Drill",
                             .color = kDrill,
                             .fontSize = 40},
                            pd, "DrillBtnFunction");
  pd->DrillBtn = &drillBtn.gameObject();
  Button& dynamiteBtn = button({.ui = {.name = "DynamiteBtn", .parent = controls, .anchor = {1, 0}, .position = {-440, 370}, .size = {170, 170}, .active = false},
                                .label = "Throw",
                                .color = kDynamite,
                                .fontSize = 38},
                               pd, "DynamiteBtnFunction");
  pd->DynamiteBtn = &dynamiteBtn.gameObject();

  pd->AutoBar = &runBar(controls, "AutoBar", "Auto Dig", 60, kAutoDigRun, kAuto);
  pd->DrillBar = &runBar(controls, "DrillBar", "Drill", 110, kDrillRun, kDrill);

  // The offers: a rewarded advert for each.
  button({.ui = {.name = "GetDrillBtn", .parent = controls, .anchor = {0, 1}, .position = {130, -245}, .size = {200, 90}},
          .label = "Drill",
          .color = kOffer,
          .fontSize = 30},
         pd, "ShowRewardedGetDrill");
  button({.ui = {.name = "GetDynamiteBtn", .parent = controls, .anchor = {0, 1}, .position = {130, -350}, .size = {200, 90}},
          .label = "Dynamite",
          .color = kOffer,
          .fontSize = 30},
         pd, "ShowRewardedGetDynamite");

  pd->DrillAnim = &drillModel(toolAnim->gameObject());
  if (GameObject* marker = pd->Drill_Machine.get()) drillMarker(*marker);
  if (auto* gm = FindObjectOfType<GameManager>(true)) boosterOffers(*gm, *pd);
  pd->dynamiteParent = &object({.name = "dynamiteParent", .parent = view, .position = {0.3f, -0.22f, 0.8f}, .eulerAngles = {0, 0, -20}});
  pd->dynamite = &stickTemplate();
}

}  // namespace tarn::scenes
