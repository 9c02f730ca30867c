/*
 * Drives the shovel carousel, which shows one model with its particles on a stage. Opening looks
 * up its helpers, marks the shovels owned and always ends at shovel 0. Steps and direct choices go
 * through showItem, which checks the index, switches the objects and updates `selectedIndex`. Two
 * keys are written at different moments: "SelectedShwel" whenever a shovel is shown,
 * "PlayerShowel" only when the select button is pressed.
 */
#include "menu/showel_selection.h"

#include <string>

#include "menu/carousel_parts.h"
#include "platform/prefs.h"

namespace tarn::game {

using carousel::at;
using carousel::setActive;

void ShowelSelection::Bind(Binder<ShowelSelection>& b) {
  b.op("NextCharacter", &ShowelSelection::NextCharacter);
  b.op("PeriviousCharacter", &ShowelSelection::PeriviousCharacter);
  b.op("ShowCharacter_ForButton", &ShowelSelection::ShowCharacter_ForButton);
  b.op("SelectCharacter", &ShowelSelection::SelectCharacter);
  b.op("SelectBtn", &ShowelSelection::SelectBtn);
  b.op("show_coins", &ShowelSelection::show_coins);
  b.op("StartSelection", &ShowelSelection::StartSelection);
  b.op("CharacterStatus", &ShowelSelection::CharacterStatus);
  b.op("EnableParticles", &ShowelSelection::EnableParticles);
  b.op("UnlockAllShowels", &ShowelSelection::UnlockAllShowels);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void ShowelSelection::OnEnable() {
  setActive(MenuCharacter, false);
  setActive(ObjectHolder, true);
  setActive(coinsHolder, true);
  // These lookups come before StartSelection, which shows `content` and enables `anim`.
  anim = GetComponent<Animator>();
  content = gameObject().firstChild();
  main_Manager = MainMenuManager::instance.get();
  if (MainMenuManager* m = main_Manager.get()) m->UpdateCoins();
  UnlockAllShowels();
  StartSelection();
}

void ShowelSelection::OnDisable() {
  // Finds the objects to hide through `selectedIndex`, so that must still name the shovel on show.
  SetCharacterStatus(false);
  setActive(ObjectHolder, false);
  setActive(coinsHolder, false);
  setActive(MenuCharacter, true);
}

void ShowelSelection::UnlockAllShowels() {
  // One numbered key for each model: three models write "PlayerShowel0" to "PlayerShowel2". The
  // key without a number is the choice stored by SelectBtn.
  for (size_t i = 0; i < ShowelModels.size(); ++i) PlayerPrefs::SetInt("PlayerShowel" + std::to_string(i), 1);
  // Redraws the current shovel, so calling this on its own keeps the player's place; during an
  // opening, StartSelection then moves to shovel 0.
  showItem(selectedIndex);
}

void ShowelSelection::StartSelection() {
  setActive(content, true);
  if (Animator* a = anim.get()) a->setEnabled(true);
  CharacterStatus();
}

void ShowelSelection::CharacterStatus() {
  // Marks the first shovel owned even when the model list is empty.
  PlayerPrefs::SetInt("PlayerShowel0", 1);
  // Shows the stage and the shovel at the old index. showItem(0) then hides that shovel and shows
  // the first, so after index 2 only model 0 remains.
  SetCharacterStatus(true);
  showItem(0);
}

void ShowelSelection::SetCharacterStatus(bool en) {
  setActive(player, en);
  // `at` turns an index outside a list into an empty handle, so lists of different lengths do no
  // harm here.
  setActive(at(allParticles, selectedIndex), en);
  setActive(at(ShowelModels, selectedIndex), en);
}

// ---------------------------------------------------------------------------------------------
// Showing an item

void ShowelSelection::showItem(int index) {
  // A refused index returns before anything is hidden or stored, leaving the current shovel on
  // show.
  if (!carousel::checkIndex(index, size_t(count()), "ShowelSelection", "show")) return;
  LockCharacter(index);
  Applymaterials(index);
  selectedIndex = index;
}

void ShowelSelection::LockCharacter(int /*index*/) {
  // Every shovel is owned (the opening marks them all), so the select button shows with each.
  setActive(selectButton, true);
}

void ShowelSelection::Applymaterials(int index) {
  EnableParticles(index);
  carousel::playStage(player);
  // Stored at every showing, so merely browsing changes this key without a press of the select
  // button.
  PlayerPrefs::SetInt("SelectedShwel", index);
}

void ShowelSelection::EnableParticles(int index) {
  // Hiding the whole list first means the result does not depend on which shovel was shown before.
  for (const ObjRef& p : allParticles) setActive(p, false);
  for (const ObjRef& m : ShowelModels) setActive(m, false);
  setActive(at(allParticles, index), true);
  setActive(at(ShowelModels, index), true);
}

// ---------------------------------------------------------------------------------------------
// Stepping and choosing

void ShowelSelection::NextCharacter() {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  // Guards the remainder below against division by zero; the pop sound has played by then.
  if (count() < 1) return;
  // With five shovels, 4 steps to (4 + 1) % 5 = 0.
  selectedIndex = (selectedIndex + 1) % count();
  showItem(selectedIndex);
}

void ShowelSelection::PeriviousCharacter() {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  if (count() < 1) return;
  // The added count keeps the left side at 0 or more: with five shovels, 0 steps back to (0 + 5 -
  // 1) % 5 = 4.
  selectedIndex = (selectedIndex + count() - 1) % count();
  showItem(selectedIndex);
}

void ShowelSelection::ShowCharacter_ForButton(int index) {
  if (MainMenuManager* m = main_Manager.get()) m->PlayPopSound();
  // Tested here as well as in showItem, so that a bad index cannot reach `selectedIndex` and the
  // error names the button's operation.
  if (!carousel::checkIndex(index, size_t(count()), "ShowelSelection", "ShowCharacter_ForButton")) return;
  selectedIndex = index;
  // The stage goes on first, because showItem plays its animation.
  setActive(player, true);
  showItem(index);
}

void ShowelSelection::SelectCharacter(int index) { showItem(index); }

// Stores the index as a number: pressing select on the third shovel writes 2.
void ShowelSelection::SelectBtn() { PlayerPrefs::SetInt("PlayerShowel", selectedIndex); }

void ShowelSelection::show_coins() {
  // Only refreshes the counter from the stored balance; no coins change.
  if (MainMenuManager* m = main_Manager.get()) m->UpdateCoins();
}

}  // namespace tarn::game
