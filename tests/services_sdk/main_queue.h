#pragma once
// A stand-in for the engine's main-thread queue: any thread posts, the test thread drains.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarn::testing {

class MainQueue {
 public:
  /// The poster handed to a service.
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(fn));
      }
      wake_.notify_all();
    };
  }

  /// Runs what has been posted so far; returns how many ran.
  int drain() {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(items_);
    }
    draining_ = true;
    for (auto& fn : batch) fn();
    draining_ = false;
    return static_cast<int>(batch.size());
  }

  /// True while drain() runs callbacks on the main thread: a callback checks this to prove it
  /// came through the poster.
  bool onMainThreadDrain() const { return draining_ && std::this_thread::get_id() == mainThread_; }

  /// Drains until `done` holds or `timeoutSeconds` of real time pass.
  template <class Pred>
  bool runUntil(Pred done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
      drain();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (std::chrono::steady_clock::now() >= deadline) return false;
      wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !items_.empty(); });
    }
  }

  size_t waiting() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> items_;
  bool draining_ = false;
  std::thread::id mainThread_ = std::this_thread::get_id();
};

/// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tarn_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tarn::testing
