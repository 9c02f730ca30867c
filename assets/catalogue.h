#pragma once
// The game's cat skins and shovel models, in the one order that the menu's carousels and the play
// scenes share: skin i and shovel i name the same item everywhere ("PlayerShowel" holds a shovel
// index of this list). Also the cat material, one asset shared by every scene of the running
// game, and the cat model that wears it.
#include <string_view>

#include "platform/object.h"
#include "platform/render.h"

namespace tarn::assets::catalogue {

/// Number of cat skins.
int skinCount();
/// Name of skin `i` ("" outside the list).
std::string_view skinName(int i);
/// Texture of skin `i` (the same shared texture on every call), or nullptr outside the list.
TextureRef skinTexture(int i);

/// Number of shovel models.
int shovelCount();
/// Name of shovel `i` ("" outside the list).
std::string_view shovelName(int i);
/// Builds the model of shovel `i` under `parent` (null: a root object): an object named after
/// the shovel, standing along +Y with its blade at the origin end, about 1.6 units long, with
/// mesh-renderer children. Nullptr outside the list.
GameObject* buildShovel(int i, GameObject* parent);

/// The cat material of the running game: the same material for every scene, so a skin put on it
/// in one scene is worn in the next. It starts with the skin that "PlayerDig" names (skin 0 when
/// the index is outside the list).
MaterialRef catMaterial();

/// A cat model under `parent` (null: a root object), facing +Z, about 1 unit tall, every part
/// drawn with `material`.
GameObject& buildCat(GameObject* parent, const MaterialRef& material, std::string_view name = "Cat");

}  // namespace tarn::assets::catalogue
