#pragma once
// Small steps the two carousels share: showing scene objects by handle and reading the item
// arrays at an index the scene may have got wrong.
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim.h"
#include "platform/log.h"
#include "platform/object.h"

namespace tarn::game::carousel {

inline void setActive(const ObjRef& ref, bool active) {
  if (GameObject* o = ref.get()) o->SetActive(active);
}

/// The element at `index`, or an empty handle when the index lies outside the array.
inline ObjRef at(const std::vector<ObjRef>& items, int index) {
  if (index < 0 || size_t(index) >= items.size()) return {};
  return items[size_t(index)];
}

/// True when `index` names an item; otherwise a loud error naming the carousel and operation.
inline bool checkIndex(int index, size_t count, std::string_view who, std::string_view operation) {
  if (index >= 0 && size_t(index) < count) return true;
  programmingError(std::string(who) + "." + std::string(operation) + ": index " + std::to_string(index) +
                   " outside the " + std::to_string(count) + " items of the scene");
  return false;
}

/// Plays the default animation of the stage object.
inline void playStage(const ObjRef& player) {
  if (GameObject* p = player.get())
    if (auto* a = p->GetComponent<Animation>()) a->Play();
}

}  // namespace tarn::game::carousel
