#include "app/game.h"

#include "engine/prefs/pref_store.h"
#include "scenes/build_list.h"

namespace tarn::app {

namespace {
void prefLog(PrefLogLevel level, std::string_view text) {
  switch (level) {
    case PrefLogLevel::Info: Debug::Log(text); break;
    case PrefLogLevel::Warning: Debug::LogWarning(text); break;
    case PrefLogLevel::Error: Debug::LogError(text); break;
  }
}
}  // namespace

Game::Game(const Options& options, const Folders& folders) : options_(options), folders_(folders) {
  engine_.setPrefs(std::make_unique<PrefStore>(folders_.data / "prefs.bin", prefLog));
  scenes::install(engine_);
  engine_.setBuildList(scenes::buildList());
}

Game::~Game() {
  // A window closed or a script ended without quitting still keeps every write.
  if (!engine_.hasQuit()) engine_.quitNow();
}

bool Game::start(std::string& error) {
  std::string first = options_.scene.empty() ? engine_.buildList().at(0).name : options_.scene;
  if (engine_.sceneIndex(first) < 0) {
    error = "no scene named '" + first + "' in the build list";
    return false;
  }
  engine_.loadNow(first);
  return true;
}

}  // namespace tarn::app
