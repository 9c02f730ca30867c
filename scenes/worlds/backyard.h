#pragma once
// The worlds of the two play scenes: what the player walks on, digs into and finds.
#include <cstdint>

#include "platform/object.h"

namespace tarn::scenes::worlds {

/// Numbers of the backyard that scripts, tests and the benchmark rely on.
namespace backyard {
/// The voxel yard covers x in [kYardMinX, kYardMaxX] and z in [kYardMinZ, kYardMaxZ]; its
/// surface lies at y = 0, like the lawn around it.
inline constexpr float kYardMinX = -7, kYardMaxX = 7;
inline constexpr float kYardMinZ = 3, kYardMaxZ = 17;
inline constexpr float kYardBottom = -13.5f;
/// The starter point `hitPoint`, and a coal buried right under it ("FirstFind/Coal"; nothing
/// else within 3 units).
inline constexpr Vec3 kStarter{0, 0, 8};
inline constexpr Vec3 kStarterCoal{0, -0.85f, 8};
/// Where the player starts, looking along +z at the yard.
inline constexpr Vec3 kPlayerStart{0, 1.0f, 1.5f};
/// The fence's lines; the world's bounds stand on them up to kBoundsTop, above the jet's reach.
inline constexpr float kFenceMinX = -22, kFenceMaxX = 22;
inline constexpr float kFenceMinZ = -12, kFenceMaxZ = 30;
inline constexpr float kBoundsTop = 60;
/// Below this a player is put back at kPlayerStart.
inline constexpr float kWorldFloor = -20;
}  // namespace backyard

/// "GamePlay_Digging": a fenced backyard with the house, the floors, the store building, a
/// diggable yard of voxel ground over the terrain, the "Depth" objects under the yard, the ores
/// and the player.
void buildBackyard();

/// "Tarnwick Cave Environment": a cave of voxel rock (floor, walls and ceiling) with its ores and
/// the player standing in its chamber.
void buildCave();

namespace cave {
/// The kit's region (2 chunks of 16 units a side) and the rock block the kit fills it with: one
/// cell in from the region's low faces and two from its high faces. The chamber lies at its centre.
inline constexpr Vec3 kRegionOrigin{-16, -16, -16};
inline constexpr Vec3 kRockLo{-15.5f, -15.5f, -15.5f};
inline constexpr Vec3 kRockHi{15, 15, 15};
inline constexpr std::uint32_t kSeed = 7;
/// The terrain over the rock reaches this far each way from the origin; the world's bounds stand
/// at its edges, up to backyard::kBoundsTop.
inline constexpr float kTerrainReach = 20;
/// Below this a player is put back where it started.
inline constexpr float kWorldFloor = -22;
}  // namespace cave

}  // namespace tarn::scenes::worlds
