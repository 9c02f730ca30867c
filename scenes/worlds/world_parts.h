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
  /// The terrain is flat at `lawnHeight` around the hole and solid below it down to
  /// `subsoilBottom`: blocks named "Subsoil" take the heightfield's place as the lawn's collider,
  /// so no body passes through the lawn and a hole dug at the hole's edge meets a wall. They are
  /// not tagged "ground", since the kit cannot dig them.
  float lawnHeight = 0;
  float subsoilBottom = -15;
  Color subsoilColor{0.45f, 0.34f, 0.24f, 1};
};
struct Ground {
  GameObject* terrain = nullptr;
  GameObject* kitRoot = nullptr;
  VoxelRuntime* runtime = nullptr;
};
Ground ground(const GroundDef& def);

/// Signed distance of a box [lo, hi]: negative inside.
float boxDistance(Vec3 p, Vec3 lo, Vec3 hi);

/// What holds the player inside a world: walls around the rectangle (lo.x, lo.z)-(hi.x, hi.z)
/// from `lo.y` up to `hi.y`, unseen and let through by the camera ray; and, under `floor`, the
/// last guard that puts the player back at `spawn` and buries a fallen item again.
struct BoundsDef {
  Vec3 lo{}, hi{};
  float floor = -30;
  Vec3 spawn{};
};
GameObject& bounds(const BoundsDef& def);

}  // namespace tarn::scenes::worlds
