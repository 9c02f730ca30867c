#pragma once
// Scene objects, their transform, and the component base class with its lifecycle contract.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/value.h"

namespace tarn {

class Engine;
class GameObject;
class Component;
class Collider;
struct Collision;

// ---------------------------------------------------------------------------------------------
// Operations by name

/// One registered operation: how to call it and which argument it takes.
struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Value&)> invoke;
};

/// Everything the engine knows about one component class: its name, base class, the handlers it
/// overrides (so that handlers a class does not override cost nothing per frame) and its
/// operations callable by name.
class ClassInfo {
 public:
  std::string name;
  const ClassInfo* base = nullptr;
  bool hasUpdate = false;
  bool hasLateUpdate = false;
  std::unordered_map<std::string, OperationInfo, std::hash<std::string>> operations;

  /// The operation of this class or of one of its bases, or nullptr.
  const OperationInfo* findOperation(std::string_view op) const;
  /// True when this class is `other` or derives from it.
  bool isA(const ClassInfo& other) const;
};

/// Lists the operations of one class; used inside `static void Bind(Binder<T>&)`.
template <class T>
class Binder {
 public:
  explicit Binder(ClassInfo& info) : info_(info) {}

  void op(std::string name, void (T::*fn)()) {
    add(std::move(name), ArgKind::None, [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); });
  }
  void op(std::string name, void (T::*fn)(bool)) {
    add(std::move(name), ArgKind::Bool,
        [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<bool>(v)); });
  }
  void op(std::string name, void (T::*fn)(int)) {
    add(std::move(name), ArgKind::Int,
        [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<int>(v)); });
  }
  void op(std::string name, void (T::*fn)(float)) {
    add(std::move(name), ArgKind::Float,
        [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<float>(v)); });
  }
  void op(std::string name, void (T::*fn)(std::string)) {
    add(std::move(name), ArgKind::String,
        [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<std::string>(v)); });
  }
  void op(std::string name, void (T::*fn)(const std::string&)) {
    add(std::move(name), ArgKind::String,
        [fn](Component& c, const Value& v) { (static_cast<T&>(c).*fn)(std::get<std::string>(v)); });
  }
  void op(std::string name, void (T::*fn)(GameObject*)) {
    add(std::move(name), ArgKind::Object, [fn](Component& c, const Value& v) {
      (static_cast<T&>(c).*fn)(std::get<Ref<GameObject>>(v).get());
    });
  }

 private:
  void add(std::string name, ArgKind kind, std::function<void(Component&, const Value&)> f) {
    OperationInfo o{name, kind, std::move(f)};
    info_.operations[name] = std::move(o);
  }
  ClassInfo& info_;
};

namespace detail {
template <class T, class = void>
struct HasBind : std::false_type {};
template <class T>
struct HasBind<T, std::void_t<decltype(T::Bind(std::declval<Binder<T>&>()))>> : std::true_type {};

template <class Base>
const ClassInfo* baseInfo() {
  if constexpr (std::is_same_v<Base, Component>) {
    return nullptr;
  } else {
    return &Base::StaticClass();
  }
}
template <class T>
void bindOperations(ClassInfo& ci) {
  if constexpr (HasBind<T>::value) {
    Binder<T> binder(ci);
    T::Bind(binder);
  }
}
}  // namespace detail

/// Declares a component class to the engine. Put it first in the class body:
///   class GameManager : public tarn::Component { TARN_COMPONENT(GameManager, tarn::Component) ... };
/// and list operations in `static void Bind(tarn::Binder<GameManager>& b)`.
#define TARN_COMPONENT(Type, BaseType)                                                            \
 public:                                                                                         \
  using Super = BaseType;                                                                        \
  static const ::tarn::ClassInfo& StaticClass() {                                                \
    static const ::tarn::ClassInfo info = [] {                                                   \
      ::tarn::ClassInfo ci;                                                                      \
      ci.name = #Type;                                                                           \
      ci.base = ::tarn::detail::baseInfo<BaseType>();                                            \
      ci.hasUpdate = !std::is_same_v<decltype(&Type::Update), void (::tarn::Component::*)()>;    \
      ci.hasLateUpdate = !std::is_same_v<decltype(&Type::LateUpdate), void (::tarn::Component::*)()>; \
      ::tarn::detail::bindOperations<Type>(ci);                                                  \
      return ci;                                                                                 \
    }();                                                                                         \
    return info;                                                                                 \
  }                                                                                              \
  const ::tarn::ClassInfo& classInfo() const override { return StaticClass(); }                  \
                                                                                                 \
 private:

// ---------------------------------------------------------------------------------------------
// Transform

/// Position, rotation and scale of an object relative to its parent.
class Transform {
 public:
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::one();

  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(Quat world);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  Vec3 localEulerAngles() const { return localRotation.eulerAngles(); }
  void setLocalEulerAngles(Vec3 e) { localRotation = Quat::euler(e); }
  /// Rotates by Euler angles (degrees) about the object's own axes.
  void Rotate(Vec3 eulerDegrees) { localRotation = (localRotation * Quat::euler(eulerDegrees)).normalized(); }
  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  Vec3 lossyScale() const;
  /// Local point to world point.
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;
  /// Re-parents; keeps the world position and rotation when `worldPositionStays`.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  Transform* GetChild(int i) const;

 private:
  friend class GameObject;
  GameObject* owner_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Components

/// Base of every component. The engine calls the handlers below; each is optional and one that a
/// class does not override costs nothing per frame.
///
/// Lifecycle contract:
/// - Awake: once, when the component's object is first active in the hierarchy. For objects made
///   by a scene's builder, only after every object of the scene exists.
/// - OnEnable / OnDisable: each time the component becomes / stops being active and enabled
///   (OnEnable follows Awake; OnDisable precedes OnDestroy).
/// - Start: once, before the first Update of a frame in which the component is active and
///   enabled, after every component of its scene has woken.
/// - Update, then (after timers, animation and tweens) LateUpdate: every frame while active and
///   enabled and started.
/// - OnTriggerEnter/Exit, OnCollisionEnter: after each fixed physics step, for contacts that began
///   or ended in it; called on active objects even when the component is disabled.
/// - OnApplicationQuit: at quit, on every component of an active object, before the store is
///   flushed.
/// - OnDestroy: when the component (or its object, or its scene) goes away, at the end of a frame.
/// Structural changes (destroy, scene load) requested from any handler take effect at the end of
/// the frame.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  virtual const ClassInfo& classInfo() const = 0;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const { return tag() == t; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool e);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Timers: delayed and repeating calls of an operation of this component by name, in scaled
  // game time. Hiding the object does not cancel them; destroying the component does.
  void Invoke(std::string_view operation, float delaySeconds);
  void InvokeRepeating(std::string_view operation, float delaySeconds, float rateSeconds);
  void CancelInvoke(std::string_view operation);
  void CancelInvoke();
  bool IsInvoking(std::string_view operation) const;
  bool IsInvoking() const;

  /// Calls a registered operation by name; false (with a loud log line) when it is unknown or
  /// the argument does not fit.
  bool call(std::string_view operation, const Value& arg = {});

  uint32_t slotIndex() const { return slot_; }
  uint32_t slotGeneration() const { return gen_; }

 private:
  friend class Engine;
  friend class GameObject;
  GameObject* owner_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnableCalled_ = false;  // OnEnable delivered and OnDisable still owed
  bool destroyed_ = false;
  std::vector<uint32_t> timers_;
};

// ---------------------------------------------------------------------------------------------
// GameObject

/// A named object of a scene with a tag, a layer, an active flag, a transform, children and
/// components.
class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int l) { layer_ = l; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Shows or hides the object (and so its children).
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  /// The first child, or nullptr.
  GameObject* firstChild() const { return children_.empty() ? nullptr : children_.front(); }
  /// The child with this name (direct children only), or nullptr.
  GameObject* findChild(std::string_view name) const;
  /// Slash path from the root object ("Canvas/PausePanel").
  std::string path() const;

  /// Adds a component; it wakes at once when the object is active and no scene is being built.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  /// This object's component of type T or the first one found depth-first among its children.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto* ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  /// The component whose class (or a base class) has this name, or nullptr.
  Component* componentByName(std::string_view className) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  bool isDestroyed() const { return destroyed_; }
  uint32_t slotIndex() const { return slot_; }
  uint32_t slotGeneration() const { return gen_; }
  /// Which loaded scene owns the object; -1 for objects that survive loads.
  int sceneHandle() const { return scene_; }

 private:
  friend class Engine;
  friend class Transform;
  explicit GameObject(std::string name) : name_(std::move(name)) { transform_.owner_ = this; }
  void attach(std::unique_ptr<Component> c);
  void refreshActiveInHierarchy(bool parentActive);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  int scene_ = 0;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
  Transform transform_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

template <class T>
Ref<T>::Ref(T* target) {
  if (target) {
    index_ = target->slotIndex();
    gen_ = target->slotGeneration();
  }
}

// ---------------------------------------------------------------------------------------------
// Object creation, lookup and destruction (the engine of the running game)

namespace Objects {
/// Creates an object in the active scene (or under `parent`).
GameObject& Create(std::string name, GameObject* parent = nullptr);
/// Destroys an object (with its children) at the end of the frame.
void Destroy(GameObject* obj);
/// Destroys one component at the end of the frame.
void Destroy(Component* c);
/// Keeps a root object (and its children) alive across scene loads.
void DontDestroyOnLoad(GameObject* obj);
/// Every live object (roots and children), in creation order.
std::vector<GameObject*> All(bool includeInactive = true);
/// The first live object with this tag (active only), or nullptr.
GameObject* FindWithTag(std::string_view tag);
std::vector<GameObject*> FindAllWithTag(std::string_view tag);
/// Objects by name or slash path ("Canvas/PausePanel"), active or not.
std::vector<GameObject*> FindByName(std::string_view nameOrPath);
/// Calls `fn` for every live component; stops when it returns false.
void ForEachComponent(const std::function<bool(Component&)>& fn, bool includeInactive);
}  // namespace Objects

/// The first component of type T among live objects (active ones unless asked), or nullptr.
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
  T* found = nullptr;
  Objects::ForEachComponent(
      [&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c)) {
          found = t;
          return false;
        }
        return true;
      },
      includeInactive);
  return found;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  Objects::ForEachComponent(
      [&](Component& c) {
        if (auto* t = dynamic_cast<T*>(&c)) out.push_back(t);
        return true;
      },
      includeInactive);
  return out;
}

}  // namespace tarn
