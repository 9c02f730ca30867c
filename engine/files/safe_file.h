#pragma once
// How the game opens files that anyone else could have put in its folders or named on its command
// line: no symbolic link is followed at the last step, nothing blocks (a FIFO or a device is
// refused, not waited on), only regular files are read, and never more than a size limit. New
// files are private (0600) and made under a fresh name (O_EXCL), new folders 0700.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarn::files {

/// Size limits of what the game reads.
inline constexpr std::size_t kRecordLimit = std::size_t(1) << 20;  // settings files and records
inline constexpr std::size_t kScriptLimit = std::size_t(16) << 20;
inline constexpr std::size_t kStoreLimit = std::size_t(64) << 20;

/// Refusals that are not system errors.
enum class FileError {
  NotRegular = 1,  // a folder, FIFO, device or socket
  TooLarge,
  SymbolicLink,
};
const std::error_category& fileCategory();
std::error_code make_error_code(FileError e);

/// Reads a whole regular file of at most `limit` bytes. A missing file gives
/// std::errc::no_such_file_or_directory; EINTR is retried.
std::error_code readFile(const std::filesystem::path& file, std::size_t limit, std::string& out);

/// One line on why `file` could not be read, e.g. "'x' is not a regular file".
std::string readErrorText(const std::filesystem::path& file, std::error_code ec, std::size_t limit);

/// Creates a folder and the missing ones above it, each 0700; an existing folder is fine.
std::error_code createDirectories(const std::filesystem::path& dir);

/// Creates a new private file named `stem` followed by a random suffix, never an existing name
/// (a stray file or folder there is stepped round). `fd` is open for writing.
std::error_code createUnique(const std::filesystem::path& stem, std::filesystem::path& chosen, int& fd);

/// 16 random hex digits, for names that must not collide with anyone else's.
std::string randomName();

/// Writes all of `data` to `fd`.
std::error_code writeAll(int fd, std::string_view data);

/// Replaces `file` with `data` as one step (a unique temporary file, fsync, rename, fsync of the
/// folder). Refuses when something other than a regular file is at `file`; creates the folder.
std::error_code replaceFile(const std::filesystem::path& file, std::string_view data);

/// Makes the renames and new names in a folder ("" is the working folder) reach the disk.
std::error_code syncDirectory(const std::filesystem::path& dir);

/// Opens a regular file for appending, creating it (0600) when missing; refuses links and
/// anything that is not a regular file.
std::error_code openForAppend(const std::filesystem::path& file, int& fd);

/// An advisory lock on "<dir>/tarnwick.lock", held for the object's lifetime: one game per folder.
class FolderLock {
 public:
  static constexpr const char* kFileName = "tarnwick.lock";
  /// Takes the lock, creating the folder and the lock file when missing. On failure `inUse` tells
  /// whether another holder has it (otherwise `error` says what went wrong).
  static std::optional<FolderLock> acquire(const std::filesystem::path& dir, bool& inUse, std::error_code& error);
  /// Holds nothing (for a folder where a lock file cannot be made).
  static FolderLock none() { return FolderLock(-1); }
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tarn::files

namespace std {
template <>
struct is_error_code_enum<tarn::files::FileError> : true_type {};
}  // namespace std
