#pragma once
// The desktop window: a front end of the same engine and scenes as the headless runner that adds
// drawing, input and sound. One frame: poll SDL events -> feed the UI and input models ->
// engine.step(dt) -> draw the scene and its canvas -> swap.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop/screenshot.h"
#include "app/game.h"

namespace tarn::desktop {

class InputRouter;
class SceneRenderer;

/// How a session steps and shows itself.
struct SessionConfig {
  int width = 1280, height = 720;
  bool fullscreen = false;
  /// Steps of exactly this length instead of wall time (screenshots, tests); 0 = wall time.
  double fixedStep = 0;
  /// Wait between frames as the pacer says (off for benchmarks and tests).
  bool pace = true;
  /// How long a notice stays on screen, in seconds of play.
  float noticeSeconds = 4;
};

/// Where the last frame's time went, in seconds.
struct FrameTimes {
  double events = 0;  ///< polling and feeding input
  double step = 0;    ///< engine.step
  double draw = 0;    ///< the scene and the canvas handed to GL
  double canvas = 0;  ///< of which the canvas and overlays
  double swap = 0;    ///< the swap (waits for the renderer to finish)
};

/// Why a session could not open.
enum class OpenError { None, NoDisplay, Failed };

/// An open window playing a game. Made by `open`; closes everything in its destructor.
class DesktopSession {
 public:
  static std::unique_ptr<DesktopSession> open(app::Game& game, const SessionConfig& config, OpenError& kind,
                                              std::string& error);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  /// Runs one frame (events, step, draw, swap); false once the window was closed or the game quit.
  bool frame();
  /// Runs frames until `seconds` of play have passed (or the game ends); false when it ended.
  bool playFor(double seconds);
  /// The picture of the last drawn frame (read back before the swap).
  Picture lastPicture();
  /// Asks for a read-back of every following frame (tests), or stops asking.
  void keepPictures(bool on);

  /// Seconds of play stepped so far.
  double playTime() const;
  long long frames() const;
  const FrameTimes& frameTimes() const;
  InputRouter& input();
  SceneRenderer& renderer();
  app::Game& game();
  /// The notice on screen now ("" when none): a saved screenshot or a log line meant for the
  /// player.
  std::string shownNotice() const;
  /// "llvmpipe (OpenGL 4.5 ...)" and the like.
  std::string rendererName() const;

  struct Impl;

 private:
  explicit DesktopSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The `tarnwick` window: runs until the player closes it (or --screenshot is done); the
/// process's exit code.
int runDesktop(app::Game& game);

/// True when $DISPLAY or $WAYLAND_DISPLAY names a display to open.
bool displayNamed();
/// Whether the named display can really be opened (checked before the progress folder is locked).
bool displayOpens();

/// The line printed when there is no display to open.
std::string needsDisplayMessage();

}  // namespace tarn::desktop
