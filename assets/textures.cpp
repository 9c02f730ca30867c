/*
 * Fills RGBA pixel buffers from formulas. Each public function gets a buffer from blank(),
 * computes a colour per pixel or row with the helpers and stores it with put(), where floats
 * become bytes. The same arguments give the same pixels, but every call makes a new texture;
 * nothing is cached here.
 */
#include "assets/textures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace tarn::assets {

namespace {
// Clamping first keeps out-of-range colours from wrapping around: 1.2 gives 255 rather than 50.
uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

std::shared_ptr<Texture> blank(std::string_view name, int w, int h) {
  auto t = std::make_shared<Texture>();
  t->name = std::string(name);
  // Sizes below 1 become 1, so callers must loop over the texture's width and height, not their
  // own arguments.
  t->width = std::max(w, 1);
  t->height = std::max(h, 1);
  t->rgba.resize(size_t(t->width) * size_t(t->height) * 4);
  return t;
}

void put(Texture& t, int x, int y, Color c) {
  size_t i = (size_t(y) * size_t(t.width) + size_t(x)) * 4;
  t.rgba[i] = byte(c.r);
  t.rgba[i + 1] = byte(c.g);
  t.rgba[i + 2] = byte(c.b);
  t.rgba[i + 3] = byte(c.a);
}

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float hashCell(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

float valueNoise(float x, float y, int period, uint32_t seed) {
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  // The % operator keeps the sign, hence the second step: with period 8, -1 becomes 7, and 8
  // becomes 0, joining the opposite edges.
  auto cell = [&](int cx, int cy) { return hashCell(((cx % period) + period) % period, ((cy % period) + period) % period, seed); };
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
  float b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

Color hsv(float h, float s, float v) {
  // The hue is in turns and must not be negative; its whole part after scaling picks one of six
  // colour sectors.
  h = std::fmod(h, 1.0f) * 6;
  int i = int(h);
  float f = h - float(i), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i % 6) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
  }
}
}  // namespace

TextureRef solidTexture(std::string_view name, Color c, int size) {
  auto t = blank(name, size, size);
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) put(*t, x, y, c);
  return t;
}

TextureRef checkerTexture(std::string_view name, Color a, Color b, int size, int cells) {
  auto t = blank(name, size, size);
  // 64 pixels and 8 cells give 8-pixel squares. The division rounds down, so 10 pixels and 4 cells
  // give 2-pixel squares, five across.
  int cell = std::max(1, t->width / std::max(cells, 1));
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) put(*t, x, y, ((x / cell + y / cell) % 2) ? b : a);
  return t;
}

TextureRef noiseTexture(std::string_view name, Color a, Color b, uint32_t seed, int size) {
  auto t = blank(name, size, size);
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) {
      float u = float(x) / float(t->width), v = float(y) / float(t->height);
      // Tiles seamlessly: each octave wraps at its own period.
      float n = 0.55f * valueNoise(u * 8, v * 8, 8, seed) + 0.3f * valueNoise(u * 16, v * 16, 16, seed + 1) +
                0.15f * valueNoise(u * 32, v * 32, 32, seed + 2);
      put(*t, x, y, mix(a, b, n));
    }
  return t;
}

TextureRef catSkin(int index, int size) {
  float hue = std::fmod(0.08f + 0.137f * float(std::max(index, 0)), 1.0f);
  Color base = hsv(hue, 0.55f, 0.95f);
  Color stripe = hsv(hue, 0.7f, 0.55f);
  auto t = blank("CatSkin_" + std::to_string(index), size, size);
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x) {
      float u = float(x) / float(t->width);
      // Ten half waves from top to bottom make five stripes, bent by a sine that has the same
      // value at the left and right edges. The 0.55 threshold darkens just under a third of each
      // wave.
      float wave = std::sin((float(y) / float(t->height) * 10 + std::sin(u * 6.2831853f) * 0.6f) * 3.14159265f);
      put(*t, x, y, wave > 0.55f ? stripe : base);
    }
  return t;
}

TextureRef skyTexture(std::string_view name, Color horizon, Color zenith, int width, int height) {
  auto t = blank(name, width, height);
  for (int y = 0; y < t->height; ++y) {
    float k = 1.0f - float(y) / float(std::max(t->height - 1, 1));  // row 0 is the top
    // The exponent below 1 lets the zenith colour reach further down: halfway, k = 0.5 gives 0.62.
    Color c = mix(horizon, zenith, std::pow(k, 0.7f));
    for (int x = 0; x < t->width; ++x) put(*t, x, y, c);
  }
  return t;
}

}  // namespace tarn::assets
