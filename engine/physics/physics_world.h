#pragma once
// The physics world: bodies named by an opaque user value, layers for ray casts, buffered
// contact and trigger events, and capsule character controllers that collide and slide.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/shape.h"
#include "platform/math.h"

namespace tarn::phys {

/// Layer whose colliders the default ray-cast mask leaves out.
inline constexpr int kIgnoreRaycastLayer = 2;
/// Every layer but "Ignore Raycast".
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
/// Every layer.
inline constexpr uint32_t kAllLayers = ~0u;

/// A handle to a body or a character; index 0 is never used, so a default handle is empty.
struct BodyId {
  uint32_t index = 0;
  uint32_t generation = 0;
  constexpr explicit operator bool() const { return index != 0; }
  constexpr bool operator==(const BodyId&) const = default;
};

/// How a body moves.
enum class Motion {
  Static,     ///< never moves by itself; moved only by setTransform
  Kinematic,  ///< moved by setTransform, pushes dynamic bodies, is not pushed
  Dynamic,    ///< simulated with mass, gravity and contacts
};

/// Per-axis freezing, world axes, as bit flags.
enum Freeze : uint32_t {
  FreezeNone = 0,
  FreezePositionX = 1u << 0,
  FreezePositionY = 1u << 1,
  FreezePositionZ = 1u << 2,
  FreezeRotationX = 1u << 3,
  FreezeRotationY = 1u << 4,
  FreezeRotationZ = 1u << 5,
  FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
  FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
  FreezeAll = FreezePosition | FreezeRotation,
};

/// What a new body is made of; designated initialisers read as data.
struct BodyDesc {
  ShapeRef shape{};
  Motion motion = Motion::Static;
  bool trigger = false;  ///< no response; reports enter and exit instead of collisions
  Vec3 position{};
  Quat rotation{};
  float mass = 1.0f;  ///< dynamic bodies only
  bool useGravity = true;
  uint32_t freeze = FreezeNone;
  float friction = 0.5f;
  float restitution = 0.0f;
  uint64_t user = 0;  ///< opaque value handed back in hits and events
  int layer = 0;      ///< 0..31
  bool enabled = true;
};

/// The nearest hit of a ray.
struct RayHit {
  Vec3 point;
  Vec3 normal;  ///< faces the ray's origin
  float distance = 0;
  uint64_t user = 0;
  int layer = 0;
  BodyId body;
};

/// A pair of bodies that started touching in a step. Both orders are the caller's business.
struct CollisionEvent {
  uint64_t userA = 0;
  uint64_t userB = 0;
  BodyId bodyA, bodyB;
  Vec3 point;   ///< a world point of the contact
  Vec3 normal;  ///< world normal pointing from B towards A
};

/// A body entering or leaving a trigger.
struct TriggerEvent {
  bool enter = true;  ///< false: exit
  uint64_t triggerUser = 0;
  uint64_t otherUser = 0;
  BodyId trigger, other;
};

/// Events gathered by one step (plus exits caused by removals since the last step), in order.
struct StepEvents {
  std::vector<TriggerEvent> triggers;
  std::vector<CollisionEvent> collisions;
};

/// What a character controller is.
struct CharacterDesc {
  float radius = 0.5f;
  float height = 2.0f;  ///< full height including caps
  Vec3 center{};  ///< capsule centre relative to the position
  Vec3 position{};
  float stepOffset = 0.3f;
  float slopeLimit = 45.0f;  ///< degrees
  float skinWidth = 0.02f;
  uint64_t user = 0;
  int layer = 0;
  bool enabled = true;
};

/// Flags returned by a character move.
enum CollisionFlags : uint32_t {
  CollidedNone = 0,
  CollidedSides = 1u << 0,
  CollidedAbove = 1u << 1,
  CollidedBelow = 1u << 2,
};

/// A Bullet world stepped at a fixed rate by the engine. Main thread only.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// World gravity (default 0, -9.81, 0).
  void setGravity(Vec3 g);
  Vec3 gravity() const;

  /// Creates a body; it joins the world at once when enabled.
  BodyId createBody(const BodyDesc& desc);
  /// Removes a body for good; trigger exits it causes are reported with the next step.
  void destroyBody(BodyId id);
  /// True while the handle names a live body or character.
  bool isValid(BodyId id) const;

  /// Takes a body out of the world (false) or puts it back (true). Putting it back makes all
  /// its contacts new, so they report enter again.
  void setEnabled(BodyId id, bool enabled);
  bool isEnabled(BodyId id) const;

  /// Moves a body; static and kinematic moves are seen by ray casts at once.
  void setTransform(BodyId id, Vec3 position, Quat rotation);
  Vec3 position(BodyId id) const;
  Quat rotation(BodyId id) const;
  /// Replaces the shape (a chunk rebuilt on a worker); contacts with it stay as they are.
  void setShape(BodyId id, ShapeRef shape);

  void setMotion(BodyId id, Motion motion);
  Motion motion(BodyId id) const;
  void setUseGravity(BodyId id, bool on);
  bool useGravity(BodyId id) const;
  void setFreeze(BodyId id, uint32_t freezeFlags);
  uint32_t freeze(BodyId id) const;
  void setMass(BodyId id, float mass);
  float mass(BodyId id) const;
  void setLayer(BodyId id, int layer);
  int layer(BodyId id) const;
  void setUser(BodyId id, uint64_t user);
  uint64_t user(BodyId id) const;
  bool isTrigger(BodyId id) const;

  /// Adds `impulse` at the centre of mass: velocity changes by impulse / mass (frozen axes excepted).
  void applyImpulse(BodyId id, Vec3 impulse);
  Vec3 linearVelocity(BodyId id) const;
  void setLinearVelocity(BodyId id, Vec3 v);
  Vec3 angularVelocity(BodyId id) const;
  void setAngularVelocity(BodyId id, Vec3 v);

  /// Refreshes the broadphase bounds of every body, for queries after a batch of moves.
  void syncTransforms();

  /// The nearest hit along `dir` within `maxDistance` on the layers of `layerMask`, or nothing.
  /// Triggers are hit only when `hitTriggers`; a ray starting inside a convex collider ignores it.
  std::optional<RayHit> raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask = kDefaultRaycastLayers,
                                bool hitTriggers = false) const;

  /// Advances the simulation by `dt` seconds in one step and returns the events it produced.
  StepEvents step(float dt);

  /// Creates a capsule character controller; it is also a body (ray casts, triggers, contacts).
  BodyId createCharacter(const CharacterDesc& desc);
  /// Collide-and-slide move; returns CollisionFlags of this move.
  uint32_t move(BodyId character, Vec3 displacement);
  /// True when the last move touched walkable ground below.
  bool isGrounded(BodyId character) const;
  /// Teleports the character (its position, not its capsule centre).
  void setCharacterPosition(BodyId character, Vec3 position);
  Vec3 characterPosition(BodyId character) const;
  /// The displacement that the last move actually made.
  Vec3 lastMoveDisplacement(BodyId character) const;

  /// True while a dynamic body rests asleep: it is not simulated until something wakes it (an
  /// impulse, a move, a velocity, a rebuilt or removed body around it, a kinematic body touching it).
  bool isSleeping(BodyId id) const;

  /// Number of bodies (and characters) alive, for tests.
  std::size_t bodyCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarn::phys
