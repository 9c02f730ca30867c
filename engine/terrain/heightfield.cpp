/*
 * Stores terrain heights row by row and answers point queries from them with bilinear blending
 * between the four nearest samples. The constructor first repairs the description, so the other
 * methods can rely on at least one cell and on positive spacing. Heights belong to samples and
 * holes to cells, which are one fewer along each axis. buildMesh turns both into triangles, and
 * buildShape hands these to physics. Edits made through setHeight and setHole reach a mesh only
 * when it is built again.
 */
#include "engine/terrain/heightfield.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tarn::terrain {

Heightfield::Heightfield(HeightfieldDesc desc) : desc_(std::move(desc)) {
  desc_.samplesX = std::max(desc_.samplesX, 2);
  desc_.samplesZ = std::max(desc_.samplesZ, 2);
  // The negated test also catches NaN, which would otherwise reach the divisions in sampling.
  if (!(desc_.spacingX > 0)) desc_.spacingX = 1;
  if (!(desc_.spacingZ > 0)) desc_.spacingZ = 1;
  const std::size_t n = std::size_t(desc_.samplesX) * std::size_t(desc_.samplesZ);
  assert((desc_.heights.empty() || desc_.heights.size() == n) && "heights do not match the grid");
  // An empty array becomes flat ground at height 0.
  desc_.heights.resize(n, 0.0f);
  holes_.assign(std::size_t(cellsX()) * std::size_t(cellsZ()), 0);
}

float Heightfield::height(int x, int z) const {
  x = std::clamp(x, 0, desc_.samplesX - 1);
  z = std::clamp(z, 0, desc_.samplesZ - 1);
  return desc_.heights[std::size_t(z) * desc_.samplesX + x];
}

void Heightfield::setHeight(int x, int z, float h) {
  if (x < 0 || z < 0 || x >= desc_.samplesX || z >= desc_.samplesZ) return;
  desc_.heights[std::size_t(z) * desc_.samplesX + x] = h;
}

float Heightfield::sampleHeight(float worldX, float worldZ) const {
  return sampleHeightLocal(worldX - desc_.base.x, worldZ - desc_.base.z);
}

float Heightfield::sampleHeightLocal(float localX, float localZ) const {
  // A NaN position reads the first sample rather than indexing out of the grid.
  const float fx = std::isnan(localX) ? 0.0f : std::clamp(localX / desc_.spacingX, 0.0f, float(cellsX()));
  const float fz = std::isnan(localZ) ? 0.0f : std::clamp(localZ / desc_.spacingZ, 0.0f, float(cellsZ()));
  // A point on the far edge belongs to the last cell. With 5 samples fx can be 4.0, so x0 is 3 and
  // tx is 1, which reads the last sample exactly.
  const int x0 = std::min(int(fx), cellsX() - 1);
  const int z0 = std::min(int(fz), cellsZ() - 1);
  const float tx = fx - float(x0), tz = fz - float(z0);
  const float h00 = height(x0, z0), h10 = height(x0 + 1, z0);
  const float h01 = height(x0, z0 + 1), h11 = height(x0 + 1, z0 + 1);
  const float a = h00 + (h10 - h00) * tx;
  const float b = h01 + (h11 - h01) * tx;
  return a + (b - a) * tz;
}

bool Heightfield::isHole(int cellX, int cellZ) const {
  if (cellX < 0 || cellZ < 0 || cellX >= cellsX() || cellZ >= cellsZ()) return false;
  return holes_[std::size_t(cellZ) * cellsX() + cellX] != 0;
}

void Heightfield::setHole(int cellX, int cellZ, bool hole) {
  if (cellX < 0 || cellZ < 0 || cellX >= cellsX() || cellZ >= cellsZ()) return;
  holes_[std::size_t(cellZ) * cellsX() + cellX] = hole ? 1 : 0;
}

bool Heightfield::cellAt(float worldX, float worldZ, int& cellX, int& cellZ) const {
  const float fx = (worldX - desc_.base.x) / desc_.spacingX;
  const float fz = (worldZ - desc_.base.z) / desc_.spacingZ;
  // Written so that NaN fails too; the outputs are then left untouched.
  if (!(fx >= 0 && fz >= 0 && fx <= float(cellsX()) && fz <= float(cellsZ()))) return false;
  cellX = std::min(int(fx), cellsX() - 1);
  cellZ = std::min(int(fz), cellsZ() - 1);
  return true;
}

void Heightfield::buildMesh(std::vector<Vec3>& vertices, std::vector<uint32_t>& indices) const {
  vertices.clear();
  indices.clear();
  vertices.reserve(desc_.heights.size());
  for (int z = 0; z < desc_.samplesZ; ++z)
    for (int x = 0; x < desc_.samplesX; ++x)
      vertices.push_back({float(x) * desc_.spacingX, height(x, z), float(z) * desc_.spacingZ});
  indices.reserve(std::size_t(cellsX()) * cellsZ() * 6);
  for (int z = 0; z < cellsZ(); ++z)
    for (int x = 0; x < cellsX(); ++x) {
      if (isHole(x, z)) continue;
      // Every sample has a vertex, even under holes, so this numbering holds for all cells. With
      // samplesX 3, cell (1, 1) uses vertices 4, 5, 7 and 8.
      const uint32_t i00 = uint32_t(z * desc_.samplesX + x), i10 = i00 + 1;
      const uint32_t i01 = i00 + uint32_t(desc_.samplesX), i11 = i01 + 1;
      // Wound so the faces point up.
      indices.insert(indices.end(), {i00, i01, i10, i10, i01, i11});
    }
}

phys::ShapeRef Heightfield::buildShape() const {
  std::vector<Vec3> v;
  std::vector<uint32_t> i;
  buildMesh(v, i);
  return phys::Shape::mesh(v, i);
}

}  // namespace tarn::terrain
