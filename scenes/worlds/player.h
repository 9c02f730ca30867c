#pragma once
// The cat the player steers: a capsule with the character controller, the first-person control,
// the player component with its on-screen controls, the camera with the hand and the shovel.
#include "platform/object.h"

namespace tarn::game {
class PlayerDetection;
}
namespace tarn {
class FirstPersonController;
}

namespace tarn::scenes::worlds {

struct PlayerDef {
  Vec3 position{};
  float yaw = 0;    ///< degrees about world up
  float pitch = 0;  ///< degrees, positive looks down
  /// Where the starter hole is dug (becomes `hitPoint`).
  GameObject* hitPoint = nullptr;
  float detectRange = 8;
};

struct Player {
  GameObject* root = nullptr;
  game::PlayerDetection* detection = nullptr;
  FirstPersonController* control = nullptr;
};

/// Builds the player. The scene's camera (tagged "MainCamera", made by the play scene) becomes
/// the player's eyes; the controls go under the canvas's "PlayerControlls".
Player player(const PlayerDef& def);

}  // namespace tarn::scenes::worlds
