/*
 * Checks calls scheduled by name on a component. Timers follow game time, which advances only as
 * frames are stepped, so each test schedules calls, runs an exact number of frames, and counts
 * what fired. The setup loads a scene with two probes and keeps raw pointers to them, which are
 * usable only while that scene stays loaded.
 */
#include "platform/time.h"
#include "tests/core/core_fixture.h"

namespace tarn::test {
namespace {

class Timers : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine.setBuildList({{"A", [this] {
                            a = Objects::Create("A").AddComponent<Probe>();
                            b = Objects::Create("B").AddComponent<Probe>();
                          }},
                         {"Other", [] {}}});
    engine.loadNow("A");
  }
  Probe* a = nullptr;
  Probe* b = nullptr;
};

TEST_F(Timers, FireInGameTimeOrderEvenWhenDueInTheSameFrame) {
  a->Invoke("Tick", 0.30f);
  b->Invoke("Tick", 0.25f);
  a->Invoke("Other", 0.27f);
  // The calls fall due at 0.25, 0.27 and 0.30 s, so they must interleave across the two
  // components, against the order in which they were scheduled.
  engine.step(0.5f);  // one long frame: all three are due
  std::vector<std::string> fired;
  for (auto& l : journal.lines)
    if (l.ends_with("Tick") || l.ends_with("Other")) fired.push_back(l);
  EXPECT_EQ(fired, (std::vector<std::string>{"B.Tick", "A.Other", "A.Tick"}));
}

TEST_F(Timers, ADelayedCallFiresAtItsTimeAndNotBefore) {
  a->Invoke("Tick", 1.0f);
  // After 59 frames the clock is one step short of 1 s; the 60th frame reaches it.
  run(59.0 / 60.0);
  EXPECT_EQ(a->ticks, 0);
  frames(1);
  EXPECT_EQ(a->ticks, 1);
  run(2);
  EXPECT_EQ(a->ticks, 1);
  EXPECT_FALSE(a->IsInvoking("Tick"));
}

TEST_F(Timers, RepeatAtTheirRateUntilCancelledByName) {
  a->InvokeRepeating("Tick", 0.4f, 1.0f);
  a->InvokeRepeating("Other", 0.1f, 0.1f);
  run(3.0);
  // Calls are due at 0.4, 1.4 and 2.4 s; the next, at 3.4 s, lies beyond the run.
  ASSERT_EQ(a->ticks, 3);
  // A call fires on a frame, so it can be up to one step late; the tiny extra absorbs rounding.
  EXPECT_NEAR(a->tickTimes[0], 0.4, 1.0 / 60 + 1e-6);
  EXPECT_NEAR(a->tickTimes[1], 1.4, 1.0 / 60 + 1e-6);
  EXPECT_NEAR(a->tickTimes[2], 2.4, 1.0 / 60 + 1e-6);
  a->CancelInvoke("Tick");
  EXPECT_FALSE(a->IsInvoking("Tick"));
  EXPECT_TRUE(a->IsInvoking("Other")) << "cancelling one name leaves the others";
  run(3.0);
  EXPECT_EQ(a->ticks, 3);
  a->CancelInvoke();
  EXPECT_FALSE(a->IsInvoking());
}

TEST_F(Timers, KeepRunningOnAHiddenObject) {
  a->Invoke("Tick", 0.5f);
  a->gameObject().SetActive(false);
  run(1.0);
  EXPECT_EQ(a->ticks, 1);
}

TEST_F(Timers, DieWithTheirScene) {
  a->InvokeRepeating("Tick", 0.1f, 0.1f);
  Ref<Probe> ra = a;
  run(0.5);
  // Read before the load, because the component is freed by it.
  int before = a->ticks;
  EXPECT_GT(before, 0);
  engine.requestLoad("Other");
  frames(1);
  EXPECT_FALSE(ra);
  EXPECT_EQ(engine.pendingTimers(), 0u);
  run(1.0);  // nothing fires into the freed component
}

TEST_F(Timers, ATimeScaleOfZeroHoldsThem) {
  a->Invoke("Tick", 0.5f);
  Time::setTimeScale(0);
  run(5.0);
  EXPECT_EQ(a->ticks, 0);
  EXPECT_DOUBLE_EQ(Time::time(), 0.0);
  Time::setTimeScale(1);
  // The held time did not count, so the full half second is still needed.
  run(0.5);
  EXPECT_EQ(a->ticks, 1);
}

TEST_F(Timers, ACallThatInvokesItselfAgainWaitsForTheNextFrame) {
  // Re-arming with delay 0 from inside the call must not spin within one frame.
  a->Invoke("Tick", 0.0f);
  frames(1);
  EXPECT_EQ(a->ticks, 1);
}

TEST_F(Timers, InvokingAnUnregisteredNameIsAProgrammingError) {
  a->Invoke("Missing", 1.0f);
  // A refused name schedules nothing, so it cannot fail later when the delay runs out.
  EXPECT_FALSE(a->IsInvoking("Missing"));
  expectedProgrammingErrors = 1;
}

}  // namespace
}  // namespace tarn::test
