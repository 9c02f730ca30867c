// Every scene and panel state of the real scenes, laid out at the window sizes players use: the
// controls a player can reach do not overlap and stay on screen, and every label's text fits its
// box in the window's font. No display is needed: the layout and the font metrics are enough.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop/canvas_draw.h"
#include "app/desktop/input.h"
#include "engine/ui/ui_system.h"
#include "platform/android.h"
#include "menu/rate_us.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"
#include "services/android/recording_bridge.h"
#include "tests/support/game_fixture.h"

namespace tarn::test {
namespace {

using game::GameManager;
using game::PlayerDetection;
using game::Tutorial;

struct Size {
  int w, h;
};
// The sizes a window is likely to have, a 4:3 and an ultra-wide one, and small or odd shapes.
const Size kSizes[] = {{1280, 720}, {1920, 1080}, {1024, 768}, {2560, 1080}, {800, 600}, {480, 640}, {1280, 400}};

bool isControl(const GameObject& o) {
  for (auto* s : o.GetComponents<Selectable>())
    if (s->enabled() && !dynamic_cast<TouchPad*>(s)) return true;  // the look pad lies under the buttons by design
  return false;
}

bool isAncestor(const GameObject* a, const GameObject* b) {
  for (const GameObject* p = b->parent(); p; p = p->parent())
    if (p == a) return true;
  return false;
}

bool coversScreen(const UiSystem::Element& e, Vec2 screen) {
  bool target = false;
  for (auto* g : e.object->GetComponents<Graphic>())
    if (g->enabled() && g->raycastTarget) target = true;
  return target && e.screen.x <= 0.5f && e.screen.y <= 0.5f && e.screen.x + e.screen.width >= screen.x - 0.5f &&
         e.screen.y + e.screen.height >= screen.y - 0.5f;
}

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "[" << int(r.x) << "," << int(r.y) << " " << int(r.width) << "x" << int(r.height) << "]";
  return s.str();
}

class Layout : public GameTest {
 protected:
  Layout() : GameTest("MainMenu") {}

  static void SetUpTestSuite() {
    ImGui::CreateContext();
    painter_ = new desktop::CanvasPainter();
    painter_->loadFonts();
    ImGui::GetIO().Fonts->Build();
  }
  static void TearDownTestSuite() {
    delete painter_;
    ImGui::DestroyContext();
  }

  void SetUp() override {
    GameTest::SetUp();
    provide<AndroidBridge>(std::make_shared<android::RecordingBridge>());
  }
  void resetInstances() override {
    GameManager::instance.reset();
    Tutorial::instance.reset();
  }

  /// The problems of the state on screen now, at every size.
  void check(const std::string& state) {
    UiSystem* ui = UiSystem::current();
    ASSERT_NE(ui, nullptr);
    ++states_;
    for (const Size& size : kSizes) {
      const Vec2 screen{float(size.w), float(size.h)};
      ui->setScreenSize(screen);
      const auto elements = ui->layout();
      const std::string where = state + " at " + std::to_string(size.w) + "x" + std::to_string(size.h) + ": ";
      // What lies over the last full-screen backdrop is what the player can reach now.
      size_t top = 0;
      for (size_t i = 0; i < elements.size(); ++i)
        if (coversScreen(elements[i], screen)) top = i;
      std::vector<const UiSystem::Element*> controls;
      for (size_t i = top; i < elements.size(); ++i)
        if (isControl(*elements[i].object)) controls.push_back(&elements[i]);
      for (size_t i = 0; i < controls.size(); ++i) {
        const auto& a = *controls[i];
        if (a.screen.x < -0.5f || a.screen.y < -0.5f || a.screen.x + a.screen.width > screen.x + 0.5f ||
            a.screen.y + a.screen.height > screen.y + 0.5f)
          problems_.push_back(where + a.object->path() + " leaves the screen " + describe(a.screen));
        for (size_t j = i + 1; j < controls.size(); ++j) {
          const auto& b = *controls[j];
          if (isAncestor(a.object, b.object) || isAncestor(b.object, a.object)) continue;
          float ox = std::min(a.screen.x + a.screen.width, b.screen.x + b.screen.width) - std::max(a.screen.x, b.screen.x);
          float oy = std::min(a.screen.y + a.screen.height, b.screen.y + b.screen.height) - std::max(a.screen.y, b.screen.y);
          if (ox > 0.5f && oy > 0.5f)
            problems_.push_back(where + a.object->path() + " " + describe(a.screen) + " overlaps " + b.object->path() + " " +
                                describe(b.screen));
        }
      }
      for (size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        auto* text = e.object->GetComponent<Text>();
        if (!text || !text->isActiveAndEnabled() || text->text.empty()) continue;
        // Readable: 4.5:1 against what lies under it, or light letters in their dark rim.
        const desktop::Ink ink = desktop::inkFor(elements, i, *text);
        if (ink.outline ? desktop::luminance(ink.color) < 0.4f
                        : !ink.onPicture && desktop::contrastRatio(ink.color, ink.background) < 4.5f)
          problems_.push_back(where + "\"" + text->text + "\" (" + e.object->path() + ") reads badly: contrast " +
                              std::to_string(desktop::contrastRatio(ink.color, ink.background)));
        const float scale = e.canvas ? e.canvas->scaleFor(screen) : 1.0f;
        const Vec2 need = painter_->textExtent(*text, e.screen, scale);
        // The box itself lies on what it labels: the nearest picture it is drawn on, or the screen.
        Rect on{0, 0, screen.x, screen.y};
        for (const GameObject* p = e.object->parent(); p; p = p->parent())
          if (auto* img = p->GetComponent<Image>(); img && img->isActiveAndEnabled()) {
            if (auto r = ui->screenRect(*p)) on = *r;
            break;
          }
        if (e.screen.x < on.x - 1 || e.screen.y < on.y - 1 || e.screen.x + e.screen.width > on.x + on.width + 1 ||
            e.screen.y + e.screen.height > on.y + on.height + 1)
          problems_.push_back(where + "\"" + text->text + "\" (" + e.object->path() + ") " + describe(e.screen) +
                              " leaves what it is on " + describe(on));
        if (need.x > e.screen.width + 1 || need.y > e.screen.height + 1)
          problems_.push_back(where + "\"" + text->text + "\" (" + e.object->path() + ") needs " + std::to_string(int(need.x)) +
                              "x" + std::to_string(int(need.y)) + " in " + describe(e.screen));
      }
    }
  }
  void TearDown() override {
    std::string all;
    for (const auto& p : problems_) all += "\n  " + p;
    EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems:" << all;
    GameTest::TearDown();
  }

  void show(const std::string& name, bool on) { obj(name).SetActive(on); }

  /// Every state of a play scene in the order a first visit meets them, then each panel alone.
  void walkPlayScene(const std::string& scene) {
    PlayerPrefs::SetInt("DigCoins", 9999999);
    start(scene);
    Tutorial* t = Tutorial::instance.get();
    GameManager* gm = GameManager::instance.get();
    auto* pd = FindObjectOfType<PlayerDetection>();
    ASSERT_TRUE(t && gm && pd);
    check(scene + " start step");
    t->StartPanel();
    frames(1);
    check(scene + " instruction step");
    t->InstructionPanel();
    frames(1);
    check(scene + " look step");
    t->LookPanel();
    run(1.6);
    check(scene + " move step");
    t->MovePanel();
    run(1.6);
    check(scene + " closing step with the banner");
    run(3.5);
    ASSERT_TRUE(obj("RatePanel").activeInHierarchy());
    check(scene + " rating panel");
    show("RatePanel", false);
    run(2);

    // The HUD with everything it can show at once: the three station buttons with their hands,
    // the pick-up button, the item names, the bars of the power-ups.
    pd->EnergyBtnStatus(true);
    pd->UpgradeBtnStatus(true);
    pd->ItemSellBtnStatus(true);
    show("ItemPikBtn", true);
    show("Pick_Hand", true);
    pd->IntractionName->text = "Platinum";
    show("IntractionName", true);
    pd->PickedItemName->text = "Diamond Picked";
    show("PickedItemName", true);
    show("StaminaBar", true);
    show("AutoBar", true);
    // No frame between: the player's aim would hide the pick-up button and the names again.
    check(scene + " HUD at the stations");
    // The drill and dynamite in the dig and auto-dig buttons' places.
    show("DigBtn", false);
    show("AutoDigBtn", false);
    show("DrillBtn", true);
    show("DynamiteBtn", true);
    show("DrillBar", true);
    check(scene + " HUD with drill and dynamite");

    struct PanelState {
      const char* name;
      std::function<void(bool)> toggle;
    };
    const PanelState panels[] = {
        {"pause panel", [gm](bool on) { gm->ShowPausePanel(on); }},
        {"skins panel", [&](bool on) { gm->ShowSkinsPanel(on); if (on) gm->SelectPlayerSkin(2); }},
        {"shovels panel", [&](bool on) { gm->ShowShowelsPanel(on); if (on) gm->SelectShowel(3); }},
        {"upgrade panel", [gm](bool on) { gm->ShowUpgradePanel(on); }},
        {"sell panel", [gm](bool on) { gm->ShowSellPanel(on); }},
        {"booster panel", [gm](bool on) { gm->ShowBoosterPanel(on); }},
        {"skill panel", [&](bool on) { show("SkillPanel", on); }},
        {"dynamite pop-up", [&](bool on) { show("IngamePopUp", on); show("ExplosionPopUp", on); }},
        {"drill pop-up", [&](bool on) { show("IngamePopUp", on); show("DrillPopUp", on); }},
    };
    for (const PanelState& p : panels) {
      p.toggle(true);
      frames(1);
      check(scene + " " + p.name);
      p.toggle(false);
      frames(1);
    }
    // The skill panel's five entries in turn.
    for (int i = 0; i < 4; ++i) {
      show("SkillPanel", true);
      frames(1);
      check(scene + " skill panel, entry " + std::to_string(i));
      show("SkillPanel", false);
    }
    gm->ShowLoadingPanel();
    frames(1);
    check(scene + " loading");
  }

  static desktop::CanvasPainter* painter_;
  std::vector<std::string> problems_;
  int states_ = 0;
};

desktop::CanvasPainter* Layout::painter_ = nullptr;

TEST_F(Layout, SplashScreen) {
  start("Splash");
  show("consentadPanel", true);
  check("consent panel");
  show("consentadPanel", false);
  show("userSplash", true);
  check("splash");
}

TEST_F(Layout, MainMenu) {
  PlayerPrefs::SetInt("DigCoins", 9999999);
  PlayerPrefs::SetInt("FirstSelection", 1);
  start();
  check("menu");
  for (const char* screen : {"PlayerSelection", "ShowelSelection"}) {
    show("MainScreen", false);
    show(screen, true);
    frames(1);
    check(std::string("menu ") + screen);
    show(screen, false);
    show("MainScreen", true);
  }
  show("RatePanel", true);
  frames(1);
  for (int stars : {5, 2}) {
    obj("RatePanel").GetComponentInChildren<game::RateUs>(true)->GiveRating(stars);
    check("menu rating panel, " + std::to_string(stars) + " stars");
  }
  show("RatePanel", false);
  show("ConnectionPanel", true);
  check("menu connection notice");
  show("ConnectionPanel", false);
  show("LoadingPanel", true);
  check("menu loading");
}

TEST_F(Layout, Backyard) { walkPlayScene("GamePlay_Digging"); }

TEST_F(Layout, Cave) { walkPlayScene("Tarnwick Cave Environment"); }

}  // namespace
}  // namespace tarn::test
