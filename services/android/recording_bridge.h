#pragma once
// A bridge that carries out nothing and records every call as one readable line, in order:
//   class android.content.Intent
//   get android.content.Intent.ACTION_SEND
//   new android.content.Intent("android.intent.action.SENDTO")
//   static android.net.Uri.parse("mailto:")
//   call intent.setData(parse)
//   release intent
// References are shown by label: a class by its name, a static object by its field name, a new
// object by its class's short name with a lower-case first letter, a call's result by the
// method's name; a second label of the same text gets "#2", and so on.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/android.h"
#include "services/system/log_sink.h"

namespace tarn::android {

/// The tests' bridge: records, answers with fresh references, and fails on request.
class RecordingBridge : public AndroidBridge {
 public:
  explicit RecordingBridge(sys::LogSink log = {});

  std::optional<AndroidRef> findClass(std::string_view className) override;
  std::optional<std::string> getStaticString(AndroidRef cls, std::string_view field) override;
  std::optional<AndroidRef> getStaticObject(AndroidRef cls, std::string_view field) override;
  std::optional<AndroidRef> newObject(std::string_view className, const AndroidArgs& args) override;
  bool callStatic(AndroidRef cls, std::string_view method, const AndroidArgs& args) override;
  std::optional<AndroidRef> callStaticObject(AndroidRef cls, std::string_view method,
                                             const AndroidArgs& args) override;
  bool call(AndroidRef obj, std::string_view method, const AndroidArgs& args) override;
  std::optional<AndroidRef> callObject(AndroidRef obj, std::string_view method,
                                       const AndroidArgs& args) override;
  void release(AndroidRef ref) override;

  /// Makes the `step`-th call (1-based, counting every recorded line) fail; 0 fails none.
  /// A release is recorded and counted but never fails.
  void failAtStep(std::size_t step) { failAt_ = step; }
  /// Every call so far, one line each.
  const std::vector<std::string>& calls() const { return calls_; }
  /// Labels of the references handed out and not yet released, oldest first.
  std::vector<std::string> liveRefs() const;
  /// Gives a static string field a value (the Android ones are known already).
  void setStaticString(std::string className, std::string field, std::string value);

 private:
  struct Entry {
    std::string label;
    std::string className;  // for class references
  };
  bool step(std::string line);  // records; false when this step fails
  bool failed(const std::string& line, std::string_view why);  // logs the failed step
  std::nullopt_t none(const std::string& line, std::string_view why);
  AndroidRef make(std::string label, std::string className = {});
  std::string label(AndroidRef ref) const;
  const Entry* find(AndroidRef ref) const;
  std::string argsText(const AndroidArgs& args) const;

  sys::LogSink log_;
  std::vector<std::string> calls_;
  std::map<std::uint32_t, Entry> live_;
  std::map<std::string, int> labelUses_;
  std::map<std::pair<std::string, std::string>, std::string> strings_;
  std::uint32_t nextId_ = 1;
  std::size_t failAt_ = 0;
};

}  // namespace tarn::android
