#pragma once
// The tutorial component of a play scene: the message banner, through which every refusal and
// notice of the play scene is shown, and the guided first play, which walks the player through
// the controls on the very first visit and ends with the rating panel.
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::game {

/// The banner (one line of text that hides by itself; the newest message wins) and the guided
/// steps: start, instruction, look, move, then the closing step.
class Tutorial : public Component {
  TARN_COMPONENT(Tutorial, Component)
 public:
  static void Bind(Binder<Tutorial>& b) {
    b.op("ShowMsg", &Tutorial::ShowMsg);
    b.op("ShowTutorial", &Tutorial::ShowTutorial);
    b.op("DisableTutorial", &Tutorial::DisableTutorial);
    b.op("StartPanel", &Tutorial::StartPanel);
    b.op("InstructionPanel", &Tutorial::InstructionPanel);
    b.op("LookPanel", &Tutorial::LookPanel);
    b.op("MovePanel", &Tutorial::MovePanel);
    b.op("EndTutorial", &Tutorial::EndTutorial);
    b.op("ShowRatingPanel", &Tutorial::ShowRatingPanel);
    // Run as delayed calls by name.
    b.op("SetOpenState", &Tutorial::SetOpenState);
    b.op("Look", &Tutorial::Look);
    b.op("MoveJoy", &Tutorial::MoveJoy);
  }

  /// The tutorial of the current play scene; the latest to wake wins. Reads empty once that
  /// component is gone, so callers test it before use.
  static inline Ref<Tutorial> instance;

  /// The banner panel; it lies outside the tutorial's own object so it works while that is hidden.
  ObjRef TutorialPanel;
  /// The banner's text.
  Ref<Text> TutorialTxt;

  /// The step panels, inside the tutorial's own object.
  ObjRef startPanel;
  ObjRef instructionpanel;
  ObjRef lookPanel;
  ObjRef movePanel;
  /// The controls the steps reveal; they lie outside the tutorial's own object, so play goes on
  /// with them once the closing step has hidden it.
  ObjRef touchPad;
  ObjRef joyStick;
  ObjRef OthersBtns;

  void Awake() override;
  /// On a later visit: no step panel, every control at once.
  void Start() override;
  /// Leaving the steps half-way (object hidden, scene left) ends them for good.
  void OnDisable() override;
  /// A quit in the middle of the steps ends them for good and turns on the in-game pop-ups.
  void OnApplicationQuit() override;

  /// Shows `msg` for 3.5 s.
  void ShowMsg(std::string msg);
  /// Shows `msg` for 4 s while the guided first play has not ended; otherwise only hides the banner.
  void ShowTutorial(std::string msg);
  /// Hides the banner at once and cancels the pending hide.
  void DisableTutorial();

  /// The start panel is left: on to the instruction panel.
  void StartPanel();
  /// The instruction panel is left: the look step with the touch pad.
  void InstructionPanel();
  /// The player has used the touch pad: the move step follows 1.5 s later.
  void LookPanel();
  /// The player has used the joystick (only while it is shown): the closing step 1.5 s later.
  void MovePanel();
  /// Ends the guided first play for good and hides the tutorial's own object.
  void EndTutorial();
  /// Shows the play scene's rating panel, when the scene's manager is still there.
  void ShowRatingPanel();

 private:
  void SetOpenState();
  void Look();
  /// The closing step.
  void MoveJoy();
  void show(const std::string& msg, float seconds);
};

}  // namespace tarn::game
