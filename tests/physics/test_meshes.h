#pragma once
// Chunk-like meshes for the physics tests and benchmarks: a bumpy sheet, a noisy sphere and a
// dug-out patch of ground, all deterministic.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace tarn::phys::testing {

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
};

inline float hashNoise(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  h ^= h >> 15;
  return float(h & 0xffffu) / 65535.0f - 0.5f;
}

/// A grid of n x n quads over [0, n*cell] in X and Z with heights from `height(x, z)`.
template <class F>
Mesh sheet(int n, float cell, F&& height, Vec3 offset = {}) {
  Mesh m;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      m.vertices.push_back(Vec3{x * cell, height(x, z), z * cell} + offset);
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  return m;
}

/// Rolling hills with noise, like the surface of a carved chunk.
inline Mesh bumpySheet(int n = 32, float cell = 1.0f) {
  return sheet(n, cell, [](int x, int z) {
    return 2.0f * std::sin(x * 0.35f) * std::cos(z * 0.27f) + 0.6f * hashNoise(x, 0, z);
  });
}

/// A noisy sphere of `rings` x `segments` quads (2 * rings * segments triangles).
inline Mesh noisySphere(int rings, int segments, float radius, Vec3 center = {16, 16, 16}) {
  Mesh m;
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * float(r) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2 * 3.14159265f * float(s % segments) / float(segments);
      const float rr = radius * (1.0f + 0.15f * hashNoise(r, s % segments, 7));
      m.vertices.push_back(center + Vec3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)} * rr);
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + 1, c = a + uint32_t(segments + 1), d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  return m;
}

/// Ground of n x n cells with a crater dug into its middle.
inline Mesh duggedGround(int n, float cell = 0.7f) {
  const float mid = n * 0.5f;
  return sheet(n, cell, [=](int x, int z) {
    const float dx = (x - mid) / mid, dz = (z - mid) / mid;
    const float d2 = dx * dx + dz * dz;
    const float crater = d2 < 0.35f ? -8.0f * (0.35f - d2) : 0.0f;
    return 1.5f * hashNoise(x, 3, z) + crater;
  });
}

}  // namespace tarn::phys::testing
