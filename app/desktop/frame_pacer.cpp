#include "app/desktop/frame_pacer.h"

#include <algorithm>

namespace tarn::desktop {

double FramePacer::waitAfter(double frameSeconds, bool vsync, bool focused) const {
  double target = 0;
  if (!focused && config_.unfocusedFps > 0) target = 1.0 / config_.unfocusedFps;
  else if (!vsync && config_.capFps > 0) target = 1.0 / config_.capFps;
  return std::max(0.0, target - frameSeconds);
}

double FramePacer::stepFor(double elapsedSeconds) const {
  // A stall (dragging the window, a debugger) must not make the game jump ahead.
  return std::clamp(elapsedSeconds, 0.0, config_.maxStep);
}

}  // namespace tarn::desktop
