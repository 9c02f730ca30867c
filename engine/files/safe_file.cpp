#include "engine/files/safe_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace tarn::files {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarn.files"; }
  std::string message(int e) const override {
    switch (static_cast<FileError>(e)) {
      case FileError::NotRegular: return "not a regular file";
      case FileError::TooLarge: return "too large";
      case FileError::SymbolicLink: return "a symbolic link, which is not followed";
    }
    return "unknown file error";
  }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// What lstat says about a name that is there but must not be opened.
std::error_code refusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileError::SymbolicLink;
  if (!S_ISREG(st.st_mode)) return FileError::NotRegular;
  return {};
}

}  // namespace

std::string randomName() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // No entropy yet: the name only has to differ from the ones already there, which O_EXCL checks.
    static std::atomic<uint64_t> counter{0};
    bits = (uint64_t(::getpid()) << 40) ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (counter++ * 0x9E3779B97F4A7C15ull);
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

namespace {

std::string sizeText(std::size_t bytes) {
  if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

const std::error_category& fileCategory() {
  static const Category category;
  return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), fileCategory()}; }

std::error_code readFile(const std::filesystem::path& file, std::size_t limit, std::string& out) {
  out.clear();
  // Looked at before opening, so that a device is never opened at all.
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return lastError();
  if (auto ec = refusal(st)) return ec;
  Fd f{openRetrying(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK)};
  if (f.fd < 0) return errno == ELOOP ? make_error_code(FileError::SymbolicLink) : lastError();
  // Checked again on what was opened: the name may have been swapped in between.
  if (::fstat(f.fd, &st) != 0) return lastError();
  if (!S_ISREG(st.st_mode)) return FileError::NotRegular;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return FileError::TooLarge;
  // One byte more than announced, so that the end is seen without growing the buffer.
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    // A file that grows while it is read is read up to one byte past the limit, then refused.
    if (got == data.size()) {
      if (data.size() > limit) return FileError::TooLarge;
      data.resize(std::min(limit + 1, std::max<std::size_t>(data.size() * 2, 4096)));
    }
    const ssize_t n = ::read(f.fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return FileError::TooLarge;
  data.resize(got);
  out = std::move(data);
  return {};
}

std::string readErrorText(const std::filesystem::path& file, std::error_code ec, std::size_t limit) {
  std::string line = "cannot read '" + file.string() + "': ";
  if (ec == FileError::TooLarge) return line + "too large (larger than " + sizeText(limit) + ")";
  if (ec == FileError::SymbolicLink) return line + "it is a symbolic link, which is not followed";
  return line + ec.message();
}

std::error_code createDirectories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::error_code{} : std::make_error_code(std::errc::not_a_directory);
  if (errno != ENOENT) return lastError();
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir)
    if (auto ec = createDirectories(parent)) return ec;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::make_error_code(std::errc::not_a_directory);
  }
  return lastError();
}

std::error_code createUnique(const std::filesystem::path& stem, std::filesystem::path& chosen, int& fd) {
  fd = -1;
  std::error_code last;
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::filesystem::path candidate = stem;
    candidate += randomName();
    const int f = openRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (f >= 0) {
      chosen = std::move(candidate);
      fd = f;
      return {};
    }
    last = lastError();
    if (errno != EEXIST) return last;
  }
  return last;
}

std::error_code writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code replaceFile(const std::filesystem::path& file, std::string_view data) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    if (auto ec = refusal(st)) return ec;
  } else if (errno != ENOENT) {
    return lastError();
  }
  const std::filesystem::path dir = file.parent_path();
  if (auto ec = createDirectories(dir)) return ec;
  std::filesystem::path tmp = file;
  tmp += ".tmp-";
  Fd f;
  if (auto ec = createUnique(tmp, tmp, f.fd)) return ec;
  auto fail = [&](std::error_code ec) {
    ::unlink(tmp.c_str());
    return ec;
  };
  if (auto ec = writeAll(f.fd, data)) return fail(ec);
  if (::fsync(f.fd) != 0) return fail(lastError());
  // Retrying close after EINTR may close another descriptor, so EINTR counts as closed.
  if (::close(f.release()) != 0 && errno != EINTR) return fail(lastError());
  if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(lastError());
  return syncDirectory(dir);
}

std::error_code syncDirectory(const std::filesystem::path& dir) {
  Fd d{openRetrying(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY)};
  if (d.fd < 0) return lastError();
  if (::fsync(d.fd) != 0) return lastError();
  return {};
}

std::error_code openForAppend(const std::filesystem::path& file, int& fd) {
  fd = -1;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    if (auto ec = refusal(st)) return ec;
  } else if (errno != ENOENT) {
    return lastError();
  }
  // O_NONBLOCK: a FIFO swapped in after the look above fails or opens at once instead of waiting.
  Fd f{openRetrying(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600)};
  if (f.fd < 0) {
    if (errno == ELOOP) return FileError::SymbolicLink;
    if (errno == ENXIO) return FileError::NotRegular;
    return lastError();
  }
  if (::fstat(f.fd, &st) != 0) return lastError();
  if (!S_ISREG(st.st_mode)) return FileError::NotRegular;
  const int flags = ::fcntl(f.fd, F_GETFL);
  if (flags >= 0) ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
  fd = f.release();
  return {};
}

std::optional<FolderLock> FolderLock::acquire(const std::filesystem::path& dir, bool& inUse, std::error_code& error) {
  inUse = false;
  error.clear();
  if ((error = createDirectories(dir))) return std::nullopt;
  const std::filesystem::path file = dir / kFileName;
  Fd f{openRetrying(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600)};
  // A lock needs no write access: on a read-only folder an existing lock file still works.
  if (f.fd < 0 && (errno == EROFS || errno == EACCES)) {
    const int why = errno;
    f.fd = openRetrying(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (f.fd < 0 && errno == ENOENT) errno = why;
  }
  if (f.fd < 0) {
    error = errno == ELOOP ? make_error_code(FileError::SymbolicLink) : lastError();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    error = lastError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = FileError::NotRegular;
    return std::nullopt;
  }
  for (;;) {
    if (::flock(f.fd, LOCK_EX | LOCK_NB) == 0) return FolderLock(f.release());
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) inUse = true;
    else error = lastError();
    return std::nullopt;
  }
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarn::files
