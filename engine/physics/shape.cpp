/*
 * Builds collision shapes on top of Bullet and answers ray, box and point queries on them. A
 * triangle mesh goes into a uniform grid: the constructor filters the triangles, picks a cell size
 * and fills per-cell lists that the queries only read. processAllTriangles visits the cells under
 * a query box, while raycast steps from cell to cell and leaves the triangle test to testTriangle.
 * The Shape factories fill an Impl with a Bullet shape and the plain numbers containsLocal needs,
 * then finish applies the centre offset.
 */
#include "engine/physics/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/physics/bullet_shapes.h"

namespace tarn::phys {

// ---------------------------------------------------------------------------------------------
// Grid mesh

GridMeshShape::GridMeshShape(const Vec3* first, std::size_t count, std::size_t stride,
                             std::span<const uint32_t> indices) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(first);
  auto vertex = [&](uint32_t i) {
    Vec3 v;
    std::memcpy(&v, bytes + std::size_t(i) * stride, sizeof(Vec3));
    return v;
  };
  // The custom concave type is taken over by signed-distance shapes inside Bullet; this one is unused.
  m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
  const std::size_t triCount = indices.size() / 3;
  tris_.reserve(triCount);
  float mn[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
  float mx[3] = {-mn[0], -mn[1], -mn[2]};
  double sizeSum = 0;
  for (std::size_t i = 0; i < triCount; ++i) {
    const uint32_t ia = indices[3 * i], ib = indices[3 * i + 1], ic = indices[3 * i + 2];
    // Dropped triangles leave no gap, so a triangle's number counts the kept ones and may differ
    // from its place in `indices`.
    if (ia >= count || ib >= count || ic >= count) continue;
    const Vec3 a = vertex(ia), b = vertex(ib), c = vertex(ic);
    if (cross(b - a, c - a).sqrLength() <= 1e-14f) continue;  // no ray or contact can use it
    Tri t{{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}};
    float ext = 0;
    for (int k = 0; k < 3; ++k) {
      const float lo = std::min({t.v[k], t.v[3 + k], t.v[6 + k]});
      const float hi = std::max({t.v[k], t.v[3 + k], t.v[6 + k]});
      mn[k] = std::min(mn[k], lo);
      mx[k] = std::max(mx[k], hi);
      ext = std::max(ext, hi - lo);
    }
    sizeSum += ext;
    tris_.push_back(t);
  }
  if (tris_.empty()) {
    cellStart_.assign(2, 0);
    return;
  }
  const std::size_t n = tris_.size();
  float extent[3], maxExtent = 0;
  for (int k = 0; k < 3; ++k) {
    extent[k] = mx[k] - mn[k];
    maxExtent = std::max(maxExtent, extent[k]);
  }
  // Pad so points that Bullet's edge tolerance accepts still fall inside a triangle's cells.
  const float pad = 1e-4f * (maxExtent + 1.0f);
  // The padding also gives a flat mesh some thickness; an axis of zero extent would make cellSize_
  // 0 and its inverse infinite.
  for (int k = 0; k < 3; ++k) {
    mn[k] -= pad;
    mx[k] += pad;
    extent[k] = mx[k] - mn[k];
  }
  // Cells about a triangle across keep lists short; the cell cap bounds the build for odd meshes.
  float cell = std::max(float(sizeSum / double(n)), maxExtent / 64.0f);
  cell = std::max(cell, 1e-6f);
  const std::size_t maxCells = 4 * n + 64;
  for (;;) {
    std::size_t total = 1;
    for (int k = 0; k < 3; ++k) {
      // Padding can push such an axis to 65 cells; the clamp keeps cell numbers at 63 or less,
      // which the uint8_t casts below rely on.
      dims_[k] = std::clamp(int(std::ceil(extent[k] / cell)), 1, 64);
      total *= std::size_t(dims_[k]);
    }
    if (total <= maxCells) break;
    // 1.26 is close to the cube root of 2, so a pass roughly halves the cell count while all three
    // axes can shrink.
    cell *= 1.26f;
  }
  min_.setValue(mn[0], mn[1], mn[2]);
  max_.setValue(mx[0], mx[1], mx[2]);
  for (int k = 0; k < 3; ++k) {
    cellSize_[k] = extent[k] / float(dims_[k]);
    invCell_[k] = 1.0f / cellSize_[k];
  }

  const std::size_t cells = std::size_t(dims_[0]) * dims_[1] * dims_[2];
  // A counting sort into one flat array: this pass counts the entries per cell, the next places
  // them. Counts go one slot late, so 2, 0, 3 is stored as 0, 2, 0, 3 and the running sum makes
  // the starts 0, 2, 2, 5. Cell c then owns the items from cellStart_[c] up to cellStart_[c + 1].
  ranges_.resize(n);
  cellStart_.assign(cells + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Tri& t = tris_[i];
    btVector3 lo(std::min({t.v[0], t.v[3], t.v[6]}) - pad, std::min({t.v[1], t.v[4], t.v[7]}) - pad,
                 std::min({t.v[2], t.v[5], t.v[8]}) - pad);
    btVector3 hi(std::max({t.v[0], t.v[3], t.v[6]}) + pad, std::max({t.v[1], t.v[4], t.v[7]}) + pad,
                 std::max({t.v[2], t.v[5], t.v[8]}) + pad);
    int a[3], b[3];
    cellOf(lo, a);
    cellOf(hi, b);
    CellRange& r = ranges_[i];
    for (int k = 0; k < 3; ++k) {
      r.lo[k] = uint8_t(a[k]);
      r.hi[k] = uint8_t(b[k]);
    }
    for (int z = a[2]; z <= b[2]; ++z)
      for (int y = a[1]; y <= b[1]; ++y)
        for (int x = a[0]; x <= b[0]; ++x) ++cellStart_[cellIndex(x, y, z) + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  cellItems_.resize(cellStart_[cells]);
  // Placing items advances a copy, because cellStart_ must keep the real starts. Both passes use
  // the same ranges_, so the counts match.
  std::vector<uint32_t> cursor(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const CellRange& r = ranges_[i];
    for (int z = r.lo[2]; z <= r.hi[2]; ++z)
      for (int y = r.lo[1]; y <= r.hi[1]; ++y)
        for (int x = r.lo[0]; x <= r.hi[0]; ++x) cellItems_[cursor[cellIndex(x, y, z)]++] = uint32_t(i);
  }
}

// Points outside the grid land in the nearest border cell, so callers must first reject boxes and
// rays that miss the bounds.
void GridMeshShape::cellOf(const btVector3& p, int out[3]) const {
  for (int k = 0; k < 3; ++k) {
    const float f = (p[k] - min_[k]) * invCell_[k];
    out[k] = f <= 0 ? 0 : std::min(int(f), dims_[k] - 1);
  }
}

void GridMeshShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  btTransformAabb(min_, max_, getMargin(), t, aabbMin, aabbMax);
}

void GridMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                        const btVector3& aabbMax) const {
  if (tris_.empty()) return;
  for (int k = 0; k < 3; ++k)
    if (aabbMax[k] < min_[k] || aabbMin[k] > max_[k]) return;
  int q0[3], q1[3];
  cellOf(aabbMin, q0);
  cellOf(aabbMax, q1);
  btVector3 tri[3];
  for (int z = q0[2]; z <= q1[2]; ++z)
    for (int y = q0[1]; y <= q1[1]; ++y)
      for (int x = q0[0]; x <= q1[0]; ++x) {
        const int c = cellIndex(x, y, z);
        for (uint32_t it = cellStart_[c]; it < cellStart_[c + 1]; ++it) {
          const uint32_t i = cellItems_[it];
          // On one axis, a triangle in cells 2 to 4 and a query over cells 3 to 5 meet first at
          // max(2, 3) = 3, so cell 4 skips it. This needs no visited marks in the shape.
          const CellRange& r = ranges_[i];
          // A triangle in several cells is reported only from the first cell the query shares with it.
          if (std::max<int>(r.lo[0], q0[0]) != x || std::max<int>(r.lo[1], q0[1]) != y ||
              std::max<int>(r.lo[2], q0[2]) != z)
            continue;
          const float* v = tris_[i].v;
          bool overlap = true;
          for (int k = 0; k < 3 && overlap; ++k) {
            const float lo = std::min({v[k], v[3 + k], v[6 + k]});
            const float hi = std::max({v[k], v[3 + k], v[6 + k]});
            overlap = hi >= aabbMin[k] && lo <= aabbMax[k];
          }
          if (!overlap) continue;
          // `tri` is refilled for the next triangle, so a callback that keeps the vertices has to
          // copy them.
          tri[0].setValue(v[0], v[1], v[2]);
          tri[1].setValue(v[3], v[4], v[5]);
          tri[2].setValue(v[6], v[7], v[8]);
          callback->processTriangle(tri, 0, int(i));
        }
      }
}

// Cuts the segment with the triangle's plane, then checks the point against all three edges. The
// outputs change only on a hit nearer than `fraction`, so running it over many triangles keeps the
// nearest.
bool GridMeshShape::testTriangle(const Tri& t, const btVector3& from, const btVector3& to, btScalar& fraction,
                                 btVector3& normal, bool& behind) const {
  const btVector3 v0(t.v[0], t.v[1], t.v[2]), v1(t.v[3], t.v[4], t.v[5]), v2(t.v[6], t.v[7], t.v[8]);
  btVector3 n = (v1 - v0).cross(v2 - v0);
  const btScalar d = v0.dot(n);
  const btScalar da = n.dot(from) - d;
  const btScalar db = n.dot(to) - d;
  if (da * db >= btScalar(0)) return false;  // both ends on one side
  // da and db are distances scaled by the length of n, which cancels here: 2 and -6 give 2 / 8 =
  // 0.25.
  const btScalar f = da / (da - db);
  // The negated test rejects NaN too. Equality also fails, so meeting the same triangle again in a
  // second cell changes nothing.
  if (!(f < fraction)) return false;
  // An edge product is a barycentric coordinate times n.length2(), so a point passes with
  // coordinates down to about -0.0001. The normal must stay unscaled until these tests are done.
  const btScalar tol = n.length2() * btScalar(-0.0001);
  btVector3 p;
  p.setInterpolate3(from, to, f);
  const btVector3 a = v0 - p, b = v1 - p, c = v2 - p;
  if (a.cross(b).dot(n) < tol || b.cross(c).dot(n) < tol || c.cross(a).dot(n) < tol) return false;
  n.normalize();
  normal = da <= btScalar(0) ? -n : n;
  behind = da <= btScalar(0);
  fraction = f;
  return true;
}

// `fraction` is the reach on entry and the hit on success; 1 searches the whole segment. The
// segment is clipped to the bounds, then followed through the cells. `behind` may be null, and an
// early miss leaves it unwritten, so read it only after a true result.
bool GridMeshShape::raycast(const btVector3& from, const btVector3& to, btScalar& fraction,
                            btVector3& normal, bool* behind) const {
  if (tris_.empty()) return false;
  const btVector3 dir = to - from;
  btScalar t0 = 0, t1 = fraction;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(dir[k]) < btScalar(1e-12)) {
      if (from[k] < min_[k] || from[k] > max_[k]) return false;
      continue;
    }
    const btScalar inv = btScalar(1) / dir[k];
    btScalar ta = (min_[k] - from[k]) * inv, tb = (max_[k] - from[k]) * inv;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  int cell[3], step[3];
  btScalar tMax[3], tDelta[3];
  cellOf(from + dir * t0, cell);
  // tMax is the fraction where the ray meets its next cell wall on an axis, tDelta the fraction
  // one cell takes. With min_ 0, cells of 2, from 1 and dir 8, the first wall is at (2 - 1) / 8 =
  // 0.125 and the next 0.25 later.
  for (int k = 0; k < 3; ++k) {
    if (dir[k] > btScalar(1e-12)) {
      step[k] = 1;
      tMax[k] = (min_[k] + btScalar(cell[k] + 1) * cellSize_[k] - from[k]) / dir[k];
      tDelta[k] = cellSize_[k] / dir[k];
    } else if (dir[k] < btScalar(-1e-12)) {
      step[k] = -1;
      tMax[k] = (min_[k] + btScalar(cell[k]) * cellSize_[k] - from[k]) / dir[k];
      tDelta[k] = -cellSize_[k] / dir[k];
    } else {
      step[k] = 0;
      tMax[k] = tDelta[k] = std::numeric_limits<btScalar>::max();
    }
  }
  bool hit = false;
  bool back = false;
  for (;;) {
    const int c = cellIndex(cell[0], cell[1], cell[2]);
    // testTriangle looks at the whole segment, so a hit may lie past this cell. The walk then goes
    // on, because a cell in between could hold a nearer one.
    for (uint32_t it = cellStart_[c]; it < cellStart_[c + 1]; ++it)
      hit |= testTriangle(tris_[cellItems_[it]], from, to, fraction, normal, back);
    const int axis = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
    const btScalar exit = tMax[axis];
    // Every hit beyond this cell lies in a later cell, so a hit inside it is the nearest.
    if ((hit && fraction <= exit) || exit > t1) break;
    cell[axis] += step[axis];
    if (cell[axis] < 0 || cell[axis] >= dims_[axis]) break;
    tMax[axis] += tDelta[axis];
  }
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

std::shared_ptr<const Shape> Shape::mesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::Mesh;
  auto grid = std::make_unique<GridMeshShape>(vertices, indices);
  impl->grid = grid.get();
  impl->child = std::move(grid);
  return finish(std::move(impl));
}

std::shared_ptr<const Shape> Shape::mesh(const Vec3* first, std::size_t count, std::size_t strideBytes,
                                         std::span<const uint32_t> indices) {
  auto impl = std::make_unique<Impl>();
  impl->kind = ShapeKind::Mesh;
  // A null `first` becomes zero vertices, so the constructor rejects every index before reading
  // memory. A stride too small to hold a Vec3, such as 0, is read as tightly packed.
  auto grid = std::make_unique<GridMeshShape>(first, first ? count : 0, std::max(strideBytes, sizeof(Vec3)), indices);
  impl->grid = grid.get();
  impl->child = std::move(grid);
  return finish(std::move(impl));
}

// Unlike the grid, this path keeps degenerate triangles, so triangleCount() can differ between the
// two for the same input.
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
    auto grid = std::make_unique<GridMeshShape>(std::span<const Vec3>{}, std::span<const uint32_t>{});
    impl->kind = ShapeKind::Mesh;
    impl->grid = grid.get();
    impl->child = std::move(grid);
    return finish(std::move(impl));
  }
  // The array keeps pointers into meshIndices and meshVertices instead of copying them, so neither
  // vector may change from here on, and meshArray must outlive the BVH shape.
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
