#pragma once
// What the game sees of the voxel digging kit: the brush and action choices a scene sets.
#include "platform/math.h"

namespace tarn {

/// Shape of the digging brush.
enum class BrushShape { Sphere, Cube };

/// What an edit does to the ground under the brush.
enum class EditAction { Dig, Add, Paint };

}  // namespace tarn
