/*
 * Runs short text scripts against a small scene and checks the exit code and the printed message.
 * The scene has buttons, a counter, a hidden panel and a component that answers clicks with a
 * sound, a vibration and a new count. A run builds a fresh game, loads that scene, parses the
 * script and steps through it. Code 0 means the script passed, 1 that a command or expectation
 * failed on the scene, and 2 that the script itself was malformed.
 */
#include <sstream>

#include "app/headless/kit_commands.h"
#include "assets/sounds.h"
#include "kit_fixture.h"
#include "platform/audio.h"
#include "platform/haptics.h"
#include "platform/ui.h"

namespace tarn::kittest {
namespace {

/// Feedback: one-shot coin sound and a vibration.
class Feedback : public Component {
  TARN_COMPONENT(Feedback, Component)
 public:
  // Buttons and triggers call these operations by name, so the strings must match those passed to
  // onClick.add and its siblings below.
  static void Bind(Binder<Feedback>& b) {
    b.op("Coin", &Feedback::Coin);
    b.op("SetCount", &Feedback::SetCount);
  }
  void Coin() {
    // Expects an AudioSource on the same object; the result is used without a check.
    GetComponent<AudioSource>()->PlayOneShot(AudioClip::find(assets::sound::Coin));
    Haptics::vibrate();
  }
  void SetCount(int n) { label->text = std::to_string(n); }
  Text* label = nullptr;
};

class KitCommandsTest : public KitTest {
 protected:
  // Static because the build list calls it from a lambda that captures nothing and so has no
  // fixture object.
  static void build() {
    GameObject& canvas = Objects::Create("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& mgr = Objects::Create("GameManager");
    mgr.AddComponent<AudioSource>();
    auto* fb = mgr.AddComponent<Feedback>();
    GameObject& counter = Objects::Create("CoinsCounter", &canvas);
    counter.AddComponent<RectTransform>();
    fb->label = counter.AddComponent<Text>();
    fb->label->text = "0";
    fb->label->color = {1, 0.5f, 0, 1};
    GameObject& btn = Objects::Create("SellBtn", &canvas);
    btn.AddComponent<RectTransform>();
    btn.AddComponent<Image>();
    auto* b = btn.AddComponent<Button>();
    b->onClick.add(fb, "Coin");
    // A click runs both listeners: Coin, then SetCount with the stored 42. The scripts rely on
    // this for the text, the sound and the vibration count.
    b->onClick.add(fb, "SetCount", Value(42));
    GameObject& dig = Objects::Create("DigBtn", &canvas);
    dig.AddComponent<RectTransform>();
    dig.AddComponent<Image>()->setFillAmount(0.25f);
    // This object has no Button, just separate handlers for pointer down and up. A script can hold
    // it with "down", when the text is still 0, and release it with "up", which sets 7; "press"
    // does both.
    auto* t = dig.AddComponent<EventTrigger>();
    t->onPointerDown.add(fb, "Coin");
    t->onPointerUp.add(fb, "SetCount", Value(7));
    GameObject& panel = Objects::Create("PausePanel", &canvas);
    // ResumeBtn is never hidden itself, but it sits under this panel, so it counts as inactive
    // until the panel is shown.
    panel.SetActive(false);
    GameObject& resume = Objects::Create("ResumeBtn", &panel);
    resume.AddComponent<Button>();
    GameObject& locked = Objects::Create("LockedBtn", &canvas);
    locked.AddComponent<Button>()->interactable = false;
  }
  /// Runs a script on a fresh game; its exit code, with what it printed to `err`.
  int run(const std::string& script) {
    // A game of its own per script, so presses, play counts and vibrations from one script do not
    // leak into the next.
    Engine game;
    installKit(game);
    game.setBuildList({{"Test", [] { build(); }}});
    game.loadNow("Test");
    headless::Runner r(game, 1.0f / 60.0f);
    headless::addCoreCommands(r);
    headless::addKitCommands(r);
    // Cleared first so that a message found afterwards belongs to this run.
    err.str("");
    // A script that does not parse gives 2 here, before any of it is run.
    if (!r.parse("t.tws", script, err)) return 2;
    std::ostringstream out;
    return r.run(out, err);
  }
  std::ostringstream err;
};

TEST_F(KitCommandsTest, PassingScriptsExitZero) {
  // The optional last number of "expect fill" is a tolerance: 0.3 against the real 0.25 is off by
  // 0.05 and passes within 0.06. Without it the match has to be within 1e-06.
  const char* scripts[] = {
      "expect text CoinsCounter \"0\"\npress SellBtn\nexpect text CoinsCounter \"42\"\nexpect played Coin 1\n"
      "expect vibrations 1\n",
      "down DigBtn\nexpect played Coin\nexpect text CoinsCounter \"0\"\nup DigBtn\nexpect text CoinsCounter \"7\"\n",
      "press DigBtn\nexpect text CoinsCounter \"7\"\nexpect vibrations 1\n",
      "expect active PausePanel false\nexpect active ResumeBtn false\nexpect active Canvas/SellBtn true\n"
      "call PausePanel GameObject SetActive true\nexpect active ResumeBtn true\n",
      "expect fill DigBtn 0.25\nexpect fill DigBtn 0.3 0.06\nexpect color CoinsCounter 1 0.5 0 1\n",
      "expect played Explosion 0\n",
  };
  for (const char* s : scripts) {
    EXPECT_EQ(run(s), 0) << s << "\n" << err.str();
  }
}

TEST_F(KitCommandsTest, FailedExpectationsExitOneWithWhatWasFound) {
  // The message is just a part of what must be printed. Where it starts with t.tws:2, it also pins
  // the script line that failed.
  struct Case {
    std::string script;
    int rc;
    std::string message;
  } cases[] = {
      {"press ResumeBtn\n", 1, "t.tws:1: a control that takes input at Canvas/PausePanel/ResumeBtn: Canvas/PausePanel/ResumeBtn is hidden"},
      {"press LockedBtn\n", 1, "is not interactable"},
      {"press Nobody\n", 1, "an object named 'Nobody': none found"},
      {"press CoinsCounter\n", 1, "has no button"},
      {"up PausePanel\n", 1, "is hidden"},
      {"expect text CoinsCounter \"5\"\n", 1, "text of Canvas/CoinsCounter \"5\": found \"0\""},
      {"expect fill DigBtn 0.5\n", 1, "fill of Canvas/DigBtn 0.5 (within 1e-06): found 0.25"},
      {"expect fill CoinsCounter 1\n", 1, "an image on Canvas/CoinsCounter: found none"},
      {"expect color CoinsCounter 1 1 1 1\n", 1, "found 1 0.5 0 1"},
      {"expect active ResumeBtn true\n", 1, "found false"},
      {"press SellBtn\nexpect played Coin 2\n", 1, "t.tws:2: clip Coin played 2 times: found 1"},
      {"expect played Coin\n", 1, "clip Coin played: found no play"},
      {"expect played Meow\n", 1, "there is no clip of that name"},
      {"expect vibrations 3\n", 1, "vibrations 3: found 0"},
      {"expect fill DigBtn half\n", 2, "VALUE must be a number"},
      {"expect active PausePanel maybe\n", 2, "expected true or false"},
      {"expect color CoinsCounter 1 1 1\n", 2, "usage"},
  };
  // The last three cases return 2: a word where a number belongs, a word that is neither true nor
  // false, and a colour with three components instead of four.
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.script), c.rc) << c.script;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.script << "printed: " << err.str();
  }
}

}  // namespace
}  // namespace tarn::kittest
