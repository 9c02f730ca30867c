/*
 * Runs timed changes of fill amounts, positions and rotations. The free functions and handles
 * forward to the engine's tween system, which keeps tweens in reusable slots and lists the running
 * ones in active_. Each frame, tween() turns elapsed time into progress, apply() writes the value
 * to the target, and finish() frees the slot before running the completion. A handle pairs a slot
 * index with a generation, so it stops matching once its tween has ended.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/free_slots.h"
#include "engine/tween/tween_system.h"
#include "platform/ui.h"

namespace tarn {

namespace {
// Frame times are sums of float frame lengths; a sum can land a hair short of the exact value.
constexpr double kEndSlack = 1e-5;
constexpr float kPi = 3.14159265358979f;

Vec3 rotateAround(Vec3 v, Vec3 axis, float degrees) { return Quat::axisAngle(axis, degrees) * v; }
}  // namespace

float evaluateEase(Ease e, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // The two halves meet at 0.5: both formulas give 0.5 there.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
    case Ease::InOutSine: return 0.5f * (1 - std::cos(kPi * t));
    // Overshoots and then settles: at t = 0.5, u is -0.5 and the result is about 1.088, while t =
    // 1 gives exactly 1.
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

// --- handles and the free functions

namespace {
// Starting a tween without the system is reported as an error, and the callers then return a null
// handle. Calls on existing handles, killAll and activeCount use current() directly and quietly do
// nothing instead.
TweenSystem* need() {
  TweenSystem* s = TweenSystem::current();
  if (!s) programmingError("tween used without the tween system installed");
  return s;
}
}  // namespace

TweenHandle& TweenHandle::onComplete(std::function<void()> fn, Component* owner) {
  if (auto* s = TweenSystem::current()) s->setCompletion(*this, std::move(fn), owner);
  return *this;
}
TweenHandle& TweenHandle::setEase(Ease e) {
  if (auto* s = TweenSystem::current()) s->setEase(*this, e);
  return *this;
}
void TweenHandle::kill(bool complete) {
  if (auto* s = TweenSystem::current()) s->kill(*this, complete);
}
bool TweenHandle::isActive() const {
  auto* s = TweenSystem::current();
  return s && s->isActive(*this);
}

namespace Tweens {
TweenHandle fillAmount(Image& image, float to, float duration) {
  auto* s = need();
  return s ? s->fill(image, to, duration) : TweenHandle{};
}
TweenHandle localMove(Transform& transform, Vec3 to, float duration) {
  auto* s = need();
  return s ? s->localMove(transform, to, duration) : TweenHandle{};
}
TweenHandle shakePosition(Transform& transform, float duration, float strength, int vibrato, float randomness,
                          bool fadeOut) {
  auto* s = need();
  return s ? s->shake(transform, false, duration, strength, vibrato, randomness, fadeOut) : TweenHandle{};
}
TweenHandle shakeRotation(Transform& transform, float duration, float strength, int vibrato, float randomness,
                          bool fadeOut) {
  auto* s = need();
  return s ? s->shake(transform, true, duration, strength, vibrato, randomness, fadeOut) : TweenHandle{};
}
int killAll(GameObject& object, bool complete) {
  auto* s = TweenSystem::current();
  return s ? s->killAll(object, complete) : 0;
}
int activeCount() {
  auto* s = TweenSystem::current();
  return s ? s->activeCount() : 0;
}
}  // namespace Tweens

// --- the system

TweenSystem* TweenSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<TweenSystem>() : nullptr;
}

// Gives null for the null handle, an index out of range, or a slot that has been freed or reused.
// If finish() raised a slot's generation from 3 to 4, a handle holding 3 no longer matches. The
// pointer is good only until slots_ grows.
TweenSystem::Tween* TweenSystem::resolve(TweenHandle h) {
  if (h.index() == 0 || h.index() >= slots_.size()) return nullptr;
  Tween& t = slots_[h.index()];
  return t.live && t.gen == h.generation() ? &t : nullptr;
}
const TweenSystem::Tween* TweenSystem::resolve(TweenHandle h) const {
  return const_cast<TweenSystem*>(this)->resolve(h);
}

TweenHandle TweenSystem::make(Kind kind, GameObject& obj, float duration) {
  uint32_t index = takeSlot(slots_, free_);
  Tween& t = slots_[index];
  uint32_t gen = t.gen;
  // Clears everything left by the slot's last tween but keeps the generation, which old handles
  // are checked against.
  t = Tween{};
  t.gen = gen;
  t.live = true;
  t.kind = kind;
  t.object = ObjRef(&obj);
  // Counted from this frame's time: the frame that makes a tween does not advance it.
  t.start = engine_.time();
  // Negative, infinite and NaN durations become 0, which makes the tween finish the first time
  // tween() reaches it.
  t.duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  active_.push_back(index);
  return {index, gen};
}

TweenHandle TweenSystem::fill(Image& image, float to, float duration) {
  TweenHandle h = make(Kind::Fill, image.gameObject(), duration);
  // Looked up after make(), which can grow slots_ and move its elements.
  Tween& t = slots_[h.index()];
  t.image = Ref<Component>(static_cast<Component*>(&image));
  t.fromF = image.fillAmount();
  t.toF = to;
  return h;
}

TweenHandle TweenSystem::localMove(Transform& tr, Vec3 to, float duration) {
  TweenHandle h = make(Kind::LocalMove, tr.gameObject(), duration);
  Tween& t = slots_[h.index()];
  t.fromV = tr.localPosition;
  t.toV = to;
  return h;
}

float TweenSystem::random01() {
  // xorshift32: deterministic, so a seeded run shakes the same way every time.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1. The state
  // must not be 0, since the shifts would keep it there; the constructor replaces a zero seed.
  return float(rng_ >> 8) / float(1u << 24);
}

TweenHandle TweenSystem::shake(Transform& tr, bool rotation, float duration, float strength, int vibrato,
                               float randomness, bool fadeOut) {
  TweenHandle h = make(rotation ? Kind::ShakeRotation : Kind::ShakePosition, tr.gameObject(), duration);
  // Vibrato counts swings per second: 10 over 0.5 seconds gives 5 swings. With the zero points at
  // both ends that makes 7 points and 6 segments.
  int n = std::max(1, int(std::lround(double(std::max(vibrato, 0)) * double(slots_[h.index()].duration))));
  randomness = std::clamp(randomness, 0.0f, 180.0f);
  std::vector<Vec3> points;
  points.push_back({});
  // The first direction is anywhere; each next one turns back from the last by up to `randomness`.
  Vec3 dir = Vec3{random01() * 2 - 1, random01() * 2 - 1, random01() * 2 - 1}.normalized();
  if (dir.sqrLength() == 0) dir = Vec3::right();
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      Vec3 axis = cross(dir, Vec3{random01() * 2 - 1, random01() * 2 - 1, random01() * 2 - 1});
      // The cross product nearly vanishes when the random vector lies along dir. Up serves
      // instead, and forward when dir is itself vertical.
      if (axis.sqrLength() < 1e-6f) axis = cross(dir, Vec3::up());
      if (axis.sqrLength() < 1e-6f) axis = Vec3::forward();
      // Randomness 0 flips straight back each time; 90 turns up to 90 degrees to either side of
      // the opposite direction.
      dir = rotateAround(-dir, axis, (random01() * 2 - 1) * randomness).normalized();
    }
    // With 5 swings, fading scales the strength by 1, 0.8, 0.6, 0.4 and 0.2; the closing zero
    // point brings the target to rest.
    float magnitude = strength * (fadeOut ? 1.0f - float(i) / float(n) : 1.0f);
    points.push_back(dir * magnitude);
  }
  points.push_back({});
  Tween& t = slots_[h.index()];
  t.points = std::move(points);
  // Replaces the default OutQuad, so that each segment takes equal time unless setEase changes it
  // later.
  t.ease = Ease::Linear;
  // Base and last start equal, so the first apply() does not mistake the starting pose for an
  // outside move.
  t.basePos = t.lastPos = tr.localPosition;
  t.baseRot = t.lastRot = tr.localRotation;
  return h;
}

void TweenSystem::setCompletion(TweenHandle h, std::function<void()> fn, Component* owner) {
  if (Tween* t = resolve(h)) {
    t->completion = std::move(fn);
    t->owner = Ref<Component>(owner);
    // A missing owner and a dead one both read as null, so this flag tells them apart: only a dead
    // owner cancels the completion.
    t->hasOwner = owner != nullptr;
  }
}

void TweenSystem::setEase(TweenHandle h, Ease e) {
  if (Tween* t = resolve(h)) t->ease = e;
}

bool TweenSystem::isActive(TweenHandle h) const { return resolve(h) != nullptr; }

bool TweenSystem::apply(Tween& tw, float t) {
  GameObject* obj = tw.object.get();
  if (!obj) return false;
  switch (tw.kind) {
    case Kind::Fill: {
      auto* img = static_cast<Image*>(tw.image.get());
      if (!img) return false;
      // The end value is written directly, so rounding in the blend cannot leave the target
      // slightly off.
      img->setFillAmount(t >= 1 ? tw.toF : tw.fromF + (tw.toF - tw.fromF) * evaluateEase(tw.ease, t));
      return true;
    }
    case Kind::LocalMove: {
      obj->transform().localPosition = t >= 1 ? tw.toV : lerp(tw.fromV, tw.toV, evaluateEase(tw.ease, t));
      return true;
    }
    case Kind::ShakePosition:
    case Kind::ShakeRotation: {
      Vec3 offset;
      if (t < 1) {
        // With 7 points and progress 0.25, segs is 1.5: halfway between points 1 and 2.
        float segs = float(tw.points.size() - 1) * evaluateEase(tw.ease, t);
        // At an eased value of 1, segs equals the last index; the cap keeps i + 1 inside the
        // array.
        size_t i = std::min(size_t(segs), tw.points.size() - 2);
        offset = lerp(tw.points[i], tw.points[i + 1], segs - float(i));
      }
      Transform& tr = obj->transform();
      if (tw.kind == Kind::ShakePosition) {
        // Someone else moved it since our last write: keep their move under the shake.
        if (!(tr.localPosition == tw.lastPos)) tw.basePos = tw.basePos + (tr.localPosition - tw.lastPos);
        tr.localPosition = t >= 1 ? tw.basePos : tw.basePos + offset;
        // Remembered to detect outside moves. If base 10 plus offset 2 wrote 12 and the target now
        // stands at 15, the base becomes 13.
        tw.lastPos = tr.localPosition;
      } else {
        // The offset was multiplied on the right of the base, so multiplying by its conjugate
        // there removes it and leaves the new base rotation.
        if (!(tr.localRotation == tw.lastRot))
          tw.baseRot = (tr.localRotation * Quat::euler(tw.lastOffset).conjugate()).normalized();
        tr.localRotation = t >= 1 ? tw.baseRot : (tw.baseRot * Quat::euler(offset)).normalized();
        tw.lastRot = tr.localRotation;
        tw.lastOffset = t >= 1 ? Vec3{} : offset;
      }
      return true;
    }
  }
  return false;
}

void TweenSystem::finish(uint32_t index, bool runCompletion) {
  Tween& t = slots_[index];
  if (!t.live) return;
  // Moved out first, because the slot is given back before the call and the completion may grow
  // slots_, leaving t dangling.
  std::function<void()> fn = std::move(t.completion);
  bool ownerGone = t.hasOwner && !t.owner.get();
  t.live = false;
  // Makes existing handles to this tween stale before its slot can be taken again.
  ++t.gen;
  t.completion = nullptr;
  active_.erase(std::remove(active_.begin(), active_.end(), index), active_.end());
  free_.push_back(index);
  if (runCompletion && fn && !ownerGone) fn();  // last: it may start or kill tweens
}

void TweenSystem::kill(TweenHandle h, bool complete) {
  Tween* t = resolve(h);
  if (!t) return;
  if (!complete) {
    finish(h.index(), false);
    return;
  }
  // Completing jumps to the end value first, so the completion sees the final state. It is skipped
  // if the target has died.
  bool alive = apply(*t, 1.0f);
  finish(h.index(), alive);
}

int TweenSystem::killAll(GameObject& obj, bool complete) {
  // Handles are gathered first because kill() edits active_. If a completion ends another tween in
  // this list, its handle is stale and kill() ignores it, though it still counts in the result.
  std::vector<TweenHandle> mine;
  for (uint32_t i : active_)
    if (slots_[i].object.get() == &obj) mine.push_back({i, slots_[i].gen});
  for (auto h : mine) kill(h, complete);
  return int(mine.size());
}

void TweenSystem::tween(float) {
  double now = engine_.time();
  std::vector<uint32_t> running = active_;  // tweens made by completions wait for the next frame
  for (uint32_t index : running) {
    Tween& tw = slots_[index];
    if (!tw.live) continue;  // killed by an earlier completion
    double elapsed = now - tw.start;
    // The slack ends a 0.5 second tween at 0.499995 instead of a frame late. A zero duration
    // always counts as done, so the division below never sees it.
    bool done = elapsed + kEndSlack >= double(tw.duration);
    float t = done ? 1.0f : float(elapsed / double(tw.duration));
    if (!apply(slots_[index], t)) {
      finish(index, false);  // the target died with its object: no completion
      continue;
    }
    if (done) finish(index, true);
  }
}

}  // namespace tarn
