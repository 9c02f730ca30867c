#pragma once
// A decorative object of the menu that spins at a constant rate, whatever the frame rate.
#include "platform/object.h"

namespace tarn::game {

/// Turns its object by `speed` degrees a second about its own axes.
class Rotator : public Component {
  TARN_COMPONENT(Rotator, Component)
 public:
  /// The scene's spin rate (degrees per second about x, y, z).
  void setSpeed(Vec3 s) { speed = s; }
  Vec3 getSpeed() const { return speed; }

  void Update() override;

 private:
  Vec3 speed;
};

}  // namespace tarn::game
