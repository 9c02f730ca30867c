#pragma once
// Weak handles: an index with a generation. A default handle is empty; a handle whose target was
// destroyed (or whose scene was unloaded) reads empty. Queued work holds handles, never pointers.
#include <cstdint>
#include <type_traits>

namespace tarn {

class GameObject;
class Component;

namespace detail {
GameObject* resolveObject(uint32_t index, uint32_t gen);
Component* resolveComponent(uint32_t index, uint32_t gen);
}  // namespace detail

/// A weak reference to a GameObject or a component of type T.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target);  // defined in object.h, where the slot ids are known
  uint32_t index() const { return index_; }
  uint32_t generation() const { return gen_; }

  /// The target, or nullptr once it is gone.
  T* get() const {
    if (index_ == 0) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
      return detail::resolveObject(index_, gen_);
    } else {
      return static_cast<T*>(detail::resolveComponent(index_, gen_));
    }
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return index_ == o.index_ && gen_ == o.gen_; }
  /// True when the handle was never set (as opposed to set and now dead).
  bool isNull() const { return index_ == 0; }
  void reset() { index_ = gen_ = 0; }

 private:
  template <class U>
  friend class Ref;
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

using ObjRef = Ref<GameObject>;

}  // namespace tarn
