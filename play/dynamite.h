#pragma once
// The dynamite stick: thrown by the player, it holds where its first contact that counts met it,
// explodes there and opens the player's crater window for a moment. Each grant makes a new stick
// from the scene's template; a stick is hidden when it is done, never destroyed.
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace tarn::game {

class Dynamite : public Component {
  TARN_COMPONENT(Dynamite, Component)
 public:
  static void Bind(Binder<Dynamite>& b);

  /// The throw sound.
  AudioClipRef throwFx;
  /// The explosion sound.
  AudioClipRef ExplosionFx;
  /// Armed by the throw; the first contact that counts clears it.
  bool isCollide = false;

  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;

  /// Plays "Action" and schedules the explosion, the crater window and the end of the stick.
  void Explode();
  /// The throw sound and the camera shake; bound with the stick template.
  void Throw();

 private:
  void Explosion();
  void ApplyDamage();
  void DisableDynamite();

  Ref<Animator> anim;
  Ref<AudioSource> audioFx;
};

/// A new stick made from `stick` (its objects and the components a stick carries, with their
/// settings) under `parent` at its origin with no local rotation; shown even while the template
/// is hidden. Components of other kinds are a programming error.
GameObject& makeStick(const GameObject& stick, GameObject* parent);

}  // namespace tarn::game
