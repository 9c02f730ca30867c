#pragma once
// One running game: the engine with its store, services, systems and the build list, shared by the
// desktop window and the headless runner.
#include <memory>

#include "app/options.h"
#include "engine/core/engine.h"

namespace tarn::app {

class Game {
 public:
  Game(const Options& options, const Folders& folders);
  ~Game();
  Engine& engine() { return engine_; }
  const Options& options() const { return options_; }
  const Folders& folders() const { return folders_; }
  /// Loads the first scene (or the one --scene names); false with a message for an unknown one.
  bool start(std::string& error);

 private:
  Options options_;
  Folders folders_;
  Engine engine_;
};

}  // namespace tarn::app
