#include "play/tutorial.h"

#include "platform/prefs.h"
#include "play/game_manager.h"

namespace tarn::game {

namespace {

void setActive(const ObjRef& ref, bool active) {
  if (GameObject* o = ref.get()) o->SetActive(active);
}

/// Sets a one-time flag; it only ever goes from 0 to 1.
void raise(const char* key) {
  if (PlayerPrefs::GetInt(key) == 0) PlayerPrefs::SetInt(key, 1);
}

}  // namespace

void Tutorial::Awake() { instance = this; }

// --- the banner

void Tutorial::DisableTutorial() {
  CancelInvoke("DisableTutorial");
  setActive(TutorialPanel, false);
}

void Tutorial::show(const std::string& msg, float seconds) {
  if (Text* t = TutorialTxt.get()) t->text = msg;
  setActive(TutorialPanel, true);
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

// --- the guided first play

void Tutorial::Start() {
  if (PlayerPrefs::GetInt("FirstOpen") == 1) {
    for (const ObjRef* p : {&startPanel, &instructionpanel, &lookPanel, &movePanel}) setActive(*p, false);
    for (const ObjRef* c : {&touchPad, &joyStick, &OthersBtns}) setActive(*c, true);
  }
  Invoke("SetOpenState", 1.0f);
}

void Tutorial::SetOpenState() { raise("FirstOpen"); }

void Tutorial::StartPanel() {
  setActive(startPanel, false);
  SetOpenState();
  if (PlayerPrefs::GetInt("StartPanel") == 0) {
    setActive(instructionpanel, true);
    PlayerPrefs::SetInt("StartPanel", 1);
  }
}

void Tutorial::InstructionPanel() {
  setActive(instructionpanel, false);
  if (PlayerPrefs::GetInt("instPanel") == 0) {
    setActive(lookPanel, true);
    setActive(touchPad, true);
    PlayerPrefs::SetInt("instPanel", 1);
  }
}

void Tutorial::LookPanel() {
  if (PlayerPrefs::GetInt("lookPanel") != 0) return;
  PlayerPrefs::SetInt("lookPanel", 1);
  Invoke("Look", 1.5f);
}

void Tutorial::Look() {
  setActive(lookPanel, false);
  setActive(movePanel, true);
  setActive(joyStick, true);
}

void Tutorial::MovePanel() {
  const GameObject* stick = joyStick.get();
  if (PlayerPrefs::GetInt("movePanel") != 0 || !stick || !stick->activeInHierarchy()) return;
  PlayerPrefs::SetInt("movePanel", 1);
  Invoke("MoveJoy", 1.5f);
}

void Tutorial::MoveJoy() {
  setActive(movePanel, false);
  setActive(OthersBtns, true);
  ShowTutorial("Go And Dig The Ground!");
  Invoke("ShowRatingPanel", 3.0f);
  EndTutorial();
}

void Tutorial::EndTutorial() {
  raise("GameTut");
  gameObject().SetActive(false);
}

void Tutorial::ShowRatingPanel() {
  if (GameManager* gm = GameManager::instance.get()) setActive(gm->RatePanel, true);
}

void Tutorial::OnDisable() {
  if (PlayerPrefs::GetInt("FirstOpen") == 0) {
    PlayerPrefs::SetInt("Start", 1);
    PlayerPrefs::SetInt("FirstOpen", 1);
  }
  PlayerPrefs::SetInt("lookPanel", 1);
  PlayerPrefs::SetInt("movePanel", 1);
}

void Tutorial::OnApplicationQuit() {
  raise("FirstOpen");
  PlayerPrefs::SetInt("lookPanel", 1);
  PlayerPrefs::SetInt("movePanel", 1);
  PlayerPrefs::SetInt("StartCut", 1);
}

}  // namespace tarn::game
