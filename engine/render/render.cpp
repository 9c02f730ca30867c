/*
 * Components enter the lists of the current RenderSystem when enabled and leave them when
 * disabled; without a running engine or render system these calls do nothing. Queries walk the
 * lists, skip dead or inactive entries and hand out plain pointers. Particle systems join through
 * Play() instead, and animate() steps them and drops those that have finished.
 */
#include <algorithm>
#include <cmath>

#include "engine/render/render_system.h"
#include "platform/haptics.h"

namespace tarn {

namespace {
constexpr float kPi = 3.14159265358979f;
}

// --- Material

void Material::SetTexture(std::string_view property, TextureRef texture) {
  auto it = textures_.find(property);
  if (it == textures_.end())
    textures_.emplace(std::string(property), std::move(texture));
  else
    it->second = std::move(texture);
  // Rises on every set, even with an equal value, so a changed number means "set again", not
  // "different".
  ++version_;
}

TextureRef Material::GetTexture(std::string_view property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetFloat(std::string_view property, float value) {
  auto it = floats_.find(property);
  if (it == floats_.end())
    floats_.emplace(std::string(property), value);
  else
    it->second = value;
  ++version_;
}

float Material::GetFloat(std::string_view property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

bool Material::HasProperty(std::string_view property) const {
  // A property set to a null texture still counts as present, though GetTexture() returns null for
  // it.
  return textures_.find(property) != textures_.end() || floats_.find(property) != floats_.end();
}

// --- renderers, cameras and render settings

void Renderer::OnEnable() {
  if (auto* r = RenderSystem::current()) r->add(r->rendererList(), this);
}
void Renderer::OnDisable() {
  if (auto* r = RenderSystem::current()) r->remove(r->rendererList(), this);
}


Camera* Camera::main() {
  auto* r = RenderSystem::current();
  return r ? r->mainCamera() : nullptr;
}

Vec3 Camera::viewportDirection(Vec2 viewport, float aspect) const {
  // fieldOfView is the full vertical angle in degrees. At 90, h is 1, so viewport (1, 0.5) with
  // aspect 2 gives local (2, 0, 1) before normalizing; the centre (0.5, 0.5) gives straight ahead,
  // (0, 0, 1).
  float h = std::tan(fieldOfView * 0.5f * kPi / 180.0f);
  Vec3 local{(viewport.x * 2 - 1) * h * aspect, (viewport.y * 2 - 1) * h, 1};
  return (transform().rotation() * local).normalized();
}

void Camera::OnEnable() {
  if (auto* r = RenderSystem::current()) r->add(r->cameraList(), this);
}
void Camera::OnDisable() {
  if (auto* r = RenderSystem::current()) r->remove(r->cameraList(), this);
}

Material* RenderSettings::skybox() {
  auto* r = RenderSystem::current();
  return r ? r->skybox() : nullptr;
}
RenderSettings* RenderSettings::current() {
  auto* r = RenderSystem::current();
  return r ? r->settings() : nullptr;
}
void RenderSettings::OnEnable() {
  if (auto* r = RenderSystem::current()) r->add(r->settingsList(), this);
}
void RenderSettings::OnDisable() {
  if (auto* r = RenderSystem::current()) r->remove(r->settingsList(), this);
}

// --- particles

void ParticleSystem::Play() {
  // Restarts the clock and the emission debt but keeps the particles still alive; Clear() is what
  // removes them.
  emitting_ = true;
  elapsed_ = 0;
  emitDebt_ = 0;
  ++plays_;
  if (!isActiveAndEnabled()) return;
  if (auto* r = RenderSystem::current()) r->add(r->particleList(), this);
  if (burst > 0) {
    // A burst is emitted on the first simulated step, from where the object is then.
    emitDebt_ = float(burst);
  }
}

void ParticleSystem::Stop() { emitting_ = false; }

void ParticleSystem::Clear() {
  emitting_ = false;
  particles_.clear();
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  Clear();
  if (auto* r = RenderSystem::current()) r->remove(r->particleList(), this);
}

// Moves and expires the old particles before emitting, so a new one stays at the origin with age 0
// until the next step.
void ParticleSystem::simulate(float dt) {
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
    // Alpha fades linearly: age 0.5 of lifetime 2 gives 0.75 of the start alpha. A lifetime of 0
    // must not reach the division.
    float life = p.lifetime > 0 ? std::clamp(1.0f - p.age / p.lifetime, 0.0f, 1.0f) : 0.0f;
    p.color.a = startColor.a * life;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
  if (!emitting_) return;

  // Xorshift generator; rng_ must not be 0, as it would then stay 0. Dropping 8 bits of a 32-bit
  // state leaves 24, which a float holds exactly, so the result stays below 1.
  auto rnd = [this] {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return float(rng_ >> 8) / float(1u << 24);
  };
  float active = dt;
  elapsed_ += dt;
  if (elapsed_ >= duration) {
    if (loop && duration > 0) {
      elapsed_ = std::fmod(elapsed_, duration);
    } else {
      // Only the part of the step inside the duration emits: with duration 1, going from 0.95 to
      // 1.05 leaves 0.05 of a 0.1 step. A duration of 0 leaves nothing here, so just the burst
      // comes out.
      active = std::max(0.0f, dt - (elapsed_ - duration));
      emitting_ = false;
    }
  }
  // Fractions carry over: rate 10 over 0.25 seconds adds 2.5, which makes two particles and keeps
  // 0.5 for the next step.
  emitDebt_ += std::max(emissionRate, 0.0f) * active;
  Vec3 origin = transform().position();
  Quat rot = transform().rotation();
  float cone = std::clamp(coneAngle, 0.0f, 180.0f) * kPi / 180.0f;
  while (emitDebt_ >= 1 && int(particles_.size()) < maxParticles) {
    emitDebt_ -= 1;
    float phi = rnd() * 2 * kPi;
    // The angle is measured from the object's own y axis, so a cone of 0 sends every particle
    // straight along it.
    float theta = rnd() * cone;
    Vec3 dir{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    Particle p;
    p.position = origin;
    p.velocity = (rot * dir) * startSpeed;
    p.lifetime = std::max(startLifetime, 0.0f);
    p.size = startSize;
    p.color = startColor;
    particles_.push_back(p);
  }
  // At the limit the backlog is dropped; otherwise it would pour out at once when room appears.
  if (int(particles_.size()) >= maxParticles) emitDebt_ = 0;
}

// --- the systems

RenderSystem* RenderSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<RenderSystem>() : nullptr;
}

void RenderSystem::add(std::vector<Ref<Component>>& list, Component* c) {
  Ref<Component> r(c);
  // One entry per component: a second Play() while listed would otherwise have the system
  // simulated twice per frame.
  for (auto& x : list)
    if (x == r) return;
  list.push_back(r);
}

void RenderSystem::remove(std::vector<Ref<Component>>& list, Component* c) {
  Ref<Component> r(c);
  list.erase(std::remove(list.begin(), list.end(), r), list.end());
}

// With several tagged cameras, the one enabled first wins.
Camera* RenderSystem::mainCamera() const {
  for (auto& r : cameras_)
    if (auto* c = static_cast<Camera*>(r.get()); c && c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return nullptr;
}

RenderSettings* RenderSystem::settings() const {
  // Searched from the back, so the settings enabled last win; when they go, the earlier ones apply
  // again.
  for (auto it = settings_.rbegin(); it != settings_.rend(); ++it)
    if (auto* s = static_cast<RenderSettings*>(it->get()); s && s->isActiveAndEnabled()) return s;
  return nullptr;
}

Material* RenderSystem::skybox() const {
  RenderSettings* s = settings();
  return s && s->skyboxMaterial ? s->skyboxMaterial.get() : placeholderSky_.get();
}

std::vector<ParticleSystem*> RenderSystem::particleSystems() const {
  std::vector<ParticleSystem*> out;
  // Does not test for playing itself; finished systems leave the list in animate().
  for (auto& r : particles_)
    if (auto* p = static_cast<ParticleSystem*>(r.get()); p && p->isActiveAndEnabled()) out.push_back(p);
  return out;
}

void RenderSystem::animate(float dt) {
  // i stays put after an erase, because the next entry has moved into its place.
  for (size_t i = 0; i < particles_.size();) {
    auto* p = static_cast<ParticleSystem*>(particles_[i].get());
    if (!p || !p->isActiveAndEnabled()) {
      particles_.erase(particles_.begin() + long(i));
      continue;
    }
    p->simulate(dt);
    if (!p->isPlaying()) {
      // Play() adds the system again when it is restarted.
      particles_.erase(particles_.begin() + long(i));
      continue;
    }
    ++i;
  }
}

std::vector<Renderer*> RenderSystem::renderers() const {
  std::vector<Renderer*> out;
  out.reserve(renderers_.size());
  for (auto& r : renderers_)
    if (auto* x = static_cast<Renderer*>(r.get()); x && x->isActiveAndEnabled()) out.push_back(x);
  return out;
}

// A later texture of the same name replaces the earlier one. The name is read once, so renaming
// the texture afterwards does not change its key.
void RenderSystem::registerTexture(TextureRef texture) {
  if (!texture) return;
  std::string name = texture->name;
  textures_[name] = std::move(texture);
}

TextureRef RenderSystem::findTexture(std::string_view name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

HapticsSystem* HapticsSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<HapticsSystem>() : nullptr;
}

namespace Haptics {
void vibrate() {
  if (auto* h = HapticsSystem::current())
    h->vibrate();
  else
    programmingError("vibration asked for without the haptics system installed");
}
}  // namespace Haptics

}  // namespace tarn
