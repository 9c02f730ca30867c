#pragma once
// The shovel carousel of the main menu, twin of the skin carousel without the material and the
// parade. Shovel i here is shovel model i of the play scenes, through "PlayerShowel".
#include <cstdint>
#include <vector>

#include "menu/main_menu_manager.h"
#include "platform/anim.h"
#include "platform/object.h"

namespace tarn::game {

class ShowelSelection : public Component {
  TARN_COMPONENT(ShowelSelection, Component)
 public:
  static void Bind(Binder<ShowelSelection>& b);

  /// Taken from `MainMenuManager::instance` at every opening.
  Ref<MainMenuManager> main_Manager;
  /// The animator on the carousel's own object; looked up at every opening.
  Ref<Animator> anim;
  /// The carousel object's first child; looked up at every opening.
  ObjRef content;
  ObjRef ObjectHolder;
  /// The coin panel of this carousel.
  ObjRef coinsHolder;
  /// The stage object; its Animation's clip plays at every item shown.
  ObjRef player;
  ObjRef MenuCharacter;
  std::vector<ObjRef> allParticles;
  std::vector<ObjRef> ShowelModels;
  ObjRef selectButton;
  int32_t selectedIndex = 0;

  void OnEnable() override;
  void OnDisable() override;

  /// Pop sound, then the next shovel (wrapping round).
  void NextCharacter();
  /// Pop sound, then the previous shovel (wrapping round).
  void PeriviousCharacter();
  /// Pop sound, the stage shown, then shovel `index`.
  void ShowCharacter_ForButton(int index);
  /// Shovel `index`, without sound.
  void SelectCharacter(int index);
  /// Stores the shown shovel in "PlayerShowel", the shovel of the play scenes.
  void SelectBtn();
  void show_coins();
  void StartSelection();
  void CharacterStatus();
  /// Shows the model and particles of shovel `index` alone.
  void EnableParticles(int index);
  /// Marks every shovel owned, then shows the shovel shown before again.
  void UnlockAllShowels();

 private:
  void SetCharacterStatus(bool en);
  void Applymaterials(int index);
  void LockCharacter(int index);
  void showItem(int index);
  int count() const { return int(ShowelModels.size()); }
};

}  // namespace tarn::game
