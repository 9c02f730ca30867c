#pragma once
// The handful of file operations the preference store uses. The store only talks to this
// interface, so tests can make any single step fail (a full disk, a read-only folder) even when
// they run as root, where permissions stop nothing.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarn {

/// A file open for writing; the destructor closes it if close() was not called.
class PrefWritableFile {
public:
  virtual ~PrefWritableFile() = default;
  /// Writes all of `data` (loops over short writes).
  virtual std::error_code write(std::string_view data) = 0;
  /// Forces the contents to stable storage.
  virtual std::error_code sync() = 0;
  /// Closes the file and reports a late error.
  virtual std::error_code close() = 0;
};

/// File operations of the store; every call reports failure as an error code, never throws.
class PrefFileSystem {
public:
  virtual ~PrefFileSystem() = default;
  /// Creates a folder and its parents (0700); an existing folder is fine.
  virtual std::error_code createDirectories(const std::filesystem::path& dir) = 0;
  /// Reads a whole regular file without following a link or blocking;
  /// std::errc::no_such_file_or_directory when it does not exist. Interruptions are retried.
  virtual std::error_code readFile(const std::filesystem::path& file, std::string& out) = 0;
  /// True when something exists under that name.
  virtual bool exists(const std::filesystem::path& file) = 0;
  /// Creates a new private file (0600) named `stem` plus a suffix that no existing name has, and
  /// names it in `chosen`; never opens or truncates an existing file.
  virtual std::error_code createUnique(const std::filesystem::path& stem, std::filesystem::path& chosen,
                                       std::unique_ptr<PrefWritableFile>& out) = 0;
  /// Atomically renames, replacing `to`.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  /// Makes a second name for an existing file; fails when `to` exists.
  virtual std::error_code link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  /// Removes a name; a missing one is not an error.
  virtual std::error_code remove(const std::filesystem::path& file) = 0;
  /// The names in a folder (none when it cannot be listed; a double without folders lists none).
  virtual std::vector<std::string> list(const std::filesystem::path& dir) {
    (void)dir;
    return {};
  }
  /// Makes the folder's entries (renames, new names) durable.
  virtual std::error_code syncDirectory(const std::filesystem::path& dir) = 0;
};

/// The real file system (POSIX calls).
std::shared_ptr<PrefFileSystem> makePosixPrefFileSystem();

}  // namespace tarn
