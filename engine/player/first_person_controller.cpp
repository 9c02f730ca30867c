#include "engine/player/first_person_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/time.h"

namespace tarn {

namespace {
// Wraps into (-180, 180]: 350 becomes -10, which can be compared with the pitch limits.
float signedAngle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}
}  // namespace

void FirstPersonController::Start() {
  controller_ = GetComponent<CharacterController>();
  // Start from the view the scene set.
  yaw_ = signedAngle(transform().eulerAngles().y);
  if (GameObject* camObj = cameraRoot.get()) pitch_ = signedAngle(camObj->transform().localEulerAngles().x);
  applyLook();
}

void FirstPersonController::setLook(float yawDegrees, float pitchDegrees) {
  yaw_ = signedAngle(yawDegrees);
  // Pitch is clamped without wrapping, so pass -10, not 350, which would end at maxPitch.
  pitch_ = std::clamp(pitchDegrees, minPitch, maxPitch);
  applyLook();
}

void FirstPersonController::applyLook() {
  transform().setRotation(Quat::euler(0, yaw_, 0));
  if (GameObject* camObj = cameraRoot.get()) camObj->transform().localRotation = Quat::euler(pitch_, 0, 0);
}

void FirstPersonController::Update() {
  const float dt = Time::deltaTime();
  if (TouchPad* pad = touchPad.get()) {
    const Vec2 d = pad->lookDelta();
    // Dragging up looks up, which is a negative pitch.
    if (d.x != 0 || d.y != 0) setLook(yaw_ + d.x * lookSensitivity, pitch_ - d.y * lookSensitivity);
  }
  CharacterController* cc = controller_.get();
  if (!cc || dt <= 0) return;

  Vec2 stick = joystick.get() ? joystick->Direction() : Vec2{};
  const Quat heading = Quat::euler(0, yaw_, 0);
  Vec3 walk = (heading * Vec3::forward()) * stick.y + (heading * Vec3::right()) * stick.x;
  walk *= moveSpeed;

  // Another mover lifted us since our own last move (the jet-pack): its lift replaces the fall,
  // so no fall speed builds up against it. A lift that a ceiling blocks still counts, so the
  // player rests against the roof instead of dropping and being pushed back every frame.
  const bool lifted = cc->moveCount() != ownMoves_ && cc->lastRequestedMotion().y > 0;
  if (lifted)
    verticalSpeed_ = 0;
  else if (cc->isGrounded() && verticalSpeed_ < 0)
    verticalSpeed_ = -1.0f;  // keeps the capsule pressed onto the ground, so slopes hold it
  else
    verticalSpeed_ = std::max(verticalSpeed_ - gravity * dt, -maxFallSpeed);

  const uint32_t flags = cc->Move((walk + Vec3::up() * verticalSpeed_) * dt);
  ownMoves_ = cc->moveCount();
  if ((flags & CollisionFlagsAbove) && verticalSpeed_ > 0) verticalSpeed_ = 0;
  if ((flags & CollisionFlagsBelow) && verticalSpeed_ < 0) verticalSpeed_ = -1.0f;
}

}  // namespace tarn
