// The analytics log: one valid JSON object per line whatever the event's name, and a log that
// cannot be written is reported once and caught up later.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "services/analytics/analytics_log.h"
#include "test_support.h"

namespace tarn::analytics {
namespace {

using test::LogCapture;
using test::readFile;
using test::TempDir;

// Expects the last line to end with a line feed too; it uses EXPECT and a break because a fatal
// assertion cannot be used in a function that returns a value. A raw line feed inside an event
// name would split its object and make a parse throw.
std::vector<nlohmann::json> parseLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    EXPECT_NE(end, std::string::npos) << "the last line has no line feed";
    if (end == std::string::npos) break;
    out.push_back(nlohmann::json::parse(text.substr(pos, end - pos)));  // throws when invalid
    pos = end + 1;
  }
  return out;
}

// dump() throws on a string that is not valid UTF-8, while building the json value does not check
// it.
bool validUtf8(std::string_view s) {
  try {
    (void)nlohmann::json(std::string(s)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

TEST(AnalyticsLog, EveryLineIsOneJsonObjectWhateverTheName) {
  // The nul case passes its length of 10 because the literal alone would end at the nul. Two names
  // are not valid UTF-8: one has bytes that never occur in it, the other stops inside a three-byte
  // character.
  const std::vector<std::string> names = {
      "SelectedMode_1",
      "",
      "say \"hi\"",
      "back\\slash\\",
      "line\nfeed\r\nand\ttab",
      std::string("nul\0inside", 10),
      "\x01\x1f\x7f controls",
      "invalid \xff\xfe utf-8",
      "cut short \xe2\x82",
      "caf\xc3\xa9 \xf0\x9f\x90\x88",
      "}{\"event\":\"forged\"}",
  };
  TempDir dir;
  LogCapture log;
  {
    AnalyticsLog analytics(dir.path / "state" / "tarnwick", log.sink());
    for (const auto& name : names) analytics.logEvent(name);
  }
  auto lines = parseLines(readFile(dir.path / "state" / "tarnwick" / "analytics.jsonl"));
  ASSERT_EQ(lines.size(), names.size());
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(lines[i].is_object());
    EXPECT_EQ(lines[i].size(), 3u);
    EXPECT_EQ(lines[i]["seq"], i + 1);
    EXPECT_TRUE(std::regex_match(lines[i]["time"].get<std::string>(), iso)) << lines[i]["time"];
    // A valid name must come back unchanged. In an invalid one the bad bytes are replaced, so the
    // text holds U+FFFD, which is EF BF BD in UTF-8.
    if (validUtf8(names[i])) EXPECT_EQ(lines[i]["event"], names[i]) << i;
    else EXPECT_NE(lines[i]["event"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos) << i;
  }
  EXPECT_EQ(log.size(), 0u);
}

TEST(AnalyticsLog, AppendsAcrossRunsAndKeepsEventsInMemory) {
  TempDir dir;
  {
    AnalyticsLog first(dir.path, {});
    first.logEvent("SelectedMode_1");
  }
  AnalyticsLog second(dir.path, {});
  second.logEvent("SelectedMode_2");
  second.logEvent("SelectedMode_2");
  EXPECT_EQ(second.count("SelectedMode_2"), 2u);
  EXPECT_EQ(second.count("SelectedMode_1"), 0u);  // memory holds this run only
  ASSERT_EQ(second.events().size(), 2u);
  // Numbering starts again with each log object: the file's three lines carry seq 1, 1 and 2.
  EXPECT_EQ(second.events()[1].seq, 2u);
  // The second log is still open here, so its lines must reach the file without waiting for the
  // destructor.
  auto lines = parseLines(readFile(dir.path / "analytics.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "SelectedMode_1");
}

TEST(AnalyticsLog, SpecialFilesAtTheLogAreRefusedWithoutWaitingOrWritingThrough) {
  TempDir dir;
  const auto file = dir.path / "analytics.jsonl";
  const auto victim = dir.path / "victim";
  std::ofstream(victim) << "precious";
  const struct {
    const char* name;
    std::function<void()> plant;
    const char* said;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"link", [&] { std::filesystem::create_symlink(victim, file); }, "symbolic link"},
      {"folder", [&] { std::filesystem::create_directory(file); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    LogCapture log;
    AnalyticsLog a(dir.path, log.sink());
    a.logEvent("SelectedMode_1");  // the first event opens the file, mid-play
    a.logEvent("SelectedMode_2");
    EXPECT_EQ(a.pendingLines(), 2u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.lines[0].second.find(c.said), std::string::npos) << log.lines[0].second;
    std::filesystem::remove_all(file);
    a.logEvent("SelectedMode_3");  // once the name is free the events catch up
    EXPECT_EQ(a.pendingLines(), 0u);
    EXPECT_EQ(parseLines(readFile(file)).size(), 3u);
    std::filesystem::remove(file);
  }
  EXPECT_EQ(readFile(victim), "precious");
}

TEST(AnalyticsLog, TheLogAndItsFolderArePrivate) {
  TempDir dir;
  AnalyticsLog a(dir.path / "state", {});
  a.logEvent("SelectedMode_1");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / "state").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir.path / "state" / "analytics.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AnalyticsLog, WallClockIsIsoUtc) {
  using namespace std::chrono;
  // 1500 ms after the epoch checks the split into seconds and milliseconds; the 7 ms below checks
  // the zero padding.
  EXPECT_EQ(AnalyticsLog::isoTime(system_clock::time_point{} + milliseconds(1500)),
            "1970-01-01T00:00:01.500Z");
  EXPECT_EQ(AnalyticsLog::isoTime(system_clock::time_point{} + seconds(1798371792) + milliseconds(7)),
            "2026-12-27T11:43:12.007Z");
}

// A writer that fails while told to, like a full disk.
struct FlakyWriter : LineWriter {
  bool failing = false;
  std::string written;
  // An empty string means success, and a failure stores nothing.
  std::string append(std::string_view lines) override {
    if (failing) return "no space left on device";
    written += lines;
    return {};
  }
};

TEST(AnalyticsLog, WriteFailureIsReportedOnceAndWritingResumes) {
  auto writer = std::make_unique<FlakyWriter>();
  // Taken before the move; the writer object itself stays where it is, so the reference holds as
  // long as analytics keeps it.
  FlakyWriter& disk = *writer;
  LogCapture log;
  AnalyticsLog analytics(std::move(writer), log.sink());

  analytics.logEvent("a");
  disk.failing = true;
  analytics.logEvent("b");
  analytics.logEvent("c");
  analytics.logEvent("d");
  EXPECT_EQ(log.count("no space left on device"), 1u);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(log.lines[0].first, 2);
  EXPECT_EQ(analytics.pendingLines(), 3u);
  EXPECT_EQ(analytics.count("c"), 1u);  // still there for the runner

  disk.failing = false;
  // The next event triggers the retry. b, c and d go out ahead of e, so the order on disk stays a
  // to e.
  analytics.logEvent("e");
  EXPECT_EQ(analytics.pendingLines(), 0u);
  auto lines = parseLines(disk.written);
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["seq"], i + 1);
    EXPECT_EQ(lines[i]["event"], std::string(1, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(log.count("writing the log again"), 1u);

  disk.failing = true;  // a new outage is worth a new line
  analytics.logEvent("f");
  analytics.logEvent("g");
  EXPECT_EQ(log.count("no space left on device"), 2u);
}

TEST(AnalyticsLog, LongOutageKeepsOnlyTheNewestLines) {
  auto writer = std::make_unique<FlakyWriter>();
  FlakyWriter& disk = *writer;
  disk.failing = true;
  LogCapture log;
  AnalyticsLog analytics(std::move(writer), log.sink());
  const std::size_t total = AnalyticsLog::kMaxPendingLines + 10;
  for (std::size_t i = 0; i < total; ++i) analytics.logEvent("e" + std::to_string(i));
  // The outage has covered 10 events more than fit, so e0 to e9 are gone by now. Adding "last"
  // pushes out e10 before the write, which makes 11 lost and leaves e11 in front.
  EXPECT_EQ(analytics.pendingLines(), AnalyticsLog::kMaxPendingLines);
  disk.failing = false;
  analytics.logEvent("last");
  auto lines = parseLines(disk.written);
  ASSERT_EQ(lines.size(), AnalyticsLog::kMaxPendingLines);
  EXPECT_EQ(lines.front()["event"], "e11");
  EXPECT_EQ(lines.back()["event"], "last");
  EXPECT_EQ(log.count("11 events lost"), 1u);
}

// A real short write: a file-size limit in a child process stops the write half way; the file
// must keep only whole lines, and the event goes out with the next one.
TEST(AnalyticsLog, HalfWrittenLineIsCutOffAndWrittenLater) {
  TempDir dir;
  auto file = dir.path / "analytics.jsonl";
  // The size limit applies to a whole process, so it is set in a child. The child answers through
  // exit codes: 10 for a file of the wrong length, 11 for the wrong number of reports, 12 for
  // lines still pending. _exit also keeps it from running on into the other tests.
  pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    int reports = 0;
    AnalyticsLog analytics(dir.path, [&](int level, std::string_view) { reports += level == 2; });
    analytics.logEvent("first");
    struct stat st {};
    ::stat(file.c_str(), &st);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // Leaves room for 10 bytes of the next line, so its write stops part way. With SIGXFSZ
    // ignored, writing past the limit gives an error instead of ending the process. The hard limit
    // is untouched, which lets the soft one be raised again.
    tight.rlim_cur = static_cast<rlim_t>(st.st_size) + 10;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    analytics.logEvent("second, which does not fit under the limit");
    analytics.logEvent("third, neither");
    struct stat after {};
    ::stat(file.c_str(), &after);
    // The 10 bytes must have been cut off again, and the two failures must have given one report.
    if (after.st_size != st.st_size) ::_exit(10);
    if (reports != 1) ::_exit(11);
    ::setrlimit(RLIMIT_FSIZE, &old);
    analytics.logEvent("fourth");
    ::_exit(analytics.pendingLines() == 0 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto lines = parseLines(readFile(file));
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i]["seq"], i + 1);
  EXPECT_EQ(lines[3]["event"], "fourth");
}

}  // namespace
}  // namespace tarn::analytics
