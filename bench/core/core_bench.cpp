// Frame cost of the engine core: many components with an empty Update, and pending timers; and
// the cost of a load that creates many components, and of destroying many children of one parent.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

// One load that creates N objects with a component each (woken and queued for their start).
void BM_LoadCreatingComponents(benchmark::State& state) {
  Logger::instance().setEcho(false);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto engine = std::make_unique<Engine>();
    engine->setBuildList({{"S", [n] {
                             for (int i = 0; i < n; ++i) Objects::Create("C").AddComponent<NoHandlers>();
                           }}});
    engine->loadNow("S");
    engine->step(1.0f / 60);  // the starts run in the first frame
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadCreatingComponents)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// N children of one parent destroyed at the end of one frame: each on its own, or with the parent.
void BM_DestroyChildrenOfOneParent(benchmark::State& state) {
  Logger::instance().setEcho(false);
  const int n = static_cast<int>(state.range(0));
  const bool withParent = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    GameObject* parent = nullptr;
    engine->setBuildList({{"S", [&] {
                             parent = &Objects::Create("Parent");
                             for (int i = 0; i < n; ++i) Objects::Create("C", parent).AddComponent<NoHandlers>();
                           }}});
    engine->loadNow("S");
    engine->step(1.0f / 60);
    state.ResumeTiming();
    if (withParent) {
      Objects::Destroy(parent);
    } else {
      for (GameObject* c : std::vector<GameObject*>(parent->children())) Objects::Destroy(c);
    }
    engine->step(1.0f / 60);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(withParent ? "with the parent" : "each child on its own");
}
BENCHMARK(BM_DestroyChildrenOfOneParent)
    ->ArgNames({"n", "parent"})
    ->Args({16384, 0})
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace tarn

// Defines main(), so it has to stand outside the namespaces.
BENCHMARK_MAIN();
