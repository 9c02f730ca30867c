/*
 * Resolves the static string fields of the Android classes from a fixed table, so a caller gets an
 * answer without a device.
 */
#include "services/android/android_names.h"

#include <array>
#include <utility>

namespace tarn::android {

// Both names must match exactly, including case. The returned view points at string literals, so
// it stays valid after the call.
std::optional<std::string_view> staticStringValue(std::string_view className, std::string_view field) {
  struct Entry {
    std::string_view cls, field, value;
  };
  // The array size must equal the number of rows: a spare row would hold empty views and match an
  // empty class and field name.
  static constexpr std::array<Entry, 13> kTable{{
      {kIntentClass, "ACTION_SEND", kActionSend},
      {kIntentClass, "ACTION_SENDTO", kActionSendTo},
      {kIntentClass, "ACTION_CHOOSER", kActionChooser},
      {kIntentClass, "ACTION_VIEW", "android.intent.action.VIEW"},
      {kIntentClass, "EXTRA_EMAIL", kExtraEmail},
      {kIntentClass, "EXTRA_CC", kExtraCc},
      {kIntentClass, "EXTRA_BCC", kExtraBcc},
      {kIntentClass, "EXTRA_SUBJECT", kExtraSubject},
      {kIntentClass, "EXTRA_TEXT", kExtraText},
      {kIntentClass, "EXTRA_TITLE", kExtraTitle},
      {kIntentClass, "EXTRA_INTENT", "android.intent.extra.INTENT"},
      {kSettingsClass, "ACTION_WIFI_SETTINGS", kActionWifiSettings},
      {kSettingsClass, "ACTION_WIRELESS_SETTINGS", "android.settings.WIRELESS_SETTINGS"},
  }};
  for (const auto& e : kTable)
    if (e.cls == className && e.field == field) return e.value;
  return std::nullopt;
}

}  // namespace tarn::android
