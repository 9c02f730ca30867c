#pragma once
// Engine side of the VoxelRuntime component: the kit, the chunk objects it feeds, and the swap
// scheduled through the main-thread queue, which the frame drains first.
#include <atomic>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/voxel/voxel_kit.h"
#include "platform/voxel.h"

namespace tarn::voxel {

/// The state behind one VoxelRuntime.
class RuntimeState {
 public:
  RuntimeState(VoxelRuntime& owner, Engine* engine);
  ~RuntimeState();

  VoxelKit& kit() { return *kit_; }
  /// The chunk objects, in the kit's chunk order.
  const std::vector<Ref<GameObject>>& chunkObjects() const { return chunks_; }
  /// Swaps finished chunks in now; runs from the main-thread queue.
  void swapNow();
  /// Asks for a swap at the start of the next frame (any thread).
  void requestSwap();
  /// World position to the kit's space.
  Vec3 toKit(Vec3 world) const;

 private:
  void apply(const ChunkUpdate& update);
  VoxelRuntime& owner_;
  Engine* engine_;
  Ref<VoxelRuntime> self_;
  std::vector<Ref<GameObject>> chunks_;
  std::atomic<bool> swapPosted_{false};
  std::unique_ptr<VoxelKit> kit_;  // last: its workers stop before the rest goes
};

}  // namespace tarn::voxel
