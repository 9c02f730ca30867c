// Frames per second of the window with the play scenes, at 1280x720 and 1920x1080, standing
// still and digging, and at 1920x1080 with the 3D scene drawn at 1280x720 ("scene720"): one
// iteration is one whole frame (events, engine step, scene and canvas drawing, swap). Needs a
// display as large as the biggest window; with Mesa's software renderer:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_desktop
// on 8 cores:
//   LP_NUM_THREADS=8 taskset -c 0-7 xvfb-run -a -s "-screen 0 1920x1080x24" bench_desktop
// The counters split the frame: step_ms (engine.step), draw_ms (scene and canvas handed to GL,
// of which canvas_ms), swap_ms (the swap, where the software renderer finishes the pixels; a
// scene drawn smaller waits for its pixels in draw_ms, before it is scaled up); cpu_ms is the
// processor time of all the process's threads per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/desktop.h"
#include "app/desktop/renderer.h"
#include "engine/player/first_person_controller.h"
#include "engine/prefs/pref_store.h"
#include "play/player_detection.h"
#include "platform/prefs.h"

namespace {

/// Cores this process may run on (taskset narrows it), which the software renderer uses.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return int(std::thread::hardware_concurrency());
}

/// Processor time of the whole process (the renderer's threads too), seconds.
double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

/// A player past the guided first play with energy for the whole run, so the play controls are
/// up and every stroke is paid for.
void seed(const std::filesystem::path& dir) {
  tarn::app::Options o;
  o.dataDir = dir;
  o.headless = true;
  tarn::app::Game g(o, tarn::app::resolveFolders(o));
  auto& prefs = g.engine().prefs();
  prefs.setInt("GameTut", 1);
  prefs.setInt("FirstOpen", 1);
  prefs.setInt("ConsentAd", 1);
  prefs.setFloat("DigEnergy", 1e6f);
  prefs.setFloat("TotalEnergy", 1e6f);
  g.engine().quitNow();
}

struct Case {
  const char* scene;
  int width, height;
  bool dig;
  float sceneScale = 0;  ///< 0: the renderer's own choice; else the 3D scene at this fraction
};

void runScene(benchmark::State& state, Case c) {
  auto dir = std::filesystem::temp_directory_path() / ("tarn_bench_desk_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  seed(dir);
  tarn::app::Options o;
  o.dataDir = dir;
  o.scene = c.scene;
  auto game = std::make_unique<tarn::app::Game>(o, tarn::app::resolveFolders(o));
  if (game->engine().sceneIndex(c.scene) < 0) {
    state.SkipWithError("the scene is not in the build list");
    return;
  }
  tarn::desktop::OpenError kind;
  std::string error;
  auto session = tarn::desktop::DesktopSession::open(
      *game, {.width = c.width, .height = c.height, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
  if (!session) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  if (w != c.width || h != c.height) {
    state.SkipWithError(("the window is " + std::to_string(w) + "x" + std::to_string(h) +
                         ": the display is too small (xvfb-run -s \"-screen 0 1920x1080x24\")")
                            .c_str());
    return;
  }
  if (!game->start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  session->renderer().setSceneScale(c.sceneScale);
  session->playFor(1.0);  // past loading, shaders compiled, meshes uploaded
  auto* pd = tarn::FindObjectOfType<tarn::game::PlayerDetection>();
  auto* fp = tarn::FindObjectOfType<tarn::FirstPersonController>();
  if (c.dig && (!pd || !fp)) {
    state.SkipWithError("no player to dig with");
    return;
  }
  const float yaw0 = fp ? fp->yaw() : 0, pitch0 = fp ? fp->pitch() : 0;

  tarn::desktop::FrameTimes sum;
  long long uploads = 0, edits = 0;
  std::vector<double> frameMs;
  const double cpu0 = processCpu();
  for (auto _ : state) {
    if (c.dig) {
      // Stroke after stroke, the view swaying over the ground so that fresh ground is carved
      // and its chunks meshed and uploaded again.
      if (!pd->isDig) pd->DisStatus(true);
      const auto t = float(session->playTime());
      fp->setLook(yaw0 + 30 * std::sin(t * 0.6f), std::clamp(pitch0 + 20 + 8 * std::sin(t * 0.9f), -80.0f, 80.0f));
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!session->frame()) {
      state.SkipWithError("the game ended");
      break;
    }
    frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    const auto& t = session->frameTimes();
    sum.events += t.events;
    sum.step += t.step;
    sum.draw += t.draw;
    sum.canvas += t.canvas;
    sum.swap += t.swap;
    uploads += session->renderer().stats().uploads;
    if (c.dig && pd->isDig && tarn::PlayerPrefs::GetInt("CanDig") == 0) ++edits;
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // Less sensitive than the frame rate to other work on a shared machine: what a frame costs.
  state.counters["cpu_ms"] = (processCpu() - cpu0) / n * 1e3;
  state.counters["step_ms"] = sum.step / n * 1e3;
  state.counters["draw_ms"] = sum.draw / n * 1e3;
  state.counters["canvas_ms"] = sum.canvas / n * 1e3;
  state.counters["swap_ms"] = sum.swap / n * 1e3;
  if (!frameMs.empty()) {
    std::sort(frameMs.begin(), frameMs.end());
    state.counters["p50_ms"] = frameMs[frameMs.size() / 2];
    state.counters["p95_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 95 / 100)];
  }
  state.counters["uploads"] = double(uploads) / n;
  if (c.dig) state.counters["dig_frames"] = double(edits) / n;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cores"] = double(usableCores());
  const auto& stats = session->renderer().stats();
  state.counters["triangles"] = double(stats.triangles);
  state.counters["draws"] = double(stats.meshes + stats.chunks);
  state.counters["culled"] = double(stats.culled);
  state.counters["scene_height"] = double(stats.sceneHeight);
  state.SetLabel(session->rendererName());
  session.reset();
  game.reset();
  std::filesystem::remove_all(dir);
}

const bool kRegistered = [] {
  struct Scene {
    const char* name;
    const char* scene;
  };
  for (Scene s : {Scene{"Backyard", "GamePlay_Digging"}, Scene{"Cave", "Tarnwick Cave Environment"}})
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
      for (bool dig : {false, true}) {
        std::string name = std::string("BM_WindowFrame") + s.name + "/" + std::to_string(w) + "x" + std::to_string(h) +
                           (dig ? "/dig" : "/still");
        benchmark::RegisterBenchmark(name.c_str(), runScene, Case{s.scene, w, h, dig})
            ->Unit(benchmark::kMillisecond)
            ->MinTime(3.0)
            ->UseRealTime();
      }
  // The same at 1080p with the 3D scene drawn at 1280x720 and scaled up, for comparison.
  for (Scene s : {Scene{"Backyard", "GamePlay_Digging"}, Scene{"Cave", "Tarnwick Cave Environment"}})
    benchmark::RegisterBenchmark((std::string("BM_WindowFrame") + s.name + "/1920x1080/dig/scene720").c_str(), runScene,
                                 Case{s.scene, 1920, 1080, true, 2.0f / 3.0f})
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
