#pragma once
// The player's first-person control: the on-screen joystick walks the character controller on
// the same object, the touch pad turns the object (yaw) and its camera (pitch), and gravity pulls
// it down through the same controller, so the player falls into the holes it digs. A lift by
// another mover of the same controller (the jet-pack) holds the fall while it lasts.
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace tarn {

class FirstPersonController : public Component {
  TARN_COMPONENT(FirstPersonController, Component)
 public:
  /// The stick that walks and the pad that looks; set with the scene.
  Ref<Joystick> joystick;
  Ref<TouchPad> touchPad;
  /// The camera's object (a child of this one); it takes the pitch.
  ObjRef cameraRoot;
  /// Walking speed at full stick, units per second.
  float moveSpeed = 4.0f;
  /// Degrees of turn per pixel of drag on the touch pad.
  float lookSensitivity = 0.2f;
  /// Downward acceleration, units per second squared.
  float gravity = 20.0f;
  /// Fastest fall, units per second.
  float maxFallSpeed = 40.0f;
  /// Pitch limits, degrees (positive looks down).
  float minPitch = -85.0f;
  float maxPitch = 85.0f;

  void Start() override;
  void Update() override;

  /// Sets the view: yaw about world up, pitch of the camera (positive looks down), in degrees.
  void setLook(float yawDegrees, float pitchDegrees);
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  /// The vertical speed that gravity has built up (negative while falling).
  float verticalSpeed() const { return verticalSpeed_; }
  /// Forgets the fall speed (after a teleport).
  void resetFall() { verticalSpeed_ = 0; }

 private:
  void applyLook();

  Ref<CharacterController> controller_;
  float yaw_ = 0;
  float pitch_ = 0;
  float verticalSpeed_ = 0;
  uint64_t ownMoves_ = 0;  // the controller's move count after our own last move
};

}  // namespace tarn
