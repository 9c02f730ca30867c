#pragma once
// The play fixture with a stand-in remote settings service whose core answers and whose reports
// the test sends, through the engine's main-thread queue like the real one.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ads/remote_configuration_setting.h"
#include "engine/core/log.h"
#include "platform/remote_settings.h"
#include "play/game_manager.h"
#include "play/special_effect.h"
#include "tests/play/play_fixture.h"

namespace tarn::test {

class FakeRemote : public remote::RemoteSettings, public remote::ServicesCore, public std::enable_shared_from_this<FakeRemote> {
 public:
  using Setting = std::variant<bool, float, std::string>;
  explicit FakeRemote(Engine& engine) : engine_(engine) {}

  /// The core's answer: no message, or a failure's message.
  std::optional<std::string> coreFailure;
  std::map<std::string, Setting, std::less<>> values;
  int starts = 0;
  int fetches = 0;

  /// Keeps the core's answer until answerCore().
  bool holdCoreAnswer = false;

  void start(std::function<void(std::optional<std::string>)> onDone) override {
    ++starts;
    held_ = std::move(onDone);
    if (!holdCoreAnswer) answerCore();
  }
  /// Sends the core's answer in the next frame.
  void answerCore() {
    engine_.post([onDone = std::exchange(held_, {}), failure = coreFailure] {
      if (onDone) onDone(failure);
    });
  }
  [[nodiscard]] remote::FetchSubscription onFetchCompleted(std::function<void(const remote::FetchReport&)> handler) override {
    const int id = nextId_++;
    handlers_[id] = std::move(handler);
    return remote::FetchSubscription([weak = weak_from_this(), id] {
      if (auto self = weak.lock()) self->handlers_.erase(id);
    });
  }
  void fetch(const remote::UserAttributes&, const remote::AppAttributes&) override { ++fetches; }

  /// Sends a fetch report with this origin (any number) to the handlers, in the next frame.
  void report(int origin, remote::FetchStatus status = remote::FetchStatus::Success) {
    remote::FetchReport r;
    r.origin = static_cast<remote::ConfigOrigin>(origin);
    r.status = status;
    engine_.post([weak = weak_from_this(), r] {
      if (auto self = weak.lock())
        for (auto& [id, h] : std::map(self->handlers_)) h(r);
    });
  }
  size_t handlers() const { return handlers_.size(); }

  bool getBool(std::string_view key, bool missing) const override { return get<bool>(key, missing); }
  float getFloat(std::string_view key, float missing) const override { return get<float>(key, missing); }
  std::string getString(std::string_view key, std::string_view missing) const override {
    return get<std::string>(key, std::string(missing));
  }

 private:
  template <class T>
  T get(std::string_view key, T missing) const {
    auto it = values.find(key);
    if (it == values.end() || !std::holds_alternative<T>(it->second)) return missing;
    return std::get<T>(it->second);
  }
  Engine& engine_;
  std::function<void(std::optional<std::string>)> held_;
  std::map<int, std::function<void(const remote::FetchReport&)>> handlers_;
  int nextId_ = 1;
};

class PopUpTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    // The run-wide counters start as a fresh program has them.
    game::GameManager::panel = 0;
    game::SpecialEffect::offerCounter = 4;
    fake = std::make_shared<FakeRemote>(engine);
    provide<remote::RemoteSettings>(fake);
    provide<remote::ServicesCore>(fake);
  }

  /// Lines of the log at this level (any level when none is given) that equal `text`.
  static int logged(const std::string& text, std::optional<LogLevel> level = std::nullopt) {
    int n = 0;
    for (const LogLine& l : Logger::instance().since(0))
      if (l.text == text && (!level || l.level == *level)) ++n;
    return n;
  }
  /// Runs frames until game time reaches `t`.
  void runUntil(double t) {
    while (engine.time() < t) engine.step(kStep);
  }
  game::RemoteConfigurationSetting* remoteConfig() { return FindObjectOfType<game::RemoteConfigurationSetting>(true); }

  std::shared_ptr<FakeRemote> fake;
};

}  // namespace tarn::test
