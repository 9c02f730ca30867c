/*
 * Chooses at construction between recording and real helpers, and applies the network override
 * from the options.
 */
#include "services/system/system_services.h"

namespace tarn::sys {

SystemServices::SystemServices(const SystemOptions& options, LogSink log, MainThreadPoster poster)
    : device_(log, options.memoryMb) {
  network_.setOverride(options.network);
  if (options.recordOnly) {
    auto starter = std::make_unique<RecordingProcessStarter>();
    // Taken before the move, which leaves the local pointer null.
    recordedStarts_ = starter.get();
    starter_ = std::move(starter);
    auto opener = std::make_unique<RecordingUrlOpener>(log);
    recordedUrls_ = opener.get();
    opener_ = std::move(opener);
  } else {
    starter_ = std::make_unique<SpawnProcessStarter>(log, std::move(poster));
    // The opener refers to *starter_, so the starter must exist first.
    opener_ = std::make_unique<SystemUrlOpener>(*starter_, log);
  }
}

}  // namespace tarn::sys
