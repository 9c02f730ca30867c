#include "app/headless/script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"

namespace tarn::headless {

std::optional<float> parseFloat(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // strtof sets errno on a range error but never clears it, so a leftover ERANGE would make a good
  // number fail.
  errno = 0;
  float v = std::strtof(s.c_str(), &end);
  // The end test refuses trailing text such as "1.5s". ERANGE refuses 1e50 and also 1e-50, which
  // is too small for a float, and isfinite refuses "inf" and "nan", which strtof accepts.
  if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

// from_chars takes no leading space or plus sign and reports overflow, so "+5", "5.0" and
// "3000000000" all give nullopt.
std::optional<int> parseInt(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<bool> parseBool(const std::string& s) {
  if (s == "true") return true;
  if (s == "false") return false;
  return std::nullopt;
}

// The order of the tests decides the type: "1" is an integer, "1.0" a float, and "3000000000" also
// a float because it does not fit an int. Quotes skip the tests, so "true" in quotes stays text.
Value parseValue(const Token& t) {
  if (t.quoted) return Value(t.text);
  if (auto b = parseBool(t.text)) return Value(*b);
  if (auto i = parseInt(t.text)) return Value(*i);
  if (auto f = parseFloat(t.text)) return Value(*f);
  return Value(t.text);
}

// Appends to `out` without clearing it, so the caller passes an empty vector. Blank and comment
// lines succeed with no tokens.
std::optional<std::string> tokenize(const std::string& text, std::vector<Token>& out) {
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    // getline removes only the newline, so the carriage return of a CRLF file is skipped here as a
    // space.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Seen only where a token would start: `a #b` has a comment, while `a#b` is one word.
    if (c == '#') break;
    if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < n) {
        char d = text[i++];
        // A backslash followed by n gives a newline; before any other character it gives that
        // character, which is how a quote or a backslash gets into the text. As the last character
        // of the line it is kept as it is, and the text then counts as unterminated.
        if (d == '\\' && i < n) {
          char e = text[i++];
          s += e == 'n' ? '\n' : e;
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          s += d;
        }
      }
      if (!closed) return std::string("unterminated quoted text");
      out.push_back({s, true});
      continue;
    }
    // A bare word runs to the next blank, so a quote inside it is an ordinary character: `a"b c"`
    // gives the two words `a"b` and `c"`.
    size_t start = i;
    while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    out.push_back({text.substr(start, i - start), false});
  }
  return std::nullopt;
}

Runner::Runner(Engine& engine, float fixedStep) : engine_(engine), fixedStep_(fixedStep) {
  // Lines logged before the runner existed are left out of the first `expect log`.
  logCursor = Logger::instance().nextSeq();
}

void Runner::add(const std::string& name, Command c) { commands_[name] = std::move(c); }

namespace {
// "expect text X" is the command "expect text" with its arguments after the sub-word.
const Command* resolve(const std::map<std::string, Command>& cmds, ScriptLine& l) {
  // The two-word name is tried first and wins over a one-word command. A quoted argument is never
  // taken as a sub-word, so it stays data even when its text matches one.
  if (!l.args.empty() && !l.args[0].quoted) {
    auto it = cmds.find(l.command + " " + l.args[0].text);
    if (it != cmds.end()) {
      // The joined name is stored because run looks the command up again by l.command.
      l.command += " " + l.args[0].text;
      l.args.erase(l.args.begin());
      return &it->second;
    }
  }
  auto it = cmds.find(l.command);
  return it == cmds.end() ? nullptr : &it->second;
}
}  // namespace

namespace {
// The script and its words come from outside: "FILE:LINE: why" is printed as one line of text.
void say(std::ostream& err, const std::string& file, int line, const std::string& why) {
  err << escapeForLog(file + ":" + std::to_string(line) + ": " + why) << "\n";
}
}  // namespace

bool Runner::parse(const std::string& file, const std::string& text, std::ostream& err) {
  file_ = file;
  lines_.clear();
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::vector<Token> toks;
    if (auto e = tokenize(raw, toks)) {
      say(err, file, number, *e);
      return false;
    }
    if (toks.empty()) continue;
    if (toks[0].quoted) {
      say(err, file, number, "a line must start with a command, not a quoted text");
      return false;
    }
    bool tolerant = false;
    if (toks[0].text == "try" && toks.size() > 1 && !toks[1].quoted) {
      tolerant = true;
      toks.erase(toks.begin());
    }
    ScriptLine l{number, toks[0].text, {toks.begin() + 1, toks.end()}, tolerant};
    const Command* c = resolve(commands_, l);
    if (!c) {
      say(err, file, number, "unknown command '" + toks[0].text + "'");
      return false;
    }
    int n = int(l.args.size());
    if (n < c->minArgs || (c->maxArgs >= 0 && n > c->maxArgs)) {
      say(err, file, number, "usage: " + c->usage);
      return false;
    }
    lines_.push_back(std::move(l));
  }
  return true;
}

int Runner::run(std::ostream& out, std::ostream& err) {
  for (const auto& l : lines_) {
    ScriptLine copy = l;
    const Command* c = &commands_.at(l.command);
    Context ctx{*this, engine_, copy, out};
    uint64_t errorsBefore = Logger::instance().programmingErrors();
    Outcome o = c->run(ctx);
    if (Logger::instance().programmingErrors() != errorsBefore) {
      // Never passed over, not even by `try`.
      say(err, file_, l.number, "no programming error: the log above reports one");
      return 1;
    }
    switch (o.kind) {
      case Outcome::Ok: break;
      case Outcome::Quit: return 0;
      case Outcome::Failed:
        if (l.tolerant) break;
        say(err, file_, l.number, o.message);
        return 1;
      case Outcome::Malformed: say(err, file_, l.number, o.message); return 2;
    }
    if (engine_.hasQuit()) return 0;
  }
  return 0;
}

void Runner::advanceFrames(long long n) {
  // The quit test runs before each step, so a long wait ends early once the engine has quit.
  for (long long i = 0; i < n && !engine_.hasQuit(); ++i) engine_.step(fixedStep_);
}

void Runner::advanceSeconds(double seconds) {
  // Commands check their seconds; this keeps the conversion defined whatever a caller passes.
  double frames = seconds / fixedStep_;
  if (!(frames >= 0.0)) return;
  advanceFrames(frames >= 1e15 ? (long long)1e15 : std::llround(frames));
}

// `error` is written only when nullptr is returned. Several matches count as a failure instead of
// picking one, so a script cannot act on the wrong object unnoticed.
GameObject* Runner::findObject(const std::string& nameOrPath, std::string& error) const {
  auto found = Objects::FindByName(nameOrPath);
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    // Name the roots so the writer of the script sees what there is.
    std::string roots;
    int shown = 0;
    // shown goes up for roots alone, as && skips it for children; the list stops at 20 names.
    for (auto* o : Objects::All(true))
      if (!o->parent() && shown++ < 20) roots += (roots.empty() ? "" : ", ") + o->name();
    error = "an object named '" + nameOrPath + "': none found (root objects: " + roots + ")";
    return nullptr;
  }
  std::string paths;
  for (auto* o : found) paths += (paths.empty() ? "" : ", ") + o->path();
  error = "one object named '" + nameOrPath + "': found " + std::to_string(found.size()) + " (" + paths +
          "); use a slash path";
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Core commands

std::string formatFloat(float v, int precision) {
  // Nine significant digits tell any two floats apart, so 0.1f prints as 0.100000001 while 0.5f
  // stays 0.5.
  std::ostringstream s;
  s.precision(precision);
  s << v;
  return s.str();
}

// Malformed rather than failed, so the script stops even under `try`.
Outcome notNumber(const Token& t, const char* what) {
  return Outcome::malformed(std::string(what) + " must be a number, not '" + t.text + "'");
}

std::optional<float> parseSeconds(const std::string& s) {
  auto v = parseFloat(s);
  if (!v || !(*v >= 0.0f && *v <= kMaxSeconds)) return std::nullopt;
  return v;
}

Outcome notSeconds(const Token& t) {
  return Outcome::malformed("SECONDS must be a number from 0 to " + formatFloat(kMaxSeconds) + ", not '" + t.text + "'");
}

namespace {

/// Calls OPERATION on COMPONENT of OBJECT; "GameObject" names the object's own operations.
Outcome callOperation(GameObject& obj, const std::string& comp, const std::string& op, const Value& arg) {
  // Handled before the component search, so this name always means the object itself.
  if (comp == "GameObject") {
    if (op == "SetActive" && kindOf(arg) == ArgKind::Bool) {
      obj.SetActive(std::get<bool>(arg));
      return Outcome::ok();
    }
    return Outcome::malformed("GameObject has the operation SetActive true|false, not '" + op + "'");
  }
  Component* c = obj.componentByName(comp);
  if (!c) {
    std::string have;
    for (auto& k : obj.components()) have += (have.empty() ? "" : ", ") + k->classInfo().name;
    // A missing component is a failure that `try` passes over, while an unknown operation below is
    // malformed and is not.
    return Outcome::failed("a component " + comp + " on " + obj.path() + ": found " +
                           (have.empty() ? std::string("none") : have));
  }
  const OperationInfo* info = c->classInfo().findOperation(op);
  if (!info) return Outcome::malformed(comp + " has no operation '" + op + "'");
  Value v = arg;
  // A name given for an object argument is looked up here and must match exactly one object. A
  // name that reads as a number or as true or false needs quotes, or parseValue will not make it a
  // string.
  if (info->arg == ArgKind::Object && kindOf(arg) == ArgKind::String) {
    auto found = Objects::FindByName(std::get<std::string>(arg));
    if (found.size() != 1) return Outcome::failed("one object named '" + std::get<std::string>(arg) + "'");
    v = ObjRef(found[0]);
  }
  // The message describes arg, the value as the script gave it, not the object it was turned into.
  if (!c->call(op, v)) return Outcome::malformed(comp + "." + op + " does not take " + describeValue(arg));
  return Outcome::ok();
}

}  // namespace

void addCoreCommands(Runner& r) {
  r.add("wait", {1, 1, "wait SECONDS", [](Context& c) {
                   auto s = parseSeconds(c.line.args[0].text);
                   if (!s) return notSeconds(c.line.args[0]);
                   c.runner.advanceSeconds(*s);
                   return Outcome::ok();
                 }});
  r.add("frames", {1, 1, "frames N", [](Context& c) {
                     auto n = parseInt(c.line.args[0].text);
                     if (!n || *n < 0) return notNumber(c.line.args[0], "N");
                     c.runner.advanceFrames(*n);
                     return Outcome::ok();
                   }});
  r.add("set int", {2, 2, "set int KEY VALUE", [](Context& c) {
                      auto v = parseInt(c.line.args[1].text);
                      if (!v) return notNumber(c.line.args[1], "VALUE");
                      c.engine.prefs().setInt(c.line.args[0].text, *v);
                      return Outcome::ok();
                    }});
  r.add("set float", {2, 2, "set float KEY VALUE", [](Context& c) {
                        auto v = parseFloat(c.line.args[1].text);
                        if (!v) return notNumber(c.line.args[1], "VALUE");
                        c.engine.prefs().setFloat(c.line.args[0].text, *v);
                        return Outcome::ok();
                      }});
  r.add("call", {3, 4, "call OBJECT COMPONENT OPERATION [ARG]", [](Context& c) {
                   std::string err;
                   GameObject* obj = c.runner.findObject(c.line.args[0].text, err);
                   if (!obj) return Outcome::failed(err);
                   Value arg = c.line.args.size() > 3 ? parseValue(c.line.args[3]) : Value();
                   return callOperation(*obj, c.line.args[1].text, c.line.args[2].text, arg);
                 }});
  r.add("expect int", {2, 2, "expect int KEY VALUE", [](Context& c) {
                         auto want = parseInt(c.line.args[1].text);
                         if (!want) return notNumber(c.line.args[1], "VALUE");
                         int got = c.engine.prefs().getInt(c.line.args[0].text);
                         if (got != *want)
                           return Outcome::failed("int " + c.line.args[0].text + " = " + std::to_string(*want) +
                                                  ": found " + std::to_string(got));
                         return Outcome::ok();
                       }});
  r.add("expect float", {2, 3, "expect float KEY VALUE [TOLERANCE]", [](Context& c) {
                           auto want = parseFloat(c.line.args[1].text);
                           if (!want) return notNumber(c.line.args[1], "VALUE");
                           float tol = 1e-6f;
                           if (c.line.args.size() > 2) {
                             auto t = parseFloat(c.line.args[2].text);
                             if (!t) return notNumber(c.line.args[2], "TOLERANCE");
                             tol = *t;
                           }
                           float got = c.engine.prefs().getFloat(c.line.args[0].text);
                           if (!(std::fabs(got - *want) <= tol))
                             return Outcome::failed("float " + c.line.args[0].text + " = " + formatFloat(*want) +
                                                    " (within " + formatFloat(tol) + "): found " + formatFloat(got));
                           return Outcome::ok();
                         }});
  r.add("expect scene", {1, 1, "expect scene NAME", [](Context& c) {
                           if (c.engine.activeSceneName() != c.line.args[0].text)
                             return Outcome::failed("scene \"" + c.line.args[0].text + "\": found \"" +
                                                    c.engine.activeSceneName() + "\"");
                           return Outcome::ok();
                         }});
  r.add("expect log", {1, 1, "expect log \"TEXT\"", [](Context& c) {
                         const std::string& want = c.line.args[0].text;
                         auto lines = Logger::instance().since(c.runner.logCursor);
                         c.runner.logCursor = Logger::instance().nextSeq();
                         for (auto& l : lines)
                           if (l.text.find(want) != std::string::npos) return Outcome::ok();
                         std::string last = lines.empty() ? "no line" : "\"" + lines.back().text + "\" last";
                         return Outcome::failed("a log line containing \"" + want + "\" since the previous expect log: found " +
                                                std::to_string(lines.size()) + " lines, " + last);
                       }});
  r.add("expect nolog", {1, 1, "expect nolog \"TEXT\"", [](Context& c) {
                           const std::string& want = c.line.args[0].text;
                           for (auto& l : Logger::instance().since(c.runner.logCursor))
                             if (l.text.find(want) != std::string::npos)
                               return Outcome::failed("no log line containing \"" + want + "\": found \"" + l.text + "\"");
                           return Outcome::ok();
                         }});
  r.add("print int", {1, 1, "print int KEY", [](Context& c) {
                        c.out << escapeForLog(c.line.args[0].text) << "=" << c.engine.prefs().getInt(c.line.args[0].text) << "\n";
                        return Outcome::ok();
                      }});
  r.add("print float", {1, 1, "print float KEY", [](Context& c) {
                          c.out << escapeForLog(c.line.args[0].text) << "=" << formatFloat(c.engine.prefs().getFloat(c.line.args[0].text))
                                << "\n";
                          return Outcome::ok();
                        }});
  r.add("load", {1, 1, "load NAME", [](Context& c) {
                   if (!c.engine.requestLoad(c.line.args[0].text))
                     return Outcome::failed("a scene named \"" + c.line.args[0].text + "\" in the build list");
                   c.runner.advanceFrames(1);
                   return Outcome::ok();
                 }});
  r.add("quit", {0, 0, "quit", [](Context& c) {
                   c.engine.requestQuit();
                   c.runner.advanceFrames(1);
                   return Outcome::quit();
                 }});
}

}  // namespace tarn::headless
