/*
 * Turns each bridge request into one line of text and answers it with a numbered reference that
 * stands for no real object. A request builds its line from the labels of the references it names
 * and passes it to step(), which appends it and decides whether this is the call told to fail; the
 * target is looked up after that. Results come from make(), which labels them and keeps them in
 * the live table until release() drops them. Because recording comes before the checks, a refused
 * call is in the record too.
 */
#include "services/android/recording_bridge.h"

#include <cctype>

#include "services/android/android_names.h"
#include "services/android/bridge_text.h"

namespace tarn::android {

RecordingBridge::RecordingBridge(sys::LogSink log) : log_(std::move(log)) {}

bool RecordingBridge::step(std::string line) {
  // Appended before the comparison, so the count includes this line: with failAt_ at 3, the third
  // recorded line fails. The test is for equality, so later calls succeed again, and if the third
  // line is a release, nothing fails.
  calls_.push_back(line);
  if (failAt_ != 0 && calls_.size() == failAt_) return failed(line, "failing as told");
  return true;
}

bool RecordingBridge::failed(const std::string& line, std::string_view why) {
  sys::emit(log_, sys::LogLevel::Error, "Android bridge: " + line + " failed: " + std::string(why));
  return false;
}

std::nullopt_t RecordingBridge::none(const std::string& line, std::string_view why) {
  failed(line, why);
  return std::nullopt;
}

AndroidRef RecordingBridge::make(std::string label, std::string className) {
  // An unseen label starts at 0, so its first use keeps the plain text and the second becomes, for
  // example, parse#2. Releasing a reference does not lower the count.
  int uses = ++labelUses_[label];
  if (uses > 1) label += "#" + std::to_string(uses);
  // Ids count up and are not given back on release, so an old reference misses in live_ instead of
  // naming a newer object.
  AndroidRef ref{nextId_++};
  live_[ref.id] = {std::move(label), std::move(className)};
  return ref;
}

const RecordingBridge::Entry* RecordingBridge::find(AndroidRef ref) const {
  auto it = live_.find(ref.id);
  return it == live_.end() ? nullptr : &it->second;
}

std::string RecordingBridge::label(AndroidRef ref) const {
  if (!ref) return "null";
  const Entry* e = find(ref);
  return e ? e->label : "<stale " + std::to_string(ref.id) + ">";
}

std::string RecordingBridge::argsText(const AndroidArgs& args) const {
  return formatArgs(args, [this](AndroidRef r) { return label(r); });
}

std::optional<AndroidRef> RecordingBridge::findClass(std::string_view className) {
  if (!step("class " + std::string(className))) return std::nullopt;
  return make(std::string(className), std::string(className));
}

std::optional<std::string> RecordingBridge::getStaticString(AndroidRef cls, std::string_view field) {
  std::string line = "get " + label(cls) + "." + std::string(field);
  if (!step(line)) return std::nullopt;
  const Entry* e = find(cls);
  // Only findClass() fills className, so an empty one marks an object or a call's result, which
  // has no static fields to read.
  if (!e || e->className.empty()) return none(line, "not a class reference");
  // Values given through setStaticString() are looked up first and so override the built-in ones.
  if (auto it = strings_.find({e->className, std::string(field)}); it != strings_.end())
    return it->second;
  if (auto value = staticStringValue(e->className, field)) return std::string(*value);
  return none(line, "no such static field");
}

std::optional<AndroidRef> RecordingBridge::getStaticObject(AndroidRef cls, std::string_view field) {
  std::string line = "get " + label(cls) + "." + std::string(field);
  if (!step(line)) return std::nullopt;
  const Entry* e = find(cls);
  if (!e || e->className.empty()) return none(line, "not a class reference");
  // Unlike getStaticString(), this accepts any field name.
  return make(std::string(field));
}

std::optional<AndroidRef> RecordingBridge::newObject(std::string_view className, const AndroidArgs& args) {
  if (!step("new " + std::string(className) + "(" + argsText(args) + ")")) return std::nullopt;
  // Without a dot rfind() gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // android.content.Intent becomes Intent and then intent.
  std::string shortName(className.substr(className.rfind('.') + 1));
  if (!shortName.empty())
    shortName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(shortName[0])));
  return make(shortName);
}

bool RecordingBridge::callStatic(AndroidRef cls, std::string_view method, const AndroidArgs& args) {
  std::string line = "static " + label(cls) + "." + std::string(method) + "(" + argsText(args) + ")";
  if (!step(line)) return false;
  const Entry* e = find(cls);
  if (!e || e->className.empty()) return failed(line, "not a class reference");
  return true;
}

std::optional<AndroidRef> RecordingBridge::callStaticObject(AndroidRef cls, std::string_view method,
                                                            const AndroidArgs& args) {
  // The call is recorded once, by callStatic(), so it counts as one step for failAtStep().
  if (!callStatic(cls, method, args)) return std::nullopt;
  return make(std::string(method));
}

bool RecordingBridge::call(AndroidRef obj, std::string_view method, const AndroidArgs& args) {
  std::string line = "call " + label(obj) + "." + std::string(method) + "(" + argsText(args) + ")";
  if (!step(line)) return false;
  if (!find(obj)) return failed(line, "the reference is not held");
  return true;
}

std::optional<AndroidRef> RecordingBridge::callObject(AndroidRef obj, std::string_view method,
                                                      const AndroidArgs& args) {
  if (!call(obj, method, args)) return std::nullopt;
  return make(std::string(method));
}

void RecordingBridge::release(AndroidRef ref) {
  // The label is read before the entry is erased; afterwards it would show as stale. Releasing a
  // null reference is recorded but gives no warning.
  calls_.push_back("release " + label(ref));
  if (ref && !live_.erase(ref.id))
    sys::emit(log_, sys::LogLevel::Warning, "Android bridge: release of a reference not held");
}

std::vector<std::string> RecordingBridge::liveRefs() const {
  std::vector<std::string> out;
  for (const auto& [id, e] : live_) out.push_back(e.label);
  return out;
}

void RecordingBridge::setStaticString(std::string className, std::string field, std::string value) {
  strings_[{std::move(className), std::move(field)}] = std::move(value);
}

}  // namespace tarn::android
