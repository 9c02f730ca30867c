#pragma once
// The game's sound clips, synthesised into memory the first time they are asked for (sine tones,
// noise and envelopes; deterministic, no files).
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace tarn::assets {

/// Names of the generated clips.
namespace sound {
inline constexpr std::string_view Coin = "Coin";          ///< coin chime
inline constexpr std::string_view Alert = "Alert";        ///< refusal beeps
inline constexpr std::string_view Pop = "Pop";            ///< a panel opens
inline constexpr std::string_view PopBack = "PopBack";    ///< a panel closes
inline constexpr std::string_view Dig = "Dig";            ///< shovel thud
inline constexpr std::string_view Click = "Click";        ///< button click
inline constexpr std::string_view JetHiss = "JetHiss";    ///< jet-pack hiss, loops
inline constexpr std::string_view Explosion = "Explosion";
inline constexpr std::string_view Throw = "Throw";        ///< whoosh
inline constexpr std::string_view Gulp = "Gulp";          ///< energy drink
inline constexpr std::string_view Upgrade = "Upgrade";    ///< jingle
inline constexpr std::string_view Grab = "Grab";          ///< item picked
inline constexpr std::string_view Gem = "Gem";            ///< ore counted
inline constexpr std::string_view Energy = "Energy";      ///< energy gained
inline constexpr std::string_view Charge = "Charge";      ///< coins paid
inline constexpr std::string_view Jump = "Jump";
}  // namespace sound

/// Every generated clip (built once, then shared).
const std::vector<AudioClipRef>& allSounds();
/// One generated clip by name, or nullptr.
AudioClipRef soundClip(std::string_view name);

}  // namespace tarn::assets
