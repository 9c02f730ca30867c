/*
 * Answers terrain components from their height grid, placing it by the transform rather than the
 * grid's own base. Without data, height is 0 and the collider is empty.
 */
#include <cmath>

#include "engine/physics/shape.h"
#include "engine/terrain/heightfield.h"
#include "platform/terrain.h"

namespace tarn {

float Terrain::SampleHeight(Vec3 worldPosition) const {
  if (!data) return 0.0f;
  const Vec3 base = transform().position();
  return data->sampleHeightLocal(worldPosition.x - base.x, worldPosition.z - base.z);
}

std::shared_ptr<const phys::Shape> TerrainCollider::buildShape() const {
  const Terrain* t = GetComponent<Terrain>();
  if (!t || !t->data) return phys::Shape::mesh({}, {});
  return t->data->buildShape();
}

}  // namespace tarn
