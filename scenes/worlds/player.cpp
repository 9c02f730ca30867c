#include "scenes/worlds/player.h"

#include <memory>

#include "assets/icons.h"
#include "assets/meshes.h"
#include "engine/player/first_person_controller.h"
#include "play/player_detection.h"
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/builders.h"

namespace tarn::scenes::worlds {

using game::PlayDigParticles;
using game::PlayerDetection;

namespace {


/// The shovel's states: "Idle" holds it, "Dig" swings it for 0.6 s and ends with PlayDig.
AnimatorControllerRef shovelController() {
  // A single key at zero rotation holds the shovel at rest while the state loops.
  auto idle = std::make_shared<AnimationClip>();
  idle->name = "Idle";
  idle->length = 1;
  idle->loop = true;
  idle->tracks.push_back({"", AnimProperty::LocalEulerAngles, {{0, {0, 0, 0}}}});
  auto dig = std::make_shared<AnimationClip>();
  dig->name = "Dig";
  // The length, the event time and the last rotation key are all 0.6 and belong together. The
  // swing draws back to -35 degrees at 0.2 s, strikes to 50 at 0.45 s and is back at zero when
  // PlayDig fires, so the next state starts without a jump.
  dig->length = 0.6f;
  dig->events.push_back({0.6f, "PlayDig", {}});
  dig->tracks.push_back({"", AnimProperty::LocalEulerAngles,
                         {{0, {0, 0, 0}}, {0.2f, {-35, 0, 0}}, {0.45f, {50, 0, 0}}, {0.6f, {0, 0, 0}}}});
  auto ctrl = std::make_shared<AnimatorController>();
  ctrl->name = "ShowelController";
  ctrl->states = {idle, dig};
  // Has to match the name of one of the clips above.
  ctrl->defaultState = "Idle";
  return ctrl;
}

/// A round-ish button that acts on press and release (the dig and jet buttons).
EventTrigger& holdButton(const UiDef& def, const std::string& label, Color color) {
  GameObject& o = uiObject(def);
  o.AddComponent<Image>()->color = color;
  // The trigger is returned without handlers; the caller adds those for press and release.
  auto* t = o.AddComponent<EventTrigger>();
  text({.ui = {.name = "Text", .parent = &o, .stretch = true, .inset = 6}, .text = label, .fontSize = 40});
  return *t;
}

GameObject* controlsRoot() {
  // Takes the first match. With none, the null result makes player leave out the touch controls.
  for (GameObject* o : Objects::FindByName("PlayerControlls")) return o;
  return nullptr;
}

}  // namespace

Player player(const PlayerDef& def) {
  GameObject& root = object({.name = "PlayerDetection", .position = def.position, .tag = "Player"});
  auto* cc = root.AddComponent<CharacterController>();
  cc->radius = 0.4f;
  cc->height = 1.6f;
  auto* control = root.AddComponent<FirstPersonController>();
  auto* pd = root.AddComponent<PlayerDetection>();
  pd->detectRange = def.detectRange;
  pd->hitPoint = def.hitPoint;
  static const MaterialRef body = material("CatBody", {0.95f, 0.6f, 0.25f, 1});
  meshObject("CatModel", &root, assets::capsule(0.4f, 1.6f), body, {});

  // The eyes: the play scene's camera moves into the cat's head.
  GameObject* camObj = Objects::FindWithTag("MainCamera");
  if (!camObj) {
    camObj = &object({.name = "Main Camera", .tag = "MainCamera"});
    camObj->AddComponent<Camera>();
  }
  camObj->transform().SetParent(&root.transform(), false);
  camObj->transform().localPosition = {0, 0.6f, 0};
  camObj->transform().localRotation = Quat::identity();
  control->cameraRoot = camObj;
  root.transform().setRotation(Quat::euler(0, def.yaw, 0));
  camObj->transform().localRotation = Quat::euler(def.pitch, 0, 0);

  pd->ItemPickPos = &object({.name = "ItemPickPos", .parent = camObj, .position = {0.3f, -0.3f, 0.8f}});

  // The shovel: its animator and PlayDigParticles share the object, so the event reaches it.
  GameObject& tool = object({.name = "ToolAnim", .parent = camObj, .position = {0.45f, -0.45f, 0.7f}});
  auto* anim = tool.AddComponent<Animator>();
  anim->controller = shovelController();
  auto* particles = tool.AddComponent<PlayDigParticles>();
  static const MaterialRef wood = material("ShowelHandle", {0.55f, 0.38f, 0.2f, 1});
  static const MaterialRef steel = material("ShowelBlade", {0.7f, 0.72f, 0.75f, 1});
  GameObject& model = object({.name = "ShowelModel", .parent = &tool, .eulerAngles = {60, 0, 0}});
  meshObject("Handle", &model, assets::cylinder(0.03f, 0.9f, 8), wood, {0, 0.2f, 0});
  meshObject("Blade", &model, assets::box({0.22f, 0.28f, 0.03f}), steel, {0, -0.35f, 0});
  GameObject& fx = object({.name = "DigParticle", .parent = camObj, .position = {0, -0.6f, 1.6f}});
  auto* ps = fx.AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->burst = 25;
  ps->emissionRate = 0;
  ps->duration = 0.3f;
  ps->startColor = {0.55f, 0.42f, 0.3f, 1};
  ps->gravity = 9;
  ps->startSpeed = 3;
  particles->DigParticle = ps;
  pd->ToolAnim = anim;

  GameObject& steps = object({.name = "FootStepFx", .parent = &root});
  pd->FootStepFx = steps.AddComponent<AudioSource>();

  // Markers in the world: where to dig first, and where the drill would stand.
  static const MaterialRef markMat = material("DigMark", {1, 0.9f, 0.2f, 1});
  if (def.hitPoint)
    pd->DigMark = &meshObject("DigMark", nullptr, assets::cylinder(0.5f, 0.05f, 16), markMat,
                              def.hitPoint->transform().position() + Vec3{0, 0.05f, 0});
  static const MaterialRef drillMat = material("Drill", {0.8f, 0.3f, 0.2f, 1});
  GameObject& drill = meshObject("Drill_Machine", nullptr, assets::cone(0.3f, 1.2f, 12), drillMat, {});
  drill.SetActive(false);
  pd->Drill_Machine = &drill;

  // The on-screen controls. The pad comes first so the buttons lie over it.
  GameObject* ui = controlsRoot();
  if (ui) {
    auto& padObj = uiObject({.name = "TouchPad", .parent = ui, .anchor = {0.75f, 0.5f}, .size = {960, 1080}});
    auto* padImg = padObj.AddComponent<Image>();
    padImg->color = {1, 1, 1, 0};
    control->touchPad = padObj.AddComponent<TouchPad>();

    auto& stickObj = uiObject({.name = "Joystick", .parent = ui, .anchor = {0, 0}, .position = {260, 260}, .size = {320, 320}});
    auto* stickImg = stickObj.AddComponent<Image>();
    stickImg->sprite = std::string(assets::icon::Stick);
    control->joystick = stickObj.AddComponent<Joystick>();

    Image& cross = image({.ui = {.name = "Crosshair", .parent = ui, .size = {24, 24}}, .raycastTarget = false});
    pd->Crosshair = &cross;
    pd->IntractionName = &text({.ui = {.name = "IntractionName", .parent = ui, .position = {0, -60}, .size = {600, 60}, .active = false},
                                .fontSize = 36});
    pd->PickedItemName = &text({.ui = {.name = "PickedItemName", .parent = ui, .position = {0, 160}, .size = {800, 70}, .active = false},
                                .fontSize = 44,
                                .color = {1.0f, 0.85f, 0.3f, 1}});

    EventTrigger& dig = holdButton({.name = "DigBtn", .parent = ui, .anchor = {1, 0}, .position = {-200, 200}, .size = {220, 220}},
                                   "Dig", {0.8f, 0.5f, 0.2f, 1});
    // The press starts the stroke; the animation's event ends it.
    dig.onPointerDown.add(pd, "DisStatus", true);
    pd->DigBtn = &dig.gameObject();

    EventTrigger& jet = holdButton({.name = "JetBtn", .parent = ui, .anchor = {1, 0}, .position = {-440, 140}, .size = {170, 170}},
                                   "Jet", {0.3f, 0.5f, 0.85f, 1});
    jet.onPointerDown.add(pd, "JetStatus", true);
    jet.onPointerUp.add(pd, "JetStatus", false);

    Button& pick = button({.ui = {.name = "ItemPikBtn", .parent = ui, .anchor = {1, 0}, .position = {-200, 450}, .size = {200, 120}, .active = false},
                           .label = "Pick",
                           .color = {0.25f, 0.65f, 0.3f, 1}},
                          pd, "PickItem");
    pd->ItemPikBtn = &pick.gameObject();
    pd->Pick_Hand = &image({.ui = {.name = "Pick_Hand", .parent = ui, .anchor = {1, 0}, .position = {-330, 420}, .size = {90, 90}, .active = false},
                            .color = {1, 1, 1, 0.9f},
                            .raycastTarget = false})
                         .gameObject();
  }
  return {&root, pd, control};
}

}  // namespace tarn::scenes::worlds
