#pragma once
// The items of the play worlds: ores and odds and ends, buried at depths that make the rarer
// ores deeper, placed by a seeded generator so every run of a scene is the same.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace tarn::scenes::worlds {

/// How many of one item to bury and how deep (world units below the ground's surface).
struct ItemKind {
  std::string name;
  int count = 0;
  float minDepth = 1;
  float maxDepth = 2;
};

/// The seven ores, commonest first, with counts scaled by `scale` (1 gives 52 in all) and depths
/// by `depthScale`.
std::vector<ItemKind> oreKinds(float scale = 1, float depthScale = 1);
/// A few things that are not ores.
std::vector<ItemKind> junkKinds();

/// One item: a small body tagged "Interactables" with its collider, rigid body, outline (dark
/// until it springs free), renderer and Pickables.
GameObject& item(const std::string& name, Vec3 position, GameObject* parent);

/// Where items may go: a box to draw candidate points from, and the depth of a point below the
/// ground's surface (negative in the air).
struct Placement {
  Vec3 lo{}, hi{};
  std::function<float(Vec3)> depth;
  /// Points closer than this (horizontally) to any of these are left free, so scripted digs know
  /// what they will meet first.
  std::vector<Vec3> keepClear{};
  float clearRadius = 0;
  /// Smallest distance between two items.
  float spacing = 1.2f;
  std::uint32_t seed = 1;
};

/// Buries the kinds under `parent`; returns how many were placed (a kind that finds no room for
/// all its items places fewer).
int bury(const std::vector<ItemKind>& kinds, const Placement& where, GameObject* parent);

}  // namespace tarn::scenes::worlds
