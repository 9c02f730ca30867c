#pragma once
// The guided first play of a play scene: the step panels inside the tutorial's own object, and
// the controls they reveal one by one.
#include "platform/object.h"

namespace tarn::game {
class Tutorial;
}

namespace tarn::scenes {

/// Which controls the hint texts name: the touch controls, or the mouse and keys of a window.
enum class HintControls { Touch, MouseAndKeys };
/// Set by the front end before scenes are built; scenes built afterwards word their hints so.
void setHintControls(HintControls controls);
HintControls hintControls();

/// The tutorial's own object: a canvas of its own under the play scene's, carrying the `Tutorial`
/// component. Make it before the scene's manager, so that the tutorial starts first: on a visit
/// after the guided play its start shows the controls before the manager's start-up hides it.
game::Tutorial& tutorialObject();

/// Builds the step panels and arranges the player's controls for the steps: the touch pad, the
/// joystick and, in "OthersBtns", every other control under "PlayerControlls", each hidden until
/// its step. Call it once the world and every builder that adds controls have run.
void buildGuidedPlay();

}  // namespace tarn::scenes
