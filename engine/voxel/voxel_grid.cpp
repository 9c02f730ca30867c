#include "engine/voxel/voxel_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::voxel {
namespace {

constexpr int N = kChunkCells;

// Negative inside the brush, zero on its surface. For the cube, q is the offset past each face:
// with size 4 (r = 2), a point 3 units along x from the centre gives q = (1, -2, -2) and distance
// 1, while the centre gives -2 through the min term.
float brushDistance(const EditParams& e, Vec3 p) {
  const float r = e.size * 0.5f;
  Vec3 d = p - e.position;
  if (e.shape == BrushShape::Cube) {
    Vec3 q{std::fabs(d.x) - r, std::fabs(d.y) - r, std::fabs(d.z) - r};
    Vec3 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
    return outside.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
  }
  return d.length() - r;
}

Weights oneHot(int texture) {
  Weights w{};
  w[static_cast<std::size_t>(std::clamp(texture, 0, kTextureCount - 1))] = 255;
  return w;
}

// Moves weights a fraction of the way towards one texture, keeping the sum at 255.
Weights blendTowards(Weights w, int texture, float amount) {
  // Each other weight is scaled and rounded, never above its old value, so their sum stays within
  // 255 and the target takes the remainder. Half-way from {255, 0, 0, 0} towards texture 1, 127.5
  // rounds to 128 and texture 1 gets 127.
  const int t = std::clamp(texture, 0, kTextureCount - 1);
  int sum = 0;
  for (int i = 0; i < kTextureCount; ++i) {
    if (i == t) continue;
    int v = static_cast<int>(std::lround(w[static_cast<std::size_t>(i)] * (1.0f - amount)));
    w[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    sum += v;
  }
  w[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(255 - sum);
  return w;
}

// Deterministic generator: the sequence depends on the starting state alone, and the unsigned
// arithmetic wraps by design.
struct Uint64Rng {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform(float lo, float hi) {
    // The top 24 bits convert to float exactly, so the fraction is at least 0 and below 1.
    return lo + (hi - lo) * static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24);
  }
};

float segmentDistance(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 ab = b - a;
  // The projection is clamped to the segment's ends. The tiny floor on the divisor covers a
  // zero-length segment, where t becomes 0 and the result is the distance to a.
  float t = std::clamp(dot(p - a, ab) / std::max(ab.sqrLength(), 1e-12f), 0.0f, 1.0f);
  return (p - (a + ab * t)).length();
}

}  // namespace

VoxelGrid::VoxelGrid(const GridConfig& config) : config_(config) {
  config_.chunksX = std::max(1, config_.chunksX);
  config_.chunksY = std::max(1, config_.chunksY);
  config_.chunksZ = std::max(1, config_.chunksZ);
  // Written as a negated comparison so that NaN is replaced as well as zero and negative sizes.
  if (!(config_.cellSize > 0.0f)) config_.cellSize = 0.5f;
  // Must follow the clamping above, because every later index and bound relies on at least one
  // chunk per axis.
  samples_ = {config_.chunksX * N, config_.chunksY * N, config_.chunksZ * N};
  chunks_.resize(static_cast<std::size_t>(config_.chunksX * config_.chunksY * config_.chunksZ));
  const float air = kBandCells * config_.cellSize;
  for (Chunk& c : chunks_) {
    c.distance.assign(kSamplesPerChunk, air);
    c.weights.assign(kSamplesPerChunk, oneHot(0));
  }
}

bool VoxelGrid::contains(ChunkCoord c) const {
  return c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < config_.chunksX && c.y < config_.chunksY &&
         c.z < config_.chunksZ;
}

// Inverse of chunkIndex, with x varying fastest. In a 3 x 2 x 3 grid, index 10 gives x = 1, y = 3
// % 2 = 1, z = 10 / 6 = 1, and 1 + 3 * (1 + 2 * 1) is 10 again.
ChunkCoord VoxelGrid::chunkAt(int index) const {
  return {index % config_.chunksX, (index / config_.chunksX) % config_.chunksY,
          index / (config_.chunksX * config_.chunksY)};
}

Vec3 VoxelGrid::samplePosition(int x, int y, int z) const {
  return config_.origin + Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)} * config_.cellSize;
}

void VoxelGrid::fill(const std::function<float(Vec3)>& distance, const std::function<int(Vec3, float)>& texture) {
  for (int ci = 0; ci < chunkCount(); ++ci) fillChunk(ci, distance, texture);
}

void VoxelGrid::fillChunk(int ci, const std::function<float(Vec3)>& distance,
                          const std::function<int(Vec3, float)>& texture) {
  const float band = kBandCells * config_.cellSize;
  ChunkCoord cc = chunkAt(ci);
  Chunk& chunk = chunks_[static_cast<std::size_t>(ci)];
  for (int z = 0; z < N; ++z)
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        Vec3 p = samplePosition(cc.x * N + x, cc.y * N + y, cc.z * N + z);
        float d = distance(p);
        if (!std::isfinite(d)) d = band;
        d = std::clamp(d, -band, band);
        chunk.distance[static_cast<std::size_t>(local(x, y, z))] = d;
        chunk.weights[static_cast<std::size_t>(local(x, y, z))] = oneHot(texture ? texture(p, d) : 0);
      }
}

void VoxelGrid::applyEdit(const EditParams& e, std::vector<ChunkCoord>& touched) {
  const float opacity = std::clamp(e.opacity, 0.0f, 1.0f);
  if (!(e.size > 0.0f) || !std::isfinite(e.size) || !(opacity > 0.0f) || !std::isfinite(e.position.x) ||
      !std::isfinite(e.position.y) || !std::isfinite(e.position.z))
    return;
  const float cs = config_.cellSize;
  const float band = kBandCells * cs;
  // The brush's corner reaches sqrt(3) r for a cube; two cells more keep distances sound near the new surface.
  const float reach = e.size * 0.5f * (e.shape == BrushShape::Cube ? 1.7321f : 1.0f) + 2.0f * cs;
  std::array<int, 3> lo{}, hi{};
  const float pc[3] = {e.position.x - config_.origin.x, e.position.y - config_.origin.y,
                       e.position.z - config_.origin.z};
  for (int a = 0; a < 3; ++a) {
    float l = std::floor((pc[a] - reach) / cs), h = std::ceil((pc[a] + reach) / cs);
    if (h < 0.0f || l > static_cast<float>(samples_[a] - 1)) return;
    lo[a] = static_cast<int>(std::max(l, 0.0f));
    hi[a] = static_cast<int>(std::min(h, static_cast<float>(samples_[a] - 1)));
  }
  const Weights paint = oneHot(e.textureIndex);
  std::vector<char>& mark = touchedMark_;
  mark.assign(chunks_.size(), 0);
  for (int cz = lo[2] / N; cz <= hi[2] / N; ++cz)
    for (int cy = lo[1] / N; cy <= hi[1] / N; ++cy)
      for (int cx = lo[0] / N; cx <= hi[0] / N; ++cx) {
        Chunk& chunk = chunks_[static_cast<std::size_t>(chunkIndex({cx, cy, cz}))];
        const int base[3] = {cx * N, cy * N, cz * N};
        int l[3], h[3];
        for (int a = 0; a < 3; ++a) {
          l[a] = std::max(lo[a], base[a]) - base[a];
          h[a] = std::min(hi[a], base[a] + N - 1) - base[a];
        }
        int cmin[3] = {N, N, N}, cmax[3] = {-1, -1, -1};
        for (int z = l[2]; z <= h[2]; ++z)
          for (int y = l[1]; y <= h[1]; ++y)
            for (int x = l[0]; x <= h[0]; ++x) {
              const std::size_t i = static_cast<std::size_t>(local(x, y, z));
              const float d = chunk.distance[i];
              const float s = brushDistance(e, samplePosition(base[0] + x, base[1] + y, base[2] + z));
              float target = d;
              if (e.action == EditAction::Dig) target = std::max(d, -s);
              else if (e.action == EditAction::Add) target = std::min(d, s);
              const float nd = std::clamp(d + (target - d) * opacity, -band, band);
              bool changed = nd != d;
              chunk.distance[i] = nd;
              if (e.action != EditAction::Dig && s < cs && chunk.weights[i] != paint) {
                chunk.weights[i] = blendTowards(chunk.weights[i], e.textureIndex, opacity);
                changed = true;
              }
              if (changed) {
                const int c[3] = {x, y, z};
                for (int a = 0; a < 3; ++a) {
                  cmin[a] = std::min(cmin[a], c[a]);
                  cmax[a] = std::max(cmax[a], c[a]);
                }
              }
            }
        if (cmax[0] < 0) continue;
        // Changes near a chunk's faces also feed the neighbours' aprons: two samples deep on
        // the low side, one on the high side.
        int dlo[3], dhi[3];
        for (int a = 0; a < 3; ++a) {
          dlo[a] = cmin[a] <= 1 ? -1 : 0;
          dhi[a] = cmax[a] == N - 1 ? 1 : 0;
        }
        for (int dz = dlo[2]; dz <= dhi[2]; ++dz)
          for (int dy = dlo[1]; dy <= dhi[1]; ++dy)
            for (int dx = dlo[0]; dx <= dhi[0]; ++dx) {
              ChunkCoord n{cx + dx, cy + dy, cz + dz};
              if (contains(n)) mark[static_cast<std::size_t>(chunkIndex(n))] = 1;
            }
      }
  for (std::size_t i = 0; i < mark.size(); ++i)
    if (mark[i]) touched.push_back(chunkAt(static_cast<int>(i)));
}

float VoxelGrid::sample(int x, int y, int z) const {
  x = std::clamp(x, 0, samples_[0] - 1);
  y = std::clamp(y, 0, samples_[1] - 1);
  z = std::clamp(z, 0, samples_[2] - 1);
  // After clamping, the coordinates are non-negative, so division picks the chunk and the
  // remainder the sample within it.
  return chunkOf(x, y, z).distance[static_cast<std::size_t>(local(x % N, y % N, z % N))];
}

Weights VoxelGrid::weightsAt(int x, int y, int z) const {
  x = std::clamp(x, 0, samples_[0] - 1);
  y = std::clamp(y, 0, samples_[1] - 1);
  z = std::clamp(z, 0, samples_[2] - 1);
  return chunkOf(x, y, z).weights[static_cast<std::size_t>(local(x % N, y % N, z % N))];
}

float VoxelGrid::distanceAt(Vec3 p) const {
  const float g[3] = {(p.x - config_.origin.x) / config_.cellSize, (p.y - config_.origin.y) / config_.cellSize,
                      (p.z - config_.origin.z) / config_.cellSize};
  int i[3];
  float f[3];
  for (int a = 0; a < 3; ++a) {
    float fl = std::floor(g[a]);
    // The low corner stops at the second-last sample so that i + 1 exists. On an axis of 96
    // samples, coordinate 95 gives i = 94 and f = 1; coordinate -3 gives i = 0 and f = 0, the
    // border value.
    i[a] = std::clamp(static_cast<int>(fl), 0, samples_[a] - 2);
    f[a] = std::clamp(g[a] - static_cast<float>(i[a]), 0.0f, 1.0f);
  }
  float c[2][2][2];
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) c[z][y][x] = sample(i[0] + x, i[1] + y, i[2] + z);
  auto lerp1 = [](float a, float b, float t) { return a + (b - a) * t; };
  float c00 = lerp1(c[0][0][0], c[0][0][1], f[0]), c10 = lerp1(c[0][1][0], c[0][1][1], f[0]);
  float c01 = lerp1(c[1][0][0], c[1][0][1], f[0]), c11 = lerp1(c[1][1][0], c[1][1][1], f[0]);
  return lerp1(lerp1(c00, c10, f[1]), lerp1(c01, c11, f[1]), f[2]);
}

std::optional<Vec3> VoxelGrid::raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
  Vec3 dir = direction.normalized();
  if (dir == Vec3{} || !(maxDistance > 0.0f)) return std::nullopt;
  // Clip the ray to the grid's box so the march never reads past the border.
  const Vec3 lo = config_.origin;
  const Vec3 hi = samplePosition(samples_[0] - 1, samples_[1] - 1, samples_[2] - 1);
  float t0 = 0.0f, t1 = maxDistance;
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
  const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this pair of faces can't be clipped by them: it either lies between them
    // or misses the box.
    if (std::fabs(d[a]) < 1e-12f) {
      if (o[a] < l[a] || o[a] > h[a]) return std::nullopt;
      continue;
    }
    float ta = (l[a] - o[a]) / d[a], tb = (h[a] - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  // Also catches a box wholly behind the origin, since t0 starts at 0 and t1 turns negative.
  if (t0 > t1) return std::nullopt;
  const float step = config_.cellSize * 0.25f;
  float prevT = t0;
  // A ray that starts or enters the box in ground hits right there, which also guarantees that
  // prevT is in air when the march begins.
  if (distanceAt(origin + dir * t0) < 0.0f) return origin + dir * t0;
  for (float t = t0 + step;; t += step) {
    t = std::min(t, t1);
    if (distanceAt(origin + dir * t) < 0.0f) {
      // Bisection keeps a in air and b in ground. Twenty halvings shrink a quarter cell about a
      // million times, and returning b puts the hit on the ground side.
      float a = prevT, b = t;
      for (int k = 0; k < 20; ++k) {
        float m = 0.5f * (a + b);
        (distanceAt(origin + dir * m) < 0.0f ? b : a) = m;
      }
      return origin + dir * b;
    }
    if (t >= t1) return std::nullopt;
    prevT = t;
  }
}

// The chunk must lie inside the grid: y and z are clamped row by row, but gx0 is used as it is.
void VoxelGrid::gather(ChunkCoord c, MeshBlock& block) const {
  block.chunk = c;
  block.gridOrigin = config_.origin;
  block.cellSize = config_.cellSize;
  const int cc[3] = {c.x, c.y, c.z};
  const int count[3] = {config_.chunksX, config_.chunksY, config_.chunksZ};
  for (int a = 0; a < 3; ++a) {
    block.base[static_cast<std::size_t>(a)] = cc[a] * N - 1;
    // An inner chunk gets cells 1 to 32. The last chunk on an axis stops at 31, because cell 32
    // would need a sample past the grid.
    block.cellHi[static_cast<std::size_t>(a)] = cc[a] == count[a] - 1 ? N : N + 1;
  }
  constexpr int S = MeshBlock::kSide;
  const int gx0 = c.x * N;
  bool inside = false, outside = false;
  for (int z = 0; z < S; ++z) {
    const int gz = std::clamp(c.z * N - 1 + z, 0, samples_[2] - 1);
    for (int y = 0; y < S; ++y) {
      const int gy = std::clamp(c.y * N - 1 + y, 0, samples_[1] - 1);
      const Chunk& own = chunkOf(gx0, gy, gz);
      const std::size_t row = static_cast<std::size_t>(local(0, gy % N, gz % N));
      float* dst = &block.distance[static_cast<std::size_t>(MeshBlock::index(0, y, z))];
      Weights* wdst = &block.weights[static_cast<std::size_t>(MeshBlock::index(0, y, z))];
      // Samples are contiguous along x, so the middle 32 of a row come from a single chunk, which
      // may be a y or z neighbour. The three apron samples at the ends can belong to other chunks
      // and are fetched singly.
      std::memcpy(dst + 1, &own.distance[row], N * sizeof(float));
      std::memcpy(wdst + 1, &own.weights[row], N * sizeof(Weights));
      // Beyond the grid the border sample repeats.
      for (int x : {0, N + 1, N + 2}) {
        const int gx = std::clamp(gx0 - 1 + x, 0, samples_[0] - 1);
        dst[x] = sample(gx, gy, gz);
        wdst[x] = weightsAt(gx, gy, gz);
      }
      for (int x = 0; x < S; ++x) {
        // The apron counts too. If either flag stays false, no cell can cross the surface and the
        // mesher returns an empty mesh at once.
        inside |= dst[x] < 0.0f;
        outside |= dst[x] >= 0.0f;
      }
    }
  }
  block.hasInside = inside;
  block.hasOutside = outside;
}

std::function<float(Vec3)> heightField(std::function<float(float, float)> height) {
  // This is the vertical gap, not the shortest distance, so it is exact over level ground and too
  // large beside slopes; the sign is right in both cases.
  return [h = std::move(height)](Vec3 p) { return p.y - h(p.x, p.z); };
}

std::function<float(Vec3)> caveField(Vec3 lo, Vec3 hi, std::uint32_t seed) {
  struct Capsule {
    Vec3 a, b;
    float r;
  };
  const Vec3 centre = (lo + hi) * 0.5f;
  const Vec3 ext = (hi - lo) * 0.5f;
  // A chamber with a flat floor in the middle, so the player has somewhere to stand.
  const Vec3 chamberRadii{ext.x * 0.45f, ext.y * 0.5f, ext.z * 0.45f};
  // Cuts the ellipsoid flat at 0.6 of its vertical radius below the centre.
  const float floorY = centre.y - chamberRadii.y * 0.6f;
  Uint64Rng rng{seed * 0x2545F4914F6CDD1Dull + 1};
  std::vector<Capsule> tunnels;
  const int tunnelCount = 6;
  for (int t = 0; t < tunnelCount; ++t) {
    // Spreads the tunnels over six equal sectors with jitter: tunnel 1 starts between 60 and 96
    // degrees. The order of the random draws is part of the result, so changing it changes the
    // cave for every seed.
    float heading = 6.2831853f * (static_cast<float>(t) + rng.uniform(0.0f, 0.6f)) / tunnelCount;
    Vec3 p{centre.x, floorY + 1.5f, centre.z};
    for (int s = 0; s < 8; ++s) {
      heading += rng.uniform(-0.6f, 0.6f);
      const float len = rng.uniform(3.0f, 6.0f);
      Vec3 q = p + Vec3{std::cos(heading) * len, rng.uniform(-1.2f, 1.2f), std::sin(heading) * len};
      // Keep tunnels a wall's thickness inside the block.
      q.x = std::clamp(q.x, lo.x + 3.0f, hi.x - 3.0f);
      // The widest tunnel radius is 2.2, so a margin of 3 leaves at least 0.8 of wall at each
      // leg's end. The box must measure at least 6 along each axis for these clamp ranges to be
      // valid.
      q.y = std::clamp(q.y, lo.y + 3.0f, hi.y - 3.0f);
      q.z = std::clamp(q.z, lo.z + 3.0f, hi.z - 3.0f);
      tunnels.push_back({p, q, rng.uniform(1.4f, 2.2f)});
      p = q;
    }
  }
  // Captures by value, so the returned function owns its tunnels and outlives this call.
  return [=](Vec3 p) {
    Vec3 q{std::fabs(p.x - centre.x) - ext.x, std::fabs(p.y - centre.y) - ext.y, std::fabs(p.z - centre.z) - ext.z};
    Vec3 out{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
    const float block = out.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    Vec3 e = p - centre;
    Vec3 n{e.x / chamberRadii.x, e.y / chamberRadii.y, e.z / chamberRadii.z};
    const float minR = std::min(chamberRadii.x, std::min(chamberRadii.y, chamberRadii.z));
    // Approximate ellipsoid distance, scaled by the smallest radius; the max removes everything
    // below the floor. Tunnels join afterwards, so the floor does not cut them.
    float cave = std::max((n.length() - 1.0f) * minR, floorY - p.y);
    for (const Capsule& c : tunnels) cave = std::min(cave, segmentDistance(p, c.a, c.b) - c.r);
    // Solid box minus cave. With half extents (20, 10, 20) the chamber radii are (9, 5, 9) and the
    // floor lies 3 below the centre, so there cave is max(-5, -3) = -3, block is -10 and the
    // result is 3, air.
    return std::max(block, -cave);
  };
}

}  // namespace tarn::voxel
