#pragma once
// The retained UI model: canvases, rectangles laid out against a 1920x1080 reference canvas,
// images, text labels, buttons, hold controls, the joystick and the touch pad. Controls run
// bindings (an operation by name on a component, with one argument set by the scene); front ends
// draw the model and feed pointer input to the UI system, which delivers it in the frame's input
// phase.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace tarn {

/// An axis-aligned rectangle. In canvas units y grows upwards from the bottom-left corner; in
/// screen pixels (what the UI system returns to front ends) y grows downwards from the top-left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

/// The layout of one UI object relative to its parent rectangle (the canvas for a top-level
/// element). Sizes and positions are in reference pixels of the canvas.
/// size = (anchorMax - anchorMin) * parentSize + sizeDelta; the pivot sits at
/// lerp(anchorMin, anchorMax, pivot) * parentSize + anchoredPosition.
class RectTransform : public Component {
  TARN_COMPONENT(RectTransform, Component)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};

  /// Anchors both corners to one point of the parent, with a fixed size.
  void setPoint(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
  }
  /// Stretches over the parent, inset by `inset` reference pixels on every side.
  void setStretch(float inset = 0) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {};
    sizeDelta = {-2 * inset, -2 * inset};
  }
  /// The rectangle in canvas units given the parent's rectangle.
  Rect rectIn(const Rect& parent) const;
};

/// The root of a scene's UI. Its descendants with a RectTransform are laid out against the
/// reference resolution, scaled to the screen between width and height by `matchWidthOrHeight`
/// (0 = follow the width, 1 = follow the height). Canvases draw in `sortingOrder`.
class Canvas : public Component {
  TARN_COMPONENT(Canvas, Component)
 public:
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  /// Scale so that the whole reference canvas fits the screen (the smaller of the two ratios),
  /// in place of the match above: a layout that fits the reference fits every screen shape.
  bool fitInside = false;
  int sortingOrder = 0;

  void OnEnable() override;
  void OnDisable() override;
  /// Screen pixels per reference pixel on a screen of this size.
  float scaleFor(Vec2 screenSize) const;
};

/// Something drawn in the UI, with a colour (alpha included). A raycast target catches pointer
/// input at its rectangle: it blocks what lies below it and passes the event up to the nearest
/// control among itself and its parents.
class Graphic : public Component {
  TARN_COMPONENT(Graphic, Component)
 public:
  Color color = Color::white();
  bool raycastTarget = true;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

/// A sprite (a texture by name; empty draws a plain rectangle) tinted by the colour; a filled
/// image shows `fillAmount` of itself.
class Image : public Graphic {
  TARN_COMPONENT(Image, Graphic)
 public:
  std::string sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  /// 0 fills from the left (bottom for vertical, top for radial); 1 from the other side.
  int fillOrigin = 0;

  /// The fill, always within 0..1.
  float fillAmount() const { return fill_; }
  /// Sets the fill clamped to 0..1; a NaN (0/0 from a caller) reads as 0.
  void setFillAmount(float amount);

 private:
  float fill_ = 1;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

/// A text label. Not a raycast target unless asked, so labels on buttons pass clicks through.
class Text : public Graphic {
  TARN_COMPONENT(Text, Graphic)
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 36;
  TextAnchor alignment = TextAnchor::MiddleCenter;
};

/// One binding of a control: an operation by name on a component (or, with the built-in target
/// "GameObject", on the object itself: `SetActive`), with the argument the scene set.
struct UiBinding {
  Ref<Component> target;
  ObjRef object;  ///< the target object when `targetIsObject`
  bool targetIsObject = false;
  std::string operation;
  Value argument;
  /// "Class.Operation" or "GameObject.SetActive", for messages and the inspector.
  std::string describe() const;
};

/// The list of bindings (and code listeners) that a control runs, in the order they were added.
/// Bindings are checked when made: an operation the target's class does not register, or an
/// argument it cannot take, is a programming error at once (and the binding is not added).
class UiEvent {
 public:
  /// Binds an operation of `target`. False (with a programming error) when it does not fit.
  bool add(Component* target, std::string operation, Value argument = {});
  /// Binds by class name as scene data does: "GameObject" names the object itself (operation
  /// `SetActive` with a bool), any other name the object's component of that class.
  bool add(GameObject* object, std::string_view className, std::string operation, Value argument = {});
  /// Shorthand for the built-in target: shows or hides `object`.
  bool addSetActive(GameObject* object, bool active);
  /// A code listener. It must not outlive what it captures: prefer bindings in scenes.
  void addListener(std::function<void()> fn);
  /// Runs every binding and listener; a target that has died is skipped.
  void invoke() const;
  void clear();
  const std::vector<UiBinding>& bindings() const { return bindings_; }
  size_t size() const { return bindings_.size() + listeners_.size(); }

 private:
  std::vector<UiBinding> bindings_;
  std::vector<std::function<void()>> listeners_;
};

/// Base of every control that takes pointer input. A control takes input only while it is
/// active in the hierarchy, enabled and interactable.
class Selectable : public Component {
  TARN_COMPONENT(Selectable, Component)
 public:
  bool interactable = true;
  /// True when the control takes input now.
  bool takesInput() const { return interactable && isActiveAndEnabled(); }
};

/// A button: a click (pointer down and up on it, or a direct click from a front end or script)
/// runs `onClick`.
class Button : public Selectable {
  TARN_COMPONENT(Button, Selectable)
 public:
  UiEvent onClick;
};

/// A hold control (the dig and jet buttons): pointer down runs `onPointerDown`, and the release
/// runs `onPointerUp` on the control that took the press, wherever the pointer is then, as long as
/// the control is still active in the hierarchy.
class EventTrigger : public Selectable {
  TARN_COMPONENT(EventTrigger, Selectable)
 public:
  UiEvent onPointerDown;
  UiEvent onPointerUp;
  /// True between a delivered press and its release.
  bool isHeld() const { return held_; }

 private:
  friend class UiSystem;
  bool held_ = false;
};

/// The on-screen movement stick. Front ends set its value (keys or a drag); the player controller
/// reads it. It reads zero while it does not take input. `onUsed` runs when the stick leaves the
/// centre.
class Joystick : public Selectable {
  TARN_COMPONENT(Joystick, Selectable)
 public:
  UiEvent onUsed;
  /// The stick's position, each axis -1..1 (longer vectors are scaled onto the unit circle).
  Vec2 Direction() const { return takesInput() ? value_ : Vec2{}; }
  float Horizontal() const { return Direction().x; }
  float Vertical() const { return Direction().y; }
  /// Sets the stick from a front end; it takes effect in the next input phase.
  void setInput(Vec2 v);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  Vec2 pending_;
  Vec2 value_;
  bool wasUsed_ = false;
};

/// The on-screen look pad. Front ends add drag deltas; the player controller reads this frame's
/// total. `onUsed` runs when a look begins after a frame without one.
class TouchPad : public Selectable {
  TARN_COMPONENT(TouchPad, Selectable)
 public:
  UiEvent onUsed;
  /// The look delta of this frame, in screen pixels (x right, y up); zero while it does not take
  /// input.
  Vec2 lookDelta() const { return takesInput() ? frame_ : Vec2{}; }
  /// Adds a drag from a front end; it counts in the next input phase.
  void addLook(Vec2 delta) { pending_ = pending_ + delta; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  Vec2 pending_;
  Vec2 frame_;
  bool wasUsed_ = false;
};

}  // namespace tarn
