#pragma once
// What the game sees of physics: colliders, rigid bodies, the character controller, contact and
// trigger events (the handlers of Component), and ray casts by layer.
//
// Bodies follow their objects: a collider's object transform is read before every fixed step
// (and by SyncTransforms and ray casts), and simulated bodies write their transform back after
// it. A collider switched off leaves the world; switched on again, every contact it has is new,
// so enter handlers run again.
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/object.h"
#include "platform/render.h"

namespace tarn::phys {
class Shape;
}

namespace tarn {

class Rigidbody;

/// Per-axis freezing of a rigid body, as flags.
enum RigidbodyConstraints : uint32_t {
  RigidbodyConstraintsNone = 0,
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

/// How AddForce applies its vector.
enum class ForceMode {
  Force,           ///< mass * distance / s^2, over the next fixed step
  Impulse,         ///< a one-time push: velocity changes by the vector / mass
  VelocityChange,  ///< a one-time change of velocity, whatever the mass
};

/// Base of every collider. Its object's layer decides which ray casts see it.
class Collider : public Component {
  TARN_COMPONENT(Collider, Component)
 public:
  /// A trigger reports enter and exit and never blocks anything.
  bool isTrigger = false;
  /// Offset of the shape in the object's space.
  Vec3 center{};

  /// The rigid body on the same object, or nullptr.
  Rigidbody* attachedRigidbody() const;
  /// Rebuilds the shape after a field (size, radius, mesh, ...) changed.
  void refresh();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  /// The shape of this collider in its object's space; engine side.
  virtual std::shared_ptr<const phys::Shape> buildShape() const;
  /// The engine's body handle (0 when not in the world).
  uint64_t bodyHandle() const { return body_; }
  void setBodyHandle(uint64_t h) { body_ = h; }

 private:
  uint64_t body_ = 0;
};

/// A box of `size` around `center`.
class BoxCollider : public Collider {
  TARN_COMPONENT(BoxCollider, Collider)
 public:
  Vec3 size = Vec3::one();
  std::shared_ptr<const phys::Shape> buildShape() const override;
};

/// A sphere of `radius` around `center`.
class SphereCollider : public Collider {
  TARN_COMPONENT(SphereCollider, Collider)
 public:
  float radius = 0.5f;
  std::shared_ptr<const phys::Shape> buildShape() const override;
};

/// A capsule along Y; `height` includes both caps.
class CapsuleCollider : public Collider {
  TARN_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;
  std::shared_ptr<const phys::Shape> buildShape() const override;
};

/// A static triangle mesh: `sharedMesh`, or a shape built ahead of time (on a worker thread,
/// for terrain chunks) and handed over with setShape.
class MeshCollider : public Collider {
  TARN_COMPONENT(MeshCollider, Collider)
 public:
  MeshRef sharedMesh;
  /// Uses a prebuilt shape (from phys::Shape::mesh) instead of `sharedMesh`; takes effect at once.
  void setShape(std::shared_ptr<const phys::Shape> shape);
  std::shared_ptr<const phys::Shape> buildShape() const override;

 private:
  std::shared_ptr<const phys::Shape> prebuilt_;
};

/// A simulated body for the collider on the same object.
class Rigidbody : public Component {
  TARN_COMPONENT(Rigidbody, Component)
 public:
  float mass() const { return mass_; }
  void setMass(float m);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  /// A kinematic body follows its transform and is not pushed.
  bool isKinematic() const { return kinematic_; }
  void setIsKinematic(bool on);
  uint32_t constraints() const { return constraints_; }
  void setConstraints(uint32_t flags);

  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;

 private:
  float mass_ = 1;
  bool useGravity_ = true;
  bool kinematic_ = false;
  uint32_t constraints_ = RigidbodyConstraintsNone;
};

/// Flags of a character move.
enum CollisionFlags : uint32_t {
  CollisionFlagsNone = 0,
  CollisionFlagsSides = 1u << 0,
  CollisionFlagsAbove = 1u << 1,
  CollisionFlagsBelow = 1u << 2,
};

/// A capsule that moves by collide-and-slide: it stays on the ground, slides along walls, steps
/// over small ledges and never passes through colliders. The game applies gravity through Move.
/// It is a collider too: trigger zones see it enter and leave, and bodies it touches report a
/// contact with it.
class CharacterController : public Collider {
  TARN_COMPONENT(CharacterController, Collider)
 public:
  float radius = 0.5f;
  float height = 2.0f;
  float stepOffset = 0.3f;
  float slopeLimit = 45.0f;  ///< degrees
  float skinWidth = 0.02f;

  /// Moves by `motion` (world units), as far as the world allows; the object follows.
  uint32_t Move(Vec3 motion);
  /// True when the last move ended on walkable ground.
  bool isGrounded() const;
  /// The motion actually made by the last move, per second of that frame.
  Vec3 velocity() const;
  /// The motion the last move asked for (before collisions), and how many moves there have
  /// been: two movers sharing one controller tell each other's moves apart by the count.
  Vec3 lastRequestedMotion() const { return requested_; }
  uint64_t moveCount() const { return moves_; }

  std::shared_ptr<const phys::Shape> buildShape() const override;

 private:
  Vec3 velocity_{};
  Vec3 requested_{};
  uint64_t moves_ = 0;
};

/// What a contact that began tells each side about the other.
struct Collision {
  Collider* collider = nullptr;    ///< the other collider
  GameObject* gameObject = nullptr;  ///< its object
  Rigidbody* rigidbody = nullptr;  ///< its rigid body, or nullptr
  Vec3 point{};                    ///< a world point of the contact
  Vec3 normal{};                   ///< world normal pointing from the other collider towards this one
  Transform& transform() const { return gameObject->transform(); }
};

/// The nearest hit of a ray cast. The collider is a handle: it reads empty once it is destroyed.
struct RaycastHit {
  Vec3 point{};
  Vec3 normal{};
  float distance = 0;
  Ref<Collider> collider;
  /// The hit collider's object, or nullptr once it is gone.
  GameObject* gameObject() const {
    Collider* c = collider.get();
    return c ? &c->gameObject() : nullptr;
  }
};

namespace Physics {
/// The layer that the default ray-cast layers leave out.
inline constexpr int IgnoreRaycastLayer = 2;
inline constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);
inline constexpr int AllLayers = ~0;

/// Casts a ray and fills `hit` with the nearest collider on `layerMask`; triggers only when
/// `hitTriggers`. A ray starting inside a collider does not see it. False when nothing is hit.
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit,
             float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = DefaultRaycastLayers,
             bool hitTriggers = false);
/// Applies every moved collider's transform to the physics world now.
void SyncTransforms();
Vec3 gravity();
void setGravity(Vec3 g);
}  // namespace Physics

}  // namespace tarn
