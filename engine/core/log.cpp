#include "engine/core/log.h"

#include <cstdio>

namespace tarn {

namespace {
constexpr size_t kKeptLines = 20000;
}

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

void Logger::write(LogLevel level, std::string_view text) { emit(level, text, false); }

void Logger::notice(LogLevel level, std::string_view text) { emit(level, text, true); }

void Logger::emit(LogLevel level, std::string_view text, bool notice) {
  std::vector<std::function<void(const LogLine&)>> sinks;
  LogLine line;
  {
    std::lock_guard lock(mu_);
    line = LogLine{next_++, level, std::string(text), notice};
    if (level == LogLevel::Error) ++errors_;
    recent_.push_back(line);
    if (recent_.size() > kKeptLines) recent_.pop_front();
    if (echo_) {
      switch (level) {
        case LogLevel::Info: std::fprintf(stdout, "%.*s\n", int(text.size()), text.data()); std::fflush(stdout); break;
        case LogLevel::Warning: std::fprintf(stderr, "warning: %.*s\n", int(text.size()), text.data()); break;
        case LogLevel::Error: std::fprintf(stderr, "error: %.*s\n", int(text.size()), text.data()); break;
      }
    }
    for (auto& [id, s] : sinks_) sinks.push_back(s);
  }
  for (auto& s : sinks) s(line);
}

void Logger::programmingError(std::string_view text) {
  {
    std::lock_guard lock(mu_);
    ++programmingErrors_;
  }
  write(LogLevel::Error, std::string("programming error: ") + std::string(text));
}

void Logger::setEcho(bool echo) {
  std::lock_guard lock(mu_);
  echo_ = echo;
}

std::vector<LogLine> Logger::since(uint64_t from) const {
  std::lock_guard lock(mu_);
  std::vector<LogLine> out;
  for (auto& l : recent_)
    if (l.seq >= from) out.push_back(l);
  return out;
}

uint64_t Logger::nextSeq() const {
  std::lock_guard lock(mu_);
  return next_;
}

uint64_t Logger::programmingErrors() const {
  std::lock_guard lock(mu_);
  return programmingErrors_;
}

uint64_t Logger::errorCount() const {
  std::lock_guard lock(mu_);
  return errors_;
}

int Logger::addSink(std::function<void(const LogLine&)> sink) {
  std::lock_guard lock(mu_);
  sinks_.emplace_back(nextSink_, std::move(sink));
  return nextSink_++;
}

void Logger::removeSink(int id) {
  std::lock_guard lock(mu_);
  std::erase_if(sinks_, [id](auto& p) { return p.first == id; });
}

void Logger::reset() {
  std::lock_guard lock(mu_);
  recent_.clear();
  programmingErrors_ = 0;
  errors_ = 0;
}

namespace Debug {
void Log(std::string_view m) { Logger::instance().write(LogLevel::Info, m); }
void LogWarning(std::string_view m) { Logger::instance().write(LogLevel::Warning, m); }
void LogError(std::string_view m) { Logger::instance().write(LogLevel::Error, m); }
}  // namespace Debug

void programmingError(std::string_view m) { Logger::instance().programmingError(m); }

}  // namespace tarn
