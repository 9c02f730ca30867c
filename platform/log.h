#pragma once
// The console log: one line per message, with a level. The game's lines are printed letter for
// letter so that tests and scripts can match them.
#include <string_view>

namespace tarn {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

namespace Debug {
/// An ordinary console line.
void Log(std::string_view message);
/// A warning line.
void LogWarning(std::string_view message);
/// An error line (runtime failure, not a programming error).
void LogError(std::string_view message);
}  // namespace Debug

/// A broken invariant in game or engine code: logged loudly and counted, so tests and the
/// headless runner fail on it.
void programmingError(std::string_view message);

}  // namespace tarn
