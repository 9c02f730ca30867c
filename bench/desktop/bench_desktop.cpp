// Frames per second of the window at 1280x720 with the play scenes: one iteration is one whole
// frame (events, engine step, scene and canvas drawing, swap). Needs a display; with Mesa's
// software renderer: xvfb-run -a -s "-screen 0 1280x720x24" bench_desktop; on 8 cores:
// LP_NUM_THREADS=8 taskset -c 0-7 xvfb-run ... bench_desktop
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app/desktop/desktop.h"
#include "app/desktop/renderer.h"

namespace {

/// Cores this process may run on (taskset narrows it), which the software renderer uses.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return int(std::thread::hardware_concurrency());
}

void runScene(benchmark::State& state, const char* scene) {
  auto dir = std::filesystem::temp_directory_path() / ("tarn_bench_desk_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  tarn::app::Options o;
  o.dataDir = dir;
  o.scene = scene;
  auto game = std::make_unique<tarn::app::Game>(o, tarn::app::resolveFolders(o));
  if (game->engine().sceneIndex(scene) < 0) {
    state.SkipWithError("the scene is not in the build list");
    return;
  }
  tarn::desktop::OpenError kind;
  std::string error;
  auto session = tarn::desktop::DesktopSession::open(
      *game, {.width = 1280, .height = 720, .fixedStep = 1.0 / 60, .pace = false}, kind, error);
  if (!session) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  if (!game->start(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  session->playFor(1.0);  // past loading, shaders compiled, meshes uploaded
  tarn::desktop::FrameTimes sum;
  long long uploads = 0;
  for (auto _ : state) {
    if (!session->frame()) {
      state.SkipWithError("the game ended");
      break;
    }
    const auto& t = session->frameTimes();
    sum.events += t.events;
    sum.step += t.step;
    sum.draw += t.draw;
    sum.canvas += t.canvas;
    sum.swap += t.swap;
    uploads += session->renderer().stats().uploads;
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["step_ms"] = sum.step / n * 1e3;
  state.counters["draw_ms"] = sum.draw / n * 1e3;
  state.counters["canvas_ms"] = sum.canvas / n * 1e3;
  state.counters["swap_ms"] = sum.swap / n * 1e3;
  state.counters["uploads"] = double(uploads) / n;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cores"] = double(usableCores());
  const auto& stats = session->renderer().stats();
  state.counters["triangles"] = double(stats.triangles);
  state.counters["draws"] = double(stats.meshes + stats.chunks);
  state.counters["culled"] = double(stats.culled);
  state.SetLabel(session->rendererName());
  session.reset();
  game.reset();
  std::filesystem::remove_all(dir);
}

void BM_WindowFrameBackyard(benchmark::State& state) { runScene(state, "GamePlay_Digging"); }
void BM_WindowFrameCave(benchmark::State& state) { runScene(state, "Tarnwick Cave Environment"); }

BENCHMARK(BM_WindowFrameBackyard)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_WindowFrameCave)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
