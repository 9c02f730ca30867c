#pragma once
// Private to the physics piece: the Bullet side of shapes. Never include from a public header.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/physics/shape.h"

namespace tarn::phys {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

/// A static triangle mesh over a loose uniform grid. Each kept triangle is listed once, in the
/// cell holding the centre of its bounds; a query widens its box by the largest triangle's half
/// extent, so it needs no duplicate check. The triangles are read in place from the caller's
/// vertex and index arrays, kept alive by `owner`: the shape adds only its cell table (about
/// 16 bytes a triangle). Building it reads the mesh once and its triangles' bounds twice, all
/// linear, which is what makes chunk rebuilds cheap.
ATTRIBUTE_ALIGNED16(class) GridMeshShape final : public btConcaveShape {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  /// `count` positions `stride` bytes apart from `first`; neither they nor `indices` may change
  /// while the shape lives.
  GridMeshShape(std::shared_ptr<const void> owner, const Vec3* first, std::size_t count, std::size_t stride,
                std::span<const uint32_t> indices);

  /// Box queries; a convex cast (Bullet's sweep of a convex shape) walks only the cells along
  /// its path, nearest first, and stops behind its nearest hit.
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
  void setLocalScaling(const btVector3&) override {}
  const btVector3& getLocalScaling() const override { return scaling_; }
  void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
  const char* getName() const override { return "GridMesh"; }

  /// Nearest crossing of the segment from..to (local space), both faces, the same arithmetic as
  /// Bullet's triangle ray callback. `fraction` goes in as the limit and comes out as the hit.
  /// `behind`, when given, tells whether the hit triangle faces away from `from` (the ray leaves the solid).
  bool raycast(const btVector3& from, const btVector3& to, btScalar& fraction, btVector3& normal,
               bool* behind = nullptr) const;

  std::size_t triangleCount() const { return items_.size(); }
  btVector3 boundsMin() const { return min_; }
  btVector3 boundsMax() const { return max_; }
  /// Bytes the shape holds of its own (the cell table), beside the arrays it reads in place.
  std::size_t ownBytes() const { return sizeof(*this) + (cellStart_.capacity() + items_.capacity()) * sizeof(uint32_t) +
                                   bounds_.capacity() * sizeof(Bounds); }

 private:
  int cellIndex(int x, int y, int z) const { return (z * dims_[1] + y) * dims_[0] + x; }
  void cellOf(const btVector3& p, int out[3]) const;
  void corners(uint32_t tri, btVector3 out[3]) const;
  static bool testTriangle(const btVector3* v, const btVector3& from, const btVector3& to, btScalar& fraction,
                           btVector3& normal, bool& behind);
  /// Bounds in steps of 1/65535 of the mesh's bounds.
  struct Bounds {
    uint16_t lo[3], hi[3];
    bool overlaps(const Bounds& o) const {
      return lo[0] <= o.hi[0] && hi[0] >= o.lo[0] && lo[1] <= o.hi[1] && hi[1] >= o.lo[1] && lo[2] <= o.hi[2] &&
             hi[2] >= o.lo[2];
    }
  };
  Bounds quantize(const btVector3& lo, const btVector3& hi) const;
  /// Calls `visit(slot)` (a slot of items_) once for each triangle that a box of half extents `half` could touch
  /// while its centre moves from `from` by `delta` up to `limit`, cells nearest `from` first.
  /// `visit` returns the new limit (the nearest hit so far); cells wholly beyond it are skipped,
  /// and so are triangles whose bounds miss the rest of the path.
  template <class Visit>
  void walk(const btVector3& from, const btVector3& delta, const btVector3& half, btScalar limit, Visit&& visit) const;

  std::shared_ptr<const void> owner_;
  const unsigned char* vertices_ = nullptr;
  std::size_t stride_ = sizeof(Vec3);
  const uint32_t* indices_ = nullptr;
  std::vector<uint32_t> cellStart_;  // per cell, into items_; one more at the end
  std::vector<uint32_t> items_;      // triangle numbers (first index / 3), by cell
  std::vector<Bounds> bounds_;       // each item's bounds, so most misses never touch the mesh
  int dims_[3] = {1, 1, 1};
  btVector3 min_{0, 0, 0}, max_{0, 0, 0};
  btVector3 cellSize_{1, 1, 1}, invCell_{1, 1, 1};
  btVector3 quantum_{1, 1, 1};  // quantized steps per unit
  btVector3 reach_{0, 0, 0};  // largest half extent of a triangle's bounds on each axis, padded
  btVector3 scaling_{1, 1, 1};
};

struct Shape::Impl {
  ShapeKind kind = ShapeKind::Box;
  Vec3 center;
  Vec3 halfExtents;  // box
  float radius = 0;  // sphere, capsule
  float halfCylinder = 0;  // capsule: half of the straight part
  std::unique_ptr<btCollisionShape> child;   // the shape itself
  std::unique_ptr<btCompoundShape> compound;  // wraps child when centre is offset
  // Bullet's own mesh keeps pointers into these.
  std::vector<float> meshVertices;
  std::vector<int> meshIndices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  GridMeshShape* grid = nullptr;  // child, when kind is Mesh

  btCollisionShape* bullet() const { return compound ? static_cast<btCollisionShape*>(compound.get()) : child.get(); }
  bool isConvex() const { return kind == ShapeKind::Box || kind == ShapeKind::Sphere || kind == ShapeKind::Capsule; }
  /// True when the body-space point lies inside a convex shape.
  bool containsLocal(Vec3 p) const;
};

}  // namespace tarn::phys
