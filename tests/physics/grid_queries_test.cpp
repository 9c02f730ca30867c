// The grid collider's box queries and sweeps, checked against brute force and Bullet's own BVH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>

#include "engine/physics/bullet_shapes.h"
#include "tests/physics/fixture.h"
#include "tests/physics/test_meshes.h"

namespace tarn::phys::testing {
namespace {

struct Collect : btTriangleCallback {
  std::multiset<int> seen;
  void processTriangle(btVector3*, int, int index) override { seen.insert(index); }
};

TEST(GridQueries, BoxQueriesReportEachOverlappingTriangleOnce) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  const Case cases[] = {{"dug ground", duggedGround(40)}, {"noisy sphere", noisySphere(32, 48, 12.0f)},
                        {"bumpy sheet", bumpySheet(24, 1.0f)}};
  for (const Case& c : cases) {
    const Mesh& m = c.mesh;
    ShapeRef s = Shape::mesh(m.vertices, m.indices);
    const GridMeshShape& grid = *s->impl().grid;
    Vec3 lo, hi;
    s->localBounds(lo, hi);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int q = 0; q < 300; ++q) {
      const Vec3 centre{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
      const Vec3 half = Vec3{0.1f, 0.1f, 0.1f} + Vec3{u(rng), u(rng), u(rng)} * (q % 10 == 0 ? 8.0f : 1.0f);
      const btVector3 qlo = toBt(centre - half), qhi = toBt(centre + half);
      Collect got;
      grid.processAllTriangles(&got, qlo, qhi);
      std::multiset<int> want;
      for (std::size_t t = 0; t < m.indices.size() / 3; ++t) {
        const Vec3 &va = m.vertices[m.indices[3 * t]], &vb = m.vertices[m.indices[3 * t + 1]],
                   &vc = m.vertices[m.indices[3 * t + 2]];
        if (!(cross(vb - va, vc - va).sqrLength() > 1e-14f)) continue;  // degenerate: never kept
        bool overlap = true;
        for (int k = 0; k < 3 && overlap; ++k) {
          float a = 1e30f, b = -1e30f;
          for (int j = 0; j < 3; ++j) {
            const btVector3 v = toBt(m.vertices[m.indices[3 * t + j]]);
            a = std::min(a, float(v[k]));
            b = std::max(b, float(v[k]));
          }
          overlap = b >= qlo[k] && a <= qhi[k];
        }
        if (overlap) want.insert(int(t));
      }
      ASSERT_EQ(got.seen, want) << c.name << ", query " << q;
    }
  }
}

// The same convex sweep against our mesh and Bullet's BVH of the same triangles.
struct SweepAnswer {
  bool hit = false;
  float fraction = 1;
  btVector3 normal{0, 0, 0};
};

SweepAnswer sweep(const Shape& mesh, const btConvexShape& cast, const btTransform& from, const btTransform& to) {
  btCollisionObject object;
  object.setCollisionShape(mesh.impl().bullet());
  btTransform id;
  id.setIdentity();
  object.setWorldTransform(id);
  btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
  btCollisionWorld::objectQuerySingle(&cast, from, to, &object, object.getCollisionShape(), id, cb, 0);
  return {cb.hasHit(), float(cb.m_closestHitFraction), cb.m_hitNormalWorld};
}

TEST(GridQueries, SweepsFindTheSameFirstHitAsBulletsBvh) {
  struct Case {
    const char* name;
    Mesh mesh;
    float length;
  };
  const Case cases[] = {{"dug ground, short", duggedGround(40), 1.0f},
                        {"dug ground, long", duggedGround(40), 16.0f},
                        {"noisy sphere, long", noisySphere(32, 48, 12.0f), 16.0f}};
  btCapsuleShape capsule(0.4f, 1.0f);
  btSphereShape ball(0.3f);
  btBoxShape box({0.3f, 0.2f, 0.4f});
  const btConvexShape* casts[] = {&capsule, &ball, &box};
  for (const Case& c : cases) {
    ShapeRef ours = Shape::mesh(c.mesh.vertices, c.mesh.indices);
    ShapeRef theirs = Shape::bulletMesh(c.mesh.vertices, c.mesh.indices);
    Vec3 lo, hi;
    ours->localBounds(lo, hi);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1), s(-1, 1);
    int hits = 0;
    for (int q = 0; q < 300; ++q) {
      const Vec3 start{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng) + 2, lo.z + (hi.z - lo.z) * u(rng)};
      Vec3 d{s(rng), s(rng) - 0.5f, s(rng)};
      d = d.normalized() * c.length;
      btTransform from, to;
      from.setIdentity();
      // Turned boxes too, the same way at both ends as a character's sweep is.
      if (q % 3 == 2) from.setRotation(btQuaternion(btVector3(1, 2, 0.5f).normalized(), 0.7f));
      to = from;
      from.setOrigin(toBt(start));
      to.setOrigin(toBt(start + d));
      const btConvexShape& cast = *casts[q % 3];
      const SweepAnswer a = sweep(*ours, cast, from, to), b = sweep(*theirs, cast, from, to);
      ASSERT_EQ(a.hit, b.hit) << c.name << ", sweep " << q;
      if (!a.hit) continue;
      ++hits;
      EXPECT_NEAR(a.fraction * c.length, b.fraction * c.length, 2e-3f) << c.name << ", sweep " << q;
      // Starting in contact, every touching triangle is a first hit; either may give the normal.
      if (a.fraction > 0) {
        EXPECT_GT(a.normal.dot(b.normal), 0.9f) << c.name << ", sweep " << q;
      }
    }
    EXPECT_GT(hits, 60) << c.name << ": the sweeps must reach the mesh";
  }
}

TEST(GridQueries, NonFiniteVerticesAreDroppedWithTheirTriangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Mesh m = bumpySheet(8, 1.0f);
  const std::size_t good = m.indices.size() / 3;
  m.vertices.push_back({nan, 0, 0});
  m.vertices.push_back({0, inf, 0});
  const uint32_t a = uint32_t(m.vertices.size() - 2), b = a + 1;
  m.indices.insert(m.indices.end(), {0, 1, a, b, 2, 3, a, b, 4});
  ShapeRef s = Shape::mesh(m.vertices, m.indices);
  EXPECT_EQ(s->triangleCount(), good);
  Vec3 lo, hi;
  s->localBounds(lo, hi);
  EXPECT_TRUE(std::isfinite(lo.x) && std::isfinite(hi.y)) << "the bounds come from the good triangles";
  World world;
  world.createBody({.shape = s, .user = 1});
  EXPECT_TRUE(world.raycast({4.3f, 10, 4.6f}, {0, -1, 0}, 20));
  // Queries far outside the mesh, or not finite, find nothing and stay in the table.
  Collect far;
  s->impl().grid->processAllTriangles(&far, btVector3(-1e30f, -1e30f, -1e30f), btVector3(-1e29f, -1e29f, -1e29f));
  s->impl().grid->processAllTriangles(&far, btVector3(nan, nan, nan), btVector3(nan, nan, nan));
  EXPECT_TRUE(far.seen.empty());
}

TEST(GridQueries, AShapeReadInPlaceKeepsItsMeshAlive) {
  struct Owned {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
  };
  auto owned = std::make_shared<Owned>();
  const Mesh m = bumpySheet(8, 1.0f);
  owned->vertices = m.vertices;
  owned->indices = m.indices;
  ShapeRef s = Shape::meshView(owned, owned->vertices.data(), owned->vertices.size(), sizeof(Vec3), owned->indices);
  std::weak_ptr<Owned> watch = owned;
  owned.reset();
  ASSERT_FALSE(watch.expired()) << "the shape holds the arrays it reads";
  World world;
  world.createBody({.shape = s, .user = 1});
  const auto hit = world.raycast({4.3f, 10, 4.6f}, {0, -1, 0}, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->user, 1u);
  world.destroyBody(hit->body);
  s.reset();
  EXPECT_TRUE(watch.expired()) << "and lets them go with the last reference";
}

}  // namespace
}  // namespace tarn::phys::testing
