#pragma once
// Device facts and settings: memory size from the kernel (overridable) and the screen sleep
// time-out the game asks for.
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "services/system/log_sink.h"

namespace tarn::sys {

/// MemTotal of a /proc/meminfo text, in MB; nullopt when it is missing or malformed.
std::optional<int> parseMemTotalMb(std::string_view meminfo);

/// Total memory of this machine in MB (/proc/meminfo, else sysinfo); nullopt when neither answers.
std::optional<int> readSystemMemoryMb();

/// Parses the value of --memory-mb: a whole number of MB from 1 to 1048576. On failure `error`
/// holds a one-line reason.
std::optional<int> parseMemoryMbOption(std::string_view text, std::string& error);

/// The device as the game sees it on the desktop.
class DeviceInfo : public SystemInfo {
 public:
  /// Reads the kernel's memory size once; `memoryOverrideMb` (--memory-mb) wins over it.
  explicit DeviceInfo(LogSink log = {}, std::optional<int> memoryOverrideMb = std::nullopt);

  int systemMemorySize() const override;
  void setSleepTimeout(int timeout) override { sleepTimeout_ = timeout; }
  int sleepTimeout() const override { return sleepTimeout_; }

  /// Replaces the kernel's memory size; nullopt goes back to it.
  void setMemoryOverride(std::optional<int> mb) { override_ = mb; }
  /// The kernel's memory size in MB (0 when it could not be read).
  int measuredMemoryMb() const { return measured_; }

 private:
  int measured_ = 0;
  std::optional<int> override_;
  int sleepTimeout_ = SleepTimeout::SystemSetting;
};

}  // namespace tarn::sys
