#pragma once
// The tutorial component of a play scene. Here: its message banner, through which every refusal
// and notice of the play scene is shown. (The guided first play joins this class later.)
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::game {

/// The banner: one line of text that hides by itself; the newest message wins.
class Tutorial : public Component {
  TARN_COMPONENT(Tutorial, Component)
 public:
  static void Bind(Binder<Tutorial>& b) {
    b.op("ShowMsg", &Tutorial::ShowMsg);
    b.op("ShowTutorial", &Tutorial::ShowTutorial);
    b.op("DisableTutorial", &Tutorial::DisableTutorial);
  }

  /// The tutorial of the current play scene; the latest to wake wins. Reads empty once that
  /// component is gone, so callers test it before use.
  static inline Ref<Tutorial> instance;

  /// The banner panel; it lies outside the tutorial's own object so it works while that is hidden.
  ObjRef TutorialPanel;
  /// The banner's text.
  Ref<Text> TutorialTxt;

  void Awake() override;

  /// Shows `msg` for 3.5 s.
  void ShowMsg(std::string msg);
  /// Shows `msg` for 4 s while the guided first play has not ended; otherwise only hides the banner.
  void ShowTutorial(std::string msg);
  /// Hides the banner at once and cancels the pending hide.
  void DisableTutorial();

 private:
  void show(const std::string& msg, float seconds);
};

}  // namespace tarn::game
