#pragma once
// How long the window waits between frames: nothing when the swap waits for the display, a cap
// when it does not, and a slow rate while the window is in the background.
namespace tarn::desktop {

struct PacerConfig {
  double capFps = 120;       ///< without vsync
  double unfocusedFps = 15;  ///< while another window has the focus
  double maxStep = 0.1;      ///< longest game step after a stall (seconds)
};

class FramePacer {
 public:
  explicit FramePacer(PacerConfig config = {}) : config_(config) {}
  /// Seconds to sleep after a frame that took `frameSeconds` of work.
  double waitAfter(double frameSeconds, bool vsync, bool focused) const;
  /// The step to give the engine for `elapsedSeconds` of wall time since the last frame.
  double stepFor(double elapsedSeconds) const;
  const PacerConfig& config() const { return config_; }

 private:
  PacerConfig config_;
};

}  // namespace tarn::desktop
