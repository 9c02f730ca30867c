#include "scenes/worlds/voxel_sync.h"

#include <chrono>

#include "engine/voxel/voxel_runtime.h"
#include "platform/services.h"

namespace tarn::scenes::worlds {

void VoxelSyncPoint::Update() {
  if (!Services::get<VoxelFrameSync>()) return;
  auto* runtime = GetComponent<VoxelRuntime>();
  if (!runtime || !runtime->state()) return;
  const auto t0 = std::chrono::steady_clock::now();
  runtime->state()->kit().flush();
  syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ++syncs;
}

}  // namespace tarn::scenes::worlds
