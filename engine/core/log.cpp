#include "engine/core/log.h"

#include <cstdio>

namespace tarn {

namespace {
constexpr size_t kKeptLines = 20000;

// Length of the well-formed UTF-8 sequence at s[i] that is not a C1 control, or 0.
size_t printableSequence(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  unsigned char c = byte(i + 1);
  if (b == 0xC2 && c < 0xA0) return 0;              // U+0080..U+009F
  if (b == 0xE0 && c < 0xA0) return 0;              // overlong
  if (b == 0xED && c >= 0xA0) return 0;             // surrogates
  if (b == 0xF0 && c < 0x90) return 0;              // overlong
  if (b == 0xF4 && c >= 0x90) return 0;             // beyond U+10FFFF
  return n;
}
}  // namespace

std::string escapeForLog(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += char(b);
      ++i;
    } else if (b == '\t') {
      out += '\t';
      ++i;
    } else if (size_t n = b >= 0x80 ? printableSequence(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      ++i;
    }
  }
  return out;
}

Logger& Logger::instance() {
  static Logger logger;
  return logger;
}

void Logger::write(LogLevel level, std::string_view text) { emit(level, text, false); }

void Logger::notice(LogLevel level, std::string_view text) { emit(level, text, true); }

void Logger::emit(LogLevel level, std::string_view raw, bool notice) {
  // Every line passes here, so no caller can print a control character by forgetting to escape.
  const std::string safe = escapeForLog(raw);
  const std::string_view text = safe;
  std::vector<std::function<void(const LogLine&)>> sinks;
  LogLine line;
  {
    std::lock_guard lock(mu_);
    line = LogLine{next_++, level, safe, notice};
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

// The lock ends before write takes it again. The line also counts in errors_, as it is written at
// Error level.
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

// next_ is left alone, so a seq taken from nextSeq before a reset still works with since
// afterwards.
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
