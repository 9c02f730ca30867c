#pragma once
// The rating panel, for any scene that offers one (the play scenes show theirs after the guided
// first play; the menu opens its own): five star buttons, the thanks and visit buttons, the mail,
// share and Wi-Fi buttons and a close button, with the `RateUs` component on the panel's root.
#include <string>

#include "menu/rate_us.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::scenes {

struct RatePanelDef {
  /// The root's name: what the scene's field that holds it is called.
  std::string name = "RatePanel";
  /// Shown from the start (the panel's rating is restored the first time it is shown).
  bool active = false;
  /// Where the visit button leads; empty: the rating link of the build.
  std::string rateUsLink{};
};

struct RatePanelParts {
  GameObject* root = nullptr;        ///< shown and hidden as the panel
  game::RateUs* rateUs = nullptr;    ///< on the root
  Button* closeButton = nullptr;     ///< hides the root; a scene may add bindings to it
  Button* thanksButton = nullptr;    ///< hides the root too
};

/// Builds the panel under `canvas` (the scene's canvas object).
RatePanelParts buildRatePanel(GameObject& canvas, const RatePanelDef& def = {});

}  // namespace tarn::scenes
