#pragma once
// The two play scenes share their manager, tutorial banner and canvas; they differ in look and,
// later, in their world.
#include <string>

#include "platform/math.h"

namespace tarn::scenes {

/// The scene values of the manager.
struct PlaySceneValues {
  float Energy = 100;       ///< starting energy
  float TotalEnergy = 100;  ///< first energy capacity
  float GemsCollect = 0;    ///< first item count
  float TotalGems = 10;     ///< first inventory capacity
};

/// How a play scene looks.
struct PlaySceneLook {
  std::string skyName = "Sky";
  Color skyColor{0.45f, 0.65f, 0.95f, 1};
  Color ambient{0.55f, 0.55f, 0.6f, 1};
  bool fog = false;
  Color fogColor{0.6f, 0.7f, 0.8f, 1};
  float fogDensity = 0.01f;
};

/// Where the pause panel's more-games button leads.
inline constexpr const char* kMoreGamesUrl = "https://tarnwick.example/more-games";

/// Builds the objects every play scene has: the manager with its scene values, the tutorial with
/// the banner, the canvas with the counters, bars, texts and panels, the particles, the audio
/// sources with their clips, the camera and the sky.
void buildPlayScene(const PlaySceneValues& values, const PlaySceneLook& look);

/// "GamePlay_Digging": the backyard.
void buildBackyard();
/// "Tarnwick Cave Environment": the cave.
void buildCave();

}  // namespace tarn::scenes
