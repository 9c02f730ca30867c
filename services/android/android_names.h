#pragma once
// Android class names and the values of the static fields the game reads, shared by the
// recording and the desktop bridges so that both answer alike.
#include <optional>
#include <string_view>

namespace tarn::android {

inline constexpr std::string_view kIntentClass = "android.content.Intent";
inline constexpr std::string_view kUriClass = "android.net.Uri";
inline constexpr std::string_view kSettingsClass = "android.provider.Settings";

inline constexpr std::string_view kActionSend = "android.intent.action.SEND";
inline constexpr std::string_view kActionSendTo = "android.intent.action.SENDTO";
inline constexpr std::string_view kActionChooser = "android.intent.action.CHOOSER";
inline constexpr std::string_view kActionWifiSettings = "android.settings.WIFI_SETTINGS";
inline constexpr std::string_view kExtraEmail = "android.intent.extra.EMAIL";
inline constexpr std::string_view kExtraCc = "android.intent.extra.CC";
inline constexpr std::string_view kExtraBcc = "android.intent.extra.BCC";
inline constexpr std::string_view kExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr std::string_view kExtraText = "android.intent.extra.TEXT";
inline constexpr std::string_view kExtraTitle = "android.intent.extra.TITLE";

/// The value of a well-known static string field, or nullopt when the class has no such field.
std::optional<std::string_view> staticStringValue(std::string_view className, std::string_view field);

}  // namespace tarn::android
