#pragma once
// "MainMenu": the hub between the splash and the play scenes. The menu's manager with the coin
// counter and its particles, the connection notice, the mode, rewarded-coins, privacy, more-games
// and quit buttons in their Android and iOS groups, the loading screen, the rating panel, the
// menu's own cat, and the skin and shovel carousels with their 3D stages.
#include <string>

namespace tarn::scenes {

/// Addresses of the menu's link buttons.
inline constexpr const char* kPrivacyUrl = "https://tarnwick.example/privacy";
inline constexpr const char* kMenuMoreGamesUrl = "https://tarnwick.example/more-games";

/// Builds the menu scene.
void buildMainMenu();

}  // namespace tarn::scenes
