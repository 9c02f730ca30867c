#include "services/android/desktop_bridge.h"

#include <array>
#include <cstdlib>

#include "services/android/android_names.h"
#include "services/android/bridge_text.h"

namespace tarn::android {

// One type serves all kinds, and kind tells which fields count. Several references can share one
// object, so a change made through one shows through the others.
struct DesktopBridge::Object {
  enum class Kind { Class, Intent, Uri, Activity };
  Kind kind = Kind::Class;
  std::string name;  // a class's name, a URI's text
  // Intent fields
  std::string action, data, type;
  // Kept in call order with duplicates; extra() decides which one counts.
  std::vector<std::pair<std::string, AndroidArg>> extras;
  std::shared_ptr<Object> target;  // the intent a chooser offers

  // Searches from the back, so the last putExtra for a key wins. The pointer is into extras and is
  // invalid once another extra is added.
  const AndroidArg* extra(std::string_view key) const {
    for (auto it = extras.rbegin(); it != extras.rend(); ++it)
      if (it->first == key) return &it->second;
    return nullptr;
  }
  std::string typeName() const {
    switch (kind) {
      case Kind::Class: return name;
      case Kind::Intent: return std::string(kIntentClass);
      case Kind::Uri: return std::string(kUriClass);
      case Kind::Activity: return "android.app.Activity";
    }
    return {};
  }
};

namespace {

using Object = DesktopBridge::Object;

std::shared_ptr<Object> makeObject(Object::Kind kind, std::string name = {}) {
  auto o = std::make_shared<Object>();
  o->kind = kind;
  o->name = std::move(name);
  return o;
}

// Gives null both for a missing argument and for one of another type, so callers need a single
// test. The pointer is into args and must not outlive it.
template <class T>
const T* argAt(const AndroidArgs& args, std::size_t i) {
  return i < args.size() ? std::get_if<T>(&args[i]) : nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes only a '%' followed by two hex digits: "%40" is 4 * 16 + 0 = 64, an '@'. Anything else,
// such as a '%' at the end of the text, is kept as it stands.
std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi = -1, lo = -1;
    if (text[i] == '%' && i + 2 < text.size() && (hi = hexValue(text[i + 1])) >= 0 &&
        (lo = hexValue(text[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An extra given as one string or as a string array.
std::vector<std::string> stringsOf(const AndroidArg* value) {
  if (!value) return {};
  if (auto s = std::get_if<std::string>(value)) return {*s};
  if (auto list = std::get_if<std::vector<std::string>>(value)) return *list;
  return {};
}

// Unlike stringsOf, this does not accept a string array: that counts as no text, just like a
// missing extra.
std::string stringOf(const AndroidArg* value) {
  auto s = value ? std::get_if<std::string>(value) : nullptr;
  return s ? *s : std::string{};
}

}  // namespace

DesktopBridge::DesktopBridge(UrlOpener& opener, sys::ProcessStarter& starter, sys::LogSink log,
                             bool preferWayland)
    : opener_(opener), starter_(starter), log_(std::move(log)), preferWayland_(preferWayland) {}

// Only the presence of the variable counts, so one set to an empty value also prefers Wayland.
DesktopBridge::DesktopBridge(UrlOpener& opener, sys::ProcessStarter& starter, sys::LogSink log)
    : DesktopBridge(opener, starter, std::move(log), std::getenv("WAYLAND_DISPLAY") != nullptr) {}

DesktopBridge::~DesktopBridge() = default;

// Logs the refusal and returns false, so that a bool method can log and leave in one statement.
bool DesktopBridge::fail(std::string_view what, std::string_view why) {
  sys::emit(log_, sys::LogLevel::Error,
            "Android bridge: " + std::string(what) + " failed: " + std::string(why));
  return false;
}

// The counterpart of fail for methods that return an optional.
std::nullopt_t DesktopBridge::none(std::string_view what, std::string_view why) {
  fail(what, why);
  return std::nullopt;
}

// Each call takes a new id, even for an object already held, so every reference needs its own
// release.
std::optional<AndroidRef> DesktopBridge::add(std::shared_ptr<Object> object) {
  AndroidRef ref{nextId_++};
  refs_[ref.id] = std::move(object);
  return ref;
}

// Returns shared ownership, so the object outlives a release of its reference while the caller is
// still using it.
std::shared_ptr<Object> DesktopBridge::lookup(AndroidRef ref) const {
  auto it = refs_.find(ref.id);
  return it == refs_.end() ? nullptr : it->second;
}

// The counter rises even when the text is the same as before, so a repeated notice can be told
// from an old one.
void DesktopBridge::notify(std::string text) {
  notice_ = std::move(text);
  ++notices_;
}

// Each successful call makes a new class object with its own reference, even for a name found
// before.
std::optional<AndroidRef> DesktopBridge::findClass(std::string_view className) {
  for (std::string_view known : {kIntentClass, kUriClass, kSettingsClass, kAndroidPlayerClass})
    if (className == known) return add(makeObject(Object::Kind::Class, std::string(className)));
  fail("class " + std::string(className), "no such class on the desktop");
  return std::nullopt;
}

std::optional<std::string> DesktopBridge::getStaticString(AndroidRef cls, std::string_view field) {
  auto c = lookup(cls);
  std::string what = "static field " + std::string(field);
  if (!c || c->kind != Object::Kind::Class) return none(what, "not a class reference");
  if (auto value = staticStringValue(c->name, field)) return std::string(*value);
  fail(c->name + "." + std::string(field), "no such static string field");
  return std::nullopt;
}

std::optional<AndroidRef> DesktopBridge::getStaticObject(AndroidRef cls, std::string_view field) {
  auto c = lookup(cls);
  std::string what = "static field " + std::string(field);
  if (!c || c->kind != Object::Kind::Class) return none(what, "not a class reference");
  if (c->name == kAndroidPlayerClass && field == kAndroidCurrentActivityField)
    return add(makeObject(Object::Kind::Activity));
  fail(c->name + "." + std::string(field), "no such static object field");
  return std::nullopt;
}

// An intent can be made empty or with its action as the one string argument; other argument lists
// are refused before any reference is created.
std::optional<AndroidRef> DesktopBridge::newObject(std::string_view className, const AndroidArgs& args) {
  std::string what = "new " + std::string(className);
  if (className != kIntentClass) return none(what, "cannot make this class on the desktop");
  auto intent = makeObject(Object::Kind::Intent);
  if (args.size() == 1 && argAt<std::string>(args, 0)) {
    intent->action = *argAt<std::string>(args, 0);
  } else if (!args.empty()) {
    return none(what, "no constructor takes these arguments");
  }
  return add(std::move(intent));
}

bool DesktopBridge::callStatic(AndroidRef cls, std::string_view method, const AndroidArgs& args) {
  return invoke(cls, true, method, args, false).has_value();
}

std::optional<AndroidRef> DesktopBridge::callStaticObject(AndroidRef cls, std::string_view method,
                                                          const AndroidArgs& args) {
  return invoke(cls, true, method, args, true);
}

bool DesktopBridge::call(AndroidRef obj, std::string_view method, const AndroidArgs& args) {
  return invoke(obj, false, method, args, false).has_value();
}

std::optional<AndroidRef> DesktopBridge::callObject(AndroidRef obj, std::string_view method,
                                                    const AndroidArgs& args) {
  return invoke(obj, false, method, args, true);
}

// An empty reference is ignored. Releasing the same reference twice finds no entry the second time
// and logs a warning.
void DesktopBridge::release(AndroidRef ref) {
  if (ref && !refs_.erase(ref.id))
    sys::emit(log_, sys::LogLevel::Warning, "Android bridge: release of a reference not held");
}

// An engaged result means the call succeeded, which is all that callStatic and call look at.
// Without wantsResult it holds an empty reference and refs_ gets no new entry, so such a caller
// has nothing to release.
std::optional<AndroidRef> DesktopBridge::invoke(AndroidRef target, bool isStatic, std::string_view method,
                                                const AndroidArgs& args, bool wantsResult) {
  auto self = lookup(target);
  std::string what = (isStatic ? "static " : "call ") + (self ? self->typeName() : std::string("?")) +
                     "." + std::string(method);
  if (!self) return none(what, "the reference is not held");
  // Gives null for an argument that is missing, not a reference, or no longer held, so the checks
  // below treat all three alike.
  auto refArg = [&](std::size_t i) -> std::shared_ptr<Object> {
    auto r = argAt<AndroidRef>(args, i);
    return r ? lookup(*r) : nullptr;
  };
  auto noMethod = [&] { return none(what, "no such method for these arguments"); };
  // Intent setters hand back the intent itself, as on the device.
  auto itself = [&]() -> std::optional<AndroidRef> {
    // The result is a second reference to the same intent; releasing it leaves the caller's first
    // one usable.
    return wantsResult ? add(self) : std::optional<AndroidRef>(AndroidRef{});
  };

  if (isStatic) {
    if (self->kind != Object::Kind::Class) return none(what, "not a class reference");
    if (self->name == kUriClass && method == "parse" && args.size() == 1) {
      auto text = argAt<std::string>(args, 0);
      if (!text) return noMethod();
      auto uri = makeObject(Object::Kind::Uri, *text);
      return wantsResult ? add(std::move(uri)) : std::optional<AndroidRef>(AndroidRef{});
    }
    if (self->name == kIntentClass && method == "createChooser" && args.size() == 2) {
      auto inner = refArg(0);
      auto title = argAt<std::string>(args, 1);
      if (!inner || inner->kind != Object::Kind::Intent || !title) return noMethod();
      auto chooser = makeObject(Object::Kind::Intent);
      chooser->action = std::string(kActionChooser);
      // The chooser shares ownership of the intent, so the caller may release its own reference to
      // it before starting the chooser.
      chooser->target = inner;
      chooser->extras.emplace_back(std::string(kExtraTitle), *title);
      return wantsResult ? add(std::move(chooser)) : std::optional<AndroidRef>(AndroidRef{});
    }
    return noMethod();
  }

  if (self->kind == Object::Kind::Intent) {
    if ((method == "setAction" || method == "setType") && args.size() == 1) {
      auto text = argAt<std::string>(args, 0);
      if (!text) return noMethod();
      (method == "setAction" ? self->action : self->type) = *text;
      return itself();
    }
    if (method == "setData" && args.size() == 1) {
      auto uri = refArg(0);
      if (!uri || uri->kind != Object::Kind::Uri) return noMethod();
      // Copies the text, so the URI may be released straight after this call.
      self->data = uri->name;
      return itself();
    }
    if (method == "putExtra" && args.size() == 2) {
      auto key = argAt<std::string>(args, 0);
      // A reference is refused as an extra: it would be stored as a bare id, which could be
      // released before the intent is started.
      if (!key || std::holds_alternative<AndroidRef>(args[1])) return noMethod();
      self->extras.emplace_back(*key, args[1]);
      return itself();
    }
    return noMethod();
  }

  if (self->kind == Object::Kind::Activity && method == "startActivity" && args.size() == 1) {
    auto intent = refArg(0);
    if (!intent || intent->kind != Object::Kind::Intent) return noMethod();
    // The reason has already been logged by startActivity, so it is not logged again here.
    if (!startActivity(*intent)) return std::nullopt;
    return AndroidRef{};
  }
  // Reached also by instance calls on a class or URI object, which have no methods here.
  return noMethod();
}

// Returns false only when nothing here handles the intent. Once sendMail, shareText or
// openWifiSettings takes over, the call counts as a success.
bool DesktopBridge::startActivity(const Object& started) {
  const Object* intent = &started;
  if (intent->action == kActionChooser) {
    // The desktop has one way to take each kind of intent, so the chooser is skipped.
    if (!intent->target) return fail("startActivity", "the chooser has no intent");
    // Only one level is unwrapped. The started chooser keeps the inner intent alive, so the raw
    // pointer is good for this call.
    intent = intent->target.get();
  }
  // The prefix test comes first because sendMail cuts off seven characters, the length of
  // "mailto:", without checking them.
  if (intent->action == kActionSendTo && intent->data.starts_with("mailto:")) return sendMail(*intent);
  if (intent->action == kActionSend) {
    const AndroidArg* text = intent->extra(kExtraText);
    if (text && std::holds_alternative<std::string>(*text)) return shareText(std::get<std::string>(*text));
    return fail("startActivity", "nothing on the desktop shares this content");
  }
  if (intent->action == kActionWifiSettings) return openWifiSettings();
  return fail("startActivity",
              "no desktop application handles the action " + quoted(intent->action) +
                  (intent->data.empty() ? std::string{} : " for " + quoted(intent->data)));
}

bool DesktopBridge::sendMail(const Object& intent) {
  MailDraft draft;
  // Addresses already in the URI come first, then the recipients extra.
  std::string_view address = std::string_view(intent.data).substr(7);
  // Without a '?' find returns npos and the whole rest is kept as addresses.
  address = address.substr(0, address.find('?'));
  while (!address.empty()) {
    auto comma = address.find(',');
    // Splits at commas before decoding, so an encoded comma stays within its address. From
    // "a%40b,,c@d" come "a@b" and "c@d"; the empty part between is skipped.
    if (auto part = percentDecode(address.substr(0, comma)); !part.empty()) draft.to.push_back(part);
    if (comma == std::string_view::npos) break;
    address.remove_prefix(comma + 1);
  }
  for (auto& a : stringsOf(intent.extra(kExtraEmail))) draft.to.push_back(a);
  draft.cc = stringsOf(intent.extra(kExtraCc));
  draft.bcc = stringsOf(intent.extra(kExtraBcc));
  draft.subject = stringOf(intent.extra(kExtraSubject));
  draft.body = stringOf(intent.extra(kExtraText));
  sys::emit(log_, sys::LogLevel::Info, "Mail: handing the feedback mail to the system's mail handler");
  // mailtoAddress encodes the draft afresh, which is why the addresses were decoded above.
  opener_.openURL(mailtoAddress(draft));
  return true;
}

bool DesktopBridge::shareText(const std::string& text) {
  const std::vector<std::string> wlCopy{"wl-copy"};
  std::vector<std::vector<std::string>> tools;
  if (preferWayland_) tools.push_back(wlCopy);
  tools.push_back({"xclip", "-selection", "clipboard"});
  tools.push_back({"xsel", "--clipboard", "--input"});
  if (!preferWayland_) tools.push_back(wlCopy);
  for (const auto& tool : tools) {
    if (!starter_.onPath(tool[0])) continue;
    auto result = starter_.start(tool, text);
    if (result.started) {
      sys::emit(log_, sys::LogLevel::Info | sys::LogLevel::Notice, "Share: share text handed to " + tool[0] + " for the clipboard");
      notify("Share text copied to the clipboard");
    } else {
      sys::emit(log_, sys::LogLevel::Warning | sys::LogLevel::Notice, "Share: cannot start " + tool[0] + ": " + result.error);
      notify("Could not copy the share text to the clipboard");
    }
    return true;
  }
  sys::emit(log_, sys::LogLevel::Warning | sys::LogLevel::Notice,
            "Share: no clipboard tool (wl-copy, xclip or xsel) is installed; the share text was not copied");
  notify("Could not copy the share text to the clipboard");
  return true;
}

bool DesktopBridge::openWifiSettings() {
  const std::array<std::vector<std::string>, 2> candidates{{
      {"gnome-control-center", "wifi"},
      {"nm-connection-editor"},
  }};
  for (const auto& argv : candidates) {
    if (!starter_.onPath(argv[0])) continue;
    auto result = starter_.start(argv);
    if (!result.started)
      sys::emit(log_, sys::LogLevel::Warning | sys::LogLevel::Notice, "Wi-Fi settings: cannot start " + argv[0] + ": " + result.error);
    return true;
  }
  sys::emit(log_, sys::LogLevel::Warning | sys::LogLevel::Notice,
            "Wi-Fi settings: no network settings application is installed "
            "(looked for gnome-control-center and nm-connection-editor)");
  return true;
}

}  // namespace tarn::android
