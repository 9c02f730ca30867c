#include "engine/physics/physics_system.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/time.h"

namespace tarn {

namespace {

// Index in the high half, generation in the low: index 3, generation 2 packs to
// 0x0000000300000002. Zero can stand for no body because the world does not hand out index 0.
uint64_t packBody(phys::BodyId id) { return (uint64_t(id.index) << 32) | id.generation; }
phys::BodyId unpackBody(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v & 0xffffffffu)}; }
uint64_t userOf(const Component& c) { return (uint64_t(c.slotIndex()) << 32) | c.slotGeneration(); }

uint32_t toPhysFreeze(uint32_t c) {
  // Same bit order on both sides; spelled out so either can change.
  uint32_t f = phys::FreezeNone;
  if (c & FreezePositionX) f |= phys::FreezePositionX;
  if (c & FreezePositionY) f |= phys::FreezePositionY;
  if (c & FreezePositionZ) f |= phys::FreezePositionZ;
  if (c & FreezeRotationX) f |= phys::FreezeRotationX;
  if (c & FreezeRotationY) f |= phys::FreezeRotationY;
  if (c & FreezeRotationZ) f |= phys::FreezeRotationZ;
  return f;
}

// The collider that carries the object's rigid body: the first live collider that is not a
// character controller.
Collider* bodyCollider(const GameObject& obj) {
  // Component order decides when several colliders are live: the first match drives the rigid body
  // and add makes the others kinematic followers.
  for (Collider* c : obj.GetComponents<Collider>())
    if (!dynamic_cast<CharacterController*>(c) && c->isActiveAndEnabled()) return c;
  return nullptr;
}

float maxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

Vec3 scaled(Vec3 a, Vec3 s) { return {a.x * std::fabs(s.x), a.y * std::fabs(s.y), a.z * std::fabs(s.z)}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The system

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {}
PhysicsSystem::~PhysicsSystem() = default;

PhysicsSystem* PhysicsSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<PhysicsSystem>() : nullptr;
}

Collider* PhysicsSystem::colliderOf(uint64_t user) {
  Component* c = detail::resolveComponent(uint32_t(user >> 32), uint32_t(user & 0xffffffffu));
  return dynamic_cast<Collider*>(c);
}

// The map is keyed by index alone, and the world reuses indices, so the stored collider pointer
// must match too before the entry counts as this collider's.
PhysicsSystem::Entry* PhysicsSystem::entryOf(const Collider& c) {
  if (!c.bodyHandle()) return nullptr;
  auto it = entries_.find(unpackBody(c.bodyHandle()).index);
  return it != entries_.end() && it->second.collider == &c ? &it->second : nullptr;
}
const PhysicsSystem::Entry* PhysicsSystem::entryOf(const Collider& c) const {
  return const_cast<PhysicsSystem*>(this)->entryOf(c);
}

// Does nothing for a collider that already has an entry. The pose and layer used to create the
// body are also recorded in the entry, so the next push sees no change and does not teleport the
// new body.
void PhysicsSystem::add(Collider& c) {
  if (entryOf(c)) return;
  GameObject& obj = c.gameObject();
  Entry e;
  e.collider = &c;
  e.lastPosition = obj.transform().position();
  e.lastRotation = obj.transform().rotation();
  e.layer = obj.layer();
  const uint64_t user = userOf(c);
  if (auto* cc = dynamic_cast<CharacterController*>(&c)) {
    e.character = true;
    e.body = world_.createCharacter({.radius = cc->radius,
                                     .height = cc->height,
                                     .center = cc->center,
                                     .position = e.lastPosition,
                                     .stepOffset = cc->stepOffset,
                                     .slopeLimit = cc->slopeLimit,
                                     .skinWidth = cc->skinWidth,
                                     .user = user,
                                     .layer = e.layer});
  } else {
    phys::BodyDesc d{.shape = c.buildShape(), .trigger = c.isTrigger, .position = e.lastPosition,
                     .rotation = e.lastRotation, .user = user, .layer = e.layer};
    Rigidbody* rb = c.attachedRigidbody();
    // One collider per object simulates the rigid body; its entry alone gets the rigidbody
    // pointer, which the write-back in fixedStep and the Rigidbody form of bodyOf depend on. With
    // no Rigidbody at all, the description's default motion stands.
    if (rb && rb->isActiveAndEnabled() && bodyCollider(obj) == &c) {
      e.rigidbody = rb;
      d.motion = rb->isKinematic() ? phys::Motion::Kinematic : phys::Motion::Dynamic;
      d.mass = rb->mass();
      d.useGravity = rb->useGravity();
      d.freeze = toPhysFreeze(rb->constraints());
    } else if (rb) {
      d.motion = phys::Motion::Kinematic;  // extra colliders of a moving object follow it
    }
    e.body = world_.createBody(d);
  }
  c.setBodyHandle(packBody(e.body));
  entries_[e.body.index] = e;
}

void PhysicsSystem::remove(Collider& c) {
  Entry* e = entryOf(c);
  if (!e) return;
  world_.destroyBody(e->body);
  entries_.erase(e->body.index);
  c.setBodyHandle(0);
}

// Motion, mass and freeze flags are chosen in add, so a change of rigid body is applied by
// removing and adding again. Colliders without an entry are skipped, which keeps disabled ones out
// of the world.
void PhysicsSystem::rebuild(GameObject& obj) {
  for (Collider* c : obj.GetComponents<Collider>()) {
    if (!entryOf(*c)) continue;
    remove(*c);
    add(*c);
  }
}

// The trigger flag is fixed when a body is created, so a change of it needs a new body; otherwise
// the shape is swapped in place and the body keeps its handle. Characters are left alone because
// setShape does not accept them.
void PhysicsSystem::reshape(Collider& c) {
  Entry* e = entryOf(c);
  if (!e || e->character) return;
  if (world_.isTrigger(e->body) != c.isTrigger) {
    remove(c);
    add(c);
    return;
  }
  world_.setShape(e->body, c.buildShape());
}

std::optional<phys::BodyId> PhysicsSystem::bodyOf(const Collider& c) const {
  const Entry* e = entryOf(c);
  return e ? std::optional(e->body) : std::nullopt;
}

std::optional<phys::BodyId> PhysicsSystem::bodyOf(const Rigidbody& rb) const {
  Collider* c = bodyCollider(rb.gameObject());
  const Entry* e = c ? entryOf(*c) : nullptr;
  return e && e->rigidbody == &rb ? std::optional(e->body) : std::nullopt;
}

void PhysicsSystem::push(Entry& e) {
  const Transform& t = e.collider->gameObject().transform();
  const Vec3 p = t.position();
  const Quat q = t.rotation();
  // Comparing with the last known pose keeps unmoved bodies from being teleported, which for a
  // character would also clear its grounded state. The rotation of a character is recorded but not
  // sent.
  if (!(p == e.lastPosition) || !(q == e.lastRotation)) {
    if (e.character)
      world_.setCharacterPosition(e.body, p);
    else
      world_.setTransform(e.body, p, q);
    e.lastPosition = p;
    e.lastRotation = q;
  }
  const int layer = e.collider->gameObject().layer();
  if (layer != e.layer) {
    world_.setLayer(e.body, layer);
    e.layer = layer;
  }
}

void PhysicsSystem::syncTransforms() {
  for (auto& [index, e] : entries_) push(e);
  world_.syncTransforms();
}

void PhysicsSystem::fixedStep(float dt) {
  for (auto& [index, e] : entries_) push(e);
  const phys::StepEvents events = world_.step(dt);
  for (auto& [index, e] : entries_) {
    if (!e.rigidbody || e.rigidbody->isKinematic()) continue;
    Transform& t = e.collider->gameObject().transform();
    t.setPosition(world_.position(e.body));
    t.setRotation(world_.rotation(e.body));
    // Read back what the transform holds, so only the game's own moves count as teleports.
    e.lastPosition = t.position();
    e.lastRotation = t.rotation();
  }
  // Handlers run after both loops because they may enable, disable or destroy colliders, which
  // inserts into or erases from entries_ and could invalidate a running iteration.
  dispatch(events);
}

void PhysicsSystem::sceneLoaded(const std::string&) { world_.syncTransforms(); }

void PhysicsSystem::dispatch(const phys::StepEvents& events) {
  auto deliver = [&](GameObject& obj, auto&& call) {
    // An inactive object gets no call, yet the other side of the pair still can: an exit caused by
    // taking a disabled object's collider out of the world reaches the object that was inside it.
    if (obj.isDestroyed() || !obj.activeInHierarchy()) return;
    for (Component* comp : obj.GetComponents<Component>()) call(*comp);
  };
  for (const phys::TriggerEvent& ev : events.triggers) {
    Collider* trig = colliderOf(ev.triggerUser);
    Collider* other = colliderOf(ev.otherUser);
    if (!trig || !other) continue;
    ++dispatched_;
    deliver(trig->gameObject(), [&](Component& c) {
      if (ev.enter)
        c.OnTriggerEnter(*other);
      else
        c.OnTriggerExit(*other);
    });
    deliver(other->gameObject(), [&](Component& c) {
      if (ev.enter)
        c.OnTriggerEnter(*trig);
      else
        c.OnTriggerExit(*trig);
    });
  }
  for (const phys::CollisionEvent& ev : events.collisions) {
    Collider* a = colliderOf(ev.userA);
    Collider* b = colliderOf(ev.userB);
    if (!a || !b) continue;
    ++dispatched_;
    // The event normal points from b towards a, so b's copy is negated: a box a resting on ground
    // b gets (0, 1, 0) and the ground gets (0, -1, 0).
    const Collision forA{b, &b->gameObject(), b->attachedRigidbody(), ev.point, ev.normal};
    const Collision forB{a, &a->gameObject(), a->attachedRigidbody(), ev.point, -ev.normal};
    deliver(a->gameObject(), [&](Component& c) { c.OnCollisionEnter(forA); });
    // Resolved again since a handler on a's object may have destroyed b.
    if (colliderOf(ev.userB)) deliver(b->gameObject(), [&](Component& c) { c.OnCollisionEnter(forB); });
  }
}

std::optional<RaycastHit> PhysicsSystem::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                                 bool hitTriggers) {
  syncTransforms();
  auto hit = world_.raycast(origin, direction, maxDistance, layerMask, hitTriggers);
  if (!hit) return std::nullopt;
  Collider* c = colliderOf(hit->user);
  if (!c) return std::nullopt;
  RaycastHit out;
  out.point = hit->point;
  out.normal = hit->normal;
  out.distance = hit->distance;
  out.collider = Ref<Collider>(c);
  return out;
}

uint32_t PhysicsSystem::moveCharacter(CharacterController& cc, Vec3 motion) {
  Entry* e = entryOf(cc);
  if (!e) return CollisionFlagsNone;
  push(*e);
  const uint32_t f = world_.move(e->body, motion);
  Transform& t = cc.gameObject().transform();
  t.setPosition(world_.characterPosition(e->body));
  // Without this, the next push would take the controller's own move for a teleport and
  // setCharacterPosition would clear grounded, which in turn switches off stepping and ground
  // snapping.
  e->lastPosition = t.position();
  uint32_t flags = CollisionFlagsNone;
  if (f & phys::CollidedSides) flags |= CollisionFlagsSides;
  if (f & phys::CollidedAbove) flags |= CollisionFlagsAbove;
  if (f & phys::CollidedBelow) flags |= CollisionFlagsBelow;
  return flags;
}

// ---------------------------------------------------------------------------------------------
// Colliders

Rigidbody* Collider::attachedRigidbody() const { return GetComponent<Rigidbody>(); }

void Collider::refresh() {
  if (auto* s = PhysicsSystem::current()) s->reshape(*this);
}

void Collider::OnEnable() {
  if (auto* s = PhysicsSystem::current()) s->add(*this);
}

void Collider::OnDisable() {
  if (auto* s = PhysicsSystem::current()) s->remove(*this);
}

void Collider::OnDestroy() {
  if (auto* s = PhysicsSystem::current()) s->remove(*this);
}

std::shared_ptr<const phys::Shape> Collider::buildShape() const { return phys::Shape::mesh({}, {}); }

std::shared_ptr<const phys::Shape> BoxCollider::buildShape() const {
  const Vec3 s = transform().lossyScale();
  return phys::Shape::box(scaled(size * 0.5f, s), scaled(center, s));
}

// A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale (1, 3, 2)
// becomes 1.5.
std::shared_ptr<const phys::Shape> SphereCollider::buildShape() const {
  const Vec3 s = transform().lossyScale();
  return phys::Shape::sphere(radius * maxAbs(s), scaled(center, s));
}

std::shared_ptr<const phys::Shape> CapsuleCollider::buildShape() const {
  const Vec3 s = transform().lossyScale();
  return phys::Shape::capsule(radius * std::max(std::fabs(s.x), std::fabs(s.z)), height * std::fabs(s.y), scaled(center, s));
}

void MeshCollider::setShape(std::shared_ptr<const phys::Shape> shape) {
  prebuilt_ = std::move(shape);
  refresh();
}

std::shared_ptr<const phys::Shape> MeshCollider::buildShape() const {
  if (prebuilt_) return prebuilt_;
  if (!sharedMesh) return phys::Shape::mesh({}, {});
  const Vec3 s = transform().lossyScale();
  if (s == Vec3::one())
    return phys::Shape::meshView(sharedMesh, sharedMesh->positions.data(), sharedMesh->positions.size(), sizeof(Vec3),
                                 sharedMesh->indices);
  std::vector<Vec3> v;
  v.reserve(sharedMesh->positions.size());
  for (Vec3 p : sharedMesh->positions) v.push_back({p.x * s.x, p.y * s.y, p.z * s.z});
  return phys::Shape::mesh(v, sharedMesh->indices);
}

std::shared_ptr<const phys::Shape> CharacterController::buildShape() const {
  return phys::Shape::capsule(radius, height, center);
}

uint32_t CharacterController::Move(Vec3 motion) {
  PhysicsSystem* s = PhysicsSystem::current();
  if (!s || !isActiveAndEnabled()) return CollisionFlagsNone;
  requested_ = motion;
  ++moves_;
  const Vec3 before = transform().position();
  const uint32_t flags = s->moveCharacter(*this, motion);
  const float dt = Time::deltaTime();
  velocity_ = dt > 0 ? (transform().position() - before) / dt : Vec3{};
  return flags;
}

bool CharacterController::isGrounded() const {
  PhysicsSystem* s = PhysicsSystem::current();
  auto body = s ? s->bodyOf(*this) : std::nullopt;
  return body && s->world().isGrounded(*body);
}

Vec3 CharacterController::velocity() const { return velocity_; }

// ---------------------------------------------------------------------------------------------
// Rigid bodies

namespace {
// Runs f if this rigid body currently has a simulating body; otherwise the call is dropped.
// Setters therefore store mass, gravity, kinematic state and constraints first, for add to read,
// while velocities and forces set without a body are lost.
template <class F>
void withBody(const Rigidbody& rb, F&& f) {
  if (PhysicsSystem* s = PhysicsSystem::current())
    if (auto body = s->bodyOf(rb)) f(s->world(), *body);
}
}  // namespace

void Rigidbody::setMass(float m) {
  // Written as m > 0 so that NaN falls to the minimum along with zero and negative masses.
  mass_ = m > 0 ? m : 1e-4f;
  withBody(*this, [&](phys::World& w, phys::BodyId b) { w.setMass(b, mass_); });
}

void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  withBody(*this, [&](phys::World& w, phys::BodyId b) { w.setUseGravity(b, on); });
}

void Rigidbody::setIsKinematic(bool on) {
  kinematic_ = on;
  withBody(*this, [&](phys::World& w, phys::BodyId b) {
    w.setMotion(b, on ? phys::Motion::Kinematic : phys::Motion::Dynamic);
  });
}

void Rigidbody::setConstraints(uint32_t flags) {
  constraints_ = flags & FreezeAll;
  withBody(*this, [&](phys::World& w, phys::BodyId b) { w.setFreeze(b, toPhysFreeze(constraints_)); });
}

Vec3 Rigidbody::velocity() const {
  Vec3 v{};
  withBody(*this, [&](phys::World& w, phys::BodyId b) { v = w.linearVelocity(b); });
  return v;
}

void Rigidbody::setVelocity(Vec3 v) {
  withBody(*this, [&](phys::World& w, phys::BodyId b) { w.setLinearVelocity(b, v); });
}

Vec3 Rigidbody::angularVelocity() const {
  Vec3 v{};
  withBody(*this, [&](phys::World& w, phys::BodyId b) { v = w.angularVelocity(b); });
  return v;
}

// The three modes all become an impulse, whose effect is impulse divided by mass. With mass 2,
// VelocityChange 3 applies 6 and changes speed by 3; Force 10 over a 0.02 s step applies 0.2 and
// changes it by 0.1.
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  withBody(*this, [&](phys::World& w, phys::BodyId b) {
    switch (mode) {
      case ForceMode::Impulse: w.applyImpulse(b, force); break;
      case ForceMode::VelocityChange: w.applyImpulse(b, force * mass_); break;
      case ForceMode::Force: w.applyImpulse(b, force * Time::fixedDeltaTime()); break;
    }
  });
}

void Rigidbody::OnEnable() {
  if (auto* s = PhysicsSystem::current()) s->rebuild(gameObject());
}

void Rigidbody::OnDisable() {
  if (auto* s = PhysicsSystem::current()) s->rebuild(gameObject());
}

// ---------------------------------------------------------------------------------------------
// Ray casts for the game

namespace Physics {

// On a miss, hit is left untouched. Converting the signed mask keeps its bits, so -1 selects all
// 32 layers.
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask, bool hitTriggers) {
  PhysicsSystem* s = PhysicsSystem::current();
  if (!s) return false;
  auto h = s->raycast(origin, direction, maxDistance, uint32_t(layerMask), hitTriggers);
  if (!h) return false;
  hit = *h;
  return true;
}

void SyncTransforms() {
  if (auto* s = PhysicsSystem::current()) s->syncTransforms();
}

Vec3 gravity() {
  PhysicsSystem* s = PhysicsSystem::current();
  return s ? s->world().gravity() : Vec3{0, -9.81f, 0};
}

void setGravity(Vec3 g) {
  if (auto* s = PhysicsSystem::current()) s->world().setGravity(g);
}

}  // namespace Physics

}  // namespace tarn
