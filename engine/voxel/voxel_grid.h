#pragma once
// The chunked signed-distance grid under the diggable ground.
//
// Samples lie on a regular lattice, cellSize apart, starting at `origin`. Values are signed
// distances in world units: negative inside the ground, positive in the air. Each chunk owns
// kChunkCells samples per axis and meshes the cells whose low corner it owns; the mesher also
// reads an apron from the neighbours (one sample below, two above), so both chunks at a border
// compute its vertices from the same data.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/math.h"
#include "platform/voxel_brush.h"

namespace tarn::voxel {

/// Samples owned by a chunk along each axis.
inline constexpr int kChunkCells = 32;
/// Textures blended per vertex; texture indices outside 0..kTextureCount-1 are clamped.
inline constexpr int kTextureCount = 4;
/// Stored distances are clamped to +-kBandCells cells, which keeps blends bounded.
inline constexpr float kBandCells = 8.0f;

/// Integer chunk index.
struct ChunkCoord {
  int x = 0, y = 0, z = 0;
  constexpr auto operator<=>(const ChunkCoord&) const = default;
};

/// Per-sample texture weights, summing to 255.
using Weights = std::array<std::uint8_t, kTextureCount>;

/// Size and placement of the grid, in the kit root's local space.
struct GridConfig {
  Vec3 origin{};          ///< position of sample (0, 0, 0)
  float cellSize = 0.5f;  ///< spacing of the samples
  int chunksX = 3, chunksY = 2, chunksZ = 3;
};

/// One edit, with the arguments in the order the game passes them.
struct EditParams {
  Vec3 position{};
  BrushShape shape = BrushShape::Sphere;
  EditAction action = EditAction::Dig;
  int textureIndex = 0;
  float opacity = 0.5f;          ///< 0..1: fraction of the way towards the full carve (or fill)
  float size = 4.0f;             ///< brush diameter (sphere) or edge length (cube), world units
  float stalagmiteHeight = 8.0f; ///< accepted; no brush uses it yet
  bool stalagmiteUpsideDown = false;  ///< accepted; no brush uses it yet
  bool opacityIsTarget = false;       ///< accepted; edits always blend by opacity
};

/// The samples a mesher needs for one chunk: its own, one more on the low side and two more on
/// the high side (the cells on its high faces, and central differences for their normals).
struct MeshBlock {
  static constexpr int kSide = kChunkCells + 3;  ///< samples per axis
  static constexpr int kCount = kSide * kSide * kSide;
  ChunkCoord chunk{};
  Vec3 gridOrigin{};      ///< world position of global sample (0, 0, 0)
  float cellSize = 0.5f;
  /// Global lattice index of block sample (0, 0, 0). Positions are computed from global
  /// indices so that both chunks at a border produce bit-identical vertices.
  std::array<int, 3> base{};
  /// The chunk's cells are block cells [1, cellHi) per axis; a cell that would need samples
  /// beyond the grid is left out.
  std::array<int, 3> cellHi{};
  std::array<float, kCount> distance{};
  std::array<Weights, kCount> weights{};
  bool hasInside = false, hasOutside = false;
  static constexpr int index(int x, int y, int z) { return x + kSide * (y + kSide * z); }
};

/// The grid. Not thread-safe by itself: the kit guards it.
class VoxelGrid {
 public:
  static constexpr int kSamplesPerChunk = kChunkCells * kChunkCells * kChunkCells;

  /// A grid of config.chunksX x chunksY x chunksZ chunks, all air.
  explicit VoxelGrid(const GridConfig& config);

  const GridConfig& config() const { return config_; }
  int chunkCount() const { return static_cast<int>(chunks_.size()); }
  bool contains(ChunkCoord c) const;
  int chunkIndex(ChunkCoord c) const { return c.x + config_.chunksX * (c.y + config_.chunksY * c.z); }
  ChunkCoord chunkAt(int index) const;
  /// Samples per axis over the whole grid.
  std::array<int, 3> sampleCount() const { return samples_; }

  /// Fills every sample from a distance field (negative inside) and a texture choice.
  void fill(const std::function<float(Vec3)>& distance, const std::function<int(Vec3, float)>& texture);
  /// The same for one chunk's samples; chunks may be filled on different threads at once.
  void fillChunk(int index, const std::function<float(Vec3)>& distance, const std::function<int(Vec3, float)>& texture);

  /// Applies one edit; appends every chunk whose mesh may change (owners and apron neighbours).
  void applyEdit(const EditParams& edit, std::vector<ChunkCoord>& touched);

  /// Sample at a global lattice index (clamped to the grid).
  float sample(int x, int y, int z) const;
  Weights weightsAt(int x, int y, int z) const;
  /// World position of a global lattice index.
  Vec3 samplePosition(int x, int y, int z) const;
  /// Trilinear distance at a point (clamped to the grid).
  float distanceAt(Vec3 p) const;
  /// First crossing into the ground along a ray, within maxDistance.
  std::optional<Vec3> raycast(Vec3 origin, Vec3 direction, float maxDistance) const;

  /// Copies a chunk's samples and its apron into a block for the mesher.
  void gather(ChunkCoord c, MeshBlock& block) const;

  /// Bytes held by one chunk's samples.
  static constexpr std::size_t chunkBytes() { return kSamplesPerChunk * (sizeof(float) + sizeof(Weights)); }

 private:
  struct Chunk {
    std::vector<float> distance;
    std::vector<Weights> weights;
  };
  static constexpr int local(int x, int y, int z) { return x + kChunkCells * (y + kChunkCells * z); }
  Chunk& chunkOf(int gx, int gy, int gz) {
    return chunks_[static_cast<std::size_t>(chunkIndex({gx / kChunkCells, gy / kChunkCells, gz / kChunkCells}))];
  }
  const Chunk& chunkOf(int gx, int gy, int gz) const {
    return chunks_[static_cast<std::size_t>(chunkIndex({gx / kChunkCells, gy / kChunkCells, gz / kChunkCells}))];
  }

  GridConfig config_;
  std::array<int, 3> samples_{};
  std::vector<Chunk> chunks_;
  std::vector<char> touchedMark_;  // applyEdit's per-chunk flags, kept between edits
};

/// Distance field of a height function: positive above the ground.
std::function<float(Vec3)> heightField(std::function<float(float x, float z)> height);

/// Distance field of a solid box [lo, hi] with a cave carved into it (a chamber and winding
/// tunnels), the same for the same seed.
std::function<float(Vec3)> caveField(Vec3 lo, Vec3 hi, std::uint32_t seed);

}  // namespace tarn::voxel
