#pragma once
// Animation: clips with events (an operation by name called on the components of the animated
// object at a time of the clip) and simple property tracks; animators that play named states;
// the single-clip Animation component. Events and tracks run in the frame's animation phase, in
// scaled game time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace tarn {

/// At `time` seconds into the clip, `operation` is called with `argument` on every component of
/// the animated object that registers it. An event at the clip's length fires when the clip ends
/// (for a looping clip, at the end of each loop).
struct AnimationEvent {
  float time = 0;
  std::string operation;
  Value argument;
};

/// What a track drives on its object.
enum class AnimProperty { LocalPosition, LocalEulerAngles, LocalScale, FillAmount };

/// One keyframe; a FillAmount track reads `value.x`.
struct AnimationKey {
  float time = 0;
  Vec3 value;
};

/// Linear keyframes for one property of the animated object or of a descendant named by a slash
/// path relative to it ("" = the object itself). Before the first key the first value holds,
/// after the last the last.
struct AnimationTrack {
  std::string path;
  AnimProperty property = AnimProperty::LocalPosition;
  std::vector<AnimationKey> keys;
  /// The value at `t`.
  Vec3 sample(float t) const;
};

/// A clip (an animator state, or an Animation's clip).
struct AnimationClip {
  std::string name;
  float length = 1;
  bool loop = false;
  float speed = 1;
  std::vector<AnimationEvent> events;
  std::vector<AnimationTrack> tracks;
};

using AnimationClipRef = std::shared_ptr<const AnimationClip>;

/// The states of an animator: clips by name, with the state it enters when enabled.
struct AnimatorController {
  std::string name;
  std::vector<AnimationClipRef> states;
  /// Entered when the animator is enabled and no state was asked for; empty = the first state.
  std::string defaultState;
  const AnimationClip* find(std::string_view state) const;
};

using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

/// Plays the named states of its controller. `Play(state)` restarts the state from its start (also
/// when it is playing). A non-looping state holds its last frame once it has ended. Only an
/// animator that is active and enabled advances. When it wakes, every event name is checked against
/// the object's components; a name no component registers is a programming error then.
class Animator : public Component {
  TARN_COMPONENT(Animator, Component)
 public:
  static void Bind(Binder<Animator>& b) { b.op("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play)); }

  AnimatorControllerRef controller;
  /// Multiplies every state's speed.
  float speed = 1;

  /// Starts `state` from its beginning; an unknown state is a programming error.
  void Play(const std::string& state);
  /// Starts `state` at a normalised time (0..1).
  void Play(const std::string& state, float normalizedTime);
  bool hasState(std::string_view state) const;
  /// The state playing now ("" when none).
  const std::string& currentState() const { return state_; }
  /// Time in the current state over its length, 0..1 (for a looping state, within the current
  /// loop).
  float normalizedTime() const;
  /// True while a state runs and has not ended.
  bool isPlaying() const;
  /// How many times the current state was started (replays count).
  int plays() const { return plays_; }

  /// Checks the event names of every state; false (with programming errors) for unknown ones.
  bool validateEvents() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimSystem;
  void start(const AnimationClip* clip, float normalizedTime);
  std::string state_;
  const AnimationClip* clip_ = nullptr;
  AnimatorControllerRef heldController_;  // keeps clip_ alive if the field is replaced
  double time_ = 0;
  double stamp_ = 0;    // game time up to which time_ is counted
  bool fresh_ = false;  // started and not yet advanced: events at the start are still due
  bool ended_ = false;
  bool requested_ = false;  // a state was asked for since the last disable
  int plays_ = 0;
};

/// A single-clip animation. `Play()` restarts `clip`; with `playAutomatically` it plays each time
/// the component becomes active and enabled.
class Animation : public Component {
  TARN_COMPONENT(Animation, Component)
 public:
  static void Bind(Binder<Animation>& b) {
    b.op("Play", static_cast<void (Animation::*)()>(&Animation::Play));
    b.op("Stop", &Animation::Stop);
  }

  AnimationClipRef clip;
  bool playAutomatically = true;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  /// Seconds into the clip.
  float time() const { return float(time_); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimSystem;
  AnimationClipRef playingClip_;
  double time_ = 0;
  double stamp_ = 0;
  bool playing_ = false;
  bool fresh_ = false;
  int plays_ = 0;
};

}  // namespace tarn
