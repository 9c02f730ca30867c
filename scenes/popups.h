#pragma once
// The play scenes' in-game pop-ups (the dynamite and the drill offers that the manager's cycle
// shows), the skill panel with its opening button, and the remote settings component that
// switches the cycle on.
namespace tarn::scenes {

/// Builds them on the canvas of a play scene whose manager, canvas and player exist, and hands
/// them to the manager.
void buildPopups();

}  // namespace tarn::scenes
