#include "app/desktop/renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/terrain/heightfield.h"
#include "platform/voxel.h"

namespace tarn::desktop {

namespace {

/// The four ground-layer colours of a chunk as the shader's vec4 array.
void setLayerColours(GLint location, const Color (&layers)[4]) {
  // Copied member by member, so the upload does not depend on how Color is laid out in memory.
  float packed[16];
  for (int k = 0; k < 4; ++k) {
    packed[k * 4 + 0] = layers[k].r;
    packed[k * 4 + 1] = layers[k].g;
    packed[k * 4 + 2] = layers[k].b;
    packed[k * 4 + 3] = layers[k].a;
  }
  glUniform4fv(location, 4, packed);
}

// The lit shader, built three ways: for the ground (GROUND 1), whose colour blends four layer
// colours by its per-vertex weights with a soft world-space ripple so that flat ground does not
// read as plastic, and for meshes, plain or textured (TEXTURED 1), lit from both sides. Builds
// rather than branches on uniforms: the software rasteriser runs both sides of such a branch for
// every pixel. Light (a directional sun and ambient light) is worked out per vertex, as the ground
// is dense and the meshes are flat-faced; only the texture and the squared-exponential fog,
// which changes across a long triangle, are left to the pixels.
const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aWeights;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform int uLit;
uniform vec3 uLightDir;  // towards the sun, of unit length
uniform vec3 uAmbient;
uniform vec3 uEye;
out vec3 vToEye;
out vec4 vColor;
#if GROUND
uniform vec4 uLayers[4];
#else
uniform vec4 uColor;
#endif
#if TEXTURED
out vec2 vUv;
#endif
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vToEye = uEye - w.xyz;
#if GROUND
  vec3 q = w.xyz * 1.7;
  float grain = sin(q.x * 3.1 + sin(q.z * 2.3)) * sin(q.z * 2.9 + sin(q.y * 1.7 + q.x));
  vec4 k = aWeights / max(dot(aWeights, vec4(1.0)), 1e-4);
  vec4 base = uLayers[0] * k.x + uLayers[1] * k.y + uLayers[2] * k.z + uLayers[3] * k.w;
  base.rgb *= 1.0 + 0.06 * grain;
#else
  vec4 base = uColor;
#endif
  if (uLit == 1) {
    vec3 n = normalize(mat3(uModel) * aNormal);
#if !GROUND
    // Two-sided: light the side that faces the eye, whichever way the asset winds.
    if (dot(n, vToEye) < 0.0) n = -n;
#endif
    base.rgb *= uAmbient + vec3(0.75) * max(dot(n, uLightDir), 0.0);
  }
  vColor = base;
#if TEXTURED
  vUv = aUv;
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec3 vToEye;
in vec4 vColor;
#if TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
uniform vec3 uFogColor;
uniform float uFogDensity2;  // the fog density squared
out vec4 oColor;
void main() {
#if TEXTURED
  vec4 base = vColor * texture(uTex, vUv);
#else
  vec4 base = vColor;
#endif
  vec3 rgb = base.rgb;
  if (uFogDensity2 > 0.0) rgb = mix(uFogColor, rgb, exp(-dot(vToEye, vToEye) * uFogDensity2));
  oColor = vec4(rgb, base.a);
}
)";

// The sky: a full-screen triangle at the far plane whose corners carry their view directions
// (linear across the screen), turned about the vertical axis by the material's "_Rotation". What
// is the same for every pixel (the turn, the sun) is worked out once on the CPU: on a software
// renderer the sky used to be a large share of a frame.
const char* kSkyVs = R"(
uniform vec3 uRight;  // scaled by the half-width of the view at unit distance
uniform vec3 uUp;     // scaled by its half-height
uniform vec3 uFwd;
out vec3 vDir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vDir = uFwd + p.x * uRight + p.y * uUp;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(
in vec3 vDir;
uniform vec2 uRotation;  // cosine and sine of the turn
uniform vec4 uTint;
uniform vec3 uLightDir;  // towards the sun, of unit length
uniform sampler2D uPanorama;
uniform int uHasPanorama;
uniform vec3 uFogColor;
uniform float uFogAmount;
out vec4 oColor;
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), f.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec3 d = normalize(vDir);
  float c0 = uRotation.x, s0 = uRotation.y;
  vec3 r = vec3(c0 * d.x - s0 * d.z, d.y, s0 * d.x + c0 * d.z);
  vec3 col;
  if (uHasPanorama == 1) {
    vec2 uv = vec2(atan(r.x, r.z) / 6.2831853 + 0.5, acos(clamp(r.y, -1.0, 1.0)) / 3.14159265);
    col = texture(uPanorama, uv).rgb;
  } else {
    vec3 zenith = vec3(0.18, 0.42, 0.86);
    vec3 horizon = vec3(0.60, 0.78, 0.96);
    vec3 below = vec3(0.46, 0.56, 0.66);
    float h = d.y;
    col = h > 0.0 ? mix(horizon, zenith, pow(h, 0.6)) : mix(horizon, below, clamp(-h * 4.0, 0.0, 1.0));
    if (h > 0.02) {
      vec2 q = r.xz / (r.y + 0.25) * 1.6;
      float c = noise(q) * 0.6 + noise(q * 2.3) * 0.4;
      c = smoothstep(0.58, 0.85, c) * smoothstep(0.02, 0.2, h) * 0.55;
      col = mix(col, vec3(0.93, 0.96, 1.0), c);
    }
    float s = max(dot(d, uLightDir), 0.0);
    col += vec3(1.0, 0.9, 0.7) * pow(s, 400.0);
  }
  col *= uTint.rgb;
  col = mix(col, uFogColor, uFogAmount * (1.0 - smoothstep(0.0, 0.25, abs(d.y))));
  oColor = vec4(col, 1.0);
}
)";

// The outline: the outlined object grown along its normals in screen space, drawn only where
// the object itself left no stencil mark.
const char* kHullVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec2 uPixel;
uniform float uWidth;
void main() {
  vec4 c = uViewProj * uModel * vec4(aPos, 1.0);
  // Grow away from the object's centre: split normals at hard edges would open the ring at the
  // corners. Items are built around their origin.
  vec3 away = length(aPos) > 1e-4 ? normalize(aPos) : aNormal;
  vec4 n = uViewProj * vec4(mat3(uModel) * away, 0.0);
  vec2 dir = length(n.xy) > 1e-6 ? normalize(n.xy) : vec2(0.0);
  c.xy += dir * uPixel * uWidth * 2.0 * c.w;
  gl_Position = c;
}
)";

const char* kFlatFs = R"(
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor; }
)";

// Particles: round soft points, sized in world units.
const char* kPointsVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aSize;
uniform mat4 uViewProj;
uniform float uPixelsPerUnit;
out vec4 vColor;
void main() {
  vec4 c = uViewProj * vec4(aPos, 1.0);
  gl_Position = c;
  gl_PointSize = clamp(aSize * uPixelsPerUnit / max(c.w, 0.05), 1.0, 128.0);
  vColor = aColor;
}
)";

const char* kPointsFs = R"(
in vec4 vColor;
out vec4 oColor;
void main() {
  vec2 p = gl_PointCoord * 2.0 - 1.0;
  float r = dot(p, p);
  if (r > 1.0) discard;
  oColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

void setColor(GLint loc, Color c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }
// Multiplies alpha too, so a translucent tint makes an opaque material translucent.
Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Laid out as the digging kit's vertices, so terrain and chunks share one path.
struct GroundVertex {
  // The order and sizes of these members are fixed: chunkFor reads the position at byte 0, the
  // normal at 12 and the weights at 24.
  float pos[3];
  float normal[3];
  std::uint8_t weights[4];
};
// 12 + 12 + 4 bytes. Padding or a new member would break the literal offsets in chunkFor, so the
// build stops here first.
static_assert(sizeof(GroundVertex) == 28);

// Holds the storage that a ChunkDraw's raw pointers refer to. For terrain tiles a shared pointer
// to it is also the chunk's owner, which keeps the arrays alive and serves as the key of the GPU
// copy.
struct GroundArrays {
  std::vector<GroundVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// The vertex format of meshFor, whose attribute pointers take their offsets from these members.
struct MeshVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};

// Which way a mesh winds its outside, judged by its normals: meshes made to the scene's
// convention (counter-clockwise seen from outside in the left-handed space) and meshes whose
// cross(b - a, c - a) points outward (the digging kit's) both occur; culling follows each.
template <class PositionAt, class NormalAt>
GLenum windingOf(std::size_t triangles, const std::uint32_t* idx, PositionAt pos, NormalAt nrm) {
  // The length of a cross product is twice the triangle's area, so large faces carry more weight
  // and a few odd normals on small ones do not turn the result.
  double sum = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    std::uint32_t a = idx[t * 3], b = idx[t * 3 + 1], c = idx[t * 3 + 2];
    Vec3 f = cross(pos(b) - pos(a), pos(c) - pos(a));
    sum += dot(f, nrm(a) + nrm(b) + nrm(c));
  }
  // Zero means undecided, as with no triangles or zero normals; drawItem then draws both sides.
  if (sum == 0) return 0;
  // Seen through a left-handed camera, an outward cross product winds clockwise on screen.
  return sum > 0 ? GL_CW : GL_CCW;
}

// A sphere around points given by index; good enough to cull by.
template <class PositionAt>
void boundsOf(std::size_t count, PositionAt pos, Vec3& centre, float& radius) {
  // The sphere encloses the axis-aligned box of the points: its centre is the box's middle and its
  // radius half the diagonal. A 2 x 2 x 1 box has a diagonal of 3 and so a radius of 1.5.
  if (count == 0) {
    centre = {};
    radius = 0;
    return;
  }
  Vec3 lo = pos(0), hi = pos(0);
  for (std::size_t i = 1; i < count; ++i) {
    Vec3 p = pos(i);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  centre = (lo + hi) * 0.5f;
  radius = (hi - lo).length() * 0.5f;
}

/// The six planes of a view-projection, each (normal, offset) with the inside positive.
struct Frustum {
  // A point is inside when -w <= x, y, z <= w in clip space. Each bound is a plane made of the
  // matrix's last row plus or minus row i; for x these are x + w >= 0 and w - x >= 0.
  float p[6][4];
  explicit Frustum(const Mat4& m) {
    for (int i = 0; i < 3; ++i)
      for (int side = 0; side < 2; ++side) {
        float sign = side == 0 ? 1.0f : -1.0f;
        for (int k = 0; k < 4; ++k) p[i * 2 + side][k] = m.at(3, k) + sign * m.at(i, k);
      }
  }
  // The planes are not normalised, so the radius is scaled by the normal's length instead of
  // dividing the whole plane. A sphere is rejected only when it lies fully behind one plane; one
  // just outside a corner may pass, which costs a draw but never loses an object.
  bool visible(Vec3 c, float r) const {
    for (const auto& q : p) {
      float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      if (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3] < -r * len) return false;
    }
    return true;
  }
};

/// Largest axis scale of a model matrix, for growing a bounding radius.
float maxScale(const Mat4& m) {
  // The first three columns are the transformed axes, so their lengths are the scales. Taking the
  // largest keeps the sphere big enough under uneven scaling: (1, 2, 3) multiplies the radius by
  // 3.
  float sx = Vec3{m.at(0, 0), m.at(1, 0), m.at(2, 0)}.length();
  float sy = Vec3{m.at(0, 1), m.at(1, 1), m.at(2, 1)}.length();
  float sz = Vec3{m.at(0, 2), m.at(1, 2), m.at(2, 2)}.length();
  return std::max(sx, std::max(sy, sz));
}

/// Builds a program from sources that leave out their version line, with `defines` after it.
gl::Program build(const char* vs, const char* fs, const char* defines, std::string& error) {
  const std::string head = std::string("#version 330 core\n") + defines;
  return gl::buildProgram((head + vs).c_str(), (head + fs).c_str(), error);
}

}  // namespace

bool softwareRenderer(const std::string& rendererName) {
  std::string n = rendererName;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "software rasterizer"})
    if (n.find(soft) != std::string::npos) return true;
  return false;
}

void sceneSize(int width, int height, bool software, float scale, int& sceneWidth, int& sceneHeight) {
  sceneWidth = width;
  sceneHeight = height;
  if (width <= 0 || height <= 0) return;
  double f = 1;
  if (scale > 0) {
    f = std::clamp(double(scale), 0.25, 1.0);
  } else if (software) {
    const double pixels = double(width) * double(height);
    if (pixels <= double(kSoftwareScenePixels)) return;
    f = std::max(0.5, std::sqrt(double(kSoftwareScenePixels) / pixels));
  }
  if (f >= 1) return;
  sceneWidth = std::max(1, int(std::lround(width * f)));
  sceneHeight = std::max(1, int(std::lround(height * f)));
}

bool SceneRenderer::buildLit(LitProgram& p, bool ground, bool textured, std::string& error) {
  const std::string defines = std::string("#define GROUND ") + (ground ? "1" : "0") + "\n#define TEXTURED " +
                              (textured ? "1" : "0") + "\n";
  p.program = build(kLitVs, kLitFs, defines.c_str(), error);
  if (!p.program) return false;
  auto at = [&](const char* name) { return gl::uniform(p.program, name); };
  p.model = at("uModel");
  p.viewProj = at("uViewProj");
  p.color = at("uColor");
  p.tex = at("uTex");
  p.lit = at("uLit");
  p.layers = at("uLayers");
  p.lightDir = at("uLightDir");
  p.ambient = at("uAmbient");
  p.eye = at("uEye");
  p.fogColor = at("uFogColor");
  p.fogDensity2 = at("uFogDensity2");
  return true;
}

bool SceneRenderer::prepare(Target& t, int width, int height) {
  if (t.fbo && t.width == width && t.height == height) return true;
  if (t.failed && t.width == width && t.height == height) return false;
  t = Target{};
  t.width = width;
  t.height = height;
  t.fbo = gl::makeFramebuffer();
  t.color = gl::makeTexture();
  glBindTexture(GL_TEXTURE_2D, t.color.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color.id(), 0);
  t.depth = gl::makeRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth.id());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth.id());
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
  if (!complete) {
    // Remembered, so that the driver is not asked again every frame.
    t = Target{};
    t.width = width;
    t.height = height;
    t.failed = true;
    Debug::LogWarning("Cannot draw off screen at " + std::to_string(width) + "x" + std::to_string(height) +
                      "; drawing at the window's size");
  }
  return complete;
}

std::unique_ptr<SceneRenderer> SceneRenderer::create(std::string& error) {
  std::unique_ptr<SceneRenderer> r(new SceneRenderer());
  std::string e;
  bool ok = r->buildLit(r->ground_, true, false, e) && r->buildLit(r->plain_, false, false, e) &&
            r->buildLit(r->textured_, false, true, e);
  if (ok) ok = bool(r->sky_ = build(kSkyVs, kSkyFs, "", e));
  if (ok) ok = bool(r->hull_ = build(kHullVs, kFlatFs, "", e));
  if (ok) ok = bool(r->points_ = build(kPointsVs, kPointsFs, "", e));
  if (!ok) {
    error = "cannot build the shaders: " + e;
    return nullptr;
  }
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  r->software_ = softwareRenderer(name ? name : "");
  r->emptyVao_ = gl::makeVertexArray();
  r->pointVao_ = gl::makeVertexArray();
  r->pointVbo_ = gl::makeBuffer();
  glBindVertexArray(r->pointVao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, r->pointVbo_.id());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(7 * sizeof(float)));
  glBindVertexArray(0);

  r->white_ = gl::makeTexture();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glBindTexture(GL_TEXTURE_2D, r->white_.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return r;
}

SceneRenderer::~SceneRenderer() = default;

// Returns the GPU copy of a mesh, made on first use, or null for an empty one. Data changed inside
// a live mesh is not noticed, so new geometry needs a new Mesh object. Callers hold the returned
// pointer while further meshes are added in the same frame, so the map must keep its elements in
// place.
SceneRenderer::GpuMesh* SceneRenderer::meshFor(const MeshRef& mesh) {
  if (!mesh || mesh->positions.empty()) return nullptr;
  auto it = meshes_.find(mesh.get());
  // The address alone is not enough: after a mesh dies, a new one may be allocated at the same
  // place. An expired source shows that the entry belongs to the old one.
  if (it != meshes_.end() && !it->second.source.expired()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  const Mesh& m = *mesh;
  std::vector<MeshVertex> verts(m.positions.size());
  std::vector<std::uint32_t> idx = m.indices;
  // Without indices, each run of three vertices is a triangle.
  if (idx.empty())
    for (std::uint32_t i = 0; i < m.positions.size(); ++i) idx.push_back(i);
  // Meshes without normals get smooth ones from their faces (and are drawn from both sides).
  std::vector<Vec3> normals = m.normals;
  // A normal count that differs from the vertex count is treated as no normals at all, so the
  // loops below can index both alike.
  const bool hasNormals = normals.size() == m.positions.size();
  if (!hasNormals) {
    normals.assign(m.positions.size(), Vec3{});
    // The bound t + 2 leaves out an incomplete triangle at the end. This pass runs before the
    // index filter below, so it needs a range check of its own.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
      if (idx[t] >= m.positions.size() || idx[t + 1] >= m.positions.size() || idx[t + 2] >= m.positions.size()) continue;
      Vec3 a = m.positions[idx[t]], b = m.positions[idx[t + 1]], c = m.positions[idx[t + 2]];
      // Left at its natural length on purpose: larger faces then count for more in the vertex
      // normal, and the sum is normalised afterwards.
      Vec3 n = cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) normals[idx[t + k]] += n;
    }
    for (auto& n : normals) n = n.normalized();
  }
  for (std::size_t i = 0; i < verts.size(); ++i) {
    verts[i] = {{m.positions[i].x, m.positions[i].y, m.positions[i].z},
                {normals[i].x, normals[i].y, normals[i].z},
                {i < m.uvs.size() ? m.uvs[i].x : 0.0f, i < m.uvs.size() ? m.uvs[i].y : 0.0f}};
  }
  // Indices past the vertices would read out of bounds on the GPU: drop those triangles.
  std::vector<std::uint32_t> safe;
  safe.reserve(idx.size());
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3)
    if (idx[t] < verts.size() && idx[t + 1] < verts.size() && idx[t + 2] < verts.size())
      safe.insert(safe.end(), {idx[t], idx[t + 1], idx[t + 2]});

  ++stats_.uploads;
  GpuMesh g;
  // Kept as a reference that can expire, so the cache does not prolong the mesh's life.
  g.source = std::shared_ptr<const void>(mesh);
  g.vao = gl::makeVertexArray();
  g.vbo = gl::makeBuffer();
  g.ibo = gl::makeBuffer();
  // This can be zero when the filter dropped everything; addRenderer leaves such a mesh out.
  g.indexCount = GLsizei(safe.size());
  g.lastUsed = frame_;
  boundsOf(m.positions.size(), [&](std::size_t i) { return m.positions[i]; }, g.centre, g.radius);
  // Generated normals come from the same cross product that windingOf uses and would agree with
  // any winding, so only supplied normals can tell which side is outside.
  if (hasNormals)
    g.frontFace = windingOf(
        safe.size() / 3, safe.data(), [&](std::uint32_t i) { return m.positions[i]; },
        [&](std::uint32_t i) { return m.normals[i]; });
  // The vertex array records the index buffer binding and the attribute layout, so it must be
  // bound before them and released before other buffers are touched.
  glBindVertexArray(g.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo.id());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(MeshVertex)), verts.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(safe.size() * 4), safe.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  // Meshes carry no layer weights, so attribute 3 reads a constant. That constant belongs to the
  // context, not to the vertex array.
  glDisableVertexAttribArray(3);
  glVertexAttrib4f(3, 1, 0, 0, 0);
  glBindVertexArray(0);
  // Assigns as well as inserts, because an expired entry may still sit under this address.
  auto [pos, _] = meshes_.insert_or_assign(mesh.get(), std::move(g));
  return &pos->second;
}

SceneRenderer::GpuMesh* SceneRenderer::weightedMeshFor(const ChunkSurface& s) {
  if (s.empty() || !s.vertices || !s.indices || s.vertexStride < sizeof(GroundVertex)) return nullptr;
  auto it = chunks_.find(s.owner.get());
  if (it != chunks_.end() && !it->second.source.expired()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  // Uploaded straight from the kit's arrays; an index past the vertices would read out of bounds
  // on the GPU, so such a surface is not drawn.
  const std::size_t indexCount = s.indexCount - s.indexCount % 3;
  for (std::size_t i = 0; i < indexCount; ++i)
    if (s.indices[i] >= s.vertexCount) return nullptr;
  ChunkDraw d;
  d.owner = s.owner;  // the cache entry lives as long as the kit's mesh
  d.vertices = s.vertices;
  d.vertexCount = s.vertexCount;
  d.stride = s.vertexStride;
  d.indices = s.indices;
  d.indexCount = indexCount;
  GpuMesh* g = chunkFor(d);
  if (g) {
    const auto* base = static_cast<const std::uint8_t*>(s.vertices);
    auto at = [&](std::uint32_t i, std::size_t offset) {
      float v[3];
      std::memcpy(v, base + std::size_t(i) * s.vertexStride + offset, sizeof v);
      return Vec3{v[0], v[1], v[2]};
    };
    g->frontFace = windingOf(
        indexCount / 3, s.indices, [&](std::uint32_t i) { return at(i, offsetof(GroundVertex, pos)); },
        [&](std::uint32_t i) { return at(i, offsetof(GroundVertex, normal)); });
  }
  return g;
}

// Uploads a chunk once per owner. The owner's address stands for the contents, so changed vertices
// must come with a new owner or the old copy is drawn again. The raw pointers need to be valid
// during this call. Indices are 32-bit, and the vertices must start with the layout of
// GroundVertex, whatever the stride.
SceneRenderer::GpuMesh* SceneRenderer::chunkFor(const ChunkDraw& c) {
  if (!c.owner || c.indexCount == 0 || c.vertexCount == 0) return nullptr;
  auto it = chunks_.find(c.owner.get());
  if (it != chunks_.end() && !it->second.source.expired()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  ++stats_.uploads;
  GpuMesh g;
  g.source = c.owner;
  g.vao = gl::makeVertexArray();
  g.vbo = gl::makeBuffer();
  g.ibo = gl::makeBuffer();
  g.indexCount = GLsizei(c.indexCount);
  g.lastUsed = frame_;
  {
    const auto* base = static_cast<const std::uint8_t*>(c.vertices);
    boundsOf(
        c.vertexCount,
        [&](std::size_t i) {
          // The vertices arrive as raw bytes with a stride chosen by the caller, so the position
          // is copied out instead of being read through a cast pointer.
          float v[3];
          std::memcpy(v, base + i * c.stride, sizeof v);
          return Vec3{v[0], v[1], v[2]};
        },
        g.centre, g.radius);
  }
  glBindVertexArray(g.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo.id());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(c.vertexCount * c.stride), c.vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(c.indexCount * 4), c.indices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(c.stride), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, GLsizei(c.stride), reinterpret_cast<void*>(12));
  // Chunks have no texture coordinates; the attribute reads (0, 0) instead.
  glDisableVertexAttribArray(2);
  glVertexAttrib2f(2, 0, 0);
  glEnableVertexAttribArray(3);
  // GL_TRUE maps the bytes to 0..1, so a weight of 255 reaches the shader as 1.0.
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(c.stride), reinterpret_cast<void*>(24));
  glBindVertexArray(0);
  auto [pos, _] = chunks_.insert_or_assign(c.owner.get(), std::move(g));
  return &pos->second;
}

// Returns null when the image is missing, has no size or holds fewer bytes than its dimensions
// need, which would make the upload read past its end. Wrapping is a property of the GL texture,
// so clamped and repeating uses have separate caches and one image may be uploaded to both.
SceneRenderer::GpuTexture* SceneRenderer::textureFor(const TextureRef& tex, bool clamp) {
  if (!tex || tex->width <= 0 || tex->height <= 0 ||
      tex->rgba.size() < std::size_t(tex->width) * std::size_t(tex->height) * 4)
    return nullptr;
  auto& cache = clamp ? sprites_ : textures_;
  auto it = cache.find(tex.get());
  if (it != cache.end() && !it->second.source.expired()) {
    it->second.lastUsed = frame_;
    return &it->second;
  }
  ++stats_.uploads;
  GpuTexture g;
  g.source = tex;
  g.tex = gl::makeTexture();
  g.lastUsed = frame_;
  double sum[4] = {0, 0, 0, 0};
  // The average colour is worked out once at upload, since ground layers are painted with it
  // instead of the texture. Two pixels with red 255 and 0 give 255 / (2 * 255) = 0.5.
  for (std::size_t i = 0; i + 3 < tex->rgba.size(); i += 4)
    for (int k = 0; k < 4; ++k) sum[k] += tex->rgba[i + k];
  double n = double(tex->width) * tex->height * 255.0;
  g.average = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
  glBindTexture(GL_TEXTURE_2D, g.tex.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex->rgba.data());
  // The minifying filter reads mipmaps, so they must be made after the pixels are in place.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
  auto [pos, _] = cache.insert_or_assign(tex.get(), std::move(g));
  return &pos->second;
}

void SceneRenderer::gatherTerrain(const Terrain& t, std::vector<ChunkDraw>& out) {
  if (!t.data) return;
  const terrain::Heightfield& hf = *t.data;
  std::uint64_t key = (std::uint64_t(t.slotIndex()) << 32) | t.slotGeneration();
  TerrainMesh& tm = terrains_[key];
  // Heights change rarely (scene set-up, a hole cut); look every few frames.
  if (tm.field.lock() != t.data || frame_ - tm.checked >= 15) {
    tm.checked = frame_;
    std::uint64_t sig = 1469598103934665603ull;
    auto mix = [&](std::uint64_t v) { sig = (sig ^ v) * 1099511628211ull; };
    mix(std::uint64_t(hf.samplesX()));
    mix(std::uint64_t(hf.samplesZ()));
    for (int z = 0; z < hf.samplesZ(); ++z)
      for (int x = 0; x < hf.samplesX(); ++x) {
        float h = hf.height(x, z);
        std::uint32_t bits;
        std::memcpy(&bits, &h, 4);
        mix(bits);
      }
    for (int z = 0; z < hf.cellsZ(); ++z)
      for (int x = 0; x < hf.cellsX(); ++x) mix(hf.isHole(x, z) ? 1 : 0);
    if (sig != tm.signature || tm.field.lock() != t.data) {
      tm.signature = sig;
      tm.field = t.data;
      std::vector<Vec3> pos;
      std::vector<std::uint32_t> idx;
      hf.buildMesh(pos, idx);
      std::vector<Vec3> normals(pos.size());
      std::vector<std::uint32_t> tris;
      for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] >= pos.size() || idx[i + 1] >= pos.size() || idx[i + 2] >= pos.size()) continue;
        Vec3 n = cross(pos[idx[i + 1]] - pos[idx[i]], pos[idx[i + 2]] - pos[idx[i]]);
        if (n.y < 0) n = -n;  // the surface faces the sky whichever way it winds
        for (int k = 0; k < 3; ++k) normals[idx[i + k]] += n;
        tris.insert(tris.end(), {idx[i], idx[i + 1], idx[i + 2]});
      }
      std::vector<GroundVertex> all(pos.size());
      for (std::size_t i = 0; i < pos.size(); ++i) {
        Vec3 n = normals[i].normalized();
        if (n.sqrLength() == 0) n = Vec3::up();
        // Grass on the flats, soil on the slopes.
        float flat = std::clamp((n.y - 0.75f) / 0.2f, 0.0f, 1.0f);
        auto grass = std::uint8_t(flat * 255.0f);
        all[i] = {{pos[i].x, pos[i].y, pos[i].z}, {n.x, n.y, n.z}, {std::uint8_t(255 - grass), grass, 0, 0}};
      }
      // Tiles of about 16 cells a side, by where each triangle's first corner lies.
      constexpr int kTileCells = 16;
      const float tileX = std::max(hf.sizeX() / std::max(1.0f, float(hf.cellsX()) / kTileCells), 1e-3f);
      const float tileZ = std::max(hf.sizeZ() / std::max(1.0f, float(hf.cellsZ()) / kTileCells), 1e-3f);
      const int nx = std::max(1, int(std::ceil(hf.sizeX() / tileX))), nz = std::max(1, int(std::ceil(hf.sizeZ() / tileZ)));
      std::vector<std::vector<std::uint32_t>> byTile(std::size_t(nx) * nz);
      for (std::size_t i = 0; i < tris.size(); i += 3) {
        Vec3 c = (pos[tris[i]] + pos[tris[i + 1]] + pos[tris[i + 2]]) / 3.0f;
        int tx = std::clamp(int(c.x / tileX), 0, nx - 1), tz = std::clamp(int(c.z / tileZ), 0, nz - 1);
        auto& list = byTile[std::size_t(tz) * nx + tx];
        list.insert(list.end(), {tris[i], tris[i + 1], tris[i + 2]});
      }
      tm.tiles.clear();
      std::vector<std::uint32_t> remap(all.size(), UINT32_MAX);
      for (auto& list : byTile) {
        if (list.empty()) continue;
        auto arrays = std::make_shared<GroundArrays>();
        for (std::uint32_t& v : list) {
          if (remap[v] == UINT32_MAX) {
            remap[v] = std::uint32_t(arrays->vertices.size());
            arrays->vertices.push_back(all[v]);
          }
          arrays->indices.push_back(remap[v]);
        }
        for (std::uint32_t v : list) remap[v] = UINT32_MAX;
        ChunkDraw d;
        d.vertices = arrays->vertices.data();
        d.vertexCount = arrays->vertices.size();
        d.stride = sizeof(GroundVertex);
        d.indices = arrays->indices.data();
        d.indexCount = arrays->indices.size();
        d.owner = std::move(arrays);  // a new owner: the GPU copy is made again
        d.behind = true;
        tm.tiles.push_back(std::move(d));
      }
    }
  }
  const Mat4 model = Mat4::trs(t.transform().position(), Quat{}, Vec3::one());
  for (const ChunkDraw& tile : tm.tiles) {
    out.push_back(tile);
    out.back().model = model;
  }
}

// Must not run while pointers to cache entries are in use; draw calls it after its last pass. An
// entry unused for 600 frames goes even if its source is alive, and is uploaded again when next
// needed.
void SceneRenderer::sweep() {
  // Meshes and textures that the scene let go of are freed a few seconds later.
  auto stale = [&](auto& map) {
    for (auto it = map.begin(); it != map.end();)
      it = (it->second.source.expired() || frame_ - it->second.lastUsed > 600) ? map.erase(it) : std::next(it);
  };
  stale(meshes_);
  stale(chunks_);
  stale(textures_);
  stale(sprites_);
  // A terrain that is still drawn renews its checked stamp every 15 frames and never gets this
  // old. Erasing one releases its tile owners, so their chunk entries expire for a later sweep.
  for (auto it = terrains_.begin(); it != terrains_.end();)
    it = frame_ - it->second.checked > 600 ? terrains_.erase(it) : std::next(it);
}

void SceneRenderer::draw(int width, int height) {
  ++frame_;
  stats_ = {};
  if (width <= 0 || height <= 0) return;
  // Where the picture goes in the end (the window's framebuffer).
  GLint windowTarget = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &windowTarget);
  int sw = width, sh = height;
  sceneSize(width, height, software_, sceneScale_, sw, sh);
  const bool scaled = (sw != width || sh != height) && prepare(sceneTarget_, sw, sh);
  if (!scaled) {
    sw = width;
    sh = height;
    if (sceneTarget_.fbo) sceneTarget_ = Target{};  // the window was made smaller again
  }
  stats_.sceneWidth = sw;
  stats_.sceneHeight = sh;
  const float aspect = float(width) / float(height);

  Camera* cam = Camera::main();
  Vec3 eye{0, 1.7f, -10};
  Quat rot;
  float fov = 60, nearZ = 0.3f, farZ = 1000;
  if (cam) {
    eye = cam->transform().position();
    rot = cam->transform().rotation();
    fov = cam->fieldOfView;
    nearZ = std::max(cam->nearClipPlane, 0.01f);
    farZ = std::max(cam->farClipPlane, nearZ * 2);
  }
  Mat4 view = Mat4::view(eye, rot);
  Mat4 proj = Mat4::perspective(fov, aspect, nearZ, farZ);
  viewProj_ = proj * view;

  RenderSettings* settings = RenderSettings::current();
  Color ambient = settings ? settings->ambientLight : Color{0.5f, 0.5f, 0.55f, 1};
  Vec3 sun = settings ? settings->sunDirection : Vec3{-0.3f, -1.0f, 0.4f};
  if (sun.sqrLength() < 1e-8f) sun = {0, -1, 0};
  const Vec3 toSun = -sun.normalized();
  bool fog = settings && settings->fog;
  Color fogColor = settings ? settings->fogColor : Color{0.6f, 0.7f, 0.8f, 1};
  float fogDensity = fog ? settings->fogDensity : 0.0f;

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);  // each mesh says below whether and how it is culled
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, scaled ? sceneTarget_.fbo.id() : GLuint(windowTarget));
  glViewport(0, 0, sw, sh);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  Color bg = cam ? cam->backgroundColor : Color{0.45f, 0.6f, 0.85f, 1};
  glClearColor(bg.r, bg.g, bg.b, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);

  // Gather the frame's drawables: the render system keeps the shown renderers and the playing
  // particle systems; terrains are few and change rarely, so they are looked up now and then.
  items_.clear();
  std::vector<const ParticleSystem*> particles;
  auto addRenderer = [&](Renderer& r) {
    auto* mr = dynamic_cast<MeshRenderer*>(&r);
    if (!mr || !mr->isActiveAndEnabled()) return;
    Item it{};
    Material* mat = mr->material.get();
    GpuMesh* g = nullptr;
    // Dug ground blends its textures by the weights the digging kit keeps per vertex.
    if (auto* chunk = mr->gameObject().GetComponent<VoxelChunk>(); chunk && !chunk->surface.empty()) {
      g = weightedMeshFor(chunk->surface);
      if (g) {
        it.weighted = true;
        static const char* kLayerTextures[4] = {"_MainTex", "_Layer1", "_Layer2", "_Layer3"};
        const ChunkDraw defaults;
        for (int k = 0; k < 4; ++k) {
          Color c = defaults.layers[k];
          if (k == 0 && mat) c = mat->color;
          if (mat)
            if (auto* gt = textureFor(mat->GetTexture(kLayerTextures[k]))) c = mul(k == 0 ? mat->color : Color::white(), gt->average);
          it.layers[k] = c;
        }
      }
    }
    if (!g) g = meshFor(mr->mesh);
    if (!g || g->indexCount == 0) return;
    const Transform& t = mr->transform();
    it.mesh = g;
    it.model = Mat4::trs(t.position(), t.rotation(), t.lossyScale());
    it.color = mul(mat ? mat->color : Color::white(), mr->tint);
    it.texture = white_.id();
    if (mat)
      if (auto* gt = textureFor(mat->mainTexture())) it.texture = gt->tex.id();
    it.lit = !mat || mat->shader != "Unlit";
    it.transparent = it.color.a < 0.999f;
    if (auto* o = mr->gameObject().GetComponent<Outline>(); o && o->enabled()) {
      it.outlined = true;
      it.outlineColor = o->outlineColor;
      it.outlineWidth = o->outlineWidth;
    }
    items_.push_back(it);
  };
  if (RenderSystem* rs = RenderSystem::current()) {
    for (Renderer* r : rs->renderers()) addRenderer(*r);
    for (ParticleSystem* ps : rs->particleSystems())
      if (!ps->particles().empty()) particles.push_back(ps);
  } else {
    Objects::ForEachComponent(
        [&](Component& c) {
          if (auto* r = dynamic_cast<Renderer*>(&c)) addRenderer(*r);
          else if (auto* ps = dynamic_cast<ParticleSystem*>(&c); ps && !ps->particles().empty()) particles.push_back(ps);
          return true;
        },
        false);
  }
  if (frame_ - terrainScan_ >= 30 || Engine::current()->activeSceneName() != terrainScene_) {
    terrainScan_ = frame_;
    terrainScene_ = Engine::current()->activeSceneName();
    terrainRefs_.clear();
    for (Terrain* t : FindObjectsOfType<Terrain>()) terrainRefs_.emplace_back(t);
  }
  std::vector<const Terrain*> terrains;
  for (const auto& ref : terrainRefs_)
    if (Terrain* t = ref.get(); t && t->isActiveAndEnabled()) terrains.push_back(t);
  chunkScratch_.clear();
  for (const Terrain* t : terrains) gatherTerrain(*t, chunkScratch_);
  for (auto& src : chunkSources_) src(chunkScratch_);

  // The frame's values, the same for every build of the lit shader.
  for (LitProgram* p : {&ground_, &plain_, &textured_}) {
    glUseProgram(p->program.id());
    glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, viewProj_.data());
    glUniform3f(p->lightDir, toSun.x, toSun.y, toSun.z);
    glUniform3f(p->ambient, ambient.r, ambient.g, ambient.b);
    glUniform3f(p->eye, eye.x, eye.y, eye.z);
    glUniform3f(p->fogColor, fogColor.r, fogColor.g, fogColor.b);
    glUniform1f(p->fogDensity2, fogDensity * fogDensity);
    glUniform1i(p->tex, 0);
    glUniform1i(p->lit, 1);
  }
  glActiveTexture(GL_TEXTURE0);
  const LitProgram* current = nullptr;
  auto use = [&](const LitProgram& p) {
    if (current == &p) return;
    glUseProgram(p.program.id());
    current = &p;
  };

  const Frustum frustum(viewProj_);
  auto seen = [&](const GpuMesh& g, const Mat4& model) {
    if (frustum.visible(model.transformPoint(g.centre), g.radius * maxScale(model))) return true;
    ++stats_.culled;
    return false;
  };
  auto drawItem = [&](const Item& it) {
    if (!seen(*it.mesh, it.model)) return;
    const LitProgram& p = it.weighted ? ground_ : it.texture == white_.id() ? plain_ : textured_;
    use(p);
    if (it.weighted) setLayerColours(p.layers, it.layers);
    glUniformMatrix4fv(p.model, 1, GL_FALSE, it.model.data());
    if (it.mesh->frontFace) {
      glEnable(GL_CULL_FACE);
      glFrontFace(it.mesh->frontFace);
    } else {
      glDisable(GL_CULL_FACE);
    }
    if (!it.weighted) setColor(p.color, it.color);
    if (&p == &textured_) glBindTexture(GL_TEXTURE_2D, it.texture);
    glUniform1i(p.lit, it.lit ? 1 : 0);
    glBindVertexArray(it.mesh->vao.id());
    glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    stats_.meshes++;
    stats_.triangles += it.mesh->indexCount / 3;
  };

  // Near things first, so the software rasteriser's early depth test skips what they hide.
  auto distance2 = [&](const Item& it) {
    Vec3 d{it.model.at(0, 3) - eye.x, it.model.at(1, 3) - eye.y, it.model.at(2, 3) - eye.z};
    return d.sqrLength();
  };
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const Item& a, const Item& b) { return distance2(a) < distance2(b); });
  bool anyOutline = false;
  for (const Item& it : items_) {
    if (it.transparent || it.outlined) {
      anyOutline |= it.outlined;
      continue;
    }
    drawItem(it);
  }
  glDisable(GL_CULL_FACE);

  // The chunks, nearest first as well: in the cave they hide one another many times over.
  chunkOrder_.clear();
  for (const ChunkDraw& c : chunkScratch_) {
    GpuMesh* g = chunkFor(c);
    if (!g || !seen(*g, c.model)) continue;
    chunkOrder_.push_back({(c.model.transformPoint(g->centre) - eye).sqrLength(), &c, g});
  }
  std::sort(chunkOrder_.begin(), chunkOrder_.end(),
            [](const ChunkOrder& a, const ChunkOrder& b) { return a.distance2 < b.distance2; });
  use(ground_);
  glUniform1i(ground_.lit, 1);
  glPolygonOffset(1.0f, 2.0f);
  for (const ChunkOrder& o : chunkOrder_) {
    if (o.chunk->behind) glEnable(GL_POLYGON_OFFSET_FILL);
    else glDisable(GL_POLYGON_OFFSET_FILL);
    setLayerColours(ground_.layers, o.chunk->layers);
    glUniformMatrix4fv(ground_.model, 1, GL_FALSE, o.chunk->model.data());
    glBindVertexArray(o.mesh->vao.id());
    glDrawElements(GL_TRIANGLES, o.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    stats_.chunks++;
    stats_.triangles += o.mesh->indexCount / 3;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);

  // Outlined objects mark the stencil where they stand.
  if (anyOutline) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    for (const Item& it : items_)
      if (it.outlined && !it.transparent) drawItem(it);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
  }

  // The sky fills what is left, at the far plane.
  glDepthFunc(GL_LEQUAL);
  drawSky(rot, fov, aspect);
  glDepthFunc(GL_LESS);

  // Outline hulls, drawn over everything around the object but never over it; their width is in
  // the window's pixels whatever size the scene is drawn at.
  if (anyOutline) {
    glUseProgram(hull_.id());
    glUniformMatrix4fv(gl::uniform(hull_, "uViewProj"), 1, GL_FALSE, viewProj_.data());
    glUniform2f(gl::uniform(hull_, "uPixel"), 1.0f / float(width), 1.0f / float(height));
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_DEPTH_TEST);
    for (const Item& it : items_) {
      if (!it.outlined) continue;
      glUniformMatrix4fv(gl::uniform(hull_, "uModel"), 1, GL_FALSE, it.model.data());
      setColor(gl::uniform(hull_, "uColor"), it.outlineColor);
      glUniform1f(gl::uniform(hull_, "uWidth"), it.outlineWidth);
      glBindVertexArray(it.mesh->vao.id());
      glDrawElements(GL_TRIANGLES, it.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
      stats_.outlines++;
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
  }

  // Transparent meshes, then particles, blended without writing depth.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  current = nullptr;
  for (const Item& it : items_)
    if (it.transparent) drawItem(it);
  glDisable(GL_CULL_FACE);
  drawParticles(particles, sh, fov);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);

  // A scene drawn smaller is scaled up to fill the window; the canvas is drawn over it after.
  if (scaled) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget_.fbo.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(windowTarget));
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(windowTarget));
  glViewport(0, 0, width, height);

  if (frame_ % 300 == 0) sweep();
}

void SceneRenderer::drawSky(Quat rot, float fov, float aspect) {
  Material* sky = RenderSettings::skybox();
  RenderSettings* settings = RenderSettings::current();
  glUseProgram(sky_.id());
  const float tanHalf = std::tan(fov * 0.5f * 3.14159265f / 180.0f);
  Vec3 r = rot * Vec3::right() * (tanHalf * aspect), u = rot * Vec3::up() * tanHalf, f = rot * Vec3::forward();
  glUniform3f(gl::uniform(sky_, "uRight"), r.x, r.y, r.z);
  glUniform3f(gl::uniform(sky_, "uUp"), u.x, u.y, u.z);
  glUniform3f(gl::uniform(sky_, "uFwd"), f.x, f.y, f.z);
  const float turn = (sky ? sky->GetFloat("_Rotation", 0) : 0.0f) * 3.14159265f / 180.0f;
  glUniform2f(gl::uniform(sky_, "uRotation"), std::cos(turn), std::sin(turn));
  setColor(gl::uniform(sky_, "uTint"), sky ? sky->color : Color::white());
  Vec3 sun = settings ? settings->sunDirection : Vec3{-0.3f, -1.0f, 0.4f};
  if (sun.sqrLength() < 1e-8f) sun = {0, -1, 0};
  const Vec3 toSun = -sun.normalized();
  glUniform3f(gl::uniform(sky_, "uLightDir"), toSun.x, toSun.y, toSun.z);
  Color fogColor = settings ? settings->fogColor : Color{};
  glUniform3f(gl::uniform(sky_, "uFogColor"), fogColor.r, fogColor.g, fogColor.b);
  glUniform1f(gl::uniform(sky_, "uFogAmount"), settings && settings->fog ? 0.6f : 0.0f);
  GpuTexture* pano = sky ? textureFor(sky->mainTexture()) : nullptr;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, pano ? pano->tex.id() : white_.id());
  glUniform1i(gl::uniform(sky_, "uPanorama"), 0);
  glUniform1i(gl::uniform(sky_, "uHasPanorama"), pano ? 1 : 0);
  glBindVertexArray(emptyVao_.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Gathers the particles of all systems into one array and draws them with a single call. The
// caller has already set blending and turned depth writes off.
void SceneRenderer::drawParticles(const std::vector<const ParticleSystem*>& systems, int height, float fov) {
  pointScratch_.clear();
  for (const ParticleSystem* ps : systems) {
    for (const Particle& p : ps->particles()) {
      // Particles fade evenly with age: one second into a life of four leaves 75 percent of the
      // alpha. A lifetime of zero or less counts as over and gives full transparency.
      float life = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
      pointScratch_.insert(pointScratch_.end(), {p.position.x, p.position.y, p.position.z, p.color.r, p.color.g,
                                                 p.color.b, p.color.a * (1.0f - life), p.size});
    }
  }
  if (pointScratch_.empty()) return;
  stats_.particles = int(pointScratch_.size() / 8);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glUseProgram(points_.id());
  glUniformMatrix4fv(gl::uniform(points_, "uViewProj"), 1, GL_FALSE, viewProj_.data());
  // Pixels covered by one unit at a distance of one. With 720 rows and 60 degrees that is about
  // 624, so a particle of size 0.1 ten units away is about 6 pixels wide after the shader divides
  // by distance.
  float ppu = float(height) / (2.0f * std::tan(fov * 0.5f * 3.14159265f / 180.0f));
  glUniform1f(gl::uniform(points_, "uPixelsPerUnit"), ppu);
  glBindVertexArray(pointVao_.id());
  glBindBuffer(GL_ARRAY_BUFFER, pointVbo_.id());
  // Replaces the whole store each frame, so its size follows the particle count. The vertex array
  // refers to the buffer itself, so the layout set in create still holds.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(pointScratch_.size() * sizeof(float)), pointScratch_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_POINTS, 0, GLsizei(pointScratch_.size() / 8));
  glDisable(GL_PROGRAM_POINT_SIZE);
}

}  // namespace tarn::desktop
