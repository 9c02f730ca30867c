/*
 * Checks the triangles made from a voxel grid directly, without the kit, its queue or its threads.
 * Tests fill a grid, most of them edit it, and meshAll turns its chunks into meshes. Closedness is
 * judged over the union of those meshes, because a gap at a chunk border cannot be seen in one
 * mesh alone. EdgeCensus welds vertices by exact position, so neighbouring chunks must compute
 * equal border vertices for a seam to count as closed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/voxel/voxel_test_util.h"

namespace tarn::voxel {
namespace {

using namespace testing;

// Result i belongs to chunkAt(i). One mesher and one block serve all chunks in turn, so gather()
// must refill the block before each mesh() call.
std::vector<ChunkMesh> meshAll(const VoxelGrid& g) {
  ChunkMesher mesher;
  auto block = std::make_unique<MeshBlock>();
  std::vector<ChunkMesh> out(static_cast<std::size_t>(g.chunkCount()));
  for (int i = 0; i < g.chunkCount(); ++i) {
    g.gather(g.chunkAt(i), *block);
    mesher.mesh(*block, out[static_cast<std::size_t>(i)]);
  }
  return out;
}

// Height 10.2 falls between the sample layers at 10.0 and 10.5, so vertices have to be
// interpolated, not snapped to a layer. With no texture function the full weight of 255 goes to
// texture 0.
TEST(VoxelMesh, FlatGroundLiesOnTheSurfaceAndFacesUp) {
  VoxelGrid g(smallGrid());
  g.fill(flatGround(10.2f), {});
  int triangles = 0;
  for (const ChunkMesh& m : meshAll(g)) {
    for (const Vertex& v : m.vertices) {
      EXPECT_NEAR(v.position.y, 10.2f, 1e-4f);
      EXPECT_NEAR(v.normal.y, 1.0f, 1e-4f);
      EXPECT_EQ(v.weights[0], 255);
    }
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
      const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c = m.vertices[m.indices[t + 2]].position;
      // A positive y means the corners run counter-clockwise seen from above, so the winding
      // agrees with the normals.
      EXPECT_GT(cross(b - a, c - a).y, 0.0f);
      ++triangles;
    }
  }
  // 64 samples a side make 63 x 63 cells, two triangles each.
  EXPECT_EQ(triangles, 63 * 63 * 2);
}

// A surface needs both solid and air samples. The first loop covers a grid that was never filled,
// the second one that is solid throughout.
TEST(VoxelMesh, SolidAndEmptyChunksHaveNoTriangles) {
  VoxelGrid g(smallGrid());
  for (const ChunkMesh& m : meshAll(g)) EXPECT_TRUE(m.empty());
  g.fill(solidEverywhere, {});
  for (const ChunkMesh& m : meshAll(g)) EXPECT_TRUE(m.empty());
}

// One row of the table below: edits are applied in order to solid rock, and the name labels
// failures.
struct ClosedCase {
  const char* name;
  std::vector<EditParams> edits;
};

// Cavities dug inside solid rock are closed surfaces; across chunk borders and corners the
// union of chunk meshes must be a closed, consistently wound two-manifold.
TEST(VoxelMesh, CavitiesAcrossChunkCornersAreWatertight) {
  EditParams cube = dig({16, 16, 16}, 5.0f, 1.0f);
  cube.shape = BrushShape::Cube;
  EditParams offCube = cube;
  offCube.position = {15.8f, 16.3f, 16.1f};
  const ClosedCase cases[] = {
      {"sphere on the corner", {dig({16, 16, 16}, 6.0f, 1.0f)}},
      {"sphere off the lattice", {dig({16.13f, 15.91f, 16.27f}, 5.3f, 1.0f)}},
      {"cube on the corner", {cube}},
      {"cube off the lattice", {offCube}},
      {"half-strength strokes", {dig({15, 16, 16}), dig({16, 16.5f, 16}), dig({17, 16, 15.5f}), dig({16, 15, 17}),
                                 dig({16, 16, 16}), dig({15.5f, 16.2f, 16.4f})}},
      {"dug then partly filled", {dig({16, 16, 16}, 7.0f, 1.0f), add({17, 16, 16}, 3.0f, 0.7f)}},
      {"along a face", {dig({10, 16, 10}, 4.0f, 1.0f), dig({12, 16, 10}, 4.0f, 1.0f), dig({14, 16, 10}, 4.0f, 1.0f),
                        dig({16, 16, 10}, 4.0f, 1.0f), dig({18, 16, 10}, 4.0f, 1.0f)}},
  };
  for (const ClosedCase& k : cases) {
    VoxelGrid g(smallGrid());
    g.fill(solidEverywhere, {});
    // Only there to receive applyEdit's output; all chunks are meshed whether listed or not.
    std::vector<ChunkCoord> touched;
    for (const EditParams& e : k.edits) g.applyEdit(e, touched);
    EdgeCensus census;
    int chunksWithSurface = 0;
    for (const ChunkMesh& m : meshAll(g)) {
      chunksWithSurface += !m.empty();
      census.addMesh(m);
      for (const Vertex& v : m.vertices) {
        // Vertices must lie within 0.01 units of the zero surface, 2% of the 0.5 cell size.
        EXPECT_NEAR(g.distanceAt(v.position), 0.0f, 0.02f * 0.5f) << k.name;
        const float h = 0.05f;
        // Central differences of the distance field. Distance grows from solid to air, so the
        // gradient points into the cavity; the division by 2h is left out because only the
        // direction is used. A dot product above 0.5 allows up to 60 degrees between it and the
        // normal.
        const Vec3 grad{g.distanceAt(v.position + Vec3{h, 0, 0}) - g.distanceAt(v.position - Vec3{h, 0, 0}),
                        g.distanceAt(v.position + Vec3{0, h, 0}) - g.distanceAt(v.position - Vec3{0, h, 0}),
                        g.distanceAt(v.position + Vec3{0, 0, h}) - g.distanceAt(v.position - Vec3{0, 0, h})};
        EXPECT_GT(dot(v.normal, grad.normalized()), 0.5f) << k.name;  // towards the air
      }
      for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const Vertex &a = m.vertices[m.indices[t]], &b = m.vertices[m.indices[t + 1]], &c = m.vertices[m.indices[t + 2]];
        // The cross product is the side the winding faces; the sum of the three vertex normals
        // stands for the intended side.
        EXPECT_GT(dot(cross(b.position - a.position, c.position - a.position), a.normal + b.normal + c.normal), 0.0f)
            << k.name << ": triangle wound against its normals";
      }
    }
    // An empty mesh would have no bad edges and pass the closedness check, so demand a real
    // surface first.
    EXPECT_GT(census.directed.size(), 100u) << k.name;
    EXPECT_EQ(census.degenerate, 0) << k.name;
    EXPECT_TRUE(census.badEdges().empty()) << k.name << ": " << census.badEdges().size() << " bad edges";
    // The single-edit cases are centred at or near (16, 16, 16), where all eight chunks meet. The
    // longer lists are left out because a row such as "along a face" need not reach them all.
    if (k.edits.size() == 1) {
      EXPECT_EQ(chunksWithSurface, 8) << k.name;
    }
  }
}

// Dug into open ground at the meeting point of four chunks: the only open edges are the
// ones along the grid's outer faces.
TEST(VoxelMesh, GroundDugAtAChunkCornerOnlyOpensAtTheGridBorder) {
  // 10.0 and 16.0 put the surface exactly on a sample layer, where triangles can collapse to zero
  // area; 15.9 and 16.1 place it just either side of the chunk border in y.
  for (float ground : {10.0f, 15.9f, 16.0f, 16.1f}) {
    VoxelGrid g(smallGrid());
    g.fill(flatGround(ground), {});
    std::vector<ChunkCoord> touched;
    // Each dig is centred 0.7 lower than the last; with ground 10 the centres run from 10 down to
    // 6.5.
    for (int i = 0; i < 6; ++i) g.applyEdit(dig({16, ground - 0.7f * static_cast<float>(i), 16}), touched);
    EdgeCensus census;
    for (const ChunkMesh& m : meshAll(g)) census.addMesh(m);
    EXPECT_EQ(census.degenerate, 0);
    for (auto [a, b] : census.badEdges()) {
      for (Vec3 p : {census.positions[static_cast<std::size_t>(a)], census.positions[static_cast<std::size_t>(b)]}) {
        // Samples end at 63 x 0.5 = 31.5, so the upper limit of 30.5 leaves the same one-unit
        // margin as the lower.
        const bool nearBorder = p.x < 1.0f || p.x > 30.5f || p.z < 1.0f || p.z > 30.5f;
        EXPECT_TRUE(nearBorder) << "open edge inside the grid at " << p.x << "," << p.y << "," << p.z
                                << " ground " << ground;
      }
    }
  }
}

TEST(VoxelMesh, VertexWeightsFollowThePaintedTexture) {
  VoxelGrid g(smallGrid());
  // Starts with texture 1 everywhere, so weight in slot 3 can only come from the edit.
  g.fill(flatGround(10.0f), [](Vec3, float) { return 1; });
  EditParams e = add({8, 10, 8}, 3.0f, 1.0f);
  e.textureIndex = 3;
  std::vector<ChunkCoord> touched;
  g.applyEdit(e, touched);
  int painted = 0, plain = 0;
  for (const ChunkMesh& m : meshAll(g))
    for (const Vertex& v : m.vertices) {
      // Weights are rounded to bytes, so their sum may miss 255 by a few.
      EXPECT_NEAR(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3], 255, 4);
      // Vertices between 2 and 4 units from the brush centre are ignored, as the two textures may
      // blend there.
      if ((v.position - Vec3{8, 10, 8}).length() < 2.0f) painted += v.weights[3] > 200;
      if ((v.position - Vec3{8, 10, 8}).length() > 4.0f) plain += v.weights[1] == 255;
    }
  EXPECT_GT(painted, 0);
  EXPECT_GT(plain, 0);
}

}  // namespace
}  // namespace tarn::voxel
