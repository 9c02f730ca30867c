#pragma once
// An item of a play scene (an ore, or anything else the player can pick): held buried while it
// starts under the ground, sprung free by its first contact once dug out, and moved into the
// player's hand when picked.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/terrain.h"

namespace tarn::game {

class Pickables : public Component {
  TARN_COMPONENT(Pickables, Component)
 public:
  /// The terrain whose height decides burial; looked up at start on the object tagged "ground".
  Ref<Terrain> terrain;
  /// Margin above the terrain's height under which the item starts buried.
  float terrainCheckHeight = 0.5f;

  void Awake() override;
  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;

  /// Moves the item into `parent` (the hand) over 0.2 s, then hides it.
  void PickItem(Transform* parent);

  /// True while the item is held buried.
  bool buried() const { return isBuried; }
  /// True once the item is on its way into the hand (or there): it cannot be picked again.
  bool held() const { return held_; }

 private:
  void bury();
  void release(const Collision& collision);

  Ref<Rigidbody> gemRigidbody;
  bool isBuried = false;
  Ref<Outline> outline;
  bool held_ = false;
};

}  // namespace tarn::game
