#pragma once
// The game's durable store of named 32-bit integers and floats.
//
// Reads and writes touch memory only (hash lookups, no allocation per read). The engine calls
// endOfFrame() after every frame and flush() at quit; a flush replaces the file atomically
// (temporary file, fsync, rename, fsync of the folder) and keeps the previous good generation as
// "<file>.prev". A damaged file (read whole, failing its checks) is moved aside as "<file>.corrupt"
// (then ".corrupt.2", ...) and the previous generation is loaded instead. A file that cannot be
// read is left where it is: the other generation is loaded and the session saves nothing, so the
// unreadable file is never replaced. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/prefs/pref_file_system.h"
#include "engine/prefs/pref_format.h"

namespace tarn {

enum class PrefLogLevel { Info, Warning, Error };
using PrefLogSink = std::function<void(PrefLogLevel, std::string_view)>;

class PrefStore {
public:
  /// Least time between two flushes while writes keep coming.
  static constexpr double kMinFlushInterval = 0.25;
  /// Least time between two attempts while saving fails.
  static constexpr double kRetryInterval = 1.0;
  /// Reads of a file that fail (other than an interruption) before it counts as unreadable.
  static constexpr int kReadAttempts = 3;

  /// Opens (or creates on first flush) the store file at `file`; loads it, recovering as described above.
  explicit PrefStore(std::filesystem::path file, PrefLogSink log = {});
  /// The same on a given file system (tests inject failures through it).
  PrefStore(std::filesystem::path file, PrefLogSink log, std::shared_ptr<PrefFileSystem> fs);
  /// In-memory only (no file), for unit tests of other pieces.
  PrefStore();

  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;
  PrefStore(PrefStore&&) = default;
  PrefStore& operator=(PrefStore&&) = default;

  /// The integer under `key`; 0 when missing.
  int32_t getInt(std::string_view key) const;
  /// Writes an integer; a read right after returns it.
  void setInt(std::string_view key, int32_t v);
  /// The float under `key` (bit for bit as written); 0.0f when missing.
  float getFloat(std::string_view key) const;
  /// Writes a float.
  void setFloat(std::string_view key, float v);

  /// True when memory holds writes that are not on disk yet.
  bool dirty() const { return dirty_; }
  /// End of a frame at real time `realSeconds`: flushes when dirty, at most every kMinFlushInterval
  /// (every kRetryInterval while saving fails).
  void endOfFrame(double realSeconds);
  /// Writes now (used at quit). Returns false (and logs once per failure streak) when it could not
  /// save, or when saving is held because a generation could not be read.
  bool flush();

  /// The store file ("" for an in-memory store).
  const std::filesystem::path& file() const { return file_; }
  /// Where the previous good generation is kept.
  std::filesystem::path previousFile() const;
  /// Generation number of the data last loaded or saved (0 for a fresh store).
  uint64_t generation() const { return generation_; }
  /// True while the last flush failed.
  bool saveFailing() const { return failing_; }
  /// True when a generation could not be read at load, so this session does not save.
  bool savingHeld() const { return held_; }
  /// Every key and value, sorted (for the headless runner and the inspector).
  PrefSnapshot snapshot() const;

private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  template <class T>
  using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;

  enum class ReadOutcome { Missing, Good, Damaged, Unreadable };
  struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Missing;
    pref_format::Decoded decoded;
    std::string reason;
  };

  void log(PrefLogLevel level, const std::string& line) const;
  ReadResult readGeneration(const std::filesystem::path& path) const;
  void load();
  void removeStaleTemporaries();
  void adopt(const PrefSnapshot& snapshot, uint64_t generation);
  /// Moves a damaged file to a fresh ".corrupt" name; describes the outcome for the log line.
  std::string setAside(const std::filesystem::path& path);
  std::filesystem::path freeCorruptName(const std::filesystem::path& path) const;
  /// One save attempt; on failure names the step that failed.
  std::error_code writeGeneration(std::string& step);

  std::filesystem::path file_;
  PrefLogSink log_;
  std::shared_ptr<PrefFileSystem> fs_;
  KeyMap<int32_t> ints_;
  KeyMap<uint32_t> floats_;  // bit patterns, so NaN payloads and -0.0 survive untouched
  uint64_t generation_ = 0;
  bool dirty_ = false;
  bool failing_ = false;
  bool attempted_ = false;
  bool held_ = false;
  bool prevWarned_ = false;
  double lastAttempt_ = 0.0;
  // Damaged files that could not be moved aside yet; they are never overwritten.
  std::vector<std::filesystem::path> pendingAside_;
};

}  // namespace tarn
