#pragma once
// The ground the benchmarks measure on: the backyard's grid (3 x 2 x 3 chunks of 32 cells at 0.5)
// over a gently rolling height, dug by a scripted session as the game digs it: shovel strokes
// aimed from a standing camera, one edit a frame at the ray's hit, then three dynamite craters.
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/voxel/voxel_grid.h"

namespace tarn::bench {

/// A small repeatable random sequence, the same on every machine.
struct Rng {
  std::uint32_t s;
  float operator()(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

inline voxel::GridConfig backyardGrid() { return voxel::GridConfig{Vec3{}, 0.5f, 3, 2, 3}; }
inline float backyardHeight(float x, float z) { return 22.0f + 1.5f * std::sin(x * 0.3f) * std::cos(z * 0.25f); }

inline voxel::EditParams digAt(Vec3 p, float size) {
  voxel::EditParams e;
  e.position = p;
  e.size = size;
  e.opacity = 0.5f;
  return e;
}

/// Fills `g` with the backyard's ground and digs the scripted session into it.
inline void digScriptedSession(voxel::VoxelGrid& g) {
  g.fill(voxel::heightField(backyardHeight), [](Vec3 p, float) { return p.y < 16.0f ? 1 : 0; });
  Rng rng{2024};
  std::vector<voxel::ChunkCoord> touched;
  for (int stroke = 0; stroke < 40; ++stroke) {
    const Vec3 target{rng(6, 42), 22, rng(6, 42)};
    const float a = rng(0, 6.283f);
    const Vec3 cam{target.x + 5 * std::cos(a), 27, target.z + 5 * std::sin(a)};
    for (int f = 0; f < 36; ++f) {
      const Vec3 aim = target + Vec3{rng(-0.4f, 0.4f), 0, rng(-0.4f, 0.4f)};
      if (auto hit = g.raycast(cam, aim - cam, 60.0f)) g.applyEdit(digAt(*hit, 4.0f + 0.5f * float(stroke % 5)), touched);
    }
  }
  for (int crater = 0; crater < 3; ++crater) {
    const Vec3 at{rng(8, 40), 0, rng(8, 40)};
    auto hit = g.raycast({at.x, 31, at.z}, {0, -1, 0}, 40.0f);
    if (!hit) continue;
    for (int f = 0; f < 66; ++f) g.applyEdit(digAt(*hit, 10.0f), touched);
  }
}

}  // namespace tarn::bench
