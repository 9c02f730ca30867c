#include "services/remote/remote_settings_service.h"

#include "engine/files/safe_file.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace tarn::remote {

// Prefers the first compiled-in path when that file exists; an error during the test counts as
// absent. The second path is returned without a check, so a missing file shows up only when it is
// fetched.
std::filesystem::path defaultSettingsFile() {
  std::filesystem::path source = TARN_REMOTE_DEFAULT_SETTINGS_SOURCE;
  std::error_code ec;
  if (std::filesystem::exists(source, ec)) return source;
  return TARN_REMOTE_DEFAULT_SETTINGS_INSTALLED;
}

std::string defaultSourceUrl() { return "file://" + defaultSettingsFile().string(); }

std::string urlForLog(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t from = scheme + 3;
  size_t end = url.find_first_of("/?#", from);
  std::string_view authority = url.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, from)) + std::string(url.substr(from + at + 1));
}

std::optional<std::string> parseSourceUrl(std::string_view url, SourceAddress& out) {
  // Never the user name and password: the line may end up in a log or a bug report.
  for (size_t i = 0; i < url.size(); ++i) {
    auto b = static_cast<unsigned char>(url[i]);
    if (b < 0x20 || b == 0x7F)
      return "remote settings: the address holds a control character at offset " + std::to_string(i);
  }
  const std::string shown = "'" + urlForLog(url) + "'";
  SourceAddress a;
  if (url.starts_with("file://")) {
    a.kind = SourceAddress::Kind::File;
    a.path = std::string(url.substr(7));
    if (a.path.starts_with("localhost/")) a.path.erase(0, 9);
    if (a.path.empty() || a.path.front() != '/') return "remote settings: " + shown + " is not a file:// address with an absolute path";
    out = std::move(a);
    return std::nullopt;
  }
  if (!url.starts_with("http://")) return "remote settings: " + shown + " is neither an http:// nor a file:// address";
  a.kind = SourceAddress::Kind::Http;
  // A space would end the request line early.
  if (url.find(' ') != std::string_view::npos) return "remote settings: " + shown + " holds a space (write it %20)";
  std::string_view rest = url.substr(7);
  // The fragment belongs to the reader of the page: it is never sent.
  rest = rest.substr(0, rest.find('#'));
  auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (a.path.front() == '?') a.path.insert(a.path.begin(), '/');
  if (authority.find('@') != std::string_view::npos) return "remote settings: " + shown + " carries a user name or password, which are not accepted";
  std::string_view portText;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return "remote settings: " + shown + " has a broken IPv6 address";
    a.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return "remote settings: " + shown + " has a broken port";
      portText = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (a.host.empty()) return "remote settings: " + shown + " has no host";
  if (!portText.empty() || authority.ends_with(":")) {
    int port = 0;
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || p != portText.data() + portText.size() || port < 1 || port > 65535) {
      return "remote settings: " + shown + " has a port outside 1..65535";
    }
    a.port = port;
  }
  out = std::move(a);
  return std::nullopt;
}

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the service and its workers so that the destructor can cut every fetch short.
struct CancelState {
  // Guards `cancelled` and also the `finished` and `timedOut` flags local to each running
  // fetchHttp(). Since all fetches wait on the same condition variable, a wake-up may be meant for
  // another one and each wait tests its own flags.
  std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
};

// Holds a body when ok is true and an error otherwise. The headers can be filled in both cases,
// for example with a 404 answer.
struct FetchOutcome {
  bool ok = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;
};

struct FetchResult {
  FetchReport report;
  SettingValues values;
};

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, size_t maxBytes, std::string& out) {
  std::string text;
  if (auto ec = files::readFile(path, maxBytes, text)) return files::readErrorText(path, ec, maxBytes);
  out = std::move(text);
  return std::nullopt;
}

std::string secondsText(double s) {
  std::ostringstream os;
  os << s << " s";
  return os.str();
}

FetchOutcome fetchHttp(const SourceAddress& addr, const RemoteServiceSettings& settings, CancelState& cancel) {
  FetchOutcome out;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.totalTimeout));
  // Splits seconds into whole seconds and microseconds: 2.5 becomes 2 and 500000.
  auto asTimeval = [](double s, time_t& sec, time_t& usec) {
    sec = static_cast<time_t>(s);
    usec = static_cast<time_t>((s - static_cast<double>(sec)) * 1e6);
  };
  time_t sec = 0, usec = 0;
  httplib::Client cli(addr.host, addr.port);
  // The smaller value is taken so that connecting alone cannot be allowed longer than the whole
  // fetch.
  asTimeval(std::min(settings.connectTimeout, settings.totalTimeout), sec, usec);
  cli.set_connection_timeout(sec, usec);
  asTimeval(settings.totalTimeout, sec, usec);
  cli.set_read_timeout(sec, usec);
  cli.set_write_timeout(sec, usec);
  cli.set_keep_alive(false);
  // A redirect is therefore not followed but reported as a failure, such as "the server answered
  // 302".
  cli.set_follow_location(false);

  // The client's read time-out is per read, so a server that drips bytes would never trip it:
  // a watchdog shuts the socket at the deadline, and keeps doing so until the request returns
  // in case it was between sockets when the deadline struck.
  bool finished = false;
  bool timedOut = false;
  std::thread watchdog([&] {
    std::unique_lock lock(cancel.mutex);
    cancel.wake.wait_until(lock, deadline, [&] { return cancel.cancelled || finished; });
    // Neither flag is set only when the wait ended at the deadline, so a cancelled fetch is not
    // reported as a time-out.
    if (!finished && !cancel.cancelled) timedOut = true;
    while (!finished) {
      // The mutex is released around stop() so that the request thread can set `finished` and the
      // destructor can set `cancelled` meanwhile.
      lock.unlock();
      cli.stop();
      lock.lock();
      cancel.wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; });
    }
  });

  std::string abortReason;
  auto res = cli.Get(
      addr.path, httplib::Headers{{"Accept", "application/json"}},
      [&](const httplib::Response& r) {
        const std::string length = r.get_header_value("Content-Length");
        unsigned long long n = 0;
        auto [p, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
        // Refuses a large answer before its body is read. A missing or unreadable length passes,
        // and the running count in the next callback catches it.
        if (!length.empty() && ec == std::errc() && n > settings.maxBodyBytes) {
          abortReason = "the answer is larger than " + std::to_string(settings.maxBodyBytes) + " bytes";
          return false;
        }
        return true;
      },
      [&](const char* data, size_t len) {
        if (Clock::now() >= deadline) {
          abortReason = "no complete answer within " + secondsText(settings.totalTimeout);
          return false;
        }
        // Counts the bytes received, since a chunked answer announces no length. With a limit of
        // 100 and 90 bytes held, a piece of 10 is taken and one of 11 ends the transfer.
        if (out.body.size() + len > settings.maxBodyBytes) {
          abortReason = "the answer is larger than " + std::to_string(settings.maxBodyBytes) + " bytes";
          return false;
        }
        out.body.append(data, len);
        return true;
      });
  bool wasCancelled = false;
  {
    std::lock_guard lock(cancel.mutex);
    // Set under the mutex and followed by a notification, so the watchdog cannot miss it between
    // testing and sleeping. The join has to come after this, because the watchdog loops until
    // `finished` is true.
    finished = true;
    wasCancelled = cancel.cancelled;
  }
  cancel.wake.notify_all();
  watchdog.join();

  // Cancelling, refusing a body and timing out all make the client report an error as well, so
  // these specific reasons are tested before the general one.
  if (wasCancelled) {
    out.error = "the fetch was cancelled";
  } else if (!abortReason.empty()) {
    out.error = abortReason;
  } else if (timedOut || Clock::now() >= deadline) {
    out.error = "no complete answer within " + secondsText(settings.totalTimeout);
  } else if (!res) {
    out.error = "cannot fetch from " + addr.host + ":" + std::to_string(addr.port) + ": " + httplib::to_string(res.error());
  } else {
    for (const auto& [k, v] : res->headers) out.headers.emplace_back(k, v);
    if (res->status != 200) {
      out.error = "the server answered " + std::to_string(res->status);
    } else {
      out.ok = true;
    }
  }
  // Drops partial bodies and error pages, so a body is passed on only with ok.
  if (!out.ok) out.body.clear();
  return out;
}

FetchOutcome fetchSource(const std::string& url, const RemoteServiceSettings& settings, CancelState& cancel) {
  SourceAddress addr;
  FetchOutcome out;
  if (auto err = parseSourceUrl(url, addr)) {
    out.error = *err;
    return out;
  }
  // The time-outs and the cancel state serve the HTTP path; a file read is limited by maxBodyBytes
  // alone.
  if (addr.kind == SourceAddress::Kind::Http) return fetchHttp(addr, settings, cancel);
  if (auto err = readBoundedFile(addr.path, settings.maxBodyBytes, out.body)) {
    out.error = *err;
    out.body.clear();
    return out;
  }
  out.ok = true;
  return out;
}

// Written beside the cache and renamed over it, so a reader never sees half a document.
std::optional<std::string> writeCache(const std::filesystem::path& dir, const std::string& body) {
  if (auto ec = files::replaceFile(dir / kCacheFileName, body))
    return "cannot write the settings cache in " + dir.string() + ": " + ec.message();
  return std::nullopt;
}

}  // namespace

struct RemoteSettingsService::Core : std::enable_shared_from_this<Core> {
  RemoteServiceSettings settings;
  std::string url;
  Poster poster;
  LogSink log;
  SettingValues defaults;
  SettingValues current;
  std::map<uint64_t, std::function<void(const FetchReport&)>> handlers;
  uint64_t nextHandler = 1;
  int inFlight = 0;
  std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
  struct Worker {
    std::thread thread;
    // Shared with the thread, which sets it as its last step, so that reapWorkers() can tell when
    // a join will not have to wait for a fetch.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers;

  void say(int level, const std::string& line) const {
    if (log) log(level, line);
  }

  // Joins and removes finished workers without waiting for the others. A std::thread destroyed
  // while joinable ends the program, so the join has to come before the erase.
  void reapWorkers() {
    std::erase_if(workers, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
  }

  void deliver(FetchResult result, const std::string& note) {
    // The count and the values are updated before the handlers run, so a handler that calls
    // fetchesInFlight() or a getter sees the state after this fetch. With overlapping fetches, the
    // result delivered last stays current.
    --inFlight;
    if (!note.empty()) say(1, note);
    current = std::move(result.values);
    // A handler may unregister itself or others while the report goes round.
    std::vector<uint64_t> ids;
    // Ids grow with each registration, so handlers run in the order they were added. One added
    // during the round is not in this list and waits for the next report.
    for (const auto& [id, h] : handlers) ids.push_back(id);
    for (uint64_t id : ids) {
      auto it = handlers.find(id);
      if (it != handlers.end()) {
        // A copy is called, because a handler that removes its own registration would otherwise
        // destroy the function while it runs.
        auto handler = it->second;
        handler(result.report);
      }
    }
  }
};

RemoteSettingsService::RemoteSettingsService(RemoteServiceSettings settings, Poster poster, LogSink log)
    : core_(std::make_shared<Core>()) {
  Core& c = *core_;
  c.settings = std::move(settings);
  c.url = c.settings.sourceUrl.empty() ? defaultSourceUrl() : c.settings.sourceUrl;
  c.poster = std::move(poster);
  c.log = std::move(log);
  // Unusable defaults are logged and emptied rather than stopping the service; the getters then
  // return the caller's `missing` value until a fetch brings settings.
  if (auto err = parseSettingsBody(c.settings.defaultsJson, c.settings.maxBodyBytes, c.settings.schema, c.defaults)) {
    c.say(2, "remote settings: the default values are unusable: " + *err);
    c.defaults.clear();
  }
  c.current = c.defaults;
  SourceAddress addr;
  // Only an early log line: the parsed address is thrown away, and each fetch parses the URL again
  // and falls back to the cache or the defaults if it is bad.
  if (auto err = parseSourceUrl(c.url, addr)) c.say(2, *err);
}

// The flag is set under the mutex so that a watchdog about to sleep still sees it. Each watchdog
// then closes its connection, which lets the joins finish before the deadline. Results still
// waiting in the poster are dropped, because their weak reference has expired by then.
RemoteSettingsService::~RemoteSettingsService() {
  {
    std::lock_guard lock(core_->cancel->mutex);
    core_->cancel->cancelled = true;
  }
  core_->cancel->wake.notify_all();
  for (auto& w : core_->workers) w.thread.join();
}

void RemoteSettingsService::start(std::function<void(std::optional<std::string>)> onDone) {
  Core& c = *core_;
  std::optional<std::string> failure = c.settings.coreStartError;
  if (!failure && !c.settings.cacheDir.empty()) {
    std::error_code ec;
    ec = files::createDirectories(c.settings.cacheDir);
    if (ec) failure = "cannot create the cache folder " + c.settings.cacheDir.string() + ": " + ec.message();
  }
  if (!onDone) return;
  c.poster([weak = c.weak_from_this(), cb = std::move(onDone), failure] {
    if (weak.lock()) cb(failure);
  });
}

FetchSubscription RemoteSettingsService::onFetchCompleted(std::function<void(const FetchReport&)> handler) {
  Core& c = *core_;
  if (!handler) return {};
  uint64_t id = c.nextHandler++;
  c.handlers.emplace(id, std::move(handler));
  // Holds the core weakly, so a subscription that ends after the service finds nothing to remove.
  // An empty handler gets an empty subscription and no id.
  return FetchSubscription([weak = c.weak_from_this(), id] {
    if (auto core = weak.lock()) core->handlers.erase(id);
  });
}

void RemoteSettingsService::fetch(const UserAttributes&, const AppAttributes&) {
  Core& c = *core_;
  c.reapWorkers();
  ++c.inFlight;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The worker sees only copies and the cancel state, never the core.
  c.workers.push_back({std::thread([settings = c.settings, url = c.url, defaults = c.defaults, cancel = c.cancel,
                                    poster = c.poster, weak = c.weak_from_this(), done] {
                         FetchOutcome fetched = fetchSource(url, settings, *cancel);
                         FetchResult result;
                         std::string note;
                         result.report.headers = std::move(fetched.headers);
                         if (fetched.ok) {
                           if (auto err = parseSettingsBody(fetched.body, settings.maxBodyBytes, settings.schema, result.values)) {
                             fetched.ok = false;
                             fetched.error = *err;
                           }
                         }
                         if (fetched.ok) {
                           result.report.origin = ConfigOrigin::Remote;
                           result.report.status = FetchStatus::Success;
                           result.report.body = std::move(fetched.body);
                           if (!settings.cacheDir.empty()) {
                             if (auto err = writeCache(settings.cacheDir, result.report.body)) note = "remote settings: " + *err;
                           }
                         } else {
                           result.report.status = FetchStatus::Failure;
                           result.report.error = fetched.error;
                           std::string cached;
                           SettingValues cachedValues;
                           bool haveCache = false;
                           if (!settings.cacheDir.empty()) {
                             auto path = settings.cacheDir / kCacheFileName;
                             std::error_code ec;
                             if (std::filesystem::exists(path, ec)) {
                               if (auto err = readBoundedFile(path, settings.maxBodyBytes, cached)) {
                                 note = "remote settings: the cache is unreadable: " + *err + "; ";
                               } else if (auto bad = parseSettingsBody(cached, settings.maxBodyBytes, settings.schema, cachedValues)) {
                                 note = "remote settings: the cache is damaged: " + *bad + "; ";
                               } else {
                                 haveCache = true;
                               }
                             }
                           }
                           if (haveCache) {
                             result.report.origin = ConfigOrigin::Cached;
                             result.report.body = std::move(cached);
                             result.values = std::move(cachedValues);
                           } else {
                             result.report.origin = ConfigOrigin::Default;
                             result.report.body = settings.defaultsJson;
                             result.values = defaults;
                           }
                           note += "remote settings: fetch from " + urlForLog(url) + " failed: " + fetched.error + "; using " +
                                   (haveCache ? "cached" : "default") + " values";
                         }
                         bool cancelled;
                         {
                           std::lock_guard lock(cancel->mutex);
                           cancelled = cancel->cancelled;
                         }
                         if (!cancelled) {
                           poster([weak, result = std::move(result), note = std::move(note)]() mutable {
                             if (auto core = weak.lock()) core->deliver(std::move(result), note);
                           });
                         }
                         done->store(true);
                       }),
                       done});
}

bool RemoteSettingsService::getBool(std::string_view key, bool missing) const {
  auto it = core_->current.find(key);
  if (it == core_->current.end()) return missing;
  // Types are not converted: a number or a string under this key gives `missing`, just like an
  // absent key.
  if (const bool* b = std::get_if<bool>(&it->second)) return *b;
  return missing;
}

float RemoteSettingsService::getFloat(std::string_view key, float missing) const {
  auto it = core_->current.find(key);
  if (it == core_->current.end()) return missing;
  // A number beyond the float range cannot be read as one (the conversion would be undefined).
  const double* d = std::get_if<double>(&it->second);
  // 1e39 is above the largest float, about 3.4e38, and gives `missing`. So does a NaN, since its
  // comparison is false.
  if (d && std::abs(*d) <= static_cast<double>(std::numeric_limits<float>::max())) return static_cast<float>(*d);
  return missing;
}

std::string RemoteSettingsService::getString(std::string_view key, std::string_view missing) const {
  auto it = core_->current.find(key);
  if (it == core_->current.end()) return std::string(missing);
  if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(missing);
}

// Counts from fetch() until the result is delivered, so a fetch whose worker has finished is still
// included while its result waits in the poster.
int RemoteSettingsService::fetchesInFlight() const { return core_->inFlight; }

const std::string& RemoteSettingsService::sourceUrl() const { return core_->url; }

}  // namespace tarn::remote
