#include "engine/voxel/voxel_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/physics/shape.h"
#include "engine/terrain/heightfield.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/terrain.h"

namespace tarn::voxel {

namespace {

// Runs on a worker. The collider reads the mesh's own vertices in place and keeps the mesh alive,
// so a chunk's mesh is reused only once its collider has let go of it.
std::shared_ptr<void> buildCollider(const ChunkMesh& m) {
  const Vec3* first = m.vertices.empty() ? nullptr : &m.vertices.front().position;
  return phys::Shape::toOpaque(
      phys::Shape::meshView(m.shared_from_this(), first, m.vertices.size(), sizeof(Vertex), m.indices));
}

std::string chunkName(ChunkCoord c) {
  return "Chunk_" + std::to_string(c.x) + "_" + std::to_string(c.y) + "_" + std::to_string(c.z);
}

// Texture by depth below the surface: topsoil, then the darker soil beneath (layer 1 is the
// lawn's grass, which does not belong at the bottom of a hole).
int layeredTexture(Vec3, float distance) { return distance > -2.0f ? 0 : 3; }

// Expects a position already in the kit's space and an opacity already scaled. Both edit calls
// build their parameters here, so they treat the arguments alike.
EditParams params(Vec3 position, BrushShape brush, EditAction action, int textureIndex, float opacity, float size,
                  float stalagmiteHeight, bool stalagmiteUpsideDown, bool opacityIsTarget) {
  EditParams e;
  e.position = position;
  e.shape = brush;
  e.action = action;
  e.textureIndex = textureIndex;
  e.opacity = opacity;
  e.size = size;
  e.stalagmiteHeight = stalagmiteHeight;
  e.stalagmiteUpsideDown = stalagmiteUpsideDown;
  e.opacityIsTarget = opacityIsTarget;
  return e;
}

}  // namespace

RuntimeState::RuntimeState(VoxelRuntime& owner, Engine* engine) : owner_(owner), engine_(engine), self_(&owner) {
  KitConfig cfg;
  cfg.grid = GridConfig{owner.regionOrigin, owner.cellSize, owner.chunksX, owner.chunksY, owner.chunksZ};
  cfg.workers = owner.workers;
  cfg.queueCapacity = static_cast<std::size_t>(std::max(owner.queueCapacity, 1));
  cfg.colliderBuilder = buildCollider;
  cfg.onResultReady = [this] { requestSwap(); };
  kit_ = std::make_unique<VoxelKit>(std::move(cfg));

  GameObject& root = owner.gameObject();
  for (int i = 0; i < kit_->chunkCount(); ++i) {
    const ChunkCoord c = kit_->chunkAt(i);
    GameObject& go = Objects::Create(chunkName(c), &root);
    go.setTag(owner.chunkTag);
    go.setLayer(owner.chunkLayer);
    auto* chunk = go.AddComponent<VoxelChunk>();
    chunk->chunkX = c.x;
    chunk->chunkY = c.y;
    chunk->chunkZ = c.z;
    go.AddComponent<MeshRenderer>()->material = owner.material;
    go.AddComponent<MeshCollider>();
    chunks_.emplace_back(&go);
  }
  kit_->setChunkListener([this](const ChunkUpdate& u) { apply(u); });
}

RuntimeState::~RuntimeState() {
  // Stop the workers first: they call back into this object.
  kit_.reset();
}

Vec3 RuntimeState::toKit(Vec3 world) const { return owner_.transform().inverseTransformPoint(world); }

void RuntimeState::requestSwap() {
  // Many chunks may finish before the swap runs; the exchange lets only the first of them post it.
  // With no engine nothing is posted.
  if (swapPosted_.exchange(true) || !engine_) return;
  // Captures the reference to the owner, not this object, because the posted call may run after
  // the state is gone; it then finds no owner or no state and does nothing.
  engine_->post([self = self_] {
    if (VoxelRuntime* r = self.get(); r && r->state()) r->state()->swapNow();
  });
}

void RuntimeState::swapNow() {
  // Cleared before the swap, so a chunk that finishes while it runs can post another. Cleared
  // afterwards, that request would be lost.
  swapPosted_ = false;
  kit_->swap();
  // Work per frame is bounded: what is left goes in next frame.
  if (kit_->hasResults() || (kit_->workerCount() == 0 && !kit_->idle())) requestSwap();
}

void RuntimeState::apply(const ChunkUpdate& u) {
  const GridConfig& g = kit_->gridConfig();
  GameObject* go = chunks_[static_cast<std::size_t>(u.chunk.x + g.chunksX * (u.chunk.y + g.chunksY * u.chunk.z))].get();
  if (!go) return;  // destroyed by someone else
  if (auto* c = go->GetComponent<VoxelChunk>()) {
    ChunkSurface s;
    if (!u.mesh->empty()) {
      static_assert(sizeof(Vertex) == 28 && offsetof(Vertex, normal) == 12 && offsetof(Vertex, weights) == 24,
                    "ChunkSurface's vertex layout");
      s.owner = u.mesh;
      s.vertices = u.mesh->vertices.data();
      s.vertexCount = u.mesh->vertices.size();
      s.vertexStride = sizeof(Vertex);
      s.indices = u.mesh->indices.data();
      s.indexCount = u.mesh->indices.size();
    }
    c->surface = std::move(s);
  }
  if (auto* mc = go->GetComponent<MeshCollider>())
    mc->setShape(u.collider ? phys::Shape::fromOpaque(u.collider) : nullptr);
}

}  // namespace tarn::voxel

namespace tarn {

VoxelRuntime::VoxelRuntime() = default;
VoxelRuntime::~VoxelRuntime() = default;

void VoxelRuntime::Awake() {
  if (state_) return;
  state_ = std::make_unique<voxel::RuntimeState>(*this, Engine::current());
  voxel::VoxelKit& kit = state_->kit();
  const voxel::GridConfig& g = kit.gridConfig();
  const Vec3 size = Vec3{float(g.chunksX), float(g.chunksY), float(g.chunksZ)} * (voxel::kChunkCells * g.cellSize);
  Terrain* terrain = gameObject().parent() ? gameObject().parent()->GetComponent<Terrain>() : nullptr;
  if (fill == VoxelFill::Cave) {
    // A cell of rock all round, so the block closes up inside the region.
    const Vec3 margin = Vec3::one() * g.cellSize;
    // The field is a pure function: the workers fill the chunks, the main thread only waits.
    kit.fill(voxel::caveField(g.origin + margin, g.origin + size - margin - margin, caveSeed), voxel::layeredTexture,
             true);
  } else if (terrain) {
    const Transform& root = transform();
    kit.fill(
        [terrain, &root](Vec3 local) {
          const Vec3 world = root.transformPoint(local);
          return world.y - (terrain->GetPosition().y + terrain->SampleHeight(world));
        },
        voxel::layeredTexture);
  } else {
    Debug::LogError("VoxelRuntime on \"" + gameObject().name() +
                    "\" found no Terrain on its parent: the diggable region starts empty.");
    kit.fill([](Vec3) { return 1.0f; });
  }
  if (cutTerrainHoles && terrain && terrain->data) {
    // Heightfield cells wholly inside the region's footprint give way to the chunks.
    terrain::Heightfield& hf = *terrain->data;
    const Vec3 lo = transform().transformPoint(g.origin) - terrain->GetPosition();
    const Vec3 hi = transform().transformPoint(g.origin + size) - terrain->GetPosition();
    const float sx = hf.sizeX() / float(std::max(hf.cellsX(), 1)), sz = hf.sizeZ() / float(std::max(hf.cellsZ(), 1));
    bool cut = false;
    for (int cz = 0; cz < hf.cellsZ(); ++cz)
      for (int cx = 0; cx < hf.cellsX(); ++cx)
        if (float(cx) * sx >= lo.x && float(cx + 1) * sx <= hi.x && float(cz) * sz >= lo.z && float(cz + 1) * sz <= hi.z) {
          hf.setHole(cx, cz, true);
          cut = true;
        }
    if (cut)
      if (auto* tc = gameObject().parent()->GetComponent<TerrainCollider>()) tc->refresh();
  }
}

void VoxelRuntime::OnDestroy() {
  if (!state_) return;
  // The chunks go with the kit that feeds them (a scene unload takes them anyway).
  for (const Ref<GameObject>& chunk : state_->chunkObjects())
    if (GameObject* g = chunk.get(); g && !g->isDestroyed()) Objects::Destroy(g);
  // Comes after the loop, which reads the chunk list held by the state. Dropping the state ends
  // the kit and joins its workers, so completions of unfinished edits are not called.
  state_.reset();
}

void VoxelRuntime::Edit(Vec3 position, BrushShape brush, EditAction action, int textureIndex, float opacity, float size,
                        float stalagmiteHeight, bool stalagmiteUpsideDown, bool opacityIsTarget) {
  // The edit is done by the time this returns: the kit applies it, meshes the touched chunks on
  // this thread and updates their objects.
  if (!state_) return;
  state_->kit().edit(voxel::params(state_->toKit(position), brush, action, textureIndex, opacity * editStrength, size,
                                   stalagmiteHeight, stalagmiteUpsideDown, opacityIsTarget));
}

bool VoxelRuntime::EditAsync(Vec3 position, BrushShape brush, EditAction action, int textureIndex, float opacity,
                             float size, float stalagmiteHeight, bool stalagmiteUpsideDown, bool opacityIsTarget,
                             std::function<void(bool)> completion) {
  // False means the edit was not taken, here or because the queue is full, and the completion will
  // not be called.
  if (!state_) return false;
  const bool queued = state_->kit().editAsync(voxel::params(state_->toKit(position), brush, action, textureIndex,
                                                            opacity * editStrength, size, stalagmiteHeight, stalagmiteUpsideDown,
                                                            opacityIsTarget),
                                              std::move(completion));
  // Without workers the work itself happens in the swap.
  if (queued && state_->kit().workerCount() == 0) state_->requestSwap();
  return queued;
}

}  // namespace tarn
