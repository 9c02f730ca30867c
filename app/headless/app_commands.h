#pragma once
#include "app/game.h"
#include "app/headless/script.h"

namespace tarn::app {
/// Commands that read the game's services: online, expect url, expect event, ad, consent, expect advert,
/// expect form.
void addAppCommands(headless::Runner& r, Game& game);
}  // namespace tarn::app
