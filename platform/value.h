#pragma once
// The one argument that an operation called by name may take.
#include <cstdint>
#include <string>
#include <variant>

#include "platform/ref.h"

namespace tarn {

class GameObject;

/// No argument, a bool, an int, a float, a text, or an object reference.
using Value = std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>>;

enum class ArgKind { None, Bool, Int, Float, String, Object };

constexpr ArgKind kindOf(const Value& v) { return static_cast<ArgKind>(v.index()); }
const char* argKindName(ArgKind k);
std::string describeValue(const Value& v);

}  // namespace tarn
