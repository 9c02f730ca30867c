#pragma once
// What the game asks of the device: network reachability, memory size, screen sleep and opening
// links. Implemented by the system services; quitting is the engine's (platform/scene.h).
#include <string_view>

namespace tarn {

/// How the device reaches the internet right now.
enum class Reachability { NotReachable, ViaCarrierData, ViaLocalAreaNetwork };

/// Screen sleep time-out values with a meaning of their own; any other value is seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;     ///< the screen never dims or locks
  static constexpr int SystemSetting = -2;  ///< follow the device's own setting (the default)
};

/// Network reachability; cheap enough to ask every frame.
class Network {
 public:
  virtual ~Network() = default;
  /// The current reachability of the internet.
  virtual Reachability internetReachability() const = 0;
};

/// Facts and settings of the device.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  /// Total memory of the device in MB.
  virtual int systemMemorySize() const = 0;
  /// Sets the screen sleep time-out (seconds or a SleepTimeout value).
  virtual void setSleepTimeout(int timeout) = 0;
  /// The screen sleep time-out last set.
  virtual int sleepTimeout() const = 0;
};

/// Opens an address with the system's browser or handler; never waits for it.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  /// Hands `url` to the system's handler as it is.
  virtual void openURL(std::string_view url) = 0;
};

}  // namespace tarn
