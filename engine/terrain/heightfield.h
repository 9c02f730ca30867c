#pragma once
// The terrain's height grid: sampling for game code, a hole mask where the voxel volume takes
// over, and the matching collider.
#include <cstdint>
#include <vector>

#include "engine/physics/shape.h"
#include "platform/math.h"

namespace tarn::terrain {

/// What a heightfield is made of. Heights are measured from the base, row by row along Z
/// (index z * samplesX + x).
struct HeightfieldDesc {
  int samplesX = 2;
  int samplesZ = 2;
  float spacingX = 1.0f;  ///< world units between samples along X
  float spacingZ = 1.0f;
  Vec3 base{};  ///< world position of sample (0, 0) at height 0
  std::vector<float> heights{};
};

/// A grid of heights with a hole mask; cell (x, z) spans samples x..x+1 and z..z+1.
class Heightfield {
 public:
  /// Takes the description; a heights array of the wrong size is padded with zeros.
  explicit Heightfield(HeightfieldDesc desc);

  /// Height at a world point, bilinear, measured from the base (the base's y is not added).
  /// Points outside the grid take the nearest edge.
  float sampleHeight(float worldX, float worldZ) const;
  /// The same, at a point given relative to the base.
  float sampleHeightLocal(float localX, float localZ) const;

  int samplesX() const { return desc_.samplesX; }
  int samplesZ() const { return desc_.samplesZ; }
  int cellsX() const { return desc_.samplesX - 1; }
  int cellsZ() const { return desc_.samplesZ - 1; }
  Vec3 base() const { return desc_.base; }
  /// World size along X and Z.
  float sizeX() const { return desc_.spacingX * float(cellsX()); }
  float sizeZ() const { return desc_.spacingZ * float(cellsZ()); }

  float height(int x, int z) const;
  void setHeight(int x, int z, float h);

  /// A hole has no collision and is not drawn. Cells outside the grid read as solid.
  bool isHole(int cellX, int cellZ) const;
  void setHole(int cellX, int cellZ, bool hole);
  /// The cell holding a world point, or false outside the grid.
  bool cellAt(float worldX, float worldZ, int& cellX, int& cellZ) const;

  /// Two triangles per solid cell, in the space of a body placed at `base()`.
  void buildMesh(std::vector<Vec3>& vertices, std::vector<uint32_t>& indices) const;
  /// The collider of the solid cells, to put on a static body at `base()`. Thread-safe.
  phys::ShapeRef buildShape() const;

 private:
  HeightfieldDesc desc_;
  std::vector<uint8_t> holes_;
};

}  // namespace tarn::terrain
