#pragma once
// The bridge on the desktop: it keeps a small model of the Android objects the game makes
// (classes, intents, URIs, the activity) and, when an intent is started, does what a desktop
// user would expect: a mail intent opens the system's mail handler, a text share goes to the
// clipboard, the Wi-Fi settings intent opens the desktop's network settings when it has them.
// Anything else fails the step the way a device without a matching application would.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/android.h"
#include "platform/system.h"
#include "services/system/log_sink.h"
#include "services/system/process_starter.h"

namespace tarn::android {

/// Desktop stand-in for the Android bridge; main thread only.
class DesktopBridge : public AndroidBridge {
 public:
  /// `preferWayland`: try wl-copy first (set when WAYLAND_DISPLAY is).
  DesktopBridge(UrlOpener& opener, sys::ProcessStarter& starter, sys::LogSink log,
                bool preferWayland);
  /// As above, reading WAYLAND_DISPLAY from the environment.
  DesktopBridge(UrlOpener& opener, sys::ProcessStarter& starter, sys::LogSink log);
  ~DesktopBridge() override;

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

  /// The last message for the player (after a share), empty until there is one.
  const std::string& lastNotice() const { return notice_; }
  /// How many notices were given so far, so that the UI can tell a new one.
  std::size_t noticeCount() const { return notices_; }
  /// References handed out and not yet released.
  std::size_t liveRefs() const { return refs_.size(); }

  struct Object;  // the modelled Android object behind a reference

 private:
  std::optional<AndroidRef> invoke(AndroidRef target, bool isStatic, std::string_view method,
                                   const AndroidArgs& args, bool wantsResult);
  std::optional<AndroidRef> add(std::shared_ptr<Object> object);
  std::shared_ptr<Object> lookup(AndroidRef ref) const;
  bool fail(std::string_view what, std::string_view why);  // logs the failed step
  std::nullopt_t none(std::string_view what, std::string_view why);  // the same, as no result
  bool startActivity(const Object& intent);
  bool sendMail(const Object& intent);
  bool shareText(const std::string& text);
  bool openWifiSettings();
  void notify(std::string text);

  UrlOpener& opener_;
  sys::ProcessStarter& starter_;
  sys::LogSink log_;
  bool preferWayland_;
  std::map<std::uint32_t, std::shared_ptr<Object>> refs_;
  std::uint32_t nextId_ = 1;
  std::string notice_;
  std::size_t notices_ = 0;
};

}  // namespace tarn::android
