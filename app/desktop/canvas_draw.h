#pragma once
// Draws the scene's canvases with Dear ImGui's draw lists: images with colour, fill and sprite,
// text labels and whatever buttons are made of. Layout and order come from the UI system.
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ui/ui_system.h"
#include "platform/render.h"

struct ImDrawList;
struct ImFont;

namespace tarn::desktop {

/// Finds a sprite's texture by name (null when there is none) and gives its GL texture.
struct SpriteSource {
  std::function<TextureRef(std::string_view)> find;
  std::function<unsigned(const TextureRef&)> upload;
};

/// Relative luminance of a colour (sRGB), 0..1.
float luminance(Color c);
/// The contrast ratio of two colours, 1..21.
float contrastRatio(Color a, Color b);

/// How a label is drawn. Its own colour when that stands out at 4.5:1 from what lies under it,
/// otherwise the dark or the light ink, whichever stands out more. A label over nothing opaque
/// (the 3D view) keeps its colour and gets a dark outline.
struct Ink {
  Color color;
  bool outline = false;
  bool onPicture = false;  ///< under it is a sprite, whose colours vary: drawn as it is
  Color background;        ///< what lies under it, when not outlined nor on a picture
};
/// The ink of the label of `elements[index]` (the layout in draw order).
Ink inkFor(const std::vector<UiSystem::Element>& elements, size_t index, const Text& text);

class CanvasPainter {
 public:
  /// Adds the UI font to ImGui's atlas (call before the atlas is built).
  void loadFonts();
  void setSprites(SpriteSource sprites) { sprites_ = std::move(sprites); }
  /// Draws every laid-out element of the UI system.
  void draw(ImDrawList& list, const UiSystem& ui) const;
  /// The pixel size the font was made at.
  float fontBaseSize() const { return fontBaseSize_; }
  /// The room a label's text takes when drawn in `rect` at the canvas scale `scale`: the widest
  /// line and the height of all lines (word-wrapped at the rectangle's width, as drawn).
  Vec2 textExtent(const Text& text, const Rect& rect, float scale) const;
  /// Elements drawn by the last call.
  int drawnElements() const { return drawn_; }

 private:
  void drawImage(ImDrawList& list, const Image& image, const Rect& r) const;
  void drawText(ImDrawList& list, const Text& text, const Rect& r, float scale, const Ink& ink) const;
  std::vector<std::pair<const char*, const char*>> wrap(const Text& text, float size, float width) const;
  SpriteSource sprites_;
  ImFont* font_ = nullptr;
  float fontBaseSize_ = 13;
  mutable int drawn_ = 0;
};

}  // namespace tarn::desktop
