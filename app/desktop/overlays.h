#pragma once
// What the window draws over the game: the key help (F1), the rewarded advert on screen, and
// short notices (a saved screenshot).
#include <string>

namespace tarn::ads {
class SimulatedAdsSdk;
}
namespace tarn::consent {
class DesktopConsentPlatform;
}

namespace tarn::desktop {

/// The help window listing every key.
void drawHelpOverlay(bool& open);

/// The advert on screen as a full-screen overlay with its countdown and a close button; draws
/// nothing when no advert is shown. True while it covers the game (it then owns the input).
bool drawAdvertOverlay(ads::SimulatedAdsSdk* sdk);

/// The consent form waiting for the player's answer, with its two buttons; nothing when no form
/// is shown. True while it covers the game.
bool drawConsentOverlay(consent::DesktopConsentPlatform* platform);

/// A one-line notice at the bottom of the window while `secondsLeft` > 0.
void drawNotice(const std::string& text, float secondsLeft);

}  // namespace tarn::desktop
