#include "play/auto_dig.h"

#include "play/player_detection.h"
#include "play/tutorial.h"

namespace tarn::game {

void AutoDig::Start() { detection = FindObjectOfType<PlayerDetection>(); }

void AutoDig::ResetAutoDig() {
  // On a bar that was never shown, start-up has not run yet.
  if (!detection.get()) detection = FindObjectOfType<PlayerDetection>();
  if (PlayerDetection* d = detection.get()) d->ResetAutoDig();
  if (Tutorial* t = Tutorial::instance.get()) t->ShowMsg("SuperDigging Ends, Resume Digging Function!");
}

}  // namespace tarn::game
