#pragma once
// Installs the engine kit on an engine: UI, audio (with the game's generated clips), animation,
// tweens, rendering data and haptics. The app and test fixtures call it once, before the first
// scene loads.
#include "engine/core/engine.h"

namespace tarn {

/// Adds every kit system to `engine` (once; a second call does nothing) and registers the
/// generated sound clips by name.
void installKit(Engine& engine);

}  // namespace tarn
