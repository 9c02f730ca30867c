#pragma once
// The UI system: lays out the canvases for a screen size, hit-tests pointer input and delivers
// the queued input to the controls in the frame's input phase.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/ui.h"

namespace tarn {

class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  /// The running engine's UI system, or nullptr when the kit is not installed.
  static UiSystem* current();

  // --- front ends: input is queued and delivered in the next input phase
  void setScreenSize(Vec2 pixels) { screen_ = pixels; }
  Vec2 screenSize() const { return screen_; }
  /// A press at a screen point (pixels, y down).
  void pointerDown(Vec2 screenPoint);
  /// The release of the press (a click when it ends on the button that took the press).
  void pointerUp(Vec2 screenPoint);
  void pointerDown(float x, float y) { pointerDown(Vec2{x, y}); }
  void pointerUp(float x, float y) { pointerUp(Vec2{x, y}); }
  /// True while a pointer press is held on some control.
  bool pointerHeld() const { return !pressed_.isNull(); }
  /// A click on an object's button; "" when queued, else why the button cannot take it now.
  std::string click(GameObject& object);
  /// A press / release on an object's control (hold control or button) without a pointer.
  std::string down(GameObject& object);
  std::string up(GameObject& object);
  /// Why the object's control cannot take input now ("" when it can).
  static std::string whyNoInput(const GameObject& object);

  // --- layout, for drawing and hit tests
  struct Element {
    GameObject* object = nullptr;
    const RectTransform* rect = nullptr;
    const Canvas* canvas = nullptr;
    Rect screen;  ///< pixels, y down
    int depth = 0;
  };
  /// Every active UI element in draw order (canvases by sorting order, then the hierarchy depth
  /// first: later siblings and children draw over earlier ones).
  std::vector<Element> layout() const;
  /// The screen rectangle of one object, or nullopt when it is not laid out (hidden, or not
  /// under an active canvas).
  std::optional<Rect> screenRect(const GameObject& object) const;
  /// The control that a press at this point reaches: the top-most raycast target, then the
  /// nearest control among it and its parents; nullptr when nothing is there or that control
  /// does not take input (it still blocks what lies below).
  Selectable* hitTest(Vec2 screenPoint) const;

  // --- engine
  void input() override;
  void addCanvas(Canvas* c);
  void removeCanvas(Canvas* c);
  void addStick(Selectable* s);
  void removeStick(Selectable* s);

 private:
  enum class Kind { PointerDown, PointerUp, Click, Down, Up };
  struct Event {
    Kind kind;
    Vec2 point;
    ObjRef object;
  };
  void deliver(const Event& e);
  void press(GameObject& obj);
  void release(GameObject& obj, bool click);
  void layoutChildren(const GameObject& obj, const Rect& parent, float scale, const Canvas* canvas, int depth,
                      std::vector<Element>& out) const;

  Engine& engine_;
  Vec2 screen_{1920, 1080};
  std::vector<Event> queue_;
  std::vector<Ref<Component>> canvases_;
  std::vector<Ref<Component>> sticks_;
  ObjRef pressed_;                 // the object whose control took the pointer's press
  std::vector<ObjRef> objPresses_;  // buttons pressed through down(object)
};

}  // namespace tarn
