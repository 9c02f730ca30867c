#pragma once
// The engine's clock.

namespace tarn::Time {
/// Seconds of scaled game time since the game started.
double time();
/// Scaled duration of the current frame, in seconds.
float deltaTime();
/// Unscaled duration of the current frame.
float unscaledDeltaTime();
/// Unscaled real seconds since the game started.
double realtimeSinceStartup();
/// The global time scale (1 = normal, 0 = paused).
float timeScale();
void setTimeScale(float scale);
/// The fixed physics step in seconds.
float fixedDeltaTime();
/// Frames completed since start.
long long frameCount();
}  // namespace tarn::Time
