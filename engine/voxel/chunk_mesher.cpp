#include "engine/voxel/chunk_mesher.h"

#include <algorithm>
#include <cmath>

namespace tarn::voxel {
namespace {

constexpr int N = kChunkCells;

// Cell corners: bit 0 = +x, bit 1 = +y, bit 2 = +z. The twelve edges join corners one bit apart.
struct EdgeTable {
  int a[12], b[12];
  constexpr EdgeTable() : a{}, b{} {
    int n = 0;
    for (int c = 0; c < 8; ++c)
      for (int bit = 1; bit < 8; bit <<= 1)
        if (!(c & bit)) {
          a[n] = c;
          b[n] = c | bit;
          ++n;
        }
  }
};
constexpr EdgeTable kEdges;

}  // namespace

ChunkMesher::ChunkMesher() : cellVertex_(static_cast<std::size_t>(kCells * kCells * kCells), -1) {}

std::uint32_t ChunkMesher::vertexFor(const MeshBlock& block, int x, int y, int z, ChunkMesh& out) {
  std::int32_t& slot = cellVertex_[static_cast<std::size_t>(x + kCells * (y + kCells * z))];
  if (slot >= 0) return static_cast<std::uint32_t>(slot);
  // A sample exactly on the surface counts as air; nudging it off zero keeps the crossings of
  // the cells around it apart, or their vertices would coincide and leave slivers of no area.
  const float nudge = block.cellSize * 1e-4f;
  float v[8];
  for (int c = 0; c < 8; ++c) {
    const float s = block.distance[static_cast<std::size_t>(MeshBlock::index(x + (c & 1), y + ((c >> 1) & 1), z + (c >> 2)))];
    v[c] = s < 0.0f ? s : std::max(s, nudge);
  }
  // Start at the mean of the edge crossings, then take one Newton step onto the trilinear surface.
  float o[3] = {0, 0, 0};
  int crossings = 0;
  for (int e = 0; e < 12; ++e) {
    const int ca = kEdges.a[e], cb = kEdges.b[e];
    const float va = v[ca], vb = v[cb];
    if ((va < 0.0f) == (vb < 0.0f)) continue;
    const float t = va / (va - vb);
    for (int a = 0; a < 3; ++a) {
      const float pa = static_cast<float>((ca >> a) & 1), pb = static_cast<float>((cb >> a) & 1);
      o[a] += pa + (pb - pa) * t;
    }
    ++crossings;
  }
  const float inv = 1.0f / static_cast<float>(crossings);
  for (float& c : o) c *= inv;
  auto evaluate = [&](const float* p, float* grad) {
    const float wx[2] = {1.0f - p[0], p[0]}, wy[2] = {1.0f - p[1], p[1]}, wz[2] = {1.0f - p[2], p[2]};
    float f = 0;
    grad[0] = grad[1] = grad[2] = 0;
    for (int c = 0; c < 8; ++c) {
      const int bx = c & 1, by = (c >> 1) & 1, bz = c >> 2;
      f += v[c] * wx[bx] * wy[by] * wz[bz];
      const float sx = bx ? 1.0f : -1.0f, sy = by ? 1.0f : -1.0f, sz = bz ? 1.0f : -1.0f;
      grad[0] += v[c] * sx * wy[by] * wz[bz];
      grad[1] += v[c] * wx[bx] * sy * wz[bz];
      grad[2] += v[c] * wx[bx] * wy[by] * sz;
    }
    return f;
  };
  float g[3];
  const float f = evaluate(o, g);
  const float g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  if (g2 > 1e-20f)
    for (int a = 0; a < 3; ++a) o[a] = std::clamp(o[a] - f * g[a] / g2, 0.0f, 1.0f);
  evaluate(o, g);
  Vertex vert;
  const int cell[3] = {x, y, z};
  float pos[3];
  const float origin[3] = {block.gridOrigin.x, block.gridOrigin.y, block.gridOrigin.z};
  for (int a = 0; a < 3; ++a)
    pos[a] = origin[a] + (static_cast<float>(block.base[static_cast<std::size_t>(a)] + cell[a]) + o[a]) * block.cellSize;
  vert.position = {pos[0], pos[1], pos[2]};
  vert.normal = Vec3{g[0], g[1], g[2]}.normalized();
  if (vert.normal == Vec3{}) vert.normal = Vec3::up();
  unsigned sum[kTextureCount] = {};
  unsigned inside = 0;
  for (int c = 0; c < 8; ++c) {
    if (!(v[c] < 0.0f)) continue;
    const Weights& w =
        block.weights[static_cast<std::size_t>(MeshBlock::index(x + (c & 1), y + ((c >> 1) & 1), z + (c >> 2)))];
    for (int t = 0; t < kTextureCount; ++t) sum[t] += w[static_cast<std::size_t>(t)];
    ++inside;
  }
  for (int t = 0; t < kTextureCount; ++t) vert.weights[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(sum[t] / inside);
  slot = static_cast<std::int32_t>(out.vertices.size());
  out.vertices.push_back(vert);
  return static_cast<std::uint32_t>(slot);
}

void ChunkMesher::mesh(const MeshBlock& block, ChunkMesh& out) {
  out.chunk = block.chunk;
  out.vertices.clear();
  out.indices.clear();
  out.boundsMin = out.boundsMax = Vec3{};
  if (!block.hasInside || !block.hasOutside) return;
  std::fill(cellVertex_.begin(), cellVertex_.end(), -1);
  const float* d = block.distance.data();
  const int lo[3] = {block.cellLo[0], block.cellLo[1], block.cellLo[2]};
  const int hi[3] = {block.cellHi[0], block.cellHi[1], block.cellHi[2]};
  constexpr int S = MeshBlock::kSide;
  auto quad = [&](bool flip, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t e) {
    if (flip) std::swap(b, e);
    const Vec3 pa = out.vertices[a].position, pb = out.vertices[b].position;
    const Vec3 pc = out.vertices[c].position, pe = out.vertices[e].position;
    // Split along the shorter diagonal for better-shaped triangles.
    if ((pa - pc).sqrLength() <= (pb - pe).sqrLength()) {
      out.indices.insert(out.indices.end(), {a, b, c, a, c, e});
    } else {
      out.indices.insert(out.indices.end(), {a, b, e, b, c, e});
    }
  };
  // The edges this chunk owns start at block samples 1..N on every axis.
  for (int z = 1; z <= N; ++z) {
    const bool zAlong = z < hi[2], zPerp = z - 1 >= lo[2] && z < hi[2];
    for (int y = 1; y <= N; ++y) {
      const bool yAlong = y < hi[1], yPerp = y - 1 >= lo[1] && y < hi[1];
      const int row = MeshBlock::index(0, y, z);
      for (int x = 1; x <= N; ++x) {
        const int i = row + x;
        const bool in0 = d[i] < 0.0f;
        const bool ex = in0 != (d[i + 1] < 0.0f);
        const bool ey = in0 != (d[i + S] < 0.0f);
        const bool ez = in0 != (d[i + S * S] < 0.0f);
        if (!(ex | ey | ez)) continue;
        const bool xAlong = x < hi[0], xPerp = x - 1 >= lo[0] && x < hi[0];
        // Inside at the lower end means the air lies towards +axis.
        if (ex && xAlong && yPerp && zPerp)
          quad(!in0, vertexFor(block, x, y - 1, z - 1, out), vertexFor(block, x, y, z - 1, out),
               vertexFor(block, x, y, z, out), vertexFor(block, x, y - 1, z, out));
        if (ey && yAlong && xPerp && zPerp)
          quad(!in0, vertexFor(block, x - 1, y, z - 1, out), vertexFor(block, x - 1, y, z, out),
               vertexFor(block, x, y, z, out), vertexFor(block, x, y, z - 1, out));
        if (ez && zAlong && xPerp && yPerp)
          quad(!in0, vertexFor(block, x - 1, y - 1, z, out), vertexFor(block, x, y - 1, z, out),
               vertexFor(block, x, y, z, out), vertexFor(block, x - 1, y, z, out));
      }
    }
  }
  if (!out.vertices.empty()) {
    Vec3 mn = out.vertices[0].position, mx = mn;
    for (const Vertex& v : out.vertices) {
      mn = {std::min(mn.x, v.position.x), std::min(mn.y, v.position.y), std::min(mn.z, v.position.z)};
      mx = {std::max(mx.x, v.position.x), std::max(mx.y, v.position.y), std::max(mx.z, v.position.z)};
    }
    out.boundsMin = mn;
    out.boundsMax = mx;
  }
}

}  // namespace tarn::voxel
