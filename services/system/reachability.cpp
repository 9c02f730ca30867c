/*
 * Reduces the machine's network interfaces to one answer: a local network, carrier data or
 * nothing. The probe folds getifaddrs records into one entry per interface name, and the
 * classifier drops entries that are down, idle, loopback or without a routable address.
 * NetworkMonitor gives the override when one is set, otherwise the last classification until it is
 * maxAge_ old. One mutex guards the override and the cache.
 */
#include "services/system/reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace tarn::sys {
namespace {

bool routable(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    auto ip = ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr);
    bool loop = (ip >> 24) == 127;
    bool linkLocal = (ip >> 16) == 0xA9FE;  // 169.254/16: self-assigned, no network behind it
    return ip != 0 && !loop && !linkLocal;
  }
  if (addr->sa_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    // fe80::/10 exists on every link that is merely up; it reaches nothing beyond it.
    return !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_UNSPECIFIED(&a);
  }
  return false;
}

}  // namespace

std::vector<InterfaceInfo> listInterfaces() {
  std::vector<InterfaceInfo> out;
  ifaddrs* raw = nullptr;
  if (::getifaddrs(&raw) != 0) return out;
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);
  // An interface appears once per address, so flags are OR-ed into the entry of that name and one
  // routable address is enough. ifa_addr may be null.
  for (const ifaddrs* it = raw; it; it = it->ifa_next) {
    if (!it->ifa_name) continue;
    auto found = std::find_if(out.begin(), out.end(),
                              [&](const InterfaceInfo& i) { return i.name == it->ifa_name; });
    if (found == out.end()) {
      out.push_back({it->ifa_name});
      found = out.end() - 1;
    }
    found->up = found->up || (it->ifa_flags & IFF_UP);
    found->running = found->running || (it->ifa_flags & IFF_RUNNING);
    found->loopback = found->loopback || (it->ifa_flags & IFF_LOOPBACK);
    if (it->ifa_addr && routable(it->ifa_addr)) found->hasRoutableAddress = true;
  }
  return out;
}

bool isCarrierInterface(std::string_view name) {
  for (std::string_view prefix : {"wwan", "wwp", "rmnet", "ppp", "ccmni"})
    if (name.starts_with(prefix)) return true;
  return false;
}

Reachability classifyInterfaces(const std::vector<InterfaceInfo>& interfaces) {
  bool carrier = false;
  for (const auto& i : interfaces) {
    if (!i.up || !i.running || i.loopback || !i.hasRoutableAddress) continue;
    // One usable non-carrier interface settles the answer, so list order does not matter.
    if (!isCarrierInterface(i.name)) return Reachability::ViaLocalAreaNetwork;
    carrier = true;
  }
  return carrier ? Reachability::ViaCarrierData : Reachability::NotReachable;
}

NetworkMonitor::NetworkMonitor(Probe probe, Clock clock, std::chrono::milliseconds maxAge)
    : probe_(std::move(probe)), clock_(std::move(clock)), maxAge_(maxAge) {}

Reachability NetworkMonitor::internetReachability() const {
  {
    // The lock must end before measured(), which takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    if (override_) return *override_;
  }
  return measured();
}

void NetworkMonitor::setOverride(std::optional<Reachability> value) {
  std::lock_guard lock(mutex_);
  override_ = value;
}

std::optional<Reachability> NetworkMonitor::overrideValue() const {
  std::lock_guard lock(mutex_);
  return override_;
}

Reachability NetworkMonitor::measured() const {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  // With maxAge_ at 1500 ms, a look at 0 ms still serves 1499 ms and is renewed at 1500 ms. The
  // probe runs under the lock, so it must not call back into this monitor.
  if (!lookedAt_ || now - *lookedAt_ >= maxAge_) {
    cached_ = classifyInterfaces(probe_());
    lookedAt_ = now;
  }
  return cached_;
}

}  // namespace tarn::sys
