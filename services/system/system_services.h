#pragma once
// The system services wired together for a front end: the desktop starts real helper programs,
// the headless runner only records what would have been opened or started.
#include <memory>
#include <optional>

#include "services/system/device_info.h"
#include "services/system/log_sink.h"
#include "services/system/process_starter.h"
#include "services/system/reachability.h"
#include "services/system/url_opener.h"

namespace tarn::sys {

/// Settings of the system services, from the command line.
struct SystemOptions {
  std::optional<Reachability> network;  ///< --offline / --online
  std::optional<int> memoryMb;          ///< --memory-mb N
  bool recordOnly = false;              ///< open and start nothing, only record (headless)
};

/// Owns the network monitor, the device facts, the process starter and the URL opener.
class SystemServices {
 public:
  SystemServices(const SystemOptions& options, LogSink log, MainThreadPoster poster = {});

  NetworkMonitor& network() { return network_; }
  DeviceInfo& device() { return device_; }
  ProcessStarter& processStarter() { return *starter_; }
  UrlOpener& urlOpener() { return *opener_; }
  /// The recording opener when recording only, else null.
  RecordingUrlOpener* recordedUrls() { return recordedUrls_; }
  /// The recording starter when recording only, else null.
  RecordingProcessStarter* recordedStarts() { return recordedStarts_; }

 private:
  NetworkMonitor network_;
  DeviceInfo device_;
  std::unique_ptr<ProcessStarter> starter_;
  std::unique_ptr<UrlOpener> opener_;
  RecordingUrlOpener* recordedUrls_ = nullptr;
  RecordingProcessStarter* recordedStarts_ = nullptr;
};

}  // namespace tarn::sys
