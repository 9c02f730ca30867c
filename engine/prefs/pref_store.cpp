#include "engine/prefs/pref_store.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/files/safe_file.h"

namespace tarn {
namespace {

std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
  std::filesystem::path out = file;
  // Appends to the name without a separator: "save.dat" becomes "save.dat.prev", in the same
  // folder, so the later renames stay on one file system.
  out += std::string(suffix);
  return out;
}

std::string quoted(const std::filesystem::path& p) { return "\"" + p.string() + "\""; }

// Errors that another try cannot change: the file is what it is.
bool lastingReadError(const std::error_code& ec) {
  return ec.category() == files::fileCategory() || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::is_a_directory;
}

// Errors that rule out a hard link but not a plain copy, such as EXDEV across file systems or
// EMLINK at the link limit. Other link errors end the save attempt.
bool linkUnsupported(const std::error_code& ec) {
  return ec.value() == EPERM || ec.value() == EOPNOTSUPP || ec.value() == EXDEV || ec.value() == EMLINK;
}

}  // namespace

PrefStore::PrefStore(std::filesystem::path file, PrefLogSink log)
    : PrefStore(std::move(file), std::move(log), makePosixPrefFileSystem()) {}

PrefStore::PrefStore(std::filesystem::path file, PrefLogSink log, std::shared_ptr<PrefFileSystem> fs)
    : file_(std::move(file)), log_(std::move(log)), fs_(std::move(fs)) {
  if (file_.empty()) return;
  load();
  removeStaleTemporaries();
}

void PrefStore::removeStaleTemporaries() {
  // Left by a save that was killed. Every save makes fresh names and one game holds the folder,
  // so these are nobody's.
  const std::string name = file_.filename().string();
  for (const std::string& entry : fs_->list(file_.parent_path()))
    if (entry.starts_with(name + ".tmp-") || entry.starts_with(name + ".prev.tmp-")) fs_->remove(file_.parent_path() / entry);
}

PrefStore::PrefStore() = default;

int32_t PrefStore::getInt(std::string_view key) const {
  const auto it = ints_.find(key);
  return it == ints_.end() ? 0 : it->second;
}

// Writing the value already held leaves dirty_ alone, so repeating it every frame costs no disk
// write. A first write of 0 does count, since the key then appears in the snapshot.
void PrefStore::setInt(std::string_view key, int32_t v) {
  const auto it = ints_.find(key);
  if (it == ints_.end()) {
    ints_.emplace(std::string(key), v);
    dirty_ = true;
  } else if (it->second != v) {
    it->second = v;
    dirty_ = true;
  }
}

float PrefStore::getFloat(std::string_view key) const {
  const auto it = floats_.find(key);
  return it == floats_.end() ? 0.0f : std::bit_cast<float>(it->second);
}

void PrefStore::setFloat(std::string_view key, float v) {
  // Compared as bits because float comparison would misjudge two cases: a NaN never equals itself
  // and would look changed each time, while -0.0 equals 0.0 and its sign would be lost.
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  const auto it = floats_.find(key);
  if (it == floats_.end()) {
    floats_.emplace(std::string(key), bits);
    dirty_ = true;
  } else if (it->second != bits) {
    it->second = bits;
    dirty_ = true;
  }
}

std::filesystem::path PrefStore::previousFile() const { return withSuffix(file_, ".prev"); }

PrefSnapshot PrefStore::snapshot() const {
  PrefSnapshot s;
  for (const auto& [key, value] : ints_) s.ints.emplace(key, value);
  for (const auto& [key, bits] : floats_) s.floats.emplace(key, std::bit_cast<float>(bits));
  return s;
}

void PrefStore::log(PrefLogLevel level, const std::string& line) const {
  if (log_) log_(level, line);
}

void PrefStore::endOfFrame(double realSeconds) {
  if (!dirty_) return;
  // With 0.25 and an attempt at 10.0, a frame at 10.1 returns and one at 10.25 writes. While
  // saving fails the next attempt waits until 11.0.
  const double interval = failing_ ? kRetryInterval : kMinFlushInterval;
  // A clock that went backwards counts as "long enough ago".
  if (attempted_ && realSeconds >= lastAttempt_ && realSeconds - lastAttempt_ < interval) return;
  // Recorded before the result is known, so a failed attempt starts a waiting period too. Calling
  // flush() directly leaves both fields alone.
  attempted_ = true;
  lastAttempt_ = realSeconds;
  flush();
}

bool PrefStore::flush() {
  if (file_.empty()) {
    dirty_ = false;
    return true;
  }
  if (!dirty_) return true;
  // Said once at load: a generation that could not be read must not be replaced.
  if (held_) return false;
  std::string step;
  if (const std::error_code ec = writeGeneration(step)) {
    if (!failing_) {
      failing_ = true;
      log(PrefLogLevel::Error, "Progress cannot be saved to " + quoted(file_) + ": " + step + " failed (" +
                                   ec.message() + "); the game keeps its values in memory and will retry");
    }
    return false;
  }
  dirty_ = false;
  if (failing_) {
    failing_ = false;
    log(PrefLogLevel::Info, "Saving progress to " + quoted(file_) + " works again");
  }
  return true;
}

PrefStore::ReadResult PrefStore::readGeneration(const std::filesystem::path& path) const {
  ReadResult r;
  std::string bytes;
  std::error_code ec;
  // An interruption is always tried again; anything else a few times, with a short pause, since
  // a busy disk or a full descriptor table may well pass.
  for (int failures = 0, interruptions = 0;;) {
    ec = fs_->readFile(path, bytes);
    if (!ec || ec == std::errc::no_such_file_or_directory) break;
    if (ec == std::errc::interrupted && ++interruptions < 1000) continue;
    if (lastingReadError(ec) || ++failures >= kReadAttempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * failures));
  }
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return r;
    // Not read whole, so not proof of damage.
    r.outcome = ReadOutcome::Unreadable;
    r.reason = ec.message();
    return r;
  }
  r.decoded = pref_format::decode(bytes);
  if (r.decoded.snapshot) {
    r.outcome = ReadOutcome::Good;
  } else {
    r.outcome = ReadOutcome::Damaged;
    r.reason = r.decoded.error;
  }
  return r;
}

// Replaces the whole contents and leaves dirty_ alone: loaded data is not written back until a
// setter changes something.
void PrefStore::adopt(const PrefSnapshot& snapshot, uint64_t generation) {
  ints_.clear();
  floats_.clear();
  for (const auto& [key, value] : snapshot.ints) ints_.emplace(key, value);
  for (const auto& [key, value] : snapshot.floats) floats_.emplace(key, std::bit_cast<uint32_t>(value));
  generation_ = generation;
}

std::filesystem::path PrefStore::freeCorruptName(const std::filesystem::path& path) const {
  std::filesystem::path candidate = withSuffix(path, ".corrupt");
  // Names in use are skipped because a POSIX rename would replace the file there, losing an
  // earlier damaged copy.
  for (int n = 2; fs_->exists(candidate); ++n) candidate = withSuffix(path, ".corrupt." + std::to_string(n));
  return candidate;
}

std::string PrefStore::setAside(const std::filesystem::path& path) {
  const std::filesystem::path target = freeCorruptName(path);
  if (const std::error_code ec = fs_->rename(path, target)) {
    pendingAside_.push_back(path);
    return "could not move it aside (" + ec.message() + "), so it stays in place and will not be overwritten";
  }
  return "kept it as " + quoted(target);
}

void PrefStore::load() {
  const ReadResult main = readGeneration(file_);
  if (main.outcome == ReadOutcome::Good) {
    adopt(*main.decoded.snapshot, main.decoded.generation);
    return;
  }
  const std::filesystem::path prevPath = previousFile();
  const ReadResult prev = readGeneration(prevPath);
  if (main.outcome == ReadOutcome::Missing && prev.outcome == ReadOutcome::Missing) return;  // first run

  held_ = main.outcome == ReadOutcome::Unreadable || prev.outcome == ReadOutcome::Unreadable;
  const std::string leftAlone = ", so it is left as it is";
  std::string line = "Saved progress " + quoted(file_);
  switch (main.outcome) {
    case ReadOutcome::Missing: line += " is missing"; break;
    case ReadOutcome::Damaged: line += " is damaged (" + main.reason + "); " + setAside(file_); break;
    case ReadOutcome::Unreadable: line += " cannot be read (" + main.reason + ")" + leftAlone; break;
    case ReadOutcome::Good: break;
  }
  const bool mainMissing = main.outcome == ReadOutcome::Missing;
  const std::string prevName = (mainMissing ? " and its previous generation " : "; its previous generation ") + quoted(prevPath);
  PrefLogLevel level = PrefLogLevel::Error;
  switch (prev.outcome) {
    case ReadOutcome::Good:
      adopt(*prev.decoded.snapshot, prev.decoded.generation);
      line += "; loaded the previous generation " + quoted(prevPath);
      if (!held_) level = PrefLogLevel::Warning;
      break;
    case ReadOutcome::Missing:
      line += "; there is no previous generation, starting with empty progress";
      break;
    case ReadOutcome::Damaged:
      line += prevName + " is damaged" + (main.outcome == ReadOutcome::Damaged ? " too (" : " (") + prev.reason +
              "); " + setAside(prevPath) + "; starting with empty progress";
      break;
    case ReadOutcome::Unreadable:
      line += prevName + " cannot be read" + (main.outcome == ReadOutcome::Unreadable ? " either (" : " (") +
              prev.reason + ")" + leftAlone + "; starting with empty progress";
      break;
  }
  if (held_) line += "; progress will not be saved in this session, so that nothing replaces what could not be read";
  log(level, line);
}

std::error_code PrefStore::writeGeneration(std::string& step) {
  const std::filesystem::path dir = file_.parent_path();
  step = "creating the folder";
  if (std::error_code ec = fs_->createDirectories(dir)) return ec;

  // A damaged file that could not be moved aside at load must not be replaced or linked over.
  step = "moving a damaged file aside";
  while (!pendingAside_.empty()) {
    const std::filesystem::path damaged = pendingAside_.back();
    const std::filesystem::path target = freeCorruptName(damaged);
    if (std::error_code ec = fs_->rename(damaged, target)) return ec;
    pendingAside_.pop_back();
    log(PrefLogLevel::Info, "Moved the damaged " + quoted(damaged) + " aside as " + quoted(target));
  }

  const std::string bytes = pref_format::encode(snapshot(), generation_ + 1);
  std::filesystem::path tmp;
  auto dropTmp = [&] { fs_->remove(tmp); };

  // A fresh name each time: nothing at the old names (a stray folder, another writer's file) is
  // opened, truncated or waited on.
  step = "creating the temporary file";
  std::unique_ptr<PrefWritableFile> out;
  if (std::error_code ec = fs_->createUnique(withSuffix(file_, ".tmp-"), tmp, out)) return ec;
  step = "writing the temporary file";
  if (std::error_code ec = out->write(bytes)) {
    out.reset();
    dropTmp();
    return ec;
  }
  step = "syncing the temporary file";
  if (std::error_code ec = out->sync()) {
    out.reset();
    dropTmp();
    return ec;
  }
  step = "closing the temporary file";
  if (std::error_code ec = out->close()) {
    dropTmp();
    return ec;
  }
  out.reset();

  // The current file becomes the previous generation under a second name, so that the main name
  // never stops pointing at a complete generation.
  if (fs_->exists(file_)) {
    step = "keeping the previous generation";
    std::filesystem::path prevTmp;
    bool madePrevTmp = false;
    std::error_code ec;
    for (int attempt = 0; attempt < 16; ++attempt) {
      prevTmp = withSuffix(file_, ".prev.tmp-" + files::randomName());
      ec = fs_->link(file_, prevTmp);
      if (ec != std::errc::file_exists) break;
    }
    madePrevTmp = !ec;
    if (ec && linkUnsupported(ec)) {
      // No hard links on this file system: copy instead.
      std::string old;
      std::unique_ptr<PrefWritableFile> copy;
      ec = fs_->readFile(file_, old);
      if (!ec) ec = fs_->createUnique(withSuffix(file_, ".prev.tmp-"), prevTmp, copy);
      madePrevTmp = !ec;
      if (!ec) ec = copy->write(old);
      if (!ec) ec = copy->sync();
      if (!ec) ec = copy->close();
    }
    if (!ec) {
      ec = fs_->rename(prevTmp, previousFile());
      // When both names already were one file (a save that stopped after keeping the previous
      // generation) the rename does nothing and the temporary name stays: drop it.
      if (!ec) fs_->remove(prevTmp);
      if (ec == std::errc::is_a_directory) {
        // A folder sits at the previous generation's name. It is not ours to remove; saving goes
        // on without a previous generation rather than not at all.
        if (!prevWarned_) {
          prevWarned_ = true;
          log(PrefLogLevel::Warning, "The previous generation of the progress cannot be kept: " +
                                         quoted(previousFile()) + " is a folder");
        }
        fs_->remove(prevTmp);
        madePrevTmp = false;
        ec.clear();
      }
    }
    if (ec) {
      if (madePrevTmp) fs_->remove(prevTmp);
      dropTmp();
      return ec;
    }
  }

  step = "replacing the file";
  if (std::error_code ec = fs_->rename(tmp, file_)) {
    dropTmp();
    return ec;
  }
  ++generation_;
  step = "syncing the folder";
  return fs_->syncDirectory(dir);
}

}  // namespace tarn
