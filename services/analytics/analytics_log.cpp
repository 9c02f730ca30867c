#include "services/analytics/analytics_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/files/safe_file.h"

namespace tarn::analytics {

FileLineWriter::FileLineWriter(std::filesystem::path file) : file_(std::move(file)) {}

FileLineWriter::~FileLineWriter() { closeFile(); }

void FileLineWriter::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string FileLineWriter::append(std::string_view lines) {
  if (fd_ < 0) {
    std::error_code ec;
    if (file_.has_parent_path()) ec = files::createDirectories(file_.parent_path());
    if (!ec) ec = files::openForAppend(file_, fd_);
    if (ec) return "cannot open " + file_.string() + ": " + ec.message();
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    std::string why = std::strerror(errno);
    closeFile();
    return "cannot write " + file_.string() + ": " + why;
  }
  std::size_t done = 0;
  while (done < lines.size()) {
    ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    std::string why = n < 0 ? std::strerror(errno) : "nothing written";
    // Cut a half-written line off again, so that the file stays one JSON object per line.
    if (done > 0 && ::ftruncate(fd_, st.st_size) != 0) {
      // Nothing more we can do; the next good write starts on a fresh line anyway.
    }
    closeFile();
    return "cannot write " + file_.string() + ": " + why;
  }
  return {};
}

AnalyticsLog::AnalyticsLog(const std::filesystem::path& folder, LogSink log)
    : AnalyticsLog(std::make_unique<FileLineWriter>(folder / "analytics.jsonl"), std::move(log)) {}

AnalyticsLog::AnalyticsLog(std::unique_ptr<LineWriter> writer, LogSink log, WallClock clock)
    : writer_(std::move(writer)), log_(std::move(log)), clock_(std::move(clock)) {}

std::string AnalyticsLog::isoTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  long frac = static_cast<long>(ms % 1000);
  if (frac < 0) {
    frac += 1000;
    --secs;
  }
  std::tm tm {};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  return buf;
}

std::string AnalyticsLog::formatLine(const Event& event) {
  nlohmann::ordered_json j;
  j["event"] = event.name;
  j["time"] = event.time;
  j["seq"] = event.seq;
  // Invalid UTF-8 becomes U+FFFD instead of an exception; control characters are escaped.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::size_t AnalyticsLog::count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& e : events_) n += e.name == name;
  return n;
}

void AnalyticsLog::logEvent(std::string_view name) {
  Event event{std::string(name), isoTime(clock_()), nextSeq_++};
  pending_.push_back(formatLine(event));
  events_.push_back(std::move(event));
  if (pending_.size() > kMaxPendingLines) {
    pending_.pop_front();
    ++dropped_;
  }
  flush();
}

void AnalyticsLog::flush() {
  if (!writer_ || pending_.empty()) return;
  // Line by line, oldest first, so that a failing log costs one attempt per event.
  while (!pending_.empty()) {
    std::string error = writer_->append(pending_.front());
    if (!error.empty()) {
      // Once per outage: the game goes on, the lines wait in memory for the next try.
      if (!failing_ && log_) log_(2, "Analytics: " + error + "; events are kept until the log can be written");
      failing_ = true;
      return;
    }
    pending_.pop_front();
  }
  if (failing_ && log_) {
    std::string line = "Analytics: writing the log again";
    if (dropped_ > 0) line += " (" + std::to_string(dropped_) + " events lost while it could not be written)";
    log_(0, line);
  }
  failing_ = false;
  dropped_ = 0;
}

}  // namespace tarn::analytics
