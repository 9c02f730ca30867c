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
  /// Drawn a hair behind its depth, so where carved ground lies flush with the lawn the carved
  /// ground wins instead of the two flickering against each other.
  bool behind = false;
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
  int sceneWidth = 0, sceneHeight = 0;  ///< pixels the 3D scene was drawn at
};

/// Pixels a software renderer shades for the 3D scene at most each frame; a larger window gets
/// the scene drawn smaller and scaled up, the canvas still drawn at full size. Up to 1080p the
/// scene is drawn at full size: on llvmpipe scaling up costs about what the smaller scene saves.
constexpr long long kSoftwareScenePixels = 1920LL * 1080;

/// True for the renderers that shade pixels on the CPU (Mesa's llvmpipe and softpipe), by
/// their GL_RENDERER string.
bool softwareRenderer(const std::string& rendererName);

/// The size the 3D scene is drawn at in a window of `width` x `height`: the window's own, or
/// under a software renderer at most `kSoftwareScenePixels`, in the window's proportions and
/// never below half of it on either side. `scale` > 0 asks for that fraction of the window
/// instead (clamped to 0.25..1).
void sceneSize(int width, int height, bool software, float scale, int& sceneWidth, int& sceneHeight);

class SceneRenderer {
 public:
  /// Builds the shaders; null with the driver's message in `error` when one fails.
  static std::unique_ptr<SceneRenderer> create(std::string& error);
  ~SceneRenderer();

  /// Draws the scene into the current framebuffer of `width` x `height` pixels.
  void draw(int width, int height);
  /// Draws the 3D scene at this fraction of the window (0: as `sceneSize` decides for the
  /// driver).
  void setSceneScale(float scale) { sceneScale_ = scale; }
  bool software() const { return software_; }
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

  /// An off-screen picture to draw the scene into: a colour texture with depth and stencil.
  struct Target {
    gl::Framebuffer fbo;
    gl::Texture color;
    gl::Renderbuffer depth;
    int width = 0, height = 0;
    bool failed = false;  ///< the driver refused this size: draw without it
  };
  /// One build of the lit shader: the ground's (colour from the vertices' layer weights) or the
  /// meshes' (material colour, textured or not), with its uniforms.
  struct LitProgram {
    gl::Program program;
    GLint model = -1, viewProj = -1, color = -1, tex = -1, lit = -1, layers = -1, lightDir = -1, ambient = -1,
          eye = -1, fogColor = -1, fogDensity2 = -1;
  };
  bool buildLit(LitProgram& p, bool ground, bool textured, std::string& error);
  /// Makes `t` `width` x `height` with depth and stencil (kept when it already is); false when
  /// the driver cannot.
  bool prepare(Target& t, int width, int height);

  GpuMesh* meshFor(const MeshRef& mesh);
  /// A chunk's mesh with its per-vertex texture weights (null when they do not match).
  GpuMesh* weightedMeshFor(const ChunkSurface& surface);
  GpuMesh* chunkFor(const ChunkDraw& chunk);
  GpuTexture* textureFor(const TextureRef& tex, bool clamp = false);
  /// The sky behind what the scene drew (at the far plane).
  void drawSky(Quat rot, float fov, float aspect);
  void drawParticles(const std::vector<const ParticleSystem*>& systems, int height, float fov);
  void sweep();
  void gatherTerrain(const Terrain& terrain, std::vector<ChunkDraw>& out);

  LitProgram ground_, plain_, textured_;
  gl::Program sky_, hull_, points_;
  Target sceneTarget_;
  bool software_ = false;
  float sceneScale_ = 0;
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
  struct ChunkOrder {
    float distance2;
    const ChunkDraw* chunk;
    const GpuMesh* mesh;
  };
  std::vector<ChunkOrder> chunkOrder_;
  std::vector<float> pointScratch_;
  RenderStats stats_;
  Mat4 viewProj_;
  long long frame_ = 0;
};

}  // namespace tarn::desktop
