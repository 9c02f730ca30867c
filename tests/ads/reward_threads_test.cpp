// An SDK that reports from worker threads, in random orders: the reward before or after the
// close, twice, or not at all. Every callback must reach the game on the main thread, and each
// show whose reward was earned must grant exactly once. Built with ThreadSanitizer too.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "tests/ads/ads_fixture.h"

namespace tarn::test {
namespace {

using game::AdmobAdsManager;

/// Worker threads that each post their jobs' steps, in order, to the main-thread queue.
class Workers {
 public:
  Workers(Engine& engine, int count) : engine_(engine), queues_(size_t(count)) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { loop(i); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  /// Hands `steps` to worker `w`, which posts them one by one.
  void run(size_t w, std::vector<std::function<void()>> steps) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      queues_[w % queues_.size()].push_back(std::move(steps));
      ++outstanding_;
    }
    wake_.notify_all();
  }
  /// True when every job handed over has been posted.
  bool idle() const { return outstanding_.load() == 0; }
  size_t count() const { return threads_.size(); }

 private:
  void loop(int i) {
    for (;;) {
      std::vector<std::function<void()>> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        wake_.wait(lock, [&] { return stopping_ || !queues_[size_t(i)].empty(); });
        if (stopping_) return;
        job = std::move(queues_[size_t(i)].front());
        queues_[size_t(i)].pop_front();
      }
      for (auto& step : job) {
        engine_.post(std::move(step));
        std::this_thread::yield();  // let the main thread drain between steps now and then
      }
      --outstanding_;
    }
  }

  Engine& engine_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::vector<std::deque<std::vector<std::function<void()>>>> queues_;
  std::vector<std::thread> threads_;
  std::atomic<int> outstanding_{0};
  bool stopping_ = false;
};

/// What one show reports, in order; "reward" may appear 0, 1 or 2 times.
using Script = std::vector<std::string>;

class ThreadedSdk : public ads::AdsSdk {
 public:
  class Ad : public ads::RewardedAd {
   public:
    Ad(ThreadedSdk& sdk, std::string unit) : sdk_(sdk), unit_(std::move(unit)) {}
    const std::string& unitId() const override { return unit_; }
    bool canShowAd() const override { return !shown_ && !destroyed_; }
    void setEvents(ads::RewardedAdEvents e) override { events_ = std::move(e); }
    void show(std::function<void(const ads::Reward&)> onEarned) override {
      shown_ = true;
      std::vector<std::function<void()>> steps;
      for (const std::string& word : sdk_.nextScript) steps.push_back(sdk_.step(word, this, onEarned));
      sdk_.workers.run(sdk_.nextWorker++, std::move(steps));
    }
    void destroy() override {
      destroyed_ = true;
      events_ = {};
    }
    bool destroyed_ = false;
    ads::RewardedAdEvents events_;

   private:
    ThreadedSdk& sdk_;
    std::string unit_;
    bool shown_ = false;
  };

  ThreadedSdk(Engine& engine, std::thread::id mainThread) : workers(engine, 4), main_(mainThread) {}

  void initialize(std::function<void(const ads::InitializationStatus&)> onComplete) override {
    ads::InitializationStatus st{{{"Tarn.Ads.Mediation.MobileAds", {ads::AdapterState::Ready, "Ready"}}}};
    workers.run(nextWorker++, {[this, onComplete, st] {
                  onMain();
                  onComplete(st);
                }});
  }
  void setSecondNetworkMetaData(std::string_view, bool) override {}
  void loadRewarded(std::string_view unit, const ads::AdRequest&, ads::RewardedLoadCallback onLoaded) override {
    auto ad = std::make_shared<Ad>(*this, std::string(unit));
    workers.run(nextWorker++, {[this, onLoaded, ad] {
                  onMain();
                  onLoaded(ad, std::nullopt);
                }});
  }

  /// One reported step. Advert events go to the handlers the game set (none once destroyed); the
  /// reward the player earned is handed over even when the advert was destroyed at its close,
  /// as SDKs that report the reward after the close do.
  std::function<void()> step(const std::string& word, Ad* ad, std::function<void(const ads::Reward&)> onEarned) {
    std::weak_ptr<bool> alive = alive_;
    auto self = this;
    // Adverts live as long as the game holds them; the step holds one too.
    std::shared_ptr<Ad> keep = std::static_pointer_cast<Ad>(held(ad));
    return [self, word, keep, onEarned, alive] {
      if (alive.expired()) return;
      self->onMain();
      if (word == "reward") {
        if (onEarned) onEarned(ads::Reward{"Coins", 100});
        return;
      }
      if (keep->destroyed_) return;
      auto ev = keep->events_;  // a handler may destroy its own advert
      if (word == "opened" && ev.opened) ev.opened();
      if (word == "impression" && ev.impression) ev.impression();
      if (word == "paid" && ev.paid) ev.paid(ads::AdValue{1000, "USD"});
      if (word == "closed" && ev.closed) ev.closed();
    };
  }

  void onMain() {
    if (std::this_thread::get_id() != main_) offMainThread.fetch_add(1);
    ++callbacks;
  }

  Workers workers;
  Script nextScript;
  size_t nextWorker = 0;
  std::atomic<int> offMainThread{0};
  int callbacks = 0;
  std::function<std::shared_ptr<ads::RewardedAd>(Ad*)> held;

 private:
  std::thread::id main_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RewardThreads : public AdsTest {};

/// Every grant checks that it runs on the main thread.
class MainThreadGrantee : public Grantee {
  TARN_COMPONENT(MainThreadGrantee, Grantee)
 public:
  static void Bind(Binder<MainThreadGrantee>& b) { b.op("Grant", &MainThreadGrantee::Check); }
  void Check() {
    if (std::this_thread::get_id() != mainThread) ++offMain;
    Grant();
  }
  std::thread::id mainThread;
  int offMain = 0;
};

TEST_F(RewardThreads, TenThousandRandomOrdersGrantEachEarnedRewardOnceOnTheMainThread) {
  const std::thread::id mainId = std::this_thread::get_id();
  auto sdkPtr = std::make_shared<ThreadedSdk>(engine, mainId);
  ThreadedSdk& ts = *sdkPtr;
  ts.held = [this](ThreadedSdk::Ad* ad) -> std::shared_ptr<ads::RewardedAd> {
    auto* m = manager();
    if (m && m->rewardedAd.get() == ad) return m->rewardedAd;
    return nullptr;
  };
  provide<ads::AdsSdk>(std::static_pointer_cast<ads::AdsSdk>(sdkPtr));
  startFixture([] {
    auto* m = Objects::Create("AdmobAdsManager").AddComponent<AdmobAdsManager>();
    m->enableRewardedAds = true;
    m->TestAdmob_ID.ADMOB_REWARDED_AD_ID = "unit";
    m->enableTestAds = true;
    Objects::Create("Grantee").AddComponent<MainThreadGrantee>();
  });
  auto* g = static_cast<MainThreadGrantee*>(grantee());
  g->mainThread = mainId;
  AdmobAdsManager* m = manager();

  const float dt = 0.05f;
  // Bounded by real time, not by steps: on a loaded machine the workers may wait for a core.
  auto settle = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine.step(dt);
      if (!ts.workers.idle()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return done();
  };
  ASSERT_TRUE(settle([&] { return m->IsRewardedAdReady(); }));

  std::mt19937 rng(20261227);
  int expectedGrants = 0;
  int kinds[4] = {0, 0, 0, 0};
  for (int cycle = 0; cycle < 10000; ++cycle) {
    Script script = {"opened", "impression", "paid", "closed"};
    int rewards = int(rng() % 3);  // none, once, twice
    for (int r = 0; r < rewards; ++r) script.push_back("reward");
    std::shuffle(script.begin(), script.end(), rng);
    auto closeAt = std::find(script.begin(), script.end(), "closed") - script.begin();
    auto firstReward = std::find(script.begin(), script.end(), "reward") - script.begin();
    kinds[rewards == 0 ? 0 : rewards == 2 ? 3 : firstReward < closeAt ? 1 : 2]++;
    ts.nextScript = script;

    const int before = g->grants;
    m->ShowRewardedVideo(delegateOf(g));
    if (rewards > 0) ++expectedGrants;
    // Settled: every step posted and run, the hand-off done, and the next advert loaded.
    bool settled = settle([&] {
      return ts.workers.idle() && engine.queue().pending() == 0 && !m->IsInvoking("ActionPerform") &&
             m->IsRewardedAdReady();
    });
    ASSERT_TRUE(settled) << "cycle " << cycle;
    ASSERT_EQ(g->grants - before, rewards > 0 ? 1 : 0) << "cycle " << cycle << " rewards " << rewards;
  }
  EXPECT_EQ(g->grants, expectedGrants);
  EXPECT_EQ(ts.offMainThread.load(), 0);
  EXPECT_EQ(g->offMain, 0);
  for (int k : kinds) EXPECT_GT(k, 1000);  // none, before the close, after the close, twice
  EXPECT_GT(ts.callbacks, 50000);
  engine.clearServices();  // the workers stop before the engine goes
}

}  // namespace
}  // namespace tarn::test
