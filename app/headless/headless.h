#pragma once
#include "app/game.h"

namespace tarn::app {
/// Runs options.script in the headless runner; the process's exit code.
int runHeadless(Game& game);
}  // namespace tarn::app
