#pragma once
// The game fixture on the play scene: its manager, tutorial and player detection start afresh in
// every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/mediation_handler.h"
#include "engine/prefs/pref_store.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/tutorial.h"
#include "scenes/build_list.h"
#include "scenes/play_scene.h"
#include "tests/support/fake_mediation.h"
#include "tests/support/game_fixture.h"

namespace tarn::test {

class PlayTest : public GameTest {
 protected:
  PlayTest() : GameTest("GamePlay_Digging") {}

  void resetInstances() override {
    game::GameManager::instance.reset();
    game::Tutorial::instance.reset();
    game::PlayerDetection::instance.reset();
  }

  game::GameManager& gm() {
    auto* g = game::GameManager::instance.get();
    EXPECT_NE(g, nullptr);
    return *g;
  }
};

}  // namespace tarn::test
