#pragma once
// Surface extraction for one chunk: one vertex per cell that the surface crosses, one quad per
// lattice edge with a sign change. Each chunk emits the quads of the edges whose lower sample
// it owns and reads the apron for the cells beyond its faces; the vertices of those cells come
// out bit-identical in both chunks, so the union of chunk meshes is watertight.
#include <cstdint>
#include <vector>

#include "engine/voxel/voxel_grid.h"

namespace tarn::voxel {

/// One mesh vertex, in the kit root's local space.
struct Vertex {
  Vec3 position;
  Vec3 normal;      ///< unit, pointing into the air
  Weights weights;  ///< texture weights for the renderer, summing to about 255
};

/// The surface inside one chunk. Triangles wind so that cross(b - a, c - a) points into the air.
struct ChunkMesh {
  ChunkCoord chunk{};
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  Vec3 boundsMin{}, boundsMax{};
  bool empty() const { return indices.empty(); }
  std::size_t triangleCount() const { return indices.size() / 3; }
  /// Bytes held by the vertex and index arrays.
  std::size_t bytes() const { return vertices.capacity() * sizeof(Vertex) + indices.capacity() * sizeof(std::uint32_t); }
};

/// Meshes blocks; holds scratch space, so keep one per thread.
class ChunkMesher {
 public:
  ChunkMesher();
  /// Replaces `out` with the surface of the block's chunk.
  void mesh(const MeshBlock& block, ChunkMesh& out);

 private:
  static constexpr int kCells = MeshBlock::kSide - 1;
  std::uint32_t vertexFor(const MeshBlock& block, int x, int y, int z, ChunkMesh& out);
  std::vector<std::int32_t> cellVertex_;
};

}  // namespace tarn::voxel
