// The main menu and its two carousels in the window (run through run_xvfb.sh): each screen is
// drawn and differs from the menu where its stage stands. With TARNWICK_DOC_SHOTS=DIR the pictures
// are also saved there (the README's screenshots come from this).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/desktop/desktop.h"
#include "app/desktop/screenshot.h"
#include "engine/ui/ui_system.h"
#include "platform/prefs.h"
#include "tests/desktop/picture_checks.h"

namespace tarn::desktop {
namespace {

using namespace testing;

void keepFor(const Picture& p, const char* name) {
  if (const char* dir = std::getenv("TARNWICK_DOC_SHOTS")) {
    std::string error;
    EXPECT_TRUE(savePng(p, std::filesystem::path(dir) / name, error)) << error;
  }
}

/// Clicks the shown object of that name through the UI, as a mouse click would.
void click(const std::string& name) {
  GameObject* shown = nullptr;
  for (auto* o : Objects::FindByName(name))
    if (o->activeInHierarchy()) shown = o;
  ASSERT_NE(shown, nullptr) << "no shown " << name;
  EXPECT_EQ(UiSystem::current()->click(*shown), "");
}

TEST(MenuScreens, TheMenuAndBothCarouselsAreDrawn) {
  auto dir = std::filesystem::temp_directory_path() / ("tarn_menu_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  app::Options o;
  o.dataDir = dir;
  o.scene = "MainMenu";
  auto game = std::make_unique<app::Game>(o, app::resolveFolders(o));
  OpenError kind;
  std::string error;
  auto session =
      DesktopSession::open(*game, {.width = 1280, .height = 720, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(game->start(error)) << error;
  session->keepPictures(true);
  ASSERT_TRUE(session->playFor(1.5));
  Picture menu = session->lastPicture();
  keepFor(menu, "main_menu.png");
  EXPECT_EQ(PlayerPrefs::GetInt("DigCoins"), 100) << "the first start grants 100 coins";

  // The skin carousel: its first opening parades every cat, then rests on the first.
  click("SkinsButton");
  ASSERT_TRUE(session->playFor(5.0));
  Picture skins = session->lastPicture();
  keepFor(skins, "skin_carousel.png");
  Rect stage = band(menu, 0.25f, 0.2f, 0.75f, 0.8f);
  EXPECT_GT(difference(menu, skins, stage), 0.05) << "the skin carousel's stage is not drawn";

  click("BackButton");
  ASSERT_TRUE(session->playFor(0.5));
  click("ShowelsButton");
  ASSERT_TRUE(session->playFor(1.5));
  Picture shovels = session->lastPicture();
  keepFor(shovels, "shovel_carousel.png");
  EXPECT_GT(difference(menu, shovels, stage), 0.05) << "the shovel carousel's stage is not drawn";
  EXPECT_GT(difference(skins, shovels, stage), 0.02) << "the shovel stage shows the skin stage";

  // The golden shovel: a gold blade with its point, nothing sticking out of it.
  click("Pick3");
  ASSERT_TRUE(session->playFor(0.5));
  Picture golden = session->lastPicture();
  if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
    std::string error;
    savePng(golden, std::filesystem::path(dir) / "golden_shovel.png", error);
  }
  auto goldPx = [](Px c) { return c.r > 0.75f && c.g > 0.55f && c.b < 0.35f && c.r > c.b + 0.4f; };
  EXPECT_GT(fraction(golden, band(golden, 0.4f, 0.45f, 0.6f, 0.75f), goldPx), 0.03) << "no golden blade on the stage";
  session.reset();
  game.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarn::desktop
