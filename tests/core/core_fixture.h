/*
 * Provides the shared ground for the engine tests: a component that reports its handler calls to a
 * journal, and a fixture that owns the engine and steps it by hand. Probe finds the journal
 * through a global pointer, which the fixture sets before each test and clears after it. Tests
 * create probes in scene builders, run frames, then compare the journal or the probe's counters.
 * TearDown also compares the logged programming errors with the number the test expects, which is
 * zero unless the test changes it.
 */
#pragma once
// A small engine with a scripted build list, stepped explicitly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace tarn::test {

/// Records handler calls in order, as "Name.Handler".
struct Journal {
  std::vector<std::string> lines;
  void add(const std::string& s) { lines.push_back(s); }
  bool has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
  // Gives the first occurrence, or -1 when absent; -1 sorts before every real position, so order
  // checks need an entry known to exist.
  int index(const std::string& s) const {
    auto it = std::find(lines.begin(), lines.end(), s);
    return it == lines.end() ? -1 : int(it - lines.begin());
  }
};

inline Journal* g_journal = nullptr;

/// A component that writes every handler call to the journal and counts its timer calls.
class Probe : public Component {
  TARN_COMPONENT(Probe, Component)
 public:
  // Only names bound here can be reached by text through call, Invoke or InvokeRepeating.
  static void Bind(Binder<Probe>& b) {
    b.op("Tick", &Probe::Tick);
    b.op("Other", &Probe::Other);
    b.op("SetFlag", &Probe::SetFlag);
    b.op("SetCount", &Probe::SetCount);
    b.op("SetSpeed", &Probe::SetSpeed);
    b.op("SetLabel", &Probe::SetLabel);
    b.op("SetTarget", &Probe::SetTarget);
  }
  void Awake() override { note("Awake"); }
  void OnEnable() override { note("OnEnable"); }
  void Start() override { note("Start"); }
  void Update() override {
    ++updates;
    // Only the first update is journaled, so long runs don't flood the journal; the counter covers
    // the rest.
    if (updates == 1) note("Update");
  }
  void LateUpdate() override {
    ++lateUpdates;
    if (lateUpdates == 1) note("LateUpdate");
  }
  void OnDisable() override { note("OnDisable"); }
  void OnDestroy() override { note("OnDestroy"); }
  void OnApplicationQuit() override { note("OnApplicationQuit"); }

  void Tick() {
    ++ticks;
    tickTimes.push_back(Time::time());
    note("Tick");
  }
  void Other() { note("Other"); }
  void SetFlag(bool v) { flag = v; }
  void SetCount(int v) { count = v; }
  void SetSpeed(float v) { speed = v; }
  void SetLabel(std::string v) { label = std::move(v); }
  void SetTarget(GameObject* o) { target = o; }

  int updates = 0, lateUpdates = 0, ticks = 0;
  std::vector<double> tickTimes;
  bool flag = false;
  int count = 0;
  float speed = 0;
  std::string label;
  GameObject* target = nullptr;

 private:
  void note(const char* h) {
    // The null check lets a Probe live in tests without the fixture and during engine teardown.
    if (g_journal) g_journal->add(gameObject().name() + "." + h);
  }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::instance().setEcho(false);
    // Clears the error count left by earlier tests, which TearDown would otherwise add to this
    // one.
    Logger::instance().reset();
    g_journal = &journal;
  }
  void TearDown() override {
    // The engine member is destroyed after TearDown, so handlers it may still call must find no
    // journal.
    g_journal = nullptr;
    EXPECT_EQ(Logger::instance().programmingErrors(), expectedProgrammingErrors);
    Logger::instance().setEcho(true);
  }
  /// Runs whole frames of 1/60 s for `seconds`.
  void run(double seconds) { engine.advance(seconds, 1.0f / 60.0f); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0f / 60.0f);
  }

  Journal journal;
  Engine engine;
  uint64_t expectedProgrammingErrors = 0;
};

}  // namespace tarn::test
