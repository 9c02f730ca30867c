#include "scenes/rate_panel.h"

#include "menu/build_settings.h"
#include "scenes/builders.h"

namespace tarn::scenes {

namespace {
constexpr const char* kStarLit = "StarActive";
constexpr const char* kStarDull = "StarDull";
constexpr Color kStar{1.0f, 0.82f, 0.25f, 1};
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

  text({.ui = {.name = "Question", .parent = p.card, .anchor = {0.5f, 1}, .position = {0, -120}, .size = {1000, 60}},
        .text = "Enjoying the game? Give it some stars!",
        .fontSize = 38});
  for (int i = 1; i <= 5; ++i) {
    Button& star = button({.ui = {.name = "Star" + std::to_string(i), .parent = p.card, .anchor = {0.5f, 1},
                                  .position = {float(i - 3) * 150, -250}, .size = {120, 120}},
                           .label = "*",
                           .color = kStar,
                           .fontSize = 60},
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
