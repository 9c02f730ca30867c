#pragma once
// Pieces the two worlds share: solid blocks, trigger zones, and the ground (the terrain tagged
// "ground" with the digging kit's root as its first child).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/voxel/voxel_grid.h"
#include "platform/voxel.h"
#include "platform/object.h"

namespace tarn::scenes::worlds {


/// A drawn box with a solid box collider.
struct BlockDef {
  std::string name;
  Vec3 position{};
  Vec3 size = Vec3::one();
  Color color = Color::white();
  std::string tag{};
  GameObject* parent = nullptr;
  bool collider = true;
};
GameObject& block(const BlockDef& def);

/// A trigger zone on the ray-ignoring layer, so the camera ray passes through it.
GameObject& zone(const std::string& name, Vec3 position, Vec3 size, GameObject* parent = nullptr);

/// The ground of a scene.
struct GroundDef {
  Vec3 terrainBase{};
  int samplesX = 2, samplesZ = 2;
  float spacing = 1;
  /// Height above the base at a world point (x, z).
  std::function<float(float x, float z)> height;
  /// Cells of the terrain lying inside this rectangle (x0, z0)-(x1, z1) are holes: the voxel
  /// volume takes over there.
  float holeX0 = 0, holeZ0 = 0, holeX1 = 0, holeZ1 = 0;
  /// The voxel volume, in world space (the kit's root sits at the world origin): its corner and
  /// chunks, and what fills it.
  Vec3 regionOrigin{};
  int chunksX = 1, chunksY = 1, chunksZ = 1;
  VoxelFill fill = VoxelFill::Terrain;
  std::uint32_t caveSeed = 1;
  int workers = -1;
  /// How far each edit goes, times its opacity (the kit's `editStrength`).
  float editStrength = 1;
};
struct Ground {
  GameObject* terrain = nullptr;
  GameObject* kitRoot = nullptr;
  VoxelRuntime* runtime = nullptr;
};
Ground ground(const GroundDef& def);

/// Signed distance of a box [lo, hi]: negative inside.
float boxDistance(Vec3 p, Vec3 lo, Vec3 hi);

}  // namespace tarn::scenes::worlds
