#pragma once
// A small engine with the kit and the game's build list, stepped explicitly, with recording
// stand-ins for the network, analytics and the URL opener.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/mediation_handler.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/render_system.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"
#include "scenes/build_list.h"
#include "scenes/play_scene.h"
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

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setEcho(false);
    Logger::instance().reset();
    // Static instances name components by slot; a slot of an earlier test's engine must not
    // resolve in this one.
    game::GameManager::instance.reset();
    game::Tutorial::instance.reset();
    game::PlayerDetection::instance.reset();
    scenes::install(engine);
    engine.setBuildList(scenes::buildList());
    network = std::make_shared<FakeNetwork>();
    analytics = std::make_shared<RecordingAnalytics>();
    urls = std::make_shared<RecordingUrlOpener>();
    provide<Network>(network);
    provide<Analytics>(analytics);
    provide<UrlOpener>(urls);
  }
  void TearDown() override {
    EXPECT_EQ(Logger::instance().programmingErrors(), 0u);
    Logger::instance().setEcho(true);
  }

  /// Provides (or with nullptr, removes) a service of interface T on this engine.
  template <class T>
  void provide(std::shared_ptr<T> service) {
    engine.setService(typeid(T), service ? std::static_pointer_cast<void>(service) : nullptr);
  }

  /// Loads a scene and runs its first frame, so that its start-up has run.
  void start(const std::string& scene = "GamePlay_Digging") {
    ASSERT_TRUE(engine.loadNow(scene));
    frames(1);
  }
  /// Loads a scene whose builder is `build` (a fixture scene built with the game's builders).
  void startFixture(std::function<void()> build) {
    auto list = scenes::buildList();
    list.push_back({"Fixture", std::move(build)});
    engine.setBuildList(std::move(list));
    start("Fixture");
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kStep);
  }
  /// Runs whole frames for `seconds` of game time.
  void run(double seconds) { frames(int(seconds / kStep + 0.5)); }

  game::GameManager& gm() {
    auto* g = game::GameManager::instance.get();
    EXPECT_NE(g, nullptr);
    return *g;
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
  int vibrations() const { return HapticsSystem::current()->count(); }
  int plays(std::string_view clip) const { return AudioSystem::current()->playCount(clip); }
  size_t soundPlays() const { return AudioSystem::current()->journal().size(); }

  static constexpr float kStep = 1.0f / 60.0f;
  Engine engine;
  std::shared_ptr<FakeNetwork> network;
  std::shared_ptr<RecordingAnalytics> analytics;
  std::shared_ptr<RecordingUrlOpener> urls;
};

}  // namespace tarn::test
