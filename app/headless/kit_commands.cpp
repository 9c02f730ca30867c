/*
 * Adds the script commands that work the on-screen controls and check what the interface, sound
 * and vibration have done. Presses go through control(), which asks the UI system to deliver the
 * input to a named object and then runs a frame. The "expect" commands change nothing: they find
 * an object or a system, compare one value and return a message with what was found. A missing
 * system is a malformed outcome, whereas a missing object or component is a failed one.
 */
#include "app/headless/kit_commands.h"

#include <cmath>
#include <sstream>

#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"
#include "platform/ui.h"

namespace tarn::headless {

namespace {

std::string fmt(float v) { return formatFloat(v, 7); }

// Null when no UI system is installed, so the result is tested before use.
UiSystem* uiOf(Context& c) { return c.engine.system<UiSystem>(); }

/// A control command: the object's control takes the input in the next frame, which runs.
Outcome control(Context& c, const char* verb) {
  UiSystem* ui = uiOf(c);
  if (!ui) return Outcome::malformed("the UI system is not installed");
  std::string err;
  GameObject* obj = c.runner.findObject(c.line.args[0].text, err);
  if (!obj) return Outcome::failed(err);
  // The UI system's calls return a reason when the input was not taken, and empty text means it
  // was.
  std::string why;
  // Copied into a string so that the tests below compare letters and not pointers.
  std::string v = verb;
  if (v == "press") {
    // Only an object with an EventTrigger and no Button is held and let go. One with both is
    // clicked, and one with neither is clicked as well, so that the UI system gives the reason if
    // it cannot be.
    if (obj->GetComponent<Button>() || !obj->GetComponent<EventTrigger>()) {
      why = ui->click(*obj);
    } else {
      // A hold control pressed and let go.
      why = ui->down(*obj);
      // A refused press is not followed by a release, which would replace the first reason with
      // its own. The frame in between lets the game see the control held.
      if (why.empty()) {
        c.runner.advanceFrames(1);
        why = ui->up(*obj);
      }
    }
  } else if (v == "down") {
    why = ui->down(*obj);
  } else {
    // Any other verb ends up here; of the registered commands that is only "up".
    why = ui->up(*obj);
  }
  // Refused input returns before the frame below, so game time does not move. A hold control that
  // takes its press uses two frames in all, one while held and one after the release.
  if (!why.empty()) return Outcome::failed("a control that takes input at " + obj->path() + ": " + why);
  c.runner.advanceFrames(1);
  return Outcome::ok();
}

// Finds any object named by the first argument, with or without a graphic, so callers still test
// for the component they need. On failure obj is null.
Outcome findGraphic(Context& c, GameObject*& obj) {
  std::string err;
  obj = c.runner.findObject(c.line.args[0].text, err);
  return obj ? Outcome::ok() : Outcome::failed(err);
}

}  // namespace

void addKitCommands(Runner& r) {
  r.add("press", {1, 1, "press OBJECT", [](Context& c) { return control(c, "press"); }});
  r.add("down", {1, 1, "down OBJECT", [](Context& c) { return control(c, "down"); }});
  r.add("up", {1, 1, "up OBJECT", [](Context& c) { return control(c, "up"); }});

  r.add("move", {2, 2, "move X Y", [](Context& c) {
                   auto x = parseFloat(c.line.args[0].text), y = parseFloat(c.line.args[1].text);
                   if (!x) return notNumber(c.line.args[0], "X");
                   if (!y) return notNumber(c.line.args[1], "Y");
                   auto* stick = FindObjectOfType<Joystick>();
                   if (!stick) return Outcome::failed("a joystick that is shown: found none");
                   // The stick keeps this input after the command, and no frame runs here; the
                   // script advances time itself and sends "move 0 0" to let go.
                   stick->setInput({*x, *y});
                   return Outcome::ok();
                 }});
  r.add("look", {2, 2, "look DX DY", [](Context& c) {
                   auto x = parseFloat(c.line.args[0].text), y = parseFloat(c.line.args[1].text);
                   if (!x) return notNumber(c.line.args[0], "DX");
                   if (!y) return notNumber(c.line.args[1], "DY");
                   auto* pad = FindObjectOfType<TouchPad>();
                   if (!pad) return Outcome::failed("a touch pad that is shown: found none");
                   // The values go to the pad as they are, as a raw drag and not as degrees. The
                   // frame after it lets the controls use the drag before the next command.
                   pad->addLook({*x, *y});
                   c.runner.advanceFrames(1);
                   return Outcome::ok();
                 }});

  r.add("expect active", {2, 2, "expect active OBJECT true|false", [](Context& c) {
                            auto want = parseBool(c.line.args[1].text);
                            if (!want) return Outcome::malformed("expected true or false, not '" + c.line.args[1].text + "'");
                            GameObject* obj = nullptr;
                            if (auto o = findGraphic(c, obj); o.kind != Outcome::Ok) return o;
                            // An object counts as active only if its parents are too. One that is
                            // switched on under a hidden parent is reported as false, and the
                            // message adds that a parent is the cause.
                            if (obj->activeInHierarchy() != *want)
                              return Outcome::failed(obj->path() + " active " + c.line.args[1].text + ": found " +
                                                     (obj->activeInHierarchy() ? "true" : "false") +
                                                     (obj->activeSelf() && !obj->activeInHierarchy() ? " (a parent is hidden)" : ""));
                            return Outcome::ok();
                          }});
  r.add("expect text", {2, 2, "expect text OBJECT \"TEXT\"", [](Context& c) {
                          GameObject* obj = nullptr;
                          if (auto o = findGraphic(c, obj); o.kind != Outcome::Ok) return o;
                          // The object's own text wins over one in its children, and hidden
                          // children are searched too. The comparison is exact, including case and
                          // spaces.
                          Text* t = obj->GetComponent<Text>();
                          if (!t) t = obj->GetComponentInChildren<Text>(true);  // a button's label
                          if (!t) return Outcome::failed("a text on " + obj->path() + ": found none");
                          if (t->text != c.line.args[1].text)
                            return Outcome::failed("text of " + obj->path() + " \"" + c.line.args[1].text + "\": found \"" +
                                                   t->text + "\"");
                          return Outcome::ok();
                        }});
  r.add("expect fill", {2, 3, "expect fill OBJECT VALUE [TOLERANCE]", [](Context& c) {
                          auto want = parseFloat(c.line.args[1].text);
                          if (!want) return notNumber(c.line.args[1], "VALUE");
                          // The default allows only for rounding, so a fill that is still moving
                          // needs its own tolerance.
                          float tol = 1e-6f;
                          if (c.line.args.size() > 2) {
                            auto t = parseFloat(c.line.args[2].text);
                            // A negative tolerance could never be met, so it is reported as a bad
                            // argument and not as a failed check.
                            if (!t || *t < 0) return notNumber(c.line.args[2], "TOLERANCE");
                            tol = *t;
                          }
                          GameObject* obj = nullptr;
                          if (auto o = findGraphic(c, obj); o.kind != Outcome::Ok) return o;
                          auto* img = obj->GetComponent<Image>();
                          if (!img) return Outcome::failed("an image on " + obj->path() + ": found none");
                          // The limit itself passes: for 0.5 within 0.25, a fill of 0.75 is
                          // accepted. Testing for "not within" makes a NaN fail, where a plain
                          // "greater than" would let it pass.
                          if (!(std::fabs(img->fillAmount() - *want) <= tol))
                            return Outcome::failed("fill of " + obj->path() + " " + fmt(*want) + " (within " + fmt(tol) +
                                                   "): found " + fmt(img->fillAmount()));
                          return Outcome::ok();
                        }});
  r.add("expect color", {5, 5, "expect color OBJECT R G B A", [](Context& c) {
                           float v[4];
                           const char* names[4] = {"R", "G", "B", "A"};
                           for (int i = 0; i < 4; ++i) {
                             // The index is shifted by one because argument 0 is the object's
                             // name.
                             auto f = parseFloat(c.line.args[size_t(i) + 1].text);
                             if (!f) return notNumber(c.line.args[size_t(i) + 1], names[i]);
                             v[i] = *f;
                           }
                           GameObject* obj = nullptr;
                           if (auto o = findGraphic(c, obj); o.kind != Outcome::Ok) return o;
                           auto* g = obj->GetComponent<Graphic>();
                           if (!g) return Outcome::failed("an image or text on " + obj->path() + ": found none");
                           const Color& k = g->color;
                           // Colours are written with a few decimals in scenes and scripts.
                           const float tol = 1.0f / 512.0f;
                           // The tolerance is about 0.00195 for each channel: a red of 0.501
                           // matches 0.5, but 0.503 does not. One channel outside it fails the
                           // whole colour, and the message lists all four.
                           float got[4] = {k.r, k.g, k.b, k.a};
                           for (int i = 0; i < 4; ++i)
                             if (!(std::fabs(got[i] - v[i]) <= tol))
                               return Outcome::failed("color of " + obj->path() + " " + fmt(v[0]) + " " + fmt(v[1]) + " " +
                                                      fmt(v[2]) + " " + fmt(v[3]) + ": found " + fmt(k.r) + " " + fmt(k.g) +
                                                      " " + fmt(k.b) + " " + fmt(k.a));
                           return Outcome::ok();
                         }});
  r.add("expect played", {1, 2, "expect played CLIP [COUNT]", [](Context& c) {
                            auto* audio = c.engine.system<AudioSystem>();
                            if (!audio) return Outcome::malformed("the audio system is not installed");
                            const std::string& clip = c.line.args[0].text;
                            int got = audio->playCount(clip);
                            // COUNT asks for an exact number and returns from this branch, so
                            // COUNT 0 checks for silence. Without it, one play or more is enough.
                            if (c.line.args.size() > 1) {
                              auto want = parseInt(c.line.args[1].text);
                              if (!want || *want < 0) return notNumber(c.line.args[1], "COUNT");
                              if (got != *want)
                                return Outcome::failed("clip " + clip + " played " + std::to_string(*want) +
                                                       " times: found " + std::to_string(got));
                              return Outcome::ok();
                            }
                            if (got == 0) {
                              // Looked up only after no play was found, to tell a misspelt clip
                              // name from a real clip that was not played.
                              if (!audio->findClip(clip))
                                return Outcome::failed("clip " + clip + " played: there is no clip of that name");
                              return Outcome::failed("clip " + clip + " played: found no play");
                            }
                            return Outcome::ok();
                          }});
  r.add("expect vibrations", {1, 1, "expect vibrations COUNT", [](Context& c) {
                                auto want = parseInt(c.line.args[0].text);
                                if (!want || *want < 0) return notNumber(c.line.args[0], "COUNT");
                                auto* h = c.engine.system<HapticsSystem>();
                                if (!h) return Outcome::malformed("the haptics system is not installed");
                                // The count must match exactly, so an extra vibration fails just
                                // as a missing one does.
                                if (h->count() != *want)
                                  return Outcome::failed("vibrations " + std::to_string(*want) + ": found " +
                                                         std::to_string(h->count()));
                                return Outcome::ok();
                              }});
}

}  // namespace tarn::headless
