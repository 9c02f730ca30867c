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

/// A static triangle mesh over a uniform grid of triangle lists. Building it is two linear passes
/// over the triangles (count, then fill), which is what makes chunk rebuilds cheap.
ATTRIBUTE_ALIGNED16(class) GridMeshShape final : public btConcaveShape {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();
  GridMeshShape(std::span<const Vec3> vertices, std::span<const uint32_t> indices)
      : GridMeshShape(vertices.data(), vertices.size(), sizeof(Vec3), indices) {}
  /// Vertices read in place: `count` positions `stride` bytes apart.
  GridMeshShape(const Vec3* first, std::size_t count, std::size_t stride, std::span<const uint32_t> indices);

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

  std::size_t triangleCount() const { return tris_.size(); }
  btVector3 boundsMin() const { return min_; }
  btVector3 boundsMax() const { return max_; }

 private:
  struct Tri {
    float v[9];
  };
  struct CellRange {
    uint8_t lo[3], hi[3];
  };
  int cellIndex(int x, int y, int z) const { return (z * dims_[1] + y) * dims_[0] + x; }
  void cellOf(const btVector3& p, int out[3]) const;
  bool testTriangle(const Tri& t, const btVector3& from, const btVector3& to, btScalar& fraction,
                    btVector3& normal, bool& behind) const;

  std::vector<Tri> tris_;
  std::vector<CellRange> ranges_;
  std::vector<uint32_t> cellStart_;
  std::vector<uint32_t> cellItems_;
  int dims_[3] = {1, 1, 1};
  btVector3 min_{0, 0, 0}, max_{0, 0, 0};
  btVector3 cellSize_{1, 1, 1}, invCell_{1, 1, 1};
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
