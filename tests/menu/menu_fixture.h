#pragma once
// A small engine with the kit and the game's build list, stepped explicitly, with recording
// stand-ins for the network, analytics, the URL opener and the Android bridge, and a fixture menu
// whose carousels hold as many items as a test asks for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/mediation_handler.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "menu/main_menu_manager.h"
#include "menu/player_selection.h"
#include "menu/showel_selection.h"
#include "platform/analytics.h"
#include "platform/android.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "scenes/build_list.h"
#include "services/android/recording_bridge.h"
#include "tests/support/fake_mediation.h"

namespace tarn::test {

struct FakeNetwork : Network {
  Reachability reach = Reachability::ViaLocalAreaNetwork;
  Reachability internetReachability() const override { return reach; }
};

struct RecordingAnalytics : Analytics {
  std::vector<std::string> events;
  void logEvent(std::string_view name) override { events.emplace_back(name); }
};

struct RecordingUrlOpener : UrlOpener {
  std::vector<std::string> urls;
  void openURL(std::string_view url) override { urls.emplace_back(url); }
};

/// The fixture menu: a manager with its sound source and clips, and both carousels with their
/// screen objects (hidden), stages, models, particles and select buttons.
struct FixtureMenu {
  int skins = 4;
  int showels = 4;
};
void buildFixtureMenu(const FixtureMenu& def);

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setEcho(false);
    Logger::instance().reset();
    // Static instances name components by slot; a slot of an earlier test's engine must not
    // resolve in this one.
    game::MainMenuManager::instance.reset();
    scenes::install(engine);
    engine.setBuildList(scenes::buildList());
    network = std::make_shared<FakeNetwork>();
    analytics = std::make_shared<RecordingAnalytics>();
    urls = std::make_shared<RecordingUrlOpener>();
    bridge = std::make_shared<android::RecordingBridge>(
        [this](int level, std::string_view line) { bridgeLog.push_back(std::to_string(level) + " " + std::string(line)); });
    provide<Network>(network);
    provide<Analytics>(analytics);
    provide<UrlOpener>(urls);
    provide<AndroidBridge>(bridge);
  }
  void TearDown() override {
    EXPECT_EQ(Logger::instance().programmingErrors(), expectedProgrammingErrors);
    Logger::instance().setEcho(true);
  }

  template <class T>
  void provide(std::shared_ptr<T> service) {
    engine.setService(typeid(T), service ? std::static_pointer_cast<void>(service) : nullptr);
  }

  /// Loads a scene and runs its first frame, so that its start-up has run.
  void start(const std::string& scene = "MainMenu") {
    ASSERT_TRUE(engine.loadNow(scene));
    frames(1);
  }
  /// Loads a scene built by `build` and runs its first frame.
  void startFixture(std::function<void()> build) {
    auto list = scenes::buildList();
    list.push_back({"Fixture", std::move(build)});
    engine.setBuildList(std::move(list));
    start("Fixture");
  }
  void startFixtureMenu(FixtureMenu def = {}) {
    startFixture([def] { buildFixtureMenu(def); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kStep);
  }
  /// Runs whole frames for `seconds` of game time.
  void run(double seconds) { frames(int(seconds / kStep + 0.5)); }

  game::MainMenuManager& mm() {
    auto* m = game::MainMenuManager::instance.get();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  template <class T>
  T& component() {
    auto* c = FindObjectOfType<T>(true);
    EXPECT_NE(c, nullptr);
    return *c;
  }
  GameObject& obj(const std::string& nameOrPath) {
    auto found = Objects::FindByName(nameOrPath);
    EXPECT_EQ(found.size(), 1u) << nameOrPath;
    return *found.at(0);
  }
  bool active(const std::string& nameOrPath) { return obj(nameOrPath).activeInHierarchy(); }
  std::string text(const std::string& nameOrPath) {
    auto* t = obj(nameOrPath).GetComponent<Text>();
    EXPECT_NE(t, nullptr) << nameOrPath;
    return t ? t->text : "";
  }
  float fill(const std::string& nameOrPath) {
    auto* i = obj(nameOrPath).GetComponent<Image>();
    EXPECT_NE(i, nullptr) << nameOrPath;
    return i ? i->fillAmount() : -1;
  }
  void press(const std::string& nameOrPath) {
    auto* b = obj(nameOrPath).GetComponent<Button>();
    ASSERT_NE(b, nullptr) << nameOrPath;
    ASSERT_TRUE(b->takesInput()) << nameOrPath;
    b->onClick.invoke();
  }
  int vibrations() const { return HapticsSystem::current()->count(); }
  int plays(std::string_view clip) const { return AudioSystem::current()->playCount(clip); }
  size_t soundPlays() const { return AudioSystem::current()->journal().size(); }
  int prefInt(const std::string& key) const { return PlayerPrefs::GetInt(key); }

  static constexpr float kStep = 1.0f / 60.0f;
  Engine engine;
  uint64_t expectedProgrammingErrors = 0;
  std::shared_ptr<FakeNetwork> network;
  std::shared_ptr<RecordingAnalytics> analytics;
  std::shared_ptr<RecordingUrlOpener> urls;
  std::shared_ptr<android::RecordingBridge> bridge;
  std::vector<std::string> bridgeLog;
};

}  // namespace tarn::test
