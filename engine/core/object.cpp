/*
 * Carries out the work of objects, transforms and components, along with operation lookup and
 * object searches. Parent links live on the GameObject and transforms reach them through their
 * owner, so world values are computed by walking up the chain on request. Activation runs the
 * other way: SetActive and SetParent push a change down the tree, and the engine is told to wake,
 * enable or disable the components reached. Timers, creation and destruction are forwarded to the
 * current engine, which must exist by then.
 */
#include <algorithm>

#include "engine/core/engine.h"

namespace tarn {

namespace {
// Callers get a reference and never check it, so a missing engine ends the process here.
Engine& engine() {
  Engine* e = Engine::current();
  if (!e) {
    programmingError("no engine is running");
    std::abort();
  }
  return *e;
}
}  // namespace

// --- ClassInfo

const OperationInfo* ClassInfo::findOperation(std::string_view op) const {
  for (const ClassInfo* c = this; c; c = c->base) {
    auto it = c->operations.find(std::string(op));
    if (it != c->operations.end()) return &it->second;
  }
  return nullptr;
}

bool ClassInfo::isA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == &other || c->name == other.name) return true;
  return false;
}

// --- Value

const char* argKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "bool";
    case ArgKind::Int: return "int";
    case ArgKind::Float: return "float";
    case ArgKind::String: return "text";
    case ArgKind::Object: return "object";
  }
  return "?";
}

std::string describeValue(const Value& v) {
  switch (kindOf(v)) {
    case ArgKind::None: return "(none)";
    case ArgKind::Bool: return std::get<bool>(v) ? "true" : "false";
    case ArgKind::Int: return std::to_string(std::get<int>(v));
    case ArgKind::Float: return std::to_string(std::get<float>(v));
    case ArgKind::String: return "\"" + std::get<std::string>(v) + "\"";
    case ArgKind::Object: {
      auto* o = std::get<Ref<GameObject>>(v).get();
      return o ? o->name() : "(none)";
    }
  }
  return "?";
}

// --- Transform

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }

// Each ancestor's rotation is multiplied on the left, so the object's own rotation applies first
// and the root's last.
Quat Transform::rotation() const {
  Quat r = localRotation;
  for (GameObject* p = owner_->parent_; p; p = p->parent_) r = p->transform_.localRotation * r;
  return r;
}

// A plain per-axis product up the chain that takes no account of rotations between the levels.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale;
  for (GameObject* p = owner_->parent_; p; p = p->parent_) {
    s.x *= p->transform_.localScale.x;
    s.y *= p->transform_.localScale.y;
    s.z *= p->transform_.localScale.z;
  }
  return s;
}

// Applies scale, then rotation, then translation, and lets the parent do the same. With scale 2,
// no rotation and position (5,0,0), local (1,0,0) becomes (7,0,0) in the parent's space.
Vec3 Transform::transformPoint(Vec3 local) const {
  Vec3 v{local.x * localScale.x, local.y * localScale.y, local.z * localScale.z};
  v = localRotation * v + localPosition;
  if (auto* p = parent()) return p->transformPoint(v);
  return v;
}

// Undoes transformPoint in reverse: ancestors first, then translation, rotation and scale, so
// (7,0,0) in that example gives back (1,0,0). The conjugate stands for the inverse only while
// localRotation has unit length.
Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  Vec3 v = world;
  if (auto* p = parent()) v = p->inverseTransformPoint(world);
  v = localRotation.conjugate() * (v - localPosition);
  // An axis scaled to 0 has no inverse. It yields 0 rather than infinity or NaN.
  auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
  return {v.x * inv(localScale.x), v.y * inv(localScale.y), v.z * inv(localScale.z)};
}

Vec3 Transform::position() const {
  if (auto* p = parent()) return p->transformPoint(localPosition);
  return localPosition;
}

void Transform::setPosition(Vec3 world) {
  if (auto* p = parent())
    localPosition = p->inverseTransformPoint(world);
  else
    localPosition = world;
}

// rotation() yields parent * local, so multiplying by the parent's conjugate on the left leaves
// the local part. Normalizing keeps rounding errors from building up, which the
// conjugate-as-inverse trick depends on.
void Transform::setRotation(Quat world) {
  if (auto* p = parent())
    localRotation = (p->rotation().conjugate() * world).normalized();
  else
    localRotation = world;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* self = owner_;
  GameObject* np = newParent ? newParent->owner_ : nullptr;
  if (np == self->parent_) return;
  // The walk starts at the new parent itself, so parenting an object to itself is refused too. A
  // cycle would make every upward walk endless.
  for (GameObject* a = np; a; a = a->parent_)
    if (a == self) {
      programmingError("SetParent would make " + self->name() + " its own ancestor");
      return;
    }
  // The world pose must be read before relinking, since both calls follow parent_.
  Vec3 wp = position();
  Quat wr = rotation();
  if (self->parent_) std::erase(self->parent_->children_, self);
  self->parent_ = np;
  if (np) {
    np->children_.push_back(self);
    if (self->scene_ == -1 && np->scene_ != -1) self->scene_ = np->scene_;
  }
  // Only position and rotation are restored; localScale is kept, so the world scale can change.
  // Without this step the local values stay and the object moves into the new parent's space.
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
  }
  // A root counts as having an active parent, so detaching from an inactive parent can activate
  // the object.
  self->refreshActiveInHierarchy(np ? np->activeInHierarchy_ : true);
}

int Transform::childCount() const { return int(owner_->children_.size()); }

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return &owner_->children_[i]->transform_;
}

// --- Component

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
const std::string& Component::tag() const { return owner_->tag(); }

// Before waking, or once destroyed, only the flag changes. Enabling under an inactive object also
// just records it, and refreshActiveInHierarchy enables the component when the object becomes
// active.
void Component::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (!owner_ || destroyed_ || !awoken_) return;
  if (e && owner_->activeInHierarchy())
    engine().enable(*this);
  else if (!e)
    engine().disable(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && owner_->activeInHierarchy(); }

void Component::Invoke(std::string_view op, float delay) { engine().invoke(*this, op, delay, 0, false); }
void Component::InvokeRepeating(std::string_view op, float delay, float rate) {
  engine().invoke(*this, op, delay, rate, true);
}
void Component::CancelInvoke(std::string_view op) { engine().cancelInvoke(*this, op); }
void Component::CancelInvoke() { engine().cancelInvoke(*this, std::nullopt); }
bool Component::IsInvoking(std::string_view op) const { return engine().isInvoking(*this, op); }
bool Component::IsInvoking() const { return engine().isInvoking(*this, std::nullopt); }

// Returns true once the operation has been invoked, and false after logging an unknown name or a
// mismatched argument. An int 3 reaches a float operation as 3.0, but a float given to an int
// operation is refused.
bool Component::call(std::string_view op, const Value& arg) {
  const ClassInfo& info = classInfo();
  const OperationInfo* o = info.findOperation(op);
  if (!o) {
    programmingError(info.name + " has no operation '" + std::string(op) + "'");
    return false;
  }
  ArgKind given = kindOf(arg);
  if (given == o->arg) {
    o->invoke(*this, arg);
    return true;
  }
  // Numbers convert the way a scene's inspector would.
  if (o->arg == ArgKind::Float && given == ArgKind::Int) {
    o->invoke(*this, Value(float(std::get<int>(arg))));
    return true;
  }
  if (o->arg == ArgKind::None) {  // a binding's argument is ignored by an operation without one
    o->invoke(*this, Value());
    return true;
  }
  programmingError(info.name + "." + std::string(op) + " takes " + argKindName(o->arg) + ", given " +
                   argKindName(given));
  return false;
}

// --- GameObject

GameObject::~GameObject() = default;

// The object takes ownership, and owner_ is set before the engine hears of the component, so
// engine code can already reach its object.
void GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  engine().attached(*raw);
}

void GameObject::SetActive(bool active) {
  if (destroyed_ || activeSelf_ == active) return;
  activeSelf_ = active;
  refreshActiveInHierarchy(parent_ ? parent_->activeInHierarchy_ : true);
}

// activeInHierarchy_ caches "self and all ancestors active". If it doesn't change, the subtree
// can't be affected, so the walk stops there.
void GameObject::refreshActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  Engine& e = engine();
  // Indexing with a fresh size check stays valid if a callback adds components and the vector
  // reallocates.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.destroyed_) continue;
    if (now) {
      if (!c.awoken_) {
        // While a scene is being built, waking is left out here, so components don't wake among
        // half-built objects.
        if (!e.isBuildingScene()) e.wake(c);
      } else if (c.enabled_) {
        e.enable(c);
      }
    } else {
      e.disable(c);
    }
  }
  // Iterates over a copy, as a callback may reparent objects and change children_. The flag is
  // read again for each child, so a change made meanwhile is passed on.
  for (auto* ch : std::vector<GameObject*>(children_)) ch->refreshActiveInHierarchy(activeInHierarchy_);
}

GameObject* GameObject::findChild(std::string_view n) const {
  for (auto* c : children_)
    if (c->name_ == n && !c->destroyed_) return c;
  return nullptr;
}

// Root first: a "Gun" under "Player" under "Level" gives "Level/Player/Gun".
std::string GameObject::path() const {
  std::string p = name_;
  for (GameObject* a = parent_; a; a = a->parent_) p = a->name_ + "/" + p;
  return p;
}

// Tries each component's base classes as well, so a base name finds the first attached component
// derived from it.
Component* GameObject::componentByName(std::string_view className) const {
  for (auto& c : components_) {
    if (c->destroyed_) continue;
    for (const ClassInfo* ci = &c->classInfo(); ci; ci = ci->base)
      if (ci->name == className) return c.get();
  }
  return nullptr;
}

// --- Objects

namespace Objects {
GameObject& Create(std::string name, GameObject* parent) { return engine().createObject(std::move(name), parent); }
void Destroy(GameObject* obj) { engine().destroyLater(obj); }
void Destroy(Component* c) { engine().destroyLater(c); }
void DontDestroyOnLoad(GameObject* obj) { engine().dontDestroyOnLoad(obj); }

std::vector<GameObject*> All(bool includeInactive) {
  std::vector<GameObject*> out;
  for (auto* o : engine().liveObjects())
    if (!o->isDestroyed() && (includeInactive || o->activeInHierarchy())) out.push_back(o);
  return out;
}

GameObject* FindWithTag(std::string_view tag) {
  for (auto* o : engine().liveObjects())
    if (!o->isDestroyed() && o->activeInHierarchy() && o->tag() == tag) return o;
  return nullptr;
}

std::vector<GameObject*> FindAllWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (auto* o : engine().liveObjects())
    if (!o->isDestroyed() && o->activeInHierarchy() && o->tag() == tag) out.push_back(o);
  return out;
}

// A slash anywhere selects matching on the full path from the root, so "Player/Gun" does not find
// "Level/Player/Gun". Inactive objects are included.
std::vector<GameObject*> FindByName(std::string_view nameOrPath) {
  std::vector<GameObject*> out;
  bool isPath = nameOrPath.find('/') != std::string_view::npos;
  for (auto* o : engine().liveObjects()) {
    if (o->isDestroyed()) continue;
    if (isPath ? o->path() == nameOrPath : o->name() == nameOrPath) out.push_back(o);
  }
  return out;
}

// fn returns false to end the whole walk, not just the current object. The object list is copied,
// so objects created by fn are not visited and cannot invalidate the loop.
void ForEachComponent(const std::function<bool(Component&)>& fn, bool includeInactive) {
  for (auto* o : std::vector<GameObject*>(engine().liveObjects())) {
    if (o->isDestroyed() || (!includeInactive && !o->activeInHierarchy())) continue;
    for (auto& c : o->components())
      if (!fn(*c)) return;
  }
}
}  // namespace Objects

}  // namespace tarn
