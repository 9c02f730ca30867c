#pragma once
// The engine of a running game: objects and components, the frame loop, timers by name, scenes of
// the build list, the main-thread queue, game time and quitting.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "platform/object.h"

namespace tarn {

class PrefStore;

/// An engine piece with hooks into the frame. Each hook runs at its place in the frame order:
/// main-thread queue, frameStart, fixedStep (0..n times), input, start of new components, Update,
/// timers, animate, tween, LateUpdate, render, endOfFrame, then deferred destruction, pending scene
/// load and the store's flush.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void frameStart() {}
  virtual void fixedStep(float /*dt*/) {}
  virtual void input() {}
  virtual void animate(float /*dt*/) {}
  virtual void tween(float /*dt*/) {}
  virtual void render() {}
  virtual void endOfFrame() {}
  /// An object is about to be destroyed (its components are still there).
  virtual void objectDestroyed(GameObject& /*obj*/) {}
  /// A scene has been built and woken.
  virtual void sceneLoaded(const std::string& /*name*/) {}
};

/// One scene of the build list: its name and the builder that creates its objects.
struct SceneDef {
  std::string name;
  std::function<void()> build;
};

/// Work posted from any thread, run on the main thread at the start of the next frame.
class MainThreadQueue {
 public:
  void post(std::function<void()> fn);
  /// Runs what was posted before the call; work posted meanwhile waits for the next drain.
  size_t drain();
  size_t pending() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::function<void()>> items_;
};

struct EngineConfig {
  /// The fixed physics step.
  float fixedDeltaTime = 1.0f / 60.0f;
  /// At most this many fixed steps a frame, so a long frame does not spiral.
  int maxFixedSteps = 8;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine of the running game (one at a time).
  static Engine* current();

  // --- scenes
  void setBuildList(std::vector<SceneDef> scenes);
  const std::vector<SceneDef>& buildList() const { return buildList_; }
  int sceneIndex(std::string_view name) const;
  /// Requests a load at the end of the frame; false (with an error line) for an unknown scene.
  bool requestLoad(std::string_view name);
  bool requestLoad(int buildIndex);
  /// Loads at once (between frames: at start-up and in tests).
  bool loadNow(std::string_view name);
  const std::string& activeSceneName() const { return activeScene_; }
  int activeSceneIndex() const { return sceneIndex(activeScene_); }
  bool isBuildingScene() const { return building_; }

  // --- frames
  /// Runs one frame of `realSeconds` (scaled by the time scale for game time).
  void step(float realSeconds);
  /// Runs frames of `dt` until `seconds` of real time have passed.
  void advance(double seconds, float dt);

  // --- time
  double time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  double realtime() const { return realtime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  float fixedDeltaTime() const { return config_.fixedDeltaTime; }
  long long frameCount() const { return frameCount_; }

  // --- systems
  template <class T, class... Args>
  T& addSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *s;
    systems_.push_back(std::move(s));
    return ref;
  }
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // --- the store
  /// The store the game's four operations use. An in-memory store until one is set.
  PrefStore& prefs();
  void setPrefs(std::unique_ptr<PrefStore> store);

  // --- main-thread queue
  void post(std::function<void()> fn) { queue_.post(std::move(fn)); }
  MainThreadQueue& queue() { return queue_; }

  // --- platform services by interface type (see platform/services.h)
  void* findService(std::type_index t) const {
    auto it = services_.find(t);
    return it == services_.end() ? nullptr : it->second.get();
  }
  /// Drops every service (before the front end that owns them goes away).
  void clearServices() { services_.clear(); }
  void setService(std::type_index t, std::shared_ptr<void> s) {
    if (s)
      services_[t] = std::move(s);
    else
      services_.erase(t);
  }

  // --- quitting
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  bool hasQuit() const { return quit_; }
  /// Runs the quit handlers and flushes the store now (at most once).
  void quitNow();

  // --- objects (mostly used through Objects:: and the handles)
  GameObject& createObject(std::string name, GameObject* parent);
  void destroyLater(GameObject* obj);
  void destroyLater(Component* c);
  void dontDestroyOnLoad(GameObject* obj);
  const std::vector<GameObject*>& liveObjects() const { return live_; }
  GameObject* resolveObject(uint32_t index, uint32_t gen) const;
  Component* resolveComponent(uint32_t index, uint32_t gen) const;
  size_t componentCount() const;

  // --- timers
  void invoke(Component& c, std::string_view op, double delay, double rate, bool repeating);
  void cancelInvoke(Component& c, std::optional<std::string_view> op);
  bool isInvoking(const Component& c, std::optional<std::string_view> op) const;
  size_t pendingTimers() const;

  // --- internal, called by GameObject and Component
  void attached(Component& c);
  void wake(Component& c);
  void enable(Component& c);
  void disable(Component& c);

 private:
  struct ObjSlot {
    std::unique_ptr<GameObject> obj;
    uint32_t gen = 1;
  };
  struct CompSlot {
    Component* comp = nullptr;
    uint32_t gen = 1;
  };
  struct Timer {
    double due = 0;
    double rate = 0;
    bool repeating = false;
    bool live = false;
    uint32_t compIndex = 0, compGen = 0;
    std::string op;
    uint64_t seq = 0;
  };
  struct TimerKey {
    double due;
    uint64_t seq;
    uint32_t slot;
    bool operator>(const TimerKey& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  void runStarts();
  void runTimers();
  void destroyPending();
  void destroyNow(GameObject* obj);
  // Drops destroyed objects from their parents' child lists.
  void compactChildren();
  void destroyComponentNow(Component& c);
  void performLoad(int index);
  void releaseTimer(uint32_t slot);

  EngineConfig config_;
  std::vector<SceneDef> buildList_;
  std::string activeScene_;
  int sceneHandle_ = 0;
  int pendingLoad_ = -1;
  bool building_ = false;
  std::vector<Component*> pendingAwake_;

  std::vector<ObjSlot> objects_;
  std::vector<uint32_t> freeObjects_;
  std::vector<CompSlot> comps_;
  std::vector<uint32_t> freeComps_;
  std::vector<GameObject*> live_;
  std::vector<Component*> updaters_;
  std::vector<Component*> lateUpdaters_;
  std::vector<Component*> pendingStart_;
  std::vector<GameObject*> destroyObjects_;
  std::vector<Component*> destroyComps_;
  // Parents that lost children since the last compaction (still allocated until then).
  std::vector<GameObject*> dirtyParents_;
  std::vector<std::unique_ptr<Component>> graveyard_;  // freed after the lists stop naming them
  bool listsDirty_ = false;

  std::vector<Timer> timers_;
  std::vector<uint32_t> freeTimers_;
  std::priority_queue<TimerKey, std::vector<TimerKey>, std::greater<TimerKey>> timerHeap_;
  uint64_t timerSeq_ = 0;
  size_t liveTimers_ = 0;

  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::unique_ptr<PrefStore> prefs_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  MainThreadQueue queue_;

  double time_ = 0;
  double realtime_ = 0;
  float deltaTime_ = 0;
  float unscaledDelta_ = 0;
  float timeScale_ = 1;
  double fixedAccumulator_ = 0;
  long long frameCount_ = 0;
  bool quitRequested_ = false;
  bool quit_ = false;
  Engine* previous_ = nullptr;
};

}  // namespace tarn
