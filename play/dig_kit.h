#pragma once
// The one place where the player component meets the terrain-digging kit's runtime: the edit's
// arguments in the kit's order, and the immediate and buffered calls.
#include "platform/object.h"
#include "platform/voxel.h"

namespace tarn::game {

/// The kit's runtime, one per play scene, found by type.
using DigKitRuntime = VoxelRuntime;

/// One terrain edit, with the arguments in the order the kit takes them.
struct DigEdit {
  Vec3 position{};
  BrushShape brush = BrushShape::Sphere;
  EditAction action = EditAction::Dig;
  int textureIndex = 0;
  float opacity = 0.5f;
  float size = 4;
  float stalagmiteHeight = 8;
  bool stalagmiteUpsideDown = false;
  bool opacityIsTarget = false;
};

inline void digNow(DigKitRuntime& kit, const DigEdit& e) {
  kit.Edit(e.position, e.brush, e.action, e.textureIndex, e.opacity, e.size, e.stalagmiteHeight,
           e.stalagmiteUpsideDown, e.opacityIsTarget);
}
/// No completion: the game never waits for an edit and ignores whether it was taken.
inline bool digBuffered(DigKitRuntime& kit, const DigEdit& e) {
  return kit.EditAsync(e.position, e.brush, e.action, e.textureIndex, e.opacity, e.size, e.stalagmiteHeight,
                       e.stalagmiteUpsideDown, e.opacityIsTarget);
}

}  // namespace tarn::game
