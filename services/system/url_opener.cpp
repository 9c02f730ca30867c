#include "services/system/url_opener.h"

namespace tarn::sys {
namespace {
constexpr std::string_view kEmptyAddressLine = "OpenURL: empty address, nothing opened";
}

SystemUrlOpener::SystemUrlOpener(ProcessStarter& starter, LogSink log, std::string program)
    : starter_(starter), log_(std::move(log)), program_(std::move(program)) {}

void SystemUrlOpener::openURL(std::string_view url) {
  if (url.empty()) {
    emit(log_, LogLevel::Info, kEmptyAddressLine);
    return;
  }
  auto result = starter_.start({program_, std::string(url)});
  if (!result.started)
    // Without the handler a link or the feedback mail seems to do nothing: say so on screen.
    emit(log_, LogLevel::Warning | LogLevel::Notice, "OpenURL: cannot start " + program_ + ": " + result.error);
}

RecordingUrlOpener::RecordingUrlOpener(LogSink log) : log_(std::move(log)) {}

void RecordingUrlOpener::openURL(std::string_view url) {
  if (url.empty()) {
    emit(log_, LogLevel::Info, kEmptyAddressLine);
    return;
  }
  emit(log_, LogLevel::Info, "OpenURL: " + std::string(url));
  opened_.emplace_back(url);
}

}  // namespace tarn::sys
