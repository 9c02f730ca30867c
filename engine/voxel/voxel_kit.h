#pragma once
// The digging kit without the scene: the grid, its chunk meshes and colliders, the immediate
// edit and the buffered asynchronous edit with its worker threads.
//
// Threads: every public function is for the main thread. Workers apply queued edits in the
// order they were queued (all that are waiting, as one batch, so bursts merge), remesh the
// chunks they touched and build their colliders; swap() then puts the finished meshes in place.
// A chunk touched while it is being remeshed is meshed again afterwards with the newer data, and
// a result older than what is shown is dropped, so nothing is lost and nothing goes back in time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "engine/voxel/chunk_mesher.h"
#include "engine/voxel/voxel_grid.h"

namespace tarn::voxel {

class MeshPool;

/// Builds a collider for a chunk mesh; runs on worker threads, so it must be thread-safe.
/// Not called for empty meshes. The mesh is owned by a shared pointer: what keeps reading it
/// after the call holds `mesh.shared_from_this()`.
using ColliderBuilder = std::function<std::shared_ptr<void>(const ChunkMesh&)>;

/// Called when an edit's changes are visible (true) or when it changed nothing (false).
using EditCompletion = std::function<void(bool)>;

/// A chunk whose shown mesh and collider were replaced.
struct ChunkUpdate {
  ChunkCoord chunk{};
  std::shared_ptr<const ChunkMesh> mesh;  ///< never null; may have no triangles
  std::shared_ptr<void> collider;         ///< null for an empty mesh or without a builder
};

/// Nearest triangle hit of a ray against the shown meshes.
struct MeshHit {
  Vec3 point{};
  Vec3 normal{};
  float distance = 0;
  ChunkCoord chunk{};
};

/// Kit settings.
struct KitConfig {
  GridConfig grid;
  /// Worker threads: -1 picks one fewer than the cores the process may use (1..8); 0 does all
  /// asynchronous work on the caller inside swap(), for tests.
  int workers = -1;
  std::size_t queueCapacity = 32;   ///< edits waiting to be applied; editAsync refuses beyond it
  std::size_t maxSwapsPerCall = 64; ///< chunk meshes swapped in per swap() at most
  ColliderBuilder colliderBuilder;
  /// Called on a worker each time a finished chunk waits to be swapped in; thread-safe, quick.
  /// The engine uses it to schedule a swap at the start of the next frame.
  std::function<void()> onResultReady;
};

/// The kit.
class VoxelKit {
 public:
  explicit VoxelKit(KitConfig config);
  ~VoxelKit();
  VoxelKit(const VoxelKit&) = delete;
  VoxelKit& operator=(const VoxelKit&) = delete;

  /// Replaces every sample from a distance field and a texture choice, meshes all chunks and
  /// returns when their meshes are shown. With `onWorkers` (for thread-safe field functions)
  /// the workers fill the chunks while the caller waits; the samples are the same either way.
  void fill(const std::function<float(Vec3)>& distance, const std::function<int(Vec3, float)>& texture = {},
            bool onWorkers = false);

  /// Applies an edit and remeshes the chunks it touched before returning. Edits still queued
  /// are applied first, so the order of edits is kept.
  void edit(const EditParams& edit);
  /// Queues an edit; false when the queue is full (the edit is dropped, the completion not called).
  /// The completion runs on the main thread inside swap().
  bool editAsync(const EditParams& edit, EditCompletion completion = {});

  /// Start of a frame: swaps in finished meshes and colliders (at most maxSwapsPerCall), tells
  /// the chunk listener, then runs the completions of edits that are now visible. Returns the
  /// number of chunks swapped.
  std::size_t swap();
  /// Waits until every queued edit is applied and shown (runs completions).
  void flush();
  /// True when nothing is queued, being worked on or waiting to be swapped in.
  bool idle() const;
  /// True when finished chunks wait for swap().
  bool hasResults() const;

  /// Told of every chunk whose mesh is replaced, on the main thread.
  void setChunkListener(std::function<void(const ChunkUpdate&)> listener);

  /// The shown mesh of a chunk (null before the first fill).
  std::shared_ptr<const ChunkMesh> mesh(ChunkCoord chunk) const;
  /// The shown collider of a chunk.
  std::shared_ptr<void> collider(ChunkCoord chunk) const;
  /// Nearest hit of a ray against the shown meshes.
  std::optional<MeshHit> raycast(Vec3 origin, Vec3 direction, float maxDistance) const;
  /// First crossing into the ground along a ray, against the current samples.
  std::optional<Vec3> raycastField(Vec3 origin, Vec3 direction, float maxDistance) const;
  /// Current sample at a global lattice index.
  float sample(int x, int y, int z) const;

  const GridConfig& gridConfig() const { return config_.grid; }
  int chunkCount() const { return chunkCount_; }
  ChunkCoord chunkAt(int index) const;
  int workerCount() const { return static_cast<int>(workers_.size()); }
  /// Bytes of the shown meshes, summed.
  std::size_t meshBytes() const;

 private:
  struct QueuedEdit {
    std::uint64_t seq;
    EditParams params;
    EditCompletion completion;
  };
  struct AppliedEdit {
    std::uint64_t seq;
    std::vector<int> chunks;
    EditCompletion completion;
  };
  struct Result {
    int chunk;
    std::uint64_t seq;
    std::shared_ptr<const ChunkMesh> mesh;
    std::shared_ptr<void> collider;
  };
  struct Job {
    bool queued = false, inFlight = false, again = false;
  };
  struct Shown {
    std::uint64_t seq = 0;
    std::shared_ptr<const ChunkMesh> mesh;
    std::shared_ptr<void> collider;
  };

  void workerLoop();
  // Applies a batch; the grid lock must be held exclusively.
  void applyLocked(std::deque<QueuedEdit>& batch, std::vector<AppliedEdit>& applied);
  // Queues the touched chunks for meshing and ends an "applying" section.
  void schedule(std::vector<AppliedEdit>& applied, bool keepForCompletion);
  void applyQueuedEdits();
  Result meshChunk(int chunk, ChunkMesher& mesher, MeshBlock& block) const;
  // Fills chunks of a fill in progress until none is left to take.
  void fillChunks();
  void install(Result&& result);
  void runOnCaller();
  bool workDone() const;
  void wakeWorkers(bool all);

  KitConfig config_;
  int chunkCount_ = 0;
  // Each chunk's meshes come back to it when their last holder lets go (thread-safe).
  std::shared_ptr<MeshPool> pool_;

  mutable std::shared_mutex gridMutex_;
  VoxelGrid grid_;                     // guarded by gridMutex_
  std::vector<std::uint64_t> wantSeq_; // per chunk: newest edit in its samples; guarded by gridMutex_
  // Kept between batches so that an edit allocates nothing; guarded by gridMutex_.
  std::deque<QueuedEdit> batch_;
  std::vector<ChunkCoord> touched_;

  // A fill on the workers: chunks are taken by index; the caller waits for fillLeft_ to reach 0.
  const std::function<float(Vec3)>* fillDistance_ = nullptr;
  const std::function<int(Vec3, float)>* fillTexture_ = nullptr;
  std::atomic<int> fillNext_{0};
  std::atomic<int> fillLeft_{0};

  // The main thread never waits on a worker for long: each of these is held only to push or
  // take, and workers sleep on an atomic counter rather than on a lock.
  mutable std::mutex editMutex_;  // edits_, nextSeq_
  std::deque<QueuedEdit> edits_;
  std::uint64_t nextSeq_ = 1;
  std::atomic<std::size_t> queuedEdits_{0};

  mutable std::mutex jobMutex_;  // meshQueue_, jobs_, inFlight_
  std::deque<int> meshQueue_;
  std::vector<Job> jobs_;
  int inFlight_ = 0;
  std::atomic<int> applying_{0};  // edit batches taken but not yet scheduled

  mutable std::mutex resultMutex_;  // done_, applied_, retired_
  std::deque<Result> done_;
  std::vector<AppliedEdit> applied_;
  // Meshes and colliders swapped out, freed by a worker: large frees stay off the main thread.
  std::vector<std::shared_ptr<const void>> retired_;

  std::atomic<std::uint32_t> signal_{0};
  std::atomic<bool> stopping_{false};

  // Main thread only.
  std::vector<Shown> shown_;
  std::vector<AppliedEdit> waiting_;
  std::function<void(const ChunkUpdate&)> listener_;
  ChunkMesher mainMesher_;
  std::unique_ptr<MeshBlock> mainBlock_;
  std::vector<Result> swapped_;
  std::vector<std::pair<EditCompletion, bool>> ready_;

  std::vector<std::jthread> workers_;  // last: joined before anything they use goes away
};

}  // namespace tarn::voxel
