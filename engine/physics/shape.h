#pragma once
// Collision shapes. Building one touches no world, so meshes can be built on worker threads and
// handed to the main thread ready to use.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/math.h"

namespace tarn::phys {

/// What a shape is, for queries and tests.
enum class ShapeKind { Box, Sphere, Capsule, Mesh, BulletMesh };

/// An immutable collision shape, shared by every body that uses it.
class Shape {
 public:
  struct Impl;
  explicit Shape(std::unique_ptr<Impl> impl);
  ~Shape();
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  /// A box with the given half extents, its centre offset by `center` in body space.
  static std::shared_ptr<const Shape> box(Vec3 halfExtents, Vec3 center = {});
  /// A sphere, its centre offset by `center` in body space.
  static std::shared_ptr<const Shape> sphere(float radius, Vec3 center = {});
  /// A capsule along Y; `height` is the full height including both caps (at least 2 * radius).
  static std::shared_ptr<const Shape> capsule(float radius, float height, Vec3 center = {});
  /// A static triangle mesh with our grid-accelerated structure. Thread-safe: call it on a worker.
  /// Indices out of range and degenerate triangles are dropped. An empty mesh gives an empty shape.
  static std::shared_ptr<const Shape> mesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices);
  /// The same from interleaved vertices: `count` positions, `strideBytes` apart from `first`.
  /// Both mesh() forms copy the positions and indices they keep.
  static std::shared_ptr<const Shape> mesh(const Vec3* first, std::size_t count, std::size_t strideBytes,
                                           std::span<const uint32_t> indices);
  /// The same read in place, copying nothing: the shape keeps `owner` alive and reads `count`
  /// positions `strideBytes` apart from `first` and `indices` for as long as it lives, so they
  /// must stay unchanged in `owner` (a chunk's finished mesh).
  static std::shared_ptr<const Shape> meshView(std::shared_ptr<const void> owner, const Vec3* first, std::size_t count,
                                               std::size_t strideBytes, std::span<const uint32_t> indices);
  /// The same mesh through Bullet's own quantized BVH shape (the reference the grid is checked against).
  static std::shared_ptr<const Shape> bulletMesh(std::span<const Vec3> vertices, std::span<const uint32_t> indices);

  /// The kind of the shape.
  ShapeKind kind() const;
  /// Triangles kept by a mesh shape (0 for primitives).
  std::size_t triangleCount() const;
  /// Bounds in body space.
  void localBounds(Vec3& min, Vec3& max) const;

  /// For stores that keep colliders untyped (the voxel kit's chunk colliders).
  static std::shared_ptr<void> toOpaque(std::shared_ptr<const Shape> s) { return std::const_pointer_cast<Shape>(s); }
  static std::shared_ptr<const Shape> fromOpaque(std::shared_ptr<void> p) { return std::static_pointer_cast<const Shape>(p); }

  /// Internal access for the world.
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using ShapeRef = std::shared_ptr<const Shape>;

}  // namespace tarn::phys
