#pragma once
// The pictures of the on-screen controls, drawn in code: the coin, the hint hand, the stick's pad, the pop-ups'
// and the skill panel's pictures and stills, the booster offers, and the stations' signs. Sprites
// are found by name, so each scene registers them with the renderer before its canvas uses them.
#include <string_view>

#include "platform/render.h"

namespace tarn::assets::icon {

inline constexpr std::string_view Coin = "CoinIcon";
inline constexpr std::string_view Hand = "HintHand";
inline constexpr std::string_view Explosion = "ExplosionIcon";
inline constexpr std::string_view Drill = "DrillIcon";
inline constexpr std::string_view Energy = "EnergyIcon";
inline constexpr std::string_view Stick = "StickPad";

/// The skill panel's entries, in its order: the picture is named `skillSprite(i)`, its still
/// (in place of the video) `skillSprite(i)` + "Video".
inline constexpr int kSkillCount = 5;
std::string_view skillSprite(int i);

/// A sprite by name (one of the above, a skill picture or still), made on every call; nullptr
/// for a name it does not know.
TextureRef make(std::string_view name);

/// Registers every sprite above with the running renderer (each name once per engine).
void registerAll();

/// A station's sign: `word` in capitals on a board of `board` colour with a light rim, wider
/// than high (4:1). Letters it has no glyph for are left blank.
TextureRef sign(std::string_view name, std::string_view word, Color board, Color letters);

}  // namespace tarn::assets::icon
