#pragma once
// The bridge to Android system objects: classes by name, static fields, new objects, static and
// instance calls, release. Every step answers whether it worked; a failed step has already been
// reported in the log, and the caller stops there (releasing what it holds).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarn {

/// A reference to an Android object or class held by the bridge; id 0 is null.
struct AndroidRef {
  std::uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const AndroidRef&) const = default;
};

/// One argument of a constructor or a method call.
using AndroidArg = std::variant<std::string, std::vector<std::string>, AndroidRef, bool, int>;
/// The arguments of a call, in order.
using AndroidArgs = std::vector<AndroidArg>;

/// The engine's Android player class and the static field holding the current activity.
inline constexpr std::string_view kAndroidPlayerClass = "tarn.engine.TarnPlayerActivity";
inline constexpr std::string_view kAndroidCurrentActivityField = "currentActivity";

/// Calls into Android system objects; main thread only, every call synchronous.
class AndroidBridge {
 public:
  virtual ~AndroidBridge() = default;
  /// A reference to the class named `className` (dotted form).
  virtual std::optional<AndroidRef> findClass(std::string_view className) = 0;
  /// The value of a static string field of a class.
  virtual std::optional<std::string> getStaticString(AndroidRef cls, std::string_view field) = 0;
  /// A reference to the object in a static field of a class.
  virtual std::optional<AndroidRef> getStaticObject(AndroidRef cls, std::string_view field) = 0;
  /// A new object of the class named `className`, made with the constructor taking `args`.
  virtual std::optional<AndroidRef> newObject(std::string_view className, const AndroidArgs& args) = 0;
  /// A static method call whose result is not wanted.
  virtual bool callStatic(AndroidRef cls, std::string_view method, const AndroidArgs& args) = 0;
  /// A static method call returning an object.
  virtual std::optional<AndroidRef> callStaticObject(AndroidRef cls, std::string_view method,
                                                     const AndroidArgs& args) = 0;
  /// An instance method call whose result is not wanted.
  virtual bool call(AndroidRef obj, std::string_view method, const AndroidArgs& args) = 0;
  /// An instance method call returning an object.
  virtual std::optional<AndroidRef> callObject(AndroidRef obj, std::string_view method,
                                               const AndroidArgs& args) = 0;
  /// Drops a reference; never fails.
  virtual void release(AndroidRef ref) = 0;
};

}  // namespace tarn
