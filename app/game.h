#pragma once
// One running game: the engine with its store, services, systems and the build list, shared by the
// desktop window and the headless runner.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/files/safe_file.h"

namespace tarn::sys {
class SystemServices;
}
namespace tarn::android {
class DesktopBridge;
}
namespace tarn::remote {
class RemoteSettingsService;
}
namespace tarn::analytics {
class AnalyticsLog;
}
namespace tarn::ads {
class SimulatedAdsSdk;
}
namespace tarn::consent {
class DesktopConsentPlatform;
}

namespace tarn::app {

class Game {
 public:
  Game(const Options& options, const Folders& folders);
  ~Game();
  Engine& engine() { return engine_; }
  const Options& options() const { return options_; }
  const Folders& folders() const { return folders_; }
  /// Reads the settings files named on the command line; false with their line when one is bad.
  static bool settingsFilesValid(const Options& options, std::string& error);
  /// Takes the data folder's lock before anything is read or written there; without it (another
  /// copy plays there, or the folder is unusable) the reason in `error`.
  static std::optional<files::FolderLock> lockFolder(const Folders& folders, std::string& error);
  /// The line for a --scene that the build list does not have, or nothing.
  std::optional<std::string> sceneError() const;
  /// Loads the first scene (or the one --scene names); false with a message for an unknown one.
  bool start(std::string& error);
  /// Quits (if not yet) and tells whether every write reached the disk; if not, the line to print.
  bool savedAtQuit(std::string& line);
  sys::SystemServices& system() { return *system_; }
  analytics::AnalyticsLog& analytics() { return *analytics_; }
  /// The simulated advertising SDK and the consent platform that the front ends answer for the player.
  ads::SimulatedAdsSdk& ads() { return *ads_; }
  consent::DesktopConsentPlatform& consent() { return *consent_; }
  /// The log's first line of this game: a window opened later still shows the notices said
  /// before it (an unreadable progress file is found while the game is made).
  std::uint64_t firstLogLine() const { return firstLogLine_; }

 private:
  std::string firstScene() const;

  std::uint64_t firstLogLine_ = Logger::instance().nextSeq();
  Options options_;
  Folders folders_;
  Engine engine_;
  std::shared_ptr<sys::SystemServices> system_;
  std::shared_ptr<analytics::AnalyticsLog> analytics_;
  std::shared_ptr<android::DesktopBridge> android_;
  std::shared_ptr<remote::RemoteSettingsService> remote_;
  std::shared_ptr<consent::DesktopConsentPlatform> consent_;
  std::shared_ptr<ads::SimulatedAdsSdk> ads_;
  std::string settingsError_;  // a bad --ads-settings or --consent-settings file, reported by start()
};

}  // namespace tarn::app
