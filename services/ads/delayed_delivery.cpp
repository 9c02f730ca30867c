/*
 * Keeps callbacks with their due times and passes them to the poster once the chosen clock gets
 * there. In ticked mode tick() moves the clock; otherwise a worker thread sleeps until the
 * earliest due time. One mutex guards the list, the clock and the stop flag, and is released
 * before the poster is called.
 */
#include "services/ads/delayed_delivery.h"

#include <algorithm>
#include <chrono>

namespace tarn::services {

DelayedDelivery::DelayedDelivery(Poster poster, DeliveryMode mode) : poster_(std::move(poster)), mode_(mode) {
  if (mode_ == DeliveryMode::WorkerThread) worker_ = std::thread([this] { run(); });
}

DelayedDelivery::~DelayedDelivery() {
  {
    // The flag changes under the lock, so the worker cannot miss the wake-up between testing it
    // and waiting. A batch it has already taken is still posted before join returns.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    items_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

double DelayedDelivery::wallNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DelayedDelivery::after(double seconds, std::function<void()> fn) {
  if (seconds < 0.0 || !fn) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Ticked delays count from the last tick: after tick(10), a delay of 2 is due at 12.
    const double base = mode_ == DeliveryMode::Ticked ? tickNow_ : wallNow();
    items_.push_back({base + seconds, nextSeq_++, std::move(fn)});
  }
  wake_.notify_all();
}

// The caller must hold mutex_. An item due exactly at now is taken.
std::vector<DelayedDelivery::Item> DelayedDelivery::takeDue(double now) {
  std::vector<Item> due;
  auto split = std::stable_partition(items_.begin(), items_.end(), [now](const Item& i) { return i.due > now; });
  std::move(split, items_.end(), std::back_inserter(due));
  items_.erase(split, items_.end());
  std::sort(due.begin(), due.end(), [](const Item& a, const Item& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  return due;
}

void DelayedDelivery::tick(double nowSeconds) {
  if (mode_ != DeliveryMode::Ticked) return;
  std::vector<Item> due;
  {
    std::lock_guard lock(mutex_);
    tickNow_ = std::max(tickNow_, nowSeconds);
    due = takeDue(tickNow_);
  }
  // Posted outside the lock: a poster that runs the call at once may schedule more.
  for (auto& item : due) poster_(std::move(item.fn));
}

double DelayedDelivery::now() const {
  std::lock_guard lock(mutex_);
  return tickNow_;
}

size_t DelayedDelivery::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

void DelayedDelivery::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (items_.empty()) {
      wake_.wait(lock);
      continue;
    }
    double earliest = items_.front().due;
    for (const auto& i : items_) earliest = std::min(earliest, i.due);
    const double now = wallNow();
    if (earliest > now) {
      // A newly added item may be due sooner, so each wake-up goes back to recompute the earliest
      // time.
      wake_.wait_for(lock, std::chrono::duration<double>(earliest - now));
      continue;
    }
    auto due = takeDue(now);
    lock.unlock();
    for (auto& item : due) poster_(std::move(item.fn));
    lock.lock();
  }
}

}  // namespace tarn::services
