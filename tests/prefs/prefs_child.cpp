// Helper process for the preference store tests: writes a store and exits, or saves under a tiny
// file size limit. Exit codes name what went wrong.
#include <bit>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/prefs/pref_store.h"
#include "tests/prefs/crash_state.h"

namespace {

using tarn::PrefLogLevel;
using tarn::PrefStore;

struct Lines {
  std::vector<std::pair<PrefLogLevel, std::string>> lines;
  tarn::PrefLogSink sink() {
    return [this](PrefLogLevel level, std::string_view text) {
      std::fprintf(stderr, "prefs_child: %.*s\n", static_cast<int>(text.size()), text.data());
      lines.emplace_back(level, std::string(text));
    };
  }
};

std::string readAll(const char* path) {
  std::string out;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// set FILE i:KEY=DECIMAL f:KEY=HEXBITS ...
int runSet(const char* file, int argc, char** argv) {
  PrefStore store(file);
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (arg.size() < 3 || arg[1] != ':' || eq == std::string::npos) return 2;
    const std::string key = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    if (arg[0] == 'i') store.setInt(key, static_cast<int32_t>(std::stol(value)));
    else store.setFloat(key, std::bit_cast<float>(static_cast<uint32_t>(std::stoul(value, nullptr, 16))));
  }
  return store.flush() ? 0 : 1;
}

// One more state and one flush (the traced run).
int runBump(const char* file) {
  PrefStore store(file);
  tarn::test::applyCrashState(store, store.getInt("Counter") + 1);
  return store.flush() ? 0 : 1;
}

// Saving under a file size limit smaller than the store: a full disk even for root.
int runFileSizeLimit(const char* file) {
  Lines log;
  PrefStore store(file, log.sink());
  const std::string before = readAll(file);
  if (before.empty() || !log.lines.empty()) return 10;
  for (int i = 0; i < 200; ++i) store.setInt("Filler" + std::to_string(i), i);
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0) return 11;
  const rlim_t original = lim.rlim_cur;
  lim.rlim_cur = before.size() / 2;
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 11;

  if (store.flush()) return 12;
  if (readAll(file) != before) return 13;
  if (log.lines.size() != 1 || log.lines[0].first != PrefLogLevel::Error) return 14;
  // Still failing: frames keep running, nothing more is logged.
  if (store.flush()) return 15;
  for (int frame = 0; frame < 600; ++frame) store.endOfFrame(frame / 60.0);
  if (log.lines.size() != 1 || readAll(file) != before || !store.dirty()) return 16;

  lim.rlim_cur = original;
  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 17;
  store.endOfFrame(20.0);
  if (store.dirty()) return 18;
  if (log.lines.size() != 2 || log.lines[1].first != PrefLogLevel::Info ||
      log.lines[1].second.find("works again") == std::string::npos)
    return 19;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: prefs_child set|bump|fsize FILE [i:KEY=N f:KEY=HEX ...]\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "set") return runSet(argv[2], argc - 3, argv + 3);
  if (mode == "bump") return runBump(argv[2]);
  if (mode == "fsize") return runFileSizeLimit(argv[2]);
  std::fprintf(stderr, "prefs_child: unknown mode %s\n", mode.c_str());
  return 2;
}
