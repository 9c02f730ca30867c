#pragma once
// Shared fixtures for the voxel tests: small grids and a mesh welding check.
#include <map>
#include <tuple>
#include <vector>

#include "engine/voxel/voxel_kit.h"

namespace tarn::voxel::testing {

/// Two chunks a side at 0.5 world units: 32 x 32 x 32 world units, chunk borders at 16.
inline GridConfig smallGrid() { return GridConfig{Vec3{}, 0.5f, 2, 2, 2}; }

/// Flat ground at height h.
inline std::function<float(Vec3)> flatGround(float h) {
  return heightField([h](float, float) { return h; });
}

/// Every sample solid.
inline float solidEverywhere(Vec3) { return -100.0f; }

inline EditParams dig(Vec3 at, float size = 4.0f, float opacity = 0.5f) {
  EditParams e;
  e.position = at;
  e.size = size;
  e.opacity = opacity;
  e.action = EditAction::Dig;
  return e;
}

inline EditParams add(Vec3 at, float size = 4.0f, float opacity = 0.5f) {
  EditParams e = dig(at, size, opacity);
  e.action = EditAction::Add;
  return e;
}

/// Edge use counts over the union of all chunk meshes, vertices welded by exact position.
struct EdgeCensus {
  using Key = std::tuple<float, float, float>;
  std::map<Key, int> ids;
  std::vector<Vec3> positions;
  std::map<std::pair<int, int>, int> directed;  // (from, to) -> uses
  int degenerate = 0;

  int id(Vec3 p) {
    auto [it, fresh] = ids.emplace(Key{p.x, p.y, p.z}, static_cast<int>(positions.size()));
    if (fresh) positions.push_back(p);
    return it->second;
  }
  void addMesh(const ChunkMesh& m) {
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
      int v[3];
      for (int k = 0; k < 3; ++k) v[k] = id(m.vertices[m.indices[t + static_cast<std::size_t>(k)]].position);
      if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) {
        ++degenerate;
        continue;
      }
      for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
    }
  }
  /// Undirected edges not used by exactly one triangle on each side.
  std::vector<std::pair<int, int>> badEdges() const {
    std::vector<std::pair<int, int>> bad;
    for (const auto& [e, n] : directed) {
      auto rev = directed.find({e.second, e.first});
      const int back = rev == directed.end() ? 0 : rev->second;
      if (n != 1 || back != 1) bad.push_back(e);
    }
    return bad;
  }
};

}  // namespace tarn::voxel::testing
