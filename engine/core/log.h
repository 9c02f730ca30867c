#pragma once
// The process's console log. Thread-safe: worker threads may log too.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace tarn {

/// `text` made safe to print as one line: control characters (C0 but tab, DEL, C1) and bytes
/// that are not UTF-8 become `\xNN`, so outside text (remote values, settings, file names, URLs)
/// can neither move the cursor, colour the terminal nor start a line of its own.
std::string escapeForLog(std::string_view text);

struct LogLine {
  uint64_t seq = 0;
  LogLevel level = LogLevel::Info;
  std::string text;
  /// Also meant for the player: the window shows it as a short on-screen notice.
  bool notice = false;
};

/// Prints every line (unless echo is off) and keeps the recent ones for tests and scripts.
class Logger {
 public:
  static Logger& instance();

  void write(LogLevel level, std::string_view text);
  /// A line the player must see too (save failures, a damaged file set aside, a missing helper
  /// program): logged as usual and flagged so that a front end with a screen shows it.
  void notice(LogLevel level, std::string_view text);
  void programmingError(std::string_view text);

  /// Print lines to the console (stderr for warnings and errors, stdout otherwise).
  void setEcho(bool echo);
  /// Lines with seq >= from, oldest first (only the most recent ones are kept).
  std::vector<LogLine> since(uint64_t from) const;
  /// The seq that the next line will get.
  uint64_t nextSeq() const;
  uint64_t programmingErrors() const;
  uint64_t errorCount() const;
  /// Adds an observer called for every line (from the logging thread).
  int addSink(std::function<void(const LogLine&)> sink);
  void removeSink(int id);
  /// Forgets the kept lines and counters (tests).
  void reset();

 private:
  Logger() = default;
  void emit(LogLevel level, std::string_view text, bool notice);
  mutable std::mutex mu_;
  std::deque<LogLine> recent_;
  uint64_t next_ = 1;
  uint64_t programmingErrors_ = 0;
  uint64_t errors_ = 0;
  bool echo_ = true;
  int nextSink_ = 1;
  std::vector<std::pair<int, std::function<void(const LogLine&)>>> sinks_;
};

}  // namespace tarn
