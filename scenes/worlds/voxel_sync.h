#pragma once
// Runs that step game time faster than real time (the headless runner, tests, benchmarks)
// provide VoxelFrameSync as a service: every buffered dig edit is then finished first thing in
// the next frame, before its physics step, so it becomes visible exactly one frame later and a
// run is the same every time. Without the service the kit's workers swap results in whenever
// they are ready.
#include "platform/object.h"

namespace tarn::scenes::worlds {

struct VoxelFrameSync {};

/// Sits beside the kit's runtime and finishes its buffered edits while the service is provided.
class VoxelSyncPoint : public Component {
  TARN_COMPONENT(VoxelSyncPoint, Component)
 public:
  void LateUpdate() override;

  /// Wall seconds spent finishing edits, summed, and how many frames did (for the benchmark).
  double syncSeconds = 0;
  long long syncs = 0;

 private:
  void finish();
  bool posted_ = false;
};

}  // namespace tarn::scenes::worlds
