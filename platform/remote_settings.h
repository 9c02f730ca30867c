#pragma once
// The remote settings service and its services core. Start-up completions and fetch reports are
// delivered on the main thread, never inside the call that asked for them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::remote {

/// Where the values of a fetch report came from.
enum class ConfigOrigin : int { Default = 0, Cached = 1, Remote = 2 };

/// Whether the fetch itself succeeded (the values are applied either way).
enum class FetchStatus : int { Success = 0, Failure = 1 };

/// What a finished fetch reports to its handlers.
struct FetchReport {
  ConfigOrigin origin = ConfigOrigin::Default;
  FetchStatus status = FetchStatus::Failure;
  /// The text of the values now in use (the fetched, cached or default document).
  std::string body;
  /// Response headers of an http fetch, grouped by name (empty for a file or when no answer came).
  std::vector<std::pair<std::string, std::string>> headers;
  /// Why the fetch failed; empty on success.
  std::string error;
};

/// User attributes that go with a fetch; the game sends them empty.
struct UserAttributes {};
/// App attributes that go with a fetch; the game sends them empty.
struct AppAttributes {};

/// The services core that must be started before the remote settings.
class ServicesCore {
 public:
  virtual ~ServicesCore() = default;
  /// Starts the core; `onDone` gets no message on success, or the failure's message.
  virtual void start(std::function<void(std::optional<std::string> failure)> onDone) = 0;
};

/// Keeps a fetch handler registered; dropping it unregisters the handler.
class FetchSubscription {
 public:
  FetchSubscription() = default;
  explicit FetchSubscription(std::function<void()> unregister) : unregister_(std::move(unregister)) {}
  FetchSubscription(FetchSubscription&& o) noexcept : unregister_(std::exchange(o.unregister_, {})) {}
  FetchSubscription& operator=(FetchSubscription&& o) noexcept {
    if (this != &o) {
      reset();
      unregister_ = std::exchange(o.unregister_, {});
    }
    return *this;
  }
  FetchSubscription(const FetchSubscription&) = delete;
  FetchSubscription& operator=(const FetchSubscription&) = delete;
  ~FetchSubscription() { reset(); }
  /// Unregisters now.
  void reset() {
    if (unregister_) std::exchange(unregister_, {})();
  }

 private:
  std::function<void()> unregister_;
};

/// The remote settings service.
class RemoteSettings {
 public:
  virtual ~RemoteSettings() = default;
  /// Registers a handler called once per finished fetch while the subscription lives.
  [[nodiscard]] virtual FetchSubscription onFetchCompleted(std::function<void(const FetchReport&)> handler) = 0;
  /// Starts a fetch; the result arrives only through the handlers.
  virtual void fetch(const UserAttributes& user, const AppAttributes& app) = 0;
  /// Current value of `key` as a bool; `missing` when absent or of another type.
  virtual bool getBool(std::string_view key, bool missing) const = 0;
  /// Current value of `key` as a float; `missing` when absent, not a number or beyond the float range.
  virtual float getFloat(std::string_view key, float missing) const = 0;
  /// Current value of `key` as a string; `missing` when absent or not a string.
  virtual std::string getString(std::string_view key, std::string_view missing) const = 0;
};

}  // namespace tarn::remote
