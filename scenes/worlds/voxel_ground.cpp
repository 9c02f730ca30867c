/*
 * Shows a voxel kit's chunks in the scene and passes digs on to it. Each chunk has a child object
 * with a renderer and a collider, and apply replaces both when the kit reports a new mesh. Edits
 * either take effect at once or are queued for the workers, whose results are taken in by the swap
 * in Update. Until setUp has run there is no kit, and updates and edits do nothing.
 */
#include "scenes/worlds/voxel_ground.h"

#include <string>

#include "engine/physics/shape.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/services.h"

namespace tarn::scenes::worlds {

namespace {

std::string chunkName(voxel::ChunkCoord c) {
  return "Chunk_" + std::to_string(c.x) + "_" + std::to_string(c.y) + "_" + std::to_string(c.z);
}

MaterialRef groundMaterial() {
  // Made on first use and shared by all chunks, so changing its colour changes the whole ground.
  static const MaterialRef m = [] {
    auto mat = std::make_shared<Material>("VoxelGround");
    mat->color = {0.55f, 0.42f, 0.3f, 1};
    return mat;
  }();
  return m;
}

std::shared_ptr<const Mesh> renderMesh(const voxel::ChunkMesh& m, const std::string& name) {
  auto out = std::make_shared<Mesh>();
  out->name = name;
  out->positions.reserve(m.vertices.size());
  out->normals.reserve(m.vertices.size());
  // Splits the interleaved vertices into two arrays in the same order, so the indices can be
  // copied unchanged.
  for (const voxel::Vertex& v : m.vertices) {
    out->positions.push_back(v.position);
    out->normals.push_back(v.normal);
  }
  out->indices = m.indices;
  return out;
}

}  // namespace

void VoxelGround::setUp(const voxel::GridConfig& grid, const std::function<float(Vec3)>& field, int workers,
                        std::size_t queueCapacity) {
  voxel::KitConfig cfg;
  cfg.grid = grid;
  cfg.workers = workers;
  cfg.queueCapacity = queueCapacity;
  // Colliders are built on the workers, from the vertex array in place.
  cfg.colliderBuilder = [](const voxel::ChunkMesh& m) -> std::shared_ptr<void> {
    // The stride of a whole Vertex steps over the other fields to the next position. The kit only
    // carries the result as an untyped pointer; apply turns it back with fromOpaque.
    return phys::Shape::toOpaque(
        phys::Shape::mesh(&m.vertices.front().position, m.vertices.size(), sizeof(voxel::Vertex), m.indices));
  };
  kit_ = std::make_unique<voxel::VoxelKit>(std::move(cfg));
  chunks_.assign(std::size_t(kit_->chunkCount()), ObjRef{});
  for (int i = 0; i < kit_->chunkCount(); ++i) {
    const voxel::ChunkCoord c = kit_->chunkAt(i);
    GameObject& o = Objects::Create(chunkName(c), &gameObject());
    o.setLayer(gameObject().layer());
    o.AddComponent<MeshCollider>();
    auto* r = o.AddComponent<MeshRenderer>();
    r->material = groundMaterial();
    // The slot is the kit's own chunk number, which apply works out again from the coordinates.
    chunks_[std::size_t(i)] = &o;
  }
  // Set after the chunk objects exist and before the fill, so the first meshes already have
  // somewhere to go.
  kit_->setChunkListener([this](const voxel::ChunkUpdate& u) { apply(u); });
  kit_->fill(field);
  kit_->swap();
}

void VoxelGround::apply(const voxel::ChunkUpdate& u) {
  const auto& g = kit_->gridConfig();
  // x runs fastest, then y, then z: in a grid of 2 by 2 by 2, chunk (1, 0, 1) gives 1 + 2 * (0 + 2
  // * 1) = 5.
  const int index = u.chunk.x + g.chunksX * (u.chunk.y + g.chunksY * u.chunk.z);
  GameObject* o = index >= 0 && std::size_t(index) < chunks_.size() ? chunks_[std::size_t(index)].get() : nullptr;
  if (!o) return;
  if (auto* r = o->GetComponent<MeshRenderer>()) r->mesh = renderMesh(*u.mesh, o->name());
  // A chunk without a collider gets an empty shape, otherwise the player would still bump into
  // ground that has been dug away.
  if (auto* c = o->GetComponent<MeshCollider>())
    c->setShape(u.collider ? phys::Shape::fromOpaque(u.collider) : phys::Shape::mesh({}, {}));
}

void VoxelGround::Update() {
  if (!kit_) return;
  // With this service registered, the kit is flushed before the swap, so the swap in the same
  // frame can take in the flushed work.
  if (Services::get<VoxelFrameSync>()) kit_->flush();
  kit_->swap();
}

voxel::EditParams VoxelGround::params(const game::DigEdit& e) const {
  voxel::EditParams p;
  // Digs arrive in world space and the kit works in this object's local space. Only the position
  // is converted; the sizes pass through as given.
  p.position = transform().inverseTransformPoint(e.position);
  p.shape = e.brush;
  p.action = e.action;
  p.textureIndex = e.textureIndex;
  p.opacity = e.opacity;
  p.size = e.size;
  p.stalagmiteHeight = e.stalagmiteHeight;
  p.stalagmiteUpsideDown = e.stalagmiteUpsideDown;
  p.opacityIsTarget = e.opacityIsTarget;
  return p;
}

void VoxelGround::edit(const game::DigEdit& e) {
  if (!kit_) return;
  ++immediate_;
  kit_->edit(params(e));
  // Swapping here makes the change visible on return instead of at the next Update.
  kit_->swap();
}

bool VoxelGround::editAsync(const game::DigEdit& e) {
  if (!kit_) return false;
  const bool ok = kit_->editAsync(params(e));
  // Counts the edit as queued or refused by the kit's answer. A call before setUp returns false
  // above and is not counted.
  ++(ok ? queued_ : refused_);
  return ok;
}

}  // namespace tarn::scenes::worlds
