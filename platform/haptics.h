#pragma once
// The device's vibration motor.

namespace tarn::Haptics {
/// One short vibration. The haptics system counts them (tests and scripts read the count); the
/// desktop has no motor and shows nothing.
void vibrate();
}  // namespace tarn::Haptics
