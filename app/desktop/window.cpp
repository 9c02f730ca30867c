#include "app/desktop/window.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "app/desktop/icon.h"

namespace tarn::desktop {

bool displayNamed() {
  // A variable set to an empty string counts as unset.
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

namespace {
// A display that cannot be opened must not end in a window nobody sees (SDL would fall back to
// its offscreen driver): unless the user picks a video driver, SDL tries only the displays named.
void keepToNamedDisplays() {
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); !chosen || !*chosen) {
    std::string named;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      std::string name = SDL_GetVideoDriver(i);
      const char* var = name == "x11" ? "DISPLAY" : name == "wayland" ? "WAYLAND_DISPLAY" : nullptr;
      const char* value = var ? std::getenv(var) : nullptr;
      if (value && *value) named += (named.empty() ? "" : ",") + name;
    }
    if (!named.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, named.c_str());
  }
}
}  // namespace

bool displayOpens() {
  if (!displayNamed()) return false;
  keepToNamedDisplays();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::unique_ptr<Window> Window::open(const WindowConfig& config, WindowError& kind, std::string& error) {
  kind = WindowError::None;
  std::unique_ptr<Window> w(new Window());
  keepToNamedDisplays();
  // Audio is opened separately so that a machine without sound still gets a window.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    kind = WindowError::NoDisplay;
    error = std::string("cannot open the display: ") + SDL_GetError();
    return nullptr;
  }
  w->sdlUp_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                config.height, flags);
  if (!w->window_) {
    kind = WindowError::Failed;
    error = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  w->fullscreen_ = config.fullscreen;
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    kind = WindowError::Failed;
    error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  if (epoxy_gl_version() < 33) {
    kind = WindowError::Failed;
    error = "the OpenGL driver offers version " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10) + "; the game needs 3.3";
    return nullptr;
  }
  // Adaptive vsync first, then plain vsync; without either the frame pacer caps the rate.
  w->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  if (auto icon = makeIconSurface(64)) SDL_SetWindowIcon(w->window_, icon.get());
  return w;
}

// The context goes before its window, and SDL_Quit comes last because it shuts down every
// subsystem.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlUp_) SDL_Quit();
}

void Window::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

void Window::setFullscreen(bool on) {
  // The flag changes only when SDL succeeds, so fullscreen() keeps the previous mode after a
  // refusal.
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

std::string Window::rendererName() const {
  // glGetString returns null on an error, hence the "?" fallbacks.
  const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(r ? r : "?") + " (OpenGL " + (v ? v : "?") + ")";
}

}  // namespace tarn::desktop
