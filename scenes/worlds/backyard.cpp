#include <cmath>

#include "platform/render.h"
#include "play/player_detection.h"
#include "scenes/builders.h"
#include "scenes/worlds/backyard.h"
#include "scenes/worlds/items.h"
#include "scenes/worlds/player.h"
#include "scenes/worlds/world_parts.h"

namespace tarn::scenes::worlds {

using namespace backyard;

namespace {
constexpr Color kFence{0.72f, 0.55f, 0.35f, 1};
constexpr Color kHouse{0.85f, 0.8f, 0.7f, 1};
constexpr Color kRoof{0.6f, 0.2f, 0.15f, 1};
constexpr Color kStone{0.65f, 0.65f, 0.62f, 1};
constexpr Color kStoreWall{0.35f, 0.55f, 0.75f, 1};
constexpr Color kDepth{0.2f, 0.16f, 0.12f, 1};
}  // namespace

void buildBackyard() {
  // The lawn is flat at y = 0 and the yard's voxel ground fills up to it; around the yard the
  // ground is solid to below "Depth", so a hole dug at the yard's edge has a wall. The voxel
  // ground's bottom is left open, so an item that falls inside it drops onto "Depth" below and is
  // held there again.
  GroundDef g;
  g.terrainBase = {-40, 0, -40};
  g.samplesX = g.samplesZ = 81;
  g.spacing = 1;
  g.height = [](float, float) { return 0.0f; };
  g.holeX0 = kYardMinX;
  g.holeX1 = kYardMaxX;
  g.holeZ0 = kYardMinZ;
  g.holeZ1 = kYardMaxZ;
  // One chunk holds the whole yard, so a dig remeshes one chunk; samples sit off the surface.
  g.regionOrigin = {kYardMinX - 0.75f, kYardBottom - 0.25f, kYardMinZ - 0.75f};
  g.fill = VoxelFill::Terrain;
  // Each edit goes its full opacity. A buried item then is mostly uncovered by the time the
  // ground first touches it and springs out into the hole; with gentler edits the ground touches
  // it while it is still mostly inside, and the chunk's collider (which pushes from either side)
  // drives it down through the ground onto "Depth".
  g.editStrength = 1;
  g.lawnHeight = 0;
  g.subsoilBottom = kYardBottom - 1.5f;
  Ground ground = worlds::ground(g);

  // Items that fall through the bottom land on "Depth" and are held there again.
  block({.name = "Depth", .position = {0, kYardBottom - 1.0f, (kYardMinZ + kYardMaxZ) / 2}, .size = {18, 1, 18}, .color = kDepth,
         .tag = "Depth"});

  // The fence around the backyard.
  block({.name = "Fence", .position = {0, 0.75f, kFenceMinZ}, .size = {44, 1.5f, 0.2f}, .color = kFence});
  block({.name = "Fence", .position = {0, 0.75f, kFenceMaxZ}, .size = {44, 1.5f, 0.2f}, .color = kFence});
  block({.name = "Fence", .position = {kFenceMinX, 0.75f, 9}, .size = {0.2f, 1.5f, 42}, .color = kFence});
  block({.name = "Fence", .position = {kFenceMaxX, 0.75f, 9}, .size = {0.2f, 1.5f, 42}, .color = kFence});

  // The house with its patio, the path, the store building, the vending machine and the upgrade
  // station.
  GameObject& house = block({.name = "House", .position = {-14, 2.5f, 23}, .size = {10, 5, 8}, .color = kHouse, .tag = "House"});
  block({.name = "Roof", .position = {0, 3, 0}, .size = {11, 1, 9}, .color = kRoof, .parent = &house, .collider = false});
  block({.name = "Floor", .position = {-14, 0.05f, 17}, .size = {10, 0.1f, 4}, .color = kStone, .tag = "Floor"});
  block({.name = "Floor", .position = {0, 0.05f, -1}, .size = {3, 0.1f, 6}, .color = kStone, .tag = "Floor"});
  block({.name = "Store", .position = {14, 2, 23}, .size = {6, 4, 5}, .color = kStoreWall, .tag = "Store"});
  block({.name = "VendingMachine", .position = {15, 1, 9}, .size = {1, 2, 1}, .color = {0.8f, 0.15f, 0.2f, 1}});
  block({.name = "UpgradeStation", .position = {-15, 1, 9}, .size = {1.5f, 2, 1.5f}, .color = {0.3f, 0.75f, 0.4f, 1}});
  zone("StoreZone", {14, 1, 19}, {6, 2, 3});
  zone("VendingZone", {13.5f, 1, 9}, {3, 2, 3});
  zone("UpgradeZone", {-13.5f, 1, 9}, {3, 2, 3});

  // What lies in the yard: a coal right under the starter point, then the ores, rarer ones
  // deeper, and a few odds and ends.
  // The coal under the starter point sits apart, so scripts can name it "FirstFind/Coal".
  item("Coal", kStarterCoal, &object({.name = "FirstFind"}));
  GameObject& items = object({.name = "Items"});
  Placement where;
  where.lo = {kYardMinX + 0.6f, kYardBottom + 2, kYardMinZ + 0.6f};
  where.hi = {kYardMaxX - 0.6f, -0.5f, kYardMaxZ - 0.6f};
  where.depth = [](Vec3 p) { return -p.y; };
  where.keepClear = {kStarter};
  where.clearRadius = 3;
  where.seed = 2024;
  std::vector<ItemKind> kinds = oreKinds();
  for (const ItemKind& k : junkKinds()) kinds.push_back(k);
  bury(kinds, where, &items);

  GameObject& start = object({.name = "hitPoint", .position = kStarter});
  player({.position = kPlayerStart, .yaw = 0, .pitch = 12, .hitPoint = &start});
  // Held inside the fence, however high the jet-pack goes.
  bounds({.lo = {kFenceMinX, g.subsoilBottom, kFenceMinZ}, .hi = {kFenceMaxX, kBoundsTop, kFenceMaxZ}, .floor = kWorldFloor,
          .spawn = kPlayerStart});
  (void)ground;
}

}  // namespace tarn::scenes::worlds
