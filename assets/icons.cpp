#include "assets/icons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/render_system.h"

namespace tarn::assets::icon {

namespace {

struct P {
  float x, y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
float len(P a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Signed distances in picture units (the height is 1, y grows downwards).
using Shape = std::function<float(P)>;
Shape circle(P c, float r) {
  return [=](P p) { return len(p - c) - r; };
}
Shape roundBox(P c, P half, float r) {
  return [=](P p) {
    float dx = std::fabs(p.x - c.x) - half.x + r, dy = std::fabs(p.y - c.y) - half.y + r;
    float outside = std::sqrt(std::max(dx, 0.0f) * std::max(dx, 0.0f) + std::max(dy, 0.0f) * std::max(dy, 0.0f));
    return outside + std::min(std::max(dx, dy), 0.0f) - r;
  };
}
Shape capsule(P a, P b, float r) {
  return [=](P p) {
    P pa = p - a, ba = b - a;
    float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / std::max(ba.x * ba.x + ba.y * ba.y, 1e-9f), 0.0f, 1.0f);
    return len({pa.x - ba.x * h, pa.y - ba.y * h}) - r;
  };
}
/// A convex polygon given clockwise or anticlockwise.
Shape polygon(std::vector<P> v) {
  return [v = std::move(v)](P p) {
    float d = 1e9f, s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
      P e = v[j] - v[i], w = p - v[i];
      float h = std::clamp((w.x * e.x + w.y * e.y) / (e.x * e.x + e.y * e.y), 0.0f, 1.0f);
      d = std::min(d, len({w.x - e.x * h, w.y - e.y * h}));
      bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * d;
  };
}
Shape ring(P c, float r, float width) {
  return [=](P p) { return std::fabs(len(p - c) - r) - width; };
}
Shape grown(Shape s, float by) {
  return [s = std::move(s), by](P p) { return s(p) - by; };
}
Shape either(std::vector<Shape> parts) {
  return [parts = std::move(parts)](P p) {
    float d = 1e9f;
    for (const auto& s : parts) d = std::min(d, s(p));
    return d;
  };
}

/// A picture being painted: shapes laid over each other with smooth edges.
struct Art {
  int w, h;
  std::vector<Color> px;
  Art(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), Color{0, 0, 0, 0}) {}
  float aspect() const { return float(w) / float(h); }

  void over(size_t i, Color c, float k) {
    Color& d = px[i];
    float a = c.a * k;
    float out = a + d.a * (1 - a);
    if (out <= 0) return;
    d = {(c.r * a + d.r * d.a * (1 - a)) / out, (c.g * a + d.g * d.a * (1 - a)) / out, (c.b * a + d.b * d.a * (1 - a)) / out, out};
  }
  void fill(const Shape& s, Color c) {
    const float pixel = 1.0f / float(h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float d = s({(float(x) + 0.5f) * pixel, (float(y) + 0.5f) * pixel});
        float k = std::clamp(0.5f - d / pixel, 0.0f, 1.0f);
        if (k > 0) over(size_t(y) * size_t(w) + size_t(x), c, k);
      }
  }
  /// Fills with a vertical gradient from `top` to `bottom` between rows y0 and y1 (picture units).
  void gradient(float y0, float y1, Color top, Color bottom) {
    for (int y = 0; y < h; ++y) {
      float v = (float(y) + 0.5f) / float(h);
      if (v < y0 || v > y1) continue;
      float t = (v - y0) / std::max(y1 - y0, 1e-6f);
      Color c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t, 1};
      for (int x = 0; x < w; ++x) over(size_t(y) * size_t(w) + size_t(x), c, 1);
    }
  }
  TextureRef texture(std::string_view name) const {
    auto t = std::make_shared<Texture>();
    t->name = std::string(name);
    t->width = w;
    t->height = h;
    t->rgba.resize(px.size() * 4);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < px.size(); ++i) {
      t->rgba[i * 4] = byte(px[i].r);
      t->rgba[i * 4 + 1] = byte(px[i].g);
      t->rgba[i * 4 + 2] = byte(px[i].b);
      t->rgba[i * 4 + 3] = byte(px[i].a);
    }
    return t;
  }
};

constexpr Color kOutline{0.12f, 0.09f, 0.08f, 1};
constexpr Color kGoldDark{0.7f, 0.47f, 0.07f, 1};
constexpr Color kGold{1.0f, 0.8f, 0.22f, 1};
constexpr Color kGoldLight{1.0f, 0.94f, 0.62f, 1};
constexpr Color kSteel{0.74f, 0.77f, 0.82f, 1};
constexpr Color kWood{0.55f, 0.35f, 0.18f, 1};
constexpr Color kRed{0.85f, 0.18f, 0.15f, 1};
constexpr Color kFlame{1.0f, 0.55f, 0.1f, 1};
constexpr Color kYellow{1.0f, 0.85f, 0.2f, 1};

TextureRef coin() {
  Art a(128, 128);
  a.fill(circle({0.5f, 0.5f}, 0.47f), kGoldDark);
  a.fill(circle({0.5f, 0.5f}, 0.41f), kGold);
  a.fill(ring({0.5f, 0.5f}, 0.31f, 0.022f), kGoldDark);
  // A cat's paw stamped in the middle.
  const Color paw{0.78f, 0.53f, 0.1f, 1};
  a.fill(roundBox({0.5f, 0.58f}, {0.12f, 0.09f}, 0.08f), paw);
  for (P toe : {P{0.36f, 0.43f}, P{0.45f, 0.36f}, P{0.55f, 0.36f}, P{0.64f, 0.43f}}) a.fill(circle(toe, 0.052f), paw);
  a.fill(capsule({0.3f, 0.26f}, {0.38f, 0.2f}, 0.03f), kGoldLight);
  return a.texture(Coin);
}

TextureRef hand() {
  // A white glove pointing down, outlined dark so that it reads on sky and ground alike.
  Art a(128, 128);
  Shape glove = either({roundBox({0.52f, 0.36f}, {0.2f, 0.17f}, 0.09f), capsule({0.4f, 0.42f}, {0.4f, 0.88f}, 0.07f),
                        capsule({0.53f, 0.46f}, {0.53f, 0.6f}, 0.065f), capsule({0.65f, 0.44f}, {0.65f, 0.56f}, 0.06f),
                        capsule({0.72f, 0.3f}, {0.8f, 0.46f}, 0.055f)});
  a.fill(grown(glove, 0.04f), kOutline);
  a.fill(glove, Color{1, 1, 1, 1});
  a.fill(grown(roundBox({0.52f, 0.14f}, {0.2f, 0.07f}, 0.03f), 0.03f), kOutline);
  a.fill(roundBox({0.52f, 0.14f}, {0.2f, 0.07f}, 0.03f), Color{0.3f, 0.52f, 0.92f, 1});
  return a.texture(Hand);
}

TextureRef stickPad() {
  // The walking stick's round pad: a soft disc with a rim, arrows to the four sides and the knob
  // in the middle, light enough to leave the ground behind it visible.
  Art a(128, 128);
  const Color rim{1, 1, 1, 0.55f}, base{1, 1, 1, 0.16f}, mark{1, 1, 1, 0.6f};
  a.fill(circle({0.5f, 0.5f}, 0.48f), base);
  a.fill(ring({0.5f, 0.5f}, 0.46f, 0.018f), rim);
  for (int k = 0; k < 4; ++k) {
    const float ang = float(k) * 1.5707964f, cx = std::cos(ang), cy = std::sin(ang);
    auto at = [&](float along, float across) { return P{0.5f + cx * along - cy * across, 0.5f + cy * along + cx * across}; };
    a.fill(polygon({at(0.41f, 0), at(0.33f, 0.07f), at(0.33f, -0.07f)}), mark);
  }
  a.fill(circle({0.5f, 0.5f}, 0.17f), Color{1, 1, 1, 0.35f});
  a.fill(ring({0.5f, 0.5f}, 0.17f, 0.015f), rim);
  return a.texture(Stick);
}

// The emblems, centred on c with size s (about the emblem's height).
void shovel(Art& a, P c, float s, Color blade) {
  a.fill(capsule({c.x, c.y - 0.45f * s}, {c.x, c.y + 0.05f * s}, 0.045f * s), kWood);
  a.fill(capsule({c.x - 0.12f * s, c.y - 0.46f * s}, {c.x + 0.12f * s, c.y - 0.46f * s}, 0.045f * s), kWood);
  a.fill(grown(roundBox({c.x, c.y + 0.22f * s}, {0.17f * s, 0.2f * s}, 0.08f * s), 0.025f * s), kOutline);
  a.fill(roundBox({c.x, c.y + 0.22f * s}, {0.17f * s, 0.2f * s}, 0.08f * s), blade);
}
void drill(Art& a, P c, float s) {
  a.fill(roundBox({c.x, c.y - 0.22f * s}, {0.17f * s, 0.2f * s}, 0.05f * s), kYellow);
  a.fill(roundBox({c.x, c.y - 0.22f * s}, {0.17f * s, 0.04f * s}, 0.02f * s), kOutline);
  a.fill(polygon({{c.x - 0.14f * s, c.y}, {c.x + 0.14f * s, c.y}, {c.x, c.y + 0.48f * s}}), kSteel);
  for (int i = 0; i < 3; ++i) {
    float y = c.y + (0.08f + 0.12f * float(i)) * s, half = 0.12f * s * (1 - 0.3f * float(i + 1));
    a.fill(capsule({c.x - half, y}, {c.x + half, y + 0.05f * s}, 0.012f * s), Color{0.45f, 0.48f, 0.52f, 1});
  }
}
void dynamite(Art& a, P c, float s, bool burst) {
  if (burst)
    a.fill(polygon({{c.x, c.y - 0.5f * s}, {c.x + 0.14f * s, c.y - 0.2f * s}, {c.x + 0.48f * s, c.y - 0.28f * s},
                    {c.x + 0.24f * s, c.y}, {c.x + 0.46f * s, c.y + 0.3f * s}, {c.x + 0.1f * s, c.y + 0.2f * s},
                    {c.x - 0.1f * s, c.y + 0.5f * s}, {c.x - 0.16f * s, c.y + 0.18f * s}, {c.x - 0.48f * s, c.y + 0.22f * s},
                    {c.x - 0.26f * s, c.y - 0.04f * s}, {c.x - 0.42f * s, c.y - 0.34f * s}, {c.x - 0.1f * s, c.y - 0.24f * s}}),
           Color{1.0f, 0.78f, 0.25f, 0.9f});
  a.fill(grown(roundBox({c.x, c.y + 0.08f * s}, {0.1f * s, 0.3f * s}, 0.05f * s), 0.02f * s), kOutline);
  a.fill(roundBox({c.x, c.y + 0.08f * s}, {0.1f * s, 0.3f * s}, 0.05f * s), kRed);
  a.fill(capsule({c.x, c.y - 0.22f * s}, {c.x + 0.08f * s, c.y - 0.34f * s}, 0.015f * s), kOutline);
  a.fill(circle({c.x + 0.09f * s, c.y - 0.37f * s}, 0.05f * s), kYellow);
}
void jetPack(Art& a, P c, float s) {
  for (float dx : {-0.11f, 0.11f}) {
    a.fill(polygon({{c.x + (dx - 0.07f) * s, c.y + 0.2f * s}, {c.x + (dx + 0.07f) * s, c.y + 0.2f * s}, {c.x + dx * s, c.y + 0.5f * s}}), kFlame);
    a.fill(grown(capsule({c.x + dx * s, c.y - 0.28f * s}, {c.x + dx * s, c.y + 0.12f * s}, 0.09f * s), 0.02f * s), kOutline);
    a.fill(capsule({c.x + dx * s, c.y - 0.28f * s}, {c.x + dx * s, c.y + 0.12f * s}, 0.09f * s), kSteel);
  }
}
void bolt(Art& a, P c, float s) {
  a.fill(polygon({{c.x + 0.08f * s, c.y - 0.45f * s}, {c.x - 0.22f * s, c.y + 0.05f * s}, {c.x - 0.02f * s, c.y + 0.05f * s},
                  {c.x - 0.1f * s, c.y + 0.45f * s}, {c.x + 0.22f * s, c.y - 0.08f * s}, {c.x + 0.02f * s, c.y - 0.08f * s}}),
         kYellow);
}

void skillEmblem(Art& a, int i, P c, float s) {
  switch (i) {
    case 0:  // auto dig: the shovel inside a turning ring
      a.fill(ring(c, 0.42f * s, 0.04f * s), kYellow);
      a.fill(polygon({{c.x + 0.3f * s, c.y - 0.38f * s}, {c.x + 0.5f * s, c.y - 0.26f * s}, {c.x + 0.3f * s, c.y - 0.14f * s}}), kYellow);
      shovel(a, c, 0.75f * s, kSteel);
      break;
    case 1: drill(a, c, s); break;
    case 2: dynamite(a, c, s, true); break;
    case 3: jetPack(a, c, s); break;
    default: shovel(a, c, 1.1f * s, kGold); break;
  }
}

constexpr std::array<std::string_view, kSkillCount> kSkillSprites = {"SkillAutoDig", "SkillDrill", "SkillDynamite", "SkillJetPack",
                                                                     "SkillMegaShovel"};
constexpr std::array<Color, kSkillCount> kSkillTiles = {{{0.2f, 0.45f, 0.75f, 1},
                                                         {0.55f, 0.3f, 0.2f, 1},
                                                         {0.45f, 0.2f, 0.45f, 1},
                                                         {0.2f, 0.5f, 0.6f, 1},
                                                         {0.3f, 0.5f, 0.25f, 1}}};

TextureRef skillPicture(int i, std::string_view name) {
  Art a(128, 128);
  a.fill(roundBox({0.5f, 0.5f}, {0.48f, 0.48f}, 0.14f), kSkillTiles[size_t(i)]);
  a.fill(ring({0.5f, 0.5f}, 0.45f, 0.012f), Color{1, 1, 1, 0.5f});
  skillEmblem(a, i, {0.5f, 0.52f}, 0.7f);
  return a.texture(name);
}

TextureRef skillStill(int i, std::string_view name) {
  // A moment of the skill at work in the backyard: sky, grass, the dug ground and the emblem.
  Art a(256, 124);
  const float w = a.aspect();
  a.gradient(0, 0.62f, Color{0.45f, 0.68f, 0.95f, 1}, Color{0.75f, 0.87f, 1.0f, 1});
  a.gradient(0.62f, 1, Color{0.36f, 0.62f, 0.26f, 1}, Color{0.28f, 0.5f, 0.2f, 1});
  a.fill(roundBox({w * 0.5f, 0.86f}, {w * 0.3f, 0.1f}, 0.1f), Color{0.45f, 0.3f, 0.18f, 1});
  a.fill(roundBox({w * 0.5f, 0.9f}, {w * 0.18f, 0.05f}, 0.05f), Color{0.3f, 0.2f, 0.12f, 1});
  a.fill(circle({w * 0.85f, 0.2f}, 0.09f), Color{1, 0.93f, 0.55f, 1});
  skillEmblem(a, i, {w * 0.5f, 0.45f}, 0.62f);
  return a.texture(name);
}

TextureRef offerIcon(std::string_view name) {
  Art a(128, 128);
  if (name == Explosion) {
    dynamite(a, {0.5f, 0.52f}, 0.9f, true);
  } else if (name == Drill) {
    drill(a, {0.5f, 0.5f}, 0.9f);
  } else {
    a.fill(circle({0.5f, 0.5f}, 0.46f), Color{0.25f, 0.65f, 0.3f, 1});
    bolt(a, {0.5f, 0.5f}, 0.8f);
  }
  return a.texture(name);
}

// Capitals five pixels wide and seven high, one row a string.
struct Glyph {
  char c;
  std::array<const char*, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
    {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
    {'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
    {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
    {'N', {"10001", "11001", "10101", "10011", "10001", "10001", "10001"}},
    {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
    {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
    {'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
    {'Y', {"10001", "10001", "01010", "00100", "00100", "00100", "00100"}},
};
const Glyph* glyphOf(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

std::string_view skillSprite(int i) { return i >= 0 && i < kSkillCount ? kSkillSprites[size_t(i)] : std::string_view{}; }

TextureRef make(std::string_view name) {
  if (name == Coin) return coin();
  if (name == Hand) return hand();
  if (name == Stick) return stickPad();
  if (name == Explosion || name == Drill || name == Energy) return offerIcon(name);
  for (int i = 0; i < kSkillCount; ++i) {
    std::string_view s = kSkillSprites[size_t(i)];
    if (name == s) return skillPicture(i, name);
    if (name.size() == s.size() + 5 && name.substr(0, s.size()) == s && name.substr(s.size()) == "Video") return skillStill(i, name);
  }
  return nullptr;
}

void registerAll() {
  RenderSystem* rs = RenderSystem::current();
  if (!rs) return;
  std::vector<std::string> names = {std::string(Coin),  std::string(Hand),   std::string(Explosion),
                                    std::string(Drill), std::string(Energy), std::string(Stick)};
  for (std::string_view s : kSkillSprites) {
    names.emplace_back(s);
    names.push_back(std::string(s) + "Video");
  }
  for (const auto& n : names)
    if (!rs->findTexture(n)) rs->registerTexture(make(n));
}

TextureRef sign(std::string_view name, std::string_view word, Color board, Color letters) {
  Art a(256, 64);
  const float w = a.aspect();
  a.fill(roundBox({w * 0.5f, 0.5f}, {w * 0.5f, 0.5f}, 0.12f), Color{0.95f, 0.92f, 0.85f, 1});
  a.fill(roundBox({w * 0.5f, 0.5f}, {w * 0.5f - 0.07f, 0.43f}, 0.08f), board);
  const int n = int(word.size());
  if (n > 0) {
    // Each letter 5 cells wide with one between; as large as the board allows.
    const float cell = std::min((w - 0.4f) / float(n * 6 - 1), 0.62f / 7);
    const float x0 = w * 0.5f - cell * float(n * 6 - 1) * 0.5f, y0 = 0.5f - cell * 3.5f;
    for (int i = 0; i < n; ++i) {
      const Glyph* g = glyphOf(word[size_t(i)]);
      if (!g) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[size_t(row)][col] == '1') {
            const float x = x0 + cell * float(i * 6 + col), y = y0 + cell * float(row);
            a.fill(roundBox({x + cell * 0.5f, y + cell * 0.5f}, {cell * 0.52f, cell * 0.52f}, cell * 0.1f), letters);
          }
    }
  }
  return a.texture(name);
}

}  // namespace tarn::assets::icon
