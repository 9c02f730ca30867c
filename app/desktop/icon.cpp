/*
 * Paints the icon pixel by pixel from simple shapes in unit coordinates, so any positive size
 * gives the same picture. Later shapes overwrite earlier ones, and the rounded outline goes into
 * alpha alone. The surface version copies the same pixels into memory that SDL owns.
 */
#include "app/desktop/icon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::desktop {

namespace {
struct Rgba {
  float r, g, b, a;
};
Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Distance from p to the segment ab, in unit coordinates.
float segment(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
  // Clamping keeps the nearest point between the ends, which rounds them off. The ends must
  // differ, or this divides by zero.
  float t = std::clamp((wx * vx + wy * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  float dx = wx - vx * t, dy = wy - vy * t;
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

std::vector<std::uint8_t> drawIcon(int size) {
  std::vector<std::uint8_t> px(std::size_t(size) * size * 4);
  const Rgba skyTop{0.25f, 0.50f, 0.90f, 1}, skyLow{0.62f, 0.80f, 0.97f, 1};
  const Rgba grass{0.36f, 0.62f, 0.22f, 1}, soil{0.50f, 0.32f, 0.17f, 1};
  const Rgba blade{0.80f, 0.82f, 0.86f, 1}, handle{0.55f, 0.36f, 0.18f, 1}, gold{0.98f, 0.80f, 0.20f, 1};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Samples at pixel centres: at size 32 the first one is 0.5 / 32, about 0.016.
      float u = (x + 0.5f) / size, v = (y + 0.5f) / size;  // v grows downwards
      // Rounded square.
      float cx = std::max(std::fabs(u - 0.5f) - 0.38f, 0.0f), cy = std::max(std::fabs(v - 0.5f) - 0.38f, 0.0f);
      // Distance outside an inner square of half-width 0.38; with the radius of 0.12 the shape
      // just reaches the edge at 0.5.
      float corner = std::sqrt(cx * cx + cy * cy);
      Rgba c = v < 0.58f ? mix(skyTop, skyLow, v / 0.58f) : (v < 0.64f ? grass : soil);
      // A gold nugget in the soil.
      float gx = u - 0.3f, gy = v - 0.8f;
      if (gx * gx + gy * gy < 0.006f) c = gold;
      // The shovel: a handle and a rounded blade pushed into the ground.
      if (segment(u, v, 0.72f, 0.18f, 0.55f, 0.55f) < 0.035f) c = handle;
      if (segment(u, v, 0.66f, 0.16f, 0.80f, 0.22f) < 0.03f) c = handle;
      float bx = u - 0.52f, by = v - 0.64f;
      if (bx * bx / 0.012f + by * by / 0.02f < 1.0f) c = blade;
      // Fades the edge over one pixel: a corner distance of 0.11 at size 64 gives 0.64.
      float alpha = std::clamp((0.12f - corner) * size, 0.0f, 1.0f);
      std::uint8_t* p = &px[(std::size_t(y) * size + x) * 4];
      p[0] = std::uint8_t(c.r * 255);
      p[1] = std::uint8_t(c.g * 255);
      p[2] = std::uint8_t(c.b * 255);
      p[3] = std::uint8_t(alpha * 255);
    }
  }
  return px;
}

SurfacePtr makeIconSurface(int size) {
  auto px = drawIcon(size);
  // RGBA32 means bytes in R, G, B, A order on any machine, as drawIcon writes them.
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32));
  if (!s) return s;
  // Copies row by row because SDL may pad rows, making pitch larger than size * 4.
  for (int y = 0; y < size; ++y)
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, &px[std::size_t(y) * size * 4], std::size_t(size) * 4);
  return s;
}

}  // namespace tarn::desktop
