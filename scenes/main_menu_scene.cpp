#include "scenes/main_menu_scene.h"

#include <memory>
#include <vector>

#include "assets/catalogue.h"
#include "assets/icons.h"
#include "assets/meshes.h"
#include "assets/sounds.h"
#include "assets/textures.h"
#include "menu/cat_anim.h"
#include "menu/main_menu_manager.h"
#include "menu/player_selection.h"
#include "menu/rotator.h"
#include "menu/showel_selection.h"
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "scenes/builders.h"
#include "scenes/rate_panel.h"

namespace tarn::scenes {

using game::MainMenuManager;

namespace {

constexpr Color kGold{1.0f, 0.78f, 0.2f, 1};
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
constexpr Color kCave{0.45f, 0.3f, 0.6f, 1};
constexpr Color kPlain{0.2f, 0.45f, 0.8f, 1};
constexpr Color kClose{0.75f, 0.25f, 0.25f, 1};
constexpr Color kBarBack{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color kPanel{0.12f, 0.14f, 0.2f, 0.85f};

/// Where both carousels' stages stand, and the menu's cat when no carousel is open.
constexpr Vec3 kStage{0, 0, 0};


/// The cat's idle: the tail swings and the head bobs.
AnimatorControllerRef catController() {
  auto idle = std::make_shared<AnimationClip>();
  idle->name = "Cat_Idle";
  idle->length = 2;
  idle->loop = true;
  idle->tracks.push_back({.path = "Tail",
                          .property = AnimProperty::LocalEulerAngles,
                          .keys = {{0, {-35, -25, 0}}, {1, {-35, 25, 0}}, {2, {-35, -25, 0}}}});
  idle->tracks.push_back({.path = "Head",
                          .property = AnimProperty::LocalPosition,
                          .keys = {{0, {0, 0.72f, 0.34f}}, {1, {0, 0.76f, 0.35f}}, {2, {0, 0.72f, 0.34f}}}});
  auto c = std::make_shared<AnimatorController>();
  c->name = "MenuCat";
  c->states.push_back(idle);
  return c;
}

/// The carousel screen's entrance: the bar under its title fills.
AnimatorControllerRef screenController() {
  auto open = std::make_shared<AnimationClip>();
  open->name = "Open";
  open->length = 0.4f;
  open->tracks.push_back({.path = "content/TitleBar", .property = AnimProperty::FillAmount, .keys = {{0, {0, 0, 0}}, {0.4f, {1, 0, 0}}}});
  auto c = std::make_shared<AnimatorController>();
  c->name = "SelectionScreen";
  c->states.push_back(open);
  return c;
}

/// The stage's default animation: one slow turn, again from the front at every item shown.
AnimationClipRef stageTurn() {
  auto turn = std::make_shared<AnimationClip>();
  turn->name = "StageTurn";
  turn->length = 8;
  turn->loop = true;
  turn->tracks.push_back({.path = "", .property = AnimProperty::LocalEulerAngles, .keys = {{0, {0, 0, 0}}, {8, {0, 360, 0}}}});
  return turn;
}

/// A 3D stage: the holder (hidden until a carousel opens), the turning stage object with its
/// pedestal, and one particle effect per item under the holder.
struct Stage {
  GameObject* holder;
  GameObject* player;
};
Stage stage(const char* rootName) {
  GameObject& root = object({.name = rootName, .position = kStage});
  GameObject& holder = object({.name = "ObjectHolder", .parent = &root, .active = false});
  GameObject& player = object({.name = "player", .parent = &holder});
  auto* anim = player.AddComponent<Animation>();
  anim->clip = stageTurn();
  auto pedestal = std::make_shared<Material>("Pedestal");
  pedestal->color = {0.85f, 0.85f, 0.9f, 1};
  GameObject& base = object({.name = "Pedestal", .parent = &player, .position = {0, -0.05f, 0}});
  auto* r = base.AddComponent<MeshRenderer>();
  r->mesh = assets::cylinder(0.9f, 0.1f, 32);
  r->material = pedestal;
  return {&holder, &player};
}

GameObject& itemParticles(GameObject* holder, std::string_view itemName, Color color) {
  GameObject& fx = object({.name = std::string(itemName) + "Particles", .parent = holder, .position = {0, 0.05f, 0}, .active = false});
  auto* ps = fx.AddComponent<ParticleSystem>();
  ps->loop = true;
  ps->emissionRate = 14;
  ps->startLifetime = 1.6f;
  ps->startSpeed = 1.1f;
  ps->startSize = 0.06f;
  ps->coneAngle = 50;
  ps->startColor = color;
  return fx;
}

Color skinColor(int i) {
  // The particles take the skin's colour: the texture's first pixel.
  TextureRef t = assets::catalogue::skinTexture(i);
  if (!t || t->rgba.size() < 4) return Color::white();
  return {t->rgba[0] / 255.0f, t->rgba[1] / 255.0f, t->rgba[2] / 255.0f, 1};
}

/// The screen of a carousel: its animator (off until the first selection start) and component,
/// then its first child "content" with the title, next, previous, the direct picks, select and
/// back.
template <class Carousel>
struct Screen {
  GameObject* root;
  Carousel* carousel;
  GameObject* select;
};
template <class Carousel>
Screen<Carousel> screen(GameObject& ui, const char* name, const char* title, GameObject* mainScreen, MainMenuManager* mm,
                        const std::vector<std::string>& itemNames) {
  GameObject& root = uiObject({.name = name, .parent = &ui, .stretch = true, .active = false});
  auto* animator = root.AddComponent<Animator>();
  animator->controller = screenController();
  animator->setEnabled(false);
  auto* carousel = root.AddComponent<Carousel>();
  GameObject& content = uiObject({.name = "content", .parent = &root, .stretch = true, .active = false});
  text({.ui = {.name = "Title", .parent = &content, .anchor = {0.5f, 1}, .position = {0, -40}, .size = {900, 100}}, .text = title, .fontSize = 70});
  image({.ui = {.name = "TitleBar", .parent = &content, .anchor = {0.5f, 1}, .position = {0, -140}, .size = {500, 10}},
         .color = kGold,
         .filled = true,
         .fill = 0,
         .raycastTarget = false});
  button({.ui = {.name = "PreviousButton", .parent = &content, .anchor = {0, 0.5f}, .position = {260, 0}, .size = {160, 160}}, .label = "<", .fontSize = 80},
         carousel, "PeriviousCharacter");
  button({.ui = {.name = "NextButton", .parent = &content, .anchor = {1, 0.5f}, .position = {-260, 0}, .size = {160, 160}}, .label = ">", .fontSize = 80},
         carousel, "NextCharacter");
  // Direct picks: one small button per item along the bottom.
  const int items = int(itemNames.size());
  const float width = 230, gap = 20;
  const float left = -(float(items) * width + float(items - 1) * gap) / 2 + width / 2;
  for (int i = 0; i < items; ++i)
    button({.ui = {.name = "Pick" + std::to_string(i), .parent = &content, .anchor = {0.5f, 0}, .position = {left + float(i) * (width + gap), 190}, .size = {width, 70}},
            .label = itemNames[size_t(i)],
            .color = kPlain,
            .fontSize = 22},
           carousel, "ShowCharacter_ForButton", i);
  Button& select = button({.ui = {.name = "selectButton", .parent = &content, .anchor = {0.5f, 0}, .position = {0, 60}, .size = {420, 100}, .active = false},
                           .label = "Select",
                           .color = kGo},
                          carousel, "SelectBtn");
  select.onClick.add(mm, "PopUpAndVibrate");
  Button& back = button({.ui = {.name = "BackButton", .parent = &content, .anchor = {0, 0}, .position = {30, 30}, .size = {200, 90}}, .label = "Back", .color = kClose});
  back.onClick.add(mm, "PlayPopBackSound");
  back.onClick.addSetActive(&root, false);
  back.onClick.addSetActive(mainScreen, true);
  return {&root, carousel, &select.gameObject()};
}

/// The main screen's button that swaps it for a carousel screen.
void opens(Button& b, GameObject* mainScreen, GameObject* screenRoot, MainMenuManager* mm) {
  b.onClick.add(mm, "PlayPopSound");
  b.onClick.addSetActive(mainScreen, false);
  b.onClick.addSetActive(screenRoot, true);
}

/// A carousel's coin panel: the coin box with the rewarded coins, which refreshes the counter.
GameObject& coinPanel(GameObject& ui, const char* name, MainMenuManager* mm, Component* carousel) {
  Image& box = image({.ui = {.name = name, .parent = &ui, .anchor = {1, 1}, .position = {-30, -30}, .size = {360, 110}, .active = false}, .color = kPanel});
  image({.ui = {.name = "CoinIcon", .parent = &box.gameObject(), .anchor = {0, 0.5f}, .position = {20, 0}, .size = {70, 70}},
         .sprite = std::string(assets::icon::Coin),
         .raycastTarget = false});
  Button& more = button({.ui = {.name = "MoreCoinsButton", .parent = &box.gameObject(), .anchor = {1, 0.5f}, .position = {-15, 0}, .size = {220, 80}},
                         .label = "+100 Coins",
                         .color = kGo,
                         .fontSize = 30},
                        mm, "ShowRewardedCoins");
  more.onClick.add(carousel, "show_coins");
  return box.gameObject();
}

}  // namespace

void buildMainMenu() {
  namespace cat = assets::catalogue;

  // The look: a turning sky, light and the camera on the stage.
  auto sky = std::make_shared<Material>("MenuSky", "Skybox");
  sky->color = {0.5f, 0.72f, 0.98f, 1};
  sky->SetTexture("_MainTex", assets::skyTexture("MenuSkyGradient", {0.85f, 0.92f, 1, 1}, {0.35f, 0.55f, 0.95f, 1}));
  sky->SetFloat("_Rotation", 0);
  auto* settings = object({.name = "RenderSettings"}).AddComponent<RenderSettings>();
  settings->skyboxMaterial = sky;
  settings->ambientLight = {0.6f, 0.6f, 0.65f, 1};
  object({.name = "Main Camera", .position = {0, 0.8f, -2.8f}, .tag = "MainCamera"}).AddComponent<Camera>();
  auto grass = std::make_shared<Material>("MenuGround");
  grass->setMainTexture(assets::noiseTexture("MenuGrass", {0.3f, 0.6f, 0.25f, 1}, {0.42f, 0.72f, 0.3f, 1}, 7));
  auto* ground = object({.name = "Ground", .position = {0, -0.1f, 0}}).AddComponent<MeshRenderer>();
  ground->mesh = assets::plane(30, 1);
  ground->material = grass;

  auto* mm = object({.name = "MainMenuManager"}).AddComponent<MainMenuManager>();
  mm->MoreLink = kMenuMoreGamesUrl;
  mm->PrivacyLink = kPrivacyUrl;
  mm->BtnAudioSource = object({.name = "BtnAudioSource"}).AddComponent<AudioSource>();
  mm->PopUpFx = clip(assets::sound::Pop);
  mm->PopBackFx = clip(assets::sound::PopBack);
  mm->CoinsSound = clip(assets::sound::Coin);

  GameObject& coinsFx = object({.name = "CoinsParticles", .position = {-1.3f, 1.6f, -1.2f}, .active = false});
  auto* coinsPs = coinsFx.AddComponent<ParticleSystem>();
  coinsPs->burst = 30;
  coinsPs->startColor = kGold;
  coinsPs->gravity = 4;
  coinsPs->startSpeed = 3;
  mm->CoinsParticles = &coinsFx;

  // The menu's own cat wears the shared cat material, so the skin previewed last is the one worn
  // in play.
  MaterialRef catMat = cat::catMaterial();
  GameObject& menuCat = cat::buildCat(nullptr, catMat, "MenuCharacter");
  menuCat.transform().localPosition = kStage;
  menuCat.transform().setLocalEulerAngles({0, 215, 0});
  menuCat.transform().localScale = Vec3::one() * 1.3f;
  auto* catAnimator = menuCat.AddComponent<Animator>();
  catAnimator->controller = catController();
  auto* catAnim = menuCat.AddComponent<game::CatAnim>();
  catAnim->anim = catAnimator;
  catAnim->state = "Idle";

  // A gold coin spinning beside the cat, on the side clear of the mode buttons.
  GameObject& spinner = object({.name = "Rotator", .position = {-1.05f, 1.35f, 0.3f}});
  spinner.AddComponent<game::Rotator>()->setSpeed({0, 90, 0});
  auto gold = std::make_shared<Material>("Gold");
  gold->color = kGold;
  GameObject& coin = object({.name = "Coin", .parent = &spinner, .eulerAngles = {90, 0, 0}});
  auto* coinMesh = coin.AddComponent<MeshRenderer>();
  coinMesh->mesh = assets::cylinder(0.22f, 0.05f, 24);
  coinMesh->material = gold;

  // The two stages, with their items in the catalogue's order.
  Stage skins = stage("SkinsStage");
  std::vector<ObjRef> catModels, catParticles;
  std::vector<TextureRef> skinTextures;
  std::vector<std::string> skinNames;
  for (int i = 0; i < cat::skinCount(); ++i) {
    auto m = std::make_shared<Material>(std::string(cat::skinName(i)) + "Skin");
    m->setMainTexture(cat::skinTexture(i));
    m->SetTexture("_EmissionMap", cat::skinTexture(i));
    GameObject& model = cat::buildCat(skins.player, m, cat::skinName(i));
    model.transform().setLocalEulerAngles({0, 215, 0});
    model.transform().localScale = Vec3::one() * 1.3f;
    model.SetActive(false);
    catModels.push_back(&model);
    catParticles.push_back(&itemParticles(skins.holder, cat::skinName(i), skinColor(i)));
    skinTextures.push_back(cat::skinTexture(i));
    skinNames.emplace_back(cat::skinName(i));
  }
  Stage showels = stage("ShowelsStage");
  std::vector<ObjRef> showelModels, showelParticles;
  std::vector<std::string> showelNames;
  for (int i = 0; i < cat::shovelCount(); ++i) {
    GameObject* model = cat::buildShovel(i, showels.player);
    model->transform().localPosition = {0, 0.1f, 0};
    model->transform().setLocalEulerAngles({0, 0, 18});
    model->SetActive(false);
    showelModels.push_back(model);
    showelParticles.push_back(&itemParticles(showels.holder, cat::shovelName(i), kGold));
    showelNames.emplace_back(cat::shovelName(i));
  }

  // --- the canvas
  GameObject& ui = canvas("Canvas");
  assets::icon::registerAll();
  image({.ui = {.name = "CoinIcon", .parent = &ui, .anchor = {0, 1}, .position = {30, -30}, .size = {70, 70}},
         .sprite = std::string(assets::icon::Coin),
         .raycastTarget = false});
  mm->CoinsCounter = &text({.ui = {.name = "CoinsCounter", .parent = &ui, .anchor = {0, 1}, .position = {115, -30}, .size = {300, 70}},
                            .text = "0",
                            .fontSize = 52,
                            .alignment = TextAnchor::MiddleLeft});

  GameObject& mainScreen = uiObject({.name = "MainScreen", .parent = &ui, .stretch = true});
  text({.ui = {.name = "Title", .parent = &mainScreen, .anchor = {0.5f, 1}, .position = {0, -40}, .size = {1000, 130}}, .text = "Tarnwick", .fontSize = 96, .color = kGold});
  button({.ui = {.name = "BackyardButton", .parent = &mainScreen, .anchor = {1, 0.5f}, .position = {-60, 130}, .size = {460, 130}}, .label = "Backyard", .color = kGo, .fontSize = 48},
         mm, "BackyardMode");
  button({.ui = {.name = "CaveButton", .parent = &mainScreen, .anchor = {1, 0.5f}, .position = {-60, -30}, .size = {460, 130}}, .label = "Cave", .color = kCave, .fontSize = 48},
         mm, "CaveMode");
  button({.ui = {.name = "RewardedCoinsButton", .parent = &mainScreen, .anchor = {1, 0.5f}, .position = {-60, -180}, .size = {460, 100}}, .label = "+100 Coins", .color = kGold, .fontSize = 38},
         mm, "ShowRewardedCoins");

  Button& skinsButton = button({.ui = {.name = "SkinsButton", .parent = &mainScreen, .anchor = {0, 0.5f}, .position = {60, 130}, .size = {340, 110}}, .label = "Skins"});
  Button& showelsButton = button({.ui = {.name = "ShowelsButton", .parent = &mainScreen, .anchor = {0, 0.5f}, .position = {60, -10}, .size = {340, 110}}, .label = "Shovels"});
  Button& rateButton = button({.ui = {.name = "RateButton", .parent = &mainScreen, .anchor = {0, 0.5f}, .position = {60, -150}, .size = {340, 110}}, .label = "Rate Us"});

  // The layout groups: Android shows quit and more games; iOS, which has no quit, one more-games
  // button in the middle.
  button({.ui = {.name = "PrivacyButton", .parent = &mainScreen, .anchor = {0, 0}, .position = {60, 40}, .size = {300, 80}}, .label = "Privacy", .color = kPlain, .fontSize = 30},
         mm, "OpenPrivacyLink");
  Button& more = button({.ui = {.name = "MoreGamesButton", .parent = &mainScreen, .anchor = {0.5f, 0}, .position = {-170, 40}, .size = {300, 80}}, .label = "More Games", .color = kPlain, .fontSize = 30},
                        mm, "OpenMoreLink");
  Button& quit = button({.ui = {.name = "QuitButton", .parent = &mainScreen, .anchor = {0.5f, 0}, .position = {170, 40}, .size = {300, 80}}, .label = "Quit", .color = kClose, .fontSize = 30},
                        mm, "QuitGame");
  Button& iosMore = button({.ui = {.name = "IosMoreGamesButton", .parent = &mainScreen, .anchor = {0.5f, 0}, .position = {0, 40}, .size = {300, 80}, .active = false},
                            .label = "More Games",
                            .color = kPlain,
                            .fontSize = 30},
                           mm, "OpenMoreLink");
  mm->android_Btns = {&more.gameObject(), &quit.gameObject()};
  mm->ios_Btns = {&iosMore.gameObject()};

  // The carousels: each screen carries its animator and component; the stages and coin panels
  // stand outside it.
  auto skinScreen = screen<game::PlayerSelection>(ui, "PlayerSelection", "Skins", &mainScreen, mm, skinNames);
  game::PlayerSelection* ps = skinScreen.carousel;
  ps->CoinsPanel = &coinPanel(ui, "CoinsPanel", mm, ps);
  ps->ObjectHolder = skins.holder;
  ps->player = skins.player;
  ps->MenuCharacter = &menuCat;
  ps->CatMat = catMat;
  ps->totalMaterials = skinTextures;
  ps->allParticles = catParticles;
  ps->CatModels = catModels;
  ps->selectButton = skinScreen.select;
  opens(skinsButton, &mainScreen, skinScreen.root, mm);

  auto showelScreen = screen<game::ShowelSelection>(ui, "ShowelSelection", "Shovels", &mainScreen, mm, showelNames);
  game::ShowelSelection* ss = showelScreen.carousel;
  ss->ObjectHolder = showels.holder;
  ss->coinsHolder = &coinPanel(ui, "coinsHolder", mm, ss);
  ss->player = showels.player;
  ss->MenuCharacter = &menuCat;
  ss->allParticles = showelParticles;
  ss->ShowelModels = showelModels;
  ss->selectButton = showelScreen.select;
  opens(showelsButton, &mainScreen, showelScreen.root, mm);

  // The menu's own rating panel.
  RatePanelParts rate = buildRatePanel(ui);
  rateButton.onClick.add(mm, "PlayPopSound");
  rateButton.onClick.addSetActive(rate.root, true);

  // The notice and the loading screen draw over everything; the loading screen takes every
  // click while it is shown.
  Panel notice = panel({.name = "ConnectionPanel", .parent = &ui, .cardSize = {1000, 420}, .title = "No Internet Connection"});
  text({.ui = {.name = "Message", .parent = notice.card, .anchor = {0.5f, 0.5f}, .position = {0, 10}, .size = {900, 100}},
        .text = "Connect to the internet for rewarded coins.",
        .fontSize = 36});
  Button& ok = button({.ui = {.name = "OkButton", .parent = notice.card, .anchor = {0.5f, 0}, .position = {0, 40}, .size = {300, 90}}, .label = "OK", .color = kGo});
  ok.onClick.addSetActive(notice.root, false);
  mm->ConnectionPanel = notice.root;

  Panel loading = panel({.name = "LoadingPanel", .parent = &ui, .cardSize = {1000, 260}, .title = "Loading...", .backdrop = {0, 0, 0, 0.9f}});
  mm->LoadingPanel = loading.root;
  image({.ui = {.name = "LoadingBack", .parent = loading.card, .anchor = {0.5f, 0}, .position = {0, 50}, .size = {900, 50}}, .color = kBarBack});
  mm->LoadingFill = &image({.ui = {.name = "LoadingFill", .parent = loading.card, .anchor = {0.5f, 0}, .position = {0, 55}, .size = {890, 40}},
                            .color = kGold,
                            .filled = true,
                            .fill = 0});
}

}  // namespace tarn::scenes
