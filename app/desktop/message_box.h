#pragma once
// A message for the player when the game cannot even open its window.
#include <string>

namespace tarn::desktop {

/// Shows `text` in a plain error box and waits until the player closes it.
void showErrorBox(const std::string& text);

}  // namespace tarn::desktop
