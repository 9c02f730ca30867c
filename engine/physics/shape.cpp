#include "engine/physics/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/physics/bullet_shapes.h"

namespace tarn::phys {

// ---------------------------------------------------------------------------------------------
// Grid mesh

namespace {

// Scratch of the build, kept per thread so a chunk rebuild on a worker allocates only the table it keeps.
struct BuildScratch {
  std::vector<btVector3> lo, hi;  // bounds; lo.x is NaN for a dropped triangle
  std::vector<uint32_t> cells;
};
thread_local BuildScratch tlsScratch;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

GridMeshShape::GridMeshShape(std::shared_ptr<const void> owner, const Vec3* first, std::size_t count,
                             std::size_t stride, std::span<const uint32_t> indices)
    : owner_(std::move(owner)),
      vertices_(reinterpret_cast<const unsigned char*>(first)),
      stride_(stride),
      indices_(indices.data()) {
  // The custom concave type is taken over by signed-distance shapes inside Bullet; this one is unused.
  m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
  if (!first) count = 0;
  auto vertex = [&](uint32_t i) {
    Vec3 v;
    std::memcpy(&v, vertices_ + std::size_t(i) * stride_, sizeof(Vec3));
    return v;
  };
  const std::size_t triCount = indices.size() / 3;
  BuildScratch& scratch = tlsScratch;
  scratch.lo.resize(triCount);
  scratch.hi.resize(triCount);
  btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
  btVector3 maxHalf(0, 0, 0);
  double sizeSum = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < triCount; ++i) {
    scratch.lo[i].setValue(std::numeric_limits<btScalar>::quiet_NaN(), 0, 0);
    const uint32_t ia = indices[3 * i], ib = indices[3 * i + 1], ic = indices[3 * i + 2];
    if (ia >= count || ib >= count || ic >= count) continue;
    const Vec3 a = vertex(ia), b = vertex(ib), c = vertex(ic);
    // No ray or contact can use a degenerate triangle, and a non-finite one would poison the bounds.
    if (!finite(a) || !finite(b) || !finite(c) || !(cross(b - a, c - a).sqrLength() > 1e-14f)) continue;
    const btVector3 lo(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
    const btVector3 hi(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
    mn.setMin(lo);
    mx.setMax(hi);
    const btVector3 half = (hi - lo) * btScalar(0.5);
    maxHalf.setMax(half);
    sizeSum += 2 * half[half.maxAxis()];
    scratch.lo[i] = lo;
    scratch.hi[i] = hi;
    ++kept;
  }
  if (kept == 0) {
    cellStart_.assign(2, 0);
    indices_ = nullptr;
    owner_.reset();
    return;
  }
  btVector3 extent = mx - mn;
  const btScalar maxExtent = extent[extent.maxAxis()];
  // Pad so points that Bullet's edge tolerance accepts still count as touching a triangle.
  const btScalar pad = btScalar(1e-4) * (maxExtent + 1);
  mn -= btVector3(pad, pad, pad);
  mx += btVector3(pad, pad, pad);
  extent = mx - mn;
  reach_ = maxHalf + btVector3(pad, pad, pad);
  // Cells about a triangle across keep the widened queries short; the cap bounds the table for odd meshes.
  btScalar cell = std::max(btScalar(sizeSum / double(kept)), maxExtent / btScalar(256));
  cell = std::max(cell, btScalar(1e-6));
  const std::size_t maxCells = kept + 64;
  for (;;) {
    std::size_t total = 1;
    for (int k = 0; k < 3; ++k) {
      dims_[k] = int(std::clamp(std::ceil(extent[k] / cell), btScalar(1), btScalar(1024)));
      total *= std::size_t(dims_[k]);
    }
    if (total <= maxCells) break;
    cell *= btScalar(1.26);
  }
  min_ = mn;
  max_ = mx;
  for (int k = 0; k < 3; ++k) {
    cellSize_[k] = extent[k] / btScalar(dims_[k]);
    invCell_[k] = btScalar(1) / cellSize_[k];
    quantum_[k] = btScalar(65535) / extent[k];
  }

  const std::size_t cells = std::size_t(dims_[0]) * dims_[1] * dims_[2];
  cellStart_.assign(cells + 1, 0);
  scratch.cells.resize(triCount);
  for (std::size_t i = 0; i < triCount; ++i) {
    if (std::isnan(scratch.lo[i].x())) {
      scratch.cells[i] = ~0u;
      continue;
    }
    int c[3];
    cellOf((scratch.lo[i] + scratch.hi[i]) * btScalar(0.5), c);
    const uint32_t id = uint32_t(cellIndex(c[0], c[1], c[2]));
    scratch.cells[i] = id;
    ++cellStart_[id + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  items_.resize(kept);
  bounds_.resize(kept);
  // Filled back to front, so each cell's start ends where it began and triangles keep mesh order.
  for (std::size_t i = triCount; i-- > 0;) {
    if (scratch.cells[i] == ~0u) continue;
    const uint32_t slot = --cellStart_[scratch.cells[i] + 1];
    items_[slot] = uint32_t(i);
    // A step wider each way, so rounding never drops a box that only just touches.
    Bounds q = quantize(scratch.lo[i], scratch.hi[i]);
    for (int k = 0; k < 3; ++k) {
      q.lo[k] = uint16_t(q.lo[k] > 0 ? q.lo[k] - 1 : 0);
      q.hi[k] = uint16_t(q.hi[k] < 65535 ? q.hi[k] + 1 : 65535);
    }
    bounds_[slot] = q;
  }
  // cellStart_[c + 1] now holds where cell c begins; shift back by one slot.
  std::rotate(cellStart_.begin(), cellStart_.begin() + 1, cellStart_.end());
  cellStart_[cells] = uint32_t(kept);
  // Chunk-sized scratch stays for the next rebuild; an odd huge mesh's is given back.
  if (triCount > (std::size_t(1) << 16)) scratch = BuildScratch{};
}

GridMeshShape::Bounds GridMeshShape::quantize(const btVector3& lo, const btVector3& hi) const {
  // Rounded outwards, so two boxes that overlap still overlap once quantized.
  Bounds b;
  for (int k = 0; k < 3; ++k) {
    const btScalar l = std::floor((lo[k] - min_[k]) * quantum_[k]), h = std::ceil((hi[k] - min_[k]) * quantum_[k]);
    b.lo[k] = uint16_t(!(l > 0) ? 0 : (l >= 65535 ? 65535 : int(l)));
    b.hi[k] = uint16_t(!(h > 0) ? 0 : (h >= 65535 ? 65535 : int(h)));
  }
  return b;
}

void GridMeshShape::cellOf(const btVector3& p, int out[3]) const {
  for (int k = 0; k < 3; ++k) {
    const btScalar f = (p[k] - min_[k]) * invCell_[k];
    out[k] = !(f > 0) ? 0 : (f >= btScalar(dims_[k]) ? dims_[k] - 1 : int(f));
  }
}

void GridMeshShape::corners(uint32_t tri, btVector3 out[3]) const {
  for (int j = 0; j < 3; ++j) {
    Vec3 v;
    std::memcpy(&v, vertices_ + std::size_t(indices_[3 * std::size_t(tri) + j]) * stride_, sizeof(Vec3));
    out[j].setValue(v.x, v.y, v.z);
  }
}

void GridMeshShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  btTransformAabb(min_, max_, getMargin(), t, aabbMin, aabbMax);
}

template <class Visit>
void GridMeshShape::walk(const btVector3& from, const btVector3& delta, const btVector3& half, btScalar limit,
                         Visit&& visit) const {
  if (items_.empty()) return;
  const btVector3 grow = half + reach_;
  btScalar t0 = 0, t1 = limit;
  for (int k = 0; k < 3; ++k) {
    const btScalar lo = min_[k] - grow[k], hi = max_[k] + grow[k];
    if (std::fabs(delta[k]) < btScalar(1e-12)) {
      if (!(from[k] >= lo && from[k] <= hi)) return;
      continue;
    }
    const btScalar inv = btScalar(1) / delta[k];
    btScalar ta = (lo - from[k]) * inv, tb = (hi - from[k]) * inv;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (!(t0 <= t1)) return;
  }
  // Pieces of the path about a cell long on the axis it crosses fastest; each piece visits the
  // cells its widened box adds to the previous piece's. The boxes slide monotonically along each
  // axis, so a cell left behind never comes back and every triangle is visited once.
  btScalar cellsPerUnit = 0;
  for (int k = 0; k < 3; ++k) cellsPerUnit = std::max(cellsPerUnit, std::fabs(delta[k]) * invCell_[k]);
  const int maxPieces = dims_[0] + dims_[1] + dims_[2];
  const int pieces = int(std::clamp(std::ceil((t1 - t0) * cellsPerUnit), btScalar(1), btScalar(maxPieces)));
  const btScalar dt = (t1 - t0) / btScalar(pieces);
  int prevLo[3] = {1, 1, 1}, prevHi[3] = {0, 0, 0};
  for (int s = 0; s < pieces; ++s) {
    const btScalar ta = t0 + dt * btScalar(s);
    if (ta > limit) break;
    const btScalar tb = s + 1 == pieces ? t1 : ta + dt;
    const btVector3 pa = from + delta * ta, pb = from + delta * tb;
    btVector3 lo = pa, hi = pa;
    lo.setMin(pb);
    hi.setMax(pb);
    int a[3], b[3];
    cellOf(lo - grow, a);
    cellOf(hi + grow, b);
    // What is left of the path from this piece on, for visit to drop triangles without reading them.
    const btVector3 pl = from + delta * limit;
    btVector3 restLo = pa, restHi = pa;
    restLo.setMin(pl);
    restHi.setMax(pl);
    const Bounds rest = quantize(restLo - half, restHi + half);
    for (int z = a[2]; z <= b[2]; ++z) {
      const bool zOld = z >= prevLo[2] && z <= prevHi[2];
      for (int y = a[1]; y <= b[1]; ++y) {
        const bool yzOld = zOld && y >= prevLo[1] && y <= prevHi[1];
        for (int x = a[0]; x <= b[0]; ++x) {
          if (yzOld && x >= prevLo[0] && x <= prevHi[0]) continue;
          const int c = cellIndex(x, y, z);
          for (uint32_t it = cellStart_[c]; it < cellStart_[c + 1]; ++it)
            if (bounds_[it].overlaps(rest)) limit = visit(it, limit);
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      prevLo[k] = a[k];
      prevHi[k] = b[k];
    }
    // Whatever the later pieces add can only be met beyond this piece.
    if (limit <= tb) break;
  }
}

void GridMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
  if (items_.empty()) return;
  btVector3 tri[3];
  if (auto* cast = dynamic_cast<btTriangleConvexcastCallback*>(callback); cast && cast->m_convexShape) {
    // A sweep: the same cast per triangle as Bullet's convex-cast callback, along the path only.
    const btTransform& toWorld = cast->m_triangleToWorld;
    const btVector3 from = toWorld.invXform(cast->m_convexShapeFrom.getOrigin());
    const btVector3 to = toWorld.invXform(cast->m_convexShapeTo.getOrigin());
    const btTransform turn(toWorld.getBasis().transpose() * cast->m_convexShapeTo.getBasis());
    btVector3 bmin, bmax;
    cast->m_convexShape->getAabb(turn, bmin, bmax);
    const btScalar margin = cast->m_triangleCollisionMargin + btScalar(1e-4);
    btVector3 centre = (bmin + bmax) * btScalar(0.5);
    btVector3 half = (bmax - bmin) * btScalar(0.5);
    if (!(cast->m_convexShapeFrom.getBasis() == cast->m_convexShapeTo.getBasis())) {
      // A turning body (a continuous-collision sweep) may reach further between the two ends.
      btScalar radius;
      cast->m_convexShape->getBoundingSphere(centre, radius);
      centre = turn.getBasis() * centre;
      half.setValue(radius, radius, radius);
    }
    half += btVector3(margin, margin, margin);
    const btVector3 start = from + centre, delta = to - from;
    walk(start, delta, half, cast->m_hitFraction, [&](uint32_t it, btScalar limit) {
      const uint32_t t = items_[it];
      corners(t, tri);
      // Only triangles whose bounds meet the path's box up to the nearest hit are cast against.
      const btVector3 end = start + delta * limit;
      btVector3 lo = start, hi = start;
      lo.setMin(end);
      hi.setMax(end);
      lo -= half;
      hi += half;
      for (int k = 0; k < 3; ++k)
        if (std::max({tri[0][k], tri[1][k], tri[2][k]}) < lo[k] || std::min({tri[0][k], tri[1][k], tri[2][k]}) > hi[k])
          return limit;
      btTriangleShape shape(tri[0], tri[1], tri[2]);
      shape.setMargin(cast->m_triangleCollisionMargin);
      btVoronoiSimplexSolver simplex;
      btGjkEpaPenetrationDepthSolver epa;
      btContinuousConvexCollision caster(cast->m_convexShape, &shape, &simplex, &epa);
      btConvexCast::CastResult result;
      result.m_fraction = btScalar(1);
      result.m_allowedPenetration = cast->m_allowedPenetration;
      if (!caster.calcTimeOfImpact(cast->m_convexShapeFrom, cast->m_convexShapeTo, toWorld, toWorld, result)) return limit;
      if (result.m_normal.length2() <= btScalar(0.0001) || !(result.m_fraction < limit)) return limit;
      result.m_normal.normalize();
      return std::min(limit, cast->reportHit(result.m_normal, result.m_hitPoint, result.m_fraction, 0, int(t)));
    });
    return;
  }
  for (int k = 0; k < 3; ++k)
    if (aabbMax[k] < min_[k] || aabbMin[k] > max_[k]) return;
  const Bounds query = quantize(aabbMin, aabbMax);
  int q0[3], q1[3];
  cellOf(aabbMin - reach_, q0);
  cellOf(aabbMax + reach_, q1);
  for (int z = q0[2]; z <= q1[2]; ++z)
    for (int y = q0[1]; y <= q1[1]; ++y) {
      const int row = cellIndex(0, y, z);
      for (uint32_t it = cellStart_[row + q0[0]], end = cellStart_[row + q1[0] + 1]; it < end; ++it) {
        if (!bounds_[it].overlaps(query)) continue;
        const uint32_t t = items_[it];
        corners(t, tri);
        bool overlap = true;
        for (int k = 0; k < 3 && overlap; ++k)
          overlap = std::max({tri[0][k], tri[1][k], tri[2][k]}) >= aabbMin[k] &&
                    std::min({tri[0][k], tri[1][k], tri[2][k]}) <= aabbMax[k];
        if (overlap) callback->processTriangle(tri, 0, int(t));
      }
    }
}

bool GridMeshShape::testTriangle(const btVector3* v, const btVector3& from, const btVector3& to, btScalar& fraction,
                                 btVector3& normal, bool& behind) {
  btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
  const btScalar d = v[0].dot(n);
  const btScalar da = n.dot(from) - d;
  const btScalar db = n.dot(to) - d;
  if (da * db >= btScalar(0)) return false;  // both ends on one side
  const btScalar f = da / (da - db);
  if (!(f < fraction)) return false;
  const btScalar tol = n.length2() * btScalar(-0.0001);
  btVector3 p;
  p.setInterpolate3(from, to, f);
  const btVector3 a = v[0] - p, b = v[1] - p, c = v[2] - p;
  if (a.cross(b).dot(n) < tol || b.cross(c).dot(n) < tol || c.cross(a).dot(n) < tol) return false;
  n.normalize();
  normal = da <= btScalar(0) ? -n : n;
  behind = da <= btScalar(0);
  fraction = f;
  return true;
}

bool GridMeshShape::raycast(const btVector3& from, const btVector3& to, btScalar& fraction, btVector3& normal,
                            bool* behind) const {
  bool hit = false, back = false;
  btVector3 tri[3];
  const btVector3 dir = to - from;
  btVector3 inv;
  for (int k = 0; k < 3; ++k) inv[k] = std::fabs(dir[k]) > btScalar(1e-12) ? btScalar(1) / dir[k] : BT_LARGE_FLOAT;
  walk(from, dir, btVector3(0, 0, 0), fraction, [&](uint32_t it, btScalar limit) {
    // The ray against the triangle's stored bounds first: most candidates end here without
    // reading the mesh. Widened by a few steps, more than the edge tolerance of the triangle test.
    const Bounds& q = bounds_[it];
    btScalar t0 = 0, t1 = limit;
    for (int k = 0; k < 3; ++k) {
      const btScalar lo = min_[k] + (btScalar(q.lo[k]) - 8) / quantum_[k], hi = min_[k] + (btScalar(q.hi[k]) + 8) / quantum_[k];
      if (inv[k] == BT_LARGE_FLOAT) {
        if (from[k] < lo || from[k] > hi) return limit;
        continue;
      }
      btScalar ta = (lo - from[k]) * inv[k], tb = (hi - from[k]) * inv[k];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return limit;
    }
    corners(items_[it], tri);
    if (testTriangle(tri, from, to, limit, normal, back)) {
      hit = true;
      fraction = limit;
    }
    return limit;
  });
  if (behind) *behind = hit && back;
  return hit;
}

// ---------------------------------------------------------------------------------------------
// Shape

Shape::Shape(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shape::~Shape() = default;

namespace {

// Bullet's primitives are centred on their own origin, so an offset needs a compound around them.
// The compound holds only a raw pointer, and impl->child must live as long as it does.
std::shared_ptr<const Shape> finish(std::unique_ptr<Shape::Impl> impl) {
  if (impl->center != Vec3{}) {
    impl->compound = std::make_unique<btCompoundShape>(false, 1);
    btTransform local;
    local.setIdentity();
    local.setOrigin(toBt(impl->center));
    impl->compound->addChildShape(local, impl->child.get());
  }
  return std::make_shared<const Shape>(std::move(impl));
}

}  // namespace

std::shared_ptr<const Shape> Shape::box(Vec3 halfExtents, Vec3 center) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::Box;
  impl->center = center;
  impl->halfExtents = {std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
  impl->child = std::make_unique<btBoxShape>(toBt(impl->halfExtents));
  return finish(std::move(impl));
}

std::shared_ptr<const Shape> Shape::sphere(float radius, Vec3 center) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::Sphere;
  impl->center = center;
  impl->radius = std::fabs(radius);
  impl->child = std::make_unique<btSphereShape>(impl->radius);
  return finish(std::move(impl));
}

std::shared_ptr<const Shape> Shape::capsule(float radius, float height, Vec3 center) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::Capsule;
  impl->center = center;
  impl->radius = std::fabs(radius);
  // Takes off both caps: height 2 and radius 0.5 leave (2 - 1) * 0.5 = 0.5. A height under 2 *
  // radius gives 0, a sphere. Bullet's capsule takes the cylinder part alone.
  impl->halfCylinder = std::max(0.0f, std::fabs(height) - 2 * impl->radius) * 0.5f;
  impl->child = std::make_unique<btCapsuleShape>(impl->radius, 2 * impl->halfCylinder);
  return finish(std::move(impl));
}

namespace {

// Positions and indices copied for a shape that has to own them.
struct OwnedMesh {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;
};

std::shared_ptr<const Shape> gridShape(std::shared_ptr<const void> owner, const Vec3* first, std::size_t count,
                                       std::size_t strideBytes, std::span<const uint32_t> indices) {
  auto impl = std::make_unique<Shape::Impl>();
  impl->kind = ShapeKind::Mesh;
  auto grid = std::make_unique<GridMeshShape>(std::move(owner), first, first ? count : 0,
                                              std::max(strideBytes, sizeof(Vec3)), indices);
  impl->grid = grid.get();
  impl->child = std::move(grid);
  return finish(std::move(impl));
}

std::shared_ptr<const Shape> ownedGrid(const Vec3* first, std::size_t count, std::size_t strideBytes,
                                       std::span<const uint32_t> indices) {
  auto owned = std::make_shared<OwnedMesh>();
  if (first) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    const std::size_t stride = std::max(strideBytes, sizeof(Vec3));
    owned->vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&owned->vertices[i], bytes + i * stride, sizeof(Vec3));
  }
  owned->indices.assign(indices.begin(), indices.end());
  const OwnedMesh& m = *owned;
  return gridShape(std::move(owned), m.vertices.data(), m.vertices.size(), sizeof(Vec3), m.indices);
}

}  // namespace

std::shared_ptr<const Shape> Shape::mesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices) {
  return ownedGrid(vertices.data(), vertices.size(), sizeof(Vec3), indices);
}

std::shared_ptr<const Shape> Shape::mesh(const Vec3* first, std::size_t count, std::size_t strideBytes,
                                         std::span<const uint32_t> indices) {
  return ownedGrid(first, count, strideBytes, indices);
}

std::shared_ptr<const Shape> Shape::meshView(std::shared_ptr<const void> owner, const Vec3* first, std::size_t count,
                                             std::size_t strideBytes, std::span<const uint32_t> indices) {
  return gridShape(std::move(owner), first, count, strideBytes, indices);
}

std::shared_ptr<const Shape> Shape::bulletMesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::BulletMesh;
  impl->meshVertices.reserve(vertices.size() * 3);
  for (const Vec3& v : vertices) impl->meshVertices.insert(impl->meshVertices.end(), {v.x, v.y, v.z});
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() || indices[i + 2] >= vertices.size())
      continue;
    impl->meshIndices.insert(impl->meshIndices.end(), {int(indices[i]), int(indices[i + 1]), int(indices[i + 2])});
  }
  if (impl->meshIndices.empty()) {
    // Bullet's BVH cannot be built from nothing; an empty grid is the same as no mesh.
    return gridShape(nullptr, nullptr, 0, sizeof(Vec3), {});
  }
  impl->meshArray = std::make_unique<btTriangleIndexVertexArray>(
      int(impl->meshIndices.size() / 3), impl->meshIndices.data(), int(3 * sizeof(int)),
      int(impl->meshVertices.size() / 3), impl->meshVertices.data(), int(3 * sizeof(float)));
  impl->child = std::make_unique<btBvhTriangleMeshShape>(impl->meshArray.get(), true, true);
  return finish(std::move(impl));
}

ShapeKind Shape::kind() const { return impl_->kind; }

std::size_t Shape::triangleCount() const {
  if (impl_->grid) return impl_->grid->triangleCount();
  return impl_->meshIndices.size() / 3;
}

void Shape::localBounds(Vec3& min, Vec3& max) const {
  btTransform id;
  id.setIdentity();
  btVector3 a, b;
  impl_->bullet()->getAabb(id, a, b);
  min = fromBt(a);
  max = fromBt(b);
}

bool Shape::Impl::containsLocal(Vec3 p) const {
  const Vec3 q = p - center;
  switch (kind) {
    case ShapeKind::Box:
      return std::fabs(q.x) <= halfExtents.x && std::fabs(q.y) <= halfExtents.y && std::fabs(q.z) <= halfExtents.z;
    case ShapeKind::Sphere:
      return q.sqrLength() <= radius * radius;
    case ShapeKind::Capsule: {
      // Clamping finds the nearest point on the capsule's axis. With radius and halfCylinder 0.5,
      // y = 0.9 leaves 0.4, and 0.16 <= 0.25 is inside.
      const float y = std::clamp(q.y, -halfCylinder, halfCylinder);
      return Vec3{q.x, q.y - y, q.z}.sqrLength() <= radius * radius;
    }
    default:
      return false;
  }
}

}  // namespace tarn::phys
