#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include "engine/physics/bullet_shapes.h"

namespace tarn::phys {

namespace {

// Broadphase groups. Statics never pair with statics or characters (characters sweep against
// them instead), so the pair cache only holds pairs that can produce events or responses.
enum Group : int { kGroupDynamic = 1, kGroupStatic = 2, kGroupKinematic = 4, kGroupTrigger = 16, kGroupCharacter = 32 };
constexpr int kSolidGroups = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupCharacter;
constexpr float kMaxRayLength = 1.0e5f;
// Slower than this for Bullet's deactivation time (2 s) and a body goes to sleep. Lower than
// Bullet's defaults, so an item still rolling slowly across the ground is not stopped; above the
// jitter of a box resting on triangles (up to about 0.04 units and 0.2 radians a second).
constexpr float kSleepLinear = 0.15f;
constexpr float kSleepAngular = 0.4f;

// Ordering the two halves gives one key whichever way round the pair arrives: (7, 3) and (3, 7)
// both give 0x0000000300000007.
uint64_t pairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(a) << 32) | b;
}

btTransform makeTransform(Vec3 p, Quat q) {
  btQuaternion r = toBt(q);
  // A zero quaternion cannot be normalised, so it counts as no rotation.
  if (r.length2() < 1e-12f) r = btQuaternion::getIdentity();
  r.normalize();
  return btTransform(r, toBt(p));
}

// Chunk meshes are closed and wound so each triangle faces out of the ground. Bullet's triangle
// contacts are two-sided, so a body whose centre lies inside the ground is pushed towards the far
// side of the nearest triangle, further in. A contact with our grid mesh whose convex body has
// its centre inside the ground (the first crossing along the triangle's face normal leaves the
// solid) is redone along that face normal, with the depth of the body's deepest point behind
// the triangle's plane. Every other contact stays as Bullet made it, so resting, sliding and edge
// contacts from outside are unchanged.
bool oneSidedMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                         const btCollisionObjectWrapper* w1, int, int) {
  auto meshOf = [](const btCollisionObjectWrapper* w) -> const GridMeshShape* {
    // For a concave shape Bullet wraps the single triangle being tested, while the collision
    // object still holds the whole mesh; both are needed to recognise a grid mesh.
    if (w->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return nullptr;
    return dynamic_cast<const GridMeshShape*>(w->getCollisionObject()->getCollisionShape());
  };
  const GridMeshShape* mesh = meshOf(w1);
  const bool meshIsB = mesh != nullptr;
  if (!mesh) mesh = meshOf(w0);
  const btCollisionObjectWrapper* meshW = meshIsB ? w1 : w0;
  const btCollisionObjectWrapper* bodyW = meshIsB ? w0 : w1;
  if (!mesh || !bodyW->getCollisionShape()->isConvex()) return false;

  const auto* tri = static_cast<const btTriangleShape*>(meshW->getCollisionShape());
  const btTransform& meshXf = meshW->getWorldTransform();
  // The winding gives the outward side. A triangle with almost no area has no usable normal, so
  // its contact is left as Bullet made it.
  btVector3 nLocal = (tri->m_vertices1[1] - tri->m_vertices1[0]).cross(tri->m_vertices1[2] - tri->m_vertices1[0]);
  if (nLocal.length2() < btScalar(1e-20)) return false;
  nLocal.normalize();
  const btVector3 centreLocal = meshXf.invXform(bodyW->getWorldTransform().getOrigin());
  const btScalar behind = (centreLocal - tri->m_vertices1[0]).dot(nLocal);
  if (behind >= 0) return false;  // in front of this face: a contact from outside
  btScalar fraction = 1;
  btVector3 hitNormal;
  bool leaves = false;
  // Long enough to pass the body's far side, so a neighbouring triangle of a curved surface is
  // still met when this one's plane is crossed just beside it.
  btVector3 sphereCentre;
  btScalar sphereRadius;
  bodyW->getCollisionShape()->getBoundingSphere(sphereCentre, sphereRadius);
  // Subtracting the negative distance adds it to the reach: radius 0.5 with the centre 0.2 behind
  // the plane gives 1 + 0.01 + 0.2 = 1.21.
  const btVector3 reach = nLocal * (btScalar(2) * sphereRadius + btScalar(0.01) - behind);
  if (!mesh->raycast(centreLocal, centreLocal + reach, fraction, hitNormal, &leaves) || !leaves) return false;

  const btVector3 n = meshXf.getBasis() * nLocal;
  const auto* convex = static_cast<const btConvexShape*>(bodyW->getCollisionShape());
  const btTransform& bodyXf = bodyW->getWorldTransform();
  // The support point is asked for in body space, so the direction -n is first turned by the
  // transposed basis, which undoes the body's rotation.
  const btVector3 deepest = bodyXf * convex->localGetSupportingVertex(bodyXf.getBasis().transpose() * -n);
  // Negative when the deepest point is under the plane, matching Bullet's sign for penetration; a
  // point 0.3 under gives -0.3, and moving it by -depth along n puts it on the plane.
  const btScalar depth = (deepest - meshXf * tri->m_vertices1[0]).dot(n);
  const btVector3 onMesh = deepest - n * depth;
  const btVector3 pointA = meshIsB ? deepest : onMesh;
  const btVector3 pointB = meshIsB ? onMesh : deepest;
  // Bullet's normal points from B towards A, so it is the face normal when the mesh is B and its
  // opposite when the body is B.
  cp.m_normalWorldOnB = meshIsB ? n : -n;
  cp.m_distance1 = depth;
  cp.m_positionWorldOnA = pointA;
  cp.m_positionWorldOnB = pointB;
  // Bullet recomputes a kept contact's distance from these local points in later steps, so they
  // have to describe the same corrected points as the world positions.
  cp.m_localPointA = w0->getCollisionObject()->getWorldTransform().invXform(pointA);
  cp.m_localPointB = w1->getCollisionObject()->getWorldTransform().invXform(pointB);
  return true;
}

}  // namespace

struct Touch {
  // Held as a handle because the body may be destroyed between the move and the next
  // collectEvents, where get then returns null.
  BodyId body;
  btVector3 point;
  btVector3 normal;  // from the touched body towards the character
};

struct Character {
  CharacterDesc desc;
  ShapeRef capsule;
  float cosSlope = 0.7071f;
  bool grounded = false;
  // The step count at the last clearing of touches. The starting value differs from the count of a
  // new world, so the first move clears the list.
  uint64_t touchStep = ~0ull;
  std::vector<Touch> touches;
  Vec3 lastMove;
};

struct Body {
  BodyId id;
  // Taken from a growing counter and not reused with the slot, so a body created in a freed slot
  // does not inherit the contact history of the old one.
  uint32_t serial = 0;
  std::unique_ptr<btCollisionObject> object;
  btRigidBody* rigid = nullptr;
  ShapeRef shape;
  Motion motion = Motion::Static;
  bool trigger = false;
  float mass = 1;
  bool useGravity = true;
  uint32_t freeze = FreezeNone;
  uint64_t user = 0;
  int layer = 0;
  bool enabled = true;
  bool inWorld = false;
  std::unique_ptr<Character> character;
};

struct PairState {
  BodyId a, b;
  uint64_t userA = 0, userB = 0;
  int triggerSide = -1;  // -1 none, 0 a is the trigger, 1 b is
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 1, 0};  // from b towards a
  float depth = 0;
};

struct World::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btVector3 gravity{0, -9.81f, 0};

  std::vector<std::unique_ptr<Body>> slots{1};  // slot 0 stays empty
  std::vector<uint32_t> generations{0};
  std::vector<uint32_t> freeSlots;
  std::size_t alive = 0;
  uint32_t nextSerial = 1;
  uint64_t stepCount = 0;
  std::unordered_map<uint64_t, PairState> pairs;
  std::vector<TriggerEvent> pendingExits;

  Impl() {
    world.setGravity(gravity);
    // Bullet keeps this hook global; every world installs the same function, so sharing it is harmless.
    gContactAddedCallback = oneSidedMeshContact;
  }
  // slots is declared after world and so is destroyed before it. Taking the bodies out here keeps
  // Bullet's world from touching freed objects in its own destructor.
  ~Impl() {
    for (auto& b : slots)
      if (b) removeFromWorld(*b);
  }

  Body* get(BodyId id) const {
    // After slot 3 is freed its generation goes from 0 to 1, so an old handle {3, 0} gives null
    // even if a new body {3, 1} lives there.
    if (id.index == 0 || id.index >= slots.size() || generations[id.index] != id.generation) return nullptr;
    return slots[id.index].get();
  }
  // Needs a live handle. The assert disappears when NDEBUG is defined, so callers that may hold a
  // stale handle go through get.
  Body& must(BodyId id) const {
    Body* b = get(id);
    assert(b && "stale or empty physics body handle");
    return *b;
  }
  static Body* bodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

  Body& allocate() {
    uint32_t index;
    if (!freeSlots.empty()) {
      index = freeSlots.back();
      freeSlots.pop_back();
    } else {
      index = uint32_t(slots.size());
      slots.emplace_back();
      generations.push_back(0);
    }
    // The Body lives on the heap so its address stays put while slots grows; Bullet's user pointer
    // refers to it.
    slots[index] = std::make_unique<Body>();
    Body& b = *slots[index];
    b.id = {index, generations[index]};
    b.serial = nextSerial++;
    ++alive;
    return b;
  }

  // Bullet pairs two objects when each one's mask accepts the other's group. Dynamic accepts
  // everything, yet a static or kinematic partner must accept it back. Triggers leave out static
  // bodies and other triggers, so neither of those pairs reports events.
  void groupsFor(const Body& b, int& group, int& mask) const {
    if (b.character) {
      group = kGroupCharacter;
      mask = kGroupDynamic | kGroupTrigger;
    } else if (b.trigger) {
      group = kGroupTrigger;
      mask = kGroupDynamic | kGroupKinematic | kGroupCharacter;
    } else if (b.motion == Motion::Dynamic) {
      group = kGroupDynamic;
      mask = -1;
    } else if (b.motion == Motion::Kinematic) {
      group = kGroupKinematic;
      mask = kGroupDynamic | kGroupTrigger;
    } else {
      group = kGroupStatic;
      mask = kGroupDynamic;
    }
  }

  void addToWorld(Body& b) {
    if (b.inWorld) return;
    int group, mask;
    groupsFor(b, group, mask);
    if (b.rigid) {
      world.addRigidBody(b.rigid, group, mask);
      applyGravity(b);
      // Back in the world, its contacts are found again even if it went out asleep.
      if (b.motion == Motion::Dynamic) b.rigid->activate(true);
    } else {
      world.addCollisionObject(b.object.get(), group, mask);
    }
    b.inWorld = true;
  }

  void removeFromWorld(Body& b) {
    if (!b.inWorld) return;
    if (b.rigid)
      world.removeRigidBody(b.rigid);
    else
      world.removeCollisionObject(b.object.get());
    b.inWorld = false;
  }

  // Wakes the sleeping dynamic bodies whose bounds overlap the box: the ground or a body under
  // them changed, and a sleeping body neither falls nor finds new contacts by itself.
  void wakeAround(const btVector3& lo, const btVector3& hi) {
    struct Cb : btBroadphaseAabbCallback {
      bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        const Body* b = bodyOf(o);
        // Awake ones start their rest over too, or one about to sleep would miss the change.
        if (b && b->rigid && b->motion == Motion::Dynamic) o->activate(true);
        return true;
      }
    } cb;
    broadphase.aabbTest(lo, hi, cb);
  }
  void wakeAround(const Body& b) {
    if (!b.inWorld) return;
    btVector3 lo, hi;
    b.object->getCollisionShape()->getAabb(b.object->getWorldTransform(), lo, hi);
    wakeAround(lo, hi);
  }

  // Forgets every contact of a body leaving the world, so coming back makes them new; trigger
  // pairs report their exit with the next step.
  void forgetPairs(const Body& b) {
    for (auto it = pairs.begin(); it != pairs.end();) {
      const PairState& p = it->second;
      if (p.a == b.id || p.b == b.id) {
        if (p.triggerSide >= 0) {
          const bool aTrig = p.triggerSide == 0;
          pendingExits.push_back({false, aTrig ? p.userA : p.userB, aTrig ? p.userB : p.userA, aTrig ? p.a : p.b,
                                  aTrig ? p.b : p.a});
        }
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
  }

  void applyGravity(Body& b) {
    if (!b.rigid || b.motion != Motion::Dynamic) return;
    // The linear factor is 0 on a frozen axis, so a body frozen in y gets no downward pull.
    const btVector3 g = b.useGravity ? gravity * b.rigid->getLinearFactor() : btVector3(0, 0, 0);
    b.rigid->setGravity(g);
  }

  void applyFreeze(Body& b) {
    if (!b.rigid) return;
    const uint32_t f = b.freeze;
    const btVector3 lin(f & FreezePositionX ? 0 : 1, f & FreezePositionY ? 0 : 1, f & FreezePositionZ ? 0 : 1);
    const btVector3 ang(f & FreezeRotationX ? 0 : 1, f & FreezeRotationY ? 0 : 1, f & FreezeRotationZ ? 0 : 1);
    b.rigid->setLinearFactor(lin);
    b.rigid->setAngularFactor(ang);
    // Scaling the current velocities stops motion already under way on a newly frozen axis; the
    // factors by themselves affect what is applied later.
    b.rigid->setLinearVelocity(b.rigid->getLinearVelocity() * lin);
    b.rigid->setAngularVelocity(b.rigid->getAngularVelocity() * ang);
    applyGravity(b);
  }

  // Mass, flags and activation from the body's motion; the body must be out of the world.
  void configureRigid(Body& b) {
    btRigidBody* r = b.rigid;
    btCollisionShape* shape = b.shape->impl().bullet();
    btVector3 inertia(0, 0, 0);
    if (b.motion == Motion::Dynamic) {
      const float m = std::max(b.mass, 1e-4f);
      if (b.shape->impl().isConvex()) shape->calculateLocalInertia(m, inertia);
      r->setMassProps(m, inertia);
    } else {
      r->setMassProps(0, inertia);
    }
    r->updateInertiaTensor();
    int flags = r->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                           btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (b.motion == Motion::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (b.motion == Motion::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Only our grid meshes have their contacts made one-sided.
    flags &= ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.shape->impl().grid && !b.trigger) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    r->setCollisionFlags(flags);
    r->setFlags(r->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Dynamic bodies sleep once they rest (Bullet's deactivation); whatever changes the ground
    // or the bodies around them wakes them (wakeAround). Kinematic bodies and triggers stay awake
    // so they keep finding sleeping bodies that they touch.
    const bool canSleep = b.motion != Motion::Kinematic && !b.trigger;
    r->forceActivationState(canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    r->setDeactivationTime(0);
    r->setSleepingThresholds(kSleepLinear, kSleepAngular);
    if (b.motion != Motion::Dynamic) {
      r->setLinearVelocity(btVector3(0, 0, 0));
      r->setAngularVelocity(btVector3(0, 0, 0));
    }
    configureCcd(b);
    applyFreeze(b);
  }

  // A step that would carry a convex body further than its thinnest half is swept with a sphere
  // that fits inside it, and the body stops where the sweep meets something: a small fast body
  // (the dynamite) cannot pass through a chunk's one-sided mesh or the lawn between two steps.
  // Slow steps stay discrete, so resting and sliding bodies cost nothing more.
  static void configureCcd(Body& b) {
    btRigidBody* r = b.rigid;
    btCollisionShape* shape = b.shape->impl().bullet();
    if (b.motion != Motion::Dynamic || b.trigger || !shape->isConvex()) {
      r->setCcdMotionThreshold(0);
      r->setCcdSweptSphereRadius(0);
      return;
    }
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    const btScalar thinnest = std::min(half.x(), std::min(half.y(), half.z()));
    r->setCcdMotionThreshold(thinnest);
    r->setCcdSweptSphereRadius(thinnest * btScalar(0.8));
  }

  // Bullet chooses a body's filter groups and lists when it is added, so changes to motion, shape
  // or mass are made while it is out. The pairs map is left alone: contacts that still hold at the
  // next step do not report an enter again.
  template <class F>
  void reAdd(Body& b, F&& change) {
    const bool was = b.inWorld;
    removeFromWorld(b);
    change();
    if (was) addToWorld(b);
  }

  // --- character controller -----------------------------------------------------------------

  struct SweepHit {
    bool hit = false;
    btScalar fraction = 1;
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    const btCollisionObject* object = nullptr;
  };

  static bool solidForCharacter(const btBroadphaseProxy* proxy, const btCollisionObject* self) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o != self && o->hasContactResponse() && (proxy->m_collisionFilterGroup & kSolidGroups) != 0;
  }

  SweepHit sweep(const Body& b, const btVector3& from, const btVector3& to) const {
    SweepHit out;
    const btVector3 delta = to - from;
    if (delta.length2() < btScalar(1e-14)) return out;
    struct Cb : btCollisionWorld::ClosestConvexResultCallback {
      const btCollisionObject* self = nullptr;
      btVector3 dir;
      Cb(const btVector3& a, const btVector3& c) : ClosestConvexResultCallback(a, c) {}
      bool needsCollision(btBroadphaseProxy* proxy) const override { return solidForCharacter(proxy, self); }
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we slide along or move away from must not stop us.
        if (n.dot(dir) > btScalar(-1e-4)) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
      }
    } cb(from, to);
    cb.self = b.object.get();
    cb.dir = delta.normalized();
    // Sweeping needs a convex shape, so the bare capsule is taken. It is made without a centre
    // offset, so no compound is involved.
    const auto* shape = static_cast<const btConvexShape*>(b.character->capsule->impl().child.get());
    btTransform a, c;
    a.setIdentity();
    c.setIdentity();
    a.setOrigin(from);
    c.setOrigin(to);
    world.convexSweepTest(shape, a, c, cb, 0);
    if (cb.hasHit()) {
      out.hit = true;
      out.fraction = cb.m_closestHitFraction;
      out.normal = cb.m_hitNormalWorld.length2() > 0 ? cb.m_hitNormalWorld.normalized() : -cb.dir;
      out.point = cb.m_hitPointWorld;
      out.object = cb.m_hitCollisionObject;
    }
    return out;
  }

  void addTouch(Character& c, const btCollisionObject* o, const btVector3& point, const btVector3& normal) {
    const Body* other = bodyOf(o);
    // Static bodies and other characters give a character no contact events, as in the broadphase
    // masks. For the rest, the first touch since the list was cleared is kept.
    if (!other || other->character || other->motion == Motion::Static) return;
    for (const Touch& t : c.touches)
      if (t.body == other->id) return;
    c.touches.push_back({other->id, point, normal});
  }

  void placeCharacter(Body& b, const btVector3& center) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(center);
    b.object->setWorldTransform(t);
    // The sweeps and contact tests find candidates by bounding box, so the box has to follow at
    // once. A body outside the world has no box to update.
    if (b.inWorld) world.updateSingleAabb(b.object.get());
  }

  // Pushes the capsule out of whatever it overlaps, deepest first.
  void recover(Body& b, btVector3& center) {
    Character& c = *b.character;
    // Pushing out of one surface can press the capsule into another, so the test is repeated from
    // the new place, up to six times.
    for (int iter = 0; iter < 6; ++iter) {
      placeCharacter(b, center);
      struct Cb : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* self = nullptr;
        Impl* impl = nullptr;
        Character* ch = nullptr;
        btScalar deepest = 0;
        btVector3 push{0, 0, 0};
        bool needsCollision(btBroadphaseProxy* proxy) const override { return solidForCharacter(proxy, self); }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper* w1, int, int) override {
          const bool selfIs0 = w0->getCollisionObject() == self;
          const btVector3 n = selfIs0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
          const btCollisionObject* other = selfIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
          impl->addTouch(*ch, other, selfIs0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA(), n);
          const btScalar d = cp.getDistance();
          if (d < deepest) {
            deepest = d;
            push = n * -d;
          }
          return 0;
        }
      } cb;
      cb.self = b.object.get();
      cb.impl = this;
      cb.ch = &c;
      // Contacts within the skin width are reported too, so a surface merely close by is noted as
      // touched; a push needs a negative distance.
      cb.m_closestDistanceThreshold = c.desc.skinWidth;
      world.contactTest(b.object.get(), cb);
      if (cb.deepest > btScalar(-1e-4)) break;
      // Goes slightly past the surface so rounding does not leave a small overlap: a depth of 0.1
      // moves the capsule 0.1001 + 0.0001 = 0.1002.
      center += cb.push * btScalar(1.001) + cb.push.normalized() * btScalar(1e-4);
    }
  }

  void slide(Body& b, btVector3& center, const btVector3& motion, bool horizontal, uint32_t& flags) {
    Character& c = *b.character;
    btVector3 remaining = motion;
    for (int iter = 0; iter < 5 && remaining.length2() > btScalar(1e-12); ++iter) {
      const btScalar len = remaining.length();
      const SweepHit hit = sweep(b, center, center + remaining);
      if (!hit.hit) {
        center += remaining;
        return;
      }
      const btVector3 dir = remaining / len;
      // Stops a skin width short of the surface: a move of 1 hitting at fraction 0.5 with skin
      // 0.02 travels 0.48. When already closer than that, it stays put instead of backing off.
      const btScalar travel = std::max(btScalar(0), hit.fraction * len - c.desc.skinWidth);
      center += dir * travel;
      addTouch(c, hit.object, hit.point, hit.normal);
      btVector3 n = hit.normal;
      if (n.y() < btScalar(-0.5))
        flags |= CollidedAbove;
      else if (n.y() >= c.cosSlope)
        flags |= CollidedBelow;
      else
        flags |= CollidedSides;
      if (horizontal && n.y() < c.cosSlope) {
        // Too steep to climb: treat it as an upright wall so sliding never lifts us.
        n.setY(0);
        // A flat ceiling has nothing left once y is dropped, so there is no wall direction to
        // slide along.
        if (n.length2() < btScalar(1e-8)) return;
        n.normalize();
      }
      remaining = dir * (len - travel);
      // Removes the part heading into the surface and leaves the slide along it: (0.3, 0, 0.4)
      // against a wall with normal (-1, 0, 0) becomes (0, 0, 0.4).
      remaining -= n * remaining.dot(n);
      // In a corner two walls can turn the rest back against the wanted motion; stopping there
      // avoids bouncing between them.
      if (remaining.dot(motion) <= 0) return;
    }
  }

  // A step's edge has walkable ground just past it in the direction we walk; a steep slope
  // does not.
  bool walkableBeyond(const Body& b, const btVector3& edge, const btVector3& horizontal, btScalar cosSlope) const {
    if (horizontal.length2() < btScalar(1e-12)) return false;
    const btVector3 probe = edge + horizontal.normalized() * btScalar(0.05);
    const btVector3 from = probe + btVector3(0, 0.1f, 0), to = probe - btVector3(0, 0.1f, 0);
    struct Cb : btCollisionWorld::ClosestRayResultCallback {
      const btCollisionObject* self = nullptr;
      Cb(const btVector3& a, const btVector3& c) : ClosestRayResultCallback(a, c) {}
      bool needsCollision(btBroadphaseProxy* proxy) const override { return solidForCharacter(proxy, self); }
    } cb(from, to);
    cb.self = b.object.get();
    world.rayTest(from, to, cb);
    return cb.hasHit() && cb.m_hitNormalWorld.normalized().y() >= cosSlope;
  }

  uint32_t moveCharacter(Body& b, Vec3 displacement) {
    Character& c = *b.character;
    if (!b.inWorld) return CollidedNone;
    // Touches gather over the moves between two steps and are cleared by the first move after a
    // step. A character that is not moved keeps its list, so standing still does not end a
    // contact.
    if (c.touchStep != stepCount) {
      c.touches.clear();
      c.touchStep = stepCount;
    }
    const btVector3 up(0, 1, 0);
    btVector3 center = b.object->getWorldTransform().getOrigin();
    const btVector3 start = center;
    recover(b, center);
    uint32_t flags = CollidedNone;
    const btVector3 horizontal(displacement.x, 0, displacement.z);
    const btScalar vertical = displacement.y;
    const bool wasGrounded = c.grounded;
    const btScalar skin = c.desc.skinWidth;

    btScalar stepUp = 0;
    // Lift, slide and lower: a grounded character is first raised by the step height so the
    // horizontal slide passes over low edges, and the lift is taken back in the downward sweep.
    // With step 0.3, a ceiling hit at fraction 0.5 and skin 0.02, the lift is 0.13.
    if (horizontal.length2() > btScalar(1e-12) && wasGrounded && c.desc.stepOffset > 0) {
      const SweepHit h = sweep(b, center, center + up * c.desc.stepOffset);
      stepUp = h.hit ? std::max(btScalar(0), h.fraction * c.desc.stepOffset - skin) : btScalar(c.desc.stepOffset);
      center += up * stepUp;
    }
    slide(b, center, horizontal, true, flags);
    if (vertical > 0) slide(b, center, up * vertical, false, flags);

    bool grounded = false;
    // Undoes the lift and adds the fall asked for: a lift of 0.3 and vertical -0.1 give 0.4. The
    // snap is extra reach on top, 0.7 in total for a step offset of 0.3, and is used when walkable
    // ground or a step's edge is found.
    const btScalar down = stepUp + (vertical < 0 ? -vertical : btScalar(0));
    // Walking down a slope or off a small ledge keeps us on the ground.
    const btScalar snap = (wasGrounded && vertical <= 0) ? btScalar(c.desc.stepOffset) : btScalar(0);
    if (down + snap > 0) {
      const btScalar total = down + snap;
      const SweepHit h = sweep(b, center, center - up * total);
      if (h.hit) {
        const btScalar travel = std::max(btScalar(0), h.fraction * total - skin);
        // After stepping up, the edge of a step counts as ground while it is within the step
        // height of our feet, or its rounded contact normal would push us back down.
        const btScalar feet = start.y() - btScalar(c.desc.height * 0.5f);
        const bool onStepEdge = stepUp > 0 && h.normal.y() < c.cosSlope && h.point.y() >= feet - skin &&
                                h.point.y() <= feet + c.desc.stepOffset + skin &&
                                walkableBeyond(b, h.point, horizontal, c.cosSlope);
        // Landing may use the snap distance, so travel can exceed down here. This is also the one
        // branch that makes a character grounded.
        if (h.normal.y() >= c.cosSlope || onStepEdge) {
          center -= up * travel;
          grounded = true;
          flags |= CollidedBelow;
          addTouch(c, h.object, h.point, h.normal);
        } else if (travel <= down) {
          // A steep surface met within the real descent: drop to it, then spend the rest of the
          // descent sliding along it, without becoming grounded.
          center -= up * travel;
          flags |= CollidedSides;
          addTouch(c, h.object, h.point, h.normal);
          slide(b, center, -up * (down - travel), false, flags);
        } else {
          // The steep surface lies within the snap reach alone, so it is ignored and the plain
          // descent is made.
          center -= up * down;
        }
      } else {
        center -= up * down;
      }
    }
    recover(b, center);
    placeCharacter(b, center);
    c.grounded = grounded;
    c.lastMove = fromBt(center - start);
    return flags;
  }

  // --- events --------------------------------------------------------------------------------

  void gatherPair(std::unordered_map<uint64_t, PairState>& now, const Body& a, const Body& b, const btVector3& point,
                  const btVector3& normal, float depth) {
    const uint64_t key = pairKey(a.serial, b.serial);
    auto [it, fresh] = now.try_emplace(key);
    PairState& p = it->second;
    if (fresh) {
      p.a = a.id;
      p.b = b.id;
      p.userA = a.user;
      p.userB = b.user;
      p.triggerSide = a.trigger ? 0 : (b.trigger ? 1 : -1);
      p.depth = depth + 1;  // so the first point always wins below
    }
    if (depth < p.depth) {
      // A later call may name the bodies the other way round; the stored normal has to keep
      // pointing from p.b to p.a, so it is flipped then.
      const bool same = p.a == a.id;
      p.point = point;
      p.normal = same ? normal : -normal;
      p.depth = depth;
    }
  }

  // Builds this step's set of touching pairs and compares it with the last one. A box landing on
  // another body reports one collision in the step it arrives and nothing more while the contact
  // lasts; leaving is silent unless one side is a trigger.
  StepEvents collectEvents() {
    StepEvents out;
    out.triggers = std::move(pendingExits);
    pendingExits.clear();
    std::unordered_map<uint64_t, PairState> now;
    // Iterating the hash map would give no dependable order, so enter events follow the order in
    // which pairs were first found.
    std::vector<uint64_t> order;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      // Bullet keeps a manifold while bounding boxes overlap, even with no contact points in it.
      if (m->getNumContacts() == 0) continue;
      const Body* a = bodyOf(m->getBody0());
      const Body* b = bodyOf(m->getBody1());
      if (!a || !b || a == b) continue;
      int deepest = 0;
      for (int k = 1; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
      const btManifoldPoint& cp = m->getContactPoint(deepest);
      const std::size_t before = now.size();
      gatherPair(now, *a, *b, cp.getPositionWorldOnB(), cp.m_normalWorldOnB, float(cp.getDistance()));
      if (now.size() != before) order.push_back(pairKey(a->serial, b->serial));
    }
    for (auto& slot : slots) {
      if (!slot || !slot->character || !slot->inWorld) continue;
      for (const Touch& t : slot->character->touches) {
        const Body* other = get(t.body);
        if (!other || !other->inWorld) continue;
        const std::size_t before = now.size();
        // The character is passed first because touch normals point towards it. Depth 0 lets a
        // penetrating manifold point for the same pair win.
        gatherPair(now, *slot, *other, t.point, t.normal, 0);
        if (now.size() != before) order.push_back(pairKey(slot->serial, other->serial));
      }
    }
    for (auto& [key, p] : pairs) {
      if (p.triggerSide < 0 || now.count(key)) continue;
      const bool aTrig = p.triggerSide == 0;
      out.triggers.push_back(
          {false, aTrig ? p.userA : p.userB, aTrig ? p.userB : p.userA, aTrig ? p.a : p.b, aTrig ? p.b : p.a});
    }
    for (uint64_t key : order) {
      if (pairs.count(key)) continue;
      const PairState& p = now[key];
      if (p.triggerSide >= 0) {
        const bool aTrig = p.triggerSide == 0;
        out.triggers.push_back(
            {true, aTrig ? p.userA : p.userB, aTrig ? p.userB : p.userA, aTrig ? p.a : p.b, aTrig ? p.b : p.a});
      } else {
        out.collisions.push_back({p.userA, p.userB, p.a, p.b, fromBt(p.point), fromBt(p.normal)});
      }
    }
    pairs = std::move(now);
    return out;
  }
};

// ---------------------------------------------------------------------------------------------

World::World() : impl_(std::make_unique<Impl>()) {}
World::~World() = default;

void World::setGravity(Vec3 g) {
  impl_->gravity = toBt(g);
  impl_->world.setGravity(impl_->gravity);
  for (auto& b : impl_->slots)
    if (b) {
      impl_->applyGravity(*b);
      if (b->rigid && b->motion == Motion::Dynamic) b->rigid->activate(true);
    }
}
Vec3 World::gravity() const { return fromBt(impl_->gravity); }

BodyId World::createBody(const BodyDesc& desc) {
  assert(desc.shape && "a body needs a shape");
  Body& b = impl_->allocate();
  b.shape = desc.shape;
  b.motion = desc.motion;
  b.trigger = desc.trigger;
  b.mass = desc.mass;
  b.useGravity = desc.useGravity;
  b.freeze = desc.freeze;
  b.user = desc.user;
  // raycast shifts a 32-bit one by the layer, so it must stay within 0 to 31.
  b.layer = std::clamp(desc.layer, 0, 31);
  b.enabled = desc.enabled;
  // Mass starts at 0 and configureRigid sets the real one before the body is added. With no motion
  // state given, poses are read straight from the world transform.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b.shape->impl().bullet());
  info.m_startWorldTransform = makeTransform(desc.position, desc.rotation);
  info.m_friction = desc.friction;
  info.m_restitution = desc.restitution;
  auto rigid = std::make_unique<btRigidBody>(info);
  b.rigid = rigid.get();
  b.object = std::move(rigid);
  b.object->setUserPointer(&b);
  impl_->configureRigid(b);
  if (b.enabled) impl_->addToWorld(b);
  return b.id;
}

void World::destroyBody(BodyId id) {
  Body* b = impl_->get(id);
  if (!b) return;
  impl_->wakeAround(*b);
  impl_->removeFromWorld(*b);
  impl_->forgetPairs(*b);
  impl_->slots[id.index].reset();
  ++impl_->generations[id.index];
  impl_->freeSlots.push_back(id.index);
  --impl_->alive;
}

bool World::isValid(BodyId id) const { return impl_->get(id) != nullptr; }

void World::setEnabled(BodyId id, bool enabled) {
  Body& b = impl_->must(id);
  if (b.enabled == enabled) return;
  b.enabled = enabled;
  if (enabled) {
    impl_->addToWorld(b);
  } else {
    impl_->wakeAround(b);
    impl_->removeFromWorld(b);
    impl_->forgetPairs(b);
    if (b.character) b.character->touches.clear();
  }
}
bool World::isEnabled(BodyId id) const { return impl_->must(id).enabled; }

void World::setTransform(BodyId id, Vec3 position, Quat rotation) {
  Body& b = impl_->must(id);
  if (b.character) {
    setCharacterPosition(id, position);
    return;
  }
  const btTransform t = makeTransform(position, rotation);
  // Whatever rested on a static body stays awake to find out where it went.
  if (b.motion == Motion::Static) impl_->wakeAround(b);
  b.object->setWorldTransform(t);
  // Kinematic bodies keep their previous interpolation transform so Bullet derives their velocity.
  if (b.motion != Motion::Kinematic) b.rigid->setInterpolationWorldTransform(t);
  if (b.motion == Motion::Dynamic) b.rigid->activate(true);
  if (b.inWorld) impl_->world.updateSingleAabb(b.object.get());
  if (b.motion == Motion::Static) impl_->wakeAround(b);
}

Vec3 World::position(BodyId id) const {
  const Body& b = impl_->must(id);
  if (b.character) return characterPosition(id);
  return fromBt(b.object->getWorldTransform().getOrigin());
}
Quat World::rotation(BodyId id) const {
  const Body& b = impl_->must(id);
  if (b.character) return Quat::identity();
  return fromBt(b.object->getWorldTransform().getRotation());
}

void World::setShape(BodyId id, ShapeRef shape) {
  Body& b = impl_->must(id);
  assert(shape && !b.character);
  // A rebuilt chunk wakes what lies on or in it, before and after, so freed and buried bodies
  // meet the new ground in this step as they would have awake.
  impl_->wakeAround(b);
  impl_->reAdd(b, [&] {
    b.shape = std::move(shape);
    b.rigid->setCollisionShape(b.shape->impl().bullet());
    impl_->configureRigid(b);
  });
  impl_->wakeAround(b);
}

void World::setMotion(BodyId id, Motion motion) {
  Body& b = impl_->must(id);
  if (b.character || b.motion == motion) return;
  impl_->reAdd(b, [&] {
    b.motion = motion;
    impl_->configureRigid(b);
  });
}
Motion World::motion(BodyId id) const {
  const Body& b = impl_->must(id);
  return b.character ? Motion::Kinematic : b.motion;
}

void World::setUseGravity(BodyId id, bool on) {
  Body& b = impl_->must(id);
  b.useGravity = on;
  impl_->applyGravity(b);
  if (b.rigid && b.motion == Motion::Dynamic) b.rigid->activate(true);
}
bool World::useGravity(BodyId id) const { return impl_->must(id).useGravity; }

void World::setFreeze(BodyId id, uint32_t freezeFlags) {
  Body& b = impl_->must(id);
  b.freeze = freezeFlags & FreezeAll;
  impl_->applyFreeze(b);
  if (b.rigid && b.motion == Motion::Dynamic) b.rigid->activate(true);
}
uint32_t World::freeze(BodyId id) const { return impl_->must(id).freeze; }

void World::setMass(BodyId id, float mass) {
  Body& b = impl_->must(id);
  if (b.character) return;
  impl_->reAdd(b, [&] {
    b.mass = mass;
    impl_->configureRigid(b);
  });
}
float World::mass(BodyId id) const { return impl_->must(id).mass; }

void World::setLayer(BodyId id, int layer) { impl_->must(id).layer = std::clamp(layer, 0, 31); }
int World::layer(BodyId id) const { return impl_->must(id).layer; }
void World::setUser(BodyId id, uint64_t user) { impl_->must(id).user = user; }
uint64_t World::user(BodyId id) const { return impl_->must(id).user; }
bool World::isTrigger(BodyId id) const { return impl_->must(id).trigger; }

void World::applyImpulse(BodyId id, Vec3 impulse) {
  Body& b = impl_->must(id);
  if (!b.rigid || b.motion != Motion::Dynamic) return;
  b.rigid->activate(true);
  b.rigid->applyCentralImpulse(toBt(impulse));
}
Vec3 World::linearVelocity(BodyId id) const {
  const Body& b = impl_->must(id);
  if (b.character) return {};
  return fromBt(b.rigid->getLinearVelocity());
}
void World::setLinearVelocity(BodyId id, Vec3 v) {
  Body& b = impl_->must(id);
  if (!b.rigid || b.motion != Motion::Dynamic) return;
  b.rigid->activate(true);
  b.rigid->setLinearVelocity(toBt(v) * b.rigid->getLinearFactor());
}
Vec3 World::angularVelocity(BodyId id) const {
  const Body& b = impl_->must(id);
  if (b.character) return {};
  return fromBt(b.rigid->getAngularVelocity());
}
void World::setAngularVelocity(BodyId id, Vec3 v) {
  Body& b = impl_->must(id);
  if (!b.rigid || b.motion != Motion::Dynamic) return;
  b.rigid->activate(true);
  b.rigid->setAngularVelocity(toBt(v) * b.rigid->getAngularFactor());
}

void World::syncTransforms() { impl_->world.updateAabbs(); }

std::optional<RayHit> World::raycast(Vec3 origin, Vec3 dir, float maxDistance, uint32_t layerMask,
                                     bool hitTriggers) const {
  const Vec3 d = dir.normalized();
  auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  // The test !(maxDistance > 0) also turns away NaN, which maxDistance <= 0 would let through.
  if (d == Vec3{} || !(maxDistance > 0) || !finite(origin) || !finite(d)) return std::nullopt;
  const float length = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = toBt(origin), to = toBt(origin + d * length);

  struct Cb : btBroadphaseRayCallback {
    btVector3 from, to;
    uint32_t mask = 0;
    bool triggers = false;
    btScalar best = 1;
    btVector3 normal{0, 0, 0};
    const Body* hit = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      const Body* b = Impl::bodyOf(o);
      if (!b || !(mask & (1u << b->layer)) || (b->trigger && !triggers)) return true;
      const Shape::Impl& s = b->shape->impl();
      const btTransform& xf = o->getWorldTransform();
      const btTransform inv = xf.inverse();
      if (s.isConvex() && s.containsLocal(fromBt(inv * from))) return true;  // rays leave what they start in
      if (s.grid) {
        btScalar f = best;
        btVector3 n;
        // A rigid transform keeps fractions along the segment, so local and world results compare
        // directly. Passing the best so far as the limit means a hit here is not farther than
        // earlier ones.
        if (s.grid->raycast(inv * from, inv * to, f, n)) {
          best = f;
          normal = xf.getBasis() * n;
          hit = b;
        }
        return true;
      }
      btCollisionWorld::ClosestRayResultCallback single(from, to);
      single.m_closestHitFraction = best;
      btTransform tf, tt;
      tf.setIdentity();
      tt.setIdentity();
      tf.setOrigin(from);
      tt.setOrigin(to);
      btCollisionWorld::rayTestSingle(tf, tt, o, o->getCollisionShape(), xf, single);
      if (single.m_collisionObject && single.m_closestHitFraction < best) {
        best = single.m_closestHitFraction;
        normal = single.m_hitNormalWorld;
        hit = b;
      }
      return true;
    }
  } cb;
  cb.from = from;
  cb.to = to;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  btVector3 rd = (to - from).normalized();
  // The broadphase tests boxes by multiplying with the inverse direction; a zero component gets a
  // huge value instead of a division by zero.
  cb.m_rayDirectionInverse.setValue(rd[0] == 0 ? BT_LARGE_FLOAT : 1 / rd[0], rd[1] == 0 ? BT_LARGE_FLOAT : 1 / rd[1],
                                    rd[2] == 0 ? BT_LARGE_FLOAT : 1 / rd[2]);
  for (int k = 0; k < 3; ++k) cb.m_signs[k] = cb.m_rayDirectionInverse[k] < 0;
  cb.m_lambda_max = rd.dot(to - from);
  impl_->broadphase.rayTest(from, to, cb);
  if (!cb.hit) return std::nullopt;
  RayHit h;
  // A fraction of 0.25 on a ray of length 20 is a distance of 5; the clamped length is used,
  // because the fraction is relative to it.
  h.distance = float(cb.best) * length;
  h.point = origin + d * h.distance;
  h.normal = fromBt(cb.normal.length2() > 0 ? cb.normal.normalized() : cb.normal);
  h.user = cb.hit->user;
  h.layer = cb.hit->layer;
  h.body = cb.hit->id;
  return h;
}

StepEvents World::step(float dt) {
  // Zero substeps makes Bullet advance by exactly dt, with no leftover time carried over. A dt of
  // 0 skips the simulation, yet waiting trigger exits still go out.
  if (dt > 0) impl_->world.stepSimulation(dt, 0, dt);
  ++impl_->stepCount;
  return impl_->collectEvents();
}

BodyId World::createCharacter(const CharacterDesc& desc) {
  Body& b = impl_->allocate();
  b.character = std::make_unique<Character>();
  Character& c = *b.character;
  c.desc = desc;
  // Out-of-range values are lifted to workable ones: radius 0.5 with height 0.6 becomes height 1,
  // a capsule with no straight part. A slope limit of 45 degrees becomes the cosine 0.7071,
  // compared with a normal's y.
  c.desc.radius = std::max(desc.radius, 0.01f);
  c.desc.height = std::max(desc.height, 2 * c.desc.radius);
  c.desc.skinWidth = std::max(desc.skinWidth, 1e-3f);
  c.desc.stepOffset = std::max(desc.stepOffset, 0.0f);
  c.cosSlope = std::cos(std::clamp(desc.slopeLimit, 0.0f, 90.0f) * 3.14159265f / 180.0f);
  c.capsule = Shape::capsule(c.desc.radius, c.desc.height);
  b.shape = c.capsule;
  b.motion = Motion::Kinematic;
  b.user = desc.user;
  b.layer = std::clamp(desc.layer, 0, 31);
  b.enabled = desc.enabled;
  // A plain collision object and not a rigid body: the solver does not move it, and b.rigid stays
  // null.
  b.object = std::make_unique<btCollisionObject>();
  b.object->setCollisionShape(c.capsule->impl().bullet());
  b.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
  b.object->forceActivationState(DISABLE_DEACTIVATION);
  b.object->setUserPointer(&b);
  // The capsule is centred on its object, so desc.center is added here and in setCharacterPosition
  // and taken off again in characterPosition.
  impl_->placeCharacter(b, toBt(desc.position + desc.center));
  if (b.enabled) impl_->addToWorld(b);
  return b.id;
}

uint32_t World::move(BodyId character, Vec3 displacement) {
  Body& b = impl_->must(character);
  assert(b.character && "move needs a character");
  return impl_->moveCharacter(b, displacement);
}

bool World::isGrounded(BodyId character) const {
  const Body& b = impl_->must(character);
  return b.character && b.character->grounded;
}

void World::setCharacterPosition(BodyId character, Vec3 position) {
  Body& b = impl_->must(character);
  assert(b.character);
  impl_->placeCharacter(b, toBt(position + b.character->desc.center));
  // A teleport may leave the character in the air, so stepping and snapping stay off until a move
  // finds ground.
  b.character->grounded = false;
}

Vec3 World::characterPosition(BodyId character) const {
  const Body& b = impl_->must(character);
  assert(b.character);
  return fromBt(b.object->getWorldTransform().getOrigin()) - b.character->desc.center;
}

Vec3 World::lastMoveDisplacement(BodyId character) const {
  const Body& b = impl_->must(character);
  return b.character ? b.character->lastMove : Vec3{};
}

bool World::isSleeping(BodyId id) const {
  const Body& b = impl_->must(id);
  return b.rigid && b.motion == Motion::Dynamic && b.inWorld && !b.rigid->isActive();
}

std::size_t World::bodyCount() const { return impl_->alive; }

}  // namespace tarn::phys
