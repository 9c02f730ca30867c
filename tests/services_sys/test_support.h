#pragma once
// Small helpers shared by the system service tests.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/system/log_sink.h"

#include <unistd.h>

namespace tarn::test {

/// A log sink that keeps every line.
struct LogCapture {
  std::mutex mutex;
  std::vector<std::pair<int, std::string>> lines;
  std::function<void(int, std::string_view)> sink() {
    return [this](int level, std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(level, std::string(line));
    };
  }
  std::size_t count(std::string_view part) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (auto& [level, line] : lines) n += line.find(part) != std::string::npos;
    return n;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return lines.size();
  }
  /// How many lines containing `part` are marked for the player's screen too.
  std::size_t notices(std::string_view part) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (auto& [level, line] : lines) n += sys::isNotice(level) && line.find(part) != std::string::npos;
    return n;
  }
};

/// A fresh folder removed again at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("tarn-sys-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Polls `done` for up to `limit`; true once it holds.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace tarn::test
