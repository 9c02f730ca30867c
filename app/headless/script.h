#pragma once
// The headless runner's script language: one command a line, `#` starts a comment, texts in
// double quotes. Commands are registered by name, so each engine piece adds its own.
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/value.h"

namespace tarn {
class Engine;
class GameObject;
}  // namespace tarn

namespace tarn::headless {

/// One word of a script line.
struct Token {
  std::string text;
  bool quoted = false;
};

/// One parsed line.
struct ScriptLine {
  int number = 0;
  std::string command;
  std::vector<Token> args;
  /// `try COMMAND ...`: a failed expectation or a control that cannot be used is passed over
  /// (random play presses whatever it likes).
  bool tolerant = false;
};

/// What a command did.
struct Outcome {
  enum Kind { Ok, Failed, Malformed, Quit } kind = Ok;
  std::string message;
  static Outcome ok() { return {}; }
  /// An expectation that did not hold: "what was expected: what was found".
  static Outcome failed(std::string m) { return {Failed, std::move(m)}; }
  /// A line that cannot run as written.
  static Outcome malformed(std::string m) { return {Malformed, std::move(m)}; }
  static Outcome quit() { return {Quit, {}}; }
};

class Runner;

/// What a command sees.
struct Context {
  Runner& runner;
  Engine& engine;
  const ScriptLine& line;
  std::ostream& out;
};

struct Command {
  int minArgs = 0;
  int maxArgs = 0;  // -1: any
  std::string usage;
  std::function<Outcome(Context&)> run;
};

/// Parses a number; nullopt when the text is not one.
std::optional<float> parseFloat(const std::string& s);
std::optional<int> parseInt(const std::string& s);
std::optional<bool> parseBool(const std::string& s);
/// The outcome for an argument that should have been a number.
Outcome notNumber(const Token& t, const char* what);
/// The longest stretch of game time one command may play: a day.
inline constexpr float kMaxSeconds = 86400.0f;
/// A duration from 0 to kMaxSeconds; nullopt otherwise.
std::optional<float> parseSeconds(const std::string& s);
/// The outcome for a SECONDS argument that parseSeconds refused.
Outcome notSeconds(const Token& t);
/// A float as the runner prints it (shortest form up to `precision` significant digits).
std::string formatFloat(float v, int precision = 9);
/// A script argument as an operation argument (true/false, integer, float, quoted text).
Value parseValue(const Token& t);

/// Splits a line into tokens; an error message for an unterminated quote.
std::optional<std::string> tokenize(const std::string& text, std::vector<Token>& out);

class Runner {
 public:
  Runner(Engine& engine, float fixedStep);

  /// Adds (or replaces) a command.
  void add(const std::string& name, Command c);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

  /// Parses a whole script; on a malformed line prints "FILE:LINE: why" to `err` and returns false.
  bool parse(const std::string& file, const std::string& text, std::ostream& err);
  /// Runs the parsed script: 0 when every expectation held, 1 on the first failed one, 2 on a line
  /// that cannot run.
  int run(std::ostream& out, std::ostream& err);

  /// Advances the game by whole fixed steps.
  void advanceFrames(long long n);
  void advanceSeconds(double seconds);
  float fixedStep() const { return fixedStep_; }
  Engine& engine() { return engine_; }

  /// Finds one object by name or slash path; on none or several, an error message that lists
  /// what was found.
  GameObject* findObject(const std::string& nameOrPath, std::string& error) const;

  /// The log position that `expect log` reads from.
  uint64_t logCursor = 0;
  const std::string& file() const { return file_; }

 private:
  Engine& engine_;
  float fixedStep_;
  std::string file_;
  std::vector<ScriptLine> lines_;
  std::map<std::string, Command> commands_;
};

/// Registers the core commands (wait, frames, set, call, expect int/float/scene/log/nolog, print,
/// load, quit).
void addCoreCommands(Runner& r);

/// Each engine piece that adds commands provides a function like addCoreCommands; the app calls
/// every one of them. `expect` and `print` sub-commands register as "expect <what>".
}  // namespace tarn::headless
