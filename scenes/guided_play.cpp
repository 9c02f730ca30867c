#include "scenes/guided_play.h"

#include <algorithm>
#include <vector>

#include "engine/player/first_person_controller.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"
#include "platform/ui.h"
#include "scenes/builders.h"

namespace tarn::scenes {

using game::GameManager;
using game::Tutorial;

namespace {

constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
constexpr Color kHint{0.05f, 0.05f, 0.08f, 0.75f};
constexpr Color kHintText{1.0f, 0.85f, 0.3f, 1};

/// A card that tells the player what to do while the control stays usable: nothing on it takes
/// the pointer, so drags reach the pad or the stick below.
GameObject& hintCard(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, const std::string& line) {
  Image& card = image({.ui = {.name = name, .parent = &parent, .anchor = anchor, .position = position, .size = {760, 150}, .active = false},
                       .color = kHint,
                       .raycastTarget = false});
  text({.ui = {.name = "Text", .parent = &card.gameObject(), .stretch = true, .inset = 12}, .text = line, .fontSize = 44, .color = kHintText});
  return card.gameObject();
}

// One front end per process: the window, or the headless runner with no keyboard of its own.
HintControls g_hintControls = HintControls::Touch;

struct HintWords {
  const char* look;
  const char* walk;
  const char* dig;
  const char* lookCard;
  const char* walkCard;
};
const HintWords& hintWords() {
  static const HintWords touch{"Drag on the right side of the screen to look around.", "Use the stick on the left to walk.",
                               "Press Dig to dig where you look, then pick up what you free.", "Drag Here To Look Around",
                               "Use The Stick To Walk"};
  static const HintWords desktop{"Hold the right mouse button and move the mouse to look around.",
                                 "Walk with W A S D or the arrow keys.",
                                 "Hold Space to dig where you look, then press E to pick up what you free.",
                                 "Hold The Right Mouse Button To Look", "Press W A S D To Walk"};
  return g_hintControls == HintControls::MouseAndKeys ? desktop : touch;
}

GameObject* need(GameObject* o, const char* what) {
  if (!o) programmingError(std::string("guided play: the play scene has no ") + what);
  return o;
}

}  // namespace

void setHintControls(HintControls controls) { g_hintControls = controls; }
HintControls hintControls() { return g_hintControls; }

Tutorial& tutorialObject() {
  // Under the play scene's canvas: the counters, the controls and the panels draw (and take the
  // pointer) over the steps.
  GameObject& root = canvas("TutorialObject", -1);
  return *root.AddComponent<Tutorial>();
}

void buildGuidedPlay() {
  GameManager* gm = FindObjectOfType<GameManager>(true);
  Tutorial* tutorial = FindObjectOfType<Tutorial>(true);
  FirstPersonController* control = FindObjectOfType<FirstPersonController>(true);
  if (!need(gm ? &gm->gameObject() : nullptr, "manager") || !need(tutorial ? &tutorial->gameObject() : nullptr, "tutorial") ||
      !need(control ? &control->gameObject() : nullptr, "player"))
    return;
  GameObject* controls = need(gm->PlayerControlls.get(), "player controls");
  TouchPad* pad = control->touchPad.get();
  Joystick* stick = control->joystick.get();
  if (!controls || !need(pad ? &pad->gameObject() : nullptr, "touch pad") || !need(stick ? &stick->gameObject() : nullptr, "joystick"))
    return;

  // Every other control moves into one group, in its order, after the pad so it stays on top.
  // The station buttons and their hands stay where they are: their zones show and hide them.
  std::vector<const GameObject*> keep = {&pad->gameObject(), &stick->gameObject()};
  if (game::PlayerDetection* pd = FindObjectOfType<game::PlayerDetection>(true))
    for (const ObjRef* r : {&pd->SodaBtn, &pd->UpgradeBtn, &pd->ItemSellBtn, &pd->Soda_Hand, &pd->Upgrade_Hand, &pd->Sell_Hand})
      if (const GameObject* o = r->get()) keep.push_back(o);
  GameObject& others = uiObject({.name = "OthersBtns", .parent = controls, .stretch = true});
  keep.push_back(&others);
  const std::vector<GameObject*> children = controls->children();
  for (GameObject* c : children)
    if (std::find(keep.begin(), keep.end(), c) == keep.end()) c->transform().SetParent(&others.transform(), false);

  // The scene opens as the first visit needs it; the tutorial's start shows them on later visits.
  tutorial->touchPad = &pad->gameObject();
  tutorial->joyStick = &stick->gameObject();
  tutorial->OthersBtns = &others;
  pad->gameObject().SetActive(false);
  stick->gameObject().SetActive(false);
  others.SetActive(false);
  pad->onUsed.add(tutorial, "LookPanel");
  stick->onUsed.add(tutorial, "MovePanel");

  GameObject& root = tutorial->gameObject();
  Panel start = panel({.name = "startPanel", .parent = &root, .cardSize = {1100, 620}, .title = "Let's Dig!", .active = true});
  text({.ui = {.name = "Message", .parent = start.card, .anchor = {0.5f, 0.5f}, .position = {0, 40}, .size = {1000, 180}},
        .text = "Dig the ground, find buried ores and sell them for coins.",
        .fontSize = 40});
  button({.ui = {.name = "StartButton", .parent = start.card, .anchor = {0.5f, 0}, .position = {0, 60}, .size = {380, 110}}, .label = "Start", .color = kGo},
         tutorial, "StartPanel");
  tutorial->startPanel = start.root;

  Panel inst = panel({.name = "instructionpanel", .parent = &root, .cardSize = {1200, 720}, .title = "How To Play"});
  const HintWords& words = hintWords();
  const char* lines[] = {words.look, words.walk, words.dig};
  // Room for two lines each: the mouse-and-keys wording is the longer.
  float y = -140;
  for (const char* line : lines) {
    text({.ui = {.name = "Line", .parent = inst.card, .anchor = {0.5f, 1}, .position = {0, y}, .size = {1120, 110}}, .text = line, .fontSize = 36});
    y -= 125;
  }
  button({.ui = {.name = "InstructionButton", .parent = inst.card, .anchor = {0.5f, 0}, .position = {0, 60}, .size = {380, 110}}, .label = "OK", .color = kGo},
         tutorial, "InstructionPanel");
  tutorial->instructionpanel = inst.root;

  tutorial->lookPanel = &hintCard(root, "lookPanel", {0.75f, 0.5f}, {0, 200}, words.lookCard);
  tutorial->movePanel = &hintCard(root, "movePanel", {0, 0}, {240, 620}, words.walkCard);
}

}  // namespace tarn::scenes
