#pragma once
// Tweens: values driven over time toward a target. They run in the frame's tween phase in scaled
// game time, counted from the frame in which they were made, so a tween of 5 s made at time T
// reaches its end value exactly in the frame whose time is T + 5 and not before. A completion runs
// once, on the main thread, when the tween ends; a tween whose target (or completion owner) dies
// stops at once, without its completion.
#include <cstdint>
#include <functional>

#include "platform/object.h"

namespace tarn {

class Image;

/// Easing curves (0..1 onto 0..1, except the overshooting ones).
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InOutSine, OutBack };

/// Applies an easing curve to t in 0..1.
float evaluateEase(Ease e, float t);

/// A weak handle to a running tween; it reads inactive once the tween has ended or been killed.
class TweenHandle {
 public:
  TweenHandle() = default;
  TweenHandle(uint32_t index, uint32_t gen) : index_(index), gen_(gen) {}

  /// Sets the completion. With `owner`, the completion is dropped if the owner has died by then
  /// (use it when the completion touches a component other than the target).
  TweenHandle& onComplete(std::function<void()> fn, Component* owner = nullptr);
  TweenHandle& setEase(Ease e);
  /// Stops the tween where it is; with `complete`, jumps to its end and runs its completion.
  void kill(bool complete = false);
  bool isActive() const;

  uint32_t index() const { return index_; }
  uint32_t generation() const { return gen_; }

 private:
  uint32_t index_ = 0;
  uint32_t gen_ = 0;
};

namespace Tweens {
/// Drives an image's fill amount from its current value to `to` (default easing: out-quad).
TweenHandle fillAmount(Image& image, float to, float duration);
/// Moves a transform's local position to `to` (default easing: out-quad).
TweenHandle localMove(Transform& transform, Vec3 to, float duration);
/// Shakes a transform's local position around where it is: `vibrato` shakes a second (at least
/// one over the duration), each up to `strength` units, changing direction by up to
/// `randomness` degrees, shrinking toward the end with `fadeOut`. It ends where it would have been
/// without the shake (other movers of the transform keep their effect).
TweenHandle shakePosition(Transform& transform, float duration, float strength = 1, int vibrato = 10,
                          float randomness = 90, bool fadeOut = true);
/// Shakes a transform's local rotation by Euler offsets of up to `strength` degrees, the same way.
TweenHandle shakeRotation(Transform& transform, float duration, float strength = 90, int vibrato = 10,
                          float randomness = 90, bool fadeOut = true);
/// Kills every tween on this object (its transform and its images); with `complete`, each jumps
/// to its end and runs its completion. The number killed.
int killAll(GameObject& object, bool complete = false);
/// Tweens running now.
int activeCount();
}  // namespace Tweens

}  // namespace tarn
