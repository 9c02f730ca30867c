#pragma once
// Column-major 4x4 matrices for the renderer, in the scene's left-handed, Y-up space.
#include <cmath>

#include "platform/math.h"

namespace tarn::desktop {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  const float* data() const { return m; }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int rr = 0; rr < 4; ++rr) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
        r.at(rr, c) = s;
      }
    return r;
  }
  Vec3 transformPoint(Vec3 p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    return w != 0 ? Vec3{x / w, y / w, z / w} : Vec3{x, y, z};
  }

  /// Translation * rotation * scale.
  static Mat4 trs(Vec3 t, Quat q, Vec3 s) {
    Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
    Mat4 r;
    r.at(0, 0) = x.x; r.at(1, 0) = x.y; r.at(2, 0) = x.z;
    r.at(0, 1) = y.x; r.at(1, 1) = y.y; r.at(2, 1) = y.z;
    r.at(0, 2) = z.x; r.at(1, 2) = z.y; r.at(2, 2) = z.z;
    r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
    return r;
  }
  /// World to camera for a camera at `eye` with this rotation (it looks along its +Z).
  static Mat4 view(Vec3 eye, Quat q) {
    Vec3 r = q * Vec3::right(), u = q * Vec3::up(), f = q * Vec3::forward();
    Mat4 v;
    v.at(0, 0) = r.x; v.at(0, 1) = r.y; v.at(0, 2) = r.z; v.at(0, 3) = -dot(r, eye);
    v.at(1, 0) = u.x; v.at(1, 1) = u.y; v.at(1, 2) = u.z; v.at(1, 3) = -dot(u, eye);
    v.at(2, 0) = f.x; v.at(2, 1) = f.y; v.at(2, 2) = f.z; v.at(2, 3) = -dot(f, eye);
    return v;
  }
  /// Perspective for a camera looking along +Z: depth -1 at `n`, +1 at `f`.
  static Mat4 perspective(float fovYDegrees, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDegrees * 0.5f * 3.14159265f / 180.0f);
    Mat4 p;
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    p.at(2, 2) = (f + n) / (f - n);
    p.at(2, 3) = -2 * f * n / (f - n);
    p.at(3, 2) = 1;
    p.at(3, 3) = 0;
    return p;
  }
};

}  // namespace tarn::desktop
