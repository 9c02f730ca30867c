#pragma once
// Procedural textures: flat colours, checkers, stripes, noise and the cat skins.
#include <string_view>

#include "platform/render.h"

namespace tarn::assets {

TextureRef solidTexture(std::string_view name, Color c, int size = 4);
TextureRef checkerTexture(std::string_view name, Color a, Color b, int size = 64, int cells = 8);
/// Value noise tinted between two colours (ground, rock); deterministic per seed.
TextureRef noiseTexture(std::string_view name, Color a, Color b, uint32_t seed, int size = 128);
/// Skin `index` of the cat: a base colour with darker stripes; any index gives a distinct skin.
TextureRef catSkin(int index, int size = 128);
/// A vertical gradient from the horizon colour to the zenith colour (the sky).
TextureRef skyTexture(std::string_view name, Color horizon, Color zenith, int width = 8, int height = 128);

}  // namespace tarn::assets
