#pragma once
// The cat skin carousel of the main menu. It opens each time its screen object is enabled and
// closes each time it is disabled; while open it shows one skin at a time on its 3D stage. Every
// skin is owned. The very first opening parades every cat, one each 0.7 s.
#include <cstdint>
#include <vector>

#include "menu/main_menu_manager.h"
#include "platform/anim.h"
#include "platform/object.h"
#include "platform/render.h"

namespace tarn::game {

class PlayerSelection : public Component {
  TARN_COMPONENT(PlayerSelection, Component)
 public:
  static void Bind(Binder<PlayerSelection>& b);

  /// Taken from `MainMenuManager::instance` at every opening.
  Ref<MainMenuManager> main_Manager;
  /// The animator on the carousel's own object; looked up at every opening.
  Ref<Animator> anim;
  /// The carousel object's first child; looked up at every opening.
  ObjRef content;
  ObjRef CoinsPanel;
  ObjRef ObjectHolder;
  /// The stage object; its Animation's clip plays at every item shown.
  ObjRef player;
  ObjRef MenuCharacter;
  /// The cat material: takes the shown skin as its main texture and "_EmissionMap".
  MaterialRef CatMat;
  std::vector<TextureRef> totalMaterials;
  std::vector<ObjRef> allParticles;
  std::vector<ObjRef> CatModels;
  ObjRef selectButton;
  int32_t selectedIndex = 0;
  int32_t curCat = 0;

  void OnEnable() override;
  void OnDisable() override;

  /// Pop sound, then the next skin (wrapping round).
  void NextCharacter();
  /// Pop sound, then the previous skin (wrapping round).
  void PeriviousCharacter();
  /// Pop sound, the stage shown, then skin `index`.
  void ShowCharacter_ForButton(int index);
  /// Skin `index`, without sound.
  void SelectCharacter(int index);
  /// Stores the shown skin in "PlayerDig".
  void SelectBtn();
  void show_coins();
  void StartSelection();
  void CharacterStatus();
  /// Shows the model and particles of skin `index` alone.
  void EnableParticles(int index);
  /// Marks every skin owned.
  void UnlockAllPlayers();
  /// One step of the parade.
  void ShowCats();

 private:
  void NextCat();
  void SetCharacterStatus(bool en);
  void Applymaterials(int index);
  void LockCharacter(int index);
  void showItem(int index);
  int count() const { return int(totalMaterials.size()); }
};

}  // namespace tarn::game
