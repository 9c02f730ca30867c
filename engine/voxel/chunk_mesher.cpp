#include "engine/voxel/chunk_mesher.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarn::voxel {
namespace {

constexpr int N = kChunkCells;
constexpr int S = MeshBlock::kSide;

// Cube corners: bit 0 = +x, bit 1 = +y, bit 2 = +z; a corner is "in" when it is ground.
// Cube edges: id = axis * 4 + u + 2 v, where u and v are the corner bits of the other two axes
// in increasing order.
constexpr int otherAxis(int axis, int which) {
  return which == 0 ? (axis == 0 ? 1 : 0) : (axis == 2 ? 1 : 2);
}
constexpr int edgeLowerCorner(int e) {
  const int a = e >> 2, u = e & 1, v = (e >> 1) & 1;
  return (u << otherAxis(a, 0)) | (v << otherAxis(a, 1));
}
constexpr int edgeBetween(int c0, int c1) {
  const int diff = c0 ^ c1;
  const int a = diff == 1 ? 0 : diff == 2 ? 1 : 2;
  const int lo = c0 & c1;
  return a * 4 + ((lo >> otherAxis(a, 0)) & 1) + 2 * ((lo >> otherAxis(a, 1)) & 1);
}

struct CaseTable {
  std::array<std::uint16_t, 256> edgeMask{};  // the cube edges the case's triangles use
  std::array<std::uint8_t, 256> triangles{};
  std::array<std::array<std::array<std::uint8_t, 3>, 12>, 256> edges{};
};

struct P3 {
  float x, y, z;
};
P3 sub(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 crossP(P3 a, P3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dotP(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 cornerPos(int c) { return {float(c & 1), float((c >> 1) & 1), float((c >> 2) & 1)}; }
P3 edgeMid(int e) {
  const int lo = edgeLowerCorner(e);
  P3 p = cornerPos(lo);
  const int a = e >> 2;
  (a == 0 ? p.x : a == 1 ? p.y : p.z) += 0.5f;
  return p;
}

// For every corner pattern: the outline of the ground on each face, as directed segments with
// the ground on one fixed side seen from outside the cube; chained into loops and fanned.
CaseTable buildTable() {
  CaseTable t;
  for (int m = 0; m < 256; ++m) {
    int next[12];
    std::fill(std::begin(next), std::end(next), -1);
    for (int a = 0; a < 3; ++a)
      for (int side = 0; side < 2; ++side) {
        const int b = otherAxis(a, 0), c = otherAxis(a, 1);
        const int pb[4] = {0, 1, 1, 0}, pc[4] = {0, 0, 1, 1};
        int corner[4];
        bool in[4];
        for (int k = 0; k < 4; ++k) {
          corner[k] = (side << a) | (pb[k] << b) | (pc[k] << c);
          in[k] = (m >> corner[k]) & 1;
        }
        P3 normal{0, 0, 0};
        (a == 0 ? normal.x : a == 1 ? normal.y : normal.z) = side ? 1.0f : -1.0f;
        auto addSegment = [&](int e0, int e1, int groundCorner) {
          const P3 p = edgeMid(e0), q = edgeMid(e1);
          if (dotP(crossP(sub(q, p), sub(cornerPos(groundCorner), p)), normal) < 0) std::swap(e0, e1);
          next[e0] = e1;
        };
        int crossing[4], n = 0;
        for (int k = 0; k < 4; ++k)
          if (in[k] != in[(k + 1) % 4]) crossing[n++] = k;
        if (n == 2) {
          const int e0 = edgeBetween(corner[crossing[0]], corner[(crossing[0] + 1) % 4]);
          const int e1 = edgeBetween(corner[crossing[1]], corner[(crossing[1] + 1) % 4]);
          int g = 0;
          while (!in[g]) ++g;
          addSegment(e0, e1, corner[g]);
        } else if (n == 4) {
          // Diagonal ground corners: cut each one off on its own.
          for (int k = 0; k < 4; ++k) {
            if (!in[k]) continue;
            addSegment(edgeBetween(corner[(k + 3) % 4], corner[k]), edgeBetween(corner[k], corner[(k + 1) % 4]),
                       corner[k]);
          }
        }
      }
    bool used[12] = {};
    int count = 0;
    for (int start = 0; start < 12; ++start) {
      if (next[start] < 0 || used[start]) continue;
      int loop[12], len = 0;
      for (int e = start; !used[e]; e = next[e]) {
        used[e] = true;
        loop[len++] = e;
      }
      for (int k = 1; k + 1 < len; ++k) {
        t.edges[static_cast<std::size_t>(m)][static_cast<std::size_t>(count)] = {
            static_cast<std::uint8_t>(loop[0]), static_cast<std::uint8_t>(loop[k]), static_cast<std::uint8_t>(loop[k + 1])};
        ++count;
      }
    }
    t.triangles[static_cast<std::size_t>(m)] = static_cast<std::uint8_t>(count);
    std::uint16_t mask = 0;
    for (int e = 0; e < 12; ++e)
      if (next[e] >= 0) mask = static_cast<std::uint16_t>(mask | (1u << e));
    t.edgeMask[static_cast<std::size_t>(m)] = mask;
  }
  // Wind every triangle so that its normal points into the air: check the single-corner case.
  const auto& tri = t.edges[1][0];
  const P3 n = crossP(sub(edgeMid(tri[1]), edgeMid(tri[0])), sub(edgeMid(tri[2]), edgeMid(tri[0])));
  if (dotP(n, P3{1, 1, 1}) < 0)
    for (auto& tris : t.edges)
      for (auto& tr : tris) std::swap(tr[1], tr[2]);
  return t;
}

const CaseTable& caseTable() {
  static const CaseTable table = buildTable();
  return table;
}

}  // namespace

// Slot layers: x-edges of sample layers with even and odd z, the same for y-edges, z-edges.
constexpr int kSlotLayers = 5;

ChunkMesher::ChunkMesher()
    : rows_(static_cast<std::size_t>(S * S)), slots_(static_cast<std::size_t>(kSlotLayers * kLayer)) {
  caseTable();
}

std::uint32_t ChunkMesher::vertexOnEdge(const MeshBlock& block, int axis, int x, int y, int z, ChunkMesh& out) const {
  static constexpr int stride[3] = {1, S, S * S};
  const float* d = block.distance.data();
  const int i0 = MeshBlock::index(x, y, z), i1 = i0 + stride[axis];
  // A sample exactly on the surface counts as air; keeping it off zero keeps the vertices of
  // the edges that meet there apart.
  const float nudge = block.cellSize * 1e-3f;
  const float v0 = d[i0] < 0.0f ? d[i0] : std::max(d[i0], nudge);
  const float v1 = d[i1] < 0.0f ? d[i1] : std::max(d[i1], nudge);
  const float t = v0 / (v0 - v1);
  const int cell[3] = {x, y, z};
  const float origin[3] = {block.gridOrigin.x, block.gridOrigin.y, block.gridOrigin.z};
  float pos[3], n[3];
  for (int a = 0; a < 3; ++a) {
    const float at = static_cast<float>(block.base[static_cast<std::size_t>(a)] + cell[a]) + (a == axis ? t : 0.0f);
    pos[a] = origin[a] + at * block.cellSize;
    const float g0 = d[i0 + stride[a]] - d[i0 - stride[a]];
    const float g1 = d[i1 + stride[a]] - d[i1 - stride[a]];
    n[a] = g0 + (g1 - g0) * t;
  }
  Vertex v;
  v.position = {pos[0], pos[1], pos[2]};
  v.normal = Vec3{n[0], n[1], n[2]}.normalized();
  if (v.normal == Vec3{}) {
    float dir[3] = {0, 0, 0};
    dir[axis] = v0 < 0.0f ? 1.0f : -1.0f;
    v.normal = {dir[0], dir[1], dir[2]};
  }
  v.weights = block.weights[static_cast<std::size_t>(v0 < 0.0f ? i0 : i1)];
  out.vertices.push_back(v);
  return static_cast<std::uint32_t>(out.vertices.size() - 1);
}

void ChunkMesher::mesh(const MeshBlock& block, ChunkMesh& out) {
  out.chunk = block.chunk;
  out.vertices.clear();
  out.indices.clear();
  out.boundsMin = out.boundsMax = Vec3{};
  if (!block.hasInside || !block.hasOutside) return;
  static_assert(S <= 64, "a row of ground flags must fit a word");
  const CaseTable& table = caseTable();
  const float* d = block.distance.data();
  const int hx = block.cellHi[0], hy = block.cellHi[1], hz = block.cellHi[2];
  for (int r = 0; r < S * S; ++r) {
    const float* row = d + r * S;
    std::uint64_t bits = 0;
    for (int x = 0; x < S; ++x) bits |= static_cast<std::uint64_t>(row[x] < 0.0f) << x;
    rows_[static_cast<std::size_t>(r)] = bits;
  }
  // Cells 1..hx-1 of a row, as a mask over their low x.
  const std::uint64_t cellRange = ((std::uint64_t{1} << hx) - 1) & ~std::uint64_t{1};
  std::int32_t* slots = slots_.data();
  auto layer = [&](int kind) { return slots + kind * kLayer; };
  std::fill(slots_.begin(), slots_.end(), -1);
  // Per cube edge: which slot layer it lives in (by z parity) and its offset from the cell.
  int edgeKind[12], edgeOffset[12], edgeDx[12], edgeDy[12], edgeDz[12];
  for (int e = 0; e < 12; ++e) {
    const int lo = edgeLowerCorner(e);
    edgeDx[e] = lo & 1;
    edgeDy[e] = (lo >> 1) & 1;
    edgeDz[e] = (lo >> 2) & 1;
    edgeOffset[e] = edgeDx[e] + S * edgeDy[e];
  }
  for (int z = 1; z < hz; ++z) {
    // The upper sample layer's x- and y-edges, and this layer's z-edges, start empty.
    std::fill(layer((z + 1) & 1), layer((z + 1) & 1) + kLayer, -1);
    std::fill(layer(2 + ((z + 1) & 1)), layer(2 + ((z + 1) & 1)) + kLayer, -1);
    std::fill(layer(4), layer(4) + kLayer, -1);
    for (int e = 0; e < 12; ++e) {
      const int a = e >> 2;
      edgeKind[e] = a == 2 ? 4 : a * 2 + ((z + edgeDz[e]) & 1);
    }
    for (int y = 1; y < hy; ++y) {
      const std::uint64_t w00 = rows_[static_cast<std::size_t>(y + S * z)], w10 = rows_[static_cast<std::size_t>(y + 1 + S * z)];
      const std::uint64_t w01 = rows_[static_cast<std::size_t>(y + S * (z + 1))];
      const std::uint64_t w11 = rows_[static_cast<std::size_t>(y + 1 + S * (z + 1))];
      const std::uint64_t any = w00 | w10 | w01 | w11, all = w00 & w10 & w01 & w11;
      // A cell is crossed unless its eight corners are all ground or all air.
      std::uint64_t crossed = (any | (any >> 1)) & ~(all & (all >> 1)) & cellRange;
      while (crossed) {
        const int x = __builtin_ctzll(crossed);
        crossed &= crossed - 1;
        const unsigned m = static_cast<unsigned>(((w00 >> x) & 3) | (((w10 >> x) & 3) << 2) | (((w01 >> x) & 3) << 4) |
                                                 (((w11 >> x) & 3) << 6));
        std::uint32_t local[12];
        unsigned edges = table.edgeMask[m];
        while (edges) {
          const int e = __builtin_ctz(edges);
          edges &= edges - 1;
          std::int32_t& slot = layer(edgeKind[e])[x + S * y + edgeOffset[e]];
          if (slot < 0)
            slot = static_cast<std::int32_t>(vertexOnEdge(block, e >> 2, x + edgeDx[e], y + edgeDy[e], z + edgeDz[e], out));
          local[e] = static_cast<std::uint32_t>(slot);
        }
        const auto& tris = table.edges[m];
        for (int k = 0; k < table.triangles[m]; ++k) {
          const auto& t = tris[static_cast<std::size_t>(k)];
          out.indices.push_back(local[t[0]]);
          out.indices.push_back(local[t[1]]);
          out.indices.push_back(local[t[2]]);
        }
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
