/*
 * Drives the skin carousel from opening to closing. Opening looks up its helpers, marks the skins
 * owned and starts at skin 0; the first opening then runs a parade in which ShowCats and NextCat
 * call each other through a delayed call until the cats run out. Steps and direct choices go
 * through showItem, which checks the index, switches models and particles, and puts the skin on
 * the cat material. `selectedIndex` holds the skin on show, and only SelectBtn stores it as the
 * player's choice.
 */
#include "menu/player_selection.h"

#include <string>

#include "menu/carousel_parts.h"
#include "platform/prefs.h"

namespace tarn::game {

using carousel::at;
using carousel::setActive;

void PlayerSelection::Bind(Binder<PlayerSelection>& b) {
  b.op("NextCharacter", &PlayerSelection::NextCharacter);
  b.op("PeriviousCharacter", &PlayerSelection::PeriviousCharacter);
  b.op("ShowCharacter_ForButton", &PlayerSelection::ShowCharacter_ForButton);
  b.op("SelectCharacter", &PlayerSelection::SelectCharacter);
  b.op("SelectBtn", &PlayerSelection::SelectBtn);
  b.op("show_coins", &PlayerSelection::show_coins);
  b.op("StartSelection", &PlayerSelection::StartSelection);
  b.op("CharacterStatus", &PlayerSelection::CharacterStatus);
  b.op("EnableParticles", &PlayerSelection::EnableParticles);
  b.op("UnlockAllPlayers", &PlayerSelection::UnlockAllPlayers);
  b.op("ShowCats", &PlayerSelection::ShowCats);
  b.op("NextCat", &PlayerSelection::NextCat);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void PlayerSelection::OnEnable() {
  setActive(MenuCharacter, false);
  setActive(CoinsPanel, true);
  setActive(ObjectHolder, true);
  // `anim` and `content` must be set before UnlockAllPlayers, which ends in StartSelection and
  // uses both.
  anim = GetComponent<Animator>();
  content = gameObject().firstChild();
  main_Manager = MainMenuManager::instance.get();
  if (MainMenuManager* m = main_Manager.get()) m->UpdateCoins();
  UnlockAllPlayers();
  if (PlayerPrefs::GetInt("FirstSelection") == 1) {
    StartSelection();
    return;
  }
  // Stored before the parade begins, so a parade cut short is not played again at the next
  // opening.
  PlayerPrefs::SetInt("FirstSelection", 1);
  ShowCats();
}

void PlayerSelection::OnDisable() {
  // A parade still running steps on while closed: its delayed call is not cancelled.
  SetCharacterStatus(false);
  setActive(ObjectHolder, false);
  setActive(CoinsPanel, false);
  setActive(MenuCharacter, true);
}

void PlayerSelection::UnlockAllPlayers() {
  // Ownership keys carry the skin's number: three models write "PlayerDig0" to "PlayerDig2". The
  // bare "PlayerDig" is the choice that SelectBtn stores.
  for (size_t i = 0; i < CatModels.size(); ++i) PlayerPrefs::SetInt("PlayerDig" + std::to_string(i), 1);
  StartSelection();
}

void PlayerSelection::StartSelection() {
  setActive(content, true);
  if (Animator* a = anim.get()) a->setEnabled(true);
  CharacterStatus();
}

void PlayerSelection::CharacterStatus() {
  PlayerPrefs::SetInt("PlayerDig0", 1);
  // Turns on the stage and the skin left from last time; showItem(0) then replaces that skin.
  // After closing on skin 3, model 3 goes on, then off, and model 0 stays.
  SetCharacterStatus(true);
  showItem(0);
}

void PlayerSelection::SetCharacterStatus(bool en) {
  setActive(player, en);
  setActive(at(allParticles, selectedIndex), en);
  setActive(at(CatModels, selectedIndex), en);
}

// ---------------------------------------------------------------------------------------------
// Showing an item

void PlayerSelection::showItem(int index) {
  // The limit is the number of textures, which lets Applymaterials index them directly. A refused
  // index leaves the current skin in place.
  if (!carousel::checkIndex(index, size_t(count()), "PlayerSelection", "show")) return;
  LockCharacter(index);
  Applymaterials(index);
  selectedIndex = index;
}

void PlayerSelection::LockCharacter(int /*index*/) {
  // Every skin is owned (the opening marks them all), so the select button shows with each.
  setActive(selectButton, true);
}

void PlayerSelection::Applymaterials(int index) {
  EnableParticles(index);
  carousel::playStage(player);
  if (Material* m = CatMat.get()) {
    const TextureRef& skin = totalMaterials[size_t(index)];
    // One texture fills both slots, so the glow follows the skin's own pattern. Closing does not
    // undo this: the material keeps the last skin shown.
    m->SetTexture("_MainTex", skin);
    m->SetTexture("_EmissionMap", skin);
  }
}

void PlayerSelection::EnableParticles(int index) {
  // Hides everything instead of just the last skin, so it also clears a cat left over from the
  // parade. Lists shorter than the textures are fine, since `at` yields an empty handle.
  for (const ObjRef& p : allParticles) setActive(p, false);
  for (const ObjRef& c : CatModels) setActive(c, false);
  setActive(at(allParticles, index), true);
  setActive(at(CatModels, index), true);
}

// ---------------------------------------------------------------------------------------------
// Stepping and choosing

void PlayerSelection::NextCharacter() {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  // Without skins the remainder below would divide by zero.
  if (count() < 1) return;
  // With four skins, 3 steps to (3 + 1) % 4 = 0.
  selectedIndex = (selectedIndex + 1) % count();
  showItem(selectedIndex);
}

void PlayerSelection::PeriviousCharacter() {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  if (count() < 1) return;
  // Adding the count first keeps the value from going negative, as -1 % 4 is -1 in C++. With four
  // skins, 0 steps back to (0 + 4 - 1) % 4 = 3.
  selectedIndex = (selectedIndex + count() - 1) % count();
  showItem(selectedIndex);
}

void PlayerSelection::ShowCharacter_ForButton(int index) {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  // Checked before `selectedIndex` is touched, so a bad button changes nothing, and the error
  // names this operation.
  if (!carousel::checkIndex(index, size_t(count()), "PlayerSelection", "ShowCharacter_ForButton")) return;
  selectedIndex = index;
  // The stage must be active before showItem starts its animation.
  setActive(player, true);
  showItem(index);
}

void PlayerSelection::SelectCharacter(int index) { showItem(index); }

void PlayerSelection::SelectBtn() { PlayerPrefs::SetInt("PlayerDig", selectedIndex); }

void PlayerSelection::show_coins() {
  if (MainMenuManager* m = main_Manager.get()) m->UpdateCoins();
}

// ---------------------------------------------------------------------------------------------
// The parade of the first opening

void PlayerSelection::ShowCats() {
  // The parade counts with `curCat` and leaves `selectedIndex` alone.
  setActive(at(CatModels, curCat), true);
  setActive(at(allParticles, curCat), true);
  if (MainMenuManager* m = main_Manager.get()) m->PopBackAndVibrate();
  carousel::playStage(player);
  Invoke("NextCat", 0.7f);
}

void PlayerSelection::NextCat() {
  setActive(at(CatModels, curCat), false);
  setActive(at(allParticles, curCat), false);
  curCat += 1;
  // With three cats, steps come at 0, 0.7 and 1.4 s; at 2.1 s `curCat` is 3 and the normal
  // carousel opens at skin 0.
  if (curCat < int(CatModels.size()))
    ShowCats();
  else
    StartSelection();
}

}  // namespace tarn::game
