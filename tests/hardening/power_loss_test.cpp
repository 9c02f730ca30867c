// Power loss during saves, on a simulated disk: at the k-th sync the machine stops; every write
// not yet synced is applied, dropped or turned to garbage, and directory changes since the last
// folder sync are undone. The store must then load the complete old or the complete new state.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/prefs/pref_store.h"

namespace fs = std::filesystem;

namespace tarn {
namespace {

/// A disk that remembers what is durable, and can lose power at a chosen sync.
class CrashDisk : public PrefFileSystem, public std::enable_shared_from_this<CrashDisk> {
 public:
  struct Inode {
    std::string durable;  // contents as of its last fsync
    std::string current;  // contents as written
  };
  using Dir = std::map<std::string, int>;

  CrashDisk(int crashAtSync, uint64_t seed) : crashAt_(crashAtSync), rng_(seed) {}

  bool crashed() const { return crashed_; }
  int syncs() const { return syncs_; }
  /// The disk as it is found after the power comes back.
  std::shared_ptr<CrashDisk> afterCrash() const {
    auto d = std::make_shared<CrashDisk>(-1, 0);
    d->inodes_ = image_;
    d->current_ = d->durableDir_ = imageDir_;
    return d;
  }

  // --- PrefFileSystem
  std::error_code createDirectories(const fs::path&) override { return dead(); }
  std::error_code readFile(const fs::path& f, std::string& out) override {
    if (auto e = dead()) return e;
    auto it = current_.find(f.string());
    if (it == current_.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    out = inodes_[it->second].current;
    return {};
  }
  bool exists(const fs::path& f) override { return !crashed_ && current_.count(f.string()); }
  std::error_code createUnique(const fs::path& stem, fs::path& chosen, std::unique_ptr<PrefWritableFile>& out) override {
    if (auto e = dead()) return e;
    int id = nextInode_++;
    inodes_[id] = {};
    chosen = stem.string() + std::to_string(id);
    if (current_.count(chosen.string())) return std::make_error_code(std::errc::file_exists);
    current_[chosen.string()] = id;
    out = std::make_unique<File>(shared_from_this(), id);
    return {};
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    if (auto e = dead()) return e;
    auto it = current_.find(from.string());
    if (it == current_.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    int id = it->second;
    current_.erase(it);
    current_[to.string()] = id;
    return {};
  }
  std::error_code link(const fs::path& from, const fs::path& to) override {
    if (auto e = dead()) return e;
    auto it = current_.find(from.string());
    if (it == current_.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (current_.count(to.string())) return std::make_error_code(std::errc::file_exists);
    current_[to.string()] = it->second;
    return {};
  }
  std::error_code remove(const fs::path& f) override {
    if (auto e = dead()) return e;
    current_.erase(f.string());
    return {};
  }
  std::error_code syncDirectory(const fs::path&) override {
    if (auto e = sync()) return e;
    durableDir_ = current_;
    return {};
  }

 private:
  class File : public PrefWritableFile {
   public:
    File(std::shared_ptr<CrashDisk> d, int id) : disk_(std::move(d)), id_(id) {}
    std::error_code write(std::string_view data) override {
      if (auto e = disk_->dead()) return e;
      disk_->inodes_[id_].current.append(data);
      return {};
    }
    std::error_code sync() override {
      if (auto e = disk_->sync()) return e;
      disk_->inodes_[id_].durable = disk_->inodes_[id_].current;
      return {};
    }
    std::error_code close() override { return disk_->dead(); }

   private:
    std::shared_ptr<CrashDisk> disk_;
    int id_;
  };

  std::error_code dead() const { return crashed_ ? std::make_error_code(std::errc::io_error) : std::error_code(); }

  /// Counts a sync; at the chosen one, the power goes.
  std::error_code sync() {
    if (auto e = dead()) return e;
    if (++syncs_ == crashAt_) {
      crashed_ = true;
      image_.clear();
      for (auto& [id, node] : inodes_) {
        std::string found = node.durable;
        if (node.current != node.durable) {
          switch (rng_() % 3) {
            case 0: found = node.current; break;  // the unsynced writes made it
            case 1: break;                        // they were lost
            case 2: {                             // they reached the disk as garbage
              found = node.current;
              size_t from = std::min(node.durable.size(), found.size());
              if (node.current.compare(0, node.durable.size(), node.durable) != 0) from = 0;
              for (size_t i = from; i < found.size(); ++i) found[i] = char(rng_());
            }
          }
        }
        image_[id] = {found, found};
      }
      imageDir_ = durableDir_;
      return std::make_error_code(std::errc::io_error);
    }
    return {};
  }

  int crashAt_;
  std::mt19937_64 rng_;
  bool crashed_ = false;
  int syncs_ = 0;
  int nextInode_ = 1;
  std::map<int, Inode> inodes_;
  Dir current_, durableDir_;
  std::map<int, Inode> image_;
  Dir imageDir_;
};

/// State number n: a set of keys and values that identifies n.
PrefSnapshot stateNumber(int n) {
  PrefSnapshot s;
  s.ints["DigCoins"] = n * 7;
  s.ints["Generation"] = n;
  s.floats["DigEnergy"] = 100.0f - float(n) * 0.5f;
  for (int k = 0; k < 24; ++k) s.ints["Key" + std::to_string(k)] = n + k;
  return s;
}

void apply(PrefStore& store, const PrefSnapshot& s) {
  for (auto& [k, v] : s.ints) store.setInt(k, v);
  for (auto& [k, v] : s.floats) store.setFloat(k, v);
}

bool holds(const PrefStore& store, const PrefSnapshot& want) {
  PrefSnapshot got = store.snapshot();
  if (got.ints.size() < want.ints.size()) return false;
  for (auto& [k, v] : want.ints)
    if (store.getInt(k) != v) return false;
  for (auto& [k, v] : want.floats)
    if (store.getFloat(k) != v) return false;
  // Keys of the other state must not leak in beyond what the newer state also has.
  return got.ints.size() == want.ints.size();
}

/// Saves state 0, then states 1, 2, ... losing power at the k-th sync after state 0 is safe;
/// returns the state number found afterwards (-1: neither the old nor the new one).
int crashAt(int k, uint64_t seed, int& flushInProgress) {
  const fs::path file = "/disk/prefs.bin";
  constexpr int kSyncsOfTheFirstSave = 2;  // the file, then the folder
  auto disk = std::make_shared<CrashDisk>(kSyncsOfTheFirstSave + k, seed);
  {
    PrefStore s(file, {}, disk);
    apply(s, stateNumber(0));
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(disk->syncs(), kSyncsOfTheFirstSave);
    flushInProgress = 0;
    for (int n = 1; n <= 150 && !disk->crashed(); ++n) {
      flushInProgress = n;
      apply(s, stateNumber(n));
      s.flush();
    }
  }
  if (!disk->crashed()) return -2;
  PrefStore after(file, {}, disk->afterCrash());
  for (int n : {flushInProgress - 1, flushInProgress})
    if (holds(after, stateNumber(n))) return n;
  return -1;
}

TEST(PowerLoss, EverySyncUpTo200LeavesTheOldOrTheNewState) {
  for (int k = 1; k <= 200; ++k) {
    int inProgress = 0;
    int found = crashAt(k, uint64_t(k) * 7919u, inProgress);
    ASSERT_NE(found, -2) << "the saves ended before sync " << k;
    ASSERT_GE(found, 0) << "power lost at sync " << k << " during save " << inProgress
                        << ": the store holds neither the old nor the new state";
  }
}

TEST(PowerLoss, ThousandRandomSyncsAndFates) {
  std::mt19937 rng(20261227);
  for (int i = 0; i < 1000; ++i) {
    int k = 1 + int(rng() % 280);
    int inProgress = 0;
    int found = crashAt(k, rng(), inProgress);
    if (found == -2) continue;  // past the last save
    ASSERT_GE(found, 0) << "power lost at sync " << k << " during save " << inProgress;
  }
}

}  // namespace
}  // namespace tarn
