/*
 * Starts helper programs without waiting for them, optionally feeding them text on standard input.
 * The calling thread spawns the child and appends it to a list; a background thread sends the
 * pending input, collects exit statuses and drops finished entries. The list is shared under one
 * mutex, and a condition variable wakes the thread when the first child arrives. Failures after
 * the start are posted as warnings to the main thread. A second starter runs nothing and records
 * the requests instead.
 */
#include "services/system/process_starter.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

extern char** environ;

namespace tarn::sys {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string errnoText(int err) { return std::strerror(err); }

// RAII for the spawn attribute objects, which must be destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Owns one descriptor and closes it on scope exit, so the early returns in start() leak nothing.
// Copying is disabled because two owners would close the same number twice.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Gives up ownership without closing; the caller must close the descriptor from here on.
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

std::string findOnPath(std::string_view program) {
  if (program.empty()) return {};
  std::string name(program);
  // A name with a slash is taken as a path and not searched for.
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string{};
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    // An empty entry means the current directory, so "/a::/b" tries /a/name, then name, then
    // /b/name.
    std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return {};
}

SpawnProcessStarter::SpawnProcessStarter(LogSink log, MainThreadPoster poster)
    : log_(std::move(log)), poster_(std::move(poster)),
      reaper_([this](std::stop_token stop) { reap(stop); }) {}

// The reaper is joined first so that it no longer works on the list. Children still running are
// neither killed nor waited for: WNOHANG collects those that have already ended, and closing the
// input gives the others end of file.
SpawnProcessStarter::~SpawnProcessStarter() {
  reaper_.request_stop();
  if (reaper_.joinable()) reaper_.join();
  std::lock_guard lock(mutex_);
  for (auto& child : children_) {
    if (child.inputFd >= 0) ::close(child.inputFd);
    int status = 0;
    ::waitpid(child.pid, &status, WNOHANG);
  }
}

StartResult SpawnProcessStarter::start(const std::vector<std::string>& argv,
                                       std::optional<std::string> stdinText) {
  if (argv.empty() || argv[0].empty()) return {false, "no program given"};
  for (const auto& arg : argv) {
    // A NUL would silently cut the argument short: refuse rather than pass something else.
    if (arg.find('\0') != std::string::npos) return {false, "an argument contains a NUL byte"};
  }
  // The spawn call wants mutable char pointers ending in a null pointer. They point into these
  // copies, which must stay unchanged until it returns.
  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  args.reserve(copies.size() + 1);
  for (auto& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);

  SpawnSetup setup;
  Fd ours, theirs;
  if (stdinText) {
    // A socket rather than a pipe: send() with MSG_NOSIGNAL cannot kill us with SIGPIPE when
    // the child exits without reading.
    int pair[2];
    // Close-on-exec keeps both ends out of spawned programs; the dup2 action below gives the child
    // a copy on standard input that stays open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return {false, "cannot make an input channel: " + errnoText(errno)};
    ours.fd = pair[0];
    theirs.fd = pair[1];
    ::shutdown(ours.fd, SHUT_RD);
    posix_spawn_file_actions_adddup2(&setup.actions, theirs.fd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // Helpers' chatter must not mix into the game's console log; their errors still reach stderr.
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // The child starts with default signal handling whatever the game set up, in its own
  // process group so that a Ctrl-C in the game's terminal does not reach it.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  int err = ::posix_spawnp(&pid, copies[0].c_str(), &setup.actions, &setup.attr, args.data(),
                           environ);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (err != 0) return {false, errnoText(err)};
  // Drop our copy of the child's end. While it stayed open, send() would not notice that the child
  // had gone.
  theirs.reset();

  Child child;
  child.pid = pid;
  child.program = argv[0];
  if (stdinText) {
    ::fcntl(ours.fd, F_SETFL, ::fcntl(ours.fd, F_GETFL) | O_NONBLOCK);
    child.inputFd = ours.release();
    child.input = std::move(*stdinText);
  }
  {
    std::lock_guard lock(mutex_);
    children_.push_back(std::move(child));
  }
  wake_.notify_all();
  return {true, {}};
}

bool SpawnProcessStarter::onPath(std::string_view program) const {
  return !findOnPath(program).empty();
}

std::size_t SpawnProcessStarter::running() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

// Makes one pass over the list without blocking; the caller must hold mutex_. Returns true when
// some child's socket was full, which tells reap() to come back sooner.
bool SpawnProcessStarter::serviceChildren() {
  bool feeding = false;
  for (auto& child : children_) {
    while (child.inputFd >= 0 && child.sent < child.input.size()) {
      ssize_t n = ::send(child.inputFd, child.input.data() + child.sent,
                         child.input.size() - child.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        child.sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) feeding = true;
        else child.sent = child.input.size();  // the child stopped reading: nothing more to give
        break;
      }
    }
    // Also true at once for an empty text, so that child gets an immediate end of file rather than
    // waiting for input.
    if (child.inputFd >= 0 && child.sent >= child.input.size()) {
      ::close(child.inputFd);  // end of input for the child
      child.inputFd = -1;
      child.input.clear();
    }
  }
  std::erase_if(children_, [this](Child& child) {
    int status = 0;
    pid_t r = ::waitpid(child.pid, &status, WNOHANG);
    // Zero means still running. Any other result removes the entry, including an error such as a
    // status already collected elsewhere, which is dropped without a warning.
    if (r == 0) return false;
    if (child.inputFd >= 0) ::close(child.inputFd);
    // Exit status 0 is silent; status 3 logs "name ended with status 3", and a child killed by
    // signal 9 logs "name ended by signal 9".
    bool failed = r == child.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (failed && poster_ && log_) {
      std::string line = child.program + (WIFEXITED(status)
                                              ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                              : " ended by signal " + std::to_string(WTERMSIG(status)));
      // The task may run after this entry is erased, so it carries its own copies of the sink and
      // the line.
      poster_([log = log_, line] { log(LogLevel::Warning, line); });
    }
    return true;
  });
  return feeding;
}

void SpawnProcessStarter::reap(std::stop_token stop) {
  using namespace std::chrono_literals;
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // Sleeps without polling while the list is empty; returns false when a stop is requested with
    // no children left. Both waits release the mutex, which lets start() and running() in.
    if (!wake_.wait(lock, stop, [this] { return !children_.empty(); })) break;
    bool feeding = serviceChildren();
    if (children_.empty()) continue;
    // Poll: a child we started may end at any moment, and SIGCHLD belongs to the whole process.
    wake_.wait_for(lock, stop, feeding ? 2ms : 50ms, [] { return false; });
  }
}

StartResult RecordingProcessStarter::start(const std::vector<std::string>& argv,
                                           std::optional<std::string> stdinText) {
  // The call is recorded before failWith is looked at, so refused starts show up in the list too.
  calls.push_back({argv, std::move(stdinText)});
  if (failWith) return {false, *failWith};
  return {true, {}};
}

bool RecordingProcessStarter::onPath(std::string_view program) const {
  return std::find(installed.begin(), installed.end(), program) != installed.end();
}

}  // namespace tarn::sys
