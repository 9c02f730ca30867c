#pragma once
// The values document of the remote settings: a JSON object of scalars, validated before it is
// used or cached.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarn::remote {

/// The type a known key must have.
enum class ValueType { Bool, Number, String };

/// One value: a bool, a number or a text.
using SettingValue = std::variant<bool, double, std::string>;
/// Values by key.
using SettingValues = std::map<std::string, SettingValue, std::less<>>;
/// Known keys and the types they must have.
using ValueSchema = std::vector<std::pair<std::string, ValueType>>;

/// The game's keys and their types.
ValueSchema gameSchema();

/// Parses and checks a document: at most `maxBytes`, one JSON object of scalars, known keys of
/// their type. On success fills `out`; otherwise returns one line saying what was found.
std::optional<std::string> parseSettingsBody(std::string_view body, size_t maxBytes, const ValueSchema& schema,
                                             SettingValues& out);

}  // namespace tarn::remote
