/*
 * Checks how scenes replace each other. LoadScene and requestLoad only record a request, which a
 * later point in the frame carries out, whereas loadNow switches at once. The fixture offers three
 * scenes with one named object each, so a search by name shows which scene is present. Objects
 * outside the kept hierarchy go with their scene.
 */
#include "platform/scene.h"
#include "tests/core/core_fixture.h"

namespace tarn::test {
namespace {

/// Asks for a scene load from its Update and notes whether the rest of the frame still ran.
class Loader : public Component {
  TARN_COMPONENT(Loader, Component)
 public:
  void Update() override {
    // Asks only once, so the component does not request another load on a later update.
    if (!asked) {
      asked = true;
      SceneManager::LoadScene("B");
      sceneDuringFrame = SceneManager::activeSceneName();
    }
  }
  void LateUpdate() override { lateRan = true; }
  bool asked = false;
  bool lateRan = false;
  std::string sceneDuringFrame;
};

class Scenes : public EngineTest {
 protected:
  void SetUp() override {
    // The base setup must come first, as it resets the log and installs the journal.
    EngineTest::SetUp();
    engine.setBuildList({{"A", [] { Objects::Create("InA").AddComponent<Probe>(); }},
                         {"B", [] { Objects::Create("InB").AddComponent<Probe>(); }},
                         {"C", [] { Objects::Create("InC").AddComponent<Probe>(); }}});
  }
};

TEST_F(Scenes, ALoadRequestedMidFrameHappensAtItsEnd) {
  engine.loadNow("A");
  auto* loader = Objects::Create("Loader").AddComponent<Loader>();
  Ref<Loader> ref = loader;
  frames(1);  // Start
  frames(1);  // Update asks for the load
  EXPECT_EQ(engine.activeSceneName(), "B");
  EXPECT_FALSE(ref);
  EXPECT_EQ(Objects::FindByName("InB").size(), 1u);
}

TEST_F(Scenes, LoadByIndexAndTheActiveScene) {
  engine.loadNow("A");
  SceneManager::LoadScene(2);
  // The name has not changed yet, since no frame has run since the request.
  EXPECT_EQ(SceneManager::activeSceneName(), "A");
  frames(1);
  EXPECT_EQ(SceneManager::activeSceneName(), "C");
  EXPECT_EQ(SceneManager::activeSceneIndex(), 2);
}

TEST_F(Scenes, AnUnknownSceneLogsAnErrorAndChangesNothing) {
  engine.loadNow("A");
  // Marks the log position so that only lines written from here on are examined.
  uint64_t from = Logger::instance().nextSeq();
  SceneManager::LoadScene("Nowhere");
  SceneManager::LoadScene(7);
  frames(1);
  EXPECT_EQ(engine.activeSceneName(), "A");
  EXPECT_EQ(Objects::FindByName("InA").size(), 1u);
  auto lines = Logger::instance().since(from);
  // One line for the unknown name and one for index 7. Neither is a programming error, so the
  // expected count stays at zero.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].text.find("Nowhere"), std::string::npos);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
}

TEST_F(Scenes, AnObjectThatSurvivesLoadsKeepsItsTimersAndHandlesAcrossTwoLoads) {
  engine.loadNow("A");
  auto& keeper = Objects::Create("Keeper");
  auto* child = Objects::Create("KeeperChild", &keeper).AddComponent<Probe>();
  // Marking the root is enough; the child stays with it.
  Objects::DontDestroyOnLoad(&keeper);
  Ref<Probe> ref = child;
  child->InvokeRepeating("Tick", 0.5f, 0.5f);
  engine.requestLoad("B");
  run(1.0);
  engine.requestLoad("C");
  run(1.0);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.get(), child);
  // Due at 0.5, 1.0, 1.5 and 2.0 s across the two runs, so neither load may reset the clock or the
  // timer.
  EXPECT_EQ(child->ticks, 4);
  EXPECT_TRUE(child->IsInvoking("Tick"));
  EXPECT_EQ(Objects::FindByName("InA").size(), 0u);
  EXPECT_EQ(Objects::FindByName("KeeperChild").size(), 1u);
  EXPECT_EQ(Objects::FindByName("Keeper/KeeperChild").size(), 1u);
}

}  // namespace
}  // namespace tarn::test
