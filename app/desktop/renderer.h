#pragma once
// Draws the loaded scenes from the main camera: every mesh renderer with its material, every
// voxel chunk mesh, the sky, particles and outlines. It reads the engine's render data and never
// changes it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/gl.h"
#include "app/desktop/mat4.h"
#include "platform/render.h"
#include "platform/terrain.h"

namespace tarn {
struct ChunkSurface;
}

namespace tarn::desktop {

/// A batch of triangles from outside the mesh renderers (the voxel chunks): interleaved
/// vertices of position (3 floats), normal (3 floats) and 4 texture weights (bytes), as the
/// digging kit stores them.
struct ChunkDraw {
  std::shared_ptr<const void> owner;  ///< keeps the data alive; identity for the GPU cache
  const void* vertices = nullptr;
  std::size_t vertexCount = 0;
  std::size_t stride = 0;
  const std::uint32_t* indices = nullptr;
  std::size_t indexCount = 0;
  Mat4 model;
  /// Colours of the four blended ground textures.
  Color layers[4] = {{0.45f, 0.30f, 0.17f, 1}, {0.36f, 0.55f, 0.22f, 1}, {0.55f, 0.52f, 0.48f, 1}, {0.30f, 0.22f, 0.15f, 1}};
  bool outlined = false;
};

/// Hands the renderer the chunk meshes of the frame.
using ChunkSource = std::function<void(std::vector<ChunkDraw>& out)>;

/// What the last frame drew.
struct RenderStats {
  int meshes = 0;
  int chunks = 0;
  long long triangles = 0;
  int particles = 0;
  int outlines = 0;
  int uploads = 0;  ///< meshes and textures sent to the GPU this frame
  int culled = 0;   ///< meshes and chunks outside the view, not drawn
};

class SceneRenderer {
 public:
  /// Builds the shaders; null with the driver's message in `error` when one fails.
  static std::unique_ptr<SceneRenderer> create(std::string& error);
  ~SceneRenderer();

  /// Draws the scene into the current framebuffer of `width` x `height` pixels.
  void draw(int width, int height);
  /// Adds a source of chunk meshes (the digging kit's runtime).
  void addChunkSource(ChunkSource source) { chunkSources_.push_back(std::move(source)); }
  const RenderStats& stats() const { return stats_; }

  /// The GL texture of an engine texture (uploaded on first use), or 0 for none. Sprites are
  /// clamped at their edges; scene textures repeat.
  GLuint textureId(const TextureRef& texture, bool sprite = false) {
    auto* g = textureFor(texture, sprite);
    return g ? g->tex.id() : 0;
  }

  /// The main camera's view and projection of the last frame (for picking and overlays).
  const Mat4& viewProjection() const { return viewProj_; }

 private:
  SceneRenderer() = default;
  struct GpuMesh {
    std::weak_ptr<const void> source;
    gl::VertexArray vao;
    gl::Buffer vbo, ibo;
    GLsizei indexCount = 0;
    long long lastUsed = 0;
    /// How the mesh winds its outside (GL_CCW or GL_CW), or 0 when that is unknown: not culled.
    GLenum frontFace = 0;
    /// Bounding sphere in the mesh's own space, for skipping what the camera cannot see.
    Vec3 centre;
    float radius = 0;
  };
  struct GpuTexture {
    std::weak_ptr<const Texture> source;
    gl::Texture tex;
    Color average;
    long long lastUsed = 0;
  };
  struct Item {
    const GpuMesh* mesh;
    Mat4 model;
    Color color;
    GLuint texture;
    bool lit;
    bool outlined;
    Color outlineColor;
    float outlineWidth;
    bool transparent;
    bool weighted;
    Color layers[4];
  };

  GpuMesh* meshFor(const MeshRef& mesh);
  /// A chunk's mesh with its per-vertex texture weights (null when they do not match).
  GpuMesh* weightedMeshFor(const ChunkSurface& surface);
  GpuMesh* chunkFor(const ChunkDraw& chunk);
  GpuTexture* textureFor(const TextureRef& tex, bool clamp = false);
  void drawSky(const Camera* cam, Vec3 eye, Quat rot, float fov, float aspect);
  void drawParticles(const std::vector<const ParticleSystem*>& systems, int height, float fov);
  void sweep();
  void gatherTerrain(const Terrain& terrain, std::vector<ChunkDraw>& out);

  gl::Program lit_, sky_, hull_, points_;
  gl::VertexArray emptyVao_;
  gl::VertexArray pointVao_;
  gl::Buffer pointVbo_;
  gl::Texture white_;
  std::unordered_map<const void*, GpuMesh> meshes_;
  std::unordered_map<const void*, GpuMesh> chunks_;
  std::unordered_map<const Texture*, GpuTexture> textures_;
  std::unordered_map<const Texture*, GpuTexture> sprites_;
  struct TerrainMesh {
    std::weak_ptr<const void> field;
    std::uint64_t signature = 0;
    /// The ground in square tiles, so the ones out of view are skipped; each keeps its arrays.
    std::vector<ChunkDraw> tiles;
    long long checked = -1000;
  };
  std::unordered_map<std::uint64_t, TerrainMesh> terrains_;
  std::vector<Ref<Terrain>> terrainRefs_;
  long long terrainScan_ = -1000;
  std::string terrainScene_;
  std::vector<ChunkSource> chunkSources_;
  std::vector<ChunkDraw> chunkScratch_;
  std::vector<Item> items_;
  std::vector<float> pointScratch_;
  RenderStats stats_;
  Mat4 viewProj_;
  long long frame_ = 0;
};

}  // namespace tarn::desktop
