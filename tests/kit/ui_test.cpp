/*
 * Drives the UI system of a kit engine with pointer presses, direct clicks and control input, and
 * checks what arrives at a Recorder component. The tests build elements under one shared canvas,
 * bind their events, send input and then step a frame, because a bound call is delivered in the
 * frame's input phase and not inside the input call. Recorder keeps a call as text, so one string
 * comparison covers both the operation and its argument. Presses aim at centres taken from the
 * laid-out screen rectangles, which have to be read while the object is still shown.
 */
#include <cmath>
#include <limits>

#include "engine/ui/ui_system.h"
#include "kit_fixture.h"
#include "platform/ui.h"

namespace tarn::kittest {
namespace {

class UiTest : public KitTest {
 protected:
  UiTest() {
    // The base class is constructed first, so its engine is ready to hand out the UI system before
    // the canvas is made.
    ui = engine.system<UiSystem>();
    canvasObj = &Objects::Create("Canvas");
    canvasObj->AddComponent<Canvas>();
  }
  /// A UI element under `parent` anchored at the canvas centre.
  GameObject& element(const std::string& name, Vec2 pos, Vec2 size, GameObject* parent = nullptr) {
    // Without a parent the element becomes a direct child of the canvas. Later siblings draw on
    // top, so the order of these calls decides which of two overlapping elements gets a press.
    GameObject& o = Objects::Create(name, parent ? parent : canvasObj);
    o.AddComponent<RectTransform>()->setPoint({0.5f, 0.5f}, pos, size);
    o.AddComponent<Image>();
    return o;
  }
  // A hidden object has no rectangle. That case records a failure with the object's name and
  // returns {0, 0}, so the test runs on without reading an empty optional.
  Vec2 centreOf(GameObject& o) {
    auto r = ui->screenRect(o);
    EXPECT_TRUE(r.has_value()) << o.name();
    return r ? Vec2{r->x + r->width / 2, r->y + r->height / 2} : Vec2{};
  }
  // Presses and releases at one point, then steps a frame so that the queued click has been
  // delivered when the caller looks at its effect.
  void tap(GameObject& o) {
    Vec2 p = centreOf(o);
    ui->pointerDown(p);
    ui->pointerUp(p);
    frames(1);
  }

  UiSystem* ui = nullptr;
  GameObject* canvasObj = nullptr;
};

// NaN has to read back as 0. It compares false with both bounds, so a clamp made of plain
// comparisons could let it through. Exact equality is fine here because 0, 0.25 and 1 have exact
// float values.
TEST_F(UiTest, ImageClampsFillAndReadsBackClamped) {
  struct Case {
    float given, read;
  } cases[] = {{1.7f, 1}, {-2, 0}, {0.25f, 0.25f}, {1, 1}, {0, 0},
               {std::numeric_limits<float>::infinity(), 1}, {-std::numeric_limits<float>::infinity(), 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  Image& img = *Objects::Create("Bar").AddComponent<Image>();
  for (const auto& c : cases) {
    img.setFillAmount(c.given);
    EXPECT_EQ(img.fillAmount(), c.read) << "given " << c.given;
  }
}

// The recorded text shows the type that arrived as well as the value: the int 3 bound to Speed is
// recorded as "3.000000", so it was converted to a float on the way.
TEST_F(UiTest, BindingOfEachArgumentKindRunsWithTheScenesArgument) {
  GameObject& target = Objects::Create("Target");
  auto* rec = target.AddComponent<Recorder>();
  GameObject& other = Objects::Create("Other");
  struct Case {
    const char* op;
    Value arg;
    std::string expected;
  } cases[] = {
      {"Ping", Value{}, "Ping"},
      {"Flag", Value(true), "Flag true"},
      {"Flag", Value(false), "Flag false"},
      {"Count", Value(7), "Count 7"},
      {"Speed", Value(2.5f), "Speed 2.500000"},
      {"Speed", Value(3), "Speed 3.000000"},  // an int where a float is wanted converts
      {"Label", Value(std::string("http://x/y")), "Label http://x/y"},
      {"Target", Value(ObjRef(&other)), "Target Other"},
  };
  for (const auto& c : cases) {
    GameObject& btn = element(std::string("Btn_") + c.op, {0, 0}, {100, 100});
    auto* b = btn.AddComponent<Button>();
    ASSERT_TRUE(b->onClick.add(rec, c.op, c.arg));
    rec->calls.clear();
    // An empty string means the click was accepted; a refused click returns some other text.
    EXPECT_EQ(ui->click(btn), "");
    EXPECT_TRUE(rec->calls.empty()) << "delivered before the input phase";
    frames(1);
    // Asserted, not just expected, because the next line indexes the vector and would read past an
    // empty one.
    ASSERT_EQ(rec->calls.size(), 1u) << c.op;
    EXPECT_EQ(rec->calls[0], c.expected);
    Objects::Destroy(&btn);
    frames(1);
  }
}

// A bad binding has to fail at the moment it is added: add returns false, the error count rises by
// exactly one and the event stays empty, so nothing is left to go wrong at click time.
TEST_F(UiTest, BindingToUnknownOperationOrWrongArgumentFailsWhenMade) {
  GameObject& target = Objects::Create("Target");
  auto* rec = target.AddComponent<Recorder>();
  Button& b = *element("Btn", {0, 0}, {10, 10}).AddComponent<Button>();
  struct Case {
    // Wrapping the add in a function delays it until the loop, where the error count is read just
    // before and just after. Called in the table itself, all the adds would run before the first
    // reading.
    std::function<bool()> bind;
    const char* what;
  } cases[] = {
      {[&] { return b.onClick.add(rec, "Pong"); }, "unknown operation"},
      {[&] { return b.onClick.add(rec, "Flag", Value(3)); }, "int for a bool"},
      {[&] { return b.onClick.add(rec, "Count", Value(std::string("7"))); }, "text for an int"},
      {[&] { return b.onClick.add(&target, "Recorder", "Pong"); }, "unknown operation by class name"},
      {[&] { return b.onClick.add(&target, "Animator", "Play", Value(std::string("Dig"))); }, "missing class"},
      {[&] { return b.onClick.add(&target, "GameObject", "Destroy"); }, "object operation other than SetActive"},
      {[&] { return b.onClick.add(&target, "GameObject", "SetActive"); }, "SetActive without its bool"},
      {[&] { return b.onClick.add(nullptr, "Ping"); }, "no target"},
  };
  for (const auto& c : cases) {
    uint64_t before = programmingErrors();
    EXPECT_FALSE(c.bind()) << c.what;
    EXPECT_EQ(programmingErrors(), before + 1) << c.what;
  }
  // Declares the errors raised on purpose, one per case. Taking the number from the table keeps it
  // right when a case is added.
  expectedProgrammingErrors = std::size(cases);
  EXPECT_EQ(b.onClick.size(), 0u);
}

// Binds the same operation in two ways, by class and operation name and through addSetActive. The
// buttons are 100 wide and centred 400 apart, so a tap on one can't land on the other.
TEST_F(UiTest, BuiltInObjectTargetShowsAndHidesAPanel) {
  GameObject& panel = Objects::Create("PausePanel");
  panel.SetActive(false);
  Button& open = *element("Open", {-200, 0}, {100, 100}).AddComponent<Button>();
  Button& close = *element("Close", {200, 0}, {100, 100}).AddComponent<Button>();
  ASSERT_TRUE(open.onClick.add(&panel, "GameObject", "SetActive", Value(true)));
  ASSERT_TRUE(close.onClick.addSetActive(&panel, false));
  tap(open.gameObject());
  EXPECT_TRUE(panel.activeSelf());
  tap(close.gameObject());
  EXPECT_FALSE(panel.activeSelf());
}

TEST_F(UiTest, HoldControlSendsDownThenUp) {
  auto* rec = Objects::Create("Player").AddComponent<Recorder>();
  GameObject& dig = element("DigBtn", {0, -300}, {200, 200});
  auto* trig = dig.AddComponent<EventTrigger>();
  ASSERT_TRUE(trig->onPointerDown.add(rec, "Down"));
  ASSERT_TRUE(trig->onPointerUp.add(rec, "Up"));

  Vec2 p = centreOf(dig);
  ui->pointerDown(p);
  frames(1);
  EXPECT_EQ(rec->calls, std::vector<std::string>{"Down"});
  EXPECT_TRUE(trig->isHeld());
  frames(10);  // held: nothing more
  // Released away from the control: the control that took the press still gets its release.
  ui->pointerUp({1, 1});
  frames(1);
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"Down", "Up"}));
  EXPECT_FALSE(trig->isHeld());

  // Without a pointer (keys, scripts).
  rec->calls.clear();
  // down and up name the control directly and take no position. A frame follows each, so the press
  // is delivered before the release is queued.
  EXPECT_EQ(ui->down(dig), "");
  frames(1);
  EXPECT_EQ(ui->up(dig), "");
  frames(1);
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"Down", "Up"}));
}

// Tries each obstacle at two moments: before the input, when the click must be refused, and
// between an accepted click and its frame, when delivery has to check the button again.
TEST_F(UiTest, HiddenOrNonInteractableButtonTakesNoClick) {
  struct Case {
    const char* what;
    std::function<void(GameObject& btn, Button& b, GameObject& parent)> spoil;
  } cases[] = {
      {"hidden", [](GameObject& btn, Button&, GameObject&) { btn.SetActive(false); }},
      {"parent hidden", [](GameObject&, Button&, GameObject& parent) { parent.SetActive(false); }},
      {"not interactable", [](GameObject&, Button& b, GameObject&) { b.interactable = false; }},
      {"disabled", [](GameObject&, Button& b, GameObject&) { b.setEnabled(false); }},
  };
  auto* rec = Objects::Create("Target").AddComponent<Recorder>();
  for (const auto& c : cases) {
    GameObject& parent = element("Group", {0, 0}, {400, 400});
    GameObject& btn = element("Btn", {0, 0}, {100, 100}, &parent);
    Button& b = *btn.AddComponent<Button>();
    ASSERT_TRUE(b.onClick.add(rec, "Ping"));
    // Taken before the obstacle is applied, since a hidden button has no rectangle to aim at.
    Vec2 p = centreOf(btn);
    c.spoil(btn, b, parent);
    rec->calls.clear();
    EXPECT_NE(ui->click(btn), "") << c.what;
    ui->pointerDown(p);
    ui->pointerUp(p);
    frames(1);
    EXPECT_TRUE(rec->calls.empty()) << c.what;
    // A click queued while it could take it, then spoiled before delivery, is dropped too.
    parent.SetActive(true);
    btn.SetActive(true);
    b.interactable = true;
    b.setEnabled(true);
    // Accepted, because the four resets above undo whichever obstacle the case applied. The same
    // obstacle then returns before the frame that would deliver the click.
    EXPECT_EQ(ui->click(btn), "") << c.what;
    c.spoil(btn, b, parent);
    frames(1);
    EXPECT_TRUE(rec->calls.empty()) << c.what;
    Objects::Destroy(&parent);
    frames(1);
  }
}

TEST_F(UiTest, PanelAboveAButtonBlocksItsClick) {
  auto* rec = Objects::Create("Target").AddComponent<Recorder>();
  GameObject& btn = element("Btn", {0, 0}, {100, 100});
  ASSERT_TRUE(btn.AddComponent<Button>()->onClick.add(rec, "Ping"));
  GameObject& panel = element("Panel", {0, 0}, {800, 800});  // later sibling: drawn on top
  Vec2 p = centreOf(btn);
  // The panel has an Image but no control, so a press there finds nothing at all; it does not fall
  // through to the button underneath.
  EXPECT_EQ(ui->hitTest(p), nullptr);
  tap(btn);
  EXPECT_TRUE(rec->calls.empty());
  panel.SetActive(false);
  EXPECT_EQ(ui->hitTest(p), btn.GetComponent<Button>());
  tap(btn);
  EXPECT_EQ(rec->calls, std::vector<std::string>{"Ping"});
  // A label on the button passes the press to it.
  GameObject& label = Objects::Create("Label", &btn);
  // Parentage makes the difference: a sibling on top blocks the button, while a child covering it
  // hands the press up to it.
  label.AddComponent<RectTransform>()->setStretch();
  label.AddComponent<Text>()->text = "Go";
  EXPECT_EQ(ui->hitTest(p), btn.GetComponent<Button>());
}

TEST_F(UiTest, RectanglesFollowAnchorsAndScreenSize) {
  GameObject& corner = Objects::Create("Corner", canvasObj);
  auto* rt = corner.AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {1, 0};  // bottom-right
  rt->pivot = {1, 0};
  rt->anchoredPosition = {-20, 20};
  rt->sizeDelta = {200, 100};
  GameObject& full = Objects::Create("Full", canvasObj);
  full.AddComponent<RectTransform>()->setStretch(10);

  ui->setScreenSize({1920, 1080});
  // Screen rectangles count y downwards from the top. The pivot sits 20 in from the right and 20
  // up from the bottom, so x = 1920 - 20 - 200 = 1700 and y = 1080 - 20 - 100 = 960.
  EXPECT_EQ(*ui->screenRect(corner), (Rect{1700, 960, 200, 100}));
  EXPECT_EQ(*ui->screenRect(full), (Rect{10, 10, 1900, 1060}));
  ui->setScreenSize({960, 540});  // half size: everything halves
  EXPECT_EQ(*ui->screenRect(corner), (Rect{850, 480, 100, 50}));
  EXPECT_EQ(*ui->screenRect(full), (Rect{5, 5, 950, 530}));
  corner.SetActive(false);
  EXPECT_FALSE(ui->screenRect(corner).has_value());
}

TEST_F(UiTest, JoystickAndTouchPadReadOnlyWhileTheyTakeInput) {
  auto* rec = Objects::Create("Tutorial").AddComponent<Recorder>();
  GameObject& stickObj = element("joyStick", {-600, -300}, {300, 300});
  auto* stick = stickObj.AddComponent<Joystick>();
  ASSERT_TRUE(stick->onUsed.add(rec, "Ping"));
  GameObject& padObj = element("touchPad", {400, 0}, {800, 800});
  auto* pad = padObj.AddComponent<TouchPad>();

  // The input has length 5, so it is scaled to {3/5, 4/5} = {0.6, 0.8}.
  stick->setInput({3, 4});  // scaled onto the unit circle
  EXPECT_EQ(stick->Direction(), Vec2{});  // not before the input phase
  frames(1);
  EXPECT_FLOAT_EQ(stick->Horizontal(), 0.6f);
  EXPECT_FLOAT_EQ(stick->Vertical(), 0.8f);
  frames(3);
  EXPECT_EQ(rec->calls.size(), 1u) << "used once per push";

  // Looks added within one frame are summed: 5 + 2 = 7 and 0 - 1 = -1.
  pad->addLook({5, 0});
  pad->addLook({2, -1});
  frames(1);
  EXPECT_EQ(pad->lookDelta(), (Vec2{7, -1}));
  frames(1);
  EXPECT_EQ(pad->lookDelta(), Vec2{}) << "a delta lasts one frame";

  // Hiding the stick brings its direction back to zero, though no new input was set.
  stickObj.SetActive(false);
  frames(1);
  EXPECT_EQ(stick->Direction(), Vec2{});
  padObj.SetActive(false);
  pad->addLook({1, 1});
  frames(1);
  EXPECT_EQ(pad->lookDelta(), Vec2{});
}

}  // namespace
}  // namespace tarn::kittest

namespace tarn::kittest {
namespace {

TEST_F(UiTest, PressReleasedOffTheButtonIsNoClickAndDeadTargetsAreSkipped) {
  GameObject& targetObj = Objects::Create("Target");
  auto* rec = targetObj.AddComponent<Recorder>();
  auto* survivor = Objects::Create("Survivor").AddComponent<Recorder>();
  GameObject& btn = element("Btn", {0, 0}, {100, 100});
  Button& b = *btn.AddComponent<Button>();
  ASSERT_TRUE(b.onClick.add(rec, "Ping"));
  ASSERT_TRUE(b.onClick.add(survivor, "Ping"));
  ui->pointerDown(centreOf(btn));
  ui->pointerUp({0, 0});
  frames(1);
  EXPECT_TRUE(rec->calls.empty());

  // The dead target's binding comes first in the list, so the click has to pass over it and still
  // reach the survivor. From here on rec points into a destroyed object and must not be read.
  Objects::Destroy(&targetObj);
  frames(1);
  tap(btn);
  EXPECT_EQ(survivor->calls, std::vector<std::string>{"Ping"});
}

TEST_F(UiTest, AControlHiddenWhileHeldGetsNoRelease) {
  auto* rec = Objects::Create("Player").AddComponent<Recorder>();
  GameObject& jet = element("JetBtn", {0, 0}, {100, 100});
  auto* trig = jet.AddComponent<EventTrigger>();
  ASSERT_TRUE(trig->onPointerDown.add(rec, "Down"));
  ASSERT_TRUE(trig->onPointerUp.add(rec, "Up"));
  ui->pointerDown(centreOf(jet));
  frames(1);
  jet.SetActive(false);
  // Unlike a release away from a visible control, this one is not reported, because the control
  // was hidden first. The pointer itself must still stop counting as held.
  ui->pointerUp({0, 0});
  frames(1);
  EXPECT_EQ(rec->calls, std::vector<std::string>{"Down"});
  EXPECT_FALSE(ui->pointerHeld());
}

}  // namespace
}  // namespace tarn::kittest
