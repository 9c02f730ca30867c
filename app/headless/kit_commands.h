#pragma once
// Script commands for the UI, audio and haptics: pressing controls and checking what the player
// sees and hears.
#include "app/headless/script.h"

namespace tarn::headless {

/// Registers press, down, up, move, look, expect active/text/fill/color/played/vibrations.
void addKitCommands(Runner& r);

}  // namespace tarn::headless
