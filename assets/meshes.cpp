#include "assets/meshes.h"

#include <cmath>
#include <memory>

namespace tarn::assets {

namespace {
constexpr float kPi = 3.14159265358979f;

struct Builder {
  std::shared_ptr<Mesh> m = std::make_shared<Mesh>();
  uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m->positions.push_back(p);
    m->normals.push_back(n);
    m->uvs.push_back(uv);
    return uint32_t(m->positions.size() - 1);
  }
  /// Adds (a, b, c) turned so that its face normal agrees with the vertices' normals.
  void tri(uint32_t a, uint32_t b, uint32_t c) {
    Vec3 pa = m->positions[a], pb = m->positions[b], pc = m->positions[c];
    Vec3 face = cross(pb - pa, pc - pa);
    Vec3 n = m->normals[a] + m->normals[b] + m->normals[c];
    // With a = (0,0,0), b = (1,0,0) and c = (0,0,1) the cross product points down; if the normals
    // point up, b and c are swapped. Callers therefore need not care about winding.
    if (dot(face, n) < 0) std::swap(b, c);
    m->indices.insert(m->indices.end(), {a, b, c});
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }
};

/// Rings of a surface of revolution around Y: (radius, y, normal) per profile point.
struct ProfilePoint {
  float r, y;
  Vec3 n;  // in the XY plane, rotated around Y
  float v;
};

MeshRef revolve(const char* name, const std::vector<ProfilePoint>& profile, int segments) {
  Builder b;
  b.m->name = name;
  std::vector<std::vector<uint32_t>> rings;
  for (const auto& p : profile) {
    std::vector<uint32_t> ring;
    // The last vertex repeats the first one's position but has u = 1 instead of 0. Sharing one
    // vertex would squeeze the whole texture backwards into the last segment.
    for (int s = 0; s <= segments; ++s) {
      float a = 2 * kPi * float(s) / float(segments);
      float c = std::cos(a), sn = std::sin(a);
      Vec3 pos{p.r * c, p.y, p.r * sn};
      Vec3 nrm = Vec3{p.n.x * c, p.n.y, p.n.x * sn}.normalized();
      ring.push_back(b.vertex(pos, nrm, {float(s) / float(segments), p.v}));
    }
    rings.push_back(std::move(ring));
  }
  for (size_t i = 0; i + 1 < rings.size(); ++i)
    for (int s = 0; s < segments; ++s) {
      // a and c lie on ring i, d and e on the next. At a pole one pair falls together, leaving one
      // triangle per segment. The tolerance is needed because the sine of a float pi is not
      // exactly zero.
      uint32_t a = rings[i][s], c = rings[i][s + 1], d = rings[i + 1][s + 1], e = rings[i + 1][s];
      // Skip triangles collapsed at a pole.
      if (profile[i].r > 1e-6f) b.tri(a, c, d);
      if (profile[i + 1].r > 1e-6f) b.tri(a, d, e);
    }
  return b.m;
}

void cap(Builder& b, float radius, float y, bool up, int segments) {
  // The disc has its own vertices instead of reusing the side's rim, whose normals point outwards;
  // this keeps the edge sharp in shading.
  Vec3 n = up ? Vec3::up() : -Vec3::up();
  uint32_t centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
  std::vector<uint32_t> rim;
  for (int s = 0; s <= segments; ++s) {
    float a = 2 * kPi * float(s) / float(segments);
    rim.push_back(b.vertex({radius * std::cos(a), y, radius * std::sin(a)}, n,
                           {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}));
  }
  for (int s = 0; s < segments; ++s) b.tri(centre, rim[s], rim[s + 1]);
}
}  // namespace

MeshRef box(Vec3 size) {
  Builder b;
  b.m->name = "Box";
  Vec3 h = size * 0.5f;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes across the face.
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(n, u);
    auto corner = [&](float su, float sv) {
      Vec3 p{(n.x + u.x * su + v.x * sv) * h.x, (n.y + u.y * su + v.y * sv) * h.y, (n.z + u.z * su + v.z * sv) * h.z};
      return b.vertex(p, n, {0.5f + 0.5f * su, 0.5f + 0.5f * sv});
    };
    uint32_t a = corner(-1, -1), c = corner(1, -1), d = corner(1, 1), e = corner(-1, 1);
    b.quad(a, c, d, e);
  }
  return b.m;
}

MeshRef signBoard(Vec3 size) {
  Builder b;
  b.m->name = "SignBoard";
  Vec3 h = size * 0.5f;
  // Each side: its outward normal and the direction that reads left to right from outside.
  const Vec3 sides[4][2] = {{{0, 0, -1}, {1, 0, 0}}, {{0, 0, 1}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, -1}}};
  for (const auto& side : sides) {
    const Vec3 n = side[0], right = side[1];
    auto corner = [&](float su, float sv) {
      Vec3 p{(n.x + right.x * su) * h.x, sv * h.y, (n.z + right.z * su) * h.z};
      return b.vertex(p, n, {0.5f + 0.5f * su, 0.5f - 0.5f * sv});
    };
    uint32_t a = corner(-1, -1), c = corner(1, -1), d = corner(1, 1), e = corner(-1, 1);
    b.quad(a, c, d, e);
  }
  for (float y : {1.0f, -1.0f}) {
    const Vec3 n{0, y, 0};
    auto corner = [&](float sx, float sz) { return b.vertex({sx * h.x, y * h.y, sz * h.z}, n, {0.02f, 0.02f}); };
    uint32_t a = corner(-1, -1), c = corner(1, -1), d = corner(1, 1), e = corner(-1, 1);
    if (y > 0) b.quad(a, e, d, c);
    else b.quad(a, c, d, e);
  }
  return b.m;
}

MeshRef sphere(float radius, int segments, int rings) {
  std::vector<ProfilePoint> profile;
  for (int i = 0; i <= rings; ++i) {
    float t = kPi * float(i) / float(rings);  // from the bottom pole up
    float y = -std::cos(t), r = std::sin(t);
    profile.push_back({radius * r, radius * y, {r, y, 0}, float(i) / float(rings)});
  }
  auto m = revolve("Sphere", profile, segments);
  return m;
}

MeshRef cylinder(float radius, float height, int segments) {
  float h = height * 0.5f;
  auto side = revolve("Cylinder", {{radius, -h, {1, 0, 0}, 0}, {radius, h, {1, 0, 0}, 1}}, segments);
  Builder b;
  b.m = std::make_shared<Mesh>(*side);
  cap(b, radius, h, true, segments);
  cap(b, radius, -h, false, segments);
  return b.m;
}

MeshRef capsule(float radius, float height, int segments, int rings) {
  // `height` includes both round ends; this is half of the straight part. Radius 0.22 and height
  // 0.8 give 0.18, so the ends reach 0.4. A height below two radii gives 0, and thus a sphere.
  float half = std::max(height * 0.5f - radius, 0.0f);
  std::vector<ProfilePoint> profile;
  // The equator appears twice, once per hemisphere, and the wall spans the two. With 8 rings that
  // makes 18 points, so k runs from 0 to 17 and v from 0 to 1.
  int total = 2 * rings + 1;
  int k = 0;
  for (int i = 0; i <= rings; ++i, ++k) {  // bottom hemisphere
    float t = 0.5f * kPi * float(i) / float(rings);
    float y = -std::cos(t), r = std::sin(t);
    profile.push_back({radius * r, -half + radius * y, {r, y, 0}, float(k) / float(total)});
  }
  for (int i = 0; i <= rings; ++i, ++k) {  // top hemisphere
    float t = 0.5f * kPi + 0.5f * kPi * float(i) / float(rings);
    float y = -std::cos(t), r = std::sin(t);
    profile.push_back({radius * r, half + radius * y, {r, y, 0}, float(k) / float(total)});
  }
  return revolve("Capsule", profile, segments);
}

MeshRef cone(float radius, float height, int segments) {
  // The side runs from (radius, 0) to (0, height), so its normal is along (height, radius), scaled
  // here to (1, radius / height). The height must not be zero.
  float slope = radius / height;
  Vec3 n = Vec3{1, slope, 0}.normalized();
  auto side = revolve("Cone", {{radius, 0, n, 0}, {0, height, n, 1}}, segments);
  Builder b;
  b.m = std::make_shared<Mesh>(*side);
  cap(b, radius, 0, false, segments);
  return b.m;
}

MeshRef plane(float size, int cells) {
  Builder b;
  b.m->name = "Plane";
  cells = std::max(cells, 1);
  float h = size * 0.5f;
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      b.vertex({-h + size * float(x) / float(cells), 0, -h + size * float(z) / float(cells)}, Vec3::up(),
               {float(x) / float(cells), float(z) / float(cells)});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      // Rows hold cells + 1 vertices. With 2 cells, x = 1 and z = 1 give a = 4, and the quad is 4,
      // 5, 8, 7.
      uint32_t a = uint32_t(z * (cells + 1) + x);
      b.quad(a, a + 1, a + 1 + uint32_t(cells + 1), a + uint32_t(cells + 1));
    }
  return b.m;
}

}  // namespace tarn::assets
