#pragma once
// The scenes of the build, in build-index order, and the engine systems they need.
#include <vector>

#include "engine/core/engine.h"

namespace tarn::scenes {

/// Adds the engine systems every scene relies on.
void install(Engine& engine);

/// The build list.
std::vector<SceneDef> buildList();

}  // namespace tarn::scenes
