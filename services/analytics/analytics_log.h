#pragma once
// The analytics log: one JSON object per line in analytics.jsonl of the state folder, and the
// same events kept in memory for the headless runner.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"

namespace tarn::analytics {

/// Receives one log line with its level (0 info, 1 warning, 2 error).
using LogSink = std::function<void(int level, std::string_view line)>;

/// Where the lines go. Each call appends whole lines or nothing.
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  /// Appends `lines` (whole lines, each ending in a line feed) and flushes; empty on success,
  /// else why not.
  virtual std::string append(std::string_view lines) = 0;
};

/// Appends to a file, (re)opening it as needed so that writing resumes once it can.
class FileLineWriter : public LineWriter {
 public:
  explicit FileLineWriter(std::filesystem::path file);
  ~FileLineWriter() override;
  FileLineWriter(const FileLineWriter&) = delete;
  FileLineWriter& operator=(const FileLineWriter&) = delete;
  std::string append(std::string_view lines) override;
  const std::filesystem::path& path() const { return file_; }

 private:
  void closeFile();
  std::filesystem::path file_;
  int fd_ = -1;
};

/// One logged event.
struct Event {
  std::string name;
  std::string time;  ///< ISO 8601 UTC with milliseconds
  std::uint64_t seq = 0;
};

/// The analytics service of the desktop and the headless runner.
class AnalyticsLog : public Analytics {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::size_t kMaxPendingLines = 4096;

  /// Logs to `folder`/analytics.jsonl; the folder is made when it is missing.
  AnalyticsLog(const std::filesystem::path& folder, LogSink log);
  /// Logs through `writer` (tests inject failing ones).
  AnalyticsLog(std::unique_ptr<LineWriter> writer, LogSink log,
               WallClock clock = [] { return std::chrono::system_clock::now(); });

  void logEvent(std::string_view name) override;

  /// Every event of this run, in order.
  const std::vector<Event>& events() const { return events_; }
  /// How many events of this run carry `name`.
  std::size_t count(std::string_view name) const;
  /// Lines not yet written because the log could not be written.
  std::size_t pendingLines() const { return pending_.size(); }

  /// The JSON line of one event, with its line feed; any bytes of the name are safe.
  static std::string formatLine(const Event& event);
  /// `t` as ISO 8601 UTC with milliseconds, e.g. "2026-12-27T11:43:12.345Z".
  static std::string isoTime(std::chrono::system_clock::time_point t);

 private:
  void flush();

  std::unique_ptr<LineWriter> writer_;
  LogSink log_;
  WallClock clock_;
  std::vector<Event> events_;
  std::deque<std::string> pending_;
  std::uint64_t nextSeq_ = 1;
  std::size_t dropped_ = 0;
  bool failing_ = false;
};

}  // namespace tarn::analytics
