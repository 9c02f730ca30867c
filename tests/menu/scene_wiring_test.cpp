// The real menu against the catalogue and the play scenes: the carousels hold the catalogue's
// items in its order, the chosen shovel is the play scenes' shovel of the same index, and the skin
// previewed last is the one the cat wears in play.
#include <unistd.h>

#include <filesystem>

#include "assets/catalogue.h"
#include "engine/prefs/pref_store.h"
#include "tests/menu/menu_fixture.h"

namespace tarn::test {
namespace {

namespace cat = assets::catalogue;
using game::PlayerSelection;
using game::ShowelSelection;

class SceneWiring : public MenuTest {
 protected:
  PlayerSelection& skins() { return component<PlayerSelection>(); }
  ShowelSelection& showels() { return component<ShowelSelection>(); }
  /// The names of the shown objects among `models`.
  static std::vector<std::string> shownNames(const std::vector<GameObject*>& models) {
    std::vector<std::string> out;
    for (auto* m : models)
      if (m->activeInHierarchy()) out.push_back(m->name());
    return out;
  }
  /// The play scene's shovel models: the catalogue's names under the cat's paw.
  std::vector<GameObject*> playShowels() {
    std::vector<GameObject*> out;
    for (int i = 0; i < cat::shovelCount(); ++i) {
      auto found = Objects::FindByName(std::string(cat::shovelName(i)));
      EXPECT_EQ(found.size(), 1u) << cat::shovelName(i);
      if (!found.empty()) out.push_back(found[0]);
    }
    return out;
  }
};

TEST_F(SceneWiring, TheCarouselsHoldTheCataloguesItemsInItsOrder) {
  ASSERT_GE(cat::skinCount(), 6);
  ASSERT_GE(cat::shovelCount(), 6);
  start();
  PlayerSelection& ps = skins();
  ASSERT_EQ(int(ps.totalMaterials.size()), cat::skinCount());
  ASSERT_EQ(ps.CatModels.size(), ps.totalMaterials.size());
  ASSERT_EQ(ps.allParticles.size(), ps.totalMaterials.size());
  for (int i = 0; i < cat::skinCount(); ++i) {
    EXPECT_EQ(ps.totalMaterials[size_t(i)], cat::skinTexture(i)) << i;
    EXPECT_EQ(ps.CatModels[size_t(i)]->name(), cat::skinName(i)) << i;
  }
  EXPECT_EQ(ps.CatMat, cat::catMaterial()) << "the menu's cat material is the shared one";
  ShowelSelection& ss = showels();
  ASSERT_EQ(int(ss.ShowelModels.size()), cat::shovelCount());
  ASSERT_EQ(ss.allParticles.size(), ss.ShowelModels.size());
  for (int i = 0; i < cat::shovelCount(); ++i) EXPECT_EQ(ss.ShowelModels[size_t(i)]->name(), cat::shovelName(i)) << i;
  // Every model carries something to draw.
  for (auto& m : ss.ShowelModels) EXPECT_NE(m->GetComponentInChildren<MeshRenderer>(true), nullptr);
  for (auto& m : ps.CatModels) EXPECT_NE(m->GetComponentInChildren<MeshRenderer>(true), nullptr);
}

TEST_F(SceneWiring, TheShovelChosenInTheMenuIsTheOneHeldInPlay) {
  for (int i : {2, 5, 0}) {
    SCOPED_TRACE(i);
    start();
    obj("ShowelSelection").SetActive(true);
    showels().ShowCharacter_ForButton(i);
    showels().SelectBtn();
    obj("ShowelSelection").SetActive(false);
    for (const char* scene : {"GamePlay_Digging", "Tarnwick Cave Environment"}) {
      SCOPED_TRACE(scene);
      start(scene);
      EXPECT_EQ(shownNames(playShowels()), std::vector<std::string>{std::string(cat::shovelName(i))});
    }
  }
}

TEST_F(SceneWiring, TheSkinPreviewedLastIsWornInPlay) {
  PlayerPrefs::SetInt("FirstSelection", 1);
  start();
  obj("PlayerSelection").SetActive(true);
  skins().ShowCharacter_ForButton(3);
  obj("PlayerSelection").SetActive(false);
  EXPECT_EQ(cat::catMaterial()->mainTexture(), cat::skinTexture(3));
  EXPECT_EQ(prefInt("PlayerDig"), 0) << "previewing chooses nothing";
  start("GamePlay_Digging");
  auto* body = obj("CatModel").GetComponent<MeshRenderer>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->material, cat::catMaterial());
  EXPECT_EQ(body->material->mainTexture(), cat::skinTexture(3));
  // And the menu's own cat wears it too when the player comes back.
  start();
  auto* menuBody = obj("MenuCharacter/Body").GetComponent<MeshRenderer>();
  EXPECT_EQ(menuBody->material->mainTexture(), cat::skinTexture(3));
}

/// The name of the texture the cat of `scene` wears in a fresh run of the game over the store
/// file `file` (each run has its own textures, so they are told apart by name).
std::string skinAfterRestart(const std::filesystem::path& file, const std::string& scene, const std::string& catPart) {
  Engine next;
  scenes::install(next);
  next.setBuildList(scenes::buildList());
  next.setPrefs(std::make_unique<PrefStore>(file));
  next.setService(typeid(Network), std::make_shared<FakeNetwork>());
  next.setService(typeid(Analytics), std::make_shared<RecordingAnalytics>());
  next.setService(typeid(UrlOpener), std::make_shared<RecordingUrlOpener>());
  next.setService(typeid(AndroidBridge), std::make_shared<android::RecordingBridge>());
  if (!next.loadNow(scene)) return "no scene";
  next.step(1.0f / 60);
  auto found = Objects::FindByName(catPart);
  if (found.empty()) return "no cat";
  auto* r = found[0]->GetComponent<MeshRenderer>();
  TextureRef t = r && r->material ? r->material->mainTexture() : nullptr;
  return t ? t->name : "no texture";
}

TEST_F(SceneWiring, TheChosenSkinIsWornAfterARestart) {
  const auto dir = std::filesystem::temp_directory_path() / ("tarnwick_skin_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "prefs.bin";
  engine.setPrefs(std::make_unique<PrefStore>(file));
  PlayerPrefs::SetInt("FirstSelection", 1);
  start();
  obj("PlayerSelection").SetActive(true);
  skins().ShowCharacter_ForButton(4);
  skins().SelectBtn();
  skins().ShowCharacter_ForButton(2);  // previewed after the choice: not kept by a restart
  obj("PlayerSelection").SetActive(false);
  ASSERT_EQ(prefInt("PlayerDig"), 4);
  ASSERT_TRUE(engine.prefs().flush());

  EXPECT_EQ(skinAfterRestart(file, "MainMenu", "MenuCharacter/Body"), cat::skinTexture(4)->name) << "the menu's cat";
  EXPECT_EQ(skinAfterRestart(file, "GamePlay_Digging", "CatModel"), cat::skinTexture(4)->name) << "the player's cat";
  EXPECT_EQ(skinAfterRestart(file, "Tarnwick Cave Environment", "CatModel"), cat::skinTexture(4)->name);
  // A stored index outside the list (a store from another build) keeps the first skin.
  for (int stored : {cat::skinCount(), -1, 1000}) {
    SCOPED_TRACE(stored);
    PlayerPrefs::SetInt("PlayerDig", stored);
    ASSERT_TRUE(engine.prefs().flush());
    EXPECT_EQ(skinAfterRestart(file, "MainMenu", "MenuCharacter/Body"), cat::skinTexture(0)->name);
  }
  // Opening the carousel still starts at the first item, as it always did.
  PlayerPrefs::SetInt("PlayerDig", 4);
  start();
  obj("PlayerSelection").SetActive(true);
  EXPECT_EQ(skins().selectedIndex, 0);
  EXPECT_EQ(prefInt("PlayerDig"), 4);
  std::filesystem::remove_all(dir);
}

TEST_F(SceneWiring, LeavingTheMenuWithACarouselOpenMidParade) {
  start();
  obj("PlayerSelection").SetActive(true);
  run(1);
  ASSERT_TRUE(skins().IsInvoking("NextCat"));
  size_t timers = engine.pendingTimers();
  ASSERT_GT(timers, 0u);
  mm().BackyardMode();
  run(4.1);
  EXPECT_EQ(engine.activeSceneName(), "GamePlay_Digging");
  EXPECT_EQ(game::MainMenuManager::instance.get(), nullptr) << "the manager went with its scene";
  EXPECT_EQ(FindObjectOfType<PlayerSelection>(true), nullptr);
  run(3);  // the parade's pending step died with the menu
}

}  // namespace
}  // namespace tarn::test
