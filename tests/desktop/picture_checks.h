#pragma once
// Colour statistics over regions of a picture, for tests that check what the window showed.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/desktop/screenshot.h"
#include "platform/math.h"
#include "platform/ui.h"

namespace tarn::desktop::testing {

/// A pixel's colour, 0..1.
struct Px {
  float r, g, b;
};

inline Px pixel(const Picture& p, int x, int y) {
  x = std::clamp(x, 0, p.width - 1);
  y = std::clamp(y, 0, p.height - 1);
  const auto* q = &p.rgba[(std::size_t(y) * p.width + x) * 4];
  return {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f};
}

/// Fraction of the pixels in a rectangle (pixels, y down) that satisfy `pred`.
inline double fraction(const Picture& p, Rect r, const std::function<bool(Px)>& pred) {
  int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
  int x1 = std::min(p.width, int(r.x + r.width)), y1 = std::min(p.height, int(r.y + r.height));
  long n = 0, hit = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      if (pred(pixel(p, x, y))) ++hit;
  return n ? double(hit) / double(n) : 0.0;
}

/// A rectangle given as fractions of the picture.
inline Rect band(const Picture& p, float fx0, float fy0, float fx1, float fy1) {
  return {fx0 * p.width, fy0 * p.height, (fx1 - fx0) * p.width, (fy1 - fy0) * p.height};
}

/// Mean absolute difference of two pictures over a rectangle, 0..1.
inline double difference(const Picture& a, const Picture& b, Rect r) {
  int x0 = std::max(0, int(r.x)), y0 = std::max(0, int(r.y));
  int x1 = std::min(a.width, int(r.x + r.width)), y1 = std::min(a.height, int(r.y + r.height));
  double sum = 0;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      Px p = pixel(a, x, y), q = pixel(b, x, y);
      sum += (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b)) / 3.0;
    }
  return n ? sum / double(n) : 0.0;
}

inline bool skyBlue(Px c) { return c.b > 0.45f && c.b > c.r + 0.12f && c.b >= c.g; }
/// Brown soil or green grass: warmer than it is blue.
inline bool groundColour(Px c) { return (c.r > c.b + 0.04f || c.g > c.b + 0.04f) && !skyBlue(c); }
inline bool white(Px c) { return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f; }
/// The crosshair's three tints: white, red over ground, green over an item.
inline bool crosshairTint(Px c) {
  return white(c) || (c.r > 0.8f && c.g < 0.3f && c.b < 0.3f) || (c.g > 0.8f && c.r < 0.3f && c.b < 0.3f);
}
inline std::function<bool(Px)> near(Color want, float tolerance = 0.12f) {
  return [=](Px c) {
    return std::fabs(c.r - want.r) < tolerance && std::fabs(c.g - want.g) < tolerance && std::fabs(c.b - want.b) < tolerance;
  };
}

}  // namespace tarn::desktop::testing
