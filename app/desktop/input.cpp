#include "app/desktop/input.h"

#include <algorithm>
#include <cmath>

namespace tarn::desktop {

const std::vector<KeyBinding>& keyBindings() {
  // The play scenes name their controls after the fields that hold them; the first name that
  // is shown takes the key.
  static const std::vector<KeyBinding> bindings = {
      {SDL_SCANCODE_SPACE, "Space", "dig (hold)", {"DigBtn"}, true},
      {SDL_SCANCODE_LSHIFT, "Shift", "jet-pack (hold)", {"JetBtn", "JetPackBtn", "FlyBtn"}, true},
      {SDL_SCANCODE_RSHIFT, "Shift", "jet-pack (hold)", {"JetBtn", "JetPackBtn", "FlyBtn"}, true},
      {SDL_SCANCODE_E, "E", "pick up the aimed item", {"ItemPikBtn"}, false},
      // The pause button while play is on top; on the pause panel its own resume button.
      {SDL_SCANCODE_ESCAPE, "Esc", "pause (again: resume)", {"PauseBtn", "PauseButton", "ResumeButton"}, false},
  };
  return bindings;
}

std::vector<std::pair<std::string, std::string>> helpRows() {
  std::vector<std::pair<std::string, std::string>> rows = {
      {"W A S D", "move (the on-screen stick)"},
      {"Right mouse button", "hold to look around"},
      {"Tab", "capture the mouse to look without holding (Tab again to release)"},
      {"Left mouse button", "press and hold the on-screen buttons, drag the stick and the look pad"},
  };
  for (const auto& b : keyBindings()) {
    // Both Shift keys share one name, so the right one is left out to avoid a repeated row.
    if (b.key == SDL_SCANCODE_RSHIFT) continue;
    rows.emplace_back(b.keyName, b.what);
  }
  rows.insert(rows.end(), {{"F1", "show or hide this help"},
                           {"F11", "fullscreen on or off"},
                           {"F12", "save a screenshot in the progress folder's screenshots/"}});
  return rows;
}

// Opposite keys cancel out. W with D gives (1, 1), which is scaled to about (0.71, 0.71) so that
// diagonals are no faster.
Vec2 moveFromKeys(const Uint8* k) {
  Vec2 v;
  if (k[SDL_SCANCODE_W] || k[SDL_SCANCODE_UP]) v.y += 1;
  if (k[SDL_SCANCODE_S] || k[SDL_SCANCODE_DOWN]) v.y -= 1;
  if (k[SDL_SCANCODE_D] || k[SDL_SCANCODE_RIGHT]) v.x += 1;
  if (k[SDL_SCANCODE_A] || k[SDL_SCANCODE_LEFT]) v.x -= 1;
  float len = std::sqrt(v.x * v.x + v.y * v.y);
  return len > 1 ? Vec2{v.x / len, v.y / len} : v;
}

Vec2 stickFromDrag(const Rect& r, Vec2 p) {
  // Half sizes of at least 1 prevent a division by zero on an empty rectangle.
  float hx = std::max(r.width * 0.5f, 1.0f), hy = std::max(r.height * 0.5f, 1.0f);
  // Screen y grows downwards, so it is negated to make up positive. In a 200 x 200 stick at the
  // origin, (150, 100) gives (0.5, 0).
  Vec2 v{(p.x - (r.x + r.width * 0.5f)) / hx, -(p.y - (r.y + r.height * 0.5f)) / hy};
  float len = std::sqrt(v.x * v.x + v.y * v.y);
  return len > 1 ? Vec2{v.x / len, v.y / len} : v;
}

bool reachable(const UiSystem& ui, const GameObject& o) {
  auto r = ui.screenRect(o);
  if (!r || r->width <= 0 || r->height <= 0) return false;
  // The centre first; a large control (the look pad, with buttons lying on it) counts where any
  // of a few points of it is uncovered.
  for (float fy : {0.5f, 0.2f, 0.8f})
    for (float fx : {0.5f, 0.2f, 0.8f}) {
      Selectable* s = ui.hitTest({r->x + r->width * fx, r->y + r->height * fy});
      if (s && &s->gameObject() == &o) return true;
    }
  return false;
}

GameObject* InputRouter::shownObject(const KeyBinding& b) const {
  UiSystem* ui = UiSystem::current();
  if (!ui) return nullptr;
  for (const auto& name : b.objects)
    for (GameObject* o : Objects::FindByName(name))
      if (o->activeInHierarchy() && reachable(*ui, *o)) return o;
  return nullptr;
}

// A binding without hold clicks on the press and ignores the release. A hold binding is remembered
// in held_ until its key comes up.
void InputRouter::pressBinding(const KeyBinding& b, bool down) {
  UiSystem* ui = UiSystem::current();
  if (!ui) return;
  if (!b.hold) {
    if (down)
      if (GameObject* o = shownObject(b)) ui->click(*o);
    return;
  }
  if (down) {
    for (auto& [k, ref] : held_)
      if (k == b.key) return;  // already held
    if (GameObject* o = shownObject(b)) {
      // Recorded only when down returns an empty result; otherwise the later release has nothing
      // to undo.
      if (ui->down(*o).empty()) held_.emplace_back(b.key, ObjRef(o));
    }
  } else {
    // Releases the object that was pressed instead of searching again, since another may be shown
    // by now.
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->first != b.key) continue;
      if (GameObject* o = it->second.get()) ui->up(*o);
      held_.erase(it);
      return;
    }
  }
}

void InputRouter::setCaptured(bool on) {
  captured_ = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void InputRouter::handle(const SDL_Event& e, bool uiBlocked) {
  UiSystem* ui = UiSystem::current();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return;
      bool down = e.type == SDL_KEYDOWN;
      if (e.key.keysym.scancode >= 0 && e.key.keysym.scancode < SDL_NUM_SCANCODES)
        keys_[e.key.keysym.scancode] = !down || !uiBlocked ? Uint8(down) : keys_[e.key.keysym.scancode];
      if (down && e.key.keysym.scancode == SDL_SCANCODE_TAB) {
        setCaptured(!captured_ && !captureHeldBack_);
        captureHeldBack_ = false;
        return;
      }
      if (uiBlocked && down) return;  // releases still go through, so nothing stays held
      for (const auto& b : keyBindings())
        if (b.key == e.key.keysym.scancode) pressBinding(b, down);
      return;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button == SDL_BUTTON_RIGHT) {
        rightHeld_ = true;
        return;
      }
      if (e.button.button != SDL_BUTTON_LEFT || uiBlocked || captured_ || !ui) return;
      Vec2 p = toPixels(e.button.x, e.button.y);
      leftHeld_ = true;
      Selectable* hit = ui->hitTest(p);
      pressed_ = hit ? ObjRef(&hit->gameObject()) : ObjRef();
      if (auto* stick = dynamic_cast<Joystick*>(hit)) {
        dragStick_ = ObjRef(&stick->gameObject());
        if (auto r = ui->screenRect(stick->gameObject())) stick->setInput(stickFromDrag(*r, p));
      } else if (auto* pad = dynamic_cast<TouchPad*>(hit)) {
        dragPad_ = ObjRef(&pad->gameObject());
      }
      ui->pointerDown(p);
      return;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button == SDL_BUTTON_RIGHT) {
        rightHeld_ = false;
        return;
      }
      if (e.button.button != SDL_BUTTON_LEFT || !leftHeld_) return;
      leftHeld_ = false;
      pressed_.reset();
      if (GameObject* o = dragStick_.get())
        if (auto* stick = o->GetComponent<Joystick>()) stick->setInput({});
      dragStick_.reset();
      dragPad_.reset();
      if (ui) ui->pointerUp(toPixels(e.button.x, e.button.y));
      return;
    }
    case SDL_MOUSEMOTION: {
      Vec2 d{float(e.motion.xrel) * sx_, float(e.motion.yrel) * sy_};
      if (GameObject* o = dragStick_.get()) {
        if (auto* stick = o->GetComponent<Joystick>(); stick && ui)
          if (auto r = ui->screenRect(*o)) stick->setInput(stickFromDrag(*r, toPixels(e.motion.x, e.motion.y)));
        return;
      }
      if (dragPad_.get() || rightHeld_ || captured_) look_ = look_ + Vec2{d.x, -d.y};
      return;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
      return;
    default:
      return;
  }
}

void InputRouter::releaseCovered() {
  UiSystem* ui = UiSystem::current();
  if (!ui) return;
  // A panel that comes up over a held control lets it go, as it would take a finger's touch.
  for (auto it = held_.begin(); it != held_.end();) {
    GameObject* o = it->second.get();
    if (o && o->activeInHierarchy() && reachable(*ui, *o)) {
      ++it;
      continue;
    }
    if (o) ui->up(*o);
    it = held_.erase(it);
  }
  if (leftHeld_) {
    GameObject* o = pressed_.get();
    if (o && (!o->activeInHierarchy() || !reachable(*ui, *o))) releasePointer(ui);
  }
}

void InputRouter::releasePointer(UiSystem* ui) {
  if (GameObject* o = dragStick_.get())
    if (auto* stick = o->GetComponent<Joystick>()) stick->setInput({});
  dragStick_.reset();
  dragPad_.reset();
  pressed_.reset();
  // Off-screen, so a held control is released without counting as a click.
  if (leftHeld_ && ui) ui->pointerUp({-1, -1});
  leftHeld_ = false;
}

void InputRouter::feed() {
  releaseCovered();
  UiSystem* ui = UiSystem::current();
  if (!dragStick_.get()) {
    Vec2 v = moveFromKeys(keys_.data());
    auto* stick = FindObjectOfType<Joystick>();
    // Keys walk only while the stick itself could be touched.
    if (stick && (!ui || !reachable(*ui, stick->gameObject()))) v = {};
    bool moving = v.x != 0 || v.y != 0;
    if ((moving || keysMoved_) && stick) stick->setInput(v);
    keysMoved_ = moving;
  }
  TouchPad* pad = FindObjectOfType<TouchPad>();
  const bool padOnTop = pad && (!ui || reachable(*ui, pad->gameObject()));
  // A panel over the look pad gives the captured mouse back for its buttons, until it goes.
  if (pad && ui) {
    if (captured_ && !padOnTop) {
      setCaptured(false);
      captureHeldBack_ = true;
    } else if (captureHeldBack_ && padOnTop) {
      setCaptured(true);
      captureHeldBack_ = false;
    }
  }
  if (look_.x != 0 || look_.y != 0) {
    if (GameObject* o = dragPad_.get()) {
      if (auto* dragged = o->GetComponent<TouchPad>()) dragged->addLook(look_);
    } else if (padOnTop) {
      pad->addLook(look_);
    }
    look_ = {};
  }
}

void InputRouter::releaseAll() {
  UiSystem* ui = UiSystem::current();
  for (auto& [k, ref] : held_)
    if (GameObject* o = ref.get(); o && ui) ui->up(*o);
  held_.clear();
  std::fill(keys_.begin(), keys_.end(), 0);
  releasePointer(ui);
  rightHeld_ = false;
  look_ = {};
}

}  // namespace tarn::desktop
