#include "scenes/worlds/world_parts.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/meshes.h"
#include "engine/terrain/heightfield.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/terrain.h"
#include "scenes/builders.h"
#include "scenes/worlds/voxel_sync.h"
#include "scenes/worlds/world_bounds.h"

namespace tarn::scenes::worlds {

GameObject& block(const BlockDef& def) {
  GameObject& o = object({.name = def.name, .parent = def.parent, .position = def.position, .tag = def.tag});
  auto* r = o.AddComponent<MeshRenderer>();
  r->mesh = assets::box(def.size);
  auto mat = std::make_shared<Material>(def.name);
  mat->color = def.color;
  r->material = mat;
  if (def.collider) o.AddComponent<BoxCollider>()->size = def.size;
  return o;
}

GameObject& zone(const std::string& name, Vec3 position, Vec3 size, GameObject* parent) {
  GameObject& o = object({.name = name, .parent = parent, .position = position});
  o.setLayer(Physics::IgnoreRaycastLayer);
  auto* c = o.AddComponent<BoxCollider>();
  c->size = size;
  c->isTrigger = true;
  return o;
}

// q is how far the point lies beyond the faces on each axis. Outside, its positive parts give the
// distance; inside, its largest (least negative) part gives the nearest face. For the box (0,0,0)
// to (2,2,2), the point (3,1,1) gives 1 and (1,1,1.5) gives -0.5.
float boxDistance(Vec3 p, Vec3 lo, Vec3 hi) {
  const Vec3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
  const Vec3 q{std::fabs(p.x - c.x) - e.x, std::fabs(p.y - c.y) - e.y, std::fabs(p.z - c.z) - e.z};
  const Vec3 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
  return out.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}

namespace {

// The solid ground under the lawn: four blocks around the terrain's hole (the cells the kit
// takes over), out to the terrain's edges. Their collider's top is the lawn; the drawn box stops
// just under it, so the lawn is not drawn over twice and only the walls of a hole show.
void subsoil(const GroundDef& def) {
  const float s = def.spacing;
  const float x0 = def.terrainBase.x, z0 = def.terrainBase.z;
  const float x1 = x0 + float(def.samplesX - 1) * s, z1 = z0 + float(def.samplesZ - 1) * s;
  const float hx0 = x0 + std::ceil((def.holeX0 - x0) / s) * s, hx1 = x0 + std::floor((def.holeX1 - x0) / s) * s;
  const float hz0 = z0 + std::ceil((def.holeZ0 - z0) / s) * s, hz1 = z0 + std::floor((def.holeZ1 - z0) / s) * s;
  const float top = def.lawnHeight, bottom = def.subsoilBottom;
  constexpr float kDrawnBelow = 0.02f;
  const MaterialRef mat = material("Subsoil", def.subsoilColor);
  auto piece = [&](float ax, float az, float bx, float bz) {
    if (bx - ax <= 0 || bz - az <= 0) return;
    const Vec3 centre{(ax + bx) * 0.5f, (top + bottom) * 0.5f, (az + bz) * 0.5f};
    GameObject& o = object({.name = "Subsoil", .position = centre});
    o.AddComponent<BoxCollider>()->size = {bx - ax, top - bottom, bz - az};
    meshObject("Walls", &o, assets::box({bx - ax, top - bottom - kDrawnBelow, bz - az}), mat, {0, -kDrawnBelow * 0.5f, 0});
  };
  piece(x0, z0, hx0, z1);    // the low-x side, the whole depth of the terrain
  piece(hx1, z0, x1, z1);    // the high-x side
  piece(hx0, z0, hx1, hz0);  // between them, before the hole
  piece(hx0, hz1, hx1, z1);  // and behind it
}

}  // namespace

Ground ground(const GroundDef& def) {
  terrain::HeightfieldDesc desc;
  desc.samplesX = def.samplesX;
  desc.samplesZ = def.samplesZ;
  desc.spacingX = desc.spacingZ = def.spacing;
  desc.base = def.terrainBase;
  desc.heights.resize(std::size_t(def.samplesX) * std::size_t(def.samplesZ));
  for (int z = 0; z < def.samplesZ; ++z)
    for (int x = 0; x < def.samplesX; ++x)
      desc.heights[std::size_t(z) * std::size_t(def.samplesX) + std::size_t(x)] =
          def.height ? def.height(def.terrainBase.x + float(x) * def.spacing, def.terrainBase.z + float(z) * def.spacing) : 0;
  auto field = std::make_shared<terrain::Heightfield>(desc);
  for (int z = 0; z + 1 < def.samplesZ; ++z)
    for (int x = 0; x + 1 < def.samplesX; ++x) {
      const float x0 = def.terrainBase.x + float(x) * def.spacing, z0 = def.terrainBase.z + float(z) * def.spacing;
      if (x0 >= def.holeX0 && x0 + def.spacing <= def.holeX1 && z0 >= def.holeZ0 && z0 + def.spacing <= def.holeZ1)
        field->setHole(x, z, true);
    }

  GameObject& t = object({.name = "Terrain", .position = def.terrainBase, .tag = "ground"});
  t.AddComponent<Terrain>()->data = field;
  if (def.subsoilBottom < def.lawnHeight)
    subsoil(def);
  else
    t.AddComponent<TerrainCollider>();

  // The kit's root is the terrain's first child; it stays at the world origin. The holes are cut
  // here, a little inside the region, so the lawn meets the chunks' surface without a gap.
  GameObject& root = object({.name = "VoxelTerrain", .parent = &t});
  root.transform().setPosition({});
  auto* runtime = root.AddComponent<VoxelRuntime>();
  runtime->fill = def.fill;
  runtime->regionOrigin = def.regionOrigin;
  runtime->cellSize = 0.5f;
  runtime->chunksX = def.chunksX;
  runtime->chunksY = def.chunksY;
  runtime->chunksZ = def.chunksZ;
  runtime->caveSeed = def.caveSeed;
  runtime->workers = def.workers;
  runtime->editStrength = def.editStrength;
  runtime->cutTerrainHoles = false;
  static const MaterialRef soil = [] {
    auto m = std::make_shared<Material>("VoxelGround");
    m->color = {0.55f, 0.42f, 0.3f, 1};
    return m;
  }();
  runtime->material = soil;
  root.AddComponent<VoxelSyncPoint>();
  return {&t, &root, runtime};
}

GameObject& bounds(const BoundsDef& def) {
  GameObject& o = object({.name = "WorldBounds"});
  auto* guard = o.AddComponent<WorldBounds>();
  guard->floorHeight = def.floor;
  guard->spawnPoint = def.spawn;
  const float h = def.hi.y - def.lo.y, y = (def.lo.y + def.hi.y) * 0.5f;
  const float w = def.hi.x - def.lo.x, d = def.hi.z - def.lo.z;
  constexpr float kThick = 1;
  auto wall = [&](Vec3 centre, Vec3 size) {
    GameObject& b = object({.name = "Bound", .parent = &o, .position = centre});
    b.setLayer(Physics::IgnoreRaycastLayer);
    b.AddComponent<BoxCollider>()->size = size;
  };
  wall({def.lo.x - kThick * 0.5f, y, (def.lo.z + def.hi.z) * 0.5f}, {kThick, h, d + 2 * kThick});
  wall({def.hi.x + kThick * 0.5f, y, (def.lo.z + def.hi.z) * 0.5f}, {kThick, h, d + 2 * kThick});
  wall({(def.lo.x + def.hi.x) * 0.5f, y, def.lo.z - kThick * 0.5f}, {w, h, kThick});
  wall({(def.lo.x + def.hi.x) * 0.5f, y, def.hi.z + kThick * 0.5f}, {w, h, kThick});
  return o;
}

}  // namespace tarn::scenes::worlds
