// The window under a virtual display (run through run_xvfb.sh): what it draws, and that mouse and
// keys reach the on-screen controls.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/desktop/desktop.h"
#include "app/desktop/input.h"
#include "app/desktop/renderer.h"
#include "assets/meshes.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "platform/render.h"
#include "platform/services.h"
#include "services/ads/simulated_ads_sdk.h"
#include "services/consent/consent_platform.h"
#include "scenes/builders.h"
#include "tests/desktop/picture_checks.h"

namespace tarn::desktop {
namespace {

using namespace testing;

/// Counts what the fixture's controls did.
class Counter : public Component {
  TARN_COMPONENT(Counter, Component)
 public:
  // Binds each method to the string by which the fixture's controls call it. buildFixture passes
  // "Click", "Down" and "Up", so a rename here has to be made there too.
  static void Bind(Binder<Counter>& b) {
    b.op("Click", &Counter::Click);
    b.op("Down", &Counter::Down);
    b.op("Up", &Counter::Up);
  }
  void Click() { ++clicks; }
  void Down() { ++downs; }
  void Up() { ++ups; }
  // Running totals for the life of the scene, with no reset between steps of a test. That is why
  // the second hold in the input test expects 2 downs, not 1.
  int clicks = 0, downs = 0, ups = 0;
};

// A flat square in the XZ plane with side 2 * half, facing up. The winding matches the normals:
// for triangle 0, 2, 1 the cross product of its two edges from vertex 0 points to +y. Swapping
// indices would turn the face downwards.
std::shared_ptr<Mesh> quad(float half) {
  auto m = std::make_shared<Mesh>();
  m->positions = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
  m->normals.assign(4, Vec3::up());
  m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->indices = {0, 2, 1, 0, 3, 2};
  return m;
}

const Color kGround{0.55f, 0.36f, 0.2f, 1};
const Color kButton{0.9f, 0.5f, 0.1f, 1};

/// A small scene with everything the window draws: sky, lit ground, a canvas with a crosshair, a
/// counter text, a button and a hold control, a joystick.
void buildFixture() {
  using namespace scenes;
  auto sky = std::make_shared<Material>("Sky", "Skybox");
  object({.name = "RenderSettings"}).AddComponent<RenderSettings>()->skyboxMaterial = sky;
  object({.name = "Main Camera", .position = {0, 2, -6}, .tag = "MainCamera"}).AddComponent<Camera>();
  auto* ground = object({.name = "Ground"}).AddComponent<MeshRenderer>();
  ground->mesh = quad(500);
  ground->material = std::make_shared<Material>("Soil");
  ground->material->color = kGround;
  auto* counter = object({.name = "Counter"}).AddComponent<Counter>();
  // An outlined item up in the sky, and a puff of particles beside it.
  GameObject& item = object({.name = "Gold", .position = {-3, 3.5f, 2}});
  auto* itemRenderer = item.AddComponent<MeshRenderer>();
  itemRenderer->mesh = assets::box({1, 1, 1});
  itemRenderer->material = std::make_shared<Material>("Gold");
  itemRenderer->material->color = {0.2f, 0.2f, 0.9f, 1};
  auto* outline = item.AddComponent<Outline>();
  outline->outlineColor = {1, 0, 1, 1};
  outline->outlineWidth = 6;
  GameObject& puff = object({.name = "Puff", .position = {3, 3.5f, 2}});
  auto* ps = puff.AddComponent<ParticleSystem>();
  ps->burst = 60;
  ps->emissionRate = 0;
  ps->startSpeed = 0.5f;
  ps->startSize = 0.5f;
  ps->startLifetime = 5;
  ps->startColor = {1, 1, 0, 1};

  GameObject& ui = canvas("Canvas");
  image({.ui = {.name = "Crosshair", .parent = &ui, .size = {24, 24}}, .raycastTarget = false});
  text({.ui = {.name = "CoinsCounter", .parent = &ui, .anchor = {0, 1}, .position = {160, -60}, .size = {300, 90}},
        .text = "888",
        .fontSize = 80});
  Button& b = button({.ui = {.name = "Clicky", .parent = &ui, .anchor = {1, 0}, .position = {-200, 200}, .size = {240, 160}},
                      .color = kButton},
                     counter, "Click");
  (void)b;
  Image& dig = image({.ui = {.name = "DigBtn", .parent = &ui, .anchor = {1, 0}, .position = {-500, 200}, .size = {200, 200}},
                      .color = {0.2f, 0.8f, 0.3f, 1}});
  auto* hold = dig.gameObject().AddComponent<EventTrigger>();
  hold->onPointerDown.add(counter, "Down");
  hold->onPointerUp.add(counter, "Up");
  // A bar filled half way from the left, and a sprite: red on its left half, blue on its right.
  image({.ui = {.name = "HalfBar", .parent = &ui, .anchor = {0.5f, 1}, .position = {0, -300}, .size = {400, 60}},
         .color = {0.1f, 0.9f, 0.9f, 1},
         .filled = true,
         .fill = 0.5f});
  auto sprite = std::make_shared<Texture>();
  sprite->name = "RedBlue";
  sprite->width = 2;
  sprite->height = 1;
  sprite->rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  RenderSystem::current()->registerTexture(sprite);
  image({.ui = {.name = "Sprite", .parent = &ui, .anchor = {0.5f, 0}, .position = {0, 150}, .size = {400, 100}},
         .sprite = "RedBlue"});
  image({.ui = {.name = "LookPad", .parent = &ui, .anchor = {0.5f, 0.5f}, .position = {500, 300}, .size = {400, 300}},
         .color = {1, 1, 1, 0.1f}})
      .gameObject()
      .AddComponent<TouchPad>();
  image({.ui = {.name = "Stick", .parent = &ui, .anchor = {0, 0}, .position = {250, 250}, .size = {300, 300}},
         .color = {1, 1, 1, 0.3f}})
      .gameObject()
      .AddComponent<Joystick>();
  // A panel over everything, hidden until a test shows it: its backdrop takes the pointer.
  Panel cover = panel({.name = "Cover", .parent = &ui, .cardSize = {600, 300}, .title = "Cover"});
  button({.ui = {.name = "CoverButton", .parent = cover.card, .anchor = {0.5f, 0}, .position = {0, 30}, .size = {300, 90}}, .label = "OK"},
         counter, "Click");
}

// Makes an empty folder for one fixture. The process id keeps test processes running side by side
// apart, and the removal clears what an earlier process with the same id left behind. Within one
// process, two live fixtures must not share a name, or the second would wipe the first one's
// folder.
std::filesystem::path tempDir(const std::string& what) {
  auto d = std::filesystem::temp_directory_path() / ("tarn_desk_" + what + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

/// A game in its own data folder, optionally on the fixture scene.
struct GameFixture {
  explicit GameFixture(const std::string& what, bool fixture, const std::string& scene = "") {
    options.dataDir = tempDir(what);
    options.scene = scene;
    folders = app::resolveFolders(options);
    game = std::make_unique<app::Game>(options, folders);
    if (fixture) game->engine().setBuildList({{"Fixture", buildFixture}});
  }
  ~GameFixture() {
    session.reset();
    game.reset();
    std::filesystem::remove_all(*options.dataDir);
  }
  bool open(float noticeSeconds = 4) {
    OpenError kind;
    std::string error;
    session = DesktopSession::open(
        *game, {.width = 1280, .height = 720, .fixedStep = 1.0 / 60, .pace = false, .noticeSeconds = noticeSeconds}, kind, error);
    EXPECT_TRUE(session) << error;
    if (!session) return false;
    std::string e;
    EXPECT_TRUE(game->start(e)) << e;
    session->keepPictures(true);
    return true;
  }
  Rect rectOf(const std::string& name) {
    auto objs = Objects::FindByName(name);
    if (objs.empty()) return {};
    auto r = UiSystem::current()->screenRect(*objs.front());
    return r ? *r : Rect{};
  }
  app::Options options;
  app::Folders folders;
  std::unique_ptr<app::Game> game;
  std::unique_ptr<DesktopSession> session;
};

// Queues a key event for the next frame to handle. Scancode and keysym are both filled in, so code
// that reads either one sees the key. SDL copies the event, so the local may go out of scope.
// Pushed events do not change SDL's own keyboard state.
void pushKey(SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = SDL_GetKeyFromScancode(key);
  SDL_PushEvent(&e);
}

// Queues a motion to p and then the button event, so the pointer is already there when the press
// or release is handled. The motion's xrel and yrel stay 0, so moving this way adds nothing to a
// look drag. Fractions of a pixel are dropped.
void pushMouse(Vec2 p, bool down, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = int(p.x);
  m.motion.y = int(p.y);
  SDL_PushEvent(&m);
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = int(p.x);
  e.button.y = int(p.y);
  SDL_PushEvent(&e);
}

Vec2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

/// Keeps a picture for a person to look at when TARNWICK_TEST_PICTURES names a folder.
void keep(const Picture& p, const std::string& name) {
  if (const char* dir = std::getenv("TARNWICK_TEST_PICTURES")) {
    std::string error;
    // Saving is only a convenience here: the result is not checked, so a folder that can't be
    // written does not fail the test.
    savePng(p, std::filesystem::path(dir) / name, error);
  }
}

TEST(Window, DrawsSkyGroundAndTheCanvas) {
  GameFixture f("draw", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.5));
  Picture p = f.session->lastPicture();
  keep(p, "fixture.png");
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);
  // Covers x 384 to 896 and y 0 to 180 of the 1280x720 picture. The 0.9 leaves room for clouds and
  // anything else that is not plain sky blue.
  EXPECT_GT(fraction(p, band(p, 0.3f, 0, 0.7f, 0.25f), skyBlue), 0.9) << "top band is not sky";
  EXPECT_GT(fraction(p, band(p, 0.3f, 0.7f, 0.7f, 1), groundColour), 0.9) << "lower band is not ground";
  // 10 pixels a side around the picture's centre, smaller than the crosshair, so its edges do not
  // count.
  Rect cross{640 - 5, 360 - 5, 10, 10};
  EXPECT_GT(fraction(p, cross, white), 0.9) << "no crosshair at the centre";
  Rect coins = f.rectOf("CoinsCounter");
  // An empty rectangle would give a text fraction of 0, which reads like missing text; this check
  // tells a missing object from an undrawn one.
  ASSERT_GT(coins.width, 0);
  double textPixels = fraction(p, coins, white);
  EXPECT_GT(textPixels, 0.04) << "no counter text";
  EXPECT_LT(textPixels, 0.8) << "the counter is a block, not text";
  Rect button = f.rectOf("Clicky");
  EXPECT_GT(fraction(p, button, near(kButton)), 0.9);
  EXPECT_GT(f.session->renderer().stats().meshes, 0);

  // Fill and sprite.
  Rect bar = f.rectOf("HalfBar");
  auto cyan = near({0.1f, 0.9f, 0.9f, 1}, 0.08f);
  // The samples stay 4 pixels away from the bar's ends and its middle, where edges may blend. For
  // a bar 400 wide they cover 4 to 196, which must be filled, and 204 to 396, which must not.
  EXPECT_GT(fraction(p, Rect{bar.x + 4, bar.y + 4, bar.width / 2 - 8, bar.height - 8}, cyan), 0.95);
  EXPECT_LT(fraction(p, Rect{bar.x + bar.width / 2 + 4, bar.y + 4, bar.width / 2 - 8, bar.height - 8}, cyan), 0.05);
  Rect spr = f.rectOf("Sprite");
  auto red = [](Px c) { return c.r > 0.7f && c.b < 0.3f; };
  auto blue = [](Px c) { return c.b > 0.7f && c.r < 0.3f; };
  // Only the outer fifths are sampled, since the two texels may blend towards the middle. For a
  // sprite 400 wide that is 4 to 84 for red and 316 to 396 for blue.
  EXPECT_GT(fraction(p, Rect{spr.x + 4, spr.y + 4, spr.width / 5, spr.height - 8}, red), 0.9);
  EXPECT_GT(fraction(p, Rect{spr.x + spr.width * 0.8f - 4, spr.y + 4, spr.width / 5, spr.height - 8}, blue), 0.9);

  // The outline rings the item in its own colour, the particles show in theirs; both on the
  // left and right of the upper half.
  auto magenta = near({1, 0, 1, 1}, 0.1f);
  auto itemBlue = near({0.2f, 0.2f, 0.9f, 1}, 0.25f);
  // Both shapes are small in a quarter of 640x360 pixels, hence the low limits: 0.0005 of its
  // 230,400 pixels is about 115, and 0.001 about 230.
  EXPECT_GT(fraction(p, band(p, 0, 0, 0.5f, 0.5f), magenta), 0.0005) << "no outline";
  EXPECT_GT(fraction(p, band(p, 0, 0, 0.5f, 0.5f), itemBlue), 0.001) << "no item";
  EXPECT_GT(fraction(p, band(p, 0.5f, 0, 1, 0.5f), [](Px c) { return c.r > 0.8f && c.g > 0.8f && c.b < 0.4f; }), 0.0005)
      << "no particles";
  EXPECT_GT(f.session->renderer().stats().particles, 0);
  // Exactly one, because the item is the only object in the fixture with an Outline.
  EXPECT_EQ(f.session->renderer().stats().outlines, 1);
}

TEST(Window, ResolutionOptionSizesTheWindowAndItsScreenshot) {
  auto dir = tempDir("resolution");
  auto png = dir / "small.png";
  // Runs the real program as a child process, so its option parsing and exit code are tested as
  // well. The single quotes keep a path with spaces in one argument for the shell.
  std::string cmd = std::string(TARNWICK_BINARY) + " --data-dir '" + dir.string() +
                    "' --windowed --resolution 640x360 --screenshot 0.2 '" + png.string() + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0, n = 0;
  // stbi_info reads the size from the picture's header without decoding it, and returns 0 if the
  // file is missing or no picture.
  ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &n)) << "no picture at " << png;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  // A picture that cannot be written fails the run with a one-line message.
  auto err = dir / "err.txt";
  // Folders can't be created under /proc, not even by root, so this path fails wherever the test
  // runs. Standard error goes to a file so the message can be checked.
  cmd = std::string(TARNWICK_BINARY) + " --data-dir '" + dir.string() +
        "' --screenshot 0.1 /proc/no/such/dir/shot.png 2> '" + err.string() + "' > /dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  std::ifstream in(err);
  // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
  // iterators read the whole file, white space included.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("tarnwick: cannot "), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

TEST(Window, SkyTurnsWithItsRotation) {
  GameFixture f("sky", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.1));
  Material* sky = RenderSettings::skybox();
  ASSERT_NE(sky, nullptr);
  sky->SetFloat("_Rotation", 0);
  ASSERT_TRUE(f.session->frame());
  Picture a = f.session->lastPicture();
  // A second frame at the same rotation measures how much the picture changes by itself. That has
  // to stay below 0.001, so the 0.004 demanded after the turn can't come from ordinary
  // frame-to-frame change.
  ASSERT_TRUE(f.session->frame());
  Picture same = f.session->lastPicture();
  sky->SetFloat("_Rotation", 120);
  ASSERT_TRUE(f.session->frame());
  Picture b = f.session->lastPicture();
  Rect top = band(a, 0, 0, 1, 0.45f);
  EXPECT_LT(difference(a, same, top), 0.001);
  EXPECT_GT(difference(a, b, top), 0.004) << "the clouds did not move with _Rotation";
  // The ground does not turn with the sky.
  EXPECT_LT(difference(a, b, band(a, 0.3f, 0.7f, 0.7f, 1)), 0.002);
}

TEST(Window, ASceneDrawnSmallerFillsTheWindowUnderAFullSizeCanvas) {
  // The same moment twice: the 3D scene at the window's size, then at half of it each way.
  Picture full, half;
  Rect button, coins;
  for (float scale : {1.0f, 0.5f}) {
    GameFixture f(scale == 1 ? "scene_full" : "scene_half", true);
    ASSERT_TRUE(f.open());
    f.session->renderer().setSceneScale(scale);
    ASSERT_TRUE(f.session->playFor(0.5));
    const RenderStats& stats = f.session->renderer().stats();
    EXPECT_EQ(stats.sceneWidth, int(1280 * scale));
    EXPECT_EQ(stats.sceneHeight, int(720 * scale));
    EXPECT_EQ(stats.outlines, 1);
    (scale == 1 ? full : half) = f.session->lastPicture();
    button = f.rectOf("Clicky");
    coins = f.rectOf("CoinsCounter");
  }
  keep(half, "fixture_half.png");
  ASSERT_EQ(half.width, 1280);
  ASSERT_EQ(half.height, 720);
  // Scaled up into place: the same picture but for softer edges, not a corner of it.
  EXPECT_LT(difference(full, half, band(full, 0, 0, 1, 1)), 0.02);
  for (Rect quarter : {band(full, 0, 0, 0.5f, 0.5f), band(full, 0.5f, 0.5f, 1, 1)})
    EXPECT_LT(difference(full, half, quarter), 0.03);
  EXPECT_GT(fraction(half, band(half, 0.3f, 0, 0.7f, 0.25f), skyBlue), 0.9) << "top band is not sky";
  EXPECT_GT(fraction(half, band(half, 0.3f, 0.7f, 0.7f, 1), groundColour), 0.9) << "lower band is not ground";
  auto magenta = near({1, 0, 1, 1}, 0.1f);
  EXPECT_GT(fraction(half, band(half, 0, 0, 0.5f, 0.5f), magenta), 0.0005) << "no outline";
  // The canvas is drawn at the window's own size: an opaque button is the same to the pixel,
  // the counter's text as sharp as it was, the crosshair where it was.
  ASSERT_GT(button.width, 0);
  EXPECT_LT(difference(full, half, button), 0.002);
  ASSERT_GT(coins.width, 0);
  const double textFull = fraction(full, coins, white), textHalf = fraction(half, coins, white);
  EXPECT_GT(textHalf, 0.04);
  EXPECT_NEAR(textHalf, textFull, textFull * 0.05);
  EXPECT_GT(fraction(half, Rect{640 - 5, 360 - 5, 10, 10}, white), 0.9) << "no crosshair at the centre";
}

TEST(Window, MouseClicksButtonsAndKeysHoldTheDigControl) {
  GameFixture f("input", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.1));
  auto* counter = FindObjectOfType<Counter>();
  ASSERT_NE(counter, nullptr);

  Vec2 c = centre(f.rectOf("Clicky"));
  pushMouse(c, true);
  // A frame between press and release lets the UI see the button held before it is let go.
  ASSERT_TRUE(f.session->frame());
  pushMouse(c, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->clicks, 1);

  // A press that leaves the button before the release is no click.
  pushMouse(c, true);
  ASSERT_TRUE(f.session->frame());
  // The motion inside pushMouse takes the pointer to the corner first, so the release happens off
  // the button.
  pushMouse({5, 5}, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->clicks, 1);

  pushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(f.session->playFor(0.1));
  // The key was held for about six frames, yet it counts as one press: holding does not repeat the
  // call.
  EXPECT_EQ(counter->downs, 1);
  EXPECT_EQ(counter->ups, 0);
  pushKey(SDL_SCANCODE_SPACE, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 1);

  // The mouse holds the control the same way.
  Vec2 d = centre(f.rectOf("DigBtn"));
  pushMouse(d, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->downs, 2);
  pushMouse(d, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 2);
}

TEST(Window, OnlyWhatIsOnTopTakesKeysAndHolds) {
  GameFixture f("layers", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.1));
  auto* counter = FindObjectOfType<Counter>();
  GameObject* cover = Objects::FindByName("Cover").at(0);
  auto* stick = FindObjectOfType<Joystick>();
  ASSERT_TRUE(counter && stick);

  // A held key's control is let go when a panel comes up over it, once.
  pushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  ASSERT_EQ(counter->downs, 1);
  cover->SetActive(true);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 1) << "the covered dig control is still held";
  pushKey(SDL_SCANCODE_SPACE, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 1);

  // Under the panel keys do nothing: no dig, no walk; the panel's own button takes the mouse.
  pushKey(SDL_SCANCODE_SPACE, true);
  pushKey(SDL_SCANCODE_W, true);
  ASSERT_TRUE(f.session->playFor(0.1));
  EXPECT_EQ(counter->downs, 1) << "Space reached the control under the panel";
  EXPECT_EQ(stick->Vertical(), 0.0f) << "W walked under the panel";
  pushKey(SDL_SCANCODE_SPACE, false);
  pushKey(SDL_SCANCODE_W, false);
  Vec2 d = centre(f.rectOf("DigBtn"));
  pushMouse(d, true);
  pushMouse(d, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->downs, 1) << "a click went through the panel";
  Vec2 ok = centre(f.rectOf("CoverButton"));
  pushMouse(ok, true);
  pushMouse(ok, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->clicks, 1) << "the panel's own button did not take the click";

  // The mouse's hold is let go the same way.
  cover->SetActive(false);
  ASSERT_TRUE(f.session->playFor(0.05));
  pushMouse(d, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  ASSERT_EQ(counter->downs, 2);
  cover->SetActive(true);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 2);
  pushMouse(d, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->ups, 2);
  EXPECT_EQ(counter->clicks, 1);

  // With the panel gone the keys act again.
  cover->SetActive(false);
  pushKey(SDL_SCANCODE_W, true);
  ASSERT_TRUE(f.session->playFor(0.1));
  EXPECT_GT(stick->Vertical(), 0.5f);
  pushKey(SDL_SCANCODE_W, false);
  ASSERT_TRUE(f.session->playFor(0.05));

  // A mouse captured for looking (Tab) is given back while a panel covers the look pad.
  pushKey(SDL_SCANCODE_TAB, true);
  pushKey(SDL_SCANCODE_TAB, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  ASSERT_TRUE(f.session->input().captured());
  cover->SetActive(true);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_FALSE(f.session->input().captured()) << "the panel's buttons cannot be clicked";
  cover->SetActive(false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_TRUE(f.session->input().captured()) << "looking does not come back after the panel";
  f.session->input().setCaptured(false);
}

TEST(Window, NoticesForThePlayerShowOnScreenOncePerEvent) {
  GameFixture f("notices", true);
  ASSERT_TRUE(f.open(0.5f));
  ASSERT_TRUE(f.session->playFor(0.1));
  Picture before = f.session->lastPicture();
  Debug::LogWarning("An ordinary warning for the console only");
  ASSERT_TRUE(f.session->playFor(0.1));
  EXPECT_EQ(f.session->shownNotice(), "");
  Logger::instance().notice(LogLevel::Error, "Progress cannot be saved: the disk is full");
  Logger::instance().notice(LogLevel::Info, "Share text copied to the clipboard");
  ASSERT_TRUE(f.session->playFor(0.1));
  EXPECT_EQ(f.session->shownNotice(), "Progress cannot be saved: the disk is full");
  Picture shown = f.session->lastPicture();
  keep(shown, "notice.png");
  EXPECT_GT(difference(before, shown, band(shown, 0.2f, 0.85f, 0.8f, 1.0f)), 0.02) << "no notice at the bottom";
  // The next one follows the first, and each shows once.
  ASSERT_TRUE(f.session->playFor(0.5));
  EXPECT_EQ(f.session->shownNotice(), "Share text copied to the clipboard");
  ASSERT_TRUE(f.session->playFor(0.5));
  EXPECT_EQ(f.session->shownNotice(), "");
}

TEST(Window, ANoticeSaidWhileTheGameWasMadeShowsWhenTheWindowOpens) {
  // An unreadable progress file is found while the game is made, before there is a window.
  Logger::instance().notice(LogLevel::Warning, "A line of an earlier game");
  GameFixture f("early_notice", true);
  Logger::instance().notice(LogLevel::Error, "Saved progress cannot be read");
  ASSERT_TRUE(f.open(0.5f));
  ASSERT_TRUE(f.session->playFor(0.1));
  EXPECT_EQ(f.session->shownNotice(), "Saved progress cannot be read");
  // Shown once; the earlier game's line never.
  ASSERT_TRUE(f.session->playFor(0.6));
  EXPECT_EQ(f.session->shownNotice(), "");
}

TEST(Window, KeysAndDragsMoveTheStick) {
  GameFixture f("stick", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.05));
  auto* stick = FindObjectOfType<Joystick>();
  ASSERT_NE(stick, nullptr);
  pushKey(SDL_SCANCODE_W, true);
  pushKey(SDL_SCANCODE_D, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  // Two keys at once give a diagonal of length 1, not 1.41: each axis is 1 / sqrt(2) = 0.7071.
  EXPECT_NEAR(stick->Vertical(), 0.7071f, 1e-3f);
  EXPECT_NEAR(stick->Horizontal(), 0.7071f, 1e-3f);
  pushKey(SDL_SCANCODE_W, false);
  pushKey(SDL_SCANCODE_D, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_FLOAT_EQ(stick->Vertical(), 0);

  Rect r = f.rectOf("Stick");
  pushMouse(centre(r), true);
  // Built by hand because pushMouse would also send a button event, and this drag needs a motion
  // with the button still held.
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.x = int(r.x + r.width / 2);
  m.motion.y = int(r.y);  // the top edge: full forward
  SDL_PushEvent(&m);
  ASSERT_TRUE(f.session->playFor(0.05));
  // From the centre to the top edge is half the height, the stick's full throw. The tolerance
  // covers the fraction of a pixel lost in int().
  EXPECT_NEAR(stick->Vertical(), 1.0f, 0.02f);
  // Multiplying by 1.0f turns the ints into floats, as Vec2's braces do not accept a narrowing
  // conversion.
  pushMouse({m.motion.x * 1.0f, m.motion.y * 1.0f}, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_FLOAT_EQ(stick->Vertical(), 0);
}

TEST(Window, DragsOnThePadAndTheRightButtonLook) {
  GameFixture f("look", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.05));
  auto* pad = FindObjectOfType<TouchPad>();
  ASSERT_NE(pad, nullptr);
  // Unlike pushMouse, this fills in the relative movement, from which the look is measured. The
  // caller keeps position and movement consistent.
  auto motion = [](int x, int y, int dx, int dy) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = x;
    m.motion.y = y;
    m.motion.xrel = dx;
    m.motion.yrel = dy;
    SDL_PushEvent(&m);
  };
  Vec2 c = centre(f.rectOf("LookPad"));
  pushMouse(c, true);
  ASSERT_TRUE(f.session->frame());
  motion(int(c.x) + 30, int(c.y) - 10, 30, -10);
  ASSERT_TRUE(f.session->frame());
  EXPECT_FLOAT_EQ(pad->lookDelta().x, 30);
  EXPECT_FLOAT_EQ(pad->lookDelta().y, 10);  // the pad's y grows upwards
  ASSERT_TRUE(f.session->frame());
  EXPECT_FLOAT_EQ(pad->lookDelta().x, 0);  // one frame's drag counts once
  pushMouse({c.x + 30, c.y - 10}, false);
  ASSERT_TRUE(f.session->frame());

  // Moving without a button does not look; with the right button held it does, anywhere.
  motion(100, 100, 12, 0);
  ASSERT_TRUE(f.session->frame());
  EXPECT_FLOAT_EQ(pad->lookDelta().x, 0);
  // Press and motion are handled in one frame, in the order queued. The press brings no relative
  // movement of its own, so the result is exactly the 12 of the motion after it.
  pushMouse({100, 100}, true, SDL_BUTTON_RIGHT);
  motion(112, 100, 12, 0);
  ASSERT_TRUE(f.session->frame());
  EXPECT_FLOAT_EQ(pad->lookDelta().x, 12);
  // The release is queued before the motion, so the motion no longer counts although both arrive
  // in the same frame.
  pushMouse({112, 100}, false, SDL_BUTTON_RIGHT);
  motion(124, 100, 12, 0);
  ASSERT_TRUE(f.session->frame());
  EXPECT_FLOAT_EQ(pad->lookDelta().x, 0);
}

TEST(Window, F12SavesATimestampedShotAndF1ShowsTheKeys) {
  GameFixture f("keys", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.1));
  Picture before = f.session->lastPicture();

  pushKey(SDL_SCANCODE_F12, true);
  pushKey(SDL_SCANCODE_F12, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  std::vector<std::filesystem::path> shots;
  std::error_code ec;
  // With the error code, a missing folder yields an empty loop instead of an exception, and the
  // size check below reports it.
  for (auto& e : std::filesystem::directory_iterator(f.folders.screenshots(), ec)) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u) << "no screenshot in " << f.folders.screenshots();
  // rfind with position 0 can only match at the start, so this tests for the prefix; the timestamp
  // after it is not checked.
  EXPECT_EQ(shots[0].filename().string().rfind("tarnwick-", 0), 0u);
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info(shots[0].c_str(), &w, &h, &n));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);

  pushKey(SDL_SCANCODE_F1, true);
  pushKey(SDL_SCANCODE_F1, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  Picture help = f.session->lastPicture();
  keep(help, "help.png");
  EXPECT_GT(difference(before, help, band(help, 0.4f, 0.35f, 0.6f, 0.65f)), 0.05) << "no help window";
  // While the help is up, the keys do not press the game's controls.
  auto* counter = FindObjectOfType<Counter>();
  pushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  // This release is still queued when the count is checked; it is handled together with F1 in the
  // next playFor.
  pushKey(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(counter->downs, 0);
  pushKey(SDL_SCANCODE_F1, true);
  pushKey(SDL_SCANCODE_F1, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_LT(difference(before, f.session->lastPicture(), band(help, 0.4f, 0.35f, 0.6f, 0.65f)), 0.02);
}

TEST(Window, F11TogglesFullscreen) {
  GameFixture f("fullscreen", true);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.05));
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  pushKey(SDL_SCANCODE_F11, true);
  pushKey(SDL_SCANCODE_F11, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  // SDL_WINDOW_FULLSCREEN_DESKTOP is more than one bit and includes SDL_WINDOW_FULLSCREEN, so a
  // plain bit test would also accept ordinary fullscreen. Comparing with the whole mask does not.
  EXPECT_TRUE((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP);
  pushKey(SDL_SCANCODE_F11, true);
  pushKey(SDL_SCANCODE_F11, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN);
}

TEST(WindowSound, VoicesAdvanceAsTheDeviceMixesThem) {
  // run_xvfb.sh picks SDL's dummy audio driver: silent, but it pulls samples in real time.
  GameFixture f("sound", true);
  ASSERT_TRUE(f.open());
  auto* audio = AudioSystem::current();
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(SDL_WasInit(SDL_INIT_AUDIO)) << "no audio device was opened";
  ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
  EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
  auto clip = std::make_shared<AudioClip>();
  clip->name = "Beep";
  clip->samples.assign(AudioSystem::kSampleRate / 4, 0.25f);  // a quarter second
  auto* source = Objects::FindByName("Counter").front()->AddComponent<AudioSource>();
  source->clip = clip;
  source->Play();
  source->PlayOneShot(clip);
  source->PlayOneShot(clip);
  EXPECT_EQ(audio->voices().size(), 3u);  // one-shots overlap the played voice
  source->Play();                        // Play restarts its voice instead of adding one
  EXPECT_EQ(audio->voices().size(), 3u);
  // Game frames alone do not advance mixer-driven voices; the device's pulls do.
  auto start = SDL_GetTicks();
  // The delay gives the device real time to pull samples, since the frames themselves do not wait.
  // A quarter second of sound should end long before the 3000 ms limit, which turns a stuck device
  // into a failure instead of a hang.
  while (!audio->voices().empty() && SDL_GetTicks() - start < 3000) {
    ASSERT_TRUE(f.session->frame());
    SDL_Delay(10);
  }
  EXPECT_TRUE(audio->voices().empty()) << "the audio device did not mix the voices";
}

/// A simulated advert network with one advert loaded and shown, on the fixture.
struct AdvertFixture : GameFixture {
  // With no start delay and no load latency, tick(0) is enough to finish each step. Callbacks are
  // posted to the engine, so they run in a later frame and not inside tick(). The SDK is provided
  // here, before open() starts the game.
  AdvertFixture() : GameFixture("advert", true) {
    ads::AdsSettings settings;
    settings.startDelay = 0;
    settings.loadLatency = 0;
    settings.rewardSeconds = 5;
    Engine* engine = &game->engine();
    sdk = std::make_shared<ads::SimulatedAdsSdk>(settings, [engine](std::function<void()> fn) { engine->post(std::move(fn)); });
    Services::provide<ads::AdsSdk>(sdk);
  }
  // Runs before the base destructor, so the service and the SDK, whose callback holds a plain
  // Engine pointer, are let go while the game still exists.
  ~AdvertFixture() { Services::provide<ads::AdsSdk>(nullptr); }
  // Initializes, loads and shows, in that order; open() must have succeeded first. After each step
  // tick(0) lets the SDK act, and a few frames let the engine run the posted callbacks. Without
  // them advert would still be null at the check. Returns whether the advert is on screen.
  bool show() {
    sdk->initialize([](const ads::InitializationStatus&) {});
    sdk->tick(0);
    EXPECT_TRUE(session->playFor(0.05));
    sdk->loadRewarded("unit", {}, [this](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError>) { advert = ad; });
    sdk->tick(0);
    EXPECT_TRUE(session->playFor(0.05));
    if (!advert) return false;
    advert->show([this](const ads::Reward&) { ++rewards; });
    sdk->tick(0);
    EXPECT_TRUE(session->playFor(0.05));
    return sdk->showing().onScreen;
  }
  void clickAt(Vec2 p) { clickAt(*session, p); }
  // Static, so the consent test can use it on a session without an AdvertFixture.
  static void clickAt(DesktopSession& s, Vec2 p) {
    // ImGui reads the pointer from SDL's own state: move the real pointer there first.
    SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), int(p.x), int(p.y));
    // The X server reports the move in its own time; wait until SDL has seen it.
    for (int i = 0; i < 200; ++i) {
      s.frame();
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      if (x == int(p.x) && y == int(p.y)) break;
      SDL_Delay(5);
    }
    // One frame with the pointer in place lets the widget under it notice the hover. Press and
    // release then get a frame each, and the last frame lets the result of the click take effect.
    s.frame();
    pushMouse(p, true);
    s.frame();
    pushMouse(p, false);
    s.frame();
    s.frame();
  }
  std::shared_ptr<ads::SimulatedAdsSdk> sdk;
  std::shared_ptr<ads::RewardedAd> advert;
  int rewards = 0;
};

TEST(Advert, CoversTheGameWithItsCountdownAndOwnsTheInput) {
  AdvertFixture f;
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.session->playFor(0.1));
  ASSERT_TRUE(f.show());
  ASSERT_TRUE(f.session->playFor(0.05));
  Picture p = f.session->lastPicture();
  keep(p, "advert.png");
  // The overlay's dark backdrop where sky and ground were, and its badge in the middle.
  EXPECT_GT(fraction(p, band(p, 0, 0.1f, 0.3f, 1), near({18 / 255.0f, 20 / 255.0f, 28 / 255.0f, 1}, 0.05f)), 0.95);
  // Exactly zero: a single sky pixel would mean the game shows through. The strip above y 86 is
  // left out; the skip button sits there, at y 40.
  EXPECT_EQ(fraction(p, band(p, 0, 0.12f, 1, 1), skyBlue), 0.0);
  EXPECT_GT(fraction(p, Rect{600, 300, 80, 40}, near({250 / 255.0f, 190 / 255.0f, 40 / 255.0f, 1}, 0.1f)), 0.3);
  // Keys do not reach the game under the advert.
  auto* counter = FindObjectOfType<Counter>();
  pushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  pushKey(SDL_SCANCODE_SPACE, false);
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(counter->downs, 0);
}

TEST(Advert, SkipBeforeTheEndGrantsNothingAndCloseAfterItCollects) {
  {
    AdvertFixture f;
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.session->playFor(0.1));
    ASSERT_TRUE(f.show());
    f.clickAt({1280 - 80, 40});  // the skip button, top right
    EXPECT_FALSE(f.sdk->showing().onScreen);
    // Well past the 5 seconds that earn the reward, so one still pending after the skip would show
    // up in the count.
    f.sdk->tick(10);
    ASSERT_TRUE(f.session->playFor(0.1));
    EXPECT_EQ(f.rewards, 0);
    EXPECT_GT(fraction(f.session->lastPicture(), band(f.session->lastPicture(), 0.3f, 0, 0.7f, 0.25f), skyBlue), 0.9);
  }
  {
    AdvertFixture f;
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.session->playFor(0.1));
    ASSERT_TRUE(f.show());
    // 6 seconds against rewardSeconds = 5. The same spot that skipped the advert in the first half
    // now closes it.
    f.sdk->tick(6);  // the countdown ran out
    ASSERT_TRUE(f.session->playFor(0.1));
    f.clickAt({1280 - 80, 40});
    f.sdk->tick(7);
    ASSERT_TRUE(f.session->playFor(0.1));
    EXPECT_FALSE(f.sdk->showing().onScreen);
    // Exactly one: the 7 further seconds after the close must not add a second reward.
    EXPECT_EQ(f.rewards, 1);
  }
}

TEST(Advert, ConsentFormWaitsForTheAnswerClickedOnIt) {
  GameFixture f("consent", true);
  consent::ConsentSettings settings;
  settings.stateDir = *f.options.dataDir / "state";
  settings.inEea = true;
  Engine* engine = &f.game->engine();
  auto platform = std::make_shared<consent::DesktopConsentPlatform>(
      settings, [engine](std::function<void()> fn) { engine->post(std::move(fn)); });
  Services::provide<consent::ConsentPlatform>(platform);
  ASSERT_TRUE(f.open());
  platform->requestConsentInfoUpdate({}, [](std::optional<consent::ConsentError>) {});
  ASSERT_TRUE(f.session->playFor(0.05));
  std::shared_ptr<consent::ConsentForm> form;
  platform->loadConsentForm([&](std::shared_ptr<consent::ConsentForm> loaded, std::optional<consent::ConsentError>) { form = loaded; });
  ASSERT_TRUE(f.session->playFor(0.05));
  ASSERT_TRUE(form);
  int dismissed = 0;
  form->show([&](std::optional<consent::ConsentError>) { ++dismissed; });
  ASSERT_TRUE(f.session->playFor(0.1));
  ASSERT_TRUE(platform->formOnScreen());
  keep(f.session->lastPicture(), "consent.png");
  // The game's controls do not take the keys while the form waits.
  auto* counter = FindObjectOfType<Counter>();
  pushKey(SDL_SCANCODE_SPACE, true);
  ASSERT_TRUE(f.session->playFor(0.05));
  pushKey(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(counter->downs, 0);

  // The form sits in the middle: its first button (Consent) is left of centre, below the text.
  bool answered = false;
  for (int y = 330; y < 470 && !answered; y += 8)
    for (int x = 460; x > 380 && !answered; x -= 30) {
      AdvertFixture::clickAt(*f.session, {float(x), float(y)});
      answered = !platform->formOnScreen();
    }
  ASSERT_TRUE(answered) << "the form's button did not take the click";
  ASSERT_TRUE(f.session->playFor(0.05));
  EXPECT_EQ(dismissed, 1);
  ASSERT_TRUE(platform->storedAnswer());
  EXPECT_EQ(*platform->storedAnswer(), consent::ConsentAnswer::Consent);
  Services::provide<consent::ConsentPlatform>(nullptr);
}

}  // namespace
}  // namespace tarn::desktop
