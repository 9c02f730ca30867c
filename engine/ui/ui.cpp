#include <algorithm>
#include <cmath>

#include "engine/ui/ui_system.h"

namespace tarn {

// --- components

Rect RectTransform::rectIn(const Rect& parent) const {
  Vec2 pmin{parent.x, parent.y};
  Vec2 psize{parent.width, parent.height};
  // Anchors are fractions of the parent, and sizeDelta adds to the span between them. In a parent
  // 200 wide, anchors 0 and 1 with sizeDelta -20 give 180; with both anchors at 0.5, sizeDelta is
  // the whole width.
  float w = (anchorMax.x - anchorMin.x) * psize.x + sizeDelta.x;
  float h = (anchorMax.y - anchorMin.y) * psize.y + sizeDelta.y;
  float px = pmin.x + (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x) * psize.x + anchoredPosition.x;
  float py = pmin.y + (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y) * psize.y + anchoredPosition.y;
  // The position uses the unclamped size; only the returned size is kept from going negative.
  return {px - w * pivot.x, py - h * pivot.y, std::max(w, 0.0f), std::max(h, 0.0f)};
}

float Canvas::scaleFor(Vec2 screen) const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  if (fitInside) return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
  float lw = std::log2(screen.x / referenceResolution.x);
  float lh = std::log2(screen.y / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(lw + (lh - lw) * m);
}

void Canvas::OnEnable() {
  if (auto* ui = UiSystem::current()) ui->addCanvas(this);
}
void Canvas::OnDisable() {
  if (auto* ui = UiSystem::current()) ui->removeCanvas(this);
}

void Image::setFillAmount(float amount) {
  // Clamping would let NaN through, since its comparisons are all false.
  if (std::isnan(amount)) amount = 0;
  fill_ = std::clamp(amount, 0.0f, 1.0f);
}

void Joystick::setInput(Vec2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) v = {};
  float len = std::sqrt(v.x * v.x + v.y * v.y);
  // Longer input is cut to length 1 with its direction kept: (3, 4) becomes (0.6, 0.8). The value
  // shows only after the next input().
  pending_ = len > 1 ? Vec2{v.x / len, v.y / len} : v;
}
void Joystick::OnEnable() {
  if (auto* ui = UiSystem::current()) ui->addStick(this);
}
void Joystick::OnDisable() {
  // Dropped so that a stick enabled again does not resume with old input, and so that its next use
  // fires onUsed.
  pending_ = value_ = {};
  wasUsed_ = false;
  if (auto* ui = UiSystem::current()) ui->removeStick(this);
}
void TouchPad::OnEnable() {
  if (auto* ui = UiSystem::current()) ui->addStick(this);
}
void TouchPad::OnDisable() {
  pending_ = frame_ = {};
  wasUsed_ = false;
  if (auto* ui = UiSystem::current()) ui->removeStick(this);
}

// --- bindings

std::string UiBinding::describe() const {
  if (targetIsObject) return "GameObject." + operation;
  Component* c = target.get();
  return (c ? c->classInfo().name : std::string("<gone>")) + "." + operation;
}

namespace {
// An operation without an argument accepts any value. An int is accepted for a float, but not the
// reverse.
bool argumentFits(ArgKind want, ArgKind given) {
  return want == given || want == ArgKind::None || (want == ArgKind::Float && given == ArgKind::Int);
}
}  // namespace

// Checks the target, the operation's name and the argument's kind now, so mistakes surface at
// setup rather than on a press. A failed check reports the error, stores nothing and returns
// false.
bool UiEvent::add(Component* target, std::string operation, Value argument) {
  if (!target) {
    programmingError("UI binding '" + operation + "' has no target");
    return false;
  }
  const ClassInfo& info = target->classInfo();
  const OperationInfo* op = info.findOperation(operation);
  if (!op) {
    programmingError("UI binding on " + target->gameObject().path() + ": " + info.name + " has no operation '" +
                     operation + "'");
    return false;
  }
  if (!argumentFits(op->arg, kindOf(argument))) {
    programmingError("UI binding on " + target->gameObject().path() + ": " + info.name + "." + operation +
                     " takes " + argKindName(op->arg) + ", given " + argKindName(kindOf(argument)));
    return false;
  }
  UiBinding b;
  b.target = Ref<Component>(target);
  b.operation = std::move(operation);
  b.argument = std::move(argument);
  bindings_.push_back(std::move(b));
  return true;
}

bool UiEvent::add(GameObject* object, std::string_view className, std::string operation, Value argument) {
  if (!object) {
    programmingError("UI binding '" + std::string(className) + "." + operation + "' has no target object");
    return false;
  }
  // GameObject is not a component, so it is handled here with SetActive as its single operation;
  // other class names are looked up among the object's components.
  if (className == "GameObject") {
    if (operation != "SetActive") {
      programmingError("UI binding on " + object->path() + ": GameObject has no operation '" + operation + "'");
      return false;
    }
    // invoke() reads this argument with std::get<bool>, which throws for any other type.
    if (kindOf(argument) != ArgKind::Bool) {
      programmingError("UI binding on " + object->path() + ": GameObject.SetActive takes bool, given " +
                       std::string(argKindName(kindOf(argument))));
      return false;
    }
    UiBinding b;
    b.object = ObjRef(object);
    b.targetIsObject = true;
    b.operation = std::move(operation);
    b.argument = std::move(argument);
    bindings_.push_back(std::move(b));
    return true;
  }
  Component* c = object->componentByName(className);
  if (!c) {
    programmingError("UI binding on " + object->path() + ": no component " + std::string(className));
    return false;
  }
  return add(c, std::move(operation), std::move(argument));
}

bool UiEvent::addSetActive(GameObject* object, bool active) { return add(object, "GameObject", "SetActive", Value(active)); }

void UiEvent::addListener(std::function<void()> fn) {
  // Calling an empty std::function throws, so one is never stored.
  if (fn) listeners_.push_back(std::move(fn));
}

void UiEvent::invoke() const {
  // Copies: an operation may rebind the control it was called from.
  auto bindings = bindings_;
  auto listeners = listeners_;
  // Bindings run before listeners, each in the order added. Targets that have died are passed
  // over.
  for (const auto& b : bindings) {
    if (b.targetIsObject) {
      if (GameObject* o = b.object.get()) o->SetActive(std::get<bool>(b.argument));
    } else if (Component* c = b.target.get()) {
      c->call(b.operation, b.argument);
    }
  }
  for (const auto& fn : listeners) fn();
}

void UiEvent::clear() {
  bindings_.clear();
  listeners_.clear();
}

// --- the system

UiSystem* UiSystem::current() {
  Engine* e = Engine::current();
  return e ? e->system<UiSystem>() : nullptr;
}

namespace {
template <class T>
void addUnique(std::vector<Ref<Component>>& list, T* c) {
  Ref<Component> r(static_cast<Component*>(c));
  for (auto& x : list)
    if (x == r) return;
  list.push_back(r);
}
template <class T>
void removeRef(std::vector<Ref<Component>>& list, T* c) {
  Ref<Component> r(static_cast<Component*>(c));
  list.erase(std::remove(list.begin(), list.end(), r), list.end());
}
// Gives the first enabled control, even one that takes no input at the moment; hitTest() relies on
// this to let such a control block a press.
Selectable* controlOf(const GameObject& obj) {
  for (auto* s : obj.GetComponents<Selectable>())
    if (s->enabled()) return s;
  return nullptr;
}
}  // namespace

void UiSystem::addCanvas(Canvas* c) { addUnique(canvases_, c); }
void UiSystem::removeCanvas(Canvas* c) { removeRef(canvases_, c); }
void UiSystem::addStick(Selectable* s) { addUnique(sticks_, s); }
void UiSystem::removeStick(Selectable* s) { removeRef(sticks_, s); }

// Only the point is stored. What lies under it is decided in input(), against the layout at that
// time.
void UiSystem::pointerDown(Vec2 p) { queue_.push_back({Kind::PointerDown, p, {}}); }
void UiSystem::pointerUp(Vec2 p) { queue_.push_back({Kind::PointerUp, p, {}}); }

// An empty result means at least one control takes input. Otherwise the reason is given, with
// hidden or destroyed objects reported before the state of their controls.
std::string UiSystem::whyNoInput(const GameObject& obj) {
  if (obj.isDestroyed()) return obj.name() + " is destroyed";
  if (!obj.activeInHierarchy()) return obj.path() + " is hidden";
  auto controls = obj.GetComponents<Selectable>();
  if (controls.empty()) return obj.path() + " has no control";
  for (auto* s : controls)
    if (s->takesInput()) return {};
  for (auto* s : controls)
    if (!s->enabled()) return obj.path() + " has its control disabled";
  return obj.path() + " is not interactable";
}

std::string UiSystem::click(GameObject& obj) {
  auto* b = obj.GetComponent<Button>();
  if (!b) return obj.path() + " has no button";
  if (!b->takesInput()) {
    std::string why = whyNoInput(obj);
    // The reason can be empty when another control on the object takes input but the button does
    // not.
    return why.empty() ? obj.path() + " is not interactable" : why;
  }
  queue_.push_back({Kind::Click, {}, ObjRef(&obj)});
  return {};
}

std::string UiSystem::down(GameObject& obj) {
  if (auto why = whyNoInput(obj); !why.empty()) return why;
  queue_.push_back({Kind::Down, {}, ObjRef(&obj)});
  return {};
}

std::string UiSystem::up(GameObject& obj) {
  if (auto why = whyNoInput(obj); !why.empty()) return why;
  queue_.push_back({Kind::Up, {}, ObjRef(&obj)});
  return {};
}

void UiSystem::input() {
  // Events queued while delivering (a binding that presses another control) wait a frame.
  std::vector<Event> events;
  events.swap(queue_);
  for (const auto& e : events) deliver(e);

  // Indexed because an onUsed handler may enable or disable sticks and so change the list. Erasing
  // a dead entry moves the next one to i, so i advances only past living ones.
  for (size_t i = 0; i < sticks_.size();) {
    Component* c = sticks_[i].get();
    if (!c) {
      sticks_.erase(sticks_.begin() + long(i));
      continue;
    }
    ++i;
    if (auto* j = dynamic_cast<Joystick*>(c)) {
      // A joystick keeps its value until setInput() changes it, and the new value is in place
      // before onUsed runs.
      j->value_ = j->pending_;
      // onUsed fires on the change from idle to used: x values of 0, 0.5 and 0.7 on successive
      // passes fire it once, at 0.5.
      bool used = j->takesInput() && (j->value_.x != 0 || j->value_.y != 0);
      if (used && !j->wasUsed_) j->onUsed.invoke();
      j->wasUsed_ = used;
    } else if (auto* t = dynamic_cast<TouchPad*>(c)) {
      t->frame_ = t->pending_;
      // Touch pad movement is spent after one pass, unlike a joystick's held value.
      t->pending_ = {};
      bool used = t->takesInput() && (t->frame_.x != 0 || t->frame_.y != 0);
      if (used && !t->wasUsed_) t->onUsed.invoke();
      t->wasUsed_ = used;
    }
  }
}

void UiSystem::press(GameObject& obj) {
  for (auto* t : obj.GetComponents<EventTrigger>()) {
    if (!t->takesInput()) continue;
    // Marks the trigger so that release() sends a pointer-up only to triggers that got the press.
    t->held_ = true;
    t->onPointerDown.invoke();
  }
}

void UiSystem::release(GameObject& obj, bool click) {
  if (obj.isDestroyed() || !obj.activeInHierarchy()) return;
  for (auto* t : obj.GetComponents<EventTrigger>()) {
    if (!t->held_) continue;
    t->held_ = false;
    // A trigger disabled while held loses its mark without an event.
    if (t->isActiveAndEnabled()) t->onPointerUp.invoke();
  }
  if (click)
    if (auto* b = obj.GetComponent<Button>(); b && b->takesInput()) b->onClick.invoke();
}

void UiSystem::deliver(const Event& e) {
  switch (e.kind) {
    case Kind::PointerDown: {
      if (GameObject* old = pressed_.get()) release(*old, false);  // a press without its release
      pressed_.reset();
      if (Selectable* s = hitTest(e.point)) {
        pressed_ = ObjRef(&s->gameObject());
        press(s->gameObject());
      }
      break;
    }
    case Kind::PointerUp: {
      GameObject* obj = pressed_.get();
      // Cleared before the handlers run, so the press is already over for them.
      pressed_.reset();
      if (!obj) break;
      Selectable* over = hitTest(e.point);
      // The release always goes to the object that was pressed, but it clicks only if the pointer
      // is still over that object. Dragging off a button therefore cancels the click.
      release(*obj, over && &over->gameObject() == obj);
      break;
    }
    case Kind::Click: {
      GameObject* obj = e.object.get();
      // The checks made when queueing are repeated, because an earlier event may have hidden the
      // object or disabled its button.
      if (!obj || !obj->activeInHierarchy()) break;
      if (auto* b = obj->GetComponent<Button>(); b && b->takesInput()) b->onClick.invoke();
      break;
    }
    case Kind::Down: {
      GameObject* obj = e.object.get();
      if (!obj || !obj->activeInHierarchy()) break;
      press(*obj);
      // Remembers button presses for the matching Up. Duplicates are dropped, so two Downs
      // followed by one Up leave no press behind.
      if (obj->GetComponent<Button>()) {
        ObjRef r(obj);
        if (std::find(objPresses_.begin(), objPresses_.end(), r) == objPresses_.end()) objPresses_.push_back(r);
      }
      break;
    }
    case Kind::Up: {
      GameObject* obj = e.object.get();
      if (!obj) break;
      ObjRef r(obj);
      auto it = std::find(objPresses_.begin(), objPresses_.end(), r);
      bool wasPressed = it != objPresses_.end();
      if (wasPressed) objPresses_.erase(it);
      // An Up without a recorded Down cannot click, though triggers still held get their
      // pointer-up.
      release(*obj, wasPressed);
      break;
    }
  }
}

// --- layout

void UiSystem::layoutChildren(const GameObject& obj, const Rect& parent, float scale, const Canvas* canvas, int depth,
                              std::vector<Element>& out) const {
  for (GameObject* ch : obj.children()) {
    if (!ch->activeInHierarchy()) continue;
    if (ch->GetComponent<Canvas>()) continue;  // a nested canvas is laid out as a root of its own
    // A child without a RectTransform adds no element and passes its parent's rectangle on to its
    // own children.
    Rect r = parent;
    if (auto* rt = ch->GetComponent<RectTransform>()) {
      r = rt->rectIn(parent);
      Element e;
      e.object = ch;
      e.rect = rt;
      e.canvas = canvas;
      e.depth = depth;
      // Canvas y runs upward and screen y downward. On a screen 600 high at scale 2, a rectangle
      // at y 10 with height 20 starts at 600 - 60 = 540 and is 40 high.
      e.screen = {r.x * scale, screen_.y - (r.y + r.height) * scale, r.width * scale, r.height * scale};
      // Parents are added before their children and later siblings after earlier ones, the order
      // hitTest() walks backwards.
      out.push_back(e);
    }
    layoutChildren(*ch, r, scale, canvas, depth + 1, out);
  }
}

std::vector<UiSystem::Element> UiSystem::layout() const {
  std::vector<const Canvas*> cs;
  for (auto& r : canvases_)
    if (auto* c = static_cast<const Canvas*>(r.get()); c && c->isActiveAndEnabled()) cs.push_back(c);
  // Canvases with equal sortingOrder stay in the order they were registered.
  std::stable_sort(cs.begin(), cs.end(), [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<Element> out;
  for (const Canvas* c : cs) {
    float scale = c->scaleFor(screen_);
    // The root is measured in canvas units: a 1920 by 1080 screen at scale 2 gives 960 by 540.
    Rect root{0, 0, screen_.x / scale, screen_.y / scale};
    layoutChildren(c->gameObject(), root, scale, c, 0, out);
  }
  return out;
}

// Computes a whole layout for each call. There is no result for an object that is hidden, lacks a
// RectTransform or lies under no active canvas.
std::optional<Rect> UiSystem::screenRect(const GameObject& object) const {
  for (const auto& e : layout())
    if (e.object == &object) return e.screen;
  return std::nullopt;
}

Selectable* UiSystem::hitTest(Vec2 p) const {
  auto elements = layout();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (!it->screen.contains(p)) continue;
    const GameObject& obj = *it->object;
    bool target = false;
    for (auto* g : obj.GetComponents<Graphic>())
      if (g->enabled() && g->raycastTarget) target = true;
    // Elements with neither a raycast graphic nor an enabled control let the press through to what
    // lies behind.
    if (!target && !controlOf(obj)) continue;
    for (const GameObject* o = &obj; o; o = o->parent()) {
      // The nearest control decides, so a label on a button presses the button. If that control
      // takes no input, the press stops here.
      if (Selectable* s = controlOf(*o)) return s->takesInput() ? s : nullptr;
      // Checked after the canvas object's own control, so the search never climbs out of a nested
      // canvas.
      if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;  // a graphic with no control above it blocks the press
  }
  return nullptr;
}

}  // namespace tarn
