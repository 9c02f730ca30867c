#pragma once
// The engine side of physics: the world stepped at the fixed rate, colliders and rigid bodies
// kept in step with their objects, and contact and trigger handlers dispatched after each step.
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "platform/physics.h"

namespace tarn {

class PhysicsSystem : public EngineSystem {
 public:
  explicit PhysicsSystem(Engine& engine);
  ~PhysicsSystem() override;

  /// The running engine's physics, or nullptr when it is not installed.
  static PhysicsSystem* current();

  phys::World& world() { return world_; }

  /// Pushes moved transforms, steps the world, writes simulated bodies back to their objects and
  /// runs the contact and trigger handlers of both sides (objects that died are skipped).
  void fixedStep(float dt) override;
  void sceneLoaded(const std::string& name) override;

  /// Applies every collider's object transform and layer to the world.
  void syncTransforms();
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                    bool hitTriggers);

  // --- used by the components
  void add(Collider& c);
  void remove(Collider& c);
  /// Re-creates the bodies of every collider on the object (a rigid body came or went).
  void rebuild(GameObject& obj);
  /// New shape for a collider already in the world; its contacts stay as they are.
  void reshape(Collider& c);
  /// The body that simulates this rigid body, if any.
  std::optional<phys::BodyId> bodyOf(const Rigidbody& rb) const;
  std::optional<phys::BodyId> bodyOf(const Collider& c) const;
  uint32_t moveCharacter(CharacterController& cc, Vec3 motion);
  /// The collider a body's user value names, or nullptr once it is gone.
  static Collider* colliderOf(uint64_t user);

  /// Contacts (enter) and trigger events dispatched so far; for tests and the inspector.
  uint64_t dispatchedEvents() const { return dispatched_; }

 private:
  struct Entry {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // set when this body simulates the object's rigid body
    phys::BodyId body;
    bool character = false;
    Vec3 lastPosition{};
    Quat lastRotation{};
    int layer = 0;
  };
  Entry* entryOf(const Collider& c);
  const Entry* entryOf(const Collider& c) const;
  void push(Entry& e);
  void dispatch(const phys::StepEvents& events);

  Engine& engine_;
  phys::World world_;
  std::unordered_map<uint32_t, Entry> entries_;  // by body index
  uint64_t dispatched_ = 0;
};

}  // namespace tarn
