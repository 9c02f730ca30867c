#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/core/free_slots.h"
#include "engine/prefs/pref_store.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/time.h"

namespace tarn {

namespace {
Engine* g_current = nullptr;
// Generations come from one counter for the whole process, so a handle kept from an earlier
// engine (a static instance in tests) can never name a slot of a later one.
std::atomic<uint32_t> g_generation{0};
// Counting before returning makes the first generation 1, so 0 is not handed out unless the
// counter wraps.
uint32_t nextGeneration() { return ++g_generation; }
// Timers due within this much of the clock fire: sums of float frame times drift by less.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

// ---------------------------------------------------------------------------------------------
// MainThreadQueue

void MainThreadQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  items_.push_back(std::move(fn));
}

// The list is swapped out under the lock and run without it, so a posted function can post again
// without deadlock. What it posts waits for the next drain.
size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mu_);
    work.swap(items_);
  }
  for (auto& fn : work) fn();
  return work.size();
}

size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

// ---------------------------------------------------------------------------------------------
// Engine

Engine::Engine(EngineConfig config) : config_(config) {
  // Remembers the engine that was current, so the destructor can restore it when engines are
  // nested.
  previous_ = g_current;
  g_current = this;
  objects_.emplace_back();  // index 0 is the null handle
  comps_.emplace_back();
  timers_.emplace_back();
}

// Only roots are destroyed directly because destroyNow takes the children along. The walk uses a
// copy of live_, since callbacks may create objects.
Engine::~Engine() {
  // Tear down every object so components see OnDisable/OnDestroy in a live engine.
  for (auto* obj : std::vector<GameObject*>(live_))
    if (!obj->parent_) destroyNow(obj);
  live_.clear();
  if (g_current == this) g_current = previous_;
}

Engine* Engine::current() { return g_current; }

void Engine::setBuildList(std::vector<SceneDef> scenes) { buildList_ = std::move(scenes); }

int Engine::sceneIndex(std::string_view name) const {
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i].name == name) return int(i);
  return -1;
}

// Only notes the scene; the switch comes at the end of the step, so the rest of the frame runs in
// the old scene. A later valid request replaces an earlier one.
bool Engine::requestLoad(std::string_view name) {
  int i = sceneIndex(name);
  if (i < 0) {
    Debug::LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not in the build list");
    return false;
  }
  pendingLoad_ = i;
  return true;
}

bool Engine::requestLoad(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= int(buildList_.size())) {
    Debug::LogError("Scene with build index " + std::to_string(buildIndex) +
                    " couldn't be loaded because it is not in the build list");
    return false;
  }
  pendingLoad_ = buildIndex;
  return true;
}

// Switches before it returns and frees the objects of the old scene. Component code living in that
// scene should use requestLoad, or its own object may be gone when the call comes back.
bool Engine::loadNow(std::string_view name) {
  int i = sceneIndex(name);
  if (i < 0) {
    Debug::LogError("Scene '" + std::string(name) + "' couldn't be loaded because it is not in the build list");
    return false;
  }
  performLoad(i);
  return true;
}

void Engine::performLoad(int index) {
  // Cleared first, so a load requested by a callback during this one is kept for a later step.
  pendingLoad_ = -1;
  // Everything that does not survive loads goes, children with their roots.
  for (auto* obj : std::vector<GameObject*>(live_))
    if (!obj->destroyed_ && !obj->parent_ && obj->scene_ != -1) destroyNow(obj);
  listsDirty_ = true;
  // The old scene is freed before the new one is built, so the two do not exist side by side.
  destroyPending();

  activeScene_ = buildList_[index].name;
  // Objects made from here on carry the new scene's number.
  ++sceneHandle_;
  // While set, attached queues components instead of waking them, which lets an Awake find objects
  // built after its own.
  building_ = true;
  if (buildList_[index].build) buildList_[index].build();
  building_ = false;
  // Wake only after every object of the scene exists, in creation order.
  auto awake = std::move(pendingAwake_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before reuse.
  pendingAwake_.clear();
  for (auto* c : awake)
    if (!c->destroyed_ && !c->awoken_ && c->owner_->activeInHierarchy_) wake(*c);
  for (auto& s : systems_) s->sceneLoaded(activeScene_);
}

void Engine::step(float realSeconds) {
  if (quit_) return;
  Engine* saved = g_current;
  // Handles and the free functions work through the current engine, so a step must make its own
  // engine current; the earlier one is put back at the end.
  g_current = this;
  unscaledDelta_ = realSeconds;
  // A real frame of 0.02 s at a time scale of 0.5 advances game time by 0.01. Timers, fixed steps
  // and animation follow game time, while realtime_ takes the full 0.02.
  deltaTime_ = realSeconds * timeScale_;
  time_ += deltaTime_;
  realtime_ += realSeconds;

  queue_.drain();
  for (auto& s : systems_) s->frameStart();

  fixedAccumulator_ += deltaTime_;
  int steps = 0;
  // With a fixed step of 0.02 and a frame of 0.05, two steps run and 0.01 stays for the next
  // frame. The epsilon lets a sum that rounds just short still count as a whole step.
  while (fixedAccumulator_ + kTimeEpsilon >= config_.fixedDeltaTime && steps < config_.maxFixedSteps) {
    for (auto& s : systems_) s->fixedStep(config_.fixedDeltaTime);
    fixedAccumulator_ -= config_.fixedDeltaTime;
    ++steps;
  }
  // When the cap was hit and more than one step is still owed, the debt is dropped; otherwise slow
  // frames would pile up work for later ones.
  if (steps == config_.maxFixedSteps && fixedAccumulator_ > config_.fixedDeltaTime) fixedAccumulator_ = 0;

  for (auto& s : systems_) s->input();
  // Comes before the updates, so a component gets its Start before its first Update.
  runStarts();

  // The count is fixed up front, so components added by an Update wait for the next frame.
  // Indexing stays valid when the vector grows, which an iterator would not.
  for (size_t i = 0, n = updaters_.size(); i < n; ++i) {
    Component* c = updaters_[i];
    if (c->started_ && !c->destroyed_ && c->enabled_ && c->owner_->activeInHierarchy_) c->Update();
  }
  runTimers();
  for (auto& s : systems_) s->animate(deltaTime_);
  for (auto& s : systems_) s->tween(deltaTime_);
  for (size_t i = 0, n = lateUpdaters_.size(); i < n; ++i) {
    Component* c = lateUpdaters_[i];
    if (c->started_ && !c->destroyed_ && c->enabled_ && c->owner_->activeInHierarchy_) c->LateUpdate();
  }
  for (auto& s : systems_) s->render();
  for (auto& s : systems_) s->endOfFrame();

  // Done after the last callbacks of the frame, so a queued object stays usable until then. It
  // also comes before the load, which runs its own pass.
  destroyPending();
  if (pendingLoad_ >= 0) performLoad(pendingLoad_);
  ++frameCount_;
  if (quitRequested_) quitNow();
  if (prefs_) prefs_->endOfFrame(realtime_);
  g_current = saved ? saved : this;
}

// Rounds to the nearest whole number of frames: 1 s at 0.3 is 3.33, so 3 frames run. The time step
// must not be zero.
void Engine::advance(double seconds, float dt) {
  long long frames = (long long)(seconds / dt + 0.5);
  for (long long i = 0; i < frames && !quit_; ++i) step(dt);
}

// Runs once; the requested flag is set first so that callbacks see isQuitting as true, even on a
// direct call.
void Engine::quitNow() {
  if (quit_) return;
  quitRequested_ = true;
  for (auto* obj : std::vector<GameObject*>(live_)) {
    if (obj->destroyed_ || !obj->activeInHierarchy_) continue;
    // Indexed with a live size because a callback may add components to the object.
    for (size_t i = 0; i < obj->components_.size(); ++i) {
      Component* c = obj->components_[i].get();
      if (!c->destroyed_ && c->awoken_) c->OnApplicationQuit();
    }
  }
  quit_ = true;
  // Comes after the callbacks, so settings changed in OnApplicationQuit are part of what is
  // flushed.
  if (prefs_) prefs_->flush();
}

PrefStore& Engine::prefs() {
  if (!prefs_) prefs_ = std::make_unique<PrefStore>();
  return *prefs_;
}

void Engine::setPrefs(std::unique_ptr<PrefStore> store) { prefs_ = std::move(store); }

// --- objects

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  uint32_t index = takeSlot(objects_, freeObjects_);
  auto& slot = objects_[index];
  // A new generation on reuse keeps handles to the slot's former object from resolving to this
  // one.
  slot.gen = nextGeneration();
  slot.obj.reset(new GameObject(std::move(name)));
  GameObject* obj = slot.obj.get();
  obj->slot_ = index;
  obj->gen_ = slot.gen;
  obj->scene_ = sceneHandle_;
  live_.push_back(obj);
  if (parent) obj->transform_.SetParent(&parent->transform_, false);
  return *obj;
}

// The object stays alive until destroyPending. Queueing it twice is harmless because that pass
// checks again.
void Engine::destroyLater(GameObject* obj) {
  if (obj && !obj->destroyed_) destroyObjects_.push_back(obj);
}

void Engine::destroyLater(Component* c) {
  if (c && !c->destroyed_) destroyComps_.push_back(c);
}

void Engine::dontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  while (obj->parent_) obj = obj->parent_;
  // The value -1 makes performLoad pass over this root. Its children stay as well, since only
  // roots are tested there.
  obj->scene_ = -1;
}

// An object already destroyed but not yet freed also resolves to null, as does the reserved index
// 0.
GameObject* Engine::resolveObject(uint32_t index, uint32_t gen) const {
  if (index == 0 || index >= objects_.size()) return nullptr;
  auto& s = objects_[index];
  if (s.gen != gen || !s.obj || s.obj->destroyed_) return nullptr;
  return s.obj.get();
}

Component* Engine::resolveComponent(uint32_t index, uint32_t gen) const {
  if (index == 0 || index >= comps_.size()) return nullptr;
  auto& s = comps_[index];
  if (s.gen != gen || !s.comp || s.comp->destroyed_) return nullptr;
  return s.comp;
}

// Takes off the reserved null slot and the slots waiting for reuse.
size_t Engine::componentCount() const { return comps_.size() - 1 - freeComps_.size(); }

void Engine::attached(Component& c) {
  uint32_t index = takeSlot(comps_, freeComps_);
  comps_[index].comp = &c;
  comps_[index].gen = nextGeneration();
  c.slot_ = index;
  c.gen_ = comps_[index].gen;
  const ClassInfo& info = c.classInfo();
  // Only classes that declare the hook are listed, so the per-frame loops do not visit the others.
  if (info.hasUpdate) updaters_.push_back(&c);
  if (info.hasLateUpdate) lateUpdaters_.push_back(&c);
  if (building_) {
    pendingAwake_.push_back(&c);
  } else if (c.owner_->activeInHierarchy_) {
    wake(c);
  }
}

void Engine::wake(Component& c) {
  if (c.awoken_ || c.destroyed_) return;
  // Set before the call, so activating the object from inside Awake cannot run it a second time.
  c.awoken_ = true;
  c.Awake();
  // Checked again because Awake may have destroyed or disabled the component.
  if (!c.destroyed_ && c.isActiveAndEnabled()) enable(c);
}

void Engine::enable(Component& c) {
  if (c.onEnableCalled_ || c.destroyed_) return;
  c.onEnableCalled_ = true;
  // Queued again after a disable before its start: runStarts skips the later copies, so the
  // first place in the order holds without searching the list per component.
  if (!c.started_) pendingStart_.push_back(&c);
  c.OnEnable();
}

void Engine::disable(Component& c) {
  if (!c.onEnableCalled_) return;
  c.onEnableCalled_ = false;
  c.OnDisable();
}

void Engine::runStarts() {
  if (pendingStart_.empty()) return;
  // Components added by a Start wait for the next frame.
  auto batch = std::move(pendingStart_);
  pendingStart_.clear();
  for (auto* c : batch) {
    if (c->destroyed_ || c->started_) continue;
    if (!c->isActiveAndEnabled()) continue;  // re-queued by its next OnEnable
    // Set before Start runs, so a component that disables and enables itself there is not queued
    // again.
    c->started_ = true;
    c->Start();
  }
}

void Engine::destroyPending() {
  while (!destroyObjects_.empty() || !destroyComps_.empty()) {
    auto comps = std::move(destroyComps_);
    destroyComps_.clear();
    for (auto* c : comps)
      if (!c->destroyed_) {
        destroyComponentNow(*c);
        auto& v = c->owner_->components_;
        for (auto& p : v)
          if (p.get() == c) graveyard_.push_back(std::move(p));
        std::erase_if(v, [](auto& p) { return !p; });
      }
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto* o : objs)
      if (resolveObject(o->slot_, o->gen_) == o) destroyNow(o);
  }
  compactChildren();
  if (listsDirty_) {
    auto dead = [](Component* c) { return c->destroyed_; };
    std::erase_if(updaters_, dead);
    std::erase_if(lateUpdaters_, dead);
    std::erase_if(pendingStart_, dead);
    std::erase_if(pendingAwake_, dead);
    std::erase_if(live_, [](GameObject* o) { return o->destroyed_; });
    // Objects are freed only now, after every list stopped naming them.
    for (auto& slot : objects_)
      if (slot.obj && slot.obj->destroyed_) {
        freeObjects_.push_back(slot.obj->slot_);
        slot.obj.reset();
      }
    graveyard_.clear();
    listsDirty_ = false;
  }
}

// The callbacks run before destroyed_ is set, so handles to the component still resolve inside
// them. One that was not awoken gets no OnDestroy, and its timers are cancelled before the slot is
// given up.
void Engine::destroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  disable(c);
  if (c.awoken_) c.OnDestroy();
  c.destroyed_ = true;
  cancelInvoke(c, std::nullopt);
  auto& slot = comps_[c.slot_];
  slot.comp = nullptr;
  ++slot.gen;
  freeComps_.push_back(c.slot_);
  listsDirty_ = true;
}

void Engine::destroyNow(GameObject* obj) {
  if (obj->destroyed_) return;
  for (auto& s : systems_) s->objectDestroyed(*obj);
  for (auto* ch : std::vector<GameObject*>(obj->children_)) destroyNow(ch);
  for (size_t i = 0; i < obj->components_.size(); ++i) destroyComponentNow(*obj->components_[i]);
  obj->destroyed_ = true;
  if (GameObject* p = obj->parent_) {
    // Taken out of the parent's list with its siblings in one pass at the end of the batch:
    // one erase each is quadratic in the number of children.
    if (dirtyParents_.empty() || dirtyParents_.back() != p) dirtyParents_.push_back(p);
    obj->parent_ = nullptr;
  }
  ++objects_[obj->slot_].gen;
  listsDirty_ = true;
}

void Engine::compactChildren() {
  if (dirtyParents_.empty()) return;
  std::sort(dirtyParents_.begin(), dirtyParents_.end());
  dirtyParents_.erase(std::unique(dirtyParents_.begin(), dirtyParents_.end()), dirtyParents_.end());
  for (GameObject* p : dirtyParents_) std::erase_if(p->children_, [](GameObject* c) { return c->destroyed_; });
  dirtyParents_.clear();
}

// --- timers

void Engine::invoke(Component& c, std::string_view op, double delay, double rate, bool repeating) {
  if (c.destroyed_) return;
  if (!c.classInfo().findOperation(op)) {
    programmingError("Invoke of '" + std::string(op) + "', which " + c.classInfo().name + " does not register");
    return;
  }
  if (repeating && rate <= 0) {
    // A repeat without a rate would fire every frame forever; run it once instead.
    repeating = false;
  }
  uint32_t slot = takeSlot(timers_, freeTimers_);
  Timer& t = timers_[slot];
  // A negative delay counts as zero, so the timer is due the next time timers run.
  t.due = time_ + std::max(0.0, delay);
  t.rate = rate;
  t.repeating = repeating;
  t.live = true;
  t.compIndex = c.slot_;
  t.compGen = c.gen_;
  t.op = std::string(op);
  // The number identifies this use of the slot; a heap key with another number belongs to an
  // earlier use or an earlier repeat.
  t.seq = ++timerSeq_;
  c.timers_.push_back(slot);
  timerHeap_.push({t.due, t.seq, slot});
  ++liveTimers_;
}

// Leaves the timer's key in the heap, where it cannot be removed cheaply; runTimers discards it
// when it reaches the top.
void Engine::releaseTimer(uint32_t slot) {
  Timer& t = timers_[slot];
  if (!t.live) return;
  t.live = false;
  t.op.clear();
  --liveTimers_;
  freeTimers_.push_back(slot);
}

// Cancels the timers of one operation, or all of them without a name. Removal moves the last entry
// into the gap, so the index stays put to examine the moved entry next.
void Engine::cancelInvoke(Component& c, std::optional<std::string_view> op) {
  auto& list = c.timers_;
  for (size_t i = 0; i < list.size();) {
    Timer& t = timers_[list[i]];
    if (!op || t.op == *op) {
      releaseTimer(list[i]);
      list[i] = list.back();
      list.pop_back();
    } else {
      ++i;
    }
  }
}

bool Engine::isInvoking(const Component& c, std::optional<std::string_view> op) const {
  for (uint32_t slot : c.timers_)
    if (!op || timers_[slot].op == *op) return true;
  return false;
}

size_t Engine::pendingTimers() const { return liveTimers_; }

void Engine::runTimers() {
  const uint64_t lastSeq = timerSeq_;  // timers set while firing wait for the next frame
  while (!timerHeap_.empty()) {
    TimerKey top = timerHeap_.top();
    Timer& t = timers_[top.slot];
    // Throws away keys whose timer was cancelled or whose slot now serves a newer timer.
    if (!t.live || t.seq != top.seq) {
      timerHeap_.pop();
      continue;
    }
    if (top.due > time_ + kTimeEpsilon || top.seq > lastSeq) break;
    timerHeap_.pop();
    Component* c = resolveComponent(t.compIndex, t.compGen);
    // Copied because releaseTimer clears the name before the call is made.
    std::string op = t.op;
    if (!c) {
      releaseTimer(top.slot);
      continue;
    }
    if (t.repeating) {
      // Counts from the due time, not the clock, so late frames do not add up: a timer due at 1.0
      // with rate 0.5 that fires at 1.01 is next due at 1.5. The new number is above lastSeq, so a
      // repeat fires at most once a frame.
      t.due += t.rate;
      t.seq = ++timerSeq_;
      timerHeap_.push({t.due, t.seq, top.slot});
    } else {
      releaseTimer(top.slot);
      std::erase(c->timers_, top.slot);
    }
    // Called last, when the timer's records are complete, so the operation can cancel its own
    // repeat or set a new timer.
    c->call(op);
  }
}

// ---------------------------------------------------------------------------------------------
// Handles and the game-facing functions

namespace detail {
GameObject* resolveObject(uint32_t index, uint32_t gen) {
  return g_current ? g_current->resolveObject(index, gen) : nullptr;
}
Component* resolveComponent(uint32_t index, uint32_t gen) {
  return g_current ? g_current->resolveComponent(index, gen) : nullptr;
}

void* findService(std::type_index type) { return g_current ? g_current->findService(type) : nullptr; }
void setService(std::type_index type, std::shared_ptr<void> service) {
  if (g_current) g_current->setService(type, std::move(service));
}
}  // namespace detail

namespace Time {
double time() { return g_current ? g_current->time() : 0.0; }
float deltaTime() { return g_current ? g_current->deltaTime() : 0.0f; }
float unscaledDeltaTime() { return g_current ? g_current->unscaledDeltaTime() : 0.0f; }
double realtimeSinceStartup() { return g_current ? g_current->realtime() : 0.0; }
// Without an engine the scale is 1, the neutral value, not 0 like the clocks.
float timeScale() { return g_current ? g_current->timeScale() : 1.0f; }
void setTimeScale(float s) {
  if (g_current) g_current->setTimeScale(s);
}
float fixedDeltaTime() { return g_current ? g_current->fixedDeltaTime() : 1.0f / 60.0f; }
long long frameCount() { return g_current ? g_current->frameCount() : 0; }
}  // namespace Time

namespace SceneManager {
void LoadScene(std::string_view name) {
  if (g_current) g_current->requestLoad(name);
}
void LoadScene(int buildIndex) {
  if (g_current) g_current->requestLoad(buildIndex);
}
std::string activeSceneName() { return g_current ? g_current->activeSceneName() : std::string(); }
int activeSceneIndex() { return g_current ? g_current->activeSceneIndex() : -1; }
int sceneCountInBuildSettings() { return g_current ? int(g_current->buildList().size()) : 0; }
}  // namespace SceneManager

namespace Application {
// Only sets a request; the step in progress finishes its frame and then quits.
void Quit() {
  if (g_current) g_current->requestQuit();
}
bool isQuitting() { return g_current && g_current->quitRequested(); }
}  // namespace Application

namespace PlayerPrefs {
// Without an engine, reads give 0 and writes are dropped. With one, the first access creates the
// store if none was set.
int32_t GetInt(std::string_view key) { return g_current ? g_current->prefs().getInt(key) : 0; }
void SetInt(std::string_view key, int32_t v) {
  if (g_current) g_current->prefs().setInt(key, v);
}
float GetFloat(std::string_view key) { return g_current ? g_current->prefs().getFloat(key) : 0.0f; }
void SetFloat(std::string_view key, float v) {
  if (g_current) g_current->prefs().setFloat(key, v);
}
}  // namespace PlayerPrefs

}  // namespace tarn
