// The window's pieces that need no display: key mapping, stick drags, pacing, screenshot names
// and files, the icon, the size the 3D scene is drawn at.
#include <gtest/gtest.h>
#include <sstream>
#include <fstream>
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app/desktop/frame_pacer.h"
#include "app/desktop/icon.h"
#include "app/desktop/input.h"
#include "app/desktop/renderer.h"
#include "app/desktop/screenshot.h"

namespace tarn::desktop {
namespace {

// Opposite keys cancel and diagonals are scaled to length 1, so W with D gives about 0.707 on each
// axis and diagonal movement is no faster than straight. The arrow keys act like the letters.
TEST(DesktopKeys, MovementKeysMakeAUnitStick) {
  struct Case {
    std::vector<SDL_Scancode> held;
    Vec2 want;
  } cases[] = {
      {{}, {0, 0}},
      {{SDL_SCANCODE_W}, {0, 1}},
      {{SDL_SCANCODE_S}, {0, -1}},
      {{SDL_SCANCODE_A}, {-1, 0}},
      {{SDL_SCANCODE_D}, {1, 0}},
      {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0}},
      {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {0.70710678f, 0.70710678f}},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, {-0.70710678f, 0.70710678f}},
  };
  for (const auto& c : cases) {
    // Indexed by scancode and zeroed, so each key the case does not list counts as released.
    Uint8 keys[SDL_NUM_SCANCODES] = {};
    for (auto k : c.held) keys[k] = 1;
    Vec2 v = moveFromKeys(keys);
    EXPECT_NEAR(v.x, c.want.x, 1e-5f);
    EXPECT_NEAR(v.y, c.want.y, 1e-5f);
  }
}

TEST(DesktopKeys, StickDragIsRelativeToItsCentreWithUpForward) {
  Rect r{100, 200, 200, 200};  // centre (200, 300)
  Vec2 centre = stickFromDrag(r, {200, 300});
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0);
  // The half height is 100, so 50 pixels above the centre gives 0.5; screen y grows downwards,
  // hence the flipped sign.
  Vec2 up = stickFromDrag(r, {200, 250});  // half way to the top edge
  EXPECT_NEAR(up.y, 0.5f, 1e-6f);
  Vec2 far = stickFromDrag(r, {900, 300});  // far outside: clamped onto the circle
  EXPECT_NEAR(far.x, 1.0f, 1e-6f);
  // The offset is 200 on both axes, about 2.83 half-widths from the centre, and is shortened to
  // length 1 with its direction kept.
  Vec2 diag = stickFromDrag(r, {400, 100});
  EXPECT_NEAR(std::hypot(diag.x, diag.y), 1.0f, 1e-5f);
  // A degenerate rectangle does not divide by zero.
  Vec2 z = stickFromDrag(Rect{5, 5, 0, 0}, {6, 5});
  EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y));
}

TEST(DesktopKeys, HelpListsEveryButtonKeyAndWindowKey) {
  std::set<std::string> keys;
  for (const auto& [k, what] : helpRows()) {
    EXPECT_FALSE(what.empty()) << k;
    keys.insert(k);
  }
  // A new binding without a help row fails here, which keeps the help in step with the real keys.
  for (const auto& b : keyBindings()) EXPECT_TRUE(keys.count(b.keyName)) << b.keyName;
  for (const char* k : {"W A S D", "Tab", "F1", "F11", "F12", "Space", "Shift", "E", "Esc"})
    EXPECT_TRUE(keys.count(k)) << k;
}

TEST(DesktopPacer, CapsOnlyWithoutVsyncAndSlowsInTheBackground) {
  // The arguments to waitAfter are the time already spent, whether vsync is on, and whether the
  // window has focus.
  FramePacer p({.capFps = 100, .unfocusedFps = 10, .maxStep = 0.1});
  EXPECT_DOUBLE_EQ(p.waitAfter(0.002, true, true), 0.0);
  // A cap of 100 frames per second allows 0.01 s, and 0.002 s is spent, leaving 0.008 s to wait.
  EXPECT_NEAR(p.waitAfter(0.002, false, true), 0.008, 1e-12);
  EXPECT_DOUBLE_EQ(p.waitAfter(0.02, false, true), 0.0);  // a slow frame does not wait at all
  // Without focus the lower rate applies even under vsync: 0.1 s less the 0.02 s spent.
  EXPECT_NEAR(p.waitAfter(0.02, true, false), 0.08, 1e-12);
  EXPECT_DOUBLE_EQ(p.stepFor(3.0), 0.1);  // a stall does not jump the game ahead
  // A clock that appears to run backwards gives a step of zero, never a negative one.
  EXPECT_DOUBLE_EQ(p.stepFor(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(p.stepFor(0.016), 0.016);
}

TEST(DesktopScreenshot, NamesAreTimestampedAndNeverOverwrite) {
  std::string a = screenshotName(1700000000);
  EXPECT_EQ(a.rfind("tarnwick-", 0), 0u);
  // Only the prefix and length are compared, so the result does not depend on the local time zone.
  EXPECT_EQ(a.size(), std::string("tarnwick-YYYYMMDD-HHMMSS.png").size());
  // The number goes before the extension and separates pictures taken within the same second.
  EXPECT_NE(screenshotName(1700000000, 2).find("-2.png"), std::string::npos);

  // The process id keeps test runs going on at the same time out of each other's folders.
  auto dir = std::filesystem::temp_directory_path() / ("tarn_shots_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  Picture p{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  std::string error;
  auto first = nextScreenshotPath(dir);
  // The first file must really exist before the second path is requested, since that is what
  // forces a different name.
  ASSERT_TRUE(savePng(p, first, error)) << error;  // creates the folder
  auto second = nextScreenshotPath(dir);
  EXPECT_NE(first, second);
  std::filesystem::remove_all(dir);
}

TEST(DesktopScreenshot, PngKeepsThePixelsAndFailuresSayWhy) {
  auto file = std::filesystem::temp_directory_path() / ("tarn_shot_" + std::to_string(::getpid()) + ".png");
  Picture p{3, 2, {}};
  // Red and blue differ from pixel to pixel, so swapped channels, rows or columns would show up in
  // the comparison.
  for (int i = 0; i < 6; ++i) p.rgba.insert(p.rgba.end(), {std::uint8_t(i * 40), 7, std::uint8_t(200 - i), 255});
  std::string error;
  ASSERT_TRUE(savePng(p, file, error)) << error;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the decoded bytes line up with the RGBA source.
  unsigned char* back = stbi_load(file.c_str(), &w, &h, &n, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_TRUE(std::equal(p.rgba.begin(), p.rgba.end(), back));
  stbi_image_free(back);
  std::filesystem::remove(file);

  // A picture without pixels is refused with a message of its own.
  EXPECT_FALSE(savePng(Picture{}, file, error));
  EXPECT_NE(error.find("empty"), std::string::npos);
  // Folders cannot be created under /proc, so this save fails even for a privileged user.
  EXPECT_FALSE(savePng(p, "/proc/tarnwick/nope.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(DesktopScreenshot, NeverWritesThroughALinkAndAFailedWriteIsAFailure) {
  auto dir = std::filesystem::temp_directory_path() / ("tarn_shot_links_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto victim = dir / "victim";
  { std::ofstream(victim) << "precious"; }
  std::filesystem::create_symlink(victim, dir / "link.png");
  std::filesystem::create_symlink(dir / "made-by-the-link", dir / "dangling.png");
  Picture p{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  for (const std::filesystem::path& target : {dir / "link.png", dir / "dangling.png", std::filesystem::path("/dev/full")}) {
    SCOPED_TRACE(target.string());
    std::string error;
    EXPECT_FALSE(savePng(p, target, error));
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
  }
  std::stringstream kept;
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir / "made-by-the-link"));
  std::filesystem::remove_all(dir);
}

TEST(DesktopIcon, IsOpaqueInsideAndRoundAtTheCorners) {
  const int n = 64;
  auto px = drawIcon(n);
  ASSERT_EQ(px.size(), std::size_t(n * n * 4));
  // Pixels are stored row by row with four bytes each, and alpha is the last of them.
  auto alpha = [&](int x, int y) { return px[(std::size_t(y) * n + x) * 4 + 3]; };
  EXPECT_EQ(alpha(n / 2, n / 2), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  // Sky at the top, soil at the bottom.
  const std::uint8_t* top = &px[(std::size_t(4) * n + n / 4) * 4];
  // Sampled a few rows in from the edge and away from the corners, where the icon is transparent.
  const std::uint8_t* low = &px[(std::size_t(n - 5) * n + n / 2 + 10) * 4];
  // Blue outweighs red in the sky, and red outweighs blue in the soil; comparing channels leaves
  // the exact shades free to change.
  EXPECT_GT(top[2], top[0]);
  EXPECT_GT(low[0], low[2]);
}

TEST(DesktopScene, ASoftwareRendererDrawsLargeWindowsSmallerInTheirProportions) {
  EXPECT_TRUE(softwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL 4.5 (Core Profile) Mesa 22.3.6)"));
  EXPECT_TRUE(softwareRenderer("softpipe (OpenGL 3.3)"));
  EXPECT_FALSE(softwareRenderer("Example GPU 9000 (OpenGL 4.6)"));
  EXPECT_FALSE(softwareRenderer(""));

  struct Case {
    int w, h;
    bool software;
    float scale;
    int wantW, wantH;
  } cases[] = {
      {1280, 720, true, 0, 1280, 720},     // within the budget: untouched
      {1920, 1080, true, 0, 1920, 1080},   // 1080p: the budget exactly
      {2560, 1440, true, 0, 1920, 1080},   // larger: the budget's pixels
      {2560, 1440, false, 0, 2560, 1440},  // a GPU draws every pixel
      {7680, 4320, true, 0, 3840, 2160},   // never below half the window
      {640, 360, true, 0, 640, 360},
      {1280, 720, true, 0.5f, 640, 360},   // asked for: half
      {1280, 720, false, 2.0f, 1280, 720}, // never larger than the window
      {1280, 720, true, 0.01f, 320, 180},  // nor below a quarter
      {0, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    sceneSize(c.w, c.h, c.software, c.scale, w, h);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h;
  }
  // A wide window keeps its shape and stays within the budget.
  int w = 0, h = 0;
  sceneSize(3440, 1440, true, 0, w, h);
  EXPECT_NEAR(double(w) / h, 3440.0 / 1440.0, 0.01);
  EXPECT_LE(double(w) * h, double(kSoftwareScenePixels) * 1.01);
  EXPECT_GT(double(w) * h, double(kSoftwareScenePixels) * 0.98);
}

}  // namespace
}  // namespace tarn::desktop
