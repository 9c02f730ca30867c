#pragma once
// Shared helpers of the preference store tests: a temporary folder, a log that records lines,
// a file system that fails on demand, and running a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/prefs/pref_file_system.h"
#include "engine/prefs/pref_store.h"

extern char** environ;

namespace tarn::test {

namespace fs = std::filesystem;

/// A fresh folder under the system temp folder, removed with its contents at the end.
class TempDir {
public:
  explicit TempDir(const fs::path& base = fs::temp_directory_path()) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = base /
            ("tarn-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

private:
  fs::path path_;
};

/// A folder in memory when the machine has one: fsync costs nothing there, so tests that save
/// thousands of times do not depend on how busy the disk is.
inline fs::path memoryTempBase() {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return fs::temp_directory_path();
}

/// Records every log line of a store.
struct LogLines {
  struct Line {
    PrefLogLevel level;
    std::string text;
  };
  std::vector<Line> lines;
  PrefLogSink sink() {
    return [this](PrefLogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); };
  }
  std::string all() const {
    std::string out;
    for (const auto& l : lines) out += l.text + "\n";
    return out;
  }
};

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Names in a folder that contain `part`.
inline std::vector<std::string> namesContaining(const fs::path& dir, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(part) != std::string::npos) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

inline bool sameSnapshot(const PrefSnapshot& a, const PrefSnapshot& b) {
  if (a.ints != b.ints || a.floats.size() != b.floats.size()) return false;
  for (auto ia = a.floats.begin(), ib = b.floats.begin(); ia != a.floats.end(); ++ia, ++ib)
    if (ia->first != ib->first || !sameBits(ia->second, ib->second)) return false;
  return true;
}

/// Operations of the store's file system, as the failing double sees them.
enum class FsOp { CreateDirectories, CreateFile, Write, Sync, Close, Link, Rename, SyncDirectory };

inline const char* fsOpName(FsOp op) {
  switch (op) {
    case FsOp::CreateDirectories: return "createDirectories";
    case FsOp::CreateFile: return "createFile";
    case FsOp::Write: return "write";
    case FsOp::Sync: return "sync";
    case FsOp::Close: return "close";
    case FsOp::Link: return "link";
    case FsOp::Rename: return "rename";
    case FsOp::SyncDirectory: return "syncDirectory";
  }
  return "?";
}

/// The real file system with switchable failures: a whole kind of operation, or the n-th
/// changing operation. Failures report "no space left on device" unless told otherwise.
class FaultyFileSystem final : public PrefFileSystem {
public:
  std::set<FsOp> failing;
  int failNth = -1;      // index among counted operations since the last reset(); -1 = never
  std::errc error = std::errc::no_space_on_device;
  std::vector<FsOp> ops;  // every counted operation, in order

  void reset() {
    failing.clear();
    failNth = -1;
    error = std::errc::no_space_on_device;
    ops.clear();
    readFaults.clear();
    reads = 0;
  }
  int count(FsOp op) const { return static_cast<int>(std::count(ops.begin(), ops.end(), op)); }

  std::error_code createDirectories(const fs::path& dir) override {
    if (auto ec = step(FsOp::CreateDirectories)) return ec;
    return real_->createDirectories(dir);
  }
  /// Fails the next `count` reads of `file` with `error` (a negative count: every read).
  struct ReadFault {
    fs::path file;
    std::errc error;
    int count;
  };
  std::vector<ReadFault> readFaults;
  int reads = 0;  // every read, failed or not

  std::error_code readFile(const fs::path& file, std::string& out) override {
    ++reads;
    for (auto& f : readFaults) {
      if (f.file != file || f.count == 0) continue;
      if (f.count > 0) --f.count;
      out.clear();
      return std::make_error_code(f.error);
    }
    return real_->readFile(file, out);
  }
  bool exists(const fs::path& file) override { return real_->exists(file); }
  std::error_code createUnique(const fs::path& stem, fs::path& chosen, std::unique_ptr<PrefWritableFile>& out) override {
    if (auto ec = step(FsOp::CreateFile)) return ec;
    std::unique_ptr<PrefWritableFile> inner;
    if (auto ec = real_->createUnique(stem, chosen, inner)) return ec;
    out = std::make_unique<File>(*this, std::move(inner));
    return {};
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    if (auto ec = step(FsOp::Rename)) return ec;
    return real_->rename(from, to);
  }
  std::error_code link(const fs::path& from, const fs::path& to) override {
    if (auto ec = step(FsOp::Link)) return ec;
    return real_->link(from, to);
  }
  std::error_code remove(const fs::path& file) override { return real_->remove(file); }
  std::vector<std::string> list(const fs::path& dir) override { return real_->list(dir); }
  std::error_code syncDirectory(const fs::path& dir) override {
    if (auto ec = step(FsOp::SyncDirectory)) return ec;
    return real_->syncDirectory(dir);
  }

private:
  class File final : public PrefWritableFile {
  public:
    File(FaultyFileSystem& owner, std::unique_ptr<PrefWritableFile> inner) : owner_(owner), inner_(std::move(inner)) {}
    std::error_code write(std::string_view data) override {
      if (auto ec = owner_.step(FsOp::Write)) {
        // A full disk usually takes part of the data first.
        inner_->write(data.substr(0, data.size() / 2));
        return ec;
      }
      return inner_->write(data);
    }
    std::error_code sync() override {
      if (auto ec = owner_.step(FsOp::Sync)) return ec;
      return inner_->sync();
    }
    std::error_code close() override {
      auto ec = owner_.step(FsOp::Close);
      auto real = inner_->close();
      return ec ? ec : real;
    }

  private:
    FaultyFileSystem& owner_;
    std::unique_ptr<PrefWritableFile> inner_;
  };

  std::error_code step(FsOp op) {
    const int index = static_cast<int>(ops.size());
    ops.push_back(op);
    if (failing.count(op) != 0 || index == failNth) return std::make_error_code(error);
    return {};
  }

  std::shared_ptr<PrefFileSystem> real_ = makePosixPrefFileSystem();
};

/// Runs a program without a shell and returns its wait status.
inline int runProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

/// The helper binary built next to the tests.
inline std::string childPath() { return PREFS_CHILD_PATH; }

}  // namespace tarn::test
