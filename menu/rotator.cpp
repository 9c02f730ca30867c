/*
 * Scales the rate by frame time: 90 over 0.02 s turns 1.8 degrees.
 */
#include "menu/rotator.h"

#include "platform/time.h"

namespace tarn::game {

void Rotator::Update() { transform().Rotate(speed * Time::deltaTime()); }

}  // namespace tarn::game
