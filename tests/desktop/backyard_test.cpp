// The backyard as a player first sees it in the window (run through run_xvfb.sh): the real
// `tarnwick --screenshot`, checked for its content; and a dig stroke made with the keyboard,
// checked where it carved.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/desktop/desktop.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/ui_system.h"
#include "platform/prefs.h"
#include "tests/desktop/picture_checks.h"

namespace tarn::desktop {
namespace {

using namespace testing;

const char* kBackyard = "GamePlay_Digging";

std::filesystem::path tempDir(const std::string& what) {
  auto d = std::filesystem::temp_directory_path() / ("tarn_yard_" + what + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

/// Progress of a player past the guided first play, so the play controls are on screen.
const std::map<std::string, int> kSeed = {{"GameTut", 1}, {"FirstOpen", 1}, {"DigEnergy", 50}, {"ConsentAd", 1}};

/// Writes `kSeed` into the store of a data folder.
void seed(const std::filesystem::path& dir) {
  app::Options o;
  o.dataDir = dir;
  o.headless = true;
  app::Game g(o, app::resolveFolders(o));
  for (const auto& [k, v] : kSeed) g.engine().prefs().setInt(k, v);
  g.engine().quitNow();
}

/// A headless game on the backyard at 1280x720 after `seconds`, for where its HUD lies.
struct Layout {
  std::map<std::string, Rect> rects;
  std::map<std::string, Color> colors;
  bool hasScene = false;
};
Layout layoutAfter(double seconds, const std::vector<std::string>& names) {
  auto dir = tempDir("layout");
  seed(dir);
  Layout out;
  {
    app::Options o;
    o.dataDir = dir;
    o.headless = true;
    o.scene = kBackyard;
    app::Game g(o, app::resolveFolders(o));
    if (g.engine().sceneIndex(kBackyard) < 0) return out;
    out.hasScene = true;
    std::string error;
    EXPECT_TRUE(g.start(error)) << error;
    UiSystem::current()->setScreenSize({1280, 720});
    // The same steps as the screenshot run: one frame more than the seconds.
    int frames = int(seconds * 60 + 0.5) + 1;
    for (int i = 0; i < frames; ++i) g.engine().step(1.0f / 60);
    for (const auto& n : names) {
      for (GameObject* obj : Objects::FindByName(n)) {
        if (!obj->activeInHierarchy()) continue;
        if (auto r = UiSystem::current()->screenRect(*obj)) {
          out.rects[n] = *r;
          if (auto* gr = obj->GetComponent<Graphic>()) out.colors[n] = gr->color;
        }
        break;
      }
    }
  }
  std::filesystem::remove_all(dir);
  return out;
}

Picture loadPng(const std::filesystem::path& file) {
  Picture p;
  int n = 0;
  unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &n, 4);
  if (!data) return {};
  p.rgba.assign(data, data + std::size_t(p.width) * p.height * 4);
  stbi_image_free(data);
  return p;
}

void keep(const Picture& p, const std::string& name) {
  if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
    std::string error;
    savePng(p, std::filesystem::path(dir) / name, error);
  }
}

/// Skips when the build has no backyard; fails when the backyard does not show a part the
/// player needs (a renamed or hidden control).
#define REQUIRE_PARTS(layout, ...)                                                 \
  do {                                                                             \
    if (!(layout).hasScene) GTEST_SKIP() << "no backyard scene in the build list"; \
    for (const char* part : {__VA_ARGS__})                                         \
      if (!(layout).rects.count(part)) FAIL() << "the backyard shows no " << part;  \
  } while (0)

TEST(Backyard, ScreenshotShowsSkyGroundCrosshairAndHud) {
  const double seconds = 2.0;
  Layout layout = layoutAfter(seconds, {"CoinsCounter", "DigBtn", "Crosshair"});
  REQUIRE_PARTS(layout, "CoinsCounter", "DigBtn", "Crosshair");

  auto dir = tempDir("shot");
  seed(dir);
  auto png = dir / "backyard.png";
  std::string cmd = std::string(TARNWICK_BINARY) + " --data-dir '" + dir.string() + "' --scene " + kBackyard +
                    " --resolution 1280x720 --windowed --screenshot " + std::to_string(seconds) + " '" + png.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Picture p = loadPng(png);
  keep(p, "backyard.png");
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);

  // Sky across the top band between the HUD's corners, ground across the lower middle.
  EXPECT_GT(fraction(p, band(p, 0.3f, 0.12f, 0.7f, 0.22f), skyBlue), 0.85) << "top band is not sky";
  EXPECT_GT(fraction(p, band(p, 0.35f, 0.75f, 0.65f, 0.95f), groundColour), 0.7) << "lower middle is not ground";
  // The crosshair in one of its tints at the centre.
  Rect c = layout.rects["Crosshair"];
  Rect core{c.x + c.width * 0.35f, c.y + c.height * 0.35f, c.width * 0.3f, c.height * 0.3f};
  EXPECT_NEAR(c.x + c.width / 2, 640, 4);
  EXPECT_NEAR(c.y + c.height / 2, 360, 4);
  EXPECT_GT(fraction(p, core, crosshairTint), 0.5) << "no crosshair at the centre";
  // The coin counter's digits and the dig button where the layout puts them.
  Rect coins = layout.rects["CoinsCounter"];
  double digits = fraction(p, coins, near(layout.colors["CoinsCounter"], 0.15f));
  EXPECT_GT(digits, 0.01) << "no digits in the coin counter";
  EXPECT_LT(digits, 0.6);
  Rect dig = layout.rects["DigBtn"];
  Rect inner{dig.x + dig.width * 0.1f, dig.y + dig.height * 0.1f, dig.width * 0.8f, dig.height * 0.8f};
  Color digColor = layout.colors["DigBtn"];
  if (digColor.a > 0.9f) {
    EXPECT_GT(fraction(p, inner, near(digColor, 0.15f)), 0.3) << "the dig button is not drawn";
  } else {
    // A see-through button: its area must at least differ from the sky and ground around it.
    EXPECT_LT(fraction(p, inner, skyBlue), 0.7) << "the dig button is not drawn";
  }
  std::filesystem::remove_all(dir);
}

TEST(Backyard, DigStrokeChangesThePictureWhereItCarved) {
  // The play controls are all up two seconds in.
  Layout layout = layoutAfter(2.0, {"DigBtn", "Crosshair"});
  REQUIRE_PARTS(layout, "DigBtn", "Crosshair");

  auto dir = tempDir("dig");
  seed(dir);
  app::Options o;
  o.dataDir = dir;
  o.scene = kBackyard;
  auto game = std::make_unique<app::Game>(o, app::resolveFolders(o));
  OpenError kind;
  std::string error;
  auto session = DesktopSession::open(*game, {.width = 1280, .height = 720, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(game->start(error)) << error;
  session->keepPictures(true);
  ASSERT_TRUE(session->playFor(2.0));
  Picture before = session->lastPicture();

  // Space holds the dig button through one stroke.
  auto key = [](bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    SDL_PushEvent(&e);
  };
  key(true);
  ASSERT_TRUE(session->playFor(1.2));
  key(false);
  ASSERT_TRUE(session->playFor(0.5));
  Picture after = session->lastPicture();
  keep(before, "dig_before.png");
  keep(after, "dig_after.png");
  EXPECT_EQ(PlayerPrefs::GetInt("FirstDig"), 1) << "the key did not start a paid stroke";

  // Around the crosshair the ground was carved; the sky far above it barely moved (it turns
  // slowly with time).
  Rect aim{640 - 120, 360 - 90, 240, 180};
  double carved = difference(before, after, aim);
  double sky = difference(before, after, band(before, 0.3f, 0.12f, 0.7f, 0.22f));
  EXPECT_GT(carved, 0.02) << "nothing changed where the stroke carved";
  EXPECT_GT(carved, sky * 3) << "the picture changed everywhere, not where the stroke carved";
  session.reset();
  game.reset();
  std::filesystem::remove_all(dir);
}

TEST(Backyard, EscPressesThePauseButton) {
  Layout layout = layoutAfter(1.0, {"PauseButton"});
  REQUIRE_PARTS(layout, "PauseButton");

  auto dir = tempDir("pause");
  seed(dir);
  app::Options o;
  o.dataDir = dir;
  o.scene = kBackyard;
  auto game = std::make_unique<app::Game>(o, app::resolveFolders(o));
  OpenError kind;
  std::string error;
  auto session = DesktopSession::open(*game, {.width = 1280, .height = 720, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(game->start(error)) << error;
  session->keepPictures(true);
  ASSERT_TRUE(session->playFor(1.0));
  auto panels = Objects::FindByName("PausePanel");
  ASSERT_FALSE(panels.empty());
  ObjRef panel(panels.front());
  EXPECT_FALSE(panel->activeInHierarchy());
  Picture before = session->lastPicture();

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
  ASSERT_TRUE(session->playFor(0.5));
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->activeInHierarchy()) << "Esc did not press the pause button";
  Picture after = session->lastPicture();
  keep(after, "panel.png");
  // The panel's card covers the middle of the screen.
  EXPECT_GT(difference(before, after, band(after, 0.4f, 0.4f, 0.6f, 0.6f)), 0.05);
  session.reset();
  game.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarn::desktop
