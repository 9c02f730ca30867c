#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/remote/remote_settings_service.h"
#include "tests/services_sdk/main_queue.h"

namespace tarn::remote {
namespace {

using tarn::testing::MainQueue;
using tarn::testing::TempDir;
using Clock = std::chrono::steady_clock;

// Reads in binary mode so that the cache can be compared byte for byte. A file that cannot be
// opened gives an empty string.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

std::string fileUrl(const std::filesystem::path& p) { return "file://" + p.string(); }

const char* kGoodBody = R"({"InGameAd": true, "InGameAdInterval": 45.5, "InterAdinterval": true, "someKey": "remote"})";

struct BodyCase {
  const char* name;
  std::string body;
  bool valid;
  const char* errorPart;
};

class SettingsBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(SettingsBodyTest, DocumentsAreCheckedBeforeUse) {
  const BodyCase& c = GetParam();
  // One entry is present beforehand, so a document that is applied in part and then rejected would
  // show up as a changed size.
  SettingValues values{{"kept", true}};
  auto err = parseSettingsBody(c.body, 64, gameSchema(), values);
  EXPECT_EQ(!err, c.valid) << (err ? *err : "valid");
  if (err) {
    EXPECT_NE(err->find(c.errorPart), std::string::npos) << *err;
    EXPECT_EQ(values.size(), 1u) << "a rejected document changes nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SettingsBodyTest,
    ::testing::Values(BodyCase{"Good", R"({"InGameAd": false, "InGameAdInterval": 60})", true, ""},
                      BodyCase{"UnknownScalarKeysAreFine", R"({"Other": "x"})", true, ""},
                      BodyCase{"Empty", "", false, "not valid JSON"},
                      BodyCase{"Truncated", R"({"InGameAd": tr)", false, "not valid JSON"},
                      BodyCase{"Array", "[true]", false, "not a JSON object"},
                      BodyCase{"Nested", R"({"InGameAd": {"on": true}})", false, "not a bool, number or string"},
                      BodyCase{"WrongTypeBool", R"({"InGameAd": "yes"})", false, "'InGameAd' is not a bool"},
                      BodyCase{"WrongTypeNumber", R"({"InGameAdInterval": "60"})", false, "is not a number"},
                      BodyCase{"WrongTypeString", R"({"someKey": 3})", false, "is not a string"},
                      BodyCase{"Oversized", std::string(65, ' '), false, "larger than 64 bytes"},
                      BodyCase{"NulThenGarbage", std::string("{\"InGameAd\": true}\0{]", 21), false, "NUL byte at offset 18"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceUrl, AddressesAreParsedOrRefusedInOneLine) {
  SourceAddress a;
  ASSERT_FALSE(parseSourceUrl("http://127.0.0.1:8080/config?v=2", a));
  EXPECT_EQ(a.kind, SourceAddress::Kind::Http);
  EXPECT_EQ(a.host, "127.0.0.1");
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.path, "/config?v=2");
  ASSERT_FALSE(parseSourceUrl("http://localhost", a));
  EXPECT_EQ(a.port, 80);
  EXPECT_EQ(a.path, "/");
  ASSERT_FALSE(parseSourceUrl("http://[::1]:9000/x", a));
  EXPECT_EQ(a.host, "::1");
  EXPECT_EQ(a.port, 9000);
  ASSERT_FALSE(parseSourceUrl("file:///tmp/settings.json", a));
  EXPECT_EQ(a.kind, SourceAddress::Kind::File);
  EXPECT_EQ(a.path, "/tmp/settings.json");
  // The fragment stays with the reader; the query goes to the server.
  ASSERT_FALSE(parseSourceUrl("http://h/config?v=2#top", a));
  EXPECT_EQ(a.path, "/config?v=2");
  ASSERT_FALSE(parseSourceUrl("http://h:81#top", a));
  EXPECT_EQ(a.host, "h");
  EXPECT_EQ(a.port, 81);
  EXPECT_EQ(a.path, "/");
  for (const char* bad : {"https://example.invalid/", "ftp://x", "file://relative.json", "http://:80/", "http://h:0/",
                          "http://h:99999/", "http://h:12ab/", "http://user:pw@h/", "", "http://h/a b",
                          "http://h/x\r\nHost: other", "file:///tmp/a\x1b[2J.json"}) {
    auto err = parseSourceUrl(bad, a);
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(err->find('\n'), std::string::npos);
  }
}

TEST(SourceUrl, MessagesNeverShowAPassword) {
  struct Case {
    const char *url, *shown;
  } cases[] = {
      {"http://user:secret@h:8080/p?q#f", "http://h:8080/p?q#f"},
      {"ftp://user:secret@h/", "ftp://h/"},
      {"http://a@b:secret@h/x@y", "http://h/x@y"},
      {"http://h/p?u=a@b", "http://h/p?u=a@b"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlForLog(c.url), c.shown);
    SourceAddress a;
    if (auto err = parseSourceUrl(c.url, a)) {
      EXPECT_EQ(err->find("secret"), std::string::npos) << *err;
    }
  }
}

// Runs a service against a poster that the test drains, recording every report.
class RemoteTest : public ::testing::Test {
 protected:
  std::unique_ptr<RemoteSettingsService> make(std::string url, double totalTimeout = 1.0) {
    RemoteServiceSettings s;
    s.sourceUrl = std::move(url);
    s.cacheDir = cacheDir.path();
    s.connectTimeout = 0.5;
    s.totalTimeout = totalTimeout;
    return make(std::move(s));
  }
  std::unique_ptr<RemoteSettingsService> make(RemoteServiceSettings s) {
    auto svc = std::make_unique<RemoteSettingsService>(std::move(s), queue.poster(), [this](int level, std::string_view line) {
      logs.push_back(std::to_string(level) + " " + std::string(line));
    });
    // Assigning replaces the previous subscription, so reports holds what the most recently built
    // service delivers. The subscription is a fixture member and outlives a service kept in a
    // test's local variable.
    subscription = svc->onFetchCompleted([this](const FetchReport& r) {
      EXPECT_TRUE(queue.onMainThreadDrain()) << "a report came outside the poster";
      reports.push_back(r);
    });
    return svc;
  }

  // Fetches once and waits for the report; returns the seconds it took.
  double fetchOnce(RemoteSettingsService& svc) {
    const size_t before = reports.size();
    auto t0 = Clock::now();
    svc.fetch({}, {});
    EXPECT_EQ(reports.size(), before) << "reported inside the call";
    EXPECT_TRUE(queue.runUntil([&] { return reports.size() > before; }, 15.0));
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    // The wait stops once a report is in, so a second one queued behind it for the same fetch
    // would show up only in this drain.
    queue.drain();
    EXPECT_EQ(reports.size(), before + 1) << "one report per fetch";
    return took;
  }

  MainQueue queue;
  TempDir cacheDir{"remote_cache"};
  TempDir files{"remote_files"};
  // Adding a report may move the others, so a reference to reports.back() holds only until the
  // next fetch delivers.
  std::vector<FetchReport> reports;
  std::vector<std::string> logs;
  FetchSubscription subscription;
};

TEST_F(RemoteTest, OriginsFollowTheFetchAndTheCache) {
  const auto good = files.path() / "good.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // fetch reads it.
  std::ofstream(good) << kGoodBody;

  // No cache and a failing source: the defaults (here none), so every read is its missing value.
  auto svc = make(fileUrl(files.path() / "absent.json"));
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Default);
  EXPECT_EQ(reports.back().status, FetchStatus::Failure);
  EXPECT_FALSE(reports.back().error.empty());
  EXPECT_FALSE(svc->getBool("InGameAd", false));
  EXPECT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 0.0f);
  EXPECT_EQ(svc->getString("someKey", "defaultValue"), "defaultValue");

  // A good source: remote values, cached.
  svc = make(fileUrl(good));
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Remote);
  EXPECT_EQ(reports.back().status, FetchStatus::Success);
  EXPECT_EQ(reports.back().body, kGoodBody);
  EXPECT_TRUE(svc->getBool("InGameAd", false));
  EXPECT_FLOAT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 45.5f);
  EXPECT_TRUE(svc->getBool("InterAdinterval", false));
  EXPECT_EQ(svc->getString("someKey", "defaultValue"), "remote");
  EXPECT_EQ(readText(cacheDir.path() / kCacheFileName), kGoodBody);

  // The source breaks: the cached values, origin 1.
  std::ofstream(good, std::ios::trunc) << R"({"InGameAd": "yes")";
  // A new service starts without the values of the earlier fetch, so what it reads below must have
  // come from the cache file.
  svc = make(fileUrl(good));
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Cached);
  // Status tells how the fetch went and origin where the values in use came from, so a failure can
  // still come with good values.
  EXPECT_EQ(reports.back().status, FetchStatus::Failure);
  EXPECT_TRUE(svc->getBool("InGameAd", false));
  EXPECT_EQ(svc->getString("someKey", "defaultValue"), "remote");
  EXPECT_EQ(readText(cacheDir.path() / kCacheFileName), kGoodBody);
}

TEST_F(RemoteTest, ReadsOfAnotherTypeGiveTheMissingValue) {
  const auto file = files.path() / "s.json";
  // 1e300 is a valid JSON number but far above the largest float, about 3.4e38, so the read of
  // Huge must give its fallback 7 instead of infinity.
  std::ofstream(file) << R"({"InGameAd": true, "Count": 3, "Name": "x", "Huge": 1e300})";
  auto svc = make(fileUrl(file));
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Remote);
  EXPECT_EQ(svc->getFloat("InGameAd", -1.0f), -1.0f);
  EXPECT_EQ(svc->getString("Count", "none"), "none");
  EXPECT_FALSE(svc->getBool("Name", false));
  EXPECT_EQ(svc->getFloat("Count", 0.0f), 3.0f);
  EXPECT_EQ(svc->getFloat("Huge", 7.0f), 7.0f);
}

TEST_F(RemoteTest, ShippedDefaultsTurnThePopUpsOnEverySixtySeconds) {
  ASSERT_TRUE(std::filesystem::exists(defaultSettingsFile())) << defaultSettingsFile();
  // With no URL given, the service takes defaultSourceUrl(). The report must then say Remote and
  // not Default, because these values arrive through an ordinary fetch.
  auto svc = make(std::string());
  EXPECT_EQ(svc->sourceUrl(), defaultSourceUrl());
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Remote) << reports.back().error;
  EXPECT_TRUE(svc->getBool("InGameAd", false));
  EXPECT_FLOAT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 60.0f);
}

TEST_F(RemoteTest, DamagedCacheFallsBackToTheDefaultsWithAWarning) {
  std::ofstream(cacheDir.path() / kCacheFileName) << "{\"InGameAd\": tru";
  RemoteServiceSettings s;
  s.sourceUrl = fileUrl(files.path() / "absent.json");
  s.cacheDir = cacheDir.path();
  // The source and the cache both fail, which leaves these defaults. No other document here holds
  // 80, so the value identifies them.
  s.defaultsJson = R"({"InGameAdInterval": 80})";
  auto svc = make(s);
  fetchOnce(*svc);
  ASSERT_EQ(reports.back().origin, ConfigOrigin::Default);
  EXPECT_FLOAT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 80.0f);
  ASSERT_FALSE(logs.empty());
  EXPECT_NE(logs.back().find("the cache is damaged"), std::string::npos) << logs.back();
}

TEST_F(RemoteTest, ALinkOrAFifoAtTheCacheIsNeitherFollowedNorAwaited) {
  const auto good = files.path() / "good.json";
  std::ofstream(good) << kGoodBody;
  const auto victim = files.path() / "victim";
  std::ofstream(victim) << R"({"InGameAd": false})";
  const auto cache = cacheDir.path() / kCacheFileName;
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "fifo" : "link");
    logs.clear();
    if (fifo) {
      ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(victim, cache);
    }
    // Reading it as the cache of a failing source: not used, and said why.
    auto svc = make(fileUrl(files.path() / "absent.json"));
    fetchOnce(*svc);
    EXPECT_EQ(reports.back().origin, ConfigOrigin::Default);
    ASSERT_FALSE(logs.empty());
    EXPECT_NE(logs.back().find("the cache is unreadable"), std::string::npos) << logs.back();
    // A good fetch uses its values but does not write them through the planted thing.
    svc = make(fileUrl(good));
    fetchOnce(*svc);
    EXPECT_EQ(reports.back().origin, ConfigOrigin::Remote);
    EXPECT_TRUE(svc->getBool("InGameAd", false));
    EXPECT_EQ(readText(victim), R"({"InGameAd": false})");
    EXPECT_EQ(std::filesystem::symlink_status(cache).type(),
              fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
    std::filesystem::remove(cache);
  }
  // Nothing but the cache itself is left in its folder, and it is private.
  auto svc = make(fileUrl(good));
  fetchOnce(*svc);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cacheDir.path()), std::filesystem::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RemoteTest, OversizedFileIsRefused) {
  const auto file = files.path() / "huge.json";
  {
    std::ofstream out(file);
    // 2 << 20 is 2,097,152, so the file is a little over 2 MiB. It is well-formed and someKey is a
    // string, which leaves size as the ground for refusing it.
    out << "{\"someKey\": \"" << std::string(2 << 20, 'x') << "\"}";
  }
  auto svc = make(fileUrl(file));
  fetchOnce(*svc);
  EXPECT_EQ(reports.back().origin, ConfigOrigin::Default);
  EXPECT_NE(reports.back().error.find("larger than"), std::string::npos) << reports.back().error;
}

TEST_F(RemoteTest, ServicesCoreStartsOrFailsWithAMessageThroughThePoster) {
  // Declared before the services so that it outlives them, as their start callbacks refer to it.
  // An entry without a value means that the start succeeded.
  std::vector<std::optional<std::string>> results;
  auto svc = make(fileUrl(files.path() / "x.json"));
  svc->start([&](std::optional<std::string> failure) {
    EXPECT_TRUE(queue.onMainThreadDrain());
    results.push_back(failure);
  });
  EXPECT_TRUE(results.empty());
  queue.drain();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]);

  RemoteServiceSettings s;
  s.coreStartError = "The services core is unavailable.";
  auto failing = make(s);
  failing->start([&](std::optional<std::string> failure) { results.push_back(failure); });
  queue.drain();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], "The services core is unavailable.");

  // A cache folder that cannot be made (its parent is a file) fails the start too.
  std::ofstream(files.path() / "plain") << "x";
  // Clears coreStartError, which could otherwise hide the failure of the cache folder.
  s = {};
  s.cacheDir = files.path() / "plain" / "cache";
  auto noCache = make(s);
  noCache->start([&](std::optional<std::string> failure) { results.push_back(failure); });
  queue.drain();
  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[2]);
  EXPECT_NE(results[2]->find("cache folder"), std::string::npos);
}

TEST_F(RemoteTest, DroppedSubscriptionGetsNoMoreReports) {
  const auto file = files.path() / "s.json";
  std::ofstream(file) << kGoodBody;
  auto svc = make(fileUrl(file));
  int second = 0;
  // A second subscriber next to the fixture's own: once dropped it stays at 1, while reports goes
  // on to 2.
  auto other = svc->onFetchCompleted([&](const FetchReport&) { ++second; });
  fetchOnce(*svc);
  EXPECT_EQ(second, 1);
  other.reset();
  fetchOnce(*svc);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(reports.size(), 2u);
}

// A loopback server with one route per way a settings server can misbehave.
class RemoteServerTest : public RemoteTest {
 protected:
  void SetUp() override {
    server.Get("/good", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kGoodBody, "application/json");
      res.set_header("X-Settings-Version", "7");
    });
    server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      waitForStop(std::chrono::seconds(20));
      res.set_content(kGoodBody, "application/json");
    });
    server.Get("/drip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
        if (offset >= 30 || waitForStop(std::chrono::seconds(1))) return false;
        sink.write(&kGoodBody[offset], 1);
        return true;
      });
    });
    server.Get("/seen", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(stopMutex);
      seenTarget = req.target;
      res.set_content(kGoodBody, "application/json");
    });
    server.Get("/error500", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(kGoodBody, "application/json");
    });
    server.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"InGameAd": false, "InGameAdInt)", "application/json");
    });
    server.Get("/wrongtypes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"InGameAd": "no", "InGameAdInterval": "soon"})", "application/json");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"someKey\": \"" + std::string(10 << 20, 'x') + "\"}", "application/json");
    });
    server.Get("/bigchunked", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink& sink) {
        if (offset >= (10u << 20) || stopping.load()) return false;
        static const std::string block(64 << 10, ' ');
        return sink.write(block.data(), block.size());
      });
    });
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    ASSERT_TRUE(queue.runUntil([this] { return server.is_running(); }, 5.0));
  }

  void TearDown() override {
    {
      // The flag is set under the mutex so that a handler between its check and its sleep cannot
      // miss the wake-up. This must come before the join, or a /hang handler could hold up the
      // server's shutdown for as long as 20 seconds.
      std::lock_guard lock(stopMutex);
      stopping = true;
    }
    stopWake.notify_all();
    server.stop();
    if (thread.joinable()) thread.join();
  }

  // Returns true once the test is ending.
  bool waitForStop(std::chrono::milliseconds upTo) {
    std::unique_lock lock(stopMutex);
    // The predicate makes this return at once when stopping is already set, ignore spurious
    // wake-ups, and give false when the time runs out.
    return stopWake.wait_for(lock, upTo, [this] { return stopping.load(); });
  }

  std::string url(const char* route) { return "http://127.0.0.1:" + std::to_string(port) + route; }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex stopMutex;
  std::condition_variable stopWake;
  std::atomic<bool> stopping{false};
  std::string seenTarget;  // guarded by stopMutex
};

TEST_F(RemoteServerTest, GoodAnswerIsUsedAndCachedWithItsHeaders) {
  auto svc = make(url("/good"));
  fetchOnce(*svc);
  const FetchReport& r = reports.back();
  ASSERT_EQ(r.origin, ConfigOrigin::Remote) << r.error;
  EXPECT_EQ(r.status, FetchStatus::Success);
  EXPECT_EQ(r.body, kGoodBody);
  bool sawVersion = false;
  for (const auto& [k, v] : r.headers) sawVersion |= (k == "X-Settings-Version" && v == "7");
  EXPECT_TRUE(sawVersion);
  EXPECT_FLOAT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 45.5f);
  EXPECT_EQ(readText(cacheDir.path() / kCacheFileName), kGoodBody);
}

TEST_F(RemoteServerTest, TheFragmentIsNotSent) {
  auto svc = make(url("/seen?v=1#private-note"));
  fetchOnce(*svc);
  EXPECT_EQ(reports.back().origin, ConfigOrigin::Remote) << reports.back().error;
  std::lock_guard lock(stopMutex);
  EXPECT_EQ(seenTarget, "/seen?v=1");
}

TEST_F(RemoteServerTest, MisbehavingServersEndWithinTheTimeOutAndKeepTheCachedValues) {
  {
    // Fills the cache that the failing services below must fall back to. Without it they would
    // have no cached values to report.
    auto seed = make(url("/good"));
    fetchOnce(*seed);
    ASSERT_EQ(reports.back().origin, ConfigOrigin::Remote);
  }
  const double timeout = 1.0;
  const std::pair<const char*, const char*> cases[] = {
      {"/hang", "no complete answer within"},     {"/drip", "no complete answer within"},
      {"/error500", "answered 500"},              {"/truncated", "not valid JSON"},
      {"/wrongtypes", "'InGameAd' is not a bool"}, {"/big", "larger than"},
      {"/bigchunked", "larger than"},             {"/missing", "answered 404"}};
  for (const auto& [route, why] : cases) {
    SCOPED_TRACE(route);
    auto svc = make(url(route), timeout);
    double took = fetchOnce(*svc);
    EXPECT_LE(took, timeout * 1.1);
    const FetchReport& r = reports.back();
    EXPECT_EQ(r.origin, ConfigOrigin::Cached);
    EXPECT_EQ(r.status, FetchStatus::Failure);
    EXPECT_NE(r.error.find(why), std::string::npos) << r.error;
    // The report carries the cached body, not what the server sent. InGameAd is false in
    // /truncated, so a partly applied answer would show in the read below.
    EXPECT_EQ(r.body, kGoodBody);
    EXPECT_TRUE(svc->getBool("InGameAd", false));
    EXPECT_FLOAT_EQ(svc->getFloat("InGameAdInterval", 0.0f), 45.5f);
    EXPECT_EQ(readText(cacheDir.path() / kCacheFileName), kGoodBody);
  }
}

TEST_F(RemoteServerTest, NothingListeningFailsFast) {
  // Take a port, then close it, so that nothing listens there.
  int closedPort = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    // sin_port stays 0, so the system picks a free port; getsockname then gives it in network byte
    // order, hence ntohs.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    closedPort = ntohs(addr.sin_port);
    ::close(fd);
  }
  auto svc = make("http://127.0.0.1:" + std::to_string(closedPort) + "/good");
  double took = fetchOnce(*svc);
  // make sets a connect time-out of 0.5 seconds, so a shorter time shows that the refusal ended
  // the fetch.
  EXPECT_LT(took, 0.5) << "a refused connection needs no time-out";
  EXPECT_EQ(reports.back().origin, ConfigOrigin::Default);
  EXPECT_NE(reports.back().error.find("cannot fetch"), std::string::npos) << reports.back().error;
}

TEST_F(RemoteServerTest, DestroyingTheServiceCutsAFetchShortAndDropsItsReport) {
  auto svc = make(url("/hang"), 10.0);
  svc->fetch({}, {});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = Clock::now();
  svc.reset();
  // Far below both the 10 second limit of the fetch and the 20 seconds of /hang, so the destructor
  // must break the request off.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
  queue.drain();
  EXPECT_TRUE(reports.empty());
}

TEST_F(RemoteServerTest, ConcurrentFetchesEachReportOnce) {
  auto svc = make(url("/good"));
  for (int i = 0; i < 4; ++i) svc->fetch({}, {});
  // Nothing has drained the queue yet, so a fetch is expected to count as in flight until its
  // report is delivered, even if the answer has already come in.
  EXPECT_EQ(svc->fetchesInFlight(), 4);
  ASSERT_TRUE(queue.runUntil([&] { return reports.size() == 4; }, 10.0));
  queue.drain();
  EXPECT_EQ(reports.size(), 4u);
  EXPECT_EQ(svc->fetchesInFlight(), 0);
  for (const auto& r : reports) EXPECT_EQ(r.origin, ConfigOrigin::Remote);
}

}  // namespace
}  // namespace tarn::remote
