#include "app/game.h"

#include <cerrno>

#include "engine/core/log.h"
#include "engine/files/safe_file.h"
#include "engine/prefs/pref_store.h"
#include "platform/services.h"
#include "scenes/build_list.h"
#include "services/ads/simulated_ads_sdk.h"
#include "services/analytics/analytics_log.h"
#include "services/consent/consent_platform.h"
#include "services/android/desktop_bridge.h"
#include "services/remote/remote_settings_service.h"
#include "services/system/system_services.h"

namespace tarn::app {

namespace {
LogLevel logLevel(PrefLogLevel level) {
  switch (level) {
    case PrefLogLevel::Info: return LogLevel::Info;
    case PrefLogLevel::Warning: return LogLevel::Warning;
    case PrefLogLevel::Error: return LogLevel::Error;
  }
  return LogLevel::Error;
}
// Everything the store says concerns the player's progress, so the window shows it too.
void prefLog(PrefLogLevel level, std::string_view text) { Logger::instance().notice(logLevel(level), text); }
void serviceLog(int level, std::string_view text) {
  const int base = sys::baseLevel(level);
  const LogLevel lvl = base >= 2 ? LogLevel::Error : base == 1 ? LogLevel::Warning : LogLevel::Info;
  if (sys::isNotice(level))
    Logger::instance().notice(lvl, text);
  else
    Logger::instance().write(lvl, text);
}

/// Shares an object that the Game owns with the service registry, which must not free it.
template <class Interface, class T>
std::shared_ptr<Interface> borrowed(const std::shared_ptr<T>& owner, Interface& part) {
  return std::shared_ptr<Interface>(owner, &part);
}

/// Moves the simulated advertising SDK's clock on with the real time of the frames.
class AdsClock : public EngineSystem {
 public:
  AdsClock(Engine& engine, std::weak_ptr<ads::SimulatedAdsSdk> sdk) : engine_(engine), sdk_(std::move(sdk)) {}
  void frameStart() override {
    if (auto sdk = sdk_.lock()) sdk->tick(engine_.realtime());
  }

 private:
  Engine& engine_;
  std::weak_ptr<ads::SimulatedAdsSdk> sdk_;
};

std::optional<std::string> loadConsentSettingsFile(const std::string& file, consent::ConsentSettings& settings) {
  std::string text;
  if (auto ec = files::readFile(file, files::kRecordLimit, text))
    return "consent settings: " + files::readErrorText(file, ec, files::kRecordLimit);
  if (auto e = consent::applyConsentSettingsJson(text, settings)) return file + ": " + *e;
  return std::nullopt;
}

std::optional<std::string> loadSettingsFiles(const Options& o, ads::AdsSettings& as, consent::ConsentSettings& cs) {
  if (!o.adsSettings.empty())
    if (auto e = ads::loadAdsSettingsFile(o.adsSettings, as)) return e;
  if (!o.consentSettings.empty())
    if (auto e = loadConsentSettingsFile(o.consentSettings, cs)) return e;
  return std::nullopt;
}
}  // namespace

bool Game::settingsFilesValid(const Options& options, std::string& error) {
  ads::AdsSettings as;
  consent::ConsentSettings cs;
  if (auto e = loadSettingsFiles(options, as, cs)) {
    error = *e;
    return false;
  }
  return true;
}

Game::Game(const Options& options, const Folders& folders) : options_(options), folders_(folders) {
  engine_.setPrefs(std::make_unique<PrefStore>(folders_.data / "prefs.bin", prefLog));

  sys::SystemOptions so;
  if (options_.online) so.network = *options_.online ? Reachability::ViaLocalAreaNetwork : Reachability::NotReachable;
  so.memoryMb = options_.memoryMb;
  // Headless sessions open nothing on the desktop; they record what would have opened.
  so.recordOnly = options_.headless;
  Engine* engine = &engine_;
  system_ = std::make_shared<sys::SystemServices>(so, serviceLog,
                                                  [engine](std::function<void()> fn) { engine->post(std::move(fn)); });
  analytics_ = std::make_shared<analytics::AnalyticsLog>(folders_.state, serviceLog);
  Services::provide<Network>(borrowed<Network>(system_, system_->network()));
  Services::provide<SystemInfo>(borrowed<SystemInfo>(system_, system_->device()));
  Services::provide<UrlOpener>(borrowed<UrlOpener>(system_, system_->urlOpener()));
  Services::provide<Analytics>(std::static_pointer_cast<Analytics>(analytics_));
  // Headless, the bridge's opener and starter only record, so nothing reaches the desktop.
  android_ = std::make_shared<android::DesktopBridge>(system_->urlOpener(), system_->processStarter(), serviceLog);
  Services::provide<AndroidBridge>(android_);

  remote::RemoteServiceSettings rs;
  rs.sourceUrl = options_.remoteSettings;  // empty: the settings file the game ships
  rs.cacheDir = folders_.cache;
  remote_ = std::make_shared<remote::RemoteSettingsService>(
      rs, [engine](std::function<void()> fn) { engine->post(std::move(fn)); }, serviceLog);
  Services::provide<remote::RemoteSettings>(borrowed<remote::RemoteSettings>(remote_, *remote_));
  Services::provide<remote::ServicesCore>(borrowed<remote::ServicesCore>(remote_, *remote_));

  // A bad settings file keeps the defaults and stops the start with its line.
  ads::AdsSettings as;
  consent::ConsentSettings cs;
  if (auto e = loadSettingsFiles(options_, as, cs)) settingsError_ = *e;
  cs.stateDir = folders_.state;
  auto post = [engine](std::function<void()> fn) { engine->post(std::move(fn)); };
  ads_ = std::make_shared<ads::SimulatedAdsSdk>(as, post, serviceLog);
  consent_ = std::make_shared<consent::DesktopConsentPlatform>(cs, post, serviceLog);
  Services::provide<ads::AdsSdk>(std::static_pointer_cast<ads::AdsSdk>(ads_));
  Services::provide<consent::ConsentPlatform>(std::static_pointer_cast<consent::ConsentPlatform>(consent_));
  engine_.addSystem<AdsClock>(engine_, ads_);

  scenes::install(engine_);
  engine_.setBuildList(scenes::buildList());
}

Game::~Game() {
  // A window closed or a script ended without quitting still keeps every write.
  if (!engine_.hasQuit()) engine_.quitNow();
  // Fetches in flight must not post into an engine that is going away.
  engine_.clearServices();
  remote_.reset();
  ads_.reset();
}

std::optional<files::FolderLock> Game::lockFolder(const Folders& folders, std::string& error) {
  bool inUse = false;
  std::error_code ec;
  auto lock = files::FolderLock::acquire(folders.data, inUse, ec);
  if (lock) return lock;
  const std::string dir = "\"" + folders.data.string() + "\"";
  if (inUse) {
    error = "the progress folder " + dir + " is in use by another copy of the game";
    return std::nullopt;
  }
  // A folder nobody can write to cannot be spoiled by a second copy either; the store says that
  // it cannot save.
  if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
      ec == std::errc::no_space_on_device || ec.value() == EDQUOT) {
    Debug::LogWarning("Cannot lock the progress folder " + dir + " (" + ec.message() + "); playing without the lock");
    return files::FolderLock::none();
  }
  error = "cannot use the progress folder " + dir + ": " + ec.message();
  return std::nullopt;
}

bool Game::savedAtQuit(std::string& line) {
  if (!engine_.hasQuit()) engine_.quitNow();
  PrefStore& store = engine_.prefs();
  if (!store.dirty()) return true;
  line = store.savingHeld()
             ? "the progress of this session was not saved: \"" + store.file().string() + "\" could not be read at start"
             : "the progress could not be saved to \"" + store.file().string() + "\" at quit; the last changes are lost";
  return false;
}

std::string Game::firstScene() const {
  return options_.scene.empty() ? engine_.buildList().at(0).name : options_.scene;
}

std::optional<std::string> Game::sceneError() const {
  const std::string first = firstScene();
  if (engine_.sceneIndex(first) >= 0) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& s : engine_.buildList()) names.push_back(s.name);
  return unknownScene(first, names);
}

bool Game::start(std::string& error) {
  if (!settingsError_.empty()) {
    error = settingsError_;
    return false;
  }
  if (auto e = sceneError()) {
    error = *e;
    return false;
  }
  engine_.loadNow(firstScene());
  return true;
}

}  // namespace tarn::app
