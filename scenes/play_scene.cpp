#include "scenes/play_scene.h"

#include <memory>

#include "assets/icons.h"
#include "assets/sounds.h"
#include "play/game_manager.h"
#include "play/tutorial.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "scenes/builders.h"
#include "scenes/guided_play.h"
#include "scenes/popups.h"
#include "scenes/powerups.h"
#include "scenes/rate_panel.h"
#include "scenes/stations.h"
#include "scenes/worlds/backyard.h"

namespace tarn::scenes {

using game::GameManager;
using game::Tutorial;

namespace {

// Shared by the coin icon, the sell totals, the coin particles and the loading fill, so a change
// here recolours them all.
constexpr Color kGold{1.0f, 0.78f, 0.2f, 1};
constexpr Color kEnergy{0.35f, 0.9f, 0.35f, 1};
constexpr Color kBag{0.35f, 0.7f, 1.0f, 1};
// Backs the two top bars and the loading bar; the alpha of 0.8 lets a little of what lies behind
// show through.
constexpr Color kBarBack{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color kClose{0.75f, 0.25f, 0.25f, 1};
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};


/// A bar: a dark back with a filled image over it; the filled image is returned.
Image& bar(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 position, Color color, const std::string& label) {
  // Only the back has a place and a size of its own; fill and label stretch over it, so moving or
  // resizing a bar means changing this image alone.
  Image& back = image({.ui = {.name = name + "Back", .parent = parent, .anchor = anchor, .position = position, .size = {420, 44}},
                       .color = kBarBack,
                       .raycastTarget = false});
  // The inset of 4 leaves a dark rim: inside the 420 by 44 back the fill measures 412 by 36.
  Image& fill = image({.ui = {.name = name, .parent = &back.gameObject(), .stretch = true, .inset = 4},
                       .color = color,
                       .filled = true,
                       .raycastTarget = false});
  // Created after the fill so that the text draws on top of it and stays readable when the bar is
  // full.
  text({.ui = {.name = name + "Label", .parent = &back.gameObject(), .stretch = true}, .text = label, .fontSize = 28});
  return fill;
}

// Passes false to the same operation that a side button calls with true, so one manager method
// both opens and closes a panel. The operation is plain text: after renaming the method, the
// compiler will not point out a string left behind here.
Button& closeButton(GameObject* card, GameManager* gm, const char* operation) {
  return button({.ui = {.name = "CloseButton", .parent = card, .anchor = {1, 1}, .position = {-16, -16}, .size = {90, 90}},
                 .label = "X",
                 .color = kClose},
                gm, operation, false);
}

// Builds one line per ore from a table, then the sum and the sell button at the foot of the card.
// Content is parented to the card, while the manager receives the root, which holds the whole
// panel.
void sellPanel(GameObject* canvasObj, GameManager* gm) {
  Panel p = panel({.name = "SellPanel", .parent = canvasObj, .cardSize = {1000, 860}, .title = "Sell Gems"});
  gm->SellPanel = p.root;
  struct Row {
    const char* ore;
    // Pointers to members let each table row say which manager field its text belongs to, so one
    // loop can fill all the fields.
    Ref<Text> GameManager::*count;
    Ref<Text> GameManager::*total;
  };
  const Row rows[] = {
      {"Iron", &GameManager::CounterTextIron, &GameManager::TotalTxtIron},
      {"Silver", &GameManager::CounterTextSilver, &GameManager::TotalTxtSilver},
      {"Coal", &GameManager::CounterTextCoal, &GameManager::TotalTxtCoal},
      {"Copper", &GameManager::CounterTextCopper, &GameManager::TotalTxtCopper},
      {"Gold", &GameManager::CounterTextGold, &GameManager::TotalTxtGold},
      {"Diamond", &GameManager::CounterTextDiamond, &GameManager::TotalTxtDiamond},
      {"Platinum", &GameManager::CounterTextPlatinum, &GameManager::TotalTxtPlatinum},
  };
  // Rows go down in steps of 80 with a height of 70, leaving gaps of 10: Iron sits at -130, Silver
  // at -210 and the seventh, Platinum, at -610. A further ore needs a check against the total and
  // button at the foot, or a taller card.
  float y = -130;
  for (const Row& r : rows) {
    // A std::string is needed for the concatenations below, since two C strings cannot be added.
    // "Iron" gives IronLabel, CounterTextIron and TotalTxtIron.
    const std::string ore = r.ore;
    text({.ui = {.name = ore + "Label", .parent = p.card, .anchor = {0, 1}, .position = {60, y}, .size = {260, 70}},
          .text = ore,
          .alignment = TextAnchor::MiddleLeft});
    // The dot binds tighter than ->*, so this reads the member pointer out of the row first and
    // then assigns that field of the manager.
    gm->*r.count = &text({.ui = {.name = "CounterText" + ore, .parent = p.card, .anchor = {0, 1}, .position = {340, y}, .size = {300, 70}},
                          .text = "0 x $0",
                          .alignment = TextAnchor::MiddleLeft});
    gm->*r.total = &text({.ui = {.name = "TotalTxt" + ore, .parent = p.card, .anchor = {1, 1}, .position = {-60, y}, .size = {240, 70}},
                          .text = "$0",
                          .color = kGold,
                          .alignment = TextAnchor::MiddleRight});
    y -= 80;
  }
  gm->GrandTotal = &text({.ui = {.name = "GrandTotal", .parent = p.card, .anchor = {0.5f, 0}, .position = {-200, 40}, .size = {400, 90}},
                          .text = "$0",
                          .fontSize = 54,
                          .color = kGold});
  // Centred 220 to the right and 300 wide, it spans 70 to 370, clear of the total, which spans
  // -400 to 0.
  button({.ui = {.name = "SelGemsButton", .parent = p.card, .anchor = {0.5f, 0}, .position = {220, 40}, .size = {300, 100}},
          .label = "Sell",
          .color = kGo},
         gm, "SelGems");
  closeButton(p.card, gm, "ShowSellPanel");
}

void pausePanel(GameObject* canvasObj, GameManager* gm) {
  Panel p = panel({.name = "PausePanel", .parent = canvasObj, .cardSize = {900, 900}, .title = "Paused"});
  gm->PausePanel = p.root;
  struct Entry {
    const char* name;
    const char* label;
    const char* operation;
  };
  const Entry entries[] = {
      {"ResumeButton", "Resume", "ResumeGameBtn"}, {"RetryButton", "Retry", "RetryGameBtn"},
      {"HomeButton", "Home", "HomeBtn"},           {"BackyardButton", "Backyard", "BackyardMode"},
      {"CaveButton", "Cave", "CaveMode"},          {"QuitButton", "Quit", "QuitGame"},
  };
  float y = -130;
  for (const Entry& e : entries) {
    button({.ui = {.name = e.name, .parent = p.card, .anchor = {0.5f, 1}, .position = {0, y}, .size = {520, 90}}, .label = e.label},
           gm, e.operation);
    y -= 105;
  }
  button({.ui = {.name = "MoreGamesButton", .parent = p.card, .anchor = {0.5f, 0}, .position = {0, 40}, .size = {520, 80}},
          .label = "More Games",
          .fontSize = 30},
         gm, "OpenURL", std::string(kMoreGamesUrl));
}

/// A panel whose content comes with a later part of the game; for now its title and close button.
GameObject* simplePanel(GameObject* canvasObj, GameManager* gm, const char* name, const char* title, const char* closeOperation) {
  Panel p = panel({.name = name, .parent = canvasObj, .title = title});
  // A null operation gives a panel without a close button.
  if (closeOperation) closeButton(p.card, gm, closeOperation);
  return p.root;
}

}  // namespace

void buildPlayScene(const PlaySceneValues& values, const PlaySceneLook& look) {
  // The look: sky, light and camera.
  auto sky = std::make_shared<Material>(look.skyName, "Skybox");
  sky->color = look.skyColor;
  sky->SetFloat("_Rotation", 0);
  auto* settings = object({.name = "RenderSettings"}).AddComponent<RenderSettings>();
  settings->skyboxMaterial = sky;
  settings->ambientLight = look.ambient;
  settings->fog = look.fog;
  settings->fogColor = look.fogColor;
  settings->fogDensity = look.fogDensity;
  object({.name = "Main Camera", .position = {0, 2, -6}, .tag = "MainCamera"}).AddComponent<Camera>();

  // The tutorial before the manager, so that it starts first (see tutorialObject).
  Tutorial* tutorial = &tutorialObject();
  auto* gm = object({.name = "GameManager"}).AddComponent<GameManager>();
  gm->Energy = values.Energy;
  gm->TotalEnergy = values.TotalEnergy;
  gm->GemsCollect = values.GemsCollect;
  gm->TotalGems = values.TotalGems;

  // Sound: one source for the one-shots, one for the dig thud that restarts with every stroke.
  gm->BtnAudioSource = object({.name = "BtnAudioSource"}).AddComponent<AudioSource>();
  auto* dig = object({.name = "DigAudioSource"}).AddComponent<AudioSource>();
  dig->clip = clip(assets::sound::Dig);
  gm->DigAudioSource = dig;
  gm->ItenGrab = clip(assets::sound::Grab);
  gm->PopUpFx = clip(assets::sound::Pop);
  gm->PopBackFx = clip(assets::sound::PopBack);
  gm->ThrowFx = clip(assets::sound::Throw);
  gm->chargeFx = clip(assets::sound::Charge);
  gm->Jump = clip(assets::sound::Jump);
  gm->alertSound = clip(assets::sound::Alert);
  gm->upgradeFx = clip(assets::sound::Upgrade);
  gm->gemSound = clip(assets::sound::Gem);
  gm->EnergySound = clip(assets::sound::Energy);
  gm->CoinsSound = clip(assets::sound::Coin);

  // The effects are shown by the economy and hide themselves 3 s later.
  GameObject& coinsFx = object({.name = "CoinsParticles", .position = {0, 1.5f, -3}, .active = false});
  auto* coinsPs = coinsFx.AddComponent<ParticleSystem>();
  coinsPs->burst = 30;
  coinsPs->startColor = kGold;
  coinsPs->gravity = 4;
  coinsPs->startSpeed = 4;
  gm->CoinsParticles = &coinsFx;
  GameObject& energyFx = object({.name = "EnergyParticle", .position = {0, 1.5f, -3}, .active = false});
  auto* energyPs = energyFx.AddComponent<ParticleSystem>();
  energyPs->burst = 30;
  energyPs->startColor = kEnergy;
  energyPs->startSpeed = 3;
  gm->EnergyParticle = &energyFx;

  // The tutorial's own object carries the component and the step panels; start-up hides it once
  // the guided first play has ended, while the banner and the controls (on the canvas) keep working.
  gm->TutorialObject = &tutorial->gameObject();

  GameObject& ui = canvas("Canvas");

  // The on-screen player controls; the dig, jet and pick-up controls join them with the player.
  gm->PlayerControlls = &uiObject({.name = "PlayerControlls", .parent = &ui, .stretch = true});

  // Top bar: coins, energy, inventory.
  assets::icon::registerAll();
  image({.ui = {.name = "CoinIcon", .parent = &ui, .anchor = {0, 1}, .position = {30, -30}, .size = {70, 70}},
         .sprite = std::string(assets::icon::Coin),
         .raycastTarget = false});
  gm->CoinsCounter = &text({.ui = {.name = "CoinsCounter", .parent = &ui, .anchor = {0, 1}, .position = {115, -30}, .size = {300, 70}},
                            .text = "0",
                            .fontSize = 52,
                            .alignment = TextAnchor::MiddleLeft});
  gm->EnergyFillBar = &bar("EnergyFillBar", &ui, {0.5f, 1}, {-240, -40}, kEnergy, "Energy");
  gm->GemsFillBar = &bar("GemsFillBar", &ui, {0.5f, 1}, {240, -40}, kBag, "Bag");

  // Right-hand buttons.
  struct Side {
    const char* name;
    const char* label;
    const char* operation;
    Value argument;
  };
  const Side side[] = {
      {"PauseButton", "II", "ShowPausePanel", true},     {"SkinsButton", "Skins", "ShowSkinsPanel", true},
      {"ShowelsButton", "Shovels", "ShowShowelsPanel", true}, {"UpgradeButton", "Upgrade", "ShowUpgradePanel", true},
      {"SellPanelButton", "Bag", "ShowSellPanel", true}, {"RewardedCoinsButton", "+100", "ShowRewardedCoins", {}},
  };
  // Narrow enough to end short of the pick-up button's column, short enough to end above it.
  float y = -24;
  for (const Side& s : side) {
    button({.ui = {.name = s.name, .parent = &ui, .anchor = {1, 1}, .position = {-20, y}, .size = {170, 84}}, .label = s.label, .fontSize = 30},
           gm, s.operation, s.argument);
    y -= 94;
  }

  // Panels, in drawing order: the loading screen and the banner draw over everything.
  pausePanel(&ui, gm);
  gm->SkinsPanel = simplePanel(&ui, gm, "SkinsPanel", "Skins", "ShowSkinsPanel");
  gm->ShowelsPanel = simplePanel(&ui, gm, "ShowelsPanel", "Shovels", "ShowShowelsPanel");
  gm->UpgradePanel = simplePanel(&ui, gm, "UpgradePanel", "Upgrades", "ShowUpgradePanel");
  sellPanel(&ui, gm);
  gm->boosterPanel = simplePanel(&ui, gm, "boosterPanel", "Boosters", "ShowBoosterPanel");
  gm->RatePanel = buildRatePanel(ui).root;

  Panel loading = panel({.name = "LoadingPanel", .parent = &ui, .cardSize = {1000, 260}, .title = "Loading...", .backdrop = {0, 0, 0, 0.9f}});
  gm->LoadingPanel = loading.root;
  image({.ui = {.name = "LoadingBack", .parent = loading.card, .anchor = {0.5f, 0}, .position = {0, 50}, .size = {900, 50}}, .color = kBarBack});
  gm->LoadingFill = &image({.ui = {.name = "LoadingFill", .parent = loading.card, .anchor = {0.5f, 0}, .position = {0, 55}, .size = {890, 40}},
                            .color = kGold,
                            .filled = true,
                            .fill = 0});

  Image& banner = image({.ui = {.name = "TutorialPanel", .parent = &ui, .anchor = {0.5f, 1}, .position = {0, -150}, .size = {1200, 110}, .active = false},
                         .color = {0, 0, 0, 0.7f},
                         .raycastTarget = false});
  tutorial->TutorialPanel = &banner.gameObject();
  tutorial->TutorialTxt = &text({.ui = {.name = "TutorialTxt", .parent = &banner.gameObject(), .stretch = true, .inset = 10}, .fontSize = 44});
}

void buildBackyard() {
  buildPlayScene({}, {.skyName = "BackyardSky"});
  // The worlds:: qualifier is essential: a plain buildBackyard() would name this very function and
  // recurse without end. The same holds for the cave.
  worlds::buildBackyard();
  buildStations();
  buildPowerups();
  buildPopups();
  buildGuidedPlay();
}

// Overrides every field of the look for a dark, foggy scene, but keeps the same starting values
// for the manager as the backyard.
void buildCave() {
  buildPlayScene({}, {.skyName = "CaveSky",
                      .skyColor = {0.12f, 0.1f, 0.14f, 1},
                      .ambient = {0.3f, 0.28f, 0.32f, 1},
                      .fog = true,
                      .fogColor = {0.08f, 0.07f, 0.1f, 1},
                      .fogDensity = 0.04f});
  worlds::buildCave();
  buildStations();
  buildPowerups();
  buildPopups();
  buildGuidedPlay();
}

}  // namespace tarn::scenes
