#pragma once
// The analytics service as the game sees it.
#include <string_view>

namespace tarn {

/// Records named events; reports nothing back.
class Analytics {
 public:
  virtual ~Analytics() = default;
  /// Logs one event without parameters.
  virtual void logEvent(std::string_view name) = 0;
};

}  // namespace tarn
