#pragma once
// Recording stand-ins for the platform services a scene reaches: the network, analytics and the
// URL opener.
#include <string>
#include <string_view>
#include <vector>

#include "platform/analytics.h"
#include "platform/system.h"

namespace tarn::test {

/// Reports the reachability a test sets (the local network unless told otherwise).
struct FakeNetwork : Network {
  Reachability reach = Reachability::ViaLocalAreaNetwork;
  Reachability internetReachability() const override { return reach; }
};

/// Keeps every logged event name, in order.
struct RecordingAnalytics : Analytics {
  std::vector<std::string> events;
  void logEvent(std::string_view name) override { events.emplace_back(name); }
};

/// Keeps every opened URL, in order, and opens nothing.
struct RecordingUrlOpener : UrlOpener {
  std::vector<std::string> urls;
  void openURL(std::string_view url) override { urls.emplace_back(url); }
};

}  // namespace tarn::test
