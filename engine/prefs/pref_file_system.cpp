#include "engine/prefs/pref_file_system.h"

#include "engine/files/safe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {
namespace {

// Call it right after the failed call, before anything else can overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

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
  std::error_code createDirectories(const std::filesystem::path& dir) override { return files::createDirectories(dir); }

  std::error_code readFile(const std::filesystem::path& file, std::string& out) override {
    return files::readFile(file, files::kStoreLimit, out);
  }

  bool exists(const std::filesystem::path& file) override {
    struct stat st {};
    // lstat doesn't follow links, so a symlink with a missing target still counts as existing.
    return ::lstat(file.c_str(), &st) == 0;
  }

  std::error_code createUnique(const std::filesystem::path& stem, std::filesystem::path& chosen,
                               std::unique_ptr<PrefWritableFile>& out) override {
    int fd = -1;
    if (std::error_code ec = files::createUnique(stem, chosen, fd)) return ec;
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

  std::vector<std::string> list(const std::filesystem::path& dir) override {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    return names;
  }

  std::error_code syncDirectory(const std::filesystem::path& dir) override { return files::syncDirectory(dir); }
};

}  // namespace

std::shared_ptr<PrefFileSystem> makePosixPrefFileSystem() { return std::make_shared<PosixFileSystem>(); }

}  // namespace tarn
