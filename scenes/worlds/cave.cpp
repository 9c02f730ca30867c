#include <cmath>
#include <vector>

#include "scenes/builders.h"
#include "scenes/worlds/backyard.h"
#include "scenes/worlds/items.h"
#include "scenes/worlds/player.h"
#include "scenes/worlds/world_parts.h"

namespace tarn::scenes::worlds {

using namespace cave;

void buildCave() {
  // The kit fills its region with the cave's rock, one cell in from the region's faces; the same
  // field places the ores.
  const auto field = voxel::caveField(kRockLo, kRockHi, kSeed);
  // The chamber's flat floor, as the cave's distance field makes it.
  const Vec3 centre = (kRockLo + kRockHi) * 0.5f;
  const float floorY = centre.y - (kRockHi.y - kRockLo.y) * 0.5f * 0.5f * 0.6f;

  // Where the rock meets the air going down from the chamber's middle height (the floor, or the
  // bottom of a tunnel that dips through it).
  auto floorAt = [&field, centre](float x, float z) {
    for (float y = centre.y; y > kRockLo.y; y -= 0.05f)
      if (field({x, y, z}) <= 0) return y;
    return kRockLo.y;
  };

  GroundDef g;
  g.terrainBase = {-kTerrainReach, 0, -kTerrainReach};
  g.samplesX = g.samplesZ = 41;
  g.spacing = 1;
  // The terrain lies on top of the rock, so everything inside it counts as under the ground.
  g.height = [](float, float) { return kRockHi.y; };
  g.holeX0 = kRockLo.x;
  g.holeX1 = kRockHi.x;
  g.holeZ0 = kRockLo.z;
  g.holeZ1 = kRockHi.z;
  g.regionOrigin = kRegionOrigin;
  g.chunksX = g.chunksY = g.chunksZ = 2;
  g.fill = VoxelFill::Cave;
  g.caveSeed = kSeed;
  g.editStrength = 1;  // as in the backyard: items spring out rather than sink
  // Around the rock the ground is solid from the terrain down past "Depth": a tunnel dug to the
  // rock's side meets a wall.
  g.lawnHeight = kRockHi.y;
  g.subsoilBottom = kRockLo.y - 2.5f;
  g.subsoilColor = {0.3f, 0.27f, 0.25f, 1};
  ground(g);

  block({.name = "Depth", .position = {0, kRockLo.y - 1.5f, 0}, .size = {34, 1, 34}, .color = {0.1f, 0.08f, 0.08f, 1},
         .tag = "Depth"});

  // The chamber: a floor slab, the store, the vending machine and the upgrade station by its walls.
  block({.name = "Floor", .position = {0, floorY + 0.05f, -2.5f}, .size = {3, 0.1f, 3}, .color = {0.45f, 0.42f, 0.4f, 1},
         .tag = "Floor"});
  block({.name = "Store", .position = {4, floorY + 1.25f, 3}, .size = {2, 2.5f, 2}, .color = {0.35f, 0.55f, 0.75f, 1}, .tag = "Store"});
  block({.name = "VendingMachine", .position = {-4, floorY + 1, 3}, .size = {1, 2, 1}, .color = {0.8f, 0.15f, 0.2f, 1}});
  block({.name = "UpgradeStation", .position = {-4, floorY + 1, -2}, .size = {1.5f, 2, 1.5f}, .color = {0.3f, 0.75f, 0.4f, 1}});
  zone("StoreZone", {4, floorY + 1, 1.2f}, {2.5f, 2, 1.5f});
  zone("VendingZone", {-2.8f, floorY + 1, 3}, {1.5f, 2, 2});
  zone("UpgradeZone", {-2.6f, floorY + 1, -2}, {1.5f, 2, 2});

  // Ores in the rock around the chamber and its tunnels, deeper into the rock for the rarer ones.
  // The walls are thinner than the yard is deep, so depths are halved.
  GameObject& items = object({.name = "Items"});
  Placement where;
  where.lo = kRockLo + Vec3::one();
  where.hi = kRockHi - Vec3::one();
  where.depth = [field](Vec3 p) { return -field(p); };
  where.spacing = 1.0f;
  where.seed = 4242;
  std::vector<ItemKind> kinds = oreKinds(0.6f, 0.5f);
  for (const ItemKind& k : junkKinds()) kinds.push_back(k);
  bury(kinds, where, &items);

  // The player starts a few steps from the chamber's far wall, the starter point at its foot.
  GameObject& start = object({.name = "hitPoint", .position = {0, floorAt(0, 4.5f), 4.5f}});
  const Vec3 spawn{0, floorAt(0, 1) + 1.0f, 1};
  player({.position = spawn, .yaw = 0, .pitch = 15, .hitPoint = &start});
  bounds({.lo = {-kTerrainReach, g.subsoilBottom, -kTerrainReach},
          .hi = {kTerrainReach, backyard::kBoundsTop, kTerrainReach},
          .floor = kWorldFloor,
          .spawn = spawn});
}

}  // namespace tarn::scenes::worlds
