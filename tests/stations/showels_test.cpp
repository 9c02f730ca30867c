// The shovel models in the cat's paw, the shovels and skins panels, and both play worlds' stations.
#include "assets/catalogue.h"
#include "tests/stations/stations_fixture.h"

namespace tarn::test {
namespace {

namespace cat = assets::catalogue;

// Checks which shovel model and which cat texture the play scene shows, against the catalogue and
// the stored choice. Pressing a shovel or skin button only sets the selected index and reveals a
// change button; the change itself swaps the model or the texture. ShowelStatus works the other
// way: it reads the stored PlayerShowel again, falls back to the first model if the index has
// none, and shows the result. A change made in play is not stored, so that call undoes it. shown()
// reduces the active models to one number.
class Showels : public StationsTest {
 protected:
  /// The index of the one shovel shown, -1 for none, -2 for more than one.
  int shown() {
    int found = -1;
    const auto& models = gm().PlayerShowels;
    for (size_t i = 0; i < models.size(); ++i) {
      GameObject* m = models[i].get();
      EXPECT_NE(m, nullptr);
      // A second active model turns the result into -2, and further ones keep it there. Only the
      // model's own flag is read, so a hidden parent would not be noticed here.
      if (m && m->activeSelf()) found = found == -1 ? int(i) : -2;
    }
    return found;
  }
};

TEST_F(Showels, ThePlaySceneCarriesEveryShovelOfTheCatalogueInItsOrder) {
  start();
  // The sizes must match before the loops index both lists. The minimum of 6 is needed because
  // other tests use index 5.
  ASSERT_EQ(int(gm().PlayerShowels.size()), cat::shovelCount());
  ASSERT_GE(cat::shovelCount(), 6);
  for (int i = 0; i < cat::shovelCount(); ++i) EXPECT_EQ(gm().PlayerShowels[size_t(i)].get()->name(), cat::shovelName(i));
  ASSERT_EQ(int(gm().PlayerTex.size()), cat::skinCount());
  ASSERT_GE(cat::skinCount(), 6);
  for (int i = 0; i < cat::skinCount(); ++i) EXPECT_EQ(gm().PlayerTex[size_t(i)], cat::skinTexture(i));
}

TEST_F(Showels, AShovelNeverChosenInTheMenuIsTheFirst) {
  start();
  EXPECT_EQ(gm().SelectedShowel, 0);
  EXPECT_EQ(shown(), 0);
  // This also covers the parents of the model, which shown() does not look at.
  EXPECT_TRUE(gm().PlayerShowels[0].get()->activeInHierarchy());
}

TEST_F(Showels, TheMenusChoiceIsShownAtStartUp) {
  PlayerPrefs::SetInt("PlayerShowel", 3);
  start();
  EXPECT_EQ(gm().SelectedShowel, 3);
  EXPECT_EQ(shown(), 3);
}

TEST_F(Showels, AStoredChoiceThisSceneHasNoModelForShowsTheFirst) {
  // Starting from a valid choice makes the first fallback a visible change from 4 to 0.
  PlayerPrefs::SetInt("PlayerShowel", 4);
  start();
  // One index below the list, the first one past six models and one far outside. A seventh shovel
  // would make 6 valid, and this value would then have to move.
  for (int stored : {-1, 6, 1000}) {
    PlayerPrefs::SetInt("PlayerShowel", stored);
    gm().ShowelStatus();
    EXPECT_EQ(shown(), 0) << stored;
    EXPECT_EQ(gm().SelectedShowel, 0) << stored;
  }
}

TEST_F(Showels, ASelectionWaitsForTheChangeButtonAndStartUpForgetsIt) {
  PlayerPrefs::SetInt("PlayerShowel", 1);
  start();
  EXPECT_FALSE(active("changeShowelBtn"));
  gm().ShowShowelsPanel(true);
  press("ShowelButton4");
  EXPECT_TRUE(active("changeShowelBtn"));
  EXPECT_EQ(gm().SelectedShowel, 4);
  EXPECT_EQ(shown(), 1);
  gm().ShowShowelsPanel(false);
  EXPECT_EQ(shown(), 1);
  // Reading the stored choice again drops the pending selection of 4 and returns to 1.
  gm().ShowelStatus();
  EXPECT_EQ(gm().SelectedShowel, 1);
  gm().ShowShowelsPanel(true);
  press("ShowelButton5");
  press("changeShowelBtn");
  EXPECT_EQ(shown(), 5);
  EXPECT_EQ(PlayerPrefs::GetInt("PlayerShowel"), 1);  // nothing in play is stored
}

TEST_F(Showels, EverySkinAndEveryShovelButtonShowsItsChangeButton) {
  start();
  gm().ShowSkinsPanel(true);
  for (int i = 0; i < cat::skinCount(); ++i) {
    // Hidden again before each press; otherwise the first press would satisfy the check for all
    // the others.
    gm().changeSkinBtn.get()->SetActive(false);
    press("SkinButton" + std::to_string(i));
    EXPECT_TRUE(active("changeSkinBtn")) << i;
    EXPECT_EQ(gm().SelectedTex, i);
  }
  gm().ShowSkinsPanel(false);
  gm().ShowShowelsPanel(true);
  for (int i = 0; i < cat::shovelCount(); ++i) {
    gm().changeShowelBtn.get()->SetActive(false);
    press("ShowelButton" + std::to_string(i));
    EXPECT_TRUE(active("changeShowelBtn")) << i;
    EXPECT_EQ(gm().SelectedShowel, i);
  }
}

TEST_F(Showels, AnIndexOutsideTheListsSelectsNothing) {
  start();
  gm().SelectShowel(2);
  // The valid selection revealed the button, so it is hidden here to show that the bad indices do
  // not bring it back.
  gm().changeShowelBtn.get()->SetActive(false);
  gm().SelectShowel(99);
  gm().SelectShowel(-1);
  EXPECT_EQ(gm().SelectedShowel, 2);
  EXPECT_FALSE(active("changeShowelBtn"));
  gm().SelectPlayerSkin(-3);
  // The count itself is the first index past the end.
  gm().SelectPlayerSkin(cat::skinCount());
  EXPECT_FALSE(active("changeSkinBtn"));
  EXPECT_EQ(gm().SelectedTex, 0);
}

TEST_F(Showels, ChangingTheSkinRetexturesTheCatsMaterialOnly) {
  start();
  MaterialRef mat = gm().PlayerMat;
  ASSERT_NE(mat, nullptr);
  auto* body = obj("CatModel").GetComponent<MeshRenderer>();
  // The renderer and the manager must hold the same material object, or retexturing one would not
  // reach the cat.
  EXPECT_EQ(body->material, mat);
  gm().SelectPlayerSkin(4);
  EXPECT_NE(mat->mainTexture(), cat::skinTexture(4));  // not before the change button
  gm().ChangePlayerSkin();
  EXPECT_EQ(mat->mainTexture(), cat::skinTexture(4));
  // The emission map has to follow the main texture, so both are checked.
  EXPECT_EQ(mat->GetTexture("_EmissionMap"), cat::skinTexture(4));
  EXPECT_EQ(PlayerPrefs::GetInt("PlayerDig"), 0);
}

// The drill and the dynamite hide every model while they run; at their end the menu's shovel
// comes back, whatever was switched in the scene.
TEST_F(Showels, HidingAndShowingRestoresTheMenusShovel) {
  PlayerPrefs::SetInt("PlayerShowel", 2);
  start();
  // The shovel switched in play differs from the stored one, so the final check can tell which of
  // the two came back.
  gm().SelectShowel(5);
  gm().ChangeShowel();
  EXPECT_EQ(shown(), 5);
  gm().DisableShowel();
  EXPECT_EQ(shown(), -1);
  gm().ShowelStatus();
  EXPECT_EQ(shown(), 2);
  EXPECT_EQ(gm().SelectedShowel, 2);
}

// Both worlds have the three zones, the store's screen, the panels and the models.
TEST_F(Showels, TheCaveHasTheStationsToo) {
  start("Tarnwick Cave Environment");
  for (const char* zone : {"StoreZone", "VendingZone", "UpgradeZone"})
    EXPECT_NE(obj(zone).GetComponent<game::TriggerChecker>(), nullptr) << zone;
  EXPECT_FALSE(active("pc_Screen"));
  EXPECT_EQ(shown(), 0);
  // Looks for exactly one object of each name, so a duplicate fails as well as a missing one.
  for (const char* name : {"ShowelFillBar", "InventoryFillBar", "StaminaFillBar", "JetFillBar", "showel_Txt", "jet_CoinsTxt",
                           "UpgradeShowelButton", "SkinButton5", "ShowelButton5", "changeSkinBtn", "changeShowelBtn"})
    EXPECT_EQ(Objects::FindByName(name).size(), 1u) << name;
  enter("VendingZone");
  EXPECT_TRUE(active("SodaBtn"));
  // Goes straight from one zone to the other without a separate leave; the vending button must
  // still disappear as the store's controls appear.
  teleport(obj("StoreZone").transform().position());
  EXPECT_FALSE(active("SodaBtn"));
  EXPECT_TRUE(active("ItemSellBtn"));
  EXPECT_TRUE(active("pc_Screen"));
}

}  // namespace
}  // namespace tarn::test
