#pragma once
// How the system services report: a log sink and a poster onto the main thread, both handed in
// by whoever owns the engine, so these services stay free of it.
#include <functional>
#include <string_view>

namespace tarn::sys {

/// Receives one log line with its level (see LogLevel).
using LogSink = std::function<void(int level, std::string_view line)>;
/// Runs a task later on the main thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

/// Levels of a LogSink line.
struct LogLevel {
  static constexpr int Info = 0;
  static constexpr int Warning = 1;
  static constexpr int Error = 2;
  /// Added to a level: the player must see the line too (a missing helper program), so a front
  /// end with a screen shows it as a notice.
  static constexpr int Notice = 8;
};

/// The level of a line without the notice mark.
inline int baseLevel(int level) { return level & ~LogLevel::Notice; }
inline bool isNotice(int level) { return (level & LogLevel::Notice) != 0; }

/// Sends a line to `sink` when there is one.
inline void emit(const LogSink& sink, int level, std::string_view line) {
  if (sink) sink(level, line);
}

}  // namespace tarn::sys
