/*
 * Plays animation clips for two kinds of player component and writes the sampled values to
 * transforms and images. A play call records the clip, its start time and a game-time stamp, then
 * puts an active component on the system's list; the movement itself happens when animate walks
 * that list. Each step measures the time since the stamp, fires the events it crossed through
 * runClock, and applies the tracks only if the same play is still running. Events run game code
 * that can replay, stop or destroy the player, so a step works on local copies and compares the
 * play counter before writing back.
 */
#include <algorithm>
#include <cmath>

#include "engine/anim/anim_system.h"
#include "platform/ui.h"

namespace tarn {

namespace {
// Frame times are sums of float frame lengths; a sum can land a hair short of an event's time.
constexpr double kSlack = 1e-5;
// Limits how many whole loops one step plays through event by event. A looping clip of 0.01 s
// stepped by 2 s would need about 200 loops; after the 64th, runClock folds the rest with fmod and
// the events of the skipped loops do not fire.
constexpr int kMaxLoopsPerStep = 64;

// Clocks count game time from the frame of the play (or from the last frame, between frames), so
// an event at 0.5 s fires in the frame whose time is the play's time + 0.5.
double gameTime() {
  Engine* e = Engine::current();
  return e ? e->time() : 0.0;
}
}  // namespace

// Holds the first value before the first key and the last value after the last, and blends
// linearly between. Keys must be sorted by time, since the scan stops at the first key at or past
// t. With keys at 1 s and 3 s, t = 1.5 gives (1.5 - 1) / 2, a quarter of the way.
Vec3 AnimationTrack::sample(float t) const {
  if (keys.empty()) return {};
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      float span = b.time - a.time;
      return span > 0 ? lerp(a.value, b.value, (t - a.time) / span) : b.value;
    }
  }
  // Reached when no comparison holds, as with a NaN time.
  return keys.back().value;
}

// The result points into the controller's own states, so it is valid only while the controller
// holds that clip. If two states share a name, the first wins.
const AnimationClip* AnimatorController::find(std::string_view state) const {
  for (const auto& s : states)
    if (s && s->name == state) return s.get();
  return nullptr;
}

// --- Animator

bool Animator::hasState(std::string_view state) const { return controller && controller->find(state); }

void Animator::Play(const std::string& state) { Play(state, 0.0f); }

// An unknown state is reported and leaves the current play untouched.
void Animator::Play(const std::string& state, float normalizedTime) {
  const AnimationClip* clip = controller ? controller->find(state) : nullptr;
  if (!clip) {
    programmingError("Animator on " + gameObject().path() + " has no state '" + state + "'");
    return;
  }
  // Tells OnEnable to keep this choice instead of starting the default state, which matters when
  // Play comes while the object is inactive.
  requested_ = true;
  start(clip, normalizedTime);
}

void Animator::start(const AnimationClip* clip, float normalizedTime) {
  // clip_ is a bare pointer into the controller, so the controller is held here in case the
  // controller field is changed during the play.
  heldController_ = controller;
  clip_ = clip;
  state_ = clip->name;
  // NaN and infinity start at 0, and other values are clamped: 0.25 of a 2 s clip starts at 0.5 s.
  float n = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, 1.0f) : 0.0f;
  time_ = double(n) * double(clip->length);
  stamp_ = gameTime();
  // Makes the next step fire events that lie exactly on the start time, which the ordinary
  // crossing test leaves out.
  fresh_ = true;
  ended_ = false;
  ++plays_;
  // An inactive animator keeps its chosen state and joins the list from OnEnable.
  if (isActiveAndEnabled())
    if (auto* s = AnimSystem::current()) s->add(this);
}

// A clip without length has no fraction to report, so it reads 0 until it has ended and 1 after.
float Animator::normalizedTime() const {
  if (!clip_ || clip_->length <= 0) return ended_ ? 1.0f : 0.0f;
  return float(time_ / double(clip_->length));
}

bool Animator::isPlaying() const { return clip_ && !ended_; }

bool Animator::validateEvents() const {
  if (!controller) return true;
  bool ok = true;
  // validate stands before the && so that it runs for each state even after a failure, and all
  // missing operations are reported at once.
  for (const auto& s : controller->states)
    if (s) ok = AnimSystem::validate(gameObject(), *s, "Animator state '" + s->name + "'") && ok;
  return ok;
}

void Animator::Awake() { validateEvents(); }

// Without a request, enabling starts the named default state, or the first state when no default
// is named. A default name that matches no state starts nothing.
void Animator::OnEnable() {
  if (!requested_ && controller && !controller->states.empty()) {
    const AnimationClip* clip = controller->defaultState.empty() ? controller->states.front().get()
                                                                 : controller->find(controller->defaultState);
    if (clip) start(clip, 0);
  } else if (clip_ && !ended_) {
    stamp_ = gameTime();  // asked for while hidden: it runs from now
    if (auto* s = AnimSystem::current()) s->add(this);
  }
}

void Animator::OnDisable() {
  // Shown again, it starts over from its default state unless a state is asked for first.
  requested_ = false;
  // Clearing the clip also makes the alive test of a running step fail, so an event that hides the
  // object ends that step's remaining events and tracks.
  clip_ = nullptr;
  state_.clear();
  ended_ = false;
  time_ = 0;
}

// --- Animation

void Animation::Play() {
  if (!clip) {
    programmingError("Animation on " + gameObject().path() + " has no clip");
    return;
  }
  // The play holds its own reference, so a new value in the clip field takes effect at the next
  // Play.
  playingClip_ = clip;
  time_ = 0;
  stamp_ = gameTime();
  playing_ = true;
  fresh_ = true;
  ++plays_;
  if (isActiveAndEnabled())
    if (auto* s = AnimSystem::current()) s->add(this);
}

// The component stays on the system's list until the next step sees playing_ false and drops it.
// The tracks keep the pose last applied.
void Animation::Stop() {
  playing_ = false;
  fresh_ = false;
}

void Animation::Awake() {
  if (clip) AnimSystem::validate(gameObject(), *clip, "Animation clip '" + clip->name + "'");
}

void Animation::OnEnable() {
  if (playAutomatically && clip) {
    Play();
  } else if (playing_) {
    stamp_ = gameTime();
    if (auto* s = AnimSystem::current()) s->add(this);
  }
}

void Animation::OnDisable() { Stop(); }

// --- the system

AnimSystem* AnimSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<AnimSystem>() : nullptr;
}

// Keeps one entry per component, so replaying a listed player does not give it two steps in a
// frame.
void AnimSystem::add(Component* c) {
  Ref<Component> r(c);
  for (auto& x : playing_)
    if (x == r) return;
  playing_.push_back(r);
}

bool AnimSystem::validate(const GameObject& obj, const AnimationClip& clip, const std::string& owner) {
  bool ok = true;
  for (const auto& e : clip.events) {
    bool found = false;
    for (const auto& c : obj.components())
      if (c->classInfo().findOperation(e.operation)) found = true;
    if (!found) {
      programmingError(owner + " on " + obj.path() + ": no component registers the event '" + e.operation + "'");
      ok = false;
    }
  }
  return ok;
}

bool AnimSystem::dispatch(GameObject& obj, const AnimationEvent& e, const std::string& clipName) {
  // Receivers are gathered before the first call because an operation may add or remove
  // components. One destroyed by an earlier receiver resolves to null and is skipped.
  std::vector<Ref<Component>> receivers;
  for (const auto& c : obj.components())
    if (c->classInfo().findOperation(e.operation)) receivers.emplace_back(c.get());
  if (receivers.empty()) {
    programmingError("animation event '" + e.operation + "' of '" + clipName + "' on " + obj.path() + " has no receiver");
    return false;
  }
  for (auto& r : receivers)
    if (Component* c = r.get()) c->call(e.operation, e.argument);
  return true;
}

namespace {
// Walks child names separated by slashes. An empty path is the root itself, empty parts are
// skipped so "a//b" equals "a/b", and a missing child gives nullptr.
GameObject* descendant(GameObject& root, const std::string& path) {
  GameObject* cur = &root;
  size_t i = 0;
  while (cur && i < path.size()) {
    size_t j = path.find('/', i);
    std::string part = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!part.empty()) cur = cur->findChild(part);
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return cur;
}
}  // namespace

void AnimSystem::applyTracks(GameObject& obj, const AnimationClip& clip, float t) {
  for (const auto& track : clip.tracks) {
    GameObject* target = descendant(obj, track.path);
    if (!target || track.keys.empty()) continue;
    Vec3 v = track.sample(t);
    switch (track.property) {
      case AnimProperty::LocalPosition: target->transform().localPosition = v; break;
      case AnimProperty::LocalEulerAngles: target->transform().setLocalEulerAngles(v); break;
      case AnimProperty::LocalScale: target->transform().localScale = v; break;
      case AnimProperty::FillAmount:
        if (auto* img = target->GetComponent<Image>()) img->setFillAmount(v.x);
        break;
    }
  }
}

namespace {
/// Moves a clip's clock by dt and fires the events it crossed, in time order. `alive` says whether
/// the player is still the one that started this step (an event may replay, hide or destroy it).
template <class Alive>
void runClock(GameObject& obj, const AnimationClip& clip, double& time, bool& fresh, bool& ended, double dt,
              Alive alive) {
  double len = std::max(double(clip.length), 0.0);
  // The range leaves out its start and includes its end, both shifted by kSlack, so neighbouring
  // steps share no event. An event at 0.5 fires in a step ending at 0.499995, and the next step,
  // starting there, needs a time above 0.500005 and passes it over.
  auto fire = [&](double from, double to, bool includeFrom) {
    std::vector<const AnimationEvent*> due;
    for (const auto& e : clip.events) {
      double et = e.time;
      bool after = includeFrom ? et + kSlack >= from : et > from + kSlack;
      if (after && et <= to + kSlack) due.push_back(&e);
    }
    // A stable sort keeps events of equal time in the order the clip lists them.
    std::stable_sort(due.begin(), due.end(), [](auto* a, auto* b) { return a->time < b->time; });
    for (auto* e : due) {
      if (!alive()) return false;
      AnimSystem::dispatch(obj, *e, clip.name);
    }
    return alive();
  };

  if (fresh) {
    // The clip's first instant, then whatever time has passed since the play.
    fresh = false;
    if (!fire(time, time, true)) return;
  }
  // A clip without length is over after its first instant even if it loops; the wrapping below
  // needs a positive length.
  if (len <= 0) {
    ended = true;
    return;
  }
  double prev = time;
  double now = time + dt * double(clip.speed);
  int loops = 0;
  // Each pass finishes one loop. For a 1 s looping clip at 0.9 moved by 0.3, now is 1.2: events
  // after 0.9 up to 1 fire, then those at 0, and the final call covers 0 to 0.2.
  while (now + kSlack >= len) {
    if (!fire(prev, len, false)) return;
    if (!clip.loop) {
      time = len;
      ended = true;
      return;
    }
    now -= len;
    prev = 0;
    if (!fire(0, 0, true)) return;  // the next loop's first instant
    if (++loops >= kMaxLoopsPerStep) now = std::fmod(now, len);
    // The end counts as reached up to kSlack early, so the subtraction can leave a value just
    // below zero. Leaving at 0 also ends the loop for clips no longer than kSlack, whose condition
    // would still hold.
    if (now < kSlack) now = 0;
    if (now == 0) break;
  }
  time = now;
  fire(prev, now, false);
}
}  // namespace

bool AnimSystem::step(Animator& a, float) {
  if (!a.clip_ || a.ended_) return false;
  const AnimationClip& clip = *a.clip_;
  // An event may play from another controller and replace heldController_; this reference keeps
  // the clip valid until the step returns.
  AnimatorControllerRef keep = a.heldController_;
  int plays = a.plays_;
  Ref<Component> self(&a);
  auto alive = [&] { return self.get() && a.plays_ == plays && a.clip_ == &clip && a.isActiveAndEnabled(); };
  double time = a.time_;
  bool fresh = a.fresh_, ended = a.ended_;
  double now = gameTime();
  // Time is measured from the stamp, not from the frame's dt. A play at 2.00 moves by 0 in a step
  // at 2.00 and by 0.02 in one at 2.02, wherever in the frame it was made.
  double elapsed = std::max(now - a.stamp_, 0.0) * double(a.speed);
  a.stamp_ = now;
  runClock(a.gameObject(), clip, time, fresh, ended, elapsed, alive);
  // When an event started another play, its fields are left as start set them, and its tracks wait
  // for the next step.
  if (!alive()) return self.get() && a.clip_ && !a.ended_ && a.isActiveAndEnabled();
  a.time_ = time;
  a.fresh_ = fresh;
  a.ended_ = ended;
  // The lower bound keeps fmod from giving NaN for a looping clip without length.
  applyTracks(a.gameObject(), clip, float(clip.loop ? std::fmod(time, std::max(double(clip.length), 1e-9)) : time));
  return !a.ended_;
}

bool AnimSystem::step(Animation& a, float) {
  if (!a.playing_ || !a.playingClip_) return false;
  AnimationClipRef keep = a.playingClip_;  // an event may replace the field
  const AnimationClip& clip = *keep;
  Ref<Component> self(&a);
  int plays = a.plays_;
  auto alive = [&] { return self.get() && a.plays_ == plays && a.playing_ && a.isActiveAndEnabled(); };
  double time = a.time_;
  bool fresh = a.fresh_, ended = false;
  double now = gameTime();
  double elapsed = std::max(now - a.stamp_, 0.0);
  a.stamp_ = now;
  runClock(a.gameObject(), clip, time, fresh, ended, elapsed, alive);
  if (!alive()) return self.get() && a.playing_ && a.isActiveAndEnabled();  // replayed or stopped by an event
  a.time_ = time;
  a.fresh_ = fresh;
  // On the ending step the time equals the clip's length, so the final pose is set before the
  // player leaves the list.
  applyTracks(a.gameObject(), clip, float(time));
  if (ended) a.playing_ = false;
  return a.playing_;
}

void AnimSystem::animate(float dt) {
  // Works on a copy because events can call add, which may reallocate playing_ during the walk.
  std::vector<Ref<Component>> list = playing_;
  std::vector<Ref<Component>> keep;
  for (auto& r : list) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    bool more = false;
    if (auto* an = dynamic_cast<Animator*>(c))
      more = step(*an, dt);
    else if (auto* am = dynamic_cast<Animation*>(c))
      more = step(*am, dt);
    if (more) keep.push_back(r);
  }
  // Players added by events during this step join the list too.
  for (auto& r : playing_)
    if (std::find(list.begin(), list.end(), r) == list.end() && std::find(keep.begin(), keep.end(), r) == keep.end())
      keep.push_back(r);
  playing_ = std::move(keep);
}

}  // namespace tarn
