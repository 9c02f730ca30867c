#pragma once
// Advances the playing animators and animations in the frame's animation phase: tracks, then
// the events that the step crossed.
#include <vector>

#include "engine/core/engine.h"
#include "platform/anim.h"

namespace tarn {

class AnimSystem : public EngineSystem {
 public:
  explicit AnimSystem(Engine& engine) : engine_(engine) {}

  /// The running engine's animation system, or nullptr when the kit is not installed.
  static AnimSystem* current();

  void animate(float dt) override;
  void add(Component* c);
  size_t playingCount() const { return playing_.size(); }

  /// Calls an event's operation on every component of `obj` that registers it; false (with a
  /// programming error) when none does.
  static bool dispatch(GameObject& obj, const AnimationEvent& e, const std::string& clipName);
  /// Checks that some component of `obj` registers each event of `clip`.
  static bool validate(const GameObject& obj, const AnimationClip& clip, const std::string& owner);
  /// Sets the clip's tracks at time `t` on `obj` and its descendants.
  static void applyTracks(GameObject& obj, const AnimationClip& clip, float t);

 private:
  // Advances one player by dt; false when it no longer needs the system.
  bool step(Animator& a, float dt);
  bool step(Animation& a, float dt);

  Engine& engine_;
  std::vector<Ref<Component>> playing_;
};

}  // namespace tarn
