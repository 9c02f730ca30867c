#include "scenes/build_list.h"

#include "engine/render/kit.h"
#include "platform/scene.h"
#include "scenes/play_scene.h"

namespace tarn::scenes {

namespace {
/// Stands in for the consent and splash screen until it is built: goes straight to play.
class SplashStandIn : public Component {
  TARN_COMPONENT(SplashStandIn, Component)
 public:
  void Start() override { SceneManager::LoadScene("GamePlay_Digging"); }
};
}  // namespace

void install(Engine& engine) { installKit(engine); }

std::vector<SceneDef> buildList() {
  return {
      {"Splash", [] { Objects::Create("Splash").AddComponent<SplashStandIn>(); }},
      // The main menu joins with its own scene; until then an empty scene keeps the indices.
      {"MainMenu", [] {}},
      {"GamePlay_Digging", buildBackyard},
      {"Tarnwick Cave Environment", buildCave},
  };
}

}  // namespace tarn::scenes
