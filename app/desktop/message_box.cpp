#include "app/desktop/message_box.h"

#include <SDL.h>

namespace tarn::desktop {

void showErrorBox(const std::string& text) {
  // Works without SDL_Init; when no box can be shown the console line is all there is.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tarnwick", text.c_str(), nullptr);
}

}  // namespace tarn::desktop
