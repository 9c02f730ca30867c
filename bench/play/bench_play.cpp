// A whole play frame in the backyard: 60 s of game time at 60 frames a second, headless, with
// the player digging stroke after stroke across the yard (and at least 50 ores buried in it).
// The process runs on one core, so the voxel workers share it with the main thread and their
// work counts in the frame, as on a phone's busy core. Every buffered edit is finished by the
// next frame, so the run is the same every time. Each case runs in a child forked from the
// benchmark's own process, which never plays: every case starts from the same fresh heap, not
// from what the cases before it left behind.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/player/first_person_controller.h"
#include "play/pickables.h"
#include "play/player_detection.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "scenes/build_list.h"
#include "scenes/worlds/backyard.h"
#include "scenes/worlds/voxel_sync.h"

namespace tarn {
namespace {

constexpr float kStep = 1.0f / 60.0f;
// A minute of play; TARN_BENCH_SHORT=1 (the test suite's run) plays ten seconds.
int playedFrames() {
  const char* s = std::getenv("TARN_BENCH_SHORT");
  return s && std::string(s) == "1" ? 60 * 10 : 60 * 60;
}

/// Keeps this process on the core it runs on now (threads made later inherit it).
class OneCore {
 public:
  OneCore() {
    sched_getaffinity(0, sizeof(old_), &old_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(sched_getcpu(), 0), &one);
    sched_setaffinity(0, sizeof(one), &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof(old_), &old_); }

 private:
  cpu_set_t old_;
};

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
  return v[i];
}

bool isOre(const std::string& n) {
  for (const char* o : {"Silver", "Iron", "Coal", "Copper", "Gold", "Diamond", "Platinum"})
    if (n == o) return true;
  return false;
}

struct RunResult {
  std::vector<double> frameMs;
  std::vector<double> syncMs;
  double workerCpuMs = 0;
  int ores = 0;
  int strokes = 0;
  int edits = 0;
  int onDepth = 0;  // items that went down through the ground and are held on "Depth"
  int sprung = 0;
  long minorFaults = 0;  // over the played frames
  Vec3 player{};
};

/// The digging plan: stroke after stroke from spots on the lawn along the yard's near edge, the
/// view sweeping across the yard.
enum class Plan { Idle, Strokes, EveryFrame };

RunResult runBackyard(Plan plan) {
  const bool dig = plan != Plan::Idle;
  using namespace scenes::worlds;
  RunResult r;
  Logger::instance().setEcho(false);
  Logger::instance().reset();
  game::PlayerDetection::instance.reset();
  Engine engine;
  scenes::install(engine);
  engine.setBuildList(scenes::buildList());
  engine.setService(typeid(VoxelFrameSync), std::make_shared<VoxelFrameSync>());
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 1e6f);
  PlayerPrefs::SetFloat("TotalEnergy", 1e6f);
  if (!engine.loadNow("GamePlay_Digging")) return r;
  engine.step(kStep);

  auto* pd = FindObjectOfType<game::PlayerDetection>();
  auto* fp = FindObjectOfType<FirstPersonController>();
  auto* sync = FindObjectOfType<VoxelSyncPoint>();
  for (auto* p : FindObjectsOfType<game::Pickables>())
    if (isOre(p->gameObject().name()) && p->buried()) ++r.ores;
  const int sink = Logger::instance().addSink([&r](const LogLine& l) {
    if (l.text.rfind("Collide with", 0) == 0) ++r.sprung;
  });

  const double cpu0 = cpuSeconds(RUSAGE_SELF) - cpuSeconds(RUSAGE_THREAD);
  const long faults0 = minorFaults();
  int stroke = 0;
  const int frames = playedFrames();
  for (int f = 0; f < frames; ++f) {
    if (dig && pd && fp) {
      if (!pd->isDig) {
        // Each stroke from the next spot on the lawn along the yard's near edge.
        const float x = -6 + float((stroke * 5) % 13);
        fp->transform().setPosition({x, 0.82f, 1.5f});
        fp->resetFall();
        pd->DisStatus(true);
        ++stroke;
      }
      const float t = float(f) * kStep;
      Vec3 target;
      if (plan == Plan::Strokes) {
        // The view sweeps back and forth ahead of the player.
        const Vec3 at = fp->transform().position();
        target = {at.x + 2.5f * std::sin(t * 2.3f), 0, 5.5f + 2.0f * std::sin(t * 1.7f)};
      } else {
        // Fresh ground every frame: points spread over the whole yard (a golden-ratio walk),
        // seen from just above the ground a few units short of them.
        const float u = std::fmod(0.6180339f * float(f), 1.0f), v = std::fmod(0.7548777f * float(f), 1.0f);
        target = {-6 + 12 * u, 0, 4 + 12 * v};
        // Onto the ground as it is now, however deep the yard has been dug there.
        RaycastHit down;
        if (Physics::Raycast({target.x, 20, target.z}, {0, -1, 0}, down)) target = down.point;
        fp->transform().setPosition({target.x, target.y + 3, target.z - 2.5f});
        fp->resetFall();
      }
      GameObject* cam = fp->cameraRoot.get();
      const Vec3 d = target - cam->transform().position();
      fp->setLook(std::atan2(d.x, d.z) * 57.29578f, -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f);
    }
    const double synced = sync ? sync->syncSeconds : 0;
    const auto t0 = std::chrono::steady_clock::now();
    engine.step(kStep);
    r.frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    r.syncMs.push_back(sync ? (sync->syncSeconds - synced) * 1e3 : 0);
    if (pd && pd->isDig && pd->lastRayHit() && PlayerPrefs::GetInt("CanDig") == 0) ++r.edits;
  }
  r.workerCpuMs = (cpuSeconds(RUSAGE_SELF) - cpuSeconds(RUSAGE_THREAD) - cpu0) * 1e3;
  r.minorFaults = minorFaults() - faults0;
  r.strokes = stroke;
  for (auto* p : FindObjectsOfType<game::Pickables>())
    if (p->buried() && p->transform().position().y < scenes::worlds::backyard::kYardBottom) ++r.onDepth;
  if (fp) r.player = fp->transform().position();
  Logger::instance().removeSink(sink);
  Logger::instance().setEcho(true);
  return r;
}

void report(benchmark::State& state, const RunResult& r) {
  const double n = double(r.frameMs.size());
  const double mean = std::accumulate(r.frameMs.begin(), r.frameMs.end(), 0.0) / n;
  const double syncMean = std::accumulate(r.syncMs.begin(), r.syncMs.end(), 0.0) / n;
  state.counters["frames"] = n;
  state.counters["mean_ms"] = mean;
  state.counters["p50_ms"] = percentile(r.frameMs, 0.50);
  state.counters["p99_ms"] = percentile(r.frameMs, 0.99);
  state.counters["max_ms"] = *std::max_element(r.frameMs.begin(), r.frameMs.end());
  state.counters["ores"] = r.ores;
  state.counters["strokes"] = r.strokes;
  state.counters["edits"] = r.edits;
  state.counters["sprung"] = r.sprung;
  // The voxel layer: the main thread's wait for the edits (on this one core, the workers' meshing
  // and collider building run during it) and the workers' own processor time, per frame.
  state.counters["voxel_sync_ms"] = syncMean;
  state.counters["voxel_sync_p99_ms"] = percentile(r.syncMs, 0.99);
  state.counters["worker_cpu_ms"] = r.workerCpuMs / n;
  state.counters["voxel_share_pct"] = mean > 0 ? 100.0 * syncMean / mean : 0;
  // Page faults of the whole process (every thread) while playing, per edit made.
  state.counters["minor_faults"] = double(r.minorFaults);
  state.counters["faults_per_edit"] = r.edits > 0 ? double(r.minorFaults) / r.edits : 0;
}

// The result crosses from the child in one pipe: the counts, then the two frame series.
bool writeAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= size_t(w);
  }
  return true;
}

bool readAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t got = read(fd, c, n);
    if (got <= 0) return false;
    c += got;
    n -= size_t(got);
  }
  return true;
}

struct Counts {
  double workerCpuMs;
  int ores, strokes, edits, onDepth, sprung;
  long minorFaults;
  Vec3 player;
  size_t frames;
};

// Plays in a forked child and hands the result back; false when the child failed.
bool runFresh(Plan plan, RunResult& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const RunResult r = runBackyard(plan);
    const Counts c{r.workerCpuMs, r.ores, r.strokes, r.edits, r.onDepth, r.sprung, r.minorFaults, r.player, r.frameMs.size()};
    const bool ok = !r.frameMs.empty() && writeAll(fds[1], &c, sizeof c) &&
                    writeAll(fds[1], r.frameMs.data(), c.frames * sizeof(double)) &&
                    writeAll(fds[1], r.syncMs.data(), c.frames * sizeof(double));
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  Counts c{};
  bool ok = readAll(fds[0], &c, sizeof c);
  if (ok) {
    out.frameMs.resize(c.frames);
    out.syncMs.resize(c.frames);
    ok = readAll(fds[0], out.frameMs.data(), c.frames * sizeof(double)) &&
         readAll(fds[0], out.syncMs.data(), c.frames * sizeof(double));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  out.workerCpuMs = c.workerCpuMs;
  out.ores = c.ores;
  out.strokes = c.strokes;
  out.edits = c.edits;
  out.onDepth = c.onDepth;
  out.sprung = c.sprung;
  out.minorFaults = c.minorFaults;
  out.player = c.player;
  return true;
}

void run(benchmark::State& state, Plan plan, const char* what) {
  OneCore pin;
  RunResult r;
  for (auto _ : state)
    if (!runFresh(plan, r)) {
      state.SkipWithError("the backyard run failed in its child process");
      return;
    }
  report(state, r);
  std::printf("backyard, %s: player ends at %.3f %.3f %.3f after %d strokes and %d edits; %d items sprung, %d of them"
              " held on Depth at the end\n",
              what, r.player.x, r.player.y, r.player.z, r.strokes, r.edits, r.sprung, r.onDepth);
}

/// Stroke after stroke from the lawn, the view sweeping ahead: as a player digs.
void BM_PlayFrame_Backyard60sStrokes(benchmark::State& state) { run(state, Plan::Strokes, "strokes"); }
BENCHMARK(BM_PlayFrame_Backyard60sStrokes)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The worst case: a stroke always active and fresh ground under the crosshair on every frame,
/// so every frame makes a dig edit.
void BM_PlayFrame_Backyard60sEditEveryFrame(benchmark::State& state) { run(state, Plan::EveryFrame, "every frame"); }
BENCHMARK(BM_PlayFrame_Backyard60sEditEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The same minute without a stroke: what a play frame costs before the voxel layer works.
void BM_PlayFrame_Backyard60sIdle(benchmark::State& state) { run(state, Plan::Idle, "idle"); }
BENCHMARK(BM_PlayFrame_Backyard60sIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarn

BENCHMARK_MAIN();
