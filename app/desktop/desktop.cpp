#include "app/desktop/desktop.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "app/desktop/audio_out.h"
#include "app/desktop/canvas_draw.h"
#include "app/desktop/frame_pacer.h"
#include "app/desktop/input.h"
#include "app/desktop/overlays.h"
#include "app/desktop/renderer.h"
#include "app/desktop/window.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "platform/services.h"
#include "scenes/guided_play.h"
#include "services/ads/simulated_ads_sdk.h"
#include "services/consent/consent_platform.h"

namespace tarn::desktop {

using Clock = std::chrono::steady_clock;

namespace {
// A burst of failures (a disk that stays full) queues no more than this many.
constexpr size_t kMaxPendingNotices = 4;
}  // namespace

std::string needsDisplayMessage() {
  return "tarnwick: the window needs a display (none found: $DISPLAY and $WAYLAND_DISPLAY are unset or "
         "cannot be opened); play headless with: tarnwick --headless --script FILE";
}

/// ImGui's context and its two backends, shut down in reverse order.
struct ImGuiLayer {
  // Each flag holds its backend's init result, so a half-finished open shuts down just what did
  // start.
  bool sdl = false, gl = false;
  ImGuiContext* ctx = nullptr;
  ~ImGuiLayer() {
    if (gl) ImGui_ImplOpenGL3_Shutdown();
    if (sdl) ImGui_ImplSDL2_Shutdown();
    if (ctx) ImGui::DestroyContext(ctx);
  }
};

struct DesktopSession::Impl {
  app::Game* game = nullptr;
  SessionConfig config;
  std::unique_ptr<Window> window;  // first in, last out: everything below needs its context
  ImGuiLayer imgui;
  std::unique_ptr<SceneRenderer> renderer;
  CanvasPainter painter;
  InputRouter input;
  FramePacer pacer;
  std::unique_ptr<AudioOut> audio;

  bool helpOpen = false;
  bool overlayUp = false;
  bool focused = true;
  bool closed = false;
  bool wantShot = false;
  bool keepPictures = false;
  std::string notice;
  float noticeLeft = 0;
  // Log lines flagged for the player, shown one after another. The log's sink may run on any
  // thread and a moment after its removal, so it holds the queue, not the session.
  struct NoticeQueue {
    std::mutex mu;
    std::deque<std::string> lines;
  };
  std::shared_ptr<NoticeQueue> notices = std::make_shared<NoticeQueue>();
  int noticeSink = 0;

  void nextNotice() {
    if (noticeLeft > 0) return;
    std::lock_guard lock(notices->mu);
    if (notices->lines.empty()) return;
    notice = std::move(notices->lines.front());
    notices->lines.pop_front();
    noticeLeft = config.noticeSeconds;
  }
  Picture picture;
  FrameTimes times;
  double play = 0;
  long long frames = 0;
  Clock::time_point last = Clock::now();

  void handleWindowKeys(const SDL_Event& e) {
    // Auto-repeat is dropped, or holding F1 or F11 would flip the setting over and over.
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    switch (e.key.keysym.scancode) {
      case SDL_SCANCODE_F1:
        helpOpen = !helpOpen;
        // Lets go of held controls, which would otherwise stay pressed behind the help.
        if (helpOpen) input.releaseAll();
        break;
      case SDL_SCANCODE_F11:
        window->setFullscreen(!window->fullscreen());
        break;
      case SDL_SCANCODE_F12:
        wantShot = true;
        break;
      default:
        break;
    }
  }

  void saveShot() {
    wantShot = false;
    int w = 0, h = 0;
    window->drawableSize(w, h);
    Picture p = readFramebuffer(w, h);
    auto path = nextScreenshotPath(game->folders().screenshots());
    std::string error;
    if (savePng(p, path, error)) {
      Debug::Log("Screenshot saved: " + path.string());
      notice = "Saved " + path.string();
    } else {
      Debug::LogError("Screenshot failed: " + error);
      notice = error;
    }
    noticeLeft = config.noticeSeconds;
  }

  bool frame() {
    if (closed) return false;
    const auto start = Clock::now();
    Engine& engine = game->engine();
    auto* ads = dynamic_cast<ads::SimulatedAdsSdk*>(Services::get<ads::AdsSdk>());
    auto* consentForm = dynamic_cast<consent::DesktopConsentPlatform*>(Services::get<consent::ConsentPlatform>());
    bool advertShown = (ads && ads->showing().onScreen) || (consentForm && consentForm->formOnScreen());
    // A control held when an overlay comes up is let go, as a finger would be.
    if (advertShown && !overlayUp) input.releaseAll();
    overlayUp = advertShown;

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT) closed = true;
      if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused = false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
      }
      handleWindowKeys(e);
      bool blocked = advertShown || helpOpen || ImGui::GetIO().WantCaptureMouse;
      input.handle(e, blocked);
    }
    if (closed) return false;

    int w = 0, h = 0, ww = 0, wh = 0;
    window->drawableSize(w, h);
    SDL_GetWindowSize(window->sdl(), &ww, &wh);
    input.setPixelScale(ww > 0 ? float(w) / float(ww) : 1.0f, wh > 0 ? float(h) / float(wh) : 1.0f);
    if (auto* ui = UiSystem::current()) ui->setScreenSize({float(w), float(h)});
    input.feed();

    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - last).count();
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    times.events = seconds(start, now);
    last = now;
    double dt = config.fixedStep > 0 ? config.fixedStep : pacer.stepFor(elapsed);
    engine.step(float(dt));
    auto stepped = Clock::now();
    times.step = seconds(now, stepped);
    play += dt;
    ++frames;
    if (engine.hasQuit() || engine.quitRequested()) {
      closed = true;
      return false;
    }

    renderer->draw(w, h);
    auto sceneDrawn = Clock::now();
    // The overlays' text follows the window's height, in the canvas's one font.
    ImGui::GetIO().FontGlobalScale = std::clamp(float(h) / 40.0f, 14.0f, 30.0f) / painter.fontBaseSize();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (auto* ui = UiSystem::current()) painter.draw(*ImGui::GetBackgroundDrawList(), *ui);
    drawAdvertOverlay(ads);
    drawConsentOverlay(consentForm);
    drawHelpOverlay(helpOpen);
    noticeLeft -= float(dt);
    nextNotice();
    drawNotice(notice, noticeLeft);
    ImGui::Render();
    glViewport(0, 0, w, h);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    auto drawn = Clock::now();
    times.draw = seconds(stepped, drawn);
    times.canvas = seconds(sceneDrawn, drawn);
    if (wantShot) saveShot();
    if (keepPictures) picture = readFramebuffer(w, h);
    window->swap();
    times.swap = seconds(drawn, Clock::now());

    if (config.pace) {
      double work = std::chrono::duration<double>(Clock::now() - now).count();
      double wait = pacer.waitAfter(work, window->vsync(), focused);
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    return true;
  }
};

std::unique_ptr<DesktopSession> DesktopSession::open(app::Game& game, const SessionConfig& config, OpenError& kind,
                                                     std::string& error) {
  kind = OpenError::None;
  auto impl = std::make_unique<Impl>();
  impl->game = &game;
  impl->config = config;
  WindowConfig wc;
  wc.width = config.width;
  wc.height = config.height;
  wc.fullscreen = config.fullscreen;
  WindowError we = WindowError::None;
  impl->window = Window::open(wc, we, error);
  if (!impl->window) {
    kind = we == WindowError::NoDisplay ? OpenError::NoDisplay : OpenError::Failed;
    return nullptr;
  }

  IMGUI_CHECKVERSION();
  impl->imgui.ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the window keeps no files of its own
  // The canvas font is ImGui's first, so the help, the consent form and the notices use it too.
  impl->painter.loadFonts();
  impl->imgui.sdl = ImGui_ImplSDL2_InitForOpenGL(impl->window->sdl(), impl->window->context());
  impl->imgui.gl = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!impl->imgui.sdl || !impl->imgui.gl) {
    kind = OpenError::Failed;
    error = "cannot start the 2D layer";
    return nullptr;
  }
  impl->renderer = SceneRenderer::create(error);
  if (!impl->renderer) {
    kind = OpenError::Failed;
    return nullptr;
  }
  SceneRenderer* r = impl->renderer.get();
  impl->painter.setSprites({[](std::string_view name) -> TextureRef {
                              auto* rs = RenderSystem::current();
                              return rs ? rs->findTexture(name) : nullptr;
                            },
                            [r](const TextureRef& t) { return unsigned(r->textureId(t, true)); }});

  // Notices said before the window opened are queued first; the sink takes the rest, so none is
  // lost or shown twice.
  const std::uint64_t cut = Logger::instance().nextSeq();
  impl->noticeSink = Logger::instance().addSink([queue = impl->notices, cut](const LogLine& line) {
    if (!line.notice || line.text.empty() || line.seq < cut) return;
    std::lock_guard lock(queue->mu);
    if (queue->lines.size() < kMaxPendingNotices) queue->lines.push_back(line.text);
  });
  {
    std::lock_guard lock(impl->notices->mu);
    std::deque<std::string> earlier;
    for (const LogLine& line : Logger::instance().since(game.firstLogLine()))
      if (line.seq < cut && line.notice && !line.text.empty() && earlier.size() < kMaxPendingNotices)
        earlier.push_back(line.text);
    for (auto& l : impl->notices->lines)
      if (earlier.size() < kMaxPendingNotices) earlier.push_back(std::move(l));
    impl->notices->lines = std::move(earlier);
  }

  // The guided play names the mouse and keys of this window, not the touch controls.
  scenes::setHintControls(scenes::HintControls::MouseAndKeys);

  impl->audio = std::make_unique<AudioOut>(AudioSystem::current());
  if (!impl->audio->open()) Debug::Log("No sound: " + impl->audio->error());
  Debug::Log("Window " + std::to_string(config.width) + "x" + std::to_string(config.height) + " on " +
             impl->window->rendererName() + (impl->window->vsync() ? ", vsync" : ", frame cap"));
  return std::unique_ptr<DesktopSession>(new DesktopSession(std::move(impl)));
}

DesktopSession::DesktopSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DesktopSession::~DesktopSession() {
  if (!impl_) return;
  if (impl_->noticeSink) Logger::instance().removeSink(impl_->noticeSink);
  impl_->input.releaseAll();
  // The audio thread stops before the engine it reads; GL objects go before the context.
  impl_->audio.reset();
  impl_->renderer.reset();
}

bool DesktopSession::frame() { return impl_->frame(); }

bool DesktopSession::playFor(double seconds) {
  double end = impl_->play + seconds;
  // The small margin absorbs rounding: sixty steps of 1/60 may add up to just under 1 and would
  // otherwise cost a 61st frame. Zero or negative seconds run no frame and return true.
  while (impl_->play + 1e-9 < end)
    if (!impl_->frame()) return false;
  return true;
}

Picture DesktopSession::lastPicture() { return impl_->picture; }
void DesktopSession::keepPictures(bool on) { impl_->keepPictures = on; }
double DesktopSession::playTime() const { return impl_->play; }
long long DesktopSession::frames() const { return impl_->frames; }
const FrameTimes& DesktopSession::frameTimes() const { return impl_->times; }
InputRouter& DesktopSession::input() { return impl_->input; }
SceneRenderer& DesktopSession::renderer() { return *impl_->renderer; }
app::Game& DesktopSession::game() { return *impl_->game; }
std::string DesktopSession::shownNotice() const { return impl_->noticeLeft > 0 ? impl_->notice : std::string(); }
std::string DesktopSession::rendererName() const { return impl_->window->rendererName(); }

int runDesktop(app::Game& game) {
  const app::Options& o = game.options();
  std::string error;
  // Before a window opens for nothing.
  if (auto e = game.sceneError()) {
    std::cerr << "tarnwick: " << escapeForLog(*e) << "\n";
    return 2;
  }
  if (!displayNamed()) {
    std::cerr << needsDisplayMessage() << "\n";
    return 2;
  }
  SessionConfig config;
  config.width = o.width;
  config.height = o.height;
  config.fullscreen = o.fullscreen && !o.windowed;
  // A screenshot run steps evenly so that the picture shows the same moment on any machine.
  if (o.screenshotSeconds) {
    config.fixedStep = 1.0 / 60.0;
    config.pace = false;
  }
  OpenError kind = OpenError::None;
  auto session = DesktopSession::open(game, config, kind, error);
  if (!session) {
    if (kind == OpenError::NoDisplay) std::cerr << needsDisplayMessage() << "\n";
    else std::cerr << "tarnwick: " << escapeForLog(error) << "\n";
    return 2;
  }
  if (!game.start(error)) {
    std::cerr << "tarnwick: " << escapeForLog(error) << "\n";
    return 2;
  }
  if (o.screenshotSeconds) {
    session->keepPictures(false);
    if (!session->playFor(*o.screenshotSeconds)) {
      std::cerr << "tarnwick: the game ended before the screenshot\n";
      return 1;
    }
    session->keepPictures(true);
    if (!session->frame()) {
      std::cerr << "tarnwick: the game ended before the screenshot\n";
      return 1;
    }
    if (!savePng(session->lastPicture(), o.screenshotFile, error)) {
      std::cerr << "tarnwick: " << escapeForLog(error) << "\n";
      return 1;
    }
    std::cout << "Screenshot saved: " << o.screenshotFile << "\n";
    return 0;
  }
  while (session->frame()) {
  }
  return 0;
}

}  // namespace tarn::desktop
