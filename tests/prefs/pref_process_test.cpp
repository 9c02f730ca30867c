// The store seen from outside the process: killed at random moments while saving, and the system
// calls of one flush in their order.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <thread>

#include "tests/prefs/crash_state.h"
#include "tests/prefs/pref_test_support.h"

namespace tarn::test {
namespace {

// A forked copy of this process running the crash loop (a fork is much cheaper than starting a
// program, which matters for a thousand kills under the sanitizers).
struct CrashChild {
  pid_t pid = -1;
  int readEnd = -1;

  explicit CrashChild(const fs::path& file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      runCrashLoop(file, fds[1]);
    }
    ::close(fds[1]);
    readEnd = fds[0];
  }
  ~CrashChild() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      wait();
    }
    if (readEnd >= 0) ::close(readEnd);
  }
  CrashChild(const CrashChild&) = delete;
  CrashChild& operator=(const CrashChild&) = delete;

  bool waitReady() const {
    pollfd p{readEnd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 20000) == 1 && ::read(readEnd, &c, 1) == 1 && c == 'r';
  }
  int wait() {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return status;
  }
};

TEST(PrefCrash, KilledAtRandomMomentsAlwaysLeavesACompletedFlush) {
  // A kill tests what the process leaves behind, not the disk, so a folder in memory will do.
  TempDir dir(memoryTempBase());
  const fs::path file = dir / "prefs.bin";
  std::mt19937 rng(20261227);
  std::uniform_int_distribution<int> delayMicros(0, 3000);
#ifdef __SANITIZE_ADDRESS__
  // Forking and killing a sanitized process costs several milliseconds of page-table work, so the
  // sanitizer build samples fewer moments; the optimised build does the full thousand.
  constexpr int kKills = 300;
#else
  constexpr int kKills = 1000;
#endif
  int64_t lastCounter = 0;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE(testing::Message() << "kill " << round);
    CrashChild child(file);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.waitReady()) << "child status " << child.wait();
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(rng)));
    ::kill(child.pid, SIGKILL);
    const int status = child.wait();
    // An exit instead of the kill means the child found the store broken when it loaded it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

    LogLines log;
    PrefStore store(file, log.sink());
    ASSERT_TRUE(log.lines.empty()) << log.all();
    ASSERT_EQ(namesContaining(dir.path(), ".corrupt"), std::vector<std::string>{});
    const PrefSnapshot s = store.snapshot();
    ASSERT_EQ(checkCrashState(s), "");
    const int64_t counter = s.ints.at("Counter");
    ASSERT_GT(counter, lastCounter);  // every child completed at least one flush, none is lost
    lastCounter = counter;

    const auto prev = pref_format::decode(readBytes(store.previousFile()));
    ASSERT_TRUE(prev.snapshot) << prev.error;
    ASSERT_EQ(checkCrashState(*prev.snapshot), "");
    // Equal when the kill fell between keeping the previous generation and replacing the file.
    ASSERT_LE(prev.snapshot->ints.at("Counter"), counter);
  }
}

std::string findStrace() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(dir) / "strace";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

struct TracedCall {
  std::string name;
  std::string args;
  std::string result;
};

std::vector<TracedCall> parseTrace(const fs::path& trace) {
  std::vector<TracedCall> calls;
  std::istringstream in(readBytes(trace));
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    const size_t open = line.find('(');
    const size_t eq = line.rfind(" = ");
    if (space == std::string::npos || open == std::string::npos || eq == std::string::npos || open < space) continue;
    const size_t start = line.find_first_not_of(' ', space);
    const size_t close = line.rfind(')', eq);
    if (close == std::string::npos || close < open) continue;
    calls.push_back({line.substr(start, open - start), line.substr(open + 1, close - open - 1), line.substr(eq + 3)});
  }
  return calls;
}

TEST(PrefFlushTrace, WritesSyncsRenamesThenSyncsTheFolder) {
  const std::string strace = findStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/deps.sh installs it)";
  TempDir dir;
  const fs::path file = dir / "prefs.bin";
  ASSERT_TRUE(exitedWith(runProcess({childPath(), "bump", file.string()}), 0));
  const fs::path trace = dir / "trace.txt";
  const int status =
      runProcess({strace, "-f", "-o", trace.string(), "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                  "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,link,linkat", childPath(), "bump",
                  file.string()});
  // LeakSanitizer cannot run under a tracer, hence the option above.
  if (!exitedWith(status, 0) && readBytes(trace).empty()) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(exitedWith(status, 0)) << readBytes(trace);

  const std::vector<TracedCall> calls = parseTrace(trace);
  const std::string q = "\"" + file.string();  // quoted path prefix as strace prints it
  const std::string mainQ = q + "\"";
  const std::string tmpQ = q + ".tmp-";  // a fresh suffix every save
  const std::string prevQ = q + ".prev\"";
  auto has = [](const TracedCall& c, const std::string& part) { return c.args.find(part) != std::string::npos; };
  auto isRename = [](const TracedCall& c) { return c.name.rfind("rename", 0) == 0; };
  auto isSync = [](const TracedCall& c) { return c.name == "fsync" || c.name == "fdatasync"; };
  auto firstArg = [](const TracedCall& c) { return c.args.substr(0, c.args.find(',')); };
  auto after = [&](size_t from, auto pred) {
    for (size_t i = from; i < calls.size(); ++i)
      if (pred(calls[i])) return i;
    return calls.size();
  };
  const size_t end = calls.size();

  const size_t openTmp = after(0, [&](const TracedCall& c) { return c.name == "openat" && has(c, tmpQ) && has(c, "O_CREAT"); });
  ASSERT_NE(openTmp, end) << readBytes(trace);
  const std::string tmpFd = calls[openTmp].result;
  const size_t write = after(openTmp, [&](const TracedCall& c) { return c.name == "write" && firstArg(c) == tmpFd; });
  const size_t sync = after(write, [&](const TracedCall& c) { return isSync(c) && c.args == tmpFd; });
  const size_t keepPrev = after(sync, [&](const TracedCall& c) { return isRename(c) && c.args.find(prevQ) != std::string::npos; });
  const size_t replace = after(sync, [&](const TracedCall& c) { return isRename(c) && has(c, tmpQ) && has(c, mainQ); });
  const size_t openDir = after(replace, [&](const TracedCall& c) {
    return c.name == "openat" && has(c, "\"" + dir.path().string() + "\"") && has(c, "O_DIRECTORY");
  });
  ASSERT_NE(openDir, end) << readBytes(trace);
  const std::string dirFd = calls[openDir].result;
  const size_t syncDir = after(openDir, [&](const TracedCall& c) { return isSync(c) && c.args == dirFd; });
  ASSERT_NE(write, end);
  ASSERT_NE(sync, end);
  ASSERT_NE(keepPrev, end);
  ASSERT_NE(replace, end);
  ASSERT_NE(syncDir, end) << readBytes(trace);
  EXPECT_LT(keepPrev, replace);

  // Every byte of the new file went out before the sync, and nothing after it.
  size_t written = 0;
  for (size_t i = openTmp; i < calls.size(); ++i) {
    if (calls[i].name != "write" || firstArg(calls[i]) != tmpFd) continue;
    if (i > sync && i < openDir) ADD_FAILURE() << "write after the sync";
    if (i < sync) written += std::stoul(calls[i].result);
  }
  EXPECT_EQ(written, fs::file_size(file));
  const auto decoded = pref_format::decode(readBytes(file));
  ASSERT_TRUE(decoded.snapshot);
  EXPECT_EQ(decoded.snapshot->ints.at("Counter"), 2);
}

}  // namespace
}  // namespace tarn::test
