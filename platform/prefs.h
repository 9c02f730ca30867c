#pragma once
// The game's per-application store of named 32-bit integers and floats. A missing key reads 0.
// Integers and floats are separate name spaces.
#include <cstdint>
#include <string_view>

namespace tarn::PlayerPrefs {
int32_t GetInt(std::string_view key);
void SetInt(std::string_view key, int32_t value);
float GetFloat(std::string_view key);
void SetFloat(std::string_view key, float value);
}  // namespace tarn::PlayerPrefs
