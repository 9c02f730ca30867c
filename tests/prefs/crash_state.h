#pragma once
// The states the crash child walks through: every flushed state is a function of one counter,
// so a loaded store can be checked for being exactly one completed state.
#include <bit>
#include <algorithm>
#include <cstdint>
#include <string>

#include <unistd.h>

#include "engine/prefs/pref_format.h"
#include "engine/prefs/pref_store.h"

namespace tarn::test {

inline constexpr int32_t kCrashKeySlots = 50;

inline uint32_t crashMix(uint32_t c) {
  uint32_t x = c * 0x9E3779B1u;
  x ^= x >> 15;
  x *= 0x85EBCA77u;
  x ^= x >> 13;
  return x;
}

/// Writes the state for counter `c` on top of the state for c - 1.
inline void applyCrashState(PrefStore& store, int32_t c) {
  store.setInt("Counter", c);
  store.setInt("Twice", 2 * c);
  store.setFloat("Half", static_cast<float>(c) * 0.5f);
  store.setFloat("Bits", std::bit_cast<float>(crashMix(static_cast<uint32_t>(c))));
  store.setInt("Slot" + std::to_string(c % kCrashKeySlots), c);
}

/// Empty when `s` is exactly the state some counter produced, else what is wrong.
inline std::string checkCrashState(const PrefSnapshot& s) {
  auto intOf = [&](const std::string& k) -> int64_t {
    auto it = s.ints.find(k);
    return it == s.ints.end() ? -1 : it->second;
  };
  const int64_t c = intOf("Counter");
  if (c <= 0) return s.ints.empty() && s.floats.empty() ? "" : "no counter";
  if (intOf("Twice") != 2 * c) return "Twice does not match Counter " + std::to_string(c);
  auto half = s.floats.find("Half");
  if (half == s.floats.end() || half->second != static_cast<float>(c) * 0.5f) return "Half does not match";
  auto bits = s.floats.find("Bits");
  if (bits == s.floats.end() || std::bit_cast<uint32_t>(bits->second) != crashMix(static_cast<uint32_t>(c)))
    return "Bits does not match";
  for (int32_t k = 0; k < kCrashKeySlots; ++k) {
    // The last counter up to c that landed in slot k; counters start at 1.
    const int64_t first = k == 0 ? kCrashKeySlots : k;
    const int64_t expect = c >= first ? c - ((c - k) % kCrashKeySlots) : -1;
    if (intOf("Slot" + std::to_string(k)) != expect) return "Slot" + std::to_string(k) + " does not match";
  }
  if (s.ints.size() != static_cast<size_t>(2 + std::min<int64_t>(c, kCrashKeySlots)) || s.floats.size() != 2)
    return "unexpected number of keys";
  return "";
}

/// The body of a crash child: loads and checks the store, then flushes state after state until it
/// is killed. Writes one byte to `readyFd` after its first completed flush; exits only on a fault.
[[noreturn]] inline void runCrashLoop(const std::filesystem::path& file, int readyFd) {
  bool quiet = true;
  PrefStore store(file, [&](PrefLogLevel, std::string_view) { quiet = false; });
  if (!quiet) ::_exit(3);
  if (!checkCrashState(store.snapshot()).empty()) ::_exit(4);
  int32_t c = store.getInt("Counter");
  bool told = false;
  for (;;) {
    applyCrashState(store, ++c);
    if (!store.flush()) ::_exit(5);
    if (!told) {
      told = true;
      if (::write(readyFd, "r", 1) != 1) ::_exit(6);
    }
  }
}

}  // namespace tarn::test
