// Saving when the disk refuses: every step of a flush failing in turn, and a real file size limit
// in a child process (root ignores permissions, but not RLIMIT_FSIZE).
#include "tests/prefs/pref_test_support.h"

namespace tarn::test {
namespace {

struct PrefSaveFailure : ::testing::Test {
  TempDir dir;
  fs::path file = dir / "prefs.bin";
  std::shared_ptr<FaultyFileSystem> faulty = std::make_shared<FaultyFileSystem>();
  LogLines log;

  // Two good generations on disk, so a flush has every step (including keeping the previous one).
  void SetUp() override {
    PrefStore seed(file);
    seed.setInt("DigCoins", 100);
    ASSERT_TRUE(seed.flush());
    seed.setInt("DigCoins", 120);
    ASSERT_TRUE(seed.flush());
  }
};

TEST_F(PrefSaveFailure, EachStepFailingInTurnKeepsAGoodFileAndRecovers) {
  // The steps of one complete flush, in order.
  {
    PrefStore probe(file, {}, faulty);
    probe.setInt("DigCoins", 121);
    ASSERT_TRUE(probe.flush());
  }
  const std::vector<FsOp> steps = faulty->ops;
  const std::vector<FsOp> expected = {FsOp::CreateDirectories, FsOp::CreateFile, FsOp::Write,
                                      FsOp::Sync,              FsOp::Close,      FsOp::Link,
                                      FsOp::Rename,            FsOp::Rename,     FsOp::SyncDirectory};
  ASSERT_EQ(steps, expected);
  const size_t replaceStep = 7;  // rename of the temporary file over the main file

  for (size_t failAt = 0; failAt < steps.size(); ++failAt) {
    SCOPED_TRACE(testing::Message() << "failing step " << failAt << " (" << fsOpName(steps[failAt]) << ")");
    const std::string before = readBytes(file);
    const std::string prevBefore = readBytes(dir / "prefs.bin.prev");
    faulty->reset();
    log.lines.clear();
    PrefStore store(file, log.sink(), faulty);
    const int32_t old = store.getInt("DigCoins");
    store.setInt("DigCoins", old + 1);
    faulty->failNth = static_cast<int>(failAt);

    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(store.getInt("DigCoins"), old + 1);  // the game keeps its value
    if (failAt < replaceStep) {
      EXPECT_EQ(readBytes(file), before);
      EXPECT_EQ(PrefStore(file).getInt("DigCoins"), old);
      EXPECT_EQ(readBytes(dir / "prefs.bin.prev"), prevBefore);
    }
    // Whatever failed, both names hold complete generations.
    EXPECT_TRUE(pref_format::decode(readBytes(file)).snapshot);
    EXPECT_TRUE(pref_format::decode(readBytes(dir / "prefs.bin.prev")).snapshot);
    EXPECT_EQ(namesContaining(dir.path(), ".tmp"), std::vector<std::string>{});

    ASSERT_EQ(log.lines.size(), 1u) << log.all();
    EXPECT_EQ(log.lines[0].level, PrefLogLevel::Error);
    EXPECT_NE(log.lines[0].text.find("Progress cannot be saved to"), std::string::npos) << log.lines[0].text;
    EXPECT_NE(log.lines[0].text.find("No space left on device"), std::string::npos) << log.lines[0].text;

    // Still failing: the game keeps running frames, one line for the whole streak.
    faulty->failNth = -1;
    faulty->failing = {steps[failAt]};
    EXPECT_FALSE(store.flush());
    for (int frame = 0; frame < 300; ++frame) store.endOfFrame(frame / 60.0);
    EXPECT_EQ(log.lines.size(), 1u) << log.all();

    faulty->failing.clear();
    store.endOfFrame(100.0);
    EXPECT_FALSE(store.dirty());
    ASSERT_EQ(log.lines.size(), 2u) << log.all();
    EXPECT_EQ(log.lines[1].level, PrefLogLevel::Info);
    EXPECT_NE(log.lines[1].text.find("works again"), std::string::npos);
    LogLines reload;
    EXPECT_EQ(PrefStore(file, reload.sink()).getInt("DigCoins"), old + 1);
    EXPECT_TRUE(reload.lines.empty()) << reload.all();
    EXPECT_EQ(namesContaining(dir.path(), ".corrupt"), std::vector<std::string>{});
  }
}

TEST_F(PrefSaveFailure, RetriesWhileFailingAreSpacedOut) {
  PrefStore store(file, log.sink(), faulty);
  faulty->failing = {FsOp::CreateFile};
  for (int frame = 0; frame < 600; ++frame) {  // ten seconds of writes at 60 fps
    store.setInt("DigCoins", frame);
    store.endOfFrame(frame / 60.0);
  }
  EXPECT_LE(faulty->count(FsOp::CreateFile), 11);
  EXPECT_GE(faulty->count(FsOp::CreateFile), 9);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(PrefSaveFailure, WithoutHardLinksThePreviousGenerationIsCopied) {
  faulty->failing = {FsOp::Link};
  faulty->error = std::errc::operation_not_permitted;  // what a file system without links answers
  const std::string before = readBytes(file);
  PrefStore store(file, log.sink(), faulty);
  store.setInt("DigCoins", 130);
  ASSERT_TRUE(store.flush());
  EXPECT_TRUE(log.lines.empty()) << log.all();
  EXPECT_EQ(readBytes(dir / "prefs.bin.prev"), before);
  EXPECT_EQ(PrefStore(file).getInt("DigCoins"), 130);
}

TEST_F(PrefSaveFailure, FileSizeLimitInAChildProcess) {
  const std::string before = readBytes(file);
  const int status = runProcess({childPath(), "fsize", file.string()});
  ASSERT_TRUE(exitedWith(status, 0)) << "child status " << status << " (exit code names the failed check)";
  PrefStore store(file);
  EXPECT_EQ(store.getInt("Filler199"), 199);
  EXPECT_EQ(store.getInt("DigCoins"), 120);
  EXPECT_EQ(readBytes(dir / "prefs.bin.prev"), before);
}

}  // namespace
}  // namespace tarn::test
