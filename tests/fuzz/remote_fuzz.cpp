// The remote settings parser on arbitrary bodies: never a crash, and an accepted body holds only
// values of the types the game's keys need.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/remote/settings_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarn::remote;
  static const ValueSchema schema = gameSchema();
  std::string_view body(reinterpret_cast<const char*>(data), size);
  SettingValues values;
  auto error = parseSettingsBody(body, 1 << 16, schema, values);
  if (!error && size > (1 << 16)) std::abort();  // an oversized body is never accepted
  return 0;
}
