// Reads that fail are not damage: nothing is set aside, an unreadable newest file is never
// replaced, and the session says so once. Special files, links and stray folders at the store's
// names neither hang the game nor stop it from saving.
#include <sys/stat.h>

#include <cerrno>

#include "tests/prefs/pref_test_support.h"

namespace tarn::test {
namespace {

// Generation 2 (DigCoins 60) over generation 1 (DigCoins 100).
struct PrefReadError : ::testing::Test {
  TempDir dir;
  fs::path file = dir / "prefs.bin";
  fs::path prev = dir / "prefs.bin.prev";
  std::string goodMain, goodPrev;
  std::shared_ptr<FaultyFileSystem> faulty = std::make_shared<FaultyFileSystem>();
  LogLines log;

  void SetUp() override {
    PrefStore store(file);
    store.setInt("DigCoins", 100);
    ASSERT_TRUE(store.flush());
    store.setInt("DigCoins", 60);
    ASSERT_TRUE(store.flush());
    goodMain = readBytes(file);
    goodPrev = readBytes(prev);
  }
  std::vector<std::string> names() const { return namesContaining(dir.path(), "prefs"); }
};

TEST_F(PrefReadError, InjectedErrorsAreRetriedAndNeverSetAnythingAside) {
  enum class Loaded { Newest, Previous, Empty };
  const struct {
    const char* name;
    std::errc error;
    bool onMain, onPrev;
    int count;  // failing reads of each named file; -1: every read
    bool mainMissing;
    Loaded loaded;
  } cases[] = {
      {"one EIO", std::errc::io_error, true, false, 1, false, Loaded::Newest},
      {"two EIO", std::errc::io_error, true, false, 2, false, Loaded::Newest},
      {"lasting EIO", std::errc::io_error, true, false, -1, false, Loaded::Previous},
      {"lasting EIO on both", std::errc::io_error, true, true, -1, false, Loaded::Empty},
      {"fifty EINTR", std::errc::interrupted, true, false, 50, false, Loaded::Newest},
      {"two EMFILE", std::errc::too_many_files_open, true, false, 2, false, Loaded::Newest},
      {"lasting EMFILE", std::errc::too_many_files_open, true, false, -1, false, Loaded::Previous},
      {"lasting EACCES", std::errc::permission_denied, true, false, -1, false, Loaded::Previous},
      {"lasting EACCES, newest missing", std::errc::permission_denied, false, true, -1, true, Loaded::Empty},
      {"lasting EIO on the previous only", std::errc::io_error, false, true, -1, false, Loaded::Newest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(file, goodMain);
    writeBytes(prev, goodPrev);
    if (c.mainMissing) fs::remove(file);
    const std::vector<std::string> before = names();
    faulty->reset();
    if (c.onMain) faulty->readFaults.push_back({file, c.error, c.count});
    if (c.onPrev) faulty->readFaults.push_back({prev, c.error, c.count});
    log.lines.clear();

    PrefStore store(file, log.sink(), faulty);
    const int32_t want = c.loaded == Loaded::Newest ? 60 : c.loaded == Loaded::Previous ? 100 : 0;
    EXPECT_EQ(store.getInt("DigCoins"), want);
    const bool held = c.loaded != Loaded::Newest;
    EXPECT_EQ(store.savingHeld(), held);
    if (held) {
      ASSERT_EQ(log.lines.size(), 1u) << log.all();
      EXPECT_EQ(log.lines[0].level, PrefLogLevel::Error);
      EXPECT_NE(log.lines[0].text.find(std::make_error_code(c.error).message()), std::string::npos) << log.lines[0].text;
      EXPECT_NE(log.lines[0].text.find("left as it is"), std::string::npos) << log.lines[0].text;
    } else {
      EXPECT_TRUE(log.lines.empty()) << log.all();
    }

    // The session plays on; a held store saves nothing, so every file stays as it was.
    store.setInt("DigCoins", 7);
    EXPECT_EQ(store.flush(), !held);
    for (int frame = 0; frame < 120; ++frame) store.endOfFrame(frame / 60.0);
    if (held) {
      EXPECT_EQ(names(), before);
      if (!c.mainMissing) {
        EXPECT_EQ(readBytes(file), goodMain);
      }
      EXPECT_EQ(readBytes(prev), goodPrev);
      EXPECT_EQ(log.lines.size(), 1u) << log.all();
    } else {
      EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 7);
    }
    EXPECT_EQ(namesContaining(dir.path(), ".corrupt"), std::vector<std::string>{});
  }
}

TEST_F(PrefReadError, AFifoAtEitherNameNeitherHangsNorIsReplaced) {
  for (const bool atMain : {true, false}) {
    SCOPED_TRACE(atMain ? "prefs.bin" : "prefs.bin.prev");
    writeBytes(file, goodMain);
    writeBytes(prev, goodPrev);
    if (!atMain) fs::remove(file);
    const fs::path fifo = atMain ? file : prev;
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    log.lines.clear();
    PrefStore store(file, log.sink());
    EXPECT_EQ(store.getInt("DigCoins"), atMain ? 100 : 0);
    ASSERT_EQ(log.lines.size(), 1u) << log.all();
    EXPECT_NE(log.lines[0].text.find("not a regular file"), std::string::npos) << log.lines[0].text;
    store.setInt("DigCoins", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    fs::remove(fifo);
  }
}

TEST_F(PrefReadError, LinksAreNotFollowedNorWrittenThrough) {
  TempDir elsewhere;
  const fs::path victim = elsewhere / "victim";
  writeBytes(victim, goodMain);
  // A link at the store's own name is not read...
  fs::remove(file);
  fs::create_symlink(victim, file);
  {
    PrefStore store(file, log.sink());
    EXPECT_EQ(store.getInt("DigCoins"), 100);
    ASSERT_EQ(log.lines.size(), 1u) << log.all();
    EXPECT_NE(log.lines[0].text.find("symbolic link"), std::string::npos) << log.lines[0].text;
    store.setInt("DigCoins", 5);
    EXPECT_FALSE(store.flush());
  }
  EXPECT_TRUE(fs::is_symlink(file));
  fs::remove(file);
  writeBytes(file, goodMain);
  // ...and links planted at the old temporary names lead nowhere.
  fs::create_symlink(victim, dir / "prefs.bin.tmp");
  fs::create_symlink(victim, dir / "prefs.bin.prev.tmp");
  PrefStore store(file);
  for (int i = 0; i < 3; ++i) {
    store.setInt("DigCoins", 200 + i);
    ASSERT_TRUE(store.flush());
  }
  EXPECT_EQ(readBytes(victim), goodMain);
  EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 202);
}

TEST_F(PrefReadError, StrayFoldersAtTheStoreNamesAreSteppedRound) {
  fs::remove(prev);
  for (const char* name : {"prefs.bin.tmp", "prefs.bin.prev.tmp", "prefs.bin.prev"}) fs::create_directory(dir / name);
  PrefStore store(file, log.sink());
  EXPECT_EQ(store.getInt("DigCoins"), 60);
  for (int i = 0; i < 3; ++i) {
    store.setInt("DigCoins", 300 + i);
    ASSERT_TRUE(store.flush()) << log.all();
  }
  // One warning for the whole session about the previous generation that cannot be kept.
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_NE(log.lines[0].text.find("is a folder"), std::string::npos) << log.lines[0].text;
  EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 302);
  EXPECT_TRUE(fs::is_directory(prev));
  // The fixed names are left to whoever made them; no temporary file of ours stays behind.
  EXPECT_EQ(namesContaining(dir.path(), ".tmp"), (std::vector<std::string>{"prefs.bin.prev.tmp", "prefs.bin.tmp"}));
}

TEST_F(PrefReadError, AFileBeyondTheSizeLimitIsNotDamage) {
  ASSERT_EQ(::truncate(file.c_str(), (off_t(64) << 20) + 1), 0);  // sparse: costs no disk
  PrefStore store(file, log.sink());
  EXPECT_EQ(store.getInt("DigCoins"), 100);
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_NE(log.lines[0].text.find("too large"), std::string::npos) << log.lines[0].text;
  EXPECT_TRUE(store.savingHeld());
  EXPECT_EQ(fs::file_size(file), (uintmax_t(64) << 20) + 1);
}

TEST_F(PrefReadError, FilesArePrivateAndTemporariesOfAKilledSaveAreTidied) {
  const fs::path nested = dir / "new" / "folder" / "prefs.bin";
  {
    PrefStore store(nested);
    store.setInt("DigCoins", 1);
    ASSERT_TRUE(store.flush());
    store.setInt("DigCoins", 2);
    ASSERT_TRUE(store.flush());
  }
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(nested), 0600u);
  EXPECT_EQ(mode(nested.string() + ".prev"), 0600u);
  EXPECT_EQ(mode(dir / "new"), 0700u);
  EXPECT_EQ(mode(dir / "new" / "folder"), 0700u);

  // What a save killed half-way leaves: removed at the next start, other names untouched.
  writeBytes(dir / "prefs.bin.tmp-0123456789abcdef", "half");
  writeBytes(dir / "prefs.bin.prev.tmp-0123456789abcdef", goodPrev);
  writeBytes(dir / "prefs.bin.notes", "mine");
  PrefStore store(file);
  EXPECT_EQ(store.getInt("DigCoins"), 60);
  EXPECT_EQ(namesContaining(dir.path(), ".tmp"), std::vector<std::string>{});
  EXPECT_EQ(readBytes(dir / "prefs.bin.notes"), "mine");
}

}  // namespace
}  // namespace tarn::test
