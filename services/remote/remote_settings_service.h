#pragma once
// The remote settings service: fetches a values document from an http:// or file:// address on
// a worker thread, bounded by a connect time-out, a total time-out and a size limit; keeps the
// last good document in the cache folder and falls back to it (origin 1) or to the defaults
// (origin 0) when a fetch fails. Reports and values reach the game through the poster.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/remote_settings.h"
#include "services/remote/settings_values.h"

namespace tarn::remote {

/// Runs a function on the main thread.
using Poster = std::function<void(std::function<void()>)>;
/// Receives one log line with its level (0 information, 1 warning, 2 error).
using LogSink = std::function<void(int level, std::string_view line)>;

/// Name of the cached document inside the cache folder.
inline constexpr const char* kCacheFileName = "remote_settings.json";

/// The shipped default settings document (the source when none is given).
std::filesystem::path defaultSettingsFile();
/// `file://` address of defaultSettingsFile().
std::string defaultSourceUrl();

/// Configuration of the service.
struct RemoteServiceSettings {
  /// `http://host[:port]/path` or `file:///absolute/path`; empty: defaultSourceUrl().
  std::string sourceUrl;
  /// Folder of the cached document (the XDG cache folder); empty: no cache.
  std::filesystem::path cacheDir;
  double connectTimeout = 3.0;
  /// Bound on a whole fetch, connect to last byte.
  double totalTimeout = 10.0;
  size_t maxBodyBytes = 1 << 20;
  /// Known keys whose values must have these types.
  ValueSchema schema = gameSchema();
  /// Values of origin 0 (a JSON object text).
  std::string defaultsJson = "{}";
  /// Makes the services core fail to start with this message.
  std::optional<std::string> coreStartError;
};

/// A parsed source address.
struct SourceAddress {
  enum class Kind { Http, File } kind = Kind::File;
  std::string host;
  int port = 80;
  /// Request target for http, file path for file.
  std::string path;
};

/// `url` without the user name and password of its authority, for log lines and messages.
std::string urlForLog(std::string_view url);

/// Parses `url`; on error returns one line (which never shows a password). An http:// address's
/// #fragment is dropped: it is not part of the request.
std::optional<std::string> parseSourceUrl(std::string_view url, SourceAddress& out);

/// The service and its core. All calls on the main thread.
class RemoteSettingsService final : public RemoteSettings, public ServicesCore {
 public:
  RemoteSettingsService(RemoteServiceSettings settings, Poster poster, LogSink log = {});
  /// Cancels fetches in flight (their reports are dropped) and joins the workers.
  ~RemoteSettingsService() override;
  RemoteSettingsService(const RemoteSettingsService&) = delete;
  RemoteSettingsService& operator=(const RemoteSettingsService&) = delete;

  void start(std::function<void(std::optional<std::string> failure)> onDone) override;
  [[nodiscard]] FetchSubscription onFetchCompleted(std::function<void(const FetchReport&)> handler) override;
  void fetch(const UserAttributes& user, const AppAttributes& app) override;
  bool getBool(std::string_view key, bool missing) const override;
  float getFloat(std::string_view key, float missing) const override;
  std::string getString(std::string_view key, std::string_view missing) const override;

  /// Fetches started and not yet reported.
  int fetchesInFlight() const;
  /// The address fetched from.
  const std::string& sourceUrl() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tarn::remote
