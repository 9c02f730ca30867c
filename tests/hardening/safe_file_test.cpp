// The one way the game opens files: special files and links refused without waiting, sizes capped
// before anything is allocated, new files private under fresh names, and one game per folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "engine/files/safe_file.h"

namespace fs = std::filesystem;

namespace tarn::files {
namespace {

struct SafeFile : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("tarn-files-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(std::random_device{}()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static std::string slurp(const fs::path& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
  }
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(SafeFile, ReadingRefusesWhatIsNotASmallRegularFile) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path good = dir / "good";
  std::ofstream(good) << "12345";
  const fs::path link = dir / "link";
  fs::create_symlink(good, link);
  const fs::path dangling = dir / "dangling";
  fs::create_symlink(dir / "nothing", dangling);
  const struct {
    fs::path file;
    std::size_t limit;
    std::error_code want;
  } cases[] = {
      {good, 5, {}},
      {good, 4, FileError::TooLarge},
      {fifo, kRecordLimit, FileError::NotRegular},
      {"/dev/zero", kScriptLimit, FileError::NotRegular},
      {"/dev/urandom", kRecordLimit, FileError::NotRegular},
      {"/dev/null", kRecordLimit, FileError::NotRegular},
      {dir, kRecordLimit, FileError::NotRegular},
      {link, kRecordLimit, FileError::SymbolicLink},
      {dangling, kRecordLimit, FileError::SymbolicLink},
      {dir / "missing", kRecordLimit, std::make_error_code(std::errc::no_such_file_or_directory)},
      {good / "below", kRecordLimit, std::make_error_code(std::errc::not_a_directory)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string out = "stale";
    EXPECT_EQ(readFile(c.file, c.limit, out), c.want);
    EXPECT_EQ(out, c.want ? "" : "12345");
    EXPECT_EQ(readErrorText(c.file, c.want, c.limit).find('\n'), std::string::npos);
  }
  EXPECT_EQ(readErrorText(good, FileError::TooLarge, kScriptLimit),
            "cannot read '" + good.string() + "': too large (larger than 16 MiB)");
}

TEST_F(SafeFile, NewFilesArePrivateUnderFreshNamesAndNewFoldersTo) {
  const fs::path nested = dir / "a" / "b";
  ASSERT_FALSE(createDirectories(nested));
  EXPECT_EQ(mode(dir / "a"), 0700u);
  EXPECT_EQ(mode(nested), 0700u);
  EXPECT_FALSE(createDirectories(nested)) << "an existing folder is fine";
  std::ofstream(dir / "plain") << "x";
  EXPECT_EQ(createDirectories(dir / "plain"), std::errc::not_a_directory);

  std::set<fs::path> names;
  for (int i = 0; i < 20; ++i) {
    fs::path chosen;
    int fd = -1;
    ASSERT_FALSE(createUnique(nested / "f.tmp-", chosen, fd));
    ::close(fd);
    EXPECT_EQ(mode(chosen), 0600u);
    EXPECT_TRUE(names.insert(chosen).second);
  }
}

TEST_F(SafeFile, ReplacingNeverWritesThroughALinkOrIntoADevice) {
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "precious";
  const fs::path link = dir / "link";
  fs::create_symlink(victim, link);
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(replaceFile(link, "new"), FileError::SymbolicLink);
  EXPECT_EQ(replaceFile(fifo, "new"), FileError::NotRegular);
  EXPECT_EQ(replaceFile("/dev/full", "new"), FileError::NotRegular);
  EXPECT_EQ(replaceFile(dir, "new"), FileError::NotRegular);
  EXPECT_EQ(slurp(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(link));

  // A regular file, or none, is replaced whole; no temporary file stays.
  const fs::path record = dir / "state" / "record.json";
  ASSERT_FALSE(replaceFile(record, "one"));
  ASSERT_FALSE(replaceFile(record, "two"));
  EXPECT_EQ(slurp(record), "two");
  EXPECT_EQ(mode(record), 0600u);
  EXPECT_EQ(mode(dir / "state"), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "state"), fs::directory_iterator()), 1);
}

TEST_F(SafeFile, AppendingRefusesSpecialFilesWithoutWaiting) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int fd = -1;
  EXPECT_EQ(openForAppend(fifo, fd), FileError::NotRegular);
  const fs::path link = dir / "link";
  fs::create_symlink(dir / "target", link);
  EXPECT_EQ(openForAppend(link, fd), FileError::SymbolicLink);
  EXPECT_FALSE(fs::exists(dir / "target"));
  ASSERT_FALSE(openForAppend(dir / "log", fd));
  EXPECT_FALSE(writeAll(fd, "line\n"));
  ::close(fd);
  EXPECT_EQ(mode(dir / "log"), 0600u);
}

TEST_F(SafeFile, OneHolderPerFolderInThisProcessAndAnother) {
  bool inUse = false;
  std::error_code ec;
  auto first = FolderLock::acquire(dir / "data", inUse, ec);
  ASSERT_TRUE(first) << ec.message();
  EXPECT_EQ(mode(dir / "data" / FolderLock::kFileName), 0600u);
  EXPECT_FALSE(FolderLock::acquire(dir / "data", inUse, ec));
  EXPECT_TRUE(inUse);
  EXPECT_FALSE(ec);
  first.reset();

  // Held by a child process: refused; the child killed: free again, as the kernel drops the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    bool busy = false;
    std::error_code e;
    auto held = FolderLock::acquire(dir / "data", busy, e);
    if (!held || ::write(ready[1], "r", 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_FALSE(FolderLock::acquire(dir / "data", inUse, ec));
  EXPECT_TRUE(inUse);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(FolderLock::acquire(dir / "data", inUse, ec));

  // A link planted at the lock's name is not followed.
  fs::create_directories(dir / "other");
  fs::create_symlink(dir / "elsewhere", dir / "other" / FolderLock::kFileName);
  EXPECT_FALSE(FolderLock::acquire(dir / "other", inUse, ec));
  EXPECT_FALSE(inUse);
  EXPECT_EQ(ec, FileError::SymbolicLink);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
}  // namespace tarn::files
