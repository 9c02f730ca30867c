#pragma once
// What the game sees of the voxel digging kit: its runtime component, one per play scene, on the
// terrain's first child (the kit's root), found by type; and the brush and action choices a
// scene sets. Carved ground is made of child objects named "Chunk_x_y_z" with mesh colliders.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/voxel_brush.h"

namespace tarn {

namespace voxel {
class RuntimeState;
}

/// What the kit's volume holds when the scene starts.
enum class VoxelFill {
  Terrain,  ///< ground up to the height of the Terrain on the root's parent
  Cave,     ///< a solid block with a chamber and tunnels carved into it
};

/// The digging kit's runtime. Its fields are set with the scene; the volume is built when the
/// component wakes. Edits take positions in world space; `size` is the brush's diameter (sphere)
/// or edge length (cube) in world units; each edit goes opacity (0..1) x `editStrength` of the
/// way towards the full carve or fill. Stalagmite height and the two flags are accepted and have
/// no effect.
class VoxelRuntime : public Component {
  TARN_COMPONENT(VoxelRuntime, Component)
 public:
  VoxelFill fill = VoxelFill::Terrain;
  /// Corner of the diggable region in the root's space; the root should be neither rotated nor
  /// scaled, and the region's height must take in the ground's surface.
  Vec3 regionOrigin{};
  float cellSize = 0.5f;
  /// Chunks of 32 cells per axis.
  int chunksX = 3, chunksY = 2, chunksZ = 3;
  std::uint32_t caveSeed = 1;
  /// Worker threads: -1 picks from the hardware; 0 does the work at the start of frames.
  int workers = -1;
  /// Edits the buffer holds before EditAsync refuses one.
  int queueCapacity = 32;
  /// Scales every edit's opacity. At 1 an edit at opacity 0.5 goes half the way to the full
  /// carve, so edits at the ray's hit on every frame of a 0.6 s stroke dig about 1 unit a frame;
  /// at 0.1 such a stroke (size 4) digs about a brush's width deep, and the 1.1 s crater window
  /// (size 10) still carves nearly the whole crater around the stick.
  float editStrength = 1.0f;
  /// Drawn on every chunk.
  MaterialRef material;
  std::string chunkTag = "Untagged";
  int chunkLayer = 0;
  /// Cut the terrain's heightfield open where the region covers it, so its collider leaves the
  /// carved ground to the chunks.
  bool cutTerrainHoles = true;

  VoxelRuntime();
  ~VoxelRuntime() override;

  /// Applies an edit now and remeshes the chunks it touched before returning.
  void Edit(Vec3 position, BrushShape brush, EditAction action, int textureIndex, float opacity, float size,
            float stalagmiteHeight, bool stalagmiteUpsideDown, bool opacityIsTarget);
  /// Buffers an edit for the worker threads; its meshes and colliders are swapped in at the start
  /// of a frame, then `completion` runs on the main thread (true: the edit changed the ground).
  /// False when the buffer is full: the edit is dropped and `completion` never runs.
  bool EditAsync(Vec3 position, BrushShape brush, EditAction action, int textureIndex, float opacity, float size,
                 float stalagmiteHeight, bool stalagmiteUpsideDown, bool opacityIsTarget,
                 std::function<void(bool)> completion = {});

  void Awake() override;
  void OnDestroy() override;

  /// Engine side: the kit behind the component (null before it wakes).
  voxel::RuntimeState* state() const { return state_.get(); }

 private:
  friend class voxel::RuntimeState;
  std::unique_ptr<voxel::RuntimeState> state_;
};

/// A chunk's triangles as the digging kit keeps them, read in place (the one copy on the CPU):
/// interleaved vertices of position (3 floats), normal (3 floats, into the air) and the weights
/// of textures 0..3 (4 bytes, summing to about 255), `vertexStride` bytes apart, and three indices
/// per triangle, wound so that cross(b - a, c - a) points into the air.
struct ChunkSurface {
  std::shared_ptr<const void> owner;  ///< keeps the arrays alive; null while there is no surface
  const void* vertices = nullptr;
  std::size_t vertexCount = 0;
  std::size_t vertexStride = 0;
  const std::uint32_t* indices = nullptr;
  std::size_t indexCount = 0;
  bool empty() const { return !owner || indexCount == 0; }
};

/// One chunk of carved ground, on its "Chunk_x_y_z" object beside its MeshRenderer (which draws
/// `surface` with its material) and MeshCollider.
class VoxelChunk : public Component {
  TARN_COMPONENT(VoxelChunk, Component)
 public:
  int chunkX = 0, chunkY = 0, chunkZ = 0;
  ChunkSurface surface;
};

}  // namespace tarn
