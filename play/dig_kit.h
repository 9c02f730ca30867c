#pragma once
// The one place where the player component meets the terrain-digging kit's runtime: the edit's
// arguments in the kit's order, and the immediate and buffered calls.
#include "platform/object.h"
#include "platform/voxel.h"

namespace tarn::game {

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

/// Interim stand-in for the kit's runtime component until it joins the platform.
class DigKitRuntime : public Component {
  TARN_COMPONENT(DigKitRuntime, Component)
 public:
  virtual void edit(const DigEdit&) {}
  virtual bool editAsync(const DigEdit&) { return true; }
};

inline void digNow(DigKitRuntime& kit, const DigEdit& e) { kit.edit(e); }
inline bool digBuffered(DigKitRuntime& kit, const DigEdit& e) { return kit.editAsync(e); }

}  // namespace tarn::game
