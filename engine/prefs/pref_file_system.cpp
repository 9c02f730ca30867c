/*
 * Carries out the store's file operations with POSIX calls and turns errno into error codes.
 * PosixFileSystem opens files and hands each writable descriptor to a PosixFile, which owns it
 * until close() or destruction. Replacing a file durably takes the calls in order: write, sync and
 * close the new file, rename it over the old one, then sync the folder.
 */
#include "engine/prefs/pref_file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {
namespace {

// Call it right after the failed call, before anything else can overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// A bigger file is certainly not ours; refuse it instead of allocating without bound.
constexpr off_t kMaxReadSize = off_t(64) << 20;

class PosixFile final : public PrefWritableFile {
public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // An error from this close is lost; call close() first to learn of it.
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  std::error_code write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      // Without this, a write that makes no progress would loop forever.
      if (n == 0) return std::make_error_code(std::errc::io_error);
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }
  std::error_code sync() override { return ::fsync(fd_) == 0 ? std::error_code{} : lastError(); }
  std::error_code close() override {
    const int fd = fd_;
    // Cleared before closing, so the destructor can't close a descriptor number that may already
    // be reused.
    fd_ = -1;
    // Retrying close after EINTR may close someone else's descriptor, so it is not retried.
    return ::close(fd) == 0 || errno == EINTR ? std::error_code{} : lastError();
  }

private:
  int fd_;
};

class PosixFileSystem final : public PrefFileSystem {
public:
  std::error_code createDirectories(const std::filesystem::path& dir) override {
    std::error_code ec;
    // An empty path stands for the current folder, as in syncDirectory, so there is nothing to
    // create.
    if (dir.empty()) return ec;
    std::filesystem::create_directories(dir, ec);
    return ec;
  }

  std::error_code readFile(const std::filesystem::path& file, std::string& out) override {
    out.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    // Closes on every return below. The returned error is built before this destructor runs, so
    // its close can't change the code.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    if (st.st_size > kMaxReadSize) return std::make_error_code(std::errc::file_too_large);
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    // The file may have shrunk since fstat; trimming removes the zero bytes that resize put there.
    out.resize(got);
    return {};
  }

  bool exists(const std::filesystem::path& file) override {
    struct stat st {};
    // lstat doesn't follow links, so a symlink with a missing target still counts as existing.
    return ::lstat(file.c_str(), &st) == 0;
  }

  std::error_code createFile(const std::filesystem::path& file, std::unique_ptr<PrefWritableFile>& out) override {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return lastError();
    out = std::make_unique<PosixFile>(fd);
    return {};
  }

  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
  }

  std::error_code link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::link(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
  }

  std::error_code remove(const std::filesystem::path& file) override {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return {};
    return lastError();
  }

  std::error_code syncDirectory(const std::filesystem::path& dir) override {
    const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    const int rc = ::fsync(fd);
    // The error is taken before close, which could replace errno.
    const std::error_code ec = rc == 0 ? std::error_code{} : lastError();
    ::close(fd);
    return ec;
  }
};

}  // namespace

std::shared_ptr<PrefFileSystem> makePosixPrefFileSystem() { return std::make_shared<PosixFileSystem>(); }

}  // namespace tarn
