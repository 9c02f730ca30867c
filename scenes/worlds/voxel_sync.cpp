#include "scenes/worlds/voxel_sync.h"

#include "engine/voxel/voxel_runtime.h"
#include "platform/services.h"

namespace tarn::scenes::worlds {

void VoxelSyncPoint::Update() {
  if (!Services::get<VoxelFrameSync>()) return;
  if (auto* runtime = GetComponent<VoxelRuntime>(); runtime && runtime->state()) runtime->state()->kit().flush();
}

}  // namespace tarn::scenes::worlds
