#pragma once
// The stations of a play scene: the store with its sell zone and screen, the vending machine and
// the upgrade station with their trigger zones; the station buttons with their hint hands and the
// stamina bar; the upgrade, skins and shovels panels; the shovel models in the cat's paw and the
// cat's skins. Built after the play scene's canvas and its world.
namespace tarn::scenes {

/// Wires the stations into the scene being built. The world must have made the zones
/// "StoreZone", "VendingZone" and "UpgradeZone" and the "Store" building; the play scene its
/// manager, canvas and panels; the world its player with the shovel. A missing piece is a
/// programming error.
void buildStations();

}  // namespace tarn::scenes
