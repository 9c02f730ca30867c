/*
 * Builds a small menu scene in code, so that carousel tests can choose how many items there are.
 * The manager comes first with its sounds and counter, then each carousel gets a stage in the
 * world and a hidden screen on the canvas, and the stage's objects are wired into the screen's
 * component by hand. Both carousels share one menu cat. Stages and screens are created inactive,
 * so a test has to show them before they do anything.
 */
#include "tests/menu/menu_fixture.h"

#include "assets/sounds.h"
#include "assets/textures.h"
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "scenes/builders.h"

namespace tarn::test {

namespace {

// A clip with a name and a length but no motion, enough for code that looks up or times a state.
AnimationClipRef still(const char* name) {
  auto c = std::make_shared<AnimationClip>();
  c->name = name;
  c->length = 1;
  return c;
}

AnimatorControllerRef screenStates() {
  auto c = std::make_shared<AnimatorController>();
  c->states.push_back(still("Open"));
  return c;
}

// The objects of one carousel's stage. Index i in models and in particles belongs to the same
// item, so both lists have the same length.
struct FixtureStage {
  GameObject* holder;
  GameObject* player;
  std::vector<ObjRef> models;
  std::vector<ObjRef> particles;
};

// Models hang under the player and follow its turning, while particles sit beside it under the
// holder and stay still. For "Cat" and 2 items the player holds Cat0 and Cat1, and the holder
// holds Cat0Particles and Cat1Particles. Showing an item takes both the holder and the item's own
// switch, since both start off.
FixtureStage stage(const std::string& prefix, int items) {
  GameObject& root = scenes::object({.name = prefix + "Stage"});
  FixtureStage s;
  s.holder = &scenes::object({.name = "ObjectHolder", .parent = &root, .active = false});
  s.player = &scenes::object({.name = "player", .parent = s.holder});
  s.player->AddComponent<Animation>()->clip = still("StageTurn");
  for (int i = 0; i < items; ++i) {
    s.models.push_back(&scenes::object({.name = prefix + std::to_string(i), .parent = s.player, .active = false}));
    s.particles.push_back(&scenes::object({.name = prefix + std::to_string(i) + "Particles", .parent = s.holder, .active = false}));
  }
  return s;
}

/// A hidden carousel screen with its animator (off) and first child, plus the component.
template <class C>
C* screen(GameObject& ui, const char* name, GameObject*& select) {
  // The root must be inactive before the component is added. Otherwise C could wake while its
  // fields are still empty, as the caller fills them only after this function returns.
  GameObject& root = scenes::uiObject({.name = name, .parent = &ui, .stretch = true, .active = false});
  auto* a = root.AddComponent<Animator>();
  a->controller = screenStates();
  a->setEnabled(false);
  auto* c = root.AddComponent<C>();
  GameObject& content = scenes::uiObject({.name = "content", .parent = &root, .stretch = true, .active = false});
  select = &scenes::button({.ui = {.name = "selectButton", .parent = &content, .active = false}}).gameObject();
  return c;
}

}  // namespace

void buildFixtureMenu(const FixtureMenu& def) {
  auto* mm = scenes::object({.name = "MainMenuManager"}).AddComponent<game::MainMenuManager>();
  mm->BtnAudioSource = scenes::object({.name = "BtnAudioSource"}).AddComponent<AudioSource>();
  mm->PopUpFx = assets::soundClip(assets::sound::Pop);
  mm->PopBackFx = assets::soundClip(assets::sound::PopBack);
  mm->CoinsSound = assets::soundClip(assets::sound::Coin);
  GameObject& ui = scenes::canvas("Canvas");
  mm->CoinsCounter = &scenes::text({.ui = {.name = "CoinsCounter", .parent = &ui}});
  GameObject& menuCat = scenes::object({.name = "MenuCharacter"});

  FixtureStage cats = stage("Cat", def.skins);
  // Each call of screen() overwrites this pointer, so it has to be stored in the component before
  // the next carousel is built.
  GameObject* select = nullptr;
  auto* ps = screen<game::PlayerSelection>(ui, "PlayerSelection", select);
  ps->CoinsPanel = &scenes::uiObject({.name = "CoinsPanel", .parent = &ui, .active = false});
  ps->ObjectHolder = cats.holder;
  ps->player = cats.player;
  ps->MenuCharacter = &menuCat;
  ps->CatMat = std::make_shared<Material>("CatMat");
  // One texture for each skin keeps this list as long as the models and particles, which are used
  // by the same index.
  for (int i = 0; i < def.skins; ++i) ps->totalMaterials.push_back(assets::catSkin(i, 4));
  ps->allParticles = cats.particles;
  ps->CatModels = cats.models;
  ps->selectButton = select;

  FixtureStage showels = stage("Showel", def.showels);
  // This carousel has no material or textures to fill: its items differ by model alone.
  auto* ss = screen<game::ShowelSelection>(ui, "ShowelSelection", select);
  ss->coinsHolder = &scenes::uiObject({.name = "coinsHolder", .parent = &ui, .active = false});
  ss->ObjectHolder = showels.holder;
  ss->player = showels.player;
  ss->MenuCharacter = &menuCat;
  ss->allParticles = showels.particles;
  ss->ShowelModels = showels.models;
  ss->selectButton = select;
}

}  // namespace tarn::test
