#pragma once
// The play scenes' power-ups: the auto-dig, drill and dynamite buttons with their bars, the drill
// model beside the shovel models, the dynamite stick template with the hand that holds a new
// stick, and the offers that ask for the rewarded drill and dynamite.
namespace tarn::scenes {

/// Seconds a run of auto-dig and of the drill lasts: the length of its bar's animation, whose end
/// calls ResetAutoDig of the bar's AutoDig.
inline constexpr float kAutoDigRun = 15;
inline constexpr float kDrillRun = 20;

/// Builds them into a play scene whose player, shovel and player controls exist, and hands them
/// to the player.
void buildPowerups();

}  // namespace tarn::scenes
