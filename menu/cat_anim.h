#pragma once
// A decorative cat of the menu that plays a named animator state whenever it is shown.
#include <string>

#include "platform/anim.h"
#include "platform/object.h"

namespace tarn::game {

/// Plays the animator state "Cat_" + `state` each time its object is enabled.
class CatAnim : public Component {
  TARN_COMPONENT(CatAnim, Component)
 public:
  Ref<Animator> anim;
  /// The suffix of the state's name.
  std::string state;

  void OnEnable() override;
};

}  // namespace tarn::game
