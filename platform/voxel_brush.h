#pragma once
// The digging kit's brush and action choices, which a scene sets.

namespace tarn {

/// Shape of the digging brush.
enum class BrushShape { Sphere, Cube };

/// What an edit does to the ground under the brush.
enum class EditAction { Dig, Add, Paint };

}  // namespace tarn
