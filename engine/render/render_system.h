#pragma once
// Keeps the rendering data that front ends draw: the enabled cameras, the scenes' render
// settings and the playing particle systems (simulated in the animation phase).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "platform/render.h"

namespace tarn {

class RenderSystem : public EngineSystem {
 public:
  explicit RenderSystem(Engine& engine) : engine_(engine), placeholderSky_(std::make_shared<Material>("Sky", "Skybox")) {}

  /// The running engine's render system, or nullptr when the kit is not installed.
  static RenderSystem* current();

  Camera* mainCamera() const;
  const std::vector<Ref<Component>>& cameras() const { return cameras_; }
  RenderSettings* settings() const;
  /// The current sky material (the placeholder when the scene has no settings or sky).
  Material* skybox() const;
  /// The particle systems that are playing now.
  std::vector<ParticleSystem*> particleSystems() const;

  /// The renderers that are active and enabled now (what a front end draws), in enable order.
  std::vector<Renderer*> renderers() const;

  /// Textures by name, for sprites (an Image's `sprite`) and scene materials.
  void registerTexture(TextureRef texture);
  TextureRef findTexture(std::string_view name) const;

  void animate(float dt) override;

  void add(std::vector<Ref<Component>>& list, Component* c);
  void remove(std::vector<Ref<Component>>& list, Component* c);
  std::vector<Ref<Component>>& cameraList() { return cameras_; }
  std::vector<Ref<Component>>& settingsList() { return settings_; }
  std::vector<Ref<Component>>& particleList() { return particles_; }
  std::vector<Ref<Component>>& rendererList() { return renderers_; }

 private:
  Engine& engine_;
  MaterialRef placeholderSky_;
  std::vector<Ref<Component>> cameras_;
  std::vector<Ref<Component>> settings_;
  std::vector<Ref<Component>> particles_;
  std::vector<Ref<Component>> renderers_;
  std::map<std::string, TextureRef, std::less<>> textures_;
};

/// Counts the vibrations the game asked for.
class HapticsSystem : public EngineSystem {
 public:
  explicit HapticsSystem(Engine& engine) : engine_(engine) {}
  static HapticsSystem* current();
  void vibrate() {
    ++count_;
    if (times_.size() >= 8192) times_.erase(times_.begin(), times_.begin() + 4096);
    times_.push_back(engine_.time());
  }
  int count() const { return count_; }
  /// Game time of the recent vibrations, oldest first.
  const std::vector<double>& times() const { return times_; }

 private:
  Engine& engine_;
  int count_ = 0;
  std::vector<double> times_;
};

}  // namespace tarn
