#pragma once
// An engine with the kit and the game's build list, the simulated advertising SDK ticked by the
// frames (its callbacks through the main-thread queue), and recording stand-ins for the network,
// the device and the URL opener. Log lines are kept with the game time they were written at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/admob_ads_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "platform/time.h"
#include "scenes/build_list.h"
#include "services/ads/simulated_ads_sdk.h"
#include "tests/support/fake_services.h"

namespace tarn::test {

struct FakeDevice : SystemInfo {
  int memoryMb = 4096;
  int sleep = SleepTimeout::SystemSetting;
  int systemMemorySize() const override { return memoryMb; }
  void setSleepTimeout(int t) override { sleep = t; }
  int sleepTimeout() const override { return sleep; }
};

/// Receives a reward: counts the grants and notes the game time of each.
class Grantee : public Component {
  TARN_COMPONENT(Grantee, Component)
 public:
  static void Bind(Binder<Grantee>& b) { b.op("Grant", &Grantee::Grant); }
  void Grant() {
    ++grants;
    times.push_back(Time::time());
  }
  int grants = 0;
  std::vector<double> times;
};

/// Moves the SDK's clock with the frames, as the game does.
class SdkClock : public EngineSystem {
 public:
  SdkClock(Engine& e, std::function<ads::SimulatedAdsSdk*()> sdk) : engine_(e), sdk_(std::move(sdk)) {}
  void frameStart() override {
    if (auto* s = sdk_()) s->tick(engine_.realtime());
  }

 private:
  Engine& engine_;
  std::function<ads::SimulatedAdsSdk*()> sdk_;
};

struct TimedLine {
  std::string text;
  double time;
  LogLevel level;
};

class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setEcho(false);
    Logger::instance().reset();
    game::AdmobAdsManager::ResetClassState();
    sink = Logger::instance().addSink([this](const LogLine& l) { lines.push_back({l.text, engine.time(), l.level}); });
    scenes::install(engine);
    engine.setBuildList(scenes::buildList());
    engine.addSystem<SdkClock>(engine, [this] { return sdk.get(); });
    network = std::make_shared<FakeNetwork>();
    device = std::make_shared<FakeDevice>();
    urls = std::make_shared<RecordingUrlOpener>();
    provide<Network>(network);
    provide<SystemInfo>(device);
    provide<UrlOpener>(urls);
  }
  void TearDown() override {
    Logger::instance().removeSink(sink);
    EXPECT_EQ(Logger::instance().programmingErrors(), expectedProgrammingErrors);
    Logger::instance().setEcho(true);
    engine.clearServices();
    game::AdmobAdsManager::ResetClassState();
  }

  /// The SDK's behaviour in these tests: quick start, quick loads, a 5 s countdown.
  static ads::AdsSettings quickSdk() {
    ads::AdsSettings s;
    s.startDelay = 1.0;
    s.loadLatency = 0.5;
    s.rewardSeconds = 5.0;
    return s;
  }
  /// Provides the simulated SDK with these settings.
  ads::SimulatedAdsSdk& makeSdk(ads::AdsSettings s = quickSdk()) {
    sdk = std::make_shared<ads::SimulatedAdsSdk>(std::move(s), [this](std::function<void()> fn) { engine.post(std::move(fn)); });
    provide<ads::AdsSdk>(sdk);
    return *sdk;
  }

  template <class T>
  void provide(std::shared_ptr<T> service) {
    engine.setService(typeid(T), service ? std::static_pointer_cast<void>(service) : nullptr);
  }

  /// Loads a scene whose builder is `build` and runs its first frame.
  void startFixture(std::function<void()> build, const std::string& name = "Fixture") {
    auto list = engine.buildList();
    list.push_back({name, std::move(build)});
    engine.setBuildList(std::move(list));
    ASSERT_TRUE(engine.loadNow(name));
    frames(1);
  }
  /// A scene with one advert manager (rewarded adverts on, test identifiers) and a grantee.
  game::AdmobAdsManager* startManager(bool enableRewardedAds = true) {
    startFixture([enableRewardedAds] {
      auto* m = Objects::Create("AdmobAdsManager").AddComponent<game::AdmobAdsManager>();
      m->enableTestAds = true;
      m->enableRewardedAds = enableRewardedAds;
      m->TestAdmob_ID.ADMOB_REWARDED_AD_ID = "test-rewarded";
      m->AndroidAdmob_ID.ADMOB_REWARDED_AD_ID = "live-rewarded";
      Objects::Create("Grantee").AddComponent<Grantee>();
    });
    return manager();
  }
  game::AdmobAdsManager* manager() { return game::AdmobAdsManager::Instance.get(); }
  Grantee* grantee(const std::string& name = "Grantee") {
    auto found = Objects::FindByName(name);
    return found.empty() ? nullptr : found.front()->GetComponent<Grantee>();
  }
  game::MediationHandler::RewardUserDelegate delegateOf(Grantee* g) { return {g, "Grant"}; }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(kStep);
  }
  /// Runs whole frames for `seconds` of game time.
  void run(double seconds) { frames(int(seconds / kStep + 0.5)); }

  /// The advert manager's lines ("VX >> ..." and the paid line), in order.
  std::vector<std::string> vx() const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.text.rfind("VX >> ", 0) == 0 || l.text.rfind("Rewarded ad received a paid event.", 0) == 0)
        out.push_back(l.text);
    return out;
  }
  /// The manager's lines written since `from` lines of vx() had been seen.
  std::vector<std::string> vxFrom(size_t from) const {
    auto all = vx();
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }
  int count(const std::string& text) const {
    return int(std::count_if(lines.begin(), lines.end(), [&](const TimedLine& l) { return l.text == text; }));
  }
  /// Game time of the first line with this text, or -1.
  double timeOf(const std::string& text) const {
    for (auto& l : lines)
      if (l.text == text) return l.time;
    return -1;
  }

  static constexpr float kStep = 1.0f / 60.0f;
  Engine engine;
  std::shared_ptr<ads::SimulatedAdsSdk> sdk;
  std::shared_ptr<FakeNetwork> network;
  std::shared_ptr<FakeDevice> device;
  std::shared_ptr<RecordingUrlOpener> urls;
  std::vector<TimedLine> lines;
  int sink = 0;
  uint64_t expectedProgrammingErrors = 0;
};

}  // namespace tarn::test
