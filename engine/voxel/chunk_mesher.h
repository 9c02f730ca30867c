#pragma once
// Surface extraction for one chunk: triangles per cell from the signs of its eight corners,
// with vertices on the lattice edges where the sign changes. The case table is built at start-up
// by tracing the surface's outline around each cube face; a face whose diagonal corners are
// ground is always split the same way, so the two cells sharing it agree and the surface has no
// holes and no edge shared by more than two triangles. A vertex on a chunk's face is computed by
// both chunks from the same samples and comes out bit-identical.
#include <cstdint>
#include <memory>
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
/// The kit's meshes are shared, so a reader can keep one alive with shared_from_this().
struct ChunkMesh : std::enable_shared_from_this<ChunkMesh> {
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
  static constexpr int kLayer = MeshBlock::kSide * MeshBlock::kSide;
  std::uint32_t vertexOnEdge(const MeshBlock& block, int axis, int x, int y, int z, ChunkMesh& out) const;
  // Ground flags of each row of samples, one bit per x.
  std::vector<std::uint64_t> rows_;
  // Vertex slots of the lattice edges around one layer of cells: x- and y-edges on two sample
  // layers (by parity of z), z-edges between them.
  std::vector<std::int32_t> slots_;
};

}  // namespace tarn::voxel
