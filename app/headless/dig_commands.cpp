#include "app/headless/dig_commands.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/player/first_person_controller.h"
#include "play/dig_kit.h"
#include "play/pickables.h"
#include "play/player_detection.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "scenes/worlds/voxel_sync.h"

namespace tarn::headless {

namespace {

// This is 180 divided by pi: atan2 gives radians, and the look angles are in degrees.
constexpr float kRadToDeg = 57.29577951f;

/// Reads args[first..first+count) as numbers into out; a malformed outcome names the bad one.
std::optional<Outcome> numbers(Context& c, size_t first, size_t count, float* out, const char* const* names) {
  // The caller makes sure that the line has first + count arguments and that out and names hold
  // count entries. Values before a bad one are already written to out, so callers return at once
  // on an outcome.
  for (size_t i = 0; i < count; ++i) {
    auto v = parseFloat(c.line.args[first + i].text);
    // Infinity and NaN are turned away too, since they would spread through positions and angles.
    if (!v || !std::isfinite(*v)) return notNumber(c.line.args[first + i], names[i]);
    out[i] = *v;
  }
  return std::nullopt;
}

// Messages show three fixed decimals, so 1.5 prints as 1.500 and two heights that differ by less
// than that can look equal in a failure.
std::string fmt(float v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << v;
  return s.str();
}
std::string fmt(Vec3 v) { return fmt(v.x) + " " + fmt(v.y) + " " + fmt(v.z); }

// Searched for on each call rather than kept, as a script may have changed scene between commands.
// Null when there is no such control.
FirstPersonController* control() { return FindObjectOfType<FirstPersonController>(); }

// May be null when the control has no camera root; aim tests for that.
GameObject* cameraOf(FirstPersonController& fp) { return fp.cameraRoot.get(); }

// On failure out is null and the outcome holds the runner's message, which callers pass on
// unchanged.
Outcome findOne(Context& c, const std::string& name, GameObject*& out) {
  std::string error;
  out = c.runner.findObject(name, error);
  return out ? Outcome::ok() : Outcome::failed(error);
}

}  // namespace

void addDigCommands(Runner& r) {
  // Scripted runs step game time faster than real time: each buffered dig edit is finished by
  // the next frame, so a script digs the same way every time.
  r.engine().setService(typeid(scenes::worlds::VoxelFrameSync), std::make_shared<scenes::worlds::VoxelFrameSync>());
  r.add("move", {2, 3, "move X Y [SECONDS]", [](Context& c) {
                   static const char* const names[] = {"X", "Y", "SECONDS"};
                   float v[3] = {0, 0, 0};
                   const size_t n = c.line.args.size();
                   if (auto bad = numbers(c, 0, n, v, names)) return *bad;
                   if (n == 3 && !parseSeconds(c.line.args[2].text)) return notSeconds(c.line.args[2]);
                   auto* stick = FindObjectOfType<Joystick>();
                   if (!stick) return Outcome::failed("a joystick that is shown: found none");
                   stick->setInput({v[0], v[1]});
                   if (n == 3) {
                     c.runner.advanceSeconds(v[2]);
                     stick->setInput({});
                     c.runner.advanceFrames(1);
                   }
                   return Outcome::ok();
                 }});
  r.add("look", {2, 2, "look YAW PITCH (degrees; a positive pitch looks down)", [](Context& c) {
                   static const char* const names[] = {"YAW", "PITCH"};
                   float v[2];
                   if (auto bad = numbers(c, 0, 2, v, names)) return *bad;
                   FirstPersonController* fp = control();
                   if (!fp) return Outcome::failed("a player with a first-person control: found none");
                   TouchPad* pad = fp->touchPad.get();
                   if (!pad || !pad->takesInput() || fp->lookSensitivity <= 0)
                     return Outcome::failed("a touch pad that is shown: found none");
                   // Through the pad, as a drag: right turns right, up looks up.
                   pad->addLook({v[0] / fp->lookSensitivity, -v[1] / fp->lookSensitivity});
                   c.runner.advanceFrames(1);
                   return Outcome::ok();
                 }});
  r.add("aim", {1, 3, "aim X Y Z | aim OBJECT", [](Context& c) {
                  FirstPersonController* fp = control();
                  GameObject* camObj = fp ? cameraOf(*fp) : nullptr;
                  if (!camObj) return Outcome::failed("a player with a camera: found none");
                  Vec3 target;
                  if (c.line.args.size() == 3) {
                    static const char* const names[] = {"X", "Y", "Z"};
                    float v[3];
                    if (auto bad = numbers(c, 0, 3, v, names)) return *bad;
                    target = {v[0], v[1], v[2]};
                  } else if (c.line.args.size() == 1) {
                    GameObject* o = nullptr;
                    if (auto f = findOne(c, c.line.args[0].text, o); f.kind != Outcome::Ok) return f;
                    target = o->transform().position();
                  } else {
                    return Outcome::malformed("aim takes a point X Y Z or one object's name");
                  }
                  const Vec3 d = target - camObj->transform().position();
                  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
                  if (flat < 1e-4f && std::fabs(d.y) < 1e-4f) return Outcome::malformed("aim: the point is the camera's own");
                  fp->setLook(std::atan2(d.x, d.z) * kRadToDeg, -std::atan2(d.y, flat) * kRadToDeg);
                  c.runner.advanceFrames(1);
                  return Outcome::ok();
                }});
  r.add("teleport", {3, 3, "teleport X Y Z", [](Context& c) {
                       static const char* const names[] = {"X", "Y", "Z"};
                       float v[3];
                       if (auto bad = numbers(c, 0, 3, v, names)) return *bad;
                       FirstPersonController* fp = control();
                       if (!fp) return Outcome::failed("a player with a first-person control: found none");
                       fp->transform().setPosition({v[0], v[1], v[2]});
                       fp->resetFall();
                       Physics::SyncTransforms();
                       return Outcome::ok();
                     }});
  r.add("raycast", {6, 6, "raycast X Y Z DX DY DZ", [](Context& c) {
                      static const char* const names[] = {"X", "Y", "Z", "DX", "DY", "DZ"};
                      float v[6];
                      if (auto bad = numbers(c, 0, 6, v, names)) return *bad;
                      RaycastHit hit;
                      if (!Physics::Raycast({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, hit) || !hit.gameObject()) {
                        c.out << "no hit\n";
                        return Outcome::ok();
                      }
                      GameObject* o = hit.gameObject();
                      c.out << "hit " << fmt(hit.point) << " \"" << o->name() << "\" tag \"" << o->tag() << "\" layer "
                            << o->layer() << "\n";
                      return Outcome::ok();
                    }});
  r.add("dig", {4, 4, "dig X Y Z SIZE", [](Context& c) {
                  static const char* const names[] = {"X", "Y", "Z", "SIZE"};
                  float v[4];
                  if (auto bad = numbers(c, 0, 4, v, names)) return *bad;
                  if (v[3] <= 0) return notNumber(c.line.args[3], "SIZE (above 0)");
                  auto* kit = FindObjectOfType<game::DigKitRuntime>();
                  if (!kit) return Outcome::failed("the digging kit's runtime in the scene: found none");
                  game::DigEdit e;
                  e.position = {v[0], v[1], v[2]};
                  e.size = v[3];
                  // The scene's brush, as the player's own edits use it.
                  if (auto* pd = FindObjectOfType<game::PlayerDetection>(true)) {
                    e.brush = pd->brush;
                    e.action = pd->action;
                    e.textureIndex = pd->textureIndex;
                    e.opacity = pd->opacity;
                  }
                  if (!game::digBuffered(*kit, e)) c.out << "dig refused: the kit's queue is full\n";
                  return Outcome::ok();
                }});
  r.add("expect near", {5, 5, "expect near OBJECT X Y Z TOLERANCE", [](Context& c) {
                          static const char* const names[] = {"X", "Y", "Z", "TOLERANCE"};
                          float v[4];
                          if (auto bad = numbers(c, 1, 4, v, names)) return *bad;
                          GameObject* o = nullptr;
                          if (auto f = findOne(c, c.line.args[0].text, o); f.kind != Outcome::Ok) return f;
                          const Vec3 at = o->transform().position();
                          if (distance(at, {v[0], v[1], v[2]}) > v[3])
                            return Outcome::failed(c.line.args[0].text + " within " + fmt(v[3]) + " of " +
                                                   fmt(Vec3{v[0], v[1], v[2]}) + ": found it at " + fmt(at));
                          return Outcome::ok();
                        }});
  r.add("expect frozen", {2, 2, "expect frozen OBJECT true|false", [](Context& c) {
                            auto want = parseBool(c.line.args[1].text);
                            if (!want) return Outcome::malformed("expected true or false, not '" + c.line.args[1].text + "'");
                            GameObject* o = nullptr;
                            if (auto f = findOne(c, c.line.args[0].text, o); f.kind != Outcome::Ok) return f;
                            auto* body = o->GetComponent<Rigidbody>();
                            if (!body) return Outcome::failed("a rigid body on " + o->path() + ": found none");
                            const bool frozen = body->constraints() == FreezeAll;
                            if (frozen != *want)
                              return Outcome::failed(o->path() + (*want ? " frozen on every axis" : " free to move") +
                                                     ": found constraints " + std::to_string(body->constraints()));
                            return Outcome::ok();
                          }});
  r.add("expect buried", {2, 2, "expect buried OBJECT true|false", [](Context& c) {
                            auto want = parseBool(c.line.args[1].text);
                            if (!want) return Outcome::malformed("expected true or false, not '" + c.line.args[1].text + "'");
                            GameObject* o = nullptr;
                            if (auto f = findOne(c, c.line.args[0].text, o); f.kind != Outcome::Ok) return f;
                            auto* p = o->GetComponent<game::Pickables>();
                            if (!p) return Outcome::failed("a Pickables component on " + o->path() + ": found none");
                            if (p->buried() != *want)
                              return Outcome::failed(o->path() + (*want ? " buried" : " not buried") + ": found it " +
                                                     (p->buried() ? "buried" : "not buried"));
                            return Outcome::ok();
                          }});
  r.add("print aim", {0, 0, "print aim", [](Context& c) {
                        auto* pd = FindObjectOfType<game::PlayerDetection>(true);
                        if (!pd || !pd->lastRayHit()) {
                          c.out << "aim: no hit\n";
                          return Outcome::ok();
                        }
                        GameObject* o = pd->lastHit().gameObject();
                        c.out << "aim: " << fmt(pd->lastHit().point) << " \"" << (o ? o->name() : std::string()) << "\"\n";
                        return Outcome::ok();
                      }});
  r.add("print position", {1, 1, "print position OBJECT", [](Context& c) {
                             GameObject* o = nullptr;
                             if (auto f = findOne(c, c.line.args[0].text, o); f.kind != Outcome::Ok) return f;
                             c.out << escapeForLog(c.line.args[0].text) << ": " << fmt(o->transform().position()) << "\n";
                             return Outcome::ok();
                           }});
  r.add("expect aim", {2, 2, "expect aim below|above HEIGHT", [](Context& c) {
                         const std::string& side = c.line.args[0].text;
                         if (side != "below" && side != "above")
                           return Outcome::malformed("expected below or above, not '" + side + "'");
                         auto h = parseFloat(c.line.args[1].text);
                         if (!h) return notNumber(c.line.args[1], "HEIGHT");
                         auto* pd = FindObjectOfType<game::PlayerDetection>(true);
                         if (!pd) return Outcome::failed("the player's ray " + side + " " + fmt(*h) + ": found no player");
                         if (!pd->lastRayHit())
                           return Outcome::failed("the player's ray " + side + " " + fmt(*h) + ": its last ray hit nothing");
                         const Vec3 p = pd->lastHit().point;
                         if (side == "below" ? !(p.y < *h) : !(p.y > *h))
                           return Outcome::failed("the player's ray " + side + " " + fmt(*h) + ": it met the ground at " + fmt(p));
                         return Outcome::ok();
                       }});
  r.add("expect hit", {8, 8, "expect hit X Y Z DX DY DZ below|above HEIGHT", [](Context& c) {
                         static const char* const names[] = {"X", "Y", "Z", "DX", "DY", "DZ"};
                         float v[6];
                         if (auto bad = numbers(c, 0, 6, v, names)) return *bad;
                         const std::string& side = c.line.args[6].text;
                         if (side != "below" && side != "above")
                           return Outcome::malformed("expected below or above, not '" + side + "'");
                         auto h = parseFloat(c.line.args[7].text);
                         if (!h) return notNumber(c.line.args[7], "HEIGHT");
                         RaycastHit hit;
                         if (!Physics::Raycast({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, hit))
                           return Outcome::failed("a ray hit " + side + " " + fmt(*h) + ": found no hit");
                         const bool ok = side == "below" ? hit.point.y < *h : hit.point.y > *h;
                         if (!ok)
                           return Outcome::failed("a ray hit " + side + " " + fmt(*h) + ": found it at " + fmt(hit.point) +
                                                  (hit.gameObject() ? " on \"" + hit.gameObject()->name() + "\"" : ""));
                         return Outcome::ok();
                       }});
}

}  // namespace tarn::headless
