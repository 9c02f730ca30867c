// A full or read-only data folder, on a real small tmpfs: old files stay byte for byte, each
// writer says once that it cannot save, the game goes on, and saving resumes when there is room.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/files/safe_file.h"
#include "engine/prefs/pref_store.h"
#include "services/analytics/analytics_log.h"
#include "services/remote/remote_settings_service.h"

namespace fs = std::filesystem;

namespace tarn {
namespace {

// Each test gets its own 256 KiB tmpfs, lets a writer save to it, then fills it or remounts it
// read-only and saves again. Log callbacks collect every message in lines_, so a test can count
// how often a writer complained during an outage. Files are read back whole as bytes, before and
// during the outage, to show whether a failed save touched them. Freeing the space or remounting
// writable then lets the store and analytics tests check that saving resumes.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// A tmpfs of a few pages mounted for one test; skips when this machine does not allow mounts.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side from mounting over one another.
    dir_ = fs::temp_directory_path() / ("tarn-disk-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      fs::remove(dir_);
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root in a mount namespace)";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // The detached unmount works even while a file on the disk is still open. It has to come
    // before the removal, which cannot delete a folder that is still a mount point.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  /// Takes every free byte of the disk.
  void fill() {
    std::ofstream f(dir_ / "filler", std::ios::binary);
    std::string block(4096, 'x');
    // The stream turns false at the first block that does not fit, which ends the loop; 64 blocks
    // would take the whole 256 KiB.
    while (f.write(block.data(), block.size())) {
    }
  }
  void makeRoom() { fs::remove(dir_ / "filler"); }
  void readOnly(bool ro) {
    // A remount keeps the files in place. Going read-only fails while a file is open for writing,
    // so a writer must have closed its files by then.
    ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | (ro ? MS_RDONLY : 0), "size=256k"), 0);
  }
  int linesContaining(const std::string& text) const {
    int n = 0;
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  fs::path dir_;
  bool mounted_ = false;
  std::vector<std::string> lines_;
};

TEST_F(SmallDisk, TheStoreKeepsItsOldFileWhileFullAndSavesWhenThereIsRoom) {
  auto log = [this](PrefLogLevel, std::string_view t) { lines_.emplace_back(t); };
  fs::path file = dir_ / "data" / "prefs.bin";
  {
    PrefStore store(file, log);
    store.setInt("DigCoins", 100);
    ASSERT_TRUE(store.flush());
  }
  std::string before = slurp(file);
  fill();
  PrefStore store(file, log);
  EXPECT_EQ(store.getInt("DigCoins"), 100);
  // The key names alone come to about 9 KB, more than two 4 KiB pages, so slack in a page already
  // in use cannot hold them. The last round leaves DigCoins at 204.
  for (int i = 0; i < 5; ++i) {
    // A large key set so the new generation cannot fit in what is left.
    for (int k = 0; k < 200; ++k) store.setInt("Key" + std::to_string(k) + std::string(40, 'k'), i * 1000 + k);
    store.setInt("DigCoins", 200 + i);
    EXPECT_FALSE(store.flush());
  }
  EXPECT_EQ(slurp(file), before) << "the old store must stay byte for byte";
  EXPECT_EQ(store.getInt("DigCoins"), 204) << "the game keeps its values in memory";
  // lines_ also holds whatever the first store and the reopening logged, so a count of 1 means
  // both were silent.
  int failures = int(lines_.size());
  EXPECT_EQ(failures, 1) << "one line for the whole failure streak";
  makeRoom();
  // Nothing is set again before this flush, so the values of the failed saves must still be
  // waiting to be written.
  EXPECT_TRUE(store.flush());
  PrefStore reread(file, log);
  EXPECT_EQ(reread.getInt("DigCoins"), 204);
}

TEST_F(SmallDisk, TheStoreOnAReadOnlyFolder) {
  auto log = [this](PrefLogLevel, std::string_view t) { lines_.emplace_back(t); };
  fs::path file = dir_ / "prefs.bin";
  PrefStore store(file, log);
  store.setFloat("DigEnergy", 42.5f);
  ASSERT_TRUE(store.flush());
  std::string before = slurp(file);
  readOnly(true);
  store.setFloat("DigEnergy", 41.5f);
  EXPECT_FALSE(store.flush());
  store.setFloat("DigEnergy", 40.5f);
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(lines_.size(), 1u);
  readOnly(false);
  EXPECT_TRUE(store.flush());
  // 41.5 was never saved; only the latest value, 40.5, has to reach the file.
  EXPECT_FLOAT_EQ(PrefStore(file, log).getFloat("DigEnergy"), 40.5f);
}

TEST_F(SmallDisk, TheFolderLockOnAReadOnlyFolder) {
  bool inUse = false;
  std::error_code ec;
  fs::create_directories(dir_ / "made");
  { ASSERT_TRUE(files::FolderLock::acquire(dir_ / "made", inUse, ec)) << ec.message(); }
  fs::create_directories(dir_ / "bare");
  readOnly(true);
  // An existing lock file still locks without write access, and still keeps a second holder out.
  auto held = files::FolderLock::acquire(dir_ / "made", inUse, ec);
  ASSERT_TRUE(held) << ec.message();
  EXPECT_FALSE(files::FolderLock::acquire(dir_ / "made", inUse, ec));
  EXPECT_TRUE(inUse);
  // None can be made: a plain error, not "in use", so the game can play on (it cannot save anyway).
  EXPECT_FALSE(files::FolderLock::acquire(dir_ / "bare", inUse, ec));
  EXPECT_FALSE(inUse);
  EXPECT_EQ(ec, std::errc::read_only_file_system);
  held.reset();
  readOnly(false);
}

TEST_F(SmallDisk, TheAnalyticsLogSaysOnceAndCatchesUp) {
  auto log = [this](int, std::string_view t) { lines_.emplace_back(t); };
  analytics::AnalyticsLog a(dir_ / "state", log);
  a.logEvent("SelectedMode_1");
  fill();
  // More than the file's last page holds, so the disk really runs out.
  for (int i = 0; i < 400; ++i) a.logEvent("SelectedMode_2");
  std::string during = slurp(dir_ / "state" / "analytics.jsonl");
  // One event before the outage and 400 during it would make 401 lines, so fewer proves that some
  // did not fit.
  EXPECT_LT(std::count(during.begin(), during.end(), '\n'), 401);
  EXPECT_TRUE(during.empty() || during.back() == '\n') << "no half-written line is left";
  EXPECT_EQ(lines_.size(), 1u);
  makeRoom();
  a.logEvent("SelectedMode_1");
  std::string after = slurp(dir_ / "state" / "analytics.jsonl");
  // 1 before, 400 during and 1 after make 402, so nothing is lost or written twice.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 402) << "the events of the outage are written";
}

TEST_F(SmallDisk, TheRemoteSettingsCacheSurvivesAFullDisk) {
  auto log = [this](int, std::string_view t) { lines_.emplace_back(t); };
  // The source file lies outside the small disk, so its new body can still be written once that
  // disk is full.
  fs::path src = fs::temp_directory_path() / ("tarn-remote-src-" + std::to_string(::getpid()) + ".json");
  auto write = [&](const std::string& body) { std::ofstream(src) << body; };
  Engine engine;  // the main-thread queue the service posts to
  auto fetchOnce = [&](remote::RemoteSettingsService& svc) {
    bool done = false;
    auto sub = svc.onFetchCompleted([&](const remote::FetchReport&) { done = true; });
    svc.fetch({}, {});
    // The service posts its work to the engine's queue, which moves only when drained here. After
    // 500 waits of 5 ms, about 2.5 s, the fetch counts as failed.
    for (int i = 0; i < 500 && !done; ++i) {
      engine.queue().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done;
  };
  remote::RemoteServiceSettings rs;
  rs.sourceUrl = "file://" + src.string();
  rs.cacheDir = dir_ / "cache";
  write(R"({"InGameAd": true, "InGameAdInterval": 30.0})");
  {
    remote::RemoteSettingsService svc(rs, [&](std::function<void()> f) { engine.post(std::move(f)); }, log);
    ASSERT_TRUE(fetchOnce(svc));
  }
  fs::path cache;
  // Keeps the last entry listed, so it relies on the cache folder holding a single file.
  for (auto& e : fs::directory_iterator(dir_ / "cache")) cache = e.path();
  ASSERT_FALSE(cache.empty());
  std::string before = slurp(cache);
  fill();
  // The 8000-byte value makes the body larger than a 4 KiB page, so it cannot slip into space the
  // old cache file already owns.
  write(R"({"InGameAd": false, "InGameAdInterval": 90.0, "someKey": ")" + std::string(8000, 'v') + "\"}");
  remote::RemoteSettingsService svc(rs, [&](std::function<void()> f) { engine.post(std::move(f)); }, log);
  ASSERT_TRUE(fetchOnce(svc));
  EXPECT_FLOAT_EQ(svc.getFloat("InGameAdInterval", 0), 90.0f) << "the fetched values are used even unsaved";
  EXPECT_EQ(slurp(cache), before) << "the cached good values stay as they were";
  fs::remove(src);
}

}  // namespace
}  // namespace tarn
