#include "scenes/build_list.h"

#include "engine/physics/physics_system.h"
#include "engine/physics/physics_system.h"
#include "engine/render/kit.h"
#include "platform/scene.h"
#include "scenes/main_menu_scene.h"
#include "scenes/play_scene.h"
#include "scenes/splash_scene.h"

namespace tarn::scenes {

void install(Engine& engine) {
  installKit(engine);
  engine.addSystem<PhysicsSystem>(engine);
}

std::vector<SceneDef> buildList() {
  return {
      {"Splash", [] { buildSplash(); }},
      {"MainMenu", buildMainMenu},
      {"GamePlay_Digging", buildBackyard},
      {"Tarnwick Cave Environment", buildCave},
  };
}

}  // namespace tarn::scenes
