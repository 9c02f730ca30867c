#include "services/remote/settings_values.h"

#include <nlohmann/json.hpp>

namespace tarn::remote {

ValueSchema gameSchema() {
  return {{"InGameAd", ValueType::Bool},
          {"InGameAdInterval", ValueType::Number},
          {"InterAdinterval", ValueType::Bool},
          {"someKey", ValueType::String}};
}

namespace {

const char* typeName(ValueType t) {
  switch (t) {
    case ValueType::Bool: return "a bool";
    case ValueType::Number: return "a number";
    case ValueType::String: return "a string";
  }
  return "?";
}

bool hasType(const SettingValue& v, ValueType t) {
  switch (t) {
    case ValueType::Bool: return std::holds_alternative<bool>(v);
    case ValueType::Number: return std::holds_alternative<double>(v);
    case ValueType::String: return std::holds_alternative<std::string>(v);
  }
  return false;
}

}  // namespace

std::optional<std::string> parseSettingsBody(std::string_view body, size_t maxBytes, const ValueSchema& schema,
                                             SettingValues& out) {
  using nlohmann::json;
  if (body.size() > maxBytes) {
    return "the settings document is larger than " + std::to_string(maxBytes) + " bytes";
  }
  // The parser takes a NUL for the end of the text and would accept whatever follows it.
  if (auto nul = body.find('\0'); nul != std::string_view::npos)
    return "the settings document is not valid JSON (a NUL byte at offset " + std::to_string(nul) + ")";
  json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return "the settings document is not valid JSON";
  if (!doc.is_object()) return "the settings document is not a JSON object";
  SettingValues values;
  for (const auto& [key, v] : doc.items()) {
    if (v.is_boolean()) values.emplace(key, v.get<bool>());
    else if (v.is_number()) values.emplace(key, v.get<double>());
    else if (v.is_string()) values.emplace(key, v.get<std::string>());
    else return "the settings value '" + key + "' is not a bool, number or string";
  }
  for (const auto& [key, type] : schema) {
    auto it = values.find(key);
    if (it != values.end() && !hasType(it->second, type)) {
      return "the settings value '" + key + "' is not " + typeName(type);
    }
  }
  out = std::move(values);
  return std::nullopt;
}

}  // namespace tarn::remote
