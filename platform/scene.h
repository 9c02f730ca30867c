#pragma once
// Scenes of the build list, loaded by name or build index at the end of the frame.
#include <string>
#include <string_view>

namespace tarn::SceneManager {
/// Requests a load; it happens at the end of the frame. An unknown name logs an error and
/// changes nothing.
void LoadScene(std::string_view name);
void LoadScene(int buildIndex);
/// Name and build index of the active scene.
std::string activeSceneName();
int activeSceneIndex();
/// Number of scenes in the build list.
int sceneCountInBuildSettings();
}  // namespace tarn::SceneManager

namespace tarn::Application {
/// Asks the game to quit at the end of the frame: every active component's quit handler runs,
/// then the store is flushed.
void Quit();
bool isQuitting();
}  // namespace tarn::Application
