#pragma once
// Mouse and keyboard in place of the touch controls: clicks and holds reach the on-screen
// controls through the UI system, W A S D (by scancode, so any layout works) move the stick, the
// mouse looks through the touch pad while the right button is held or the mouse is captured, and
// keys press the main buttons.
#include <SDL.h>

#include <string>
#include <vector>

#include "engine/ui/ui_system.h"

namespace tarn::desktop {

/// A key that presses an on-screen control, found by the object's name.
struct KeyBinding {
  SDL_Scancode key;
  const char* keyName;  ///< as the help overlay shows it
  const char* what;     ///< what it does
  /// Object names tried in order; the first shown one takes the press.
  std::vector<std::string> objects;
  /// Held while the key is down (dig, jet), or one click per press.
  bool hold;
};

/// The keys of the main buttons.
const std::vector<KeyBinding>& keyBindings();

/// One line per key of the whole window (movement, look, buttons, window keys), for the help
/// overlay and the README.
std::vector<std::pair<std::string, std::string>> helpRows();

/// The stick direction from the held movement keys (x right, y forward), each axis -1..1.
Vec2 moveFromKeys(const Uint8* keyboardState);

/// The stick value of a drag at `point` on a stick drawn in `rect` (both in pixels, y down):
/// up on the screen is forward; clamped to the unit circle.
Vec2 stickFromDrag(const Rect& rect, Vec2 point);

/// True when a press on `object`'s control would reach it: the control is laid out and nothing
/// drawn over it (a panel, an overlay's backdrop) takes the pointer there first. Keys, holds and
/// the stick follow the same rule as clicks, so only what is on top takes input.
bool reachable(const UiSystem& ui, const GameObject& object);

class InputRouter {
 public:
  /// `pixelScale`: drawable pixels per window coordinate (HiDPI).
  void setPixelScale(float sx, float sy) { sx_ = sx, sy_ = sy; }
  /// Feeds one event to the UI model. `uiBlocked`: an overlay owns the mouse.
  void handle(const SDL_Event& e, bool uiBlocked);
  /// Once a frame before the engine step: the stick from the keys, the look from the mouse.
  void feed();
  /// Releases every held key's control and the drag (focus lost, overlay opened).
  void releaseAll();

  bool captured() const { return captured_; }
  void setCaptured(bool on);
  /// Presses or releases a bound control as its key would (tests and scripted input).
  void pressBinding(const KeyBinding& b, bool down);

 private:
  Vec2 toPixels(int x, int y) const { return {float(x) * sx_, float(y) * sy_}; }
  GameObject* shownObject(const KeyBinding& b) const;
  void releaseCovered();
  // Lets go of whatever the left button holds (a control, the stick, a drag) without a click.
  void releasePointer(UiSystem* ui);

  float sx_ = 1, sy_ = 1;
  bool captured_ = false;
  bool captureHeldBack_ = false;  // captured, but a panel over the look pad has the mouse now
  bool rightHeld_ = false;
  bool leftHeld_ = false;
  Vec2 look_;
  ObjRef dragStick_;  // a joystick being dragged with the mouse
  ObjRef dragPad_;    // a touch pad being dragged with the mouse
  ObjRef pressed_;    // the control the held left button pressed
  bool keysMoved_ = false;
  // Keys as the events told them (not SDL's own state), so injected events count too.
  std::vector<Uint8> keys_ = std::vector<Uint8>(SDL_NUM_SCANCODES, 0);
  std::vector<std::pair<SDL_Scancode, ObjRef>> held_;
};

}  // namespace tarn::desktop
