#include "app/desktop/canvas_draw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/safe_file.h"

namespace tarn::desktop {

namespace {
ImU32 toImColor(Color c) {
  auto ch = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a));
}
constexpr float kTextureFontSize = 48;
constexpr float kLineSpacing = 1.15f;
constexpr std::size_t kFontLimit = std::size_t(16) << 20;
}  // namespace

float luminance(Color c) {
  auto lin = [](float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float contrastRatio(Color a, Color b) {
  float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Ink inkFor(const std::vector<UiSystem::Element>& elements, size_t index, const Text& text) {
  constexpr Color kDarkInk{0.06f, 0.05f, 0.05f, 1};
  constexpr Color kLightInk{1, 1, 1, 1};
  Ink ink;
  ink.color = text.color;
  const Rect& r = elements[index].screen;
  const Vec2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  // The nearest image drawn before the label that covers its middle (a filled one only where
  // it is filled) and is mostly opaque.
  for (size_t j = index; j-- > 0;) {
    const UiSystem::Element& e = elements[j];
    const Image* img = e.object ? e.object->GetComponent<Image>() : nullptr;
    if (!img || !img->isActiveAndEnabled() || img->color.a < 0.5f || !e.screen.contains(c)) continue;
    if (img->type == ImageType::Filled && img->fillMethod == FillMethod::Horizontal) {
      float edge = img->fillOrigin == 0 ? e.screen.x + e.screen.width * img->fillAmount()
                                        : e.screen.x + e.screen.width * (1 - img->fillAmount());
      if (img->fillOrigin == 0 ? c.x >= edge : c.x < edge) continue;
    }
    if (!img->sprite.empty()) {
      ink.onPicture = true;
      return ink;
    }
    // A see-through backdrop darkens whatever lies under it: reckon with the darkest.
    const Color bg{img->color.r * img->color.a, img->color.g * img->color.a, img->color.b * img->color.a, 1};
    ink.background = bg;
    if (contrastRatio(text.color, bg) < 4.5f)
      ink.color = contrastRatio(kDarkInk, bg) > contrastRatio(kLightInk, bg) ? kDarkInk : kLightInk;
    ink.color.a = text.color.a;
    return ink;
  }
  ink.outline = true;
  return ink;
}

void CanvasPainter::loadFonts() {
  ImGuiIO& io = ImGui::GetIO();
  // A large bold face keeps HUD numbers crisp when scaled; without it ImGui's own font serves.
  // Read as every file the game opens is: no link followed, a regular file, a bounded size.
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
    std::string bytes;
    if (files::readFile(path, kFontLimit, bytes) || bytes.empty()) continue;
    // The atlas owns and frees what it is handed, so the copy is made with its allocator.
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    font_ = io.Fonts->AddFontFromMemoryTTF(data, int(bytes.size()), kTextureFontSize);
    if (font_) {
      fontBaseSize_ = kTextureFontSize;
      break;
    }
  }
  if (!font_) {
    font_ = io.Fonts->Fonts.empty() ? io.Fonts->AddFontDefault() : io.Fonts->Fonts[0];
    fontBaseSize_ = 13;
  }
  io.FontDefault = font_;
}

void CanvasPainter::draw(ImDrawList& list, const UiSystem& ui) const {
  drawn_ = 0;
  Vec2 screen = ui.screenSize();
  const auto elements = ui.layout();
  for (size_t i = 0; i < elements.size(); ++i) {
    const UiSystem::Element& e = elements[i];
    if (!e.object) continue;
    float scale = e.canvas ? e.canvas->scaleFor(screen) : 1.0f;
    for (const auto& c : e.object->components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (auto* text = dynamic_cast<const Text*>(c.get())) {
        drawText(list, *text, e.screen, scale, inkFor(elements, i, *text));
        ++drawn_;
      } else if (auto* image = dynamic_cast<const Image*>(c.get())) {
        drawImage(list, *image, e.screen);
        ++drawn_;
      }
    }
  }
}

void CanvasPainter::drawImage(ImDrawList& list, const Image& image, const Rect& r) const {
  // Dropping empty rectangles here also keeps the divisions by width and height below away from
  // zero.
  if (image.color.a <= 0.0f || r.width <= 0 || r.height <= 0) return;
  ImU32 col = toImColor(image.color);
  // Stays null when there is no sprite, no loader or no uploaded texture; the image is then drawn
  // in its plain colour.
  ImTextureID tex = nullptr;
  if (!image.sprite.empty() && sprites_.find && sprites_.upload)
    if (auto t = sprites_.find(image.sprite))
      if (unsigned id = sprites_.upload(t)) tex = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id));
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  // Texture rows run from the top, as screen rows do.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float fill = image.type == ImageType::Filled ? image.fillAmount() : 1.0f;
  if (fill <= 0.0f) return;
  if (image.type == ImageType::Filled && image.fillMethod == FillMethod::Radial360 && fill < 1.0f) {
    // A pie from the top (origin 0) or the bottom, clockwise, as a fan of triangles.
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // Screen y grows downwards, so minus a quarter turn points up and growing angles run
    // clockwise.
    const float start = image.fillOrigin == 0 ? -1.5707963f : 1.5707963f;
    // Triangles follow the fill: 0.5 gives 32, while 0.02 would give 1 and is raised to 3.
    const int steps = std::max(3, int(64 * fill));
    ImTextureID use = tex ? tex : ImGui::GetIO().Fonts->TexID;
    // Without a sprite the fan samples the font atlas's white pixel, which leaves the tint colour
    // unchanged.
    ImVec2 whiteUv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    list.PushTextureID(use);
    // The reservation must match the loop exactly: PrimVtx writes one vertex and one index, three
    // times per step.
    list.PrimReserve(steps * 3, steps * 3);
    auto corner = [&](float a) {
      // The ray from the centre at angle a, clipped to the rectangle.
      float dx = std::cos(a), dy = std::sin(a);
      float tx = std::fabs(dx) > 1e-6f ? (r.width * 0.5f) / std::fabs(dx) : 1e9f;
      float ty = std::fabs(dy) > 1e-6f ? (r.height * 0.5f) / std::fabs(dy) : 1e9f;
      // The nearer side wins. In a 100 by 50 rectangle at angle 0, tx is 50 and ty is 1e9, so the
      // point lies 50 right of the centre.
      float t = std::min(tx, ty);
      return ImVec2(cx + dx * t, cy + dy * t);
    };
    auto uvOf = [&](ImVec2 p) {
      return tex ? ImVec2((p.x - x0) / r.width, (p.y - y0) / r.height) : whiteUv;
    };
    ImVec2 c(cx, cy);
    for (int i = 0; i < steps; ++i) {
      float a0 = start + 6.2831853f * fill * float(i) / float(steps);
      // The same formula gives the next step's a0, so neighbouring triangles share an edge.
      float a1 = start + 6.2831853f * fill * float(i + 1) / float(steps);
      ImVec2 p0 = corner(a0), p1 = corner(a1);
      list.PrimVtx(c, uvOf(c), col);
      list.PrimVtx(p0, uvOf(p0), col);
      list.PrimVtx(p1, uvOf(p1), col);
    }
    list.PopTextureID();
    return;
  }
  // The texture range is cut together with the rectangle, so the sprite is uncovered rather than
  // squeezed. At fill 0.25 from the left, a 200-wide image draws 50 pixels with u from 0 to 0.25.
  if (image.type == ImageType::Filled && fill < 1.0f) {
    if (image.fillMethod == FillMethod::Vertical) {
      if (image.fillOrigin == 0) {  // from the bottom
        y0 = y1 - r.height * fill;
        v0 = 1 - fill;
      } else {
        y1 = y0 + r.height * fill;
        v1 = fill;
      }
    } else {
      if (image.fillOrigin == 0) {  // from the left
        x1 = x0 + r.width * fill;
        u1 = fill;
      } else {
        x0 = x1 - r.width * fill;
        u0 = 1 - fill;
      }
    }
  }
  if (tex)
    list.AddImage(tex, ImVec2(x0, y0), ImVec2(x1, y1), ImVec2(u0, v0), ImVec2(u1, v1), col);
  else
    list.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), col);
}

std::vector<std::pair<const char*, const char*>> CanvasPainter::wrap(const Text& text, float size, float width) const {
  // Explicit newlines, then word wrap at the rectangle's width.
  std::vector<std::pair<const char*, const char*>> lines;
  const char* s = text.text.c_str();
  const char* end = s + text.text.size();
  while (s <= end) {
    const char* nl = std::find(s, end, '\n');
    const char* p = s;
    do {
      const char* brk = font_->CalcWordWrapPositionA(size / fontBaseSize_, p, nl, width);
      if (brk <= p) brk = std::min(nl, p + 1);
      lines.emplace_back(p, brk);
      p = brk;
      while (p < nl && *p == ' ') ++p;
    } while (p < nl);
    if (nl == end) break;
    s = nl + 1;
  }
  return lines;
}

Vec2 CanvasPainter::textExtent(const Text& text, const Rect& r, float scale) const {
  if (text.text.empty() || !font_) return {};
  const float size = std::max(1.0f, float(text.fontSize) * scale);
  const auto lines = wrap(text, size, std::max(r.width, size));
  float widest = 0;
  for (auto [b, e] : lines) {
    // Trailing spaces take no room on screen.
    while (e > b && e[-1] == ' ') --e;
    widest = std::max(widest, font_->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e).x);
  }
  return {widest, size * kLineSpacing * float(lines.size())};
}

void CanvasPainter::drawText(ImDrawList& list, const Text& text, const Rect& r, float scale, const Ink& ink) const {
  if (text.text.empty() || text.color.a <= 0.0f || !font_) return;
  const float size = std::max(1.0f, float(text.fontSize) * scale);
  const auto lines = wrap(text, size, std::max(r.width, size));
  const float lineH = size * kLineSpacing;
  const float total = lineH * float(lines.size());
  int a = int(text.alignment);
  int row = a / 3, colIdx = a % 3;  // upper/middle/lower, left/centre/right
  float y = row == 0 ? r.y : row == 1 ? r.y + (r.height - total) * 0.5f : r.y + r.height - total;
  ImU32 col = toImColor(ink.color);
  ImU32 edge = IM_COL32(0, 0, 0, int(std::clamp(ink.color.a, 0.0f, 1.0f) * 220));
  const float o = std::max(1.0f, size * 0.05f);
  for (auto [b, e] : lines) {
    ImVec2 ts = font_->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e);
    float x = colIdx == 0 ? r.x : colIdx == 1 ? r.x + (r.width - ts.x) * 0.5f : r.x + r.width - ts.x;
    const ImVec2 at(std::floor(x), std::floor(y));
    // Over the 3D view a dark rim keeps the letters apart from a sky or ground of any shade.
    if (ink.outline)
      for (ImVec2 d : {ImVec2(-o, -o), ImVec2(o, -o), ImVec2(-o, o), ImVec2(o, o), ImVec2(0, o)})
        list.AddText(font_, size, ImVec2(at.x + d.x, at.y + d.y), edge, b, e);
    list.AddText(font_, size, at, col, b, e);
    y += lineH;
  }
}

}  // namespace tarn::desktop
