/*
 * Builds the rating panel on a given canvas and draws its two star pictures in memory.
 * buildRatePanel puts a RateUs component on the panel's root, fills in its sprite names, link,
 * stars and buttons, and binds controls to it by method name. The panel is assembled active and
 * hidden at the end unless the definition asks for it to show; the returned parts let a scene add
 * bindings of its own.
 */
#include "scenes/rate_panel.h"

#include <cmath>
#include <memory>

#include "engine/render/render_system.h"
#include "menu/build_settings.h"
#include "scenes/builders.h"

namespace tarn::scenes {

namespace {
// These names tie the textures registered below to the star images and to RateUs, so they have to
// match as strings.
constexpr const char* kStarLit = "StarActive";
constexpr const char* kStarDull = "StarDull";

/// A five-pointed star on a clear ground, so the lit and dull sprites read as stars.
TextureRef starTexture(const char* name, Color c, int size = 64) {
  auto t = std::make_shared<Texture>();
  t->name = name;
  t->width = t->height = size;
  t->rgba.assign(size_t(size) * size_t(size) * 4, 0);
  constexpr float kPi = 3.14159265f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Polar coordinates about the centre, y up; the star's radius swings between its points
      // and its inner corners.
      float u = (float(x) + 0.5f) / float(size) * 2 - 1, v = 1 - (float(y) + 0.5f) / float(size) * 2;
      float r = std::sqrt(u * u + v * v);
      float a = std::atan2(u, v);  // 0 at the top point
      // Folds the angle into one of five equal sectors. Adding 2 pi keeps fmod's input positive,
      // as atan2 goes down to -pi. At 72 degrees, (72 + 360 + 36) mod 72 is 36, and minus 36 gives
      // 0, a point; at 36 degrees the result is -36, an inner corner.
      float sector = std::fmod(a + 2 * kPi + kPi / 5, 2 * kPi / 5) - kPi / 5;  // -36..36 degrees
      float k = std::fabs(sector) / (kPi / 5);
      // k is 0 at a point and 1 at an inner corner, so the radius goes from 0.95 down to 0.42;
      // halfway, at 18 degrees, it is 0.685.
      float edge = 0.95f * (1 - k) + 0.42f * k;
      if (r > edge) continue;
      uint8_t* p = &t->rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
      p[0] = uint8_t(c.r * 255);
      p[1] = uint8_t(c.g * 255);
      p[2] = uint8_t(c.b * 255);
      p[3] = 255;
    }
  return t;
}
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
constexpr Color kClose{0.75f, 0.25f, 0.25f, 1};
constexpr Color kPlain{0.2f, 0.45f, 0.8f, 1};
}  // namespace

RatePanelParts buildRatePanel(GameObject& canvas, const RatePanelDef& def) {
  Panel p = panel({.name = def.name, .parent = &canvas, .cardSize = {1100, 760}, .title = "Rate Us", .active = true});
  auto* rate = p.root->AddComponent<game::RateUs>();
  rate->ActiveSprite = kStarLit;
  rate->DullSprite = kStarDull;
  rate->RateUsLink = def.rateUsLink.empty() ? std::string(game::build::RateUsLink()) : def.rateUsLink;
  // The sprites by name, for front ends that draw them.
  if (auto* rs = RenderSystem::current()) {
    rs->registerTexture(starTexture(kStarLit, {1.0f, 0.82f, 0.2f, 1}));
    rs->registerTexture(starTexture(kStarDull, {0.45f, 0.47f, 0.52f, 1}));
  }

  text({.ui = {.name = "Question", .parent = p.card, .anchor = {0.5f, 1}, .position = {0, -120}, .size = {1000, 60}},
        .text = "Enjoying the game? Give it some stars!",
        .fontSize = 38});
  // Counting from 1 makes i the rating that GiveRating receives, while its image lands at index i
  // - 1 of `stars`. The offset i - 3 centres the row: x runs -300, -150, 0, 150, 300.
  for (int i = 1; i <= 5; ++i) {
    Button& star = button({.ui = {.name = "Star" + std::to_string(i), .parent = p.card, .anchor = {0.5f, 1},
                                  .position = {float(i - 3) * 150, -250}, .size = {120, 120}},
                           .color = Color::white()},
                          rate, "GiveRating", i);
    auto* img = star.gameObject().GetComponent<Image>();
    img->sprite = kStarDull;
    rate->stars.push_back(img);
  }

  RatePanelParts parts;
  parts.root = p.root;
  parts.rateUs = rate;

  Button& thanks = button({.ui = {.name = "ThanksBtn", .parent = p.card, .anchor = {0.5f, 1}, .position = {0, -400}, .size = {520, 100}, .active = false},
                           .label = "Thanks!",
                           .color = kGo});
  thanks.onClick.addSetActive(p.root, false);
  rate->ThanksBtn = &thanks.gameObject();
  parts.thanksButton = &thanks;
  // Shares its place with the thanks button and starts hidden like it, so the two would overlap if
  // RateUs showed both.
  Button& visit = button({.ui = {.name = "VisitBtn", .parent = p.card, .anchor = {0.5f, 1}, .position = {0, -400}, .size = {520, 100}, .active = false},
                          .label = "Rate Us On The Store",
                          .color = kGo},
                         rate, "Visit");
  rate->VisitBtn = &visit.gameObject();

  struct Action {
    const char* name;
    const char* label;
    const char* operation;
    float x;
  };
  const Action actions[] = {{"EmailButton", "Feedback", "Email", -340},
                            {"ShareButton", "Share", "ShareGameButton", 0},
                            {"WiFiButton", "Wi-Fi", "OpenWiFiSettings", 340}};
  for (const Action& a : actions)
    button({.ui = {.name = a.name, .parent = p.card, .anchor = {0.5f, 0}, .position = {a.x, 50}, .size = {300, 90}},
            .label = a.label,
            .color = kPlain,
            .fontSize = 30},
           rate, a.operation);

  Button& close = button({.ui = {.name = "CloseButton", .parent = p.card, .anchor = {1, 1}, .position = {-16, -16}, .size = {90, 90}},
                          .label = "X",
                          .color = kClose});
  close.onClick.addSetActive(p.root, false);
  parts.closeButton = &close;

  // Hidden after it is complete, so the component wakes and starts the first time it is shown.
  if (!def.active) p.root->SetActive(false);
  return parts;
}

}  // namespace tarn::scenes
