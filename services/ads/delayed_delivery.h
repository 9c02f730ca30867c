#pragma once
// Hands callbacks to the main-thread poster after a delay: either counted by tick(now) (the
// deterministic mode for fixed-step runs) or by a worker thread on the real clock.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tarn::services {

/// Runs a function on the main thread (the engine's main-thread queue).
using Poster = std::function<void(std::function<void()>)>;
/// Receives one log line with its level (0 information, 1 warning, 2 error).
using LogSink = std::function<void(int level, std::string_view line)>;

/// How delays are counted.
enum class DeliveryMode { Ticked, WorkerThread };

/// Delayed hand-over of callbacks to a poster, in due order (ties keep their scheduling order).
class DelayedDelivery {
 public:
  DelayedDelivery(Poster poster, DeliveryMode mode);
  /// Stops the worker; callbacks not yet posted are dropped.
  ~DelayedDelivery();
  DelayedDelivery(const DelayedDelivery&) = delete;
  DelayedDelivery& operator=(const DelayedDelivery&) = delete;

  /// Posts `fn` after `seconds`; a negative delay means never.
  void after(double seconds, std::function<void()> fn);
  /// Advances the ticked clock to `nowSeconds` and posts what has come due.
  void tick(double nowSeconds);
  /// The ticked clock's last time.
  double now() const;
  /// Callbacks scheduled but not yet posted.
  size_t pending() const;
  DeliveryMode mode() const { return mode_; }

 private:
  struct Item {
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };
  std::vector<Item> takeDue(double now);
  void run();
  static double wallNow();

  Poster poster_;
  DeliveryMode mode_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Item> items_;
  uint64_t nextSeq_ = 0;
  double tickNow_ = 0.0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tarn::services
