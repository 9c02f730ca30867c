#include "play/tutorial.h"

#include "platform/prefs.h"

namespace tarn::game {

void Tutorial::Awake() { instance = this; }

void Tutorial::DisableTutorial() {
  CancelInvoke("DisableTutorial");
  if (GameObject* p = TutorialPanel.get()) p->SetActive(false);
}

void Tutorial::show(const std::string& msg, float seconds) {
  if (Text* t = TutorialTxt.get()) t->text = msg;
  if (GameObject* p = TutorialPanel.get()) p->SetActive(true);
  Invoke("DisableTutorial", seconds);
}

void Tutorial::ShowMsg(std::string msg) {
  DisableTutorial();
  show(msg, 3.5f);
}

void Tutorial::ShowTutorial(std::string msg) {
  DisableTutorial();
  if (PlayerPrefs::GetInt("GameTut") == 1) return;
  show(msg, 4.0f);
}

}  // namespace tarn::game
