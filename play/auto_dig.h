#pragma once
// Ends a run of auto-dig or of the drill; the scene calls it (the end of a bar's animation).
#include "platform/object.h"

namespace tarn::game {

class PlayerDetection;

class AutoDig : public Component {
  TARN_COMPONENT(AutoDig, Component)
 public:
  static void Bind(Binder<AutoDig>& b) { b.op("ResetAutoDig", &AutoDig::ResetAutoDig); }

  void Start() override;
  /// Ends auto-dig and the drill, then tells the player on the banner.
  void ResetAutoDig();

 private:
  Ref<PlayerDetection> detection;
};

}  // namespace tarn::game
