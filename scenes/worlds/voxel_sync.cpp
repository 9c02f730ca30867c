#include "scenes/worlds/voxel_sync.h"

#include <chrono>

#include "engine/core/engine.h"
#include "engine/voxel/voxel_runtime.h"
#include "platform/services.h"

namespace tarn::scenes::worlds {

void VoxelSyncPoint::LateUpdate() {
  // After the frame's edits; the queue runs first in the next frame, ahead of its physics step.
  if (posted_ || !Services::get<VoxelFrameSync>()) return;
  Engine* engine = Engine::current();
  if (!engine) return;
  posted_ = true;
  engine->post([self = Ref<VoxelSyncPoint>(this)] {
    if (VoxelSyncPoint* s = self.get()) s->finish();
  });
}

void VoxelSyncPoint::finish() {
  posted_ = false;
  auto* runtime = GetComponent<VoxelRuntime>();
  if (!runtime || !runtime->state()) return;
  const auto t0 = std::chrono::steady_clock::now();
  runtime->state()->kit().flush();
  syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ++syncs;
}

}  // namespace tarn::scenes::worlds
