#pragma once
// What the game sees of rendering: textures, materials with named textures and float parameters,
// meshes, mesh renderers, the main camera, the scene's render settings (its sky material),
// particle systems and the outline highlight. The desktop front end draws from this data; the
// headless runner only keeps it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace tarn {

/// RGBA8 pixels, row by row from the top. Immutable and shared.
struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};
using TextureRef = std::shared_ptr<const Texture>;

/// A shared material: every renderer that holds it changes with it. Textures and floats are named
/// ("_MainTex", "_EmissionMap", "_Rotation", ...).
class Material {
 public:
  explicit Material(std::string name = "Material", std::string shader = "Standard")
      : name(std::move(name)), shader(std::move(shader)) {}

  std::string name;
  /// What the front end draws it as: "Standard", "Unlit", "Skybox".
  std::string shader;
  Color color = Color::white();

  void SetTexture(std::string_view property, TextureRef texture);
  /// The texture, or nullptr when none is set.
  TextureRef GetTexture(std::string_view property) const;
  void SetFloat(std::string_view property, float value);
  /// The float, or `fallback` when none is set.
  float GetFloat(std::string_view property, float fallback = 0) const;
  bool HasProperty(std::string_view property) const;

  /// The "_MainTex" texture.
  TextureRef mainTexture() const { return GetTexture("_MainTex"); }
  void setMainTexture(TextureRef t) { SetTexture("_MainTex", std::move(t)); }

  /// Bumped by every change, so front ends know when to upload again.
  uint64_t version() const { return version_; }
  const std::map<std::string, TextureRef, std::less<>>& textures() const { return textures_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

 private:
  std::map<std::string, TextureRef, std::less<>> textures_;
  std::map<std::string, float, std::less<>> floats_;
  uint64_t version_ = 0;
};
using MaterialRef = std::shared_ptr<Material>;

/// Triangles with per-vertex normals and texture coordinates, in the left-handed, Y-up object
/// space; each triangle (a, b, c) has cross(b - a, c - a) pointing outwards (clockwise seen from
/// outside). Immutable and shared.
struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
};
using MeshRef = std::shared_ptr<const Mesh>;

/// Base of everything drawn with a material. Hidden while disabled.
class Renderer : public Component {
  TARN_COMPONENT(Renderer, Component)
 public:
  MaterialRef material;
  Color tint = Color::white();

  void OnEnable() override;
  void OnDisable() override;
};

/// Draws `mesh` with `material` at its object's transform.
class MeshRenderer : public Renderer {
  TARN_COMPONENT(MeshRenderer, Renderer)
 public:
  MeshRef mesh;
};

/// A perspective camera. `Camera::main()` is the camera on the first active object tagged
/// "MainCamera".
class Camera : public Component {
  TARN_COMPONENT(Camera, Component)
 public:
  float fieldOfView = 60;  ///< vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.45f, 0.6f, 0.85f, 1};

  /// The main camera, or nullptr.
  static Camera* main();
  Vec3 position() const { return transform().position(); }
  Vec3 forward() const { return transform().forward(); }
  /// The world direction through a viewport point (0..1, origin bottom-left) for this aspect.
  Vec3 viewportDirection(Vec2 viewport, float aspect) const;

  void OnEnable() override;
  void OnDisable() override;
};

/// A scene's look: its sky material, ambient light and fog. One per scene; the last enabled one
/// is the current one.
class RenderSettings : public Component {
  TARN_COMPONENT(RenderSettings, Component)
 public:
  MaterialRef skyboxMaterial;
  Color ambientLight{0.5f, 0.5f, 0.55f, 1};
  bool fog = false;
  Color fogColor{0.6f, 0.7f, 0.8f, 1};
  float fogDensity = 0.01f;
  /// Direction the sun shines toward (world space).
  Vec3 sunDirection{-0.3f, -1.0f, 0.4f};

  /// The current scene's sky material; never null while the kit is installed (a scene without
  /// settings gets a placeholder sky that nothing draws).
  static Material* skybox();
  /// The current scene's settings, or nullptr.
  static RenderSettings* current();

  void OnEnable() override;
  void OnDisable() override;
};

/// One live particle, in world space.
struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Color color = Color::white();
};

/// A simple CPU particle effect: particles leave the object's position along its up axis within
/// a cone, fall with `gravity`, fade out over their lifetime. With `playOnAwake` it plays each time
/// its object is shown.
class ParticleSystem : public Component {
  TARN_COMPONENT(ParticleSystem, Component)
 public:
  static void Bind(Binder<ParticleSystem>& b) {
    b.op("Play", &ParticleSystem::Play);
    b.op("Stop", &ParticleSystem::Stop);
  }

  float duration = 1;  ///< seconds of emission per play (looping: per cycle)
  bool loop = false;
  bool playOnAwake = true;
  float emissionRate = 20;  ///< particles a second
  int burst = 0;            ///< particles at once when a play starts
  float startLifetime = 1;
  float startSpeed = 2;
  float startSize = 0.1f;
  Color startColor = Color::white();
  float coneAngle = 25;  ///< degrees around the object's up axis
  float gravity = 0;     ///< units/s^2 downwards
  int maxParticles = 200;

  /// Starts emitting from the beginning of the duration (particles alive stay).
  void Play();
  /// Stops emitting; live particles finish their lives.
  void Stop();
  /// Stops and removes every particle.
  void Clear();
  /// True while emitting or while particles are alive.
  bool isPlaying() const { return emitting_ || !particles_.empty(); }
  bool isEmitting() const { return emitting_; }
  const std::vector<Particle>& particles() const { return particles_; }
  /// How many plays were started (tests).
  int plays() const { return plays_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class RenderSystem;
  void simulate(float dt);
  std::vector<Particle> particles_;
  bool emitting_ = false;
  float elapsed_ = 0;
  float emitDebt_ = 0;
  uint32_t rng_ = 0x9e3779b9u;
  int plays_ = 0;
};

/// The highlight drawn around an object (items that can be picked). On while enabled.
class Outline : public Component {
  TARN_COMPONENT(Outline, Component)
 public:
  Color outlineColor{1, 0.85f, 0.2f, 1};
  float outlineWidth = 4;
};

}  // namespace tarn
