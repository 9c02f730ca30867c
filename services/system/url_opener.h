#pragma once
// Opening links with the system's handler.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "services/system/log_sink.h"
#include "services/system/process_starter.h"

namespace tarn::sys {

/// Hands each address to the desktop's handler (xdg-open) as its one argument, without a shell.
class SystemUrlOpener : public UrlOpener {
 public:
  SystemUrlOpener(ProcessStarter& starter, LogSink log, std::string program = "xdg-open");
  void openURL(std::string_view url) override;

 private:
  ProcessStarter& starter_;
  LogSink log_;
  std::string program_;
};

/// Only records the addresses (headless runs and tests).
class RecordingUrlOpener : public UrlOpener {
 public:
  explicit RecordingUrlOpener(LogSink log = {});
  void openURL(std::string_view url) override;
  /// Every address opened, in order (empty ones are ignored, as by the real opener).
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  LogSink log_;
  std::vector<std::string> opened_;
};

}  // namespace tarn::sys
