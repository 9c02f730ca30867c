#pragma once
// The slot arrays of objects, components, timers and tweens reuse freed slots before growing, so
// that indices stay small and handles carry a generation instead.
#include <cstdint>
#include <vector>

namespace tarn {

/// The index of a free slot of `slots`: the last one freed, or else a fresh default one appended.
template <class Slot>
uint32_t takeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freed) {
  if (!freed.empty()) {
    uint32_t index = freed.back();
    freed.pop_back();
    return index;
  }
  slots.emplace_back();
  return uint32_t(slots.size() - 1);
}

}  // namespace tarn
