#include "app/options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "app/headless/script.h"
#include "services/remote/remote_settings_service.h"

namespace tarn::app {

namespace {
// A relative path in the variable is ignored, as is an empty one, and the fallback under HOME is
// used; without HOME the system's temporary folder takes its place. With XDG_CACHE_HOME unset and
// HOME=/home/cat, the cache is /home/cat/.cache/tarnwick.
std::filesystem::path xdg(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v && std::filesystem::path(v).is_absolute())
    return std::filesystem::path(v) / "tarnwick";
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
  return base / fallback / "tarnwick";
}
}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      // An empty word is most often an unset shell variable: never a folder, a file or an address.
      if (args[i + 1].empty()) {
        error = a + " needs " + what + ", not an empty text";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--script") {
      auto v = value("a script file");
      if (!v) return false;
      o.script = *v;
    } else if (a == "--data-dir") {
      auto v = value("a folder");
      if (!v) return false;
      o.dataDir = *v;
    } else if (a == "--fps") {
      auto v = value("a number of frames a second");
      if (!v) return false;
      auto n = headless::parseInt(*v);
      if (!n || *n < 1 || *n > 1000) {
        error = "--fps takes a whole number from 1 to 1000, not '" + *v + "'";
        return false;
      }
      o.fps = *n;
    } else if (a == "--online") {
      o.online = true;
    } else if (a == "--offline") {
      o.online = false;
    } else if (a == "--memory-mb") {
      auto v = value("a size in MB");
      if (!v) return false;
      auto n = headless::parseInt(*v);
      if (!n || *n < 0) {
        error = "--memory-mb takes a whole number of MB, not '" + *v + "'";
        return false;
      }
      o.memoryMb = *n;
    } else if (a == "--scene") {
      auto v = value("a scene name");
      if (!v) return false;
      o.scene = *v;
    } else if (a == "--windowed") {
      o.windowed = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--resolution") {
      auto v = value("WIDTHxHEIGHT");
      if (!v) return false;
      auto x = v->find('x');
      auto w = x == std::string::npos ? std::nullopt : headless::parseInt(v->substr(0, x));
      auto h = x == std::string::npos ? std::nullopt : headless::parseInt(v->substr(x + 1));
      if (!w || !h || *w < 64 || *h < 64 || *w > 16384 || *h > 16384) {
        error = "--resolution takes WIDTHxHEIGHT such as 1280x720, not '" + *v + "'";
        return false;
      }
      o.width = *w;
      o.height = *h;
    } else if (a == "--screenshot") {
      auto s = value("SECONDS and a FILE");
      if (!s) return false;
      auto secs = headless::parseFloat(*s);
      if (!secs || *secs < 0) {
        error = "--screenshot takes SECONDS FILE, not '" + *s + "'";
        return false;
      }
      auto f = value("a FILE after the seconds");
      if (!f) return false;
      o.screenshotSeconds = *secs;
      o.screenshotFile = *f;
    } else if (a == "--remote-settings") {
      auto v = value("a URL (http:// or file://)");
      if (!v) return false;
      remote::SourceAddress address;
      if (auto e = remote::parseSourceUrl(*v, address)) {
        const std::string prefix = "remote settings: ";
        error = "--remote-settings: " + (e->starts_with(prefix) ? e->substr(prefix.size()) : *e);
        return false;
      }
      o.remoteSettings = *v;
    } else if (a == "--ads-settings") {
      auto v = value("a settings file");
      if (!v) return false;
      o.adsSettings = *v;
    } else if (a == "--consent-settings") {
      auto v = value("a settings file");
      if (!v) return false;
      o.consentSettings = *v;
    } else {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  if (o.windowed && o.fullscreen) {
    error = "--windowed and --fullscreen cannot be used together";
    return false;
  }
  if (!o.script.empty() && !o.headless) o.headless = true;
  if (o.headless && o.script.empty() && !o.help && !o.version) {
    error = "--headless needs a script to play: --headless --script FILE (see README)";
    return false;
  }
  return true;
}

Folders resolveFolders(const Options& o) {
  if (o.dataDir) {
    std::error_code ec;
    auto d = std::filesystem::absolute(*o.dataDir, ec);
    if (ec) d = *o.dataDir;  // no working folder: the relative name is the best we have
    return {d, d / "cache", d / "state"};
  }
  return {xdg("XDG_DATA_HOME", ".local/share"), xdg("XDG_CACHE_HOME", ".cache"), xdg("XDG_STATE_HOME", ".local/state")};
}

namespace {
// A folder that does not exist yet is fine (the game makes it) as long as nothing in its way is a file.
std::optional<std::string> checkFolder(const std::filesystem::path& folder, const char* what) {
  for (auto p = folder; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    auto st = std::filesystem::status(p, ec);
    if (st.type() == std::filesystem::file_type::not_found) {
      if (p == p.parent_path()) break;
      continue;
    }
    if (ec) return std::nullopt;  // unreadable: the store says what it can and cannot do
    if (st.type() == std::filesystem::file_type::directory) return std::nullopt;
    if (p == folder) return std::string("the ") + what + " folder '" + folder.string() + "' is not a folder";
    return std::string("the ") + what + " folder '" + folder.string() + "' cannot be made: '" + p.string() +
           "' is not a folder";
  }
  return std::nullopt;
}

std::optional<std::string> checkFile(const std::string& file, const char* what) {
  std::error_code ec;
  auto st = std::filesystem::status(file, ec);
  if (ec) return std::string("cannot open the ") + what + " '" + file + "': " + ec.message();
  if (st.type() == std::filesystem::file_type::directory)
    return std::string("the ") + what + " '" + file + "' is a folder, not a file";
  if (st.type() != std::filesystem::file_type::regular)
    return std::string("the ") + what + " '" + file + "' is not a regular file";
  return std::nullopt;
}
}  // namespace

std::string unknownScene(const std::string& name, const std::vector<std::string>& scenes) {
  std::string line = "no scene named '" + name + "'; the scenes are";
  for (size_t i = 0; i < scenes.size(); ++i)
    line += std::string(i == 0 ? " " : i + 1 == scenes.size() ? " and " : ", ") + "\"" + scenes[i] + "\"";
  return line;
}

bool checkInputs(const Options& o, const Folders& f, const std::vector<std::string>& scenes, std::string& error) {
  if (!o.scene.empty() && std::find(scenes.begin(), scenes.end(), o.scene) == scenes.end()) {
    error = unknownScene(o.scene, scenes);
    return false;
  }
  std::optional<std::string> e;
  if (!e && !o.script.empty()) e = checkFile(o.script, "script");
  if (!e && !o.adsSettings.empty()) e = checkFile(o.adsSettings, "ads settings file");
  if (!e && !o.consentSettings.empty()) e = checkFile(o.consentSettings, "consent settings file");
  if (!e) e = checkFolder(f.data, "progress");
  if (!e) e = checkFolder(f.cache, "cache");
  if (!e) e = checkFolder(f.state, "state");
  if (e) error = *e;
  return !e;
}

std::string helpText(const Folders& f) {
  std::ostringstream s;
  s << "tarnwick: a cat with a shovel digs a backyard and a cave for ores.\n\n"
       "Usage: tarnwick [options]\n"
       "  --headless --script FILE   play a script without a window (see README)\n"
       "  --fps N                    headless frames per game second (default 60)\n"
       "  --data-dir DIR             keep progress, cache and state in DIR\n"
       "  --scene NAME               start in another scene of the build list\n"
       "  --windowed | --fullscreen  window mode\n"
       "  --resolution WxH           window size (default 1280x720)\n"
       "  --screenshot SECONDS FILE  save a PNG after SECONDS of play, then quit\n"
       "  --online | --offline       override the network check\n"
       "  --memory-mb N              override the system memory size\n"
       "  --remote-settings URL      remote settings source (http:// or file://)\n"
       "  --ads-settings FILE        behaviour of the simulated advert network\n"
       "  --consent-settings FILE    behaviour of the simulated consent platform\n"
       "  --version                  print the version\n"
       "  --help                     this text\n\n"
       "In the window: W A S D walk, the mouse looks (right button held, or Tab), Space digs, Shift\n"
       "flies, E picks up, Esc pauses, F1 help, F11 fullscreen, F12 screenshot (saved in the\n"
       "progress folder's screenshots/).\n\n"
       "Folders in use:\n"
    << "  progress  " << f.data.string() << "\n"
    << "  cache     " << f.cache.string() << "\n"
    << "  state     " << f.state.string() << "\n";
  return s.str();
}

}  // namespace tarn::app
