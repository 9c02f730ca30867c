#pragma once
// The game fixture on the main menu, with a recording Android bridge, and a fixture menu whose
// carousels hold as many items as a test asks for.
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
#include "tests/support/game_fixture.h"

namespace tarn::test {

/// The fixture menu: a manager with its sound source and clips, and both carousels with their
/// screen objects (hidden), stages, models, particles and select buttons.
struct FixtureMenu {
  int skins = 4;
  int showels = 4;
};
void buildFixtureMenu(const FixtureMenu& def);

class MenuTest : public GameTest {
 protected:
  MenuTest() : GameTest("MainMenu") {}

  void SetUp() override {
    GameTest::SetUp();
    bridge = std::make_shared<android::RecordingBridge>(
        [this](int level, std::string_view line) { bridgeLog.push_back(std::to_string(level) + " " + std::string(line)); });
    provide<AndroidBridge>(bridge);
  }
  void resetInstances() override { game::MainMenuManager::instance.reset(); }

  void startFixtureMenu(FixtureMenu def = {}) {
    startFixture([def] { buildFixtureMenu(def); });
  }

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
  void press(const std::string& nameOrPath) {
    auto* b = obj(nameOrPath).GetComponent<Button>();
    ASSERT_NE(b, nullptr) << nameOrPath;
    ASSERT_TRUE(b->takesInput()) << nameOrPath;
    b->onClick.invoke();
  }
  int prefInt(const std::string& key) const { return PlayerPrefs::GetInt(key); }

  std::shared_ptr<android::RecordingBridge> bridge;
  std::vector<std::string> bridgeLog;
};

}  // namespace tarn::test
