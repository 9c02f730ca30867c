/*
 * Decides where each item goes and builds it there. The kind tables feed bury, which draws random
 * points in a box, keeps those at the right depth with room around them, and has item make an
 * object at each one. All draws in a bury call come from one generator, so the seed, the order of
 * the kinds and their counts together fix the layout; changing an early kind moves the ones after
 * it.
 */
#include "scenes/worlds/items.h"

#include <cmath>
#include <map>
#include <memory>

#include "assets/meshes.h"
#include "play/pickables.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace tarn::scenes::worlds {

namespace {

Color colourOf(const std::string& name) {
  static const std::map<std::string, Color> colours = {
      {"Coal", {0.12f, 0.12f, 0.13f, 1}},   {"Iron", {0.55f, 0.45f, 0.4f, 1}},   {"Copper", {0.85f, 0.5f, 0.25f, 1}},
      {"Silver", {0.78f, 0.8f, 0.85f, 1}},  {"Gold", {1.0f, 0.8f, 0.1f, 1}},     {"Diamond", {0.6f, 0.95f, 1.0f, 1}},
      {"Platinum", {0.9f, 0.92f, 1.0f, 1}},
  };
  auto it = colours.find(name);
  // Names missing from the table, such as the junk kinds, get a plain grey-brown.
  return it != colours.end() ? it->second : Color{0.6f, 0.55f, 0.5f, 1};
}

/// A small deterministic generator (xorshift), so placements do not depend on the library.
struct Rng {
  std::uint32_t s;
  // Xorshift turns zero into zero for ever, so a zero seed is replaced by a fixed nonzero one.
  explicit Rng(std::uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Keeps the top 24 bits, which a float holds exactly, so the fraction runs from 0 to just under
  // 1.
  float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / float(1u << 24); }
};

}  // namespace

std::vector<ItemKind> oreKinds(float scale, float depthScale) {
  // Rounds to the nearest count but never below one, so a small scale cannot drop a kind: at 0.6,
  // 12 coal become 7 and 3 platinum become 2.
  auto n = [scale](int count) { return std::max(1, int(std::lround(float(count) * scale))); };
  std::vector<ItemKind> kinds = {
      {"Coal", n(12), 0.8f, 2.5f},   {"Iron", n(10), 1.5f, 3.5f},    {"Copper", n(9), 2.5f, 4.5f},
      {"Silver", n(8), 3.5f, 5.5f},  {"Gold", n(6), 4.5f, 6.5f},     {"Diamond", n(4), 6.0f, 8.0f},
      {"Platinum", n(3), 7.0f, 9.0f},
  };
  for (ItemKind& k : kinds) {
    k.minDepth *= depthScale;
    k.maxDepth *= depthScale;
  }
  return kinds;
}

std::vector<ItemKind> junkKinds() {
  return {{"Old Boot", 1, 0.8f, 1.6f}, {"Bone", 2, 0.8f, 2.0f}, {"Tin Can", 1, 0.8f, 1.4f}};
}

GameObject& item(const std::string& name, Vec3 position, GameObject* parent) {
  GameObject& o = Objects::Create(name, parent);
  o.transform().setPosition(position);
  o.setTag("Interactables");
  auto* col = o.AddComponent<SphereCollider>();
  col->radius = 0.3f;
  auto* body = o.AddComponent<Rigidbody>();
  // Heavy enough that the release impulse of 30 throws it about a metre, not out of the yard.
  body->setMass(5);
  auto* outline = o.AddComponent<Outline>();
  outline->setEnabled(false);
  auto* r = o.AddComponent<MeshRenderer>();
  // One mesh serves all items, with the collider's radius; the material is made per item because
  // it carries the colour.
  static const MeshRef mesh = assets::sphere(0.3f, 12, 8);
  r->mesh = mesh;
  auto mat = std::make_shared<Material>(name);
  mat->color = colourOf(name);
  r->material = mat;
  o.AddComponent<game::Pickables>();
  return o;
}

int bury(const std::vector<ItemKind>& kinds, const Placement& where, GameObject* parent) {
  Rng rng(where.seed);
  std::vector<Vec3> placed;
  auto roomFor = [&](Vec3 p) {
    // Height is ignored here, so the whole column under a clear point stays free, while the
    // spacing between items below is measured in all three axes.
    for (Vec3 c : where.keepClear) {
      const float dx = p.x - c.x, dz = p.z - c.z;
      if (dx * dx + dz * dz < where.clearRadius * where.clearRadius) return false;
    }
    for (Vec3 q : placed)
      if ((p - q).sqrLength() < where.spacing * where.spacing) return false;
    return true;
  };
  int total = 0;
  for (const ItemKind& kind : kinds) {
    // An item that finds no place in 4000 draws is skipped without an error, and the loop goes on
    // with the next.
    for (int i = 0; i < kind.count; ++i) {
      // Draw points until one lies at the kind's depth with room around it.
      for (int attempt = 0; attempt < 4000; ++attempt) {
        // Braces evaluate left to right, so x, y and z are drawn in that order whatever the
        // compiler.
        Vec3 p{rng.uniform(where.lo.x, where.hi.x), rng.uniform(where.lo.y, where.hi.y),
               rng.uniform(where.lo.z, where.hi.z)};
        const float d = where.depth(p);
        if (d < kind.minDepth || d > kind.maxDepth || !roomFor(p)) continue;
        item(kind.name, p, parent);
        placed.push_back(p);
        ++total;
        break;
      }
    }
  }
  return total;
}

}  // namespace tarn::scenes::worlds
