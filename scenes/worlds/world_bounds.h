#pragma once
// The last guard of a play world: a player that has got below the world's floor anyway is put
// back where the scene started it, and an item down there is buried again where it is, as the
// "Depth" catch would, so nothing falls for ever.
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"

namespace tarn::game {
class Pickables;
}
namespace tarn {
class FirstPersonController;
}

namespace tarn::scenes::worlds {

class WorldBounds : public Component {
  TARN_COMPONENT(WorldBounds, Component)
 public:
  /// Below this height nothing belongs to the world.
  float floorHeight = -30;
  /// Where the player is put back (its object's position).
  Vec3 spawnPoint{};

  void Start() override;
  void Update() override;

  /// How many times the player was put back (for tests and the log).
  int respawns() const { return respawns_; }

 private:
  Ref<FirstPersonController> player_;
  Ref<Collider> catch_;  // a "Depth" object's collider: the rule an item below the floor follows
  std::vector<Ref<game::Pickables>> items_;
  int respawns_ = 0;
};

}  // namespace tarn::scenes::worlds
