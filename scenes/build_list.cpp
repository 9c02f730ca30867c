#include "scenes/build_list.h"

#include "platform/prefs.h"
#include "platform/time.h"

namespace tarn::scenes {

namespace {
/// A stand-in scene until the game's own scenes are in the build: counts seconds in the store.
class DemoClock : public Component {
  TARN_COMPONENT(DemoClock, Component)
 public:
  static void Bind(Binder<DemoClock>& b) { b.op("Tick", &DemoClock::Tick); }
  void Start() override { InvokeRepeating("Tick", 1.0f, 1.0f); }
  void Tick() {
    PlayerPrefs::SetInt("DemoSeconds", PlayerPrefs::GetInt("DemoSeconds") + 1);
    Debug::Log("Demo tick " + std::to_string(PlayerPrefs::GetInt("DemoSeconds")));
  }
};
}  // namespace

void install(Engine& /*engine*/) {}

std::vector<SceneDef> buildList() {
  return {{"Demo", [] { Objects::Create("DemoClock").AddComponent<DemoClock>(); }}};
}

}  // namespace tarn::scenes
