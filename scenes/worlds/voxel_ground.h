#pragma once
// The digging kit's runtime in a play scene: the kit over a region of the world, its chunks as
// scene objects named "Chunk_x_y_z" (children of the runtime's object) with triangle-mesh
// colliders and meshes, kept up to date at the start of every frame's updates. Stands in until
// the voxel layer ships its own runtime component; the player finds it by type.
#include <functional>
#include <memory>
#include <vector>

#include "engine/voxel/voxel_kit.h"
#include "play/dig_kit.h"

namespace tarn::scenes::worlds {

/// Provided (as a service) by runs that step game time faster than real time (the headless
/// runner, tests, benchmarks): every buffered edit is then finished before the next frame's
/// updates, so it becomes visible exactly one frame later and a run is the same every time.
struct VoxelFrameSync {};

class VoxelGround : public game::DigKitRuntime {
  TARN_COMPONENT(VoxelGround, game::DigKitRuntime)
 public:
  /// Makes the kit over `grid` (in this object's space), fills it from `field` and creates the
  /// chunk objects with their first meshes. `workers` as in voxel::KitConfig.
  void setUp(const voxel::GridConfig& grid, const std::function<float(Vec3)>& field, int workers = -1,
             std::size_t queueCapacity = 32);

  void Update() override;
  void edit(const game::DigEdit& e) override;
  bool editAsync(const game::DigEdit& e) override;

  voxel::VoxelKit* kit() const { return kit_.get(); }
  /// Buffered edits handed to the kit, and those it refused.
  long long editsQueued() const { return queued_; }
  long long editsRefused() const { return refused_; }
  long long editsImmediate() const { return immediate_; }

 private:
  voxel::EditParams params(const game::DigEdit& e) const;
  void apply(const voxel::ChunkUpdate& u);

  std::unique_ptr<voxel::VoxelKit> kit_;
  std::vector<ObjRef> chunks_;
  long long queued_ = 0, refused_ = 0, immediate_ = 0;
};

}  // namespace tarn::scenes::worlds
