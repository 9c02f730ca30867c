#pragma once
// Network reachability from the machine's own interfaces, with an override from the settings.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace tarn::sys {

/// What one network interface looks like right now.
struct InterfaceInfo {
  std::string name;
  bool up = false;
  bool running = false;
  bool loopback = false;
  bool hasRoutableAddress = false;  ///< an IPv4 or IPv6 address that is not loopback or link-local
};

/// The machine's interfaces (getifaddrs), one entry per interface name.
std::vector<InterfaceInfo> listInterfaces();

/// Whether an interface name is a mobile-data link (wwan*, rmnet*, ppp*, ...).
bool isCarrierInterface(std::string_view name);

/// Reachability from a list of interfaces: a usable local network wins over carrier data.
Reachability classifyInterfaces(const std::vector<InterfaceInfo>& interfaces);

/// The game's view of the network: the real look, cached briefly so that asking every frame is
/// cheap, unless an override is set.
class NetworkMonitor : public Network {
 public:
  using Probe = std::function<std::vector<InterfaceInfo>()>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit NetworkMonitor(Probe probe = listInterfaces,
                          Clock clock = [] { return std::chrono::steady_clock::now(); },
                          std::chrono::milliseconds maxAge = std::chrono::milliseconds(1500));

  Reachability internetReachability() const override;
  /// Replaces the real look (--offline, --online); nullopt goes back to it.
  void setOverride(std::optional<Reachability> value);
  /// The override in force, if any.
  std::optional<Reachability> overrideValue() const;
  /// The real look, ignoring the override.
  Reachability measured() const;

 private:
  Probe probe_;
  Clock clock_;
  std::chrono::milliseconds maxAge_;
  mutable std::mutex mutex_;
  std::optional<Reachability> override_;
  mutable std::optional<std::chrono::steady_clock::time_point> lookedAt_;
  mutable Reachability cached_ = Reachability::NotReachable;
};

}  // namespace tarn::sys
