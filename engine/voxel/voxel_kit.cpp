#include "engine/voxel/voxel_kit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tarn::voxel {
namespace {

// The cores this thread may run on: under taskset or a container's CPU set that is fewer than
// the machine has, and more workers than cores only take turns with the main thread.
int usableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

int pickWorkers(int requested) {
  if (requested >= 0) return requested;
  return std::clamp(usableCores() - 1, 1, 8);
}

// Möller-Trumbore; returns the ray parameter of a front or back hit.
std::optional<float> rayTriangle(Vec3 o, Vec3 d, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 e1 = b - a, e2 = c - a;
  const Vec3 p = cross(d, e2);
  const float det = dot(e1, p);
  // A determinant near zero means the ray runs parallel to the triangle's plane or the triangle
  // has no area; dividing by it would give useless values.
  if (std::fabs(det) < 1e-12f) return std::nullopt;
  const float inv = 1.0f / det;
  const Vec3 s = o - a;
  const float u = dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return std::nullopt;
  const Vec3 q = cross(s, e1);
  const float v = dot(d, q) * inv;
  if (v < 0.0f || u + v > 1.0f) return std::nullopt;
  const float t = dot(e2, q) * inv;
  if (t < 0.0f) return std::nullopt;
  return t;
}

// Slab test: each axis narrows the stretch [t0, t1] in which the ray is inside the box, and an
// empty stretch is a miss. With x from 0 to 4, origin x -2 and direction x 1, the stretch is 2 to
// 6, so maxT 1 misses. An origin inside the box passes because t0 starts at 0.
bool rayBox(Vec3 o, Vec3 d, Vec3 lo, Vec3 hi, float maxT) {
  float t0 = 0.0f, t1 = maxT;
  const float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
  const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // A ray that does not move along this axis cannot be divided by its direction; it misses if it
    // starts outside the slab, otherwise the axis sets no limit.
    if (std::fabs(dd[a]) < 1e-12f) {
      if (oo[a] < l[a] || oo[a] > h[a]) return false;
      continue;
    }
    float ta = (l[a] - oo[a]) / dd[a], tb = (h[a] - oo[a]) / dd[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// A chunk remeshed edit after edit fills the arrays of one of its earlier meshes again instead of
// fresh memory: no allocation, no new pages. Two spares a chunk cover the mesh being shown, the
// one being built and one still held by a reader.
class MeshPool {
 public:
  explicit MeshPool(int chunks) : free_(static_cast<std::size_t>(chunks)) {}

  std::unique_ptr<ChunkMesh> take(int chunk) {
    {
      std::lock_guard l(mu_);
      auto& list = free_[static_cast<std::size_t>(chunk)];
      if (!list.empty()) {
        std::unique_ptr<ChunkMesh> m = std::move(list.back());
        list.pop_back();
        return m;
      }
    }
    return std::make_unique<ChunkMesh>();
  }
  void give(int chunk, ChunkMesh* mesh) {
    std::unique_ptr<ChunkMesh> m(mesh);
    std::lock_guard l(mu_);
    auto& list = free_[static_cast<std::size_t>(chunk)];
    if (list.size() < kSpares) list.push_back(std::move(m));
  }

 private:
  static constexpr std::size_t kSpares = 2;
  std::mutex mu_;
  std::vector<std::vector<std::unique_ptr<ChunkMesh>>> free_;
};

VoxelKit::VoxelKit(KitConfig config)
    : config_(std::move(config)), grid_(config_.grid), mainBlock_(std::make_unique<MeshBlock>()) {
  config_.grid = grid_.config();
  config_.queueCapacity = std::max<std::size_t>(config_.queueCapacity, 1);
  config_.maxSwapsPerCall = std::max<std::size_t>(config_.maxSwapsPerCall, 1);
  chunkCount_ = grid_.chunkCount();
  pool_ = std::make_shared<MeshPool>(chunkCount_);
  fillNext_ = chunkCount_;  // no fill in progress
  wantSeq_.assign(static_cast<std::size_t>(chunkCount_), 0);
  jobs_.assign(static_cast<std::size_t>(chunkCount_), Job{});
  shown_.assign(static_cast<std::size_t>(chunkCount_), Shown{});
  const int n = pickWorkers(config_.workers);
  workers_.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
}

VoxelKit::~VoxelKit() {
  // Set before the counter moves, so a worker woken by the change already sees it and returns.
  stopping_ = true;
  wakeWorkers(true);
  // The jthreads join as the vector goes; unfinished edits' completions are not called.
}

ChunkCoord VoxelKit::chunkAt(int index) const { return grid_.chunkAt(index); }

void VoxelKit::wakeWorkers(bool all) {
  // The counter must change, not just be notified: a worker about to sleep waits on the value it
  // read earlier, and a new value makes that wait return at once.
  signal_.fetch_add(1);
  if (all) {
    signal_.notify_all();
  } else {
    signal_.notify_one();
  }
}

void VoxelKit::fill(const std::function<float(Vec3)>& distance, const std::function<int(Vec3, float)>& texture,
                    bool onWorkers) {
  onWorkers = onWorkers && !workers_.empty();
  // Idle workers wait for nothing but this fill: none of them is waiting on the grid's lock.
  if (onWorkers) flush();
  std::vector<AppliedEdit> all(1);
  {
    std::unique_lock grid(gridMutex_);
    applying_.fetch_add(1);
    if (onWorkers) {
      fillDistance_ = &distance;
      fillTexture_ = &texture;
      fillLeft_ = chunkCount_;
      fillNext_ = 0;
      wakeWorkers(true);
      for (int left = fillLeft_.load(); left > 0; left = fillLeft_.load()) fillLeft_.wait(left);
      fillDistance_ = nullptr;
      fillTexture_ = nullptr;
    } else {
      grid_.fill(distance, texture);
    }
    {
      std::lock_guard e(editMutex_);
      all[0].seq = nextSeq_++;
    }
    for (int i = 0; i < chunkCount_; ++i) {
      wantSeq_[static_cast<std::size_t>(i)] = all[0].seq;
      all[0].chunks.push_back(i);
    }
  }
  schedule(all, false);
  flush();
}

// On a worker, while the caller of fill() holds the grid's lock and waits: each chunk is written
// by one thread only.
void VoxelKit::fillChunks() {
  for (int i = fillNext_.fetch_add(1); i < chunkCount_; i = fillNext_.fetch_add(1)) {
    grid_.fillChunk(i, *fillDistance_, *fillTexture_);
    if (fillLeft_.fetch_sub(1) == 1) fillLeft_.notify_all();
  }
}

void VoxelKit::applyLocked(std::deque<QueuedEdit>& batch, std::vector<AppliedEdit>& applied) {
  std::vector<ChunkCoord>& touched = touched_;
  for (QueuedEdit& e : batch) {
    touched.clear();
    grid_.applyEdit(e.params, touched);
    AppliedEdit a{e.seq, {}, std::move(e.completion)};
    for (ChunkCoord c : touched) {
      const int i = grid_.chunkIndex(c);
      wantSeq_[static_cast<std::size_t>(i)] = e.seq;
      a.chunks.push_back(i);
    }
    applied.push_back(std::move(a));
  }
}

void VoxelKit::schedule(std::vector<AppliedEdit>& applied, bool keepForCompletion) {
  bool queued = false;
  {
    std::lock_guard j(jobMutex_);
    for (AppliedEdit& a : applied)
      for (int i : a.chunks) {
        Job& job = jobs_[static_cast<std::size_t>(i)];
        // A chunk being meshed may have been read before this edit, so it is flagged for another
        // pass instead of being queued, which also keeps two workers off one chunk. A chunk still
        // in the queue needs nothing, as its samples are read only when its turn comes.
        if (job.inFlight) {
          job.again = true;
        } else if (!job.queued) {
          job.queued = true;
          meshQueue_.push_back(i);
          queued = true;
        }
      }
  }
  if (keepForCompletion) {
    std::lock_guard r(resultMutex_);
    for (AppliedEdit& a : applied) applied_.push_back(std::move(a));
  }
  // Must come after the jobs and the completions are stored: until then this count is the only
  // sign of unfinished work that workDone() can see.
  applying_.fetch_sub(1);
  if (queued) wakeWorkers(true);
}

void VoxelKit::applyQueuedEdits() {
  std::vector<AppliedEdit> applied;
  {
    std::unique_lock grid(gridMutex_);
    // Counted before the batch is taken, so that flush() never sees the work in neither place.
    applying_.fetch_add(1);
    std::deque<QueuedEdit>& batch = batch_;
    {
      std::lock_guard e(editMutex_);
      batch.swap(edits_);
      queuedEdits_ = 0;
    }
    if (batch.empty()) {
      applying_.fetch_sub(1);
      return;
    }
    applyLocked(batch, applied);
    batch.clear();
  }
  const bool nothingToMesh =
      std::any_of(applied.begin(), applied.end(), [](const AppliedEdit& a) { return a.chunks.empty(); });
  schedule(applied, true);
  // An edit that changed nothing only waits for its completion.
  if (nothingToMesh && config_.onResultReady) config_.onResultReady();
}

void VoxelKit::edit(const EditParams& params) {
  std::vector<AppliedEdit> drained, own;
  {
    std::unique_lock grid(gridMutex_);
    applying_.fetch_add(1);
    std::deque<QueuedEdit>& batch = batch_;
    std::uint64_t seq;
    {
      std::lock_guard e(editMutex_);
      batch.swap(edits_);
      queuedEdits_ = 0;
      seq = nextSeq_++;
    }
    applyLocked(batch, drained);
    batch.clear();
    batch.push_back({seq, params, {}});
    applyLocked(batch, own);
    batch.clear();
  }
  schedule(drained, true);
  for (int i : own[0].chunks) install(meshChunk(i, mainMesher_, *mainBlock_));
}

bool VoxelKit::editAsync(const EditParams& params, EditCompletion completion) {
  {
    std::lock_guard e(editMutex_);
    if (edits_.size() >= config_.queueCapacity) return false;
    edits_.push_back({nextSeq_++, params, std::move(completion)});
    queuedEdits_ = edits_.size();
  }
  wakeWorkers(false);
  return true;
}

VoxelKit::Result VoxelKit::meshChunk(int chunk, ChunkMesher& mesher, MeshBlock& block) const {
  Result r{chunk, 0, nullptr, nullptr};
  {
    std::shared_lock grid(gridMutex_);
    grid_.gather(grid_.chunkAt(chunk), block);
    r.seq = wantSeq_[static_cast<std::size_t>(chunk)];
  }
  // Meshed straight into one of the chunk's earlier meshes; it goes back to the pool when the
  // last holder lets go.
  std::unique_ptr<ChunkMesh> m = pool_->take(chunk);
  mesher.mesh(block, *m);
  // The deleter must not own the pool: a spare mesh in the pool still names its old control
  // block (shared_from_this), which would keep the pool alive for ever.
  std::shared_ptr<ChunkMesh> mesh(m.release(), [pool = std::weak_ptr<MeshPool>(pool_), chunk](ChunkMesh* p) {
    if (auto live = pool.lock())
      live->give(chunk, p);
    else
      delete p;
  });
  if (config_.colliderBuilder && !mesh->empty()) r.collider = config_.colliderBuilder(*mesh);
  r.mesh = std::move(mesh);
  return r;
}

void VoxelKit::install(Result&& r) {
  Shown& s = shown_[static_cast<std::size_t>(r.chunk)];
  // An equal number is dropped too: it comes from the same samples, as when edit() and a worker
  // both mesh a chunk. A chunk with no mesh yet accepts its first result whatever the number.
  if (s.mesh && r.seq <= s.seq) return;  // older than what is shown
  // Only workers empty retired_. Without them the old pointers are released by the assignments
  // below instead of piling up.
  if (!workers_.empty()) {
    std::lock_guard res(resultMutex_);
    if (s.mesh) retired_.push_back(std::move(s.mesh));
    if (s.collider) retired_.push_back(std::move(s.collider));
  }
  s.seq = r.seq;
  s.mesh = std::move(r.mesh);
  s.collider = std::move(r.collider);
  if (listener_) listener_(ChunkUpdate{grid_.chunkAt(r.chunk), s.mesh, s.collider});
}

void VoxelKit::workerLoop() {
#ifdef __linux__
  // Meshing is background work: woken workers must not preempt the main thread (batch
  // scheduling), and the main thread must win a busy core (lower priority).
  sched_param batch{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
#endif
  ChunkMesher mesher;
  auto block = std::make_unique<MeshBlock>();
  for (;;) {
    // Read the counter before looking for work: a wake-up between the two is not lost.
    const std::uint32_t seen = signal_.load();
    if (stopping_) return;
    if (fillNext_.load() < chunkCount_) {
      fillChunks();
      continue;
    }
    // Edits first: a burst is applied as one batch, so its chunks are meshed once.
    if (queuedEdits_.load() > 0) {
      applyQueuedEdits();
      continue;
    }
    int i = -1;
    {
      std::lock_guard j(jobMutex_);
      if (!meshQueue_.empty()) {
        i = meshQueue_.front();
        meshQueue_.pop_front();
        Job& job = jobs_[static_cast<std::size_t>(i)];
        job.queued = false;
        job.inFlight = true;
        ++inFlight_;
      }
    }
    if (i < 0) {
      std::vector<std::shared_ptr<const void>> retired;
      {
        std::lock_guard res(resultMutex_);
        retired.swap(retired_);
      }
      if (!retired.empty()) continue;  // freed here, then look for work again
      signal_.wait(seen);
      continue;
    }
    Result r = meshChunk(i, mesher, *block);
    {
      std::lock_guard res(resultMutex_);
      done_.push_back(std::move(r));
    }
    bool again = false;
    {
      std::lock_guard j(jobMutex_);
      Job& job = jobs_[static_cast<std::size_t>(i)];
      job.inFlight = false;
      --inFlight_;
      if (job.again) {
        job.again = false;
        job.queued = true;
        meshQueue_.push_back(i);
        again = true;
      }
    }
    if (again) wakeWorkers(false);
    if (config_.onResultReady) config_.onResultReady();
  }
}

void VoxelKit::runOnCaller() {
  applyQueuedEdits();
  for (;;) {
    int i;
    {
      std::lock_guard j(jobMutex_);
      if (meshQueue_.empty()) return;
      i = meshQueue_.front();
      meshQueue_.pop_front();
      jobs_[static_cast<std::size_t>(i)].queued = false;
    }
    Result r = meshChunk(i, mainMesher_, *mainBlock_);
    std::lock_guard res(resultMutex_);
    done_.push_back(std::move(r));
  }
}

std::size_t VoxelKit::swap() {
  if (workers_.empty()) runOnCaller();
  std::vector<Result>& results = swapped_;
  results.clear();
  {
    std::lock_guard res(resultMutex_);
    while (!done_.empty() && results.size() < config_.maxSwapsPerCall) {
      results.push_back(std::move(done_.front()));
      done_.pop_front();
    }
    for (AppliedEdit& a : applied_) waiting_.push_back(std::move(a));
    applied_.clear();
  }
  for (Result& r : results) install(std::move(r));
  const std::size_t count = results.size();
  results.clear();
  // Completions last, outside every lock: they may queue new edits (and so call swap() again).
  std::vector<std::pair<EditCompletion, bool>> ready;
  ready.swap(ready_);
  auto visible = [&](const AppliedEdit& a) {
    return std::all_of(a.chunks.begin(), a.chunks.end(),
                       [&](int i) { return shown_[static_cast<std::size_t>(i)].seq >= a.seq; });
  };
  std::erase_if(waiting_, [&](AppliedEdit& a) {
    if (!visible(a)) return false;
    if (a.completion) ready.emplace_back(std::move(a.completion), !a.chunks.empty());
    return true;
  });
  if (count > 0 && !workers_.empty()) wakeWorkers(false);  // to free what was swapped out
  for (auto& [fn, ok] : ready) fn(ok);
  ready.clear();
  if (ready_.empty()) ready.swap(ready_);  // keep the capacity for the next swap
  return count;
}

// Read in the order work moves (queue, batch being applied, mesh jobs), so that a piece of work
// in transit is always seen in one place or the next.
bool VoxelKit::workDone() const {
  {
    std::lock_guard e(editMutex_);
    if (!edits_.empty()) return false;
  }
  if (applying_.load() != 0) return false;
  std::lock_guard j(jobMutex_);
  return meshQueue_.empty() && inFlight_ == 0;
}

void VoxelKit::flush() {
  for (;;) {
    // Rare (start-up, tests): a short poll keeps the workers free of any wait for the main thread.
    while (!workers_.empty() && !workDone()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    // One pass may not be enough: with a cap of 64, 130 finished chunks take three, and
    // completions may queue more edits. Without workers this call also does the applying and
    // meshing.
    swap();
    if (idle() && waiting_.empty()) return;
  }
}

bool VoxelKit::idle() const {
  if (!workDone()) return false;
  std::lock_guard res(resultMutex_);
  return done_.empty() && applied_.empty();
}

bool VoxelKit::hasResults() const {
  std::lock_guard res(resultMutex_);
  // Edits waiting only for their completion count as well, since they too need a swap(). Work
  // still in progress does not.
  return !done_.empty() || !applied_.empty();
}

void VoxelKit::setChunkListener(std::function<void(const ChunkUpdate&)> listener) { listener_ = std::move(listener); }

std::shared_ptr<const ChunkMesh> VoxelKit::mesh(ChunkCoord c) const {
  if (!grid_.contains(c)) return nullptr;
  return shown_[static_cast<std::size_t>(grid_.chunkIndex(c))].mesh;
}

std::shared_ptr<void> VoxelKit::collider(ChunkCoord c) const {
  if (!grid_.contains(c)) return nullptr;
  return shown_[static_cast<std::size_t>(grid_.chunkIndex(c))].collider;
}

std::optional<MeshHit> VoxelKit::raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
  const Vec3 d = direction.normalized();
  if (d == Vec3{}) return std::nullopt;
  std::optional<MeshHit> best;
  for (int i = 0; i < chunkCount_; ++i) {
    const auto& m = shown_[static_cast<std::size_t>(i)].mesh;
    if (!m || m->empty()) continue;
    // The limit shrinks with each nearer hit, so chunks that start behind the best hit so far are
    // skipped without looking at their triangles.
    const float limit = best ? best->distance : maxDistance;
    if (!rayBox(origin, d, m->boundsMin, m->boundsMax, limit)) continue;
    for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
      const Vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                 c = m->vertices[m->indices[t + 2]].position;
      auto hit = rayTriangle(origin, d, a, b, c);
      // The box test only admits the chunk; a triangle in it can still lie beyond maxDistance or
      // behind the best hit. On equal distances the first one found stays.
      if (!hit || *hit > maxDistance || (best && *hit >= best->distance)) continue;
      best = MeshHit{origin + d * *hit, cross(b - a, c - a).normalized(), *hit, m->chunk};
    }
  }
  return best;
}

std::optional<Vec3> VoxelKit::raycastField(Vec3 origin, Vec3 direction, float maxDistance) const {
  // Shared with meshing and held against edits. The samples can be ahead of the shown meshes, so
  // this may differ from raycast() until the next swap.
  std::shared_lock grid(gridMutex_);
  return grid_.raycast(origin, direction, maxDistance);
}

float VoxelKit::sample(int x, int y, int z) const {
  std::shared_lock grid(gridMutex_);
  return grid_.sample(x, y, z);
}

std::size_t VoxelKit::meshBytes() const {
  std::size_t n = 0;
  for (const Shown& s : shown_)
    if (s.mesh) n += s.mesh->bytes();
  return n;
}

}  // namespace tarn::voxel
