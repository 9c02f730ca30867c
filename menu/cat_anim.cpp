/*
 * Builds the state's name at each enable: "Idle" plays "Cat_Idle".
 */
#include "menu/cat_anim.h"

namespace tarn::game {

void CatAnim::OnEnable() {
  if (Animator* a = anim.get()) a->Play("Cat_" + state);
}

}  // namespace tarn::game
