#pragma once
// What the game sees of the terrain: height sampling, and its collider (switched off and on like
// any collider). The heights live in a heightfield set with the scene; where its hole mask is
// set, the voxel volume takes over.
#include <memory>

#include "platform/physics.h"

namespace tarn::terrain {
class Heightfield;
}

namespace tarn {

/// The terrain of a scene. Its object's position is the terrain's base.
class Terrain : public Component {
  TARN_COMPONENT(Terrain, Component)
 public:
  /// The heights, set with the scene; shared with the renderer and the collider.
  std::shared_ptr<terrain::Heightfield> data;

  /// Height of the surface at a world position (x and z), measured from the terrain's base:
  /// the base's own height is not added.
  float SampleHeight(Vec3 worldPosition) const;
  /// The base in world space.
  Vec3 GetPosition() const { return transform().position(); }
};

/// The collider of the Terrain on the same object; refresh() after changing heights or holes.
class TerrainCollider : public Collider {
  TARN_COMPONENT(TerrainCollider, Collider)
 public:
  std::shared_ptr<const phys::Shape> buildShape() const override;
};

}  // namespace tarn
