#pragma once
// Script commands for walking, looking, aiming and digging in the play worlds, and for checking
// where things are and whether an item is buried or frozen.
#include "app/headless/script.h"

namespace tarn::headless {

/// Registers move, look, aim, teleport, raycast, dig, print aim/position, and expect
/// near/frozen/buried/aim/hit.
/// `move` with two arguments keeps the plain stick command's meaning (set and leave).
void addDigCommands(Runner& r);

}  // namespace tarn::headless
