#pragma once
// The game's icon, drawn by code: a shovel in brown ground under a blue sky.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn::desktop {

/// RGBA pixels of the icon, `size` x `size`, rows from the top.
std::vector<std::uint8_t> drawIcon(int size);

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// The icon as an SDL surface for the window, or null.
SurfacePtr makeIconSurface(int size);

}  // namespace tarn::desktop
