#pragma once
// Runs the tweens of platform/tween.h in the frame's tween phase.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "platform/tween.h"

namespace tarn {

class TweenSystem : public EngineSystem {
 public:
  explicit TweenSystem(Engine& engine, uint32_t seed = 12345) : engine_(engine), rng_(seed ? seed : 1) {}

  /// The running engine's tween system, or nullptr when the kit is not installed.
  static TweenSystem* current();

  enum class Kind { Fill, LocalMove, ShakePosition, ShakeRotation };

  TweenHandle fill(Image& image, float to, float duration);
  TweenHandle localMove(Transform& t, Vec3 to, float duration);
  TweenHandle shake(Transform& t, bool rotation, float duration, float strength, int vibrato, float randomness,
                    bool fadeOut);

  void setCompletion(TweenHandle h, std::function<void()> fn, Component* owner);
  void setEase(TweenHandle h, Ease e);
  void kill(TweenHandle h, bool complete);
  bool isActive(TweenHandle h) const;
  int killAll(GameObject& obj, bool complete);
  int activeCount() const { return int(active_.size()); }

  void tween(float dt) override;

 private:
  struct Tween {
    uint32_t gen = 1;
    bool live = false;
    Kind kind = Kind::Fill;
    ObjRef object;
    Ref<Component> image;
    double start = 0;
    float duration = 0;
    Ease ease = Ease::OutQuad;
    float fromF = 0, toF = 0;
    Vec3 fromV, toV;
    std::vector<Vec3> points;  // shake offsets, first and last zero
    Vec3 basePos, lastPos;
    Quat baseRot, lastRot;
    Vec3 lastOffset;
    std::function<void()> completion;
    Ref<Component> owner;
    bool hasOwner = false;
  };
  Tween* resolve(TweenHandle h);
  const Tween* resolve(TweenHandle h) const;
  TweenHandle make(Kind kind, GameObject& obj, float duration);
  // Applies progress t (0..1); false when the target has died.
  bool apply(Tween& tw, float t);
  void finish(uint32_t index, bool runCompletion);
  float random01();

  Engine& engine_;
  std::vector<Tween> slots_{1};  // slot 0 is the null handle
  std::vector<uint32_t> free_;
  std::vector<uint32_t> active_;
  uint32_t rng_;
};

}  // namespace tarn
