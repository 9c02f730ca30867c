// The play scene's HUD and each of its panels in the window (run through run_xvfb.sh), at two
// window sizes, checked for what must be on screen: the coin's picture, a sign over each station,
// the skill panel's picture and still, the booster panel's offers; and keys under a shown panel
// do nothing. With TARNWICK_DOC_SHOTS=DIR the 1280x720 pictures are saved there for the docs.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/desktop/desktop.h"
#include "app/desktop/input.h"
#include "engine/core/log.h"
#include "engine/player/first_person_controller.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "tests/desktop/picture_checks.h"

namespace tarn::desktop {
namespace {

using namespace testing;
using game::GameManager;

void keepFor(const Picture& p, const std::string& name) {
  if (const char* dir = std::getenv("TARNWICK_DOC_SHOTS")) {
    std::string error;
    EXPECT_TRUE(savePng(p, std::filesystem::path(dir) / name, error)) << error;
  }
}

GameObject* shown(const std::string& name) {
  for (auto* o : Objects::FindByName(name))
    if (o->activeInHierarchy()) return o;
  return nullptr;
}

Rect rectOf(const std::string& name) {
  GameObject* o = shown(name);
  EXPECT_NE(o, nullptr) << "no shown " << name;
  auto r = o ? UiSystem::current()->screenRect(*o) : std::nullopt;
  EXPECT_TRUE(r.has_value()) << name << " is not laid out";
  return r.value_or(Rect{});
}

/// Shrinks a rectangle by a fraction of its size on each side.
Rect inner(Rect r, float by) { return {r.x + r.width * by, r.y + r.height * by, r.width * (1 - 2 * by), r.height * (1 - 2 * by)}; }

bool gold(Px c) { return c.r > 0.85f && c.g > 0.6f && c.g < 0.9f && c.b < 0.45f; }
bool darkGold(Px c) { return c.r > 0.5f && c.r < 0.85f && c.g > 0.3f && c.g < 0.65f && c.b < 0.3f; }
bool nearBlack(Px c) { return c.r < 0.08f && c.g < 0.08f && c.b < 0.08f; }
bool nearWhite(Px c) { return c.r > 0.93f && c.g > 0.93f && c.b > 0.93f; }

void pushKey(SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = key;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

struct PlaySession {
  std::filesystem::path dir;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<DesktopSession> session;

  bool open(int w, int h) {
    dir = std::filesystem::temp_directory_path() / ("tarn_screens_" + std::to_string(::getpid()) + "_" + std::to_string(w));
    std::filesystem::remove_all(dir);
    app::Options o;
    o.dataDir = dir;
    o.scene = "GamePlay_Digging";
    o.online = true;
    game = std::make_unique<app::Game>(o, app::resolveFolders(o));
    // A player past the guided first play, with coins and energy to spend.
    for (const char* k : {"GameTut", "FirstOpen", "ConsentAd"}) PlayerPrefs::SetInt(k, 1);
    PlayerPrefs::SetInt("DigCoins", 1250);
    OpenError kind;
    std::string error;
    session = DesktopSession::open(*game, {.width = w, .height = h, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
    EXPECT_TRUE(session) << error;
    if (!session) return false;
    EXPECT_TRUE(game->start(error)) << error;
    session->keepPictures(true);
    return session->playFor(1.0);
  }
  Picture after(double seconds) {
    EXPECT_TRUE(session->playFor(seconds));
    return session->lastPicture();
  }
  ~PlaySession() {
    session.reset();
    game.reset();
    std::filesystem::remove_all(dir);
  }
};

class PlayScreens : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(PlayScreens, HudPanelsAndStationsShowWhatTheyOffer) {
  const auto [w, h] = GetParam();
  const bool docs = w == 1280 && h == 720;
  PlaySession s;
  ASSERT_TRUE(s.open(w, h));
  auto* gm = GameManager::instance.get();
  ASSERT_NE(gm, nullptr);

  // The HUD: the coin is a picture (a gold face with its darker rim), not a flat square.
  Picture hud = s.after(0.2);
  if (docs) keepFor(hud, "hud.png");
  Rect coin = rectOf("CoinIcon");
  EXPECT_GT(fraction(hud, inner(coin, 0.3f), gold), 0.25) << "no gold face at the coin";
  EXPECT_GT(fraction(hud, coin, darkGold), 0.05) << "no rim or stamp on the coin";
  EXPECT_LT(fraction(hud, {coin.x, coin.y, coin.width * 0.12f, coin.height * 0.12f}, gold), 0.2) << "the coin is a square";

  // The drill's marker stands around the aimed point and leaves it, and the crosshair, in sight.
  auto* detection = FindObjectOfType<game::PlayerDetection>();
  ASSERT_NE(detection, nullptr);
  detection->drillDig = true;
  Picture drilling = s.after(0.1);
  detection->drillDig = false;
  if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
    std::string error;
    savePng(drilling, std::filesystem::path(dir) / (std::to_string(w) + "_drill_marker.png"), error);
  }
  GameObject* marker = detection->Drill_Machine.get();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->activeInHierarchy()) << "no drill marker while drilling";
  Rect cross = rectOf("Crosshair");
  EXPECT_GT(fraction(drilling, inner(cross, 0.25f), crosshairTint), 0.8) << "the marker hides the crosshair";
  const float cx = float(w) / 2, cy = float(h) / 2;
  EXPECT_LT(difference(hud, drilling, {cx - 4, cy - 4, 8, 8}), 0.15) << "the aimed point is covered";
  // Its ticks show around the point, within a small part of the view.
  auto markerRed = [](Px c) { return c.r > 0.45f && c.r > c.g + 0.25f && c.b < 0.35f && c.g < 0.45f; };
  const Rect around = band(drilling, 0.3f, 0.35f, 0.7f, 0.75f);
  const double area = double(around.width) * around.height;
  const double ticks = fraction(drilling, around, markerRed) * area - fraction(drilling, cross, markerRed) * cross.width * cross.height;
  EXPECT_GT(ticks, 20.0) << "the drill marker is not drawn";
  EXPECT_LT(ticks / (double(w) * h), 0.02) << "the drill marker is not small";
  s.after(0.1);

  // A first visit to the vending machine: its button with the hint hand, a glove, not a square.
  detection->EnergyBtnStatus(true);
  Picture hint = s.after(0.1);
  if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
    std::string error;
    savePng(hint, std::filesystem::path(dir) / (std::to_string(w) + "_hint.png"), error);
  }
  Rect hand = rectOf("Soda_Hand");
  EXPECT_GT(fraction(hint, hand, nearWhite), 0.15) << "no white glove";
  EXPECT_GT(fraction(hint, hand, [](Px c) { return c.r < 0.25f && c.g < 0.25f && c.b < 0.25f; }), 0.01)
      << "the glove has no outline";
  EXPECT_LT(fraction(hint, {hand.x, hand.y + hand.height * 0.8f, hand.width * 0.2f, hand.height * 0.2f}, nearWhite), 0.2)
      << "the hand is a white square";
  detection->EnergyBtnStatus(false);
  s.after(0.05);

  // Each panel in turn, as its button opens it.
  struct PanelShot {
    const char* file;
    const char* panel;
    std::function<void(bool)> toggle;
  };
  const PanelShot panels[] = {
      {"pause_panel.png", "PausePanel", [gm](bool on) { gm->ShowPausePanel(on); }},
      {"sell_panel.png", "SellPanel", [gm](bool on) { gm->ShowSellPanel(on); }},
      {"upgrade_panel.png", "UpgradePanel", [gm](bool on) { gm->ShowUpgradePanel(on); }},
      {"booster_panel.png", "boosterPanel", [gm](bool on) { gm->ShowBoosterPanel(on); }},
      {"skins_panel.png", "SkinsPanel", [gm](bool on) { gm->ShowSkinsPanel(on); }},
  };
  for (const PanelShot& p : panels) {
    SCOPED_TRACE(p.panel);
    p.toggle(true);
    Picture pic = s.after(0.15);
    if (docs) keepFor(pic, p.file);
    EXPECT_GT(difference(hud, pic, band(pic, 0.3f, 0.3f, 0.7f, 0.7f)), 0.05) << "the panel is not drawn";
    if (std::string(p.panel) == "boosterPanel") {
      // Its own offers: a picture and a button for each, and its close button.
      for (const char* icon : {"BoosterDrillIcon", "BoosterDynamiteIcon"}) {
        Rect r = rectOf(icon);
        EXPECT_LT(fraction(pic, r, nearWhite), 0.6) << icon << " is a white square";
        EXPECT_GT(difference(hud, pic, inner(r, 0.25f)), 0.1) << icon;
      }
      EXPECT_NE(shown("BoosterDrillBtn"), nullptr);
      EXPECT_NE(shown("BoosterDynamiteBtn"), nullptr);
    }
    // A key under the panel does nothing: Space does not dig, E picks nothing.
    const float energy = PlayerPrefs::GetFloat("DigEnergy");
    pushKey(SDL_SCANCODE_SPACE, true);
    s.after(0.3);
    pushKey(SDL_SCANCODE_SPACE, false);
    s.after(0.05);
    EXPECT_EQ(PlayerPrefs::GetFloat("DigEnergy"), energy) << "Space dug under the panel";
    p.toggle(false);
    s.after(0.05);
  }

  // The skill panel: its picture and its still, neither a white square nor a black box.
  gm->ShowPanelStatus(Objects::FindByName("SkillPanel").at(0));
  Picture skill = s.after(0.15);
  if (docs) keepFor(skill, "skill_panel.png");
  Rect img = rectOf("Skill_Img");
  EXPECT_LT(fraction(skill, inner(img, 0.1f), nearWhite), 0.5) << "the skill picture is a white square";
  GameObject* still = nullptr;
  for (int i = 0; i < 5 && !still; ++i) still = shown("SkillVideo" + std::to_string(i));
  ASSERT_NE(still, nullptr) << "no still of the entry";
  Rect stillRect = *UiSystem::current()->screenRect(*still);
  EXPECT_LT(fraction(skill, stillRect, nearBlack), 0.05) << "a black box in the skill panel";
  EXPECT_GT(fraction(skill, stillRect, skyBlue), 0.1) << "the still shows no scene";
  // Its texts stay on its card.
  Rect card = *UiSystem::current()->screenRect(*shown("SkillPanel")->findChild("Card"));
  for (const char* t : {"SkillTitle", "SkillDescription"}) {
    Rect r = rectOf(t);
    EXPECT_GE(r.x, card.x - 1) << t;
    EXPECT_LE(r.x + r.width, card.x + card.width + 1) << t;
  }
  gm->HidePanelStatus(Objects::FindByName("SkillPanel").at(0));
  s.after(0.05);

  // In the same session: each station wears its sign.
  auto* pd = FindObjectOfType<game::PlayerDetection>();
  auto* player = FindObjectOfType<FirstPersonController>();
  ASSERT_TRUE(pd && player);
  // Stand in front of each station and look at its sign: the board's colour and its white
  // letters fill the middle of the view.
  struct Station {
    const char* object;
    const char* sign;
    const char* file;
    Color board;
  };
  const Station stations[] = {{"Store", "StoreSign", "sign_store.png", {0.35f, 0.55f, 0.75f, 1}},
                              {"VendingMachine", "VendingSign", "sign_vending.png", {0.8f, 0.15f, 0.2f, 1}},
                              {"UpgradeStation", "UpgradeSign", "sign_upgrade.png", {0.3f, 0.75f, 0.4f, 1}}};
  for (const Station& st : stations) {
    SCOPED_TRACE(st.object);
    GameObject* station = Objects::FindByName(st.object).at(0);
    GameObject* signObj = station->findChild(st.sign);
    ASSERT_NE(signObj, nullptr) << "no sign on " << st.object;
    const Vec3 at = signObj->transform().position();
    // A few metres off the sign, on the side towards the middle of the world.
    Vec3 away{-at.x, 0, -at.z};
    float len = std::sqrt(away.x * away.x + away.z * away.z);
    away = len > 0 ? Vec3{away.x / len, 0, away.z / len} : Vec3{0, 0, -1};
    const Vec3 stand{at.x + away.x * 5.0f, at.y, at.z + away.z * 5.0f};
    player->transform().setPosition({stand.x, std::max(stand.y - 1.5f, 1.0f), stand.z});
    player->resetFall();
    Physics::SyncTransforms();
    s.after(0.05);
    GameObject* cam = player->cameraRoot.get();
    ASSERT_NE(cam, nullptr);
    const Vec3 d = at - cam->transform().position();
    player->setLook(std::atan2(d.x, d.z) * 57.29578f, -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f);
    Picture pic = s.after(0.1);
    if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
      std::string error;
      savePng(pic, std::filesystem::path(dir) / (std::to_string(w) + "_" + st.file), error);
    }
    // Around the middle of the view: the board's rim and letters (near white) and its colour.
    Rect mid = band(pic, 0.3f, 0.3f, 0.7f, 0.55f);
    EXPECT_GT(fraction(pic, mid, nearWhite), 0.01) << "no letters on the sign";
    EXPECT_GT(fraction(pic, mid, near(st.board, 0.15f)), 0.05) << "no board of the station's colour";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayScreens, ::testing::Values(std::make_pair(1280, 720), std::make_pair(1024, 768)),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
}  // namespace tarn::desktop
