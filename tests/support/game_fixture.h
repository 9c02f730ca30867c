#pragma once
// A small engine with the kit and the game's build list, stepped explicitly, with the recording
// service stand-ins provided; the menu and play suites derive their fixtures from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "platform/prefs.h"
#include "scenes/build_list.h"
#include "tests/support/fake_services.h"

namespace tarn::test {

class GameTest : public ::testing::Test {
 protected:
  /// `firstScene` is what `start()` loads without a name.
  explicit GameTest(std::string firstScene) : firstScene_(std::move(firstScene)) {}

  void SetUp() override {
    Logger::instance().setEcho(false);
    Logger::instance().reset();
    // Static instances name components by slot; a slot of an earlier test's engine must not
    // resolve in this one.
    resetInstances();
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
    EXPECT_EQ(Logger::instance().programmingErrors(), expectedProgrammingErrors);
    Logger::instance().setEcho(true);
  }
  /// Clears the static instances of the suite's managers; runs before the engine is set up.
  virtual void resetInstances() {}

  /// Provides (or with nullptr, removes) a service of interface T on this engine.
  template <class T>
  void provide(std::shared_ptr<T> service) {
    engine.setService(typeid(T), service ? std::static_pointer_cast<void>(service) : nullptr);
  }

  /// Loads a scene and runs its first frame, so that its start-up has run.
  void start(const std::string& scene) {
    ASSERT_TRUE(engine.loadNow(scene));
    frames(1);
  }
  /// Loads the suite's first scene and runs its first frame.
  void start() { start(firstScene_); }
  /// Loads a scene whose builder is `build` (a fixture scene built with the game's builders) and
  /// runs its first frame.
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
  /// Programming errors the test expects the log to have counted by its end.
  uint64_t expectedProgrammingErrors = 0;
  std::shared_ptr<FakeNetwork> network;
  std::shared_ptr<RecordingAnalytics> analytics;
  std::shared_ptr<RecordingUrlOpener> urls;

 private:
  std::string firstScene_;
};

}  // namespace tarn::test
