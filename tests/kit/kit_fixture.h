/*
 * Shared base for the kit tests. Constructing the fixture installs the kit in its own engine, and
 * a test moves time forward by calling frames(). Recorder is added to objects as a target for
 * named operations and keeps what was called and when. At the end the logged programming errors
 * must equal the number the test declared.
 */
#pragma once
// An engine with the kit installed, stepped explicitly, and a component that records the
// operations called on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/kit.h"
#include "platform/time.h"

namespace tarn::kittest {

/// Records every operation called on it by name, with its argument.
class Recorder : public Component {
  TARN_COMPONENT(Recorder, Component)
 public:
  // Callers find an operation by the string given here, so a method left out cannot be reached by
  // name.
  static void Bind(Binder<Recorder>& b) {
    b.op("Ping", &Recorder::Ping);
    b.op("Flag", &Recorder::Flag);
    b.op("Count", &Recorder::Count);
    b.op("Speed", &Recorder::Speed);
    b.op("Label", &Recorder::Label);
    b.op("Target", &Recorder::Target);
    b.op("Down", &Recorder::Down);
    b.op("Up", &Recorder::Up);
  }
  void Ping() { note("Ping"); }
  void Flag(bool v) { note(std::string("Flag ") + (v ? "true" : "false")); }
  void Count(int v) { note("Count " + std::to_string(v)); }
  // std::to_string prints six decimals, so 1.5 is recorded as "Speed 1.500000".
  void Speed(float v) { note("Speed " + std::to_string(v)); }
  void Label(std::string v) { note("Label " + v); }
  void Target(GameObject* o) { note("Target " + (o ? o->name() : std::string("null"))); }
  void Down() { note("Down"); }
  void Up() { note("Up"); }

  std::vector<std::string> calls;
  std::vector<double> times;

 private:
  // The two lists grow together: times[i] is the engine time of calls[i].
  void note(std::string s) {
    calls.push_back(std::move(s));
    times.push_back(Time::time());
  }
};

class KitTest : public ::testing::Test {
 protected:
  KitTest() { installKit(engine); }
  void SetUp() override {
    Logger::instance().setEcho(false);
    // The logger is shared by the whole process, so counts left by an earlier test are cleared.
    Logger::instance().reset();
  }
  void TearDown() override {
    EXPECT_EQ(Logger::instance().programmingErrors(), expectedProgrammingErrors);
    Logger::instance().setEcho(true);
  }
  // The default step is 1/60 s, so 30 frames are half a second.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.step(dt);
  }
  uint64_t programmingErrors() const { return Logger::instance().programmingErrors(); }

  Engine engine;
  uint64_t expectedProgrammingErrors = 0;
};

}  // namespace tarn::kittest
