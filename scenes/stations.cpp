#include "scenes/stations.h"

#include <algorithm>
#include <memory>
#include <string>

#include "assets/catalogue.h"
#include "assets/icons.h"
#include "assets/meshes.h"
#include "platform/log.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/trigger_checker.h"
#include "platform/anim.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/builders.h"

namespace tarn::scenes {

using game::GameManager;
using game::PlayerDetection;
using game::TriggerChecker;
using game::TriggerType;
namespace cat = assets::catalogue;

namespace {

constexpr Color kBarBack{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color kGold{1.0f, 0.78f, 0.2f, 1};
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
constexpr Color kSoda{0.8f, 0.15f, 0.2f, 1};
constexpr Color kUpgrade{0.3f, 0.75f, 0.4f, 1};
constexpr Color kSell{0.35f, 0.55f, 0.75f, 1};
constexpr Color kStamina{0.35f, 0.9f, 0.35f, 1};
constexpr Color kHand{1, 1, 1, 0.9f};
constexpr Color kShovelTint{0.85f, 0.66f, 0.17f, 1};

// Returns the first object of that name. at(0), unlike [0], throws on an empty list rather than
// yielding a bad reference.
GameObject& need(const std::string& name) {
  auto found = Objects::FindByName(name);
  if (found.empty()) programmingError("stations: the scene has no object named '" + name + "'");
  return *found.at(0);
}

template <class T>
T& needOfType(const char* what) {
  T* c = FindObjectOfType<T>(true);
  if (!c) programmingError(std::string("stations: the scene has no ") + what);
  return *c;
}

/// The content card of one of the play scene's panels.
GameObject& cardOf(const ObjRef& panel, const char* what) {
  // A null panel and a panel without a child named Card end in the same message, which `what`
  // completes.
  GameObject* root = panel.get();
  GameObject* card = root ? root->findChild("Card") : nullptr;
  if (!card) programmingError(std::string("stations: the play scene has no card in its ") + what);
  return *card;
}

/// A sign on a post over a station, readable from every side: its word on each of the four sides
/// of a board standing above the station's top.
void sign(GameObject& station, const char* name, const char* word, Color board) {
  auto* box = station.GetComponent<BoxCollider>();
  const Vec3 size = box ? box->size : Vec3{1, 2, 1};
  const float width = std::clamp(std::max(size.x, size.z) * 0.9f, 1.4f, 3.2f);
  auto mat = std::make_shared<Material>(name, "Unlit");
  mat->setMainTexture(assets::icon::sign(name, word, board, Color{1, 1, 1, 1}));
  const Vec3 boardSize{width, width / 4, width};
  GameObject& o = object({.name = name, .parent = &station, .position = {0, size.y * 0.5f + 0.25f + boardSize.y * 0.5f, 0}});
  auto* r = o.AddComponent<MeshRenderer>();
  r->mesh = assets::signBoard(boardSize);
  r->material = mat;
}

// Turns an object that the world already placed into a trigger of the given kind; it must exist
// under that name.
void zone(const char* name, TriggerType type) { need(name).AddComponent<TriggerChecker>()->type = type; }

/// A station button shown by its zone, with its hint hand above it pointing down; both start
/// hidden. The three sit in a row between the stick and the jet button, so they never cover
/// another control even where two zones would meet.
Button& stationButton(GameObject* parent, const char* name, const char* label, Color color, float x, ObjRef& btn,
                      ObjRef& hand, const char* handName) {
  Button& b = button({.ui = {.name = name, .parent = parent, .anchor = {0.5f, 0}, .position = {x, 230}, .size = {220, 120}, .active = false},
                      .label = label,
                      .color = color,
                      .fontSize = 38});
  btn = &b.gameObject();
  hand = &image({.ui = {.name = handName, .parent = parent, .anchor = {0.5f, 0}, .position = {x + 60, 356}, .size = {84, 84}, .active = false},
                 .color = kHand,
                 .sprite = std::string(assets::icon::Hand),
                 .raycastTarget = false})
              .gameObject();
  return b;
}

/// One row of the upgrade panel: name, bar, preview, price and the buy button.
struct TrackRow {
  const char* title;
  const char* key;  // names the row's objects
  // Pointers to members let a row say which GameManager field receives a control: gm.*r.bar in the
  // loop below writes ShowelFillBar for the first row and JetFillBar for the last.
  Ref<Image> GameManager::*bar;
  Ref<Text> GameManager::*preview;
  Ref<Text> GameManager::*price;
  const char* operation;
};

void upgradePanel(GameManager& gm) {
  GameObject& card = cardOf(gm.UpgradePanel, "upgrade panel");
  const TrackRow rows[] = {
      {"Shovel", "showel", &GameManager::ShowelFillBar, &GameManager::showel_Txt, &GameManager::showel_CoinsTxt, "UpgradeShowel"},
      {"Inventory", "Inventory", &GameManager::InventoryFillBar, &GameManager::Inventory_Txt, &GameManager::Inventory_CoinsTxt,
       "UpgradeInventory"},
      {"Stamina", "stamina", &GameManager::StaminaFillBar, &GameManager::stamina_Txt, &GameManager::stamina_CoinsTxt, "UpgradeStamina"},
      {"Jet", "jet", &GameManager::JetFillBar, &GameManager::jet_Txt, &GameManager::jet_CoinsTxt, "UpgradeJet"},
  };
  // These two arrays run parallel to `rows`, so a row added, removed or moved needs the same
  // change here, and a new count needs a new loop bound.
  const char* barNames[] = {"ShowelFillBar", "InventoryFillBar", "StaminaFillBar", "JetFillBar"};
  const char* buttonNames[] = {"UpgradeShowelButton", "UpgradeInventoryButton", "UpgradeStaminaButton", "UpgradeJetButton"};
  // Rows are 130 apart, at -150, -280, -410 and -540 from the card's top.
  float y = -150;
  for (int i = 0; i < 4; ++i) {
    const TrackRow& r = rows[i];
    const std::string key = r.key;
    text({.ui = {.name = std::string(r.title) + "Label", .parent = &card, .anchor = {0, 1}, .position = {40, y}, .size = {220, 70}},
          .text = r.title,
          .alignment = TextAnchor::MiddleLeft});
    Image& back = image({.ui = {.name = std::string(barNames[i]) + "Back", .parent = &card, .anchor = {0, 1}, .position = {270, y - 12}, .size = {260, 46}},
                         .color = kBarBack,
                         .raycastTarget = false});
    gm.*r.bar = &image({.ui = {.name = barNames[i], .parent = &back.gameObject(), .stretch = true, .inset = 4},
                        .color = kUpgrade,
                        .filled = true,
                        .fill = 0,
                        .raycastTarget = false});
    gm.*r.preview = &text({.ui = {.name = key + "_Txt", .parent = &card, .anchor = {0, 1}, .position = {550, y}, .size = {230, 70}},
                           .fontSize = 32});
    gm.*r.price = &text({.ui = {.name = key + "_CoinsTxt", .parent = &card, .anchor = {0, 1}, .position = {780, y}, .size = {120, 70}},
                         .fontSize = 34,
                         .color = kGold});
    button({.ui = {.name = buttonNames[i], .parent = &card, .anchor = {1, 1}, .position = {-30, y - 5}, .size = {160, 80}},
            .label = "Buy",
            .color = kGo},
           &gm, r.operation);
    y -= 130;
  }
}

Color skinColor(int i) {
  TextureRef t = cat::skinTexture(i);
  // Takes the first pixel as a sample of the whole skin and makes it opaque; bytes 255, 128, 0
  // become about 1, 0.5, 0. A missing texture, or one with fewer than four bytes, gives white.
  if (!t || t->rgba.size() < 4) return Color::white();
  return {t->rgba[0] / 255.0f, t->rgba[1] / 255.0f, t->rgba[2] / 255.0f, 1};
}

/// A panel of item buttons in rows of three, each selecting its index, and the change button.
template <class Label, class Tint>
void choicePanel(GameManager& gm, const ObjRef& panel, const char* what, int count, const char* buttonPrefix,
                 const char* selectOperation, const char* changeName, const char* changeOperation, ObjRef& changeBtn,
                 Label label, Tint tint) {
  GameObject& card = cardOf(panel, what);
  for (int i = 0; i < count; ++i) {
    // Remainder and integer division turn the index into a cell of three columns: item 4 is column
    // 1, row 1, so x = -330 + 330 = 0 and y = 130 - 170 = -40.
    const float x = -330.0f + float(i % 3) * 330.0f, y = 130.0f - float(i / 3) * 170.0f;
    button({.ui = {.name = buttonPrefix + std::to_string(i), .parent = &card, .position = {x, y}, .size = {300, 140}},
            .label = std::string(label(i)),
            .color = tint(i),
            .fontSize = 32},
           &gm, selectOperation, i);
  }
  // Starts hidden; the manager can show it through the reference written to changeBtn.
  changeBtn = &button({.ui = {.name = changeName, .parent = &card, .anchor = {0.5f, 0}, .position = {0, 40}, .size = {360, 100}, .active = false},
                       .label = "Change",
                       .color = kGo},
                      &gm, changeOperation)
                   .gameObject();
}

}  // namespace

void buildStations() {
  auto& gm = needOfType<GameManager>("play scene manager");
  auto& pd = needOfType<PlayerDetection>("player");

  // The zones the world laid out.
  zone("StoreZone", TriggerType::Sell);
  zone("VendingZone", TriggerType::Energy);
  zone("UpgradeZone", TriggerType::Upgrade);

  // The store's screen lights up on its front while the player stands in the sell zone.
  GameObject& store = need("Store");
  auto* storeBox = store.GetComponent<BoxCollider>();
  const Vec3 storeSize = storeBox ? storeBox->size : Vec3{2, 2.5f, 2};
  GameObject& screen = object({.name = "pc_Screen", .parent = &store, .position = {0, storeSize.y * 0.1f, -storeSize.z * 0.5f - 0.03f}, .active = false});
  auto* screenRenderer = screen.AddComponent<MeshRenderer>();
  screenRenderer->mesh = assets::box({storeSize.x * 0.6f, storeSize.y * 0.35f, 0.04f});
  auto screenMat = std::make_shared<Material>("pc_Screen", "Unlit");
  screenMat->color = {0.3f, 0.95f, 1.0f, 1};
  screenRenderer->material = screenMat;
  pd.pc_Screen = &screen;

  // The station buttons and hint hands with the player's controls; the stamina bar over play.
  GameObject* controls = gm.PlayerControlls.get();
  if (!controls) programmingError("stations: the play scene has no player controls");
  Button& soda = stationButton(controls, "SodaBtn", "Drink", kSoda, -240, pd.SodaBtn, pd.Soda_Hand, "Soda_Hand");
  soda.onClick.add(&pd, "EnergyDrink");
  Button& upgrade = stationButton(controls, "UpgradeBtn", "Upgrade", kUpgrade, 0, pd.UpgradeBtn, pd.Upgrade_Hand, "Upgrade_Hand");
  upgrade.onClick.add(&pd, "Upgrade");
  upgrade.onClick.add(&gm, "ShowUpgradePanel", true);
  // The sell button opens the sell panel, whose own button makes the sale.
  Button& sell = stationButton(controls, "ItemSellBtn", "Sell", kSell, 240, pd.ItemSellBtn, pd.Sell_Hand, "Sell_Hand");
  sell.onClick.add(&pd, "SellItems");
  sell.onClick.add(&gm, "ShowSellPanel", true);

  // Every hint hand wears the same picture, the pick-up button's too.
  if (GameObject* pickHand = pd.Pick_Hand.get())
    if (auto* img = pickHand->GetComponent<Image>()) {
      img->sprite = std::string(assets::icon::Hand);
      img->color = kHand;
    }
  sign(store, "StoreSign", "STORE", kSell);
  sign(need("VendingMachine"), "VendingSign", "ENERGY", kSoda);
  sign(need("UpgradeStation"), "UpgradeSign", "UPGRADE", kUpgrade);

  GameObject& ui = need("Canvas");
  Image& staminaBack = image({.ui = {.name = "StaminaBar", .parent = &ui, .anchor = {0.5f, 1}, .position = {0, -100}, .size = {520, 40}, .active = false},
                              .color = kBarBack,
                              .raycastTarget = false});
  pd.StaminaBar = &staminaBack.gameObject();
  pd.StaminaFill = &image({.ui = {.name = "StaminaFill", .parent = &staminaBack.gameObject(), .stretch = true, .inset = 4},
                           .color = kStamina,
                           .filled = true,
                           .fill = 0,
                           .raycastTarget = false});

  upgradePanel(gm);

  // The cat wears the running game's shared material, so the menu's skin comes along; the skins
  // panel retextures it for the rest of the scene.
  gm.PlayerMat = cat::catMaterial();
  gm.PlayerTex.clear();
  for (int i = 0; i < cat::skinCount(); ++i) gm.PlayerTex.push_back(cat::skinTexture(i));
  gm.SelectedTex = 0;
  if (GameObject* catModel = pd.gameObject().findChild("CatModel"))
    if (auto* r = catModel->GetComponent<MeshRenderer>()) r->material = gm.PlayerMat;
  choicePanel(gm, gm.SkinsPanel, "skins panel", cat::skinCount(), "SkinButton", "SelectPlayerSkin", "changeSkinBtn",
              "ChangePlayerSkin", gm.changeSkinBtn, cat::skinName, skinColor);

  // Every shovel model in the cat's paw, in the catalogue's order; start-up shows the menu's.
  Animator* toolAnim = pd.ToolAnim.get();
  if (!toolAnim) programmingError("stations: the player has no shovel");
  GameObject& tool = toolAnim->gameObject();
  // The world's stand-in shovel gives way to the catalogue's models.
  if (GameObject* standIn = tool.findChild("ShowelModel")) standIn->SetActive(false);
  GameObject& holder = object({.name = "PlayerShowels", .parent = &tool, .position = {-0.2f, 0.05f, 0.75f}, .eulerAngles = {-55, 0, -15}});
  holder.transform().localScale = Vec3::one() * 0.55f;
  gm.PlayerShowels.clear();
  for (int i = 0; i < cat::shovelCount(); ++i) {
    GameObject* model = cat::buildShovel(i, &holder);
    model->SetActive(false);
    gm.PlayerShowels.push_back(model);
  }
  choicePanel(gm, gm.ShowelsPanel, "shovels panel", cat::shovelCount(), "ShowelButton", "SelectShowel", "changeShowelBtn",
              "ChangeShowel", gm.changeShowelBtn, cat::shovelName, [](int) { return kShovelTint; });
}

}  // namespace tarn::scenes
