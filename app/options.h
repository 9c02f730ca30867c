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

/// The text of --help, with the folders in use.
std::string helpText(const Folders& f);

}  // namespace tarn::app
