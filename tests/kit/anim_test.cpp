/*
 * Checks how animators and animations advance through their clips as the engine is stepped, and
 * when clip events reach the components beside them. Small helpers build clips and controllers in
 * memory. An object is usually given them while hidden, and showing it starts playback. The tests
 * then step a counted number of frames and compare the recorded calls with the event times. Later
 * tests cover the order in which components are enabled, and receivers that change their animator
 * from inside an event.
 */
#include <memory>

#include "engine/anim/anim_system.h"
#include "kit_fixture.h"
#include "platform/anim.h"
#include "platform/ui.h"

namespace tarn::kittest {
namespace {

// An event is written as {time in seconds, operation name, argument}. Operations such as Ping take
// no argument, so theirs is left empty.
AnimationClipRef clip(std::string name, float length, std::vector<AnimationEvent> events, bool loop = false) {
  auto c = std::make_shared<AnimationClip>();
  c->name = std::move(name);
  c->length = length;
  c->loop = loop;
  c->events = std::move(events);
  return c;
}

AnimatorControllerRef controller(std::vector<AnimationClipRef> states, std::string def = "") {
  auto c = std::make_shared<AnimatorController>();
  c->states = std::move(states);
  c->defaultState = std::move(def);
  return c;
}

class AnimTest : public KitTest {
 protected:
  /// A tool with a "Dig" state whose event calls Ping at 0.5 s, and an idle default state.
  Animator& tool() {
    // Built hidden and then shown, as a scene builder wakes objects after setting their fields.
    GameObject& obj = Objects::Create("Showel");
    obj.SetActive(false);
    rec = obj.AddComponent<Recorder>();
    auto* a = obj.AddComponent<Animator>();
    a->controller = controller({clip("Idle", 1, {}, true), clip("Dig", 1, {{0.5f, "Ping", {}}})}, "Idle");
    obj.SetActive(true);
    return *a;
  }
  Recorder* rec = nullptr;
};

TEST_F(AnimTest, EventFiresOncePerPlayAtItsTimeAndAgainOnAReplay) {
  Animator& a = tool();
  frames(3);
  EXPECT_EQ(a.currentState(), "Idle");
  double t0 = engine.time();
  a.Play("Dig");
  frames(29);  // 0.483 s
  EXPECT_TRUE(rec->calls.empty());
  frames(1);  // 0.5 s
  ASSERT_EQ(rec->calls.size(), 1u);
  EXPECT_NEAR(rec->times[0] - t0, 0.5, 1e-6);
  // This runs to 1.5 s after the play, past the clip's 1 s length. A state that does not loop has
  // stopped by then and must not have called Ping again.
  frames(60);
  EXPECT_EQ(rec->calls.size(), 1u) << "once per play";
  EXPECT_FALSE(a.isPlaying());
  EXPECT_EQ(a.normalizedTime(), 1.0f) << "holds its last frame";

  double t1 = engine.time();
  a.Play("Dig");
  frames(30);
  ASSERT_EQ(rec->calls.size(), 2u);
  EXPECT_NEAR(rec->times[1] - t1, 0.5, 1e-6);

  // A replay before the event restarts the clock: the event comes 0.5 s after the last play.
  a.Play("Dig");
  // 20 frames are 0.333 s, short of the event. Had the clock run on through the second play, the
  // event would come 0.167 s after t2 instead of 0.5 s. The 40 frames below reach 0.667 s, enough
  // for one event.
  frames(20);
  double t2 = engine.time();
  a.Play("Dig");
  frames(40);
  ASSERT_EQ(rec->calls.size(), 3u);
  EXPECT_NEAR(rec->times[2] - t2, 0.5, 1e-6);
}

TEST_F(AnimTest, DisabledAnimatorDoesNotAdvance) {
  Animator& a = tool();
  a.Play("Dig");
  // Dig is 0.167 s in when the animator is disabled. If it still advanced, the next 60 frames
  // would carry it past the event at 0.5 s.
  frames(10);
  a.setEnabled(false);
  frames(60);
  EXPECT_TRUE(rec->calls.empty());
  EXPECT_EQ(a.currentState(), "") << "a disabled animator forgets its state";
  a.setEnabled(true);
  // No frame is stepped after enabling, so the enable itself has to enter the default state; Dig
  // is not resumed.
  EXPECT_EQ(a.currentState(), "Idle");
}

TEST_F(AnimTest, LoopingStateFiresItsEventsEveryLoopIncludingStartAndEnd) {
  GameObject& obj = Objects::Create("Hand");
  obj.SetActive(false);
  auto* r = obj.AddComponent<Recorder>();
  auto* a = obj.AddComponent<Animator>();
  // Nothing calls Play in this test, so the single state has to start from the enable.
  a->controller = controller({clip("Point", 0.5f, {{0, "Down", {}}, {0.5f, "Up", {}}}, true)});
  obj.SetActive(true);
  frames(60);  // two loops: 1 s from the enable
  // Loops end at 0.5 s and 1 s. Down comes at 0, Up and then Down at 0.5 s, Up and then Down again
  // at 1 s: an event at the clip's end runs before the start event of the next loop.
  std::vector<std::string> want{"Down", "Up", "Down", "Up", "Down"};
  EXPECT_EQ(r->calls, want);
  EXPECT_NEAR(a->normalizedTime(), 0.0f, 1e-3) << "at the start of the third loop";
}

TEST_F(AnimTest, UnknownEventNameOrStateIsAProgrammingErrorWhenMade) {
  GameObject& obj = Objects::Create("Tool");
  obj.AddComponent<Recorder>();
  auto* a = obj.AddComponent<Animator>();
  // Recorder binds no operation called PlayDig, so this event has no receiver on the object.
  a->controller = controller({clip("Dig", 1, {{0.5f, "PlayDig", {}}})});
  uint64_t before = programmingErrors();
  EXPECT_FALSE(a->validateEvents());
  EXPECT_EQ(programmingErrors(), before + 1);
  // The controller has no state of this name. The call is logged as an error and leaves the
  // current state empty rather than throwing.
  a->Play("Jump");
  EXPECT_EQ(programmingErrors(), before + 2);
  EXPECT_EQ(a->currentState(), "");
  // TearDown compares the logged total with this field, so a test that provokes errors has to
  // declare them.
  expectedProgrammingErrors = before + 2;
}

// No frame is stepped and validateEvents is not called here, so the one error has to come from
// loading the scene. The builder sets the controller after adding the animator, which means the
// check must wait until the builder is done.
TEST_F(AnimTest, SceneBuilderEventsAreCheckedWhenTheSceneWakes) {
  engine.setBuildList({{"Bad", [] {
                          GameObject& obj = Objects::Create("Tool");
                          auto* a = obj.AddComponent<Animator>();
                          a->controller = controller({clip("Dig", 1, {{0.5f, "PlayDig", {}}})});
                        }}});
  ASSERT_TRUE(engine.loadNow("Bad"));
  EXPECT_EQ(programmingErrors(), 1u);
  expectedProgrammingErrors = 1;
}

TEST_F(AnimTest, AnimationReplaysOnEachEnableAndItsEndEventCallsOnce) {
  GameObject& bar = Objects::Create("StaminaBar");
  auto* r = bar.AddComponent<Recorder>();
  GameObject& fill = Objects::Create("Fill", &bar);
  fill.AddComponent<Image>()->setFillAmount(0);
  auto c = std::make_shared<AnimationClip>();
  c->name = "Stamina";
  c->length = 2;
  // The event time equals the clip length, the edge where an event is easily lost when playback
  // stops.
  c->events = {{2, "Ping", {}}};
  // The track names the child object it drives and holds keys of {time, value}, with the fill in
  // the first component. It goes from 0 at 0 s to 1 at 2 s, so 60 frames in it should be 0.5.
  c->tracks = {{"Fill", AnimProperty::FillAmount, {{0, {0, 0, 0}}, {2, {1, 0, 0}}}}};
  bar.SetActive(false);
  auto* anim = bar.AddComponent<Animation>();
  anim->clip = c;

  bar.SetActive(true);
  frames(60);
  EXPECT_NEAR(fill.GetComponent<Image>()->fillAmount(), 0.5f, 1e-4);
  EXPECT_TRUE(r->calls.empty());
  frames(60);
  EXPECT_EQ(r->calls.size(), 1u) << "the end event";
  EXPECT_EQ(fill.GetComponent<Image>()->fillAmount(), 1.0f);
  EXPECT_FALSE(anim->isPlaying());
  frames(60);
  EXPECT_EQ(r->calls.size(), 1u);

  // Hiding and showing with no frame between must still count as a new enable. The clip starts
  // over, and 120 frames later its end event has run a second time.
  bar.SetActive(false);
  bar.SetActive(true);
  EXPECT_TRUE(anim->isPlaying()) << "plays again when shown";
  frames(120);
  EXPECT_EQ(r->calls.size(), 2u);
}

/// Plays "Cat_" + state on its animator whenever it is enabled, as the menu's cat does.
class ShowPlayer : public Component {
  TARN_COMPONENT(ShowPlayer, Component)
 public:
  // Must be set before the object is first shown, because OnEnable uses it without a check.
  Animator* anim = nullptr;
  void OnEnable() override { anim->Play("Cat_Wave"); }
};

// Both orders of adding the components are tried, since that order decides whose enable runs
// first. In either case the animator must end up in the state the player asked for, not in its
// default.
TEST_F(AnimTest, AStatePlayedFromAnotherComponentsEnableSurvivesTheAnimatorsOwnEnable) {
  for (bool playerFirst : {true, false}) {
    GameObject& cat = Objects::Create("Cat");
    cat.SetActive(false);
    Animator* a = nullptr;
    ShowPlayer* p = nullptr;
    if (playerFirst) p = cat.AddComponent<ShowPlayer>();
    a = cat.AddComponent<Animator>();
    if (!playerFirst) p = cat.AddComponent<ShowPlayer>();
    p->anim = a;
    a->controller = controller({clip("Cat_Idle", 1, {}, true), clip("Cat_Wave", 1, {}, true)});
    // The second pass shows the cat again after a hide, when the animator has forgotten its state
    // and the same race is run afresh.
    for (int i = 0; i < 2; ++i) {
      cat.SetActive(true);
      EXPECT_EQ(a->currentState(), "Cat_Wave") << (playerFirst ? "player first" : "animator first");
      frames(5);
      cat.SetActive(false);
    }
    // With the player first, a show enters Cat_Wave alone, so two shows make 2 plays. With the
    // animator first, a show enters Cat_Idle and then Cat_Wave, so two shows make 4.
    EXPECT_EQ(a->plays(), playerFirst ? 2 : 4) << "default state entered only when nothing asked first";
  }
}

}  // namespace
}  // namespace tarn::kittest

namespace tarn::kittest {
namespace {

/// An event receiver that hides its object, or replays the state it was called from.
class Rude : public Component {
  TARN_COMPONENT(Rude, Component)
 public:
  static void Bind(Binder<Rude>& b) {
    b.op("Hide", &Rude::Hide);
    b.op("Again", &Rude::Again);
    b.op("Count", &Rude::Count);
  }
  // Called from within the animator's own step, so the animator is disabled while it is still
  // going through its events.
  void Hide() { gameObject().SetActive(false); }
  void Again() { GetComponent<Animator>()->Play("Dig"); }
  void Count() { ++counted; }
  int counted = 0;
};

TEST_F(AnimTest, EventsThatHideOrReplayTheirAnimatorStopTheStepCleanly) {
  GameObject& obj = Objects::Create("Tool");
  obj.SetActive(false);
  auto* r = obj.AddComponent<Rude>();
  auto* a = obj.AddComponent<Animator>();
  // Hide and the first Count share the time 0.2 s, so they fall in the same step. Once Hide has
  // run, the Count behind it must be dropped, as must the one at 0.6 s.
  a->controller = controller({clip("Dig", 1, {{0.2f, "Hide", {}}, {0.2f, "Count", {}}, {0.6f, "Count", {}}}),
                              clip("Loop", 0.5f, {{0.5f, "Again", {}}, {0.5f, "Count", {}}}, true)});
  obj.SetActive(true);
  a->Play("Dig");
  frames(60);
  EXPECT_FALSE(obj.activeSelf());
  EXPECT_EQ(r->counted, 0) << "the events after the hide belong to a stopped state";

  obj.SetActive(true);
  a->Play("Loop");
  // 31 frames reach just past 0.5 s, where Again switches from Loop to Dig. The Count at that same
  // time belongs to the state just left, so the counter stays at 0.
  frames(31);
  EXPECT_EQ(a->currentState(), "Dig") << "replayed from its own event";
  EXPECT_EQ(r->counted, 0);
  // Dig now runs on from the switch and reaches its own Hide at 0.2 s, which shows that the
  // replayed state really advances.
  frames(120);
  EXPECT_FALSE(obj.activeSelf());
}

}  // namespace
}  // namespace tarn::kittest
