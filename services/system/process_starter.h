#pragma once
// Starting helper programs (the URL handler, clipboard tools, settings screens) without a shell:
// the arguments reach the program exactly as given, one by one.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "services/system/log_sink.h"

namespace tarn::sys {

/// The outcome of starting a program.
struct StartResult {
  bool started = false;
  std::string error;  ///< why it did not start, when it did not
};

/// Starts programs found on PATH; never waits for them to finish.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  /// Starts argv[0] with `argv` as its argument list. With `stdinText`, the program reads that
  /// text on its standard input; otherwise its input is empty. Its standard output is discarded.
  virtual StartResult start(const std::vector<std::string>& argv,
                            std::optional<std::string> stdinText = std::nullopt) = 0;
  /// Whether `program` names an executable on PATH (or is a path to one).
  virtual bool onPath(std::string_view program) const = 0;
};

/// Finds `program` on PATH as the process would run it; empty when it is not there.
std::string findOnPath(std::string_view program);

/// The real starter: posix_spawnp, no shell. Children are reaped, and their input fed, by a
/// background thread, so the caller never blocks; a child that ends with a failure status is
/// reported through `poster` on the main thread.
class SpawnProcessStarter : public ProcessStarter {
 public:
  explicit SpawnProcessStarter(LogSink log = {}, MainThreadPoster poster = {});
  ~SpawnProcessStarter() override;
  SpawnProcessStarter(const SpawnProcessStarter&) = delete;
  SpawnProcessStarter& operator=(const SpawnProcessStarter&) = delete;

  StartResult start(const std::vector<std::string>& argv,
                    std::optional<std::string> stdinText = std::nullopt) override;
  bool onPath(std::string_view program) const override;
  /// Children started and not yet reaped.
  std::size_t running() const;

 private:
  struct Child {
    int pid = -1;
    std::string program;
    int inputFd = -1;  ///< our end of the child's standard input, while text is left to send
    std::string input;
    std::size_t sent = 0;
  };
  void reap(std::stop_token stop);
  bool serviceChildren();  // with mutex_ held; true while some input is still waiting to go

  LogSink log_;
  MainThreadPoster poster_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Child> children_;
  std::jthread reaper_;  // last: stops and joins before the members above go away
};

/// A starter that only records what it was asked to start (tests, headless runs).
class RecordingProcessStarter : public ProcessStarter {
 public:
  /// One recorded start.
  struct Call {
    std::vector<std::string> argv;
    std::optional<std::string> stdinText;
  };
  StartResult start(const std::vector<std::string>& argv,
                    std::optional<std::string> stdinText = std::nullopt) override;
  bool onPath(std::string_view program) const override;

  /// Programs that onPath reports as installed.
  std::vector<std::string> installed;
  /// When set, every start fails with this reason (and is still recorded).
  std::optional<std::string> failWith;
  /// Every start, in order.
  std::vector<Call> calls;
};

}  // namespace tarn::sys
