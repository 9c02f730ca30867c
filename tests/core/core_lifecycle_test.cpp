#include <string>
#include <thread>
#include <vector>

#include "tests/core/core_fixture.h"

namespace tarn::test {
namespace {

/// Records the order of Update and LateUpdate calls across components.
class OrderProbe : public Component {
  TARN_COMPONENT(OrderProbe, Component)
 public:
  // Unlike Probe, this journals every call, so repeated frames can be compared in full; it needs
  // the journal to be set.
  void Update() override { g_journal->add(gameObject().name() + ".Update"); }
  void LateUpdate() override { g_journal->add(gameObject().name() + ".LateUpdate"); }
};

/// In Awake, looks for a component that its scene creates after it.
class Seeker : public Component {
  TARN_COMPONENT(Seeker, Component)
 public:
  // The search can succeed only if Awake is held back until the builder has finished, because the
  // Probes are created after this component.
  void Awake() override { foundInAwake = FindObjectOfType<Probe>() != nullptr; }
  bool foundInAwake = false;
};

using Lifecycle = EngineTest;

TEST_F(Lifecycle, StartRunsAfterEveryAwakeOfTheSceneAndBeforeTheFirstUpdate) {
  Seeker* seeker = nullptr;
  engine.setBuildList({{"A", [&] {
                          seeker = Objects::Create("S").AddComponent<Seeker>();
                          Objects::Create("P1").AddComponent<Probe>();
                          Objects::Create("P2").AddComponent<Probe>();
                        }}});
  ASSERT_TRUE(engine.loadNow("A"));
  EXPECT_TRUE(seeker->foundInAwake) << "Awake must wait until the whole scene exists";
  frames(1);
  // Takes the latest Awake and the earliest Start, so one comparison covers both probes whatever
  // their order.
  int lastAwake = std::max(journal.index("P1.Awake"), journal.index("P2.Awake"));
  int firstStart = std::min(journal.index("P1.Start"), journal.index("P2.Start"));
  int firstUpdate = std::min(journal.index("P1.Update"), journal.index("P2.Update"));
  // Anchors the chain: with a real position here, a missing Start or Update reads as -1 and fails
  // the comparisons below.
  ASSERT_GE(lastAwake, 0);
  EXPECT_LT(lastAwake, firstStart);
  EXPECT_LT(std::max(journal.index("P1.Start"), journal.index("P2.Start")), firstUpdate);
  EXPECT_LT(journal.index("P1.Awake"), journal.index("P1.OnEnable"));
}

TEST_F(Lifecycle, LateUpdateFollowsEveryUpdate) {
  engine.setBuildList({{"A", [] {
                          Objects::Create("X").AddComponent<OrderProbe>();
                          Objects::Create("Y").AddComponent<OrderProbe>();
                        }}});
  engine.loadNow("A");
  // A second frame shows that the grouping repeats, not just that it holds on the frame when the
  // components start.
  frames(2);
  // Per frame: both updates, then both late updates.
  std::vector<std::string> want = {"X.Update", "Y.Update", "X.LateUpdate", "Y.LateUpdate",
                                   "X.Update", "Y.Update", "X.LateUpdate", "Y.LateUpdate"};
  EXPECT_EQ(journal.lines, want);
}

TEST_F(Lifecycle, HiddenObjectsWaitToWakeAndDisabledComponentsDoNotUpdate) {
  Probe* child = nullptr;
  GameObject* parent = nullptr;
  engine.setBuildList({{"A", [&] {
                          parent = &Objects::Create("Parent");
                          // The parent is hidden before the child exists, so the child is inactive
                          // from the moment it is created.
                          parent->SetActive(false);
                          child = Objects::Create("Child", parent).AddComponent<Probe>();
                        }}});
  engine.loadNow("A");
  frames(2);
  EXPECT_FALSE(journal.has("Child.Awake"));
  EXPECT_FALSE(child->gameObject().activeInHierarchy());
  // Waking happens inside SetActive itself; the journal is read before another frame runs.
  parent->SetActive(true);
  EXPECT_TRUE(journal.has("Child.Awake"));
  frames(1);
  EXPECT_EQ(child->updates, 1);
  // Disabling calls OnDisable at once, and the three frames after it leave the update count at 1.
  child->setEnabled(false);
  EXPECT_TRUE(journal.has("Child.OnDisable"));
  frames(3);
  EXPECT_EQ(child->updates, 1);
}

TEST_F(Lifecycle, HandlesReadEmptyAfterDestroyAndAfterTheSceneIsUnloaded) {
  // These outlive the objects they refer to, so they can be asked whether their target is gone; a
  // raw pointer could not.
  Ref<Probe> a, b;
  ObjRef objA;
  engine.setBuildList({{"A", [&] {
                          auto& o = Objects::Create("One");
                          a = o.AddComponent<Probe>();
                          objA = &o;
                          b = Objects::Create("Two").AddComponent<Probe>();
                        }},
                       {"B", [] { Objects::Create("Three").AddComponent<Probe>(); }}});
  engine.loadNow("A");
  frames(1);
  ASSERT_TRUE(a && b && objA);
  // Destroy only queues the object. The handle stays valid until the next frame completes, when
  // OnDestroy has run and both handles read empty.
  Objects::Destroy(objA.get());
  EXPECT_TRUE(a) << "destruction waits for the end of the frame";
  frames(1);
  EXPECT_FALSE(a);
  EXPECT_FALSE(objA);
  EXPECT_TRUE(journal.has("One.OnDestroy"));
  // A new object may reuse the slot; the old handle must still read empty.
  Objects::Create("Reuse").AddComponent<Probe>();
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  // Unloading must empty handles too, even though nobody destroyed this object explicitly.
  engine.requestLoad("B");
  frames(1);
  EXPECT_FALSE(b);
  EXPECT_EQ(Objects::FindByName("Two").size(), 0u);
  EXPECT_EQ(Objects::FindByName("Three").size(), 1u);
}

TEST_F(Lifecycle, OperationsByNameTakeEachArgumentKind) {
  engine.setBuildList({{"A", [] { Objects::Create("P").AddComponent<Probe>(); }}});
  engine.loadNow("A");
  auto* p = Objects::FindByName("P")[0]->GetComponent<Probe>();
  GameObject& target = Objects::Create("Target");
  EXPECT_TRUE(p->call("SetFlag", true));
  EXPECT_TRUE(p->call("SetCount", 7));
  EXPECT_TRUE(p->call("SetSpeed", 2.5f));
  EXPECT_TRUE(p->call("SetSpeed", 3));  // an int where a float is taken converts
  EXPECT_TRUE(p->call("SetLabel", std::string("Gold")));
  // The object travels as a handle and reaches the operation as a plain pointer.
  EXPECT_TRUE(p->call("SetTarget", ObjRef(&target)));
  EXPECT_TRUE(p->call("Tick"));
  EXPECT_TRUE(p->flag);
  EXPECT_EQ(p->count, 7);
  // The second SetSpeed call passed the int 3, which replaces the earlier 2.5.
  EXPECT_FLOAT_EQ(p->speed, 3.0f);
  EXPECT_EQ(p->label, "Gold");
  EXPECT_EQ(p->target, &target);
  EXPECT_EQ(p->ticks, 1);
}

TEST_F(Lifecycle, AnUnknownOperationOrAWrongArgumentFailsLoudly) {
  engine.setBuildList({{"A", [] { Objects::Create("P").AddComponent<Probe>(); }}});
  engine.loadNow("A");
  auto* p = Objects::FindByName("P")[0]->GetComponent<Probe>();
  EXPECT_FALSE(p->call("NoSuchThing"));
  EXPECT_FALSE(p->call("SetCount", std::string("x")));
  // Each refused call returns false and adds one programming error: one for the unknown name, one
  // for text given where an int is taken.
  EXPECT_EQ(Logger::instance().programmingErrors(), 2u);
  // Without this, TearDown would fail the test for the errors it provoked on purpose.
  expectedProgrammingErrors = 2;
}

TEST_F(Lifecycle, WorkPostedFromAnotherThreadRunsOnTheMainThreadAtTheNextFrame) {
  engine.setBuildList({{"A", [] {}}});
  engine.loadNow("A");
  std::thread::id ranOn;
  bool ran = false;
  std::thread worker([&] {
    // Capturing by reference works because the worker is joined and the frame is run while these
    // locals still exist.
    engine.post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  // After the join the work has surely been posted, so a false flag shows that post queues it
  // instead of running it on the worker.
  worker.join();
  EXPECT_FALSE(ran);
  frames(1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Lifecycle, QuitRunsEveryActiveQuitHandlerOnce) {
  GameObject* hidden = nullptr;
  engine.setBuildList({{"A", [&] {
                          Objects::Create("Shown").AddComponent<Probe>();
                          hidden = &Objects::Create("Hidden");
                          hidden->AddComponent<Probe>();
                        }}});
  engine.loadNow("A");
  frames(1);
  // Hidden only after a frame has run, so its missing quit call comes from being inactive, not
  // from never having woken.
  hidden->SetActive(false);
  Application::Quit();
  frames(1);
  EXPECT_TRUE(engine.hasQuit());
  EXPECT_TRUE(journal.has("Shown.OnApplicationQuit"));
  EXPECT_FALSE(journal.has("Hidden.OnApplicationQuit"));
  // Quitting again after the engine has already quit must not call the handlers a second time.
  engine.quitNow();
  EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "Shown.OnApplicationQuit"), 1);
}

TEST_F(Lifecycle, AComponentSwitchedOffAndOnBeforeItsFirstFrameStartsOnceInItsPlace) {
  Probe *a = nullptr, *b = nullptr;
  engine.setBuildList({{"A", [&] {
                          a = Objects::Create("A").AddComponent<Probe>();
                          b = Objects::Create("B").AddComponent<Probe>();
                        }}});
  engine.loadNow("A");
  for (int i = 0; i < 3; ++i) {
    a->setEnabled(false);
    a->setEnabled(true);
  }
  b->setEnabled(false);
  frames(2);
  EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "A.Start"), 1);
  EXPECT_FALSE(journal.has("B.Start")) << "a component that is off waits for its start";
  b->setEnabled(true);
  frames(1);
  EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "B.Start"), 1);
  EXPECT_LT(journal.index("A.Start"), journal.index("B.Start"));
  EXPECT_EQ(a->updates, 3);
}

// Children destroyed in one frame leave their parent's list at the end of it, in one piece:
// the survivors keep their order and the handles of the dead read empty.
TEST_F(Lifecycle, DestroyedChildrenLeaveTheirParentsListAndTheSurvivorsKeepTheirOrder) {
  struct Case {
    const char* name;
    std::vector<int> destroyed;  // child indices; -1 destroys the parent
    std::vector<int> survivors;
  };
  const std::vector<Case> cases = {
      {"every other child", {0, 2, 4}, {1, 3, 5}},
      {"the last child first", {5, 4, 0}, {1, 2, 3}},
      {"a child twice", {1, 1}, {0, 2, 3, 4, 5}},
      {"all children", {0, 1, 2, 3, 4, 5}, {}},
      {"the parent", {-1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* parent = nullptr;
    std::vector<ObjRef> kids;
    engine.setBuildList({{"A", [&] {
                            parent = &Objects::Create("Parent");
                            for (int i = 0; i < 6; ++i) {
                              GameObject& k = Objects::Create("K" + std::to_string(i), parent);
                              k.AddComponent<Probe>();
                              kids.emplace_back(&k);
                            }
                          }}});
    engine.loadNow("A");
    frames(1);
    ObjRef parentRef(parent);
    for (int i : c.destroyed) Objects::Destroy(i < 0 ? parent : kids[static_cast<std::size_t>(i)].get());
    frames(1);
    if (!parentRef) {
      for (const ObjRef& k : kids) EXPECT_FALSE(k);
      EXPECT_TRUE(Objects::FindByName("K0").empty());
      continue;
    }
    std::vector<std::string> names;
    for (GameObject* ch : parent->children()) names.push_back(ch->name());
    std::vector<std::string> want;
    for (int i : c.survivors) want.push_back("K" + std::to_string(i));
    EXPECT_EQ(names, want);
    EXPECT_EQ(parent->transform().childCount(), static_cast<int>(want.size()));
    for (int i : c.destroyed) EXPECT_FALSE(kids[static_cast<std::size_t>(i)]);
    // The parent takes new children after its losses.
    GameObject& late = Objects::Create("Late", parent);
    EXPECT_EQ(parent->children().back(), &late);
    late.transform().SetParent(nullptr, false);
    EXPECT_EQ(parent->transform().childCount(), static_cast<int>(want.size()));
  }
}

}  // namespace
}  // namespace tarn::test

namespace tarn::test {
namespace {

TEST(Handles, AHandleKeptFromAnEarlierEngineNeverNamesAComponentOfALaterOne) {
  Logger::instance().setEcho(false);
  Ref<Probe> kept;
  {
    Engine first;
    // Objects reaches the current engine without being given it, and works here with no scene
    // loaded.
    kept = Objects::Create("Old").AddComponent<Probe>();
    ASSERT_TRUE(kept);
  }
  Engine second;
  // The same slot index is taken again in the new engine.
  Objects::Create("New").AddComponent<Probe>();
  // A match on slot index alone would make the old handle point at the new component, so handles
  // must differ between engines as well as within one.
  EXPECT_FALSE(kept);
  Logger::instance().setEcho(true);
}

}  // namespace
}  // namespace tarn::test
