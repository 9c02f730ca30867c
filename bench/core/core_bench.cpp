// Frame cost of the engine core: many components with an empty Update, and pending timers.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace tarn {
namespace {

// ClobberMemory keeps the compiler from treating the handler as having no effect, while adding
// almost no work.
class EmptyUpdate : public Component {
  TARN_COMPONENT(EmptyUpdate, Component)
 public:
  void Update() override { benchmark::ClobberMemory(); }
};

// The baseline: the same number of components without an Update, so the difference between the two
// benchmarks is the cost of the calls.
class NoHandlers : public Component {
  TARN_COMPONENT(NoHandlers, Component)
};

class TimerTarget : public Component {
  TARN_COMPONENT(TimerTarget, Component)
 public:
  // Invoke and InvokeRepeating name the method by string, which this binding provides.
  static void Bind(Binder<TimerTarget>& b) { b.op("Fire", &TimerTarget::Fire); }
  void Fire() { ++fired; }
  long fired = 0;
};

void BM_FrameWith10kEmptyUpdates(benchmark::State& state) {
  Logger::instance().setEcho(false);
  Engine engine;
  engine.setBuildList({{"S", [] {
                          for (int i = 0; i < 10000; ++i) Objects::Create("C").AddComponent<EmptyUpdate>();
                        }}});
  engine.loadNow("S");
  // One frame outside the timed loop keeps one-off work of the first frame out of the result.
  engine.step(1.0f / 60);
  for (auto _ : state) engine.step(1.0f / 60);
  state.SetLabel("10,000 components with an empty per-frame handler");
}
BENCHMARK(BM_FrameWith10kEmptyUpdates)->Unit(benchmark::kMicrosecond);

void BM_FrameWith10kComponentsWithoutHandlers(benchmark::State& state) {
  Logger::instance().setEcho(false);
  Engine engine;
  engine.setBuildList({{"S", [] {
                          for (int i = 0; i < 10000; ++i) Objects::Create("C").AddComponent<NoHandlers>();
                        }}});
  engine.loadNow("S");
  engine.step(1.0f / 60);
  for (auto _ : state) engine.step(1.0f / 60);
}
BENCHMARK(BM_FrameWith10kComponentsWithoutHandlers)->Unit(benchmark::kMicrosecond);

void BM_FrameWith1000PendingTimersNoneDue(benchmark::State& state) {
  Logger::instance().setEcho(false);
  Engine engine;
  // Set by the scene's build function, so it can be used only after loadNow has run it.
  TimerTarget* t = nullptr;
  engine.setBuildList({{"S", [&] { t = Objects::Create("T").AddComponent<TimerTarget>(); }}});
  engine.loadNow("S");
  // Due after at least 1,000,000 s, about 60 million frames of 1/60 s, so a run shorter than that
  // measures timers that just wait.
  for (int i = 0; i < 1000; ++i) t->Invoke("Fire", 1e6f + float(i));
  for (auto _ : state) engine.step(1.0f / 60);
}
BENCHMARK(BM_FrameWith1000PendingTimersNoneDue)->Unit(benchmark::kNanosecond);

void BM_TimerCallThatFires(benchmark::State& state) {
  Logger::instance().setEcho(false);
  Engine engine;
  TimerTarget* t = nullptr;
  engine.setBuildList({{"S", [&] { t = Objects::Create("T").AddComponent<TimerTarget>(); }}});
  engine.loadNow("S");
  for (int i = 0; i < 1000; ++i) t->InvokeRepeating("Fire", 0.0f, 1.0f / 60);
  engine.step(1.0f / 60);
  // Read after the first step, so calls fired there, outside the timing, are not counted.
  long before = t->fired;
  for (auto _ : state) engine.step(1.0f / 60);
  // Every frame fires all 1000 repeating timers: report the cost per fired call.
  state.SetItemsProcessed(t->fired - before);
}
BENCHMARK(BM_TimerCallThatFires)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarn

// Defines main(), so it has to stand outside the namespaces.
BENCHMARK_MAIN();
