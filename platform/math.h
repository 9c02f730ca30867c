/*
 * Supplies the arithmetic that transforms, animation tracks and UI positions are built on.
 * Everything is a plain value: operators return new results, and only the compound assignments on
 * `Vec3` change their left side. Rotations are held as quaternions and degrees appear only at the
 * edges, where `Quat::euler` builds a rotation and `eulerAngles` reads one back. Those two share
 * one axis order and must change together.
 */
#pragma once
// Small value types shared by the game, the engine and the front ends.
#include <cmath>
#include <cstdint>

namespace tarn {

/// A 3-vector of floats.
struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3&) const = default;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  // Vectors of length 1e-20 or less give zero instead of being divided by a vanishing length.
  Vec3 normalized() const { float l = length(); return l > 1e-20f ? *this / l : Vec3{}; }
  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Operand order sets the sign: right × up gives forward, up × right gives its opposite.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// `t` is not clamped: from 0 to 10, a `t` of 1.5 gives 15.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

/// A 2-vector of floats (UI positions and sizes, joystick input).
struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

/// A unit quaternion for rotations. Euler angles are degrees, applied Z, then X, then Y
/// (roll, pitch, yaw), the usual order for a Y-up, left-handed scene with Z forward.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {}; }
  static Quat axisAngle(Vec3 axis, float degrees) {
    Vec3 a = axis.normalized();
    // A quaternion stores half the angle, in radians: 90 degrees gives about 0.785, so `s` and `w`
    // are both about 0.707.
    float h = degrees * 0.5f * 3.14159265358979f / 180.0f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
  }
  // The right operand turns first, so swapping the operands generally changes the result.
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Undoes the rotation only while the quaternion has unit length.
  constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 0 ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  constexpr Vec3 rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    // Shortcut for q·v·conjugate(q), valid for unit quaternions only. For a 90 degree yaw of (0,
    // 0, 1), `t` is (1.414, 0, 0) and the sum is (1, 0, 0).
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
  static Quat euler(float pitchX, float yawY, float rollZ) {
    return axisAngle(Vec3::up(), yawY) * axisAngle(Vec3::right(), pitchX) * axisAngle(Vec3::forward(), rollZ);
  }
  static Quat euler(Vec3 e) { return euler(e.x, e.y, e.z); }
  /// Euler angles in degrees (x pitch, y yaw, z roll), each in [0, 360).
  Vec3 eulerAngles() const;
  // Compares components, so q and -q differ although they turn a vector alike.
  constexpr bool operator==(const Quat&) const = default;
};
constexpr Vec3 operator*(Quat q, Vec3 v) { return q.rotate(v); }

inline Vec3 Quat::eulerAngles() const {
  constexpr float rad = 180.0f / 3.14159265358979f;
  float sinp = 2.0f * (w * x - y * z);
  // Rounding can push `sinp` just past 1, where `asin` would return NaN; such values become
  // exactly 90 degrees with the sign kept.
  float pitch = std::fabs(sinp) >= 1.0f ? std::copysign(90.0f, sinp) : std::asin(sinp) * rad;
  float yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) * rad;
  float roll = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) * rad;
  // `fmod` keeps the sign, so -30 stays -30 and then becomes 330.
  auto wrap = [](float a) { a = std::fmod(a, 360.0f); return a < 0 ? a + 360.0f : a; };
  return {wrap(pitch), wrap(yaw), wrap(roll)};
}

/// An RGBA colour, each channel 0..1.
struct Color {
  // A default colour is opaque white.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
};

}  // namespace tarn
