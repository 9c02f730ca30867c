#pragma once
// The SDL window with its OpenGL 3.3 core context.
#include <SDL.h>

#include <memory>
#include <string>

namespace tarn::desktop {

struct WindowConfig {
  int width = 1280, height = 720;
  bool fullscreen = false;
  std::string title = "Tarnwick";
};

/// Why the window could not open: no display at all, or something else (driver, GL version).
enum class WindowError { None, NoDisplay, Failed };

/// SDL's video and audio subsystems, the window and its GL context; all released in order.
class Window {
 public:
  /// Opens the window; on failure `error` holds one line and `kind` says why.
  static std::unique_ptr<Window> open(const WindowConfig& config, WindowError& kind, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  SDL_GLContext context() const { return context_; }
  /// Size of the drawable in pixels.
  void drawableSize(int& w, int& h) const;
  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);
  /// True when the swap waits for the display's refresh.
  bool vsync() const { return vsync_; }
  void swap();
  /// The GL renderer's name, for the log and the benchmark.
  std::string rendererName() const;

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool fullscreen_ = false;
  bool vsync_ = false;
  bool sdlUp_ = false;
};

/// True when $DISPLAY or $WAYLAND_DISPLAY names a display to open.
bool displayNamed();
/// Whether the named display can really be opened (checked before the progress folder is locked).
bool displayOpens();

}  // namespace tarn::desktop
