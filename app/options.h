#pragma once
// Command-line options of `tarnwick`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn::app {

struct Folders {
  std::filesystem::path data;   // progress (the store)
  std::filesystem::path cache;  // remote settings cache
  std::filesystem::path state;  // analytics log, consent record
  std::filesystem::path screenshots() const { return data / "screenshots"; }
};

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::string script;
  std::optional<std::filesystem::path> dataDir;
  int fps = 60;
  std::optional<bool> online;  // --online / --offline
  std::optional<int> memoryMb;
  std::string scene;  // --scene NAME
  bool windowed = false;
  bool fullscreen = false;
  int width = 1280, height = 720;
  std::optional<double> screenshotSeconds;
  std::string screenshotFile;
  std::string remoteSettings;  // URL
  std::string adsSettings;     // file
  std::string consentSettings; // file
};

/// Parses argv; on bad input returns false with a one-line message in `error`.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

/// The XDG folders, or all of them in --data-dir.
Folders resolveFolders(const Options& o);

/// The line for a scene name that is not in the build list, naming the scenes that are.
std::string unknownScene(const std::string& name, const std::vector<std::string>& scenes);
/// Checks what the options name before anything is opened: the scene is one of `scenes`, the
/// script and settings files are regular files, and the folders are (or can be made) folders.
/// On a problem returns false with a one-line message in `error`.
bool checkInputs(const Options& o, const Folders& f, const std::vector<std::string>& scenes, std::string& error);

/// The text of --help, with the folders in use.
std::string helpText(const Folders& f);

}  // namespace tarn::app
