#include "services/ads/ads_settings.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/files/safe_file.h"

namespace tarn::ads {
namespace {

using nlohmann::json;

// Thrown by the readers below and caught in applyAdsSettingsJson, which adds the "ads settings: "
// prefix, so the line must not carry it.
struct SettingsError {
  std::string line;
};

double number(const json& v, std::string_view key) {
  if (!v.is_number()) throw SettingsError{"'" + std::string(key) + "' must be a number"};
  return v.get<double>();
}

// Exactly 86400 still passes. With allowNegative there is no lower limit; startDelay uses that,
// since a negative value there means the report never comes.
double seconds(const json& v, std::string_view key, bool allowNegative) {
  double s = number(v, key);
  if (!allowNegative && s < 0.0) throw SettingsError{"'" + std::string(key) + "' must not be negative"};
  if (s > 86400.0) throw SettingsError{"'" + std::string(key) + "' is longer than a day"};
  return s;
}

std::string text(const json& v, std::string_view key) {
  if (!v.is_string()) throw SettingsError{"'" + std::string(key) + "' must be a string"};
  return v.get<std::string>();
}

// A bad element is reported under the list's own key, without its position.
std::vector<std::string> texts(const json& v, std::string_view key) {
  if (!v.is_array()) throw SettingsError{"'" + std::string(key) + "' must be a list of strings"};
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(text(e, key));
  return out;
}

// A number written with a fraction, even 1.0, is not an integer to the JSON library and ends in
// the error at the bottom.
AdapterState adapterState(const json& v) {
  // Any whole number is taken, so that a report with a state other than 0 and 1 can be driven.
  if (v.is_number_integer() && v.get<int64_t>() >= -1000 && v.get<int64_t>() <= 1000) {
    return static_cast<AdapterState>(v.get<int>());
  } else if (v.is_string()) {
    if (v == "ready") return AdapterState::Ready;
    if (v == "not ready") return AdapterState::NotReady;
  } else if (v.is_boolean()) {
    return v.get<bool>() ? AdapterState::Ready : AdapterState::NotReady;
  }
  throw SettingsError{"'adapters' state must be a whole number, \"ready\" or \"not ready\""};
}

// Adapters are a list so that the report keeps the file's order.
std::vector<std::pair<std::string, AdapterStatus>> adapters(const json& v) {
  // The list replaces the default report as a whole, so an empty list gives an empty report. Other
  // fields in an entry are ignored.
  if (!v.is_array()) throw SettingsError{"'adapters' must be a list of {\"name\", \"state\", \"description\"}"};
  std::vector<std::pair<std::string, AdapterStatus>> out;
  for (const auto& e : v) {
    if (!e.is_object() || !e.contains("name")) throw SettingsError{"each entry of 'adapters' needs a \"name\""};
    AdapterStatus st;
    st.state = e.contains("state") ? adapterState(e["state"]) : AdapterState::Ready;
    // Without a description the text follows the state: state 7 reads "Not ready", as does every
    // state but Ready.
    st.description = e.contains("description") ? text(e["description"], "adapters.description")
                                              : std::string(st.state == AdapterState::Ready ? "Ready" : "Not ready");
    out.emplace_back(text(e["name"], "adapters.name"), std::move(st));
  }
  return out;
}

// Writes straight into s, so keys applied before a failing one stay changed. That is why the
// caller passes a copy.
void applyKey(const std::string& key, const json& v, AdsSettings& s) {
  if (key == "startDelay") {
    s.startDelay = seconds(v, key, true);
  } else if (key == "adapters") {
    s.adapters = adapters(v);
  } else if (key == "loadLatency") {
    s.loadLatency = seconds(v, key, false);
  } else if (key == "fill") {
    if (!v.is_boolean()) throw SettingsError{"'fill' must be true or false"};
    s.fill = v.get<bool>();
  } else if (key == "loadErrors") {
    s.loadErrors = texts(v, key);
  } else if (key == "showFailures") {
    s.showFailures = texts(v, key);
  } else if (key == "rewardSeconds") {
    s.rewardSeconds = seconds(v, key, false);
  } else if (key == "rewardType") {
    s.rewardType = text(v, key);
  } else if (key == "rewardAmount") {
    // The type is tested first because get on a non-number throws the library's own, less helpful
    // error. The upper limit also keeps the value within int.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000) {
      throw SettingsError{"'rewardAmount' must be a whole number from 0 to 1000000"};
    }
    s.rewardAmount = v.get<int>();
  } else if (key == "paidValueMicros") {
    // The library keeps large positive integers as unsigned, and get<int64_t> would wrap them to
    // negative. So 9223372036854775808 is refused here, while negative values are accepted.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX))) {
      throw SettingsError{"'paidValueMicros' must be a whole number that fits 64 bits"};
    }
    s.paidValueMicros = v.get<int64_t>();
  } else if (key == "currencyCode") {
    s.currencyCode = text(v, key);
  } else if (key == "delivery") {
    std::string mode = text(v, key);
    if (mode == "ticked") s.delivery = services::DeliveryMode::Ticked;
    else if (mode == "thread") s.delivery = services::DeliveryMode::WorkerThread;
    else throw SettingsError{"'delivery' must be \"ticked\" or \"thread\""};
  } else {
    throw SettingsError{"unknown key '" + key + "'"};
  }
}

}  // namespace

std::optional<std::string> applyAdsSettingsJson(std::string_view textIn, AdsSettings& settings) {
  // The parser takes a NUL for the end of the text and would accept whatever follows it.
  if (auto nul = textIn.find('\0'); nul != std::string_view::npos)
    return "ads settings: not valid JSON (a NUL byte at offset " + std::to_string(nul) + ")";
  json doc = json::parse(textIn.begin(), textIn.end(), nullptr, false);
  if (doc.is_discarded()) return "ads settings: not valid JSON";
  if (!doc.is_object()) return "ads settings: the file must hold one JSON object";
  AdsSettings next = settings;
  try {
    for (const auto& [key, value] : doc.items()) applyKey(key, value, next);
  } catch (const SettingsError& e) {
    return "ads settings: " + e.line;
  } catch (const json::exception& e) {
    return std::string("ads settings: ") + e.what();
  }
  settings = std::move(next);
  return std::nullopt;
}

std::optional<std::string> loadAdsSettingsFile(const std::filesystem::path& file, AdsSettings& settings) {
  std::string text;
  if (auto ec = files::readFile(file, files::kRecordLimit, text))
    return "ads settings: " + files::readErrorText(file, ec, files::kRecordLimit);
  if (auto err = applyAdsSettingsJson(text, settings)) return *err + " (" + file.string() + ")";
  return std::nullopt;
}

std::optional<std::string> applyAdsOverride(std::string_view keyValue, AdsSettings& settings) {
  auto eq = keyValue.find('=');
  // The split is at the first '=', so rewardType=a=b sets the text "a=b".
  if (eq == std::string_view::npos || eq == 0) return "ads settings: expected key=value, got '" + std::string(keyValue) + "'";
  std::string key(keyValue.substr(0, eq));
  std::string_view raw = keyValue.substr(eq + 1);
  // The value is tried as JSON first: fill=false gives a boolean and rewardType=Coins falls back
  // to text. rewardType=5 becomes a number and is refused; a text of digits needs its JSON quotes.
  json value = json::parse(raw.begin(), raw.end(), nullptr, false);
  if (value.is_discarded()) value = std::string(raw);  // a bare word is a text
  json doc = json::object();
  doc[key] = std::move(value);
  return applyAdsSettingsJson(doc.dump(), settings);
}

}  // namespace tarn::ads
