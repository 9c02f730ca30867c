// The skin and shovel carousels on a fixture menu: opening and closing, the marks, the selection
// start, stepping with wrap-around, the direct picks, select, and the parade of the first opening.
#include "tests/menu/menu_fixture.h"

namespace tarn::test {
namespace {

using game::PlayerSelection;
using game::ShowelSelection;

/// Reads a preference each time its object is shown, so a test can see a key between two writes.
class ShownProbe : public Component {
  TARN_COMPONENT(ShownProbe, Component)
 public:
  std::string key;
  std::vector<int> seen;
  // Adds one entry per showing, so a test clears the list before the opening it wants to look at.
  void OnEnable() override { seen.push_back(PlayerPrefs::GetInt(key)); }
};

// Opens and closes the screens by switching their objects on and off, which is what sets the
// carousels to work. The fixture menu has to be started first, because the helpers look their
// objects up in it.
class Carousel : public MenuTest {
 protected:
  PlayerSelection& skins() { return component<PlayerSelection>(); }
  ShowelSelection& showels() { return component<ShowelSelection>(); }
  void openSkins(bool open = true) { obj("PlayerSelection").SetActive(open); }
  void openShowels(bool open = true) { obj("ShowelSelection").SetActive(open); }
  /// The indices of the models shown now, with the given name prefix ("Cat", "Showel").
  std::vector<int> shown(const std::string& prefix, int count) {
    // Looks at prefix0 up to prefix(count - 1). A model under a hidden stage does not count as
    // shown, even if its own flag is on, so an empty list means that none is in view.
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      if (active(prefix + std::to_string(i))) out.push_back(i);
    return out;
  }
  bool particlesShown(const std::string& prefix, int i) { return active(prefix + std::to_string(i) + "Particles"); }
  /// Every opening of the skin carousel after the first: no parade.
  void paradeDone() { PlayerPrefs::SetInt("FirstSelection", 1); }
};

TEST_F(Carousel, FirstOpeningParadesEveryCatEveryPointSevenSeconds) {
  startFixtureMenu({.skins = 4});
  int buzz = vibrations();
  double opened = engine.time();
  openSkins();
  EXPECT_EQ(prefInt("FirstSelection"), 1) << "written before the parade";
  EXPECT_EQ(skins().selectedIndex, 0);
  EXPECT_TRUE(active("Canvas/PlayerSelection/content/selectButton"));
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0});

  // Which cat is on the stage, frame by frame, and when it changed.
  std::vector<std::pair<double, std::vector<int>>> changes{{0.0, shown("Cat", 4)}};
  // Runs 3.2 seconds, past the last change at 2.8, so that an unwanted further step would show up
  // as a sixth entry.
  for (int f = 0; f < int(3.2 / kStep); ++f) {
    frames(1);
    auto now = shown("Cat", 4);
    if (now != changes.back().second) changes.push_back({engine.time() - opened, now});
  }
  // Asserted because the loop below indexes two tables of five entries by the same k.
  ASSERT_EQ(changes.size(), 5u);
  const double when[] = {0, 0.7, 1.4, 2.1, 2.8};
  const std::vector<int> cat[] = {{0}, {1}, {2}, {3}, {0}};
  for (size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(k);
    // A change is seen only at the end of a frame, so it may be noted up to one step away from its
    // nominal time.
    EXPECT_NEAR(changes[k].first, when[k], kStep + 1e-6);
    EXPECT_EQ(changes[k].second, cat[k]);
  }
  EXPECT_EQ(plays("PopBack"), 4);
  EXPECT_EQ(vibrations() - buzz, 4);
  const auto& times = HapticsSystem::current()->times();
  // The buzzes fall at 0, 0.7, 1.4 and 2.1 seconds. The first comes with the opening itself, and
  // the return to cat 0 at 2.8 has none, which is why five entries go with four buzzes.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(times[size_t(buzz + k)] - opened, 0.7 * k, kStep + 1e-6);
  // The parade's counter ends one past the last cat index, and no further step is scheduled.
  EXPECT_EQ(skins().curCat, 4);
  EXPECT_FALSE(skins().IsInvoking("NextCat"));
  EXPECT_TRUE(particlesShown("Cat", 0));
  EXPECT_FALSE(particlesShown("Cat", 3));
}

TEST_F(Carousel, LaterOpeningsShowItemZeroAtOnceWithoutAParade) {
  startFixtureMenu({.skins = 4});
  openSkins();
  // Three seconds outlast the parade, which ends at 2.8, so no late step can disturb the sound
  // count taken below.
  run(3);
  openSkins(false);
  size_t sounds = soundPlays();
  openSkins();
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0});
  run(3);
  EXPECT_EQ(soundPlays(), sounds);
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0});

  // After a restart of the game too: only the stored flag counts.
  startFixtureMenu({.skins = 4});
  openSkins();
  EXPECT_FALSE(skins().IsInvoking("NextCat"));
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0});
}

TEST_F(Carousel, OpeningShowsTheStageAndClosingPutsTheMenuCatBack) {
  startFixtureMenu();
  paradeDone();
  struct Case {
    const char* screen;
    const char* coins;
    const char* holder;
  };
  for (Case c : {Case{"PlayerSelection", "CoinsPanel", "CatStage/ObjectHolder"}, Case{"ShowelSelection", "coinsHolder", "ShowelStage/ObjectHolder"}}) {
    SCOPED_TRACE(c.screen);
    obj(c.screen).SetActive(true);
    EXPECT_FALSE(active("MenuCharacter"));
    EXPECT_TRUE(active(c.coins));
    EXPECT_TRUE(active(c.holder));
    EXPECT_TRUE(active(std::string(c.holder) + "/player"));
    EXPECT_TRUE(active("Canvas/" + std::string(c.screen) + "/content"));
    EXPECT_TRUE(obj(c.screen).GetComponent<Animator>()->enabled());
    obj(c.screen).SetActive(false);
    EXPECT_TRUE(active("MenuCharacter"));
    EXPECT_FALSE(active(c.coins));
    // Reads the objects' own flags. active() would also be false for a child whose parent alone
    // was hidden, and closing must switch off both the holder and the player. The content is
    // checked the same way below, as it stays on under a closed screen.
    EXPECT_FALSE(obj(c.holder).activeSelf());
    EXPECT_FALSE(obj(std::string(c.holder) + "/player").activeSelf());
    EXPECT_TRUE(obj(c.screen).GetComponent<Animator>()->enabled()) << "closing leaves the animator on";
    EXPECT_TRUE(obj("Canvas/" + std::string(c.screen) + "/content").activeSelf()) << "and the content shown";
  }
}

TEST_F(Carousel, EveryOpeningRefreshesTheCoinCounterFirst) {
  startFixtureMenu();
  PlayerPrefs::SetInt("DigCoins", 42);
  openShowels();
  EXPECT_EQ(text("CoinsCounter"), "42");
  PlayerPrefs::SetInt("DigCoins", 43);
  openSkins();
  EXPECT_EQ(text("CoinsCounter"), "43");
  PlayerPrefs::SetInt("DigCoins", 44);
  skins().show_coins();
  EXPECT_EQ(text("CoinsCounter"), "44");
}

TEST_F(Carousel, EveryOwnedMarkReadsOneAfterAnyOpening) {
  startFixtureMenu({.skins = 5, .showels = 6});
  // One mark starts at 0 and another at 7, and both must end at 1: an opening overwrites the marks
  // and does not merely fill in missing ones.
  PlayerPrefs::SetInt("PlayerDig3", 0);
  PlayerPrefs::SetInt("PlayerShowel5", 7);
  openSkins();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(prefInt("PlayerDig" + std::to_string(i)), 1) << i;
  EXPECT_EQ(prefInt("PlayerDig5"), 0) << "only the model list is marked";
  openShowels();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(prefInt("PlayerShowel" + std::to_string(i)), 1) << i;
  EXPECT_EQ(prefInt("PlayerShowel"), 0) << "the chosen shovel is another key";
  EXPECT_EQ(prefInt("PlayerDig"), 0);
}

TEST_F(Carousel, NextAndPreviousWrapAroundBothWays) {
  startFixtureMenu({.skins = 4, .showels = 4});
  paradeDone();
  openSkins();
  openShowels();
  // A generic lambda, so one check serves both carousel types. With four items the index goes from
  // 0 back to 3, on to 0, up to 3 in three steps, and round to 0 again.
  auto check = [&](auto& carousel, const std::string& prefix) {
    SCOPED_TRACE(prefix);
    int pops = plays("Pop");
    carousel.PeriviousCharacter();
    EXPECT_EQ(carousel.selectedIndex, 3);
    EXPECT_EQ(shown(prefix, 4), std::vector<int>{3});
    EXPECT_TRUE(particlesShown(prefix, 3));
    carousel.NextCharacter();
    EXPECT_EQ(carousel.selectedIndex, 0);
    carousel.NextCharacter();
    carousel.NextCharacter();
    carousel.NextCharacter();
    EXPECT_EQ(carousel.selectedIndex, 3);
    carousel.NextCharacter();
    EXPECT_EQ(carousel.selectedIndex, 0);
    EXPECT_EQ(shown(prefix, 4), std::vector<int>{0});
    // One step back and five forward, each with its own pop, the wrapping ones included.
    EXPECT_EQ(plays("Pop") - pops, 6);
  };
  check(skins(), "Cat");
  check(showels(), "Showel");
  EXPECT_EQ(prefInt("PlayerShowel"), 0) << "stepping chooses nothing";
}

TEST_F(Carousel, WithOneItemNextAndPreviousStayAndStillPop) {
  startFixtureMenu({.skins = 1, .showels = 1});
  openSkins();
  // No flag was set, so the parade does run here. One cat takes 0.7 seconds, so it is over before
  // the steps begin.
  run(1);
  openShowels();
  int pops = plays("Pop");
  skins().NextCharacter();
  skins().PeriviousCharacter();
  showels().NextCharacter();
  showels().PeriviousCharacter();
  EXPECT_EQ(skins().selectedIndex, 0);
  EXPECT_EQ(showels().selectedIndex, 0);
  EXPECT_EQ(shown("Cat", 1), std::vector<int>{0});
  EXPECT_EQ(shown("Showel", 1), std::vector<int>{0});
  EXPECT_EQ(plays("Pop") - pops, 4);
}

TEST_F(Carousel, TheShownSkinGoesOnTheCatMaterial) {
  startFixtureMenu({.skins = 4});
  paradeDone();
  openSkins();
  // Picks change the textures of this one material in place, so the reference stays good through
  // the whole test. The main texture and the emission map have to change together.
  Material& mat = *skins().CatMat;
  EXPECT_EQ(mat.mainTexture(), skins().totalMaterials[0]);
  skins().ShowCharacter_ForButton(2);
  EXPECT_EQ(mat.mainTexture(), skins().totalMaterials[2]);
  EXPECT_EQ(mat.GetTexture("_EmissionMap"), skins().totalMaterials[2]);
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{2});
  skins().SelectCharacter(1);
  EXPECT_EQ(mat.mainTexture(), skins().totalMaterials[1]);
  openSkins(false);
  EXPECT_EQ(mat.mainTexture(), skins().totalMaterials[1]) << "closing keeps the skin shown last";
}

TEST_F(Carousel, DirectPicksPopShowTheStageAndTheItem) {
  startFixtureMenu();
  openShowels();
  // Hidden by hand, so that the check below proves the pick itself turns the player back on.
  obj("ShowelStage/ObjectHolder/player").SetActive(false);
  int pops = plays("Pop");
  showels().ShowCharacter_ForButton(2);
  EXPECT_EQ(plays("Pop") - pops, 1);
  EXPECT_TRUE(active("ShowelStage/ObjectHolder/player"));
  EXPECT_EQ(shown("Showel", 4), std::vector<int>{2});
  // Showing a shovel writes this key. The chosen shovel lives in PlayerShowel, which stepping
  // leaves alone.
  EXPECT_EQ(prefInt("SelectedShwel"), 2);
  showels().SelectCharacter(3);
  EXPECT_EQ(plays("Pop") - pops, 1) << "SelectCharacter makes no sound";
  EXPECT_EQ(showels().selectedIndex, 3);
}

TEST_F(Carousel, EveryItemShownRestartsTheStageAnimation) {
  startFixtureMenu();
  openShowels();
  auto* stageAnim = obj("ShowelStage/ObjectHolder/player").GetComponent<Animation>();
  // Lets the animation run well past zero first, or the reset could not be told from a clock that
  // had not started. No frame passes between the step and the check, so the time must be exactly
  // 0.
  run(0.5);
  EXPECT_GT(stageAnim->time(), 0.3f);
  showels().NextCharacter();
  EXPECT_FLOAT_EQ(stageAnim->time(), 0);
  EXPECT_TRUE(stageAnim->isPlaying());
}

TEST_F(Carousel, SelectAtThreeCloseReopenShowsZeroAndKeepsTheChoice) {
  startFixtureMenu();
  paradeDone();
  struct Case {
    const char* screen;
    const char* prefix;
    const char* key;
  };
  for (Case c : {Case{"PlayerSelection", "Cat", "PlayerDig"}, Case{"ShowelSelection", "Showel", "PlayerShowel"}}) {
    SCOPED_TRACE(c.screen);
    // Finding the component and calling its methods by name lets one loop drive both carousel
    // types. The results of call are asserted, so a name that doesn't match stops the test.
    auto* carousel = obj(c.screen).componentByName(c.screen);
    obj(c.screen).SetActive(true);
    ASSERT_TRUE(carousel->call("ShowCharacter_ForButton", 3));
    size_t sounds = soundPlays();
    ASSERT_TRUE(carousel->call("SelectBtn"));
    EXPECT_EQ(soundPlays(), sounds) << "select makes no sound";
    EXPECT_EQ(prefInt(c.key), 3);
    obj(c.screen).SetActive(false);
    EXPECT_EQ(shown(c.prefix, 4), std::vector<int>{}) << "closing hides the shown item";
    obj(c.screen).SetActive(true);
    // What is shown and what is chosen are separate: reopening goes back to item 0 while the
    // stored choice stays 3.
    EXPECT_EQ(shown(c.prefix, 4), std::vector<int>{0});
    EXPECT_EQ(prefInt(c.key), 3);
    obj(c.screen).SetActive(false);
  }
}

TEST_F(Carousel, AShovelOpeningWritesTheShovelShownBeforeThenZero) {
  startFixtureMenu();
  // These particles come on when item 0 is shown, which places the probe's reading inside the
  // opening, between the two writes of the key.
  auto* probe = obj("ShowelStage/ObjectHolder/Showel0Particles").AddComponent<ShownProbe>();
  probe->key = "SelectedShwel";
  openShowels();
  showels().NextCharacter();
  showels().NextCharacter();
  EXPECT_EQ(prefInt("SelectedShwel"), 2);
  openShowels(false);
  probe->seen.clear();
  openShowels();
  // Item 0's particles come on while the key still holds 2, and the key then reads 0.
  EXPECT_EQ(probe->seen, std::vector<int>{2});
  EXPECT_EQ(prefInt("SelectedShwel"), 0);
  EXPECT_EQ(prefInt("PlayerShowel"), 0);
}

TEST_F(Carousel, ClosingDuringTheParadeLeavesItsNextStepPending) {
  startFixtureMenu({.skins = 4});
  openSkins();
  // One second lies between the steps at 0.7 and 1.4, so cat 1 is on the stage.
  run(1);
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{1});
  openSkins(false);
  // Hiding the screen does not cancel the scheduled step. Closing hides the selected item, which
  // is cat 0, and leaves the parade's own cat switched on under the hidden stage.
  EXPECT_TRUE(skins().IsInvoking("NextCat"));
  EXPECT_FALSE(active("CatStage/ObjectHolder"));
  EXPECT_FALSE(obj("CatStage/ObjectHolder/player").activeSelf());
  EXPECT_FALSE(obj("Cat0").activeSelf()) << "the shown item is hidden";
  EXPECT_FALSE(active("Cat1")) << "the parade's cat is out of sight with the stage";
  EXPECT_TRUE(active("MenuCharacter"));
  int pops = plays("PopBack");
  run(3);
  // The steps at 1.4 and 2.1 seconds make the two sounds; the end at 2.8 is silent.
  EXPECT_EQ(plays("PopBack") - pops, 2) << "the parade steps on to its end while closed";
  EXPECT_EQ(skins().curCat, 4);
  EXPECT_FALSE(active("CatStage/ObjectHolder")) << "out of sight";
  openSkins();
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0});
}

// The parade and the selection keep separate indices, and each hides only the cat it believes is
// shown. They meet here without leaving two cats on the stage.
TEST_F(Carousel, SteppingDuringTheParade) {
  startFixtureMenu({.skins = 4});
  openSkins();
  run(0.3);
  skins().NextCharacter();
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{1}) << "the selection has started: next shows its item";
  run(0.5);
  // The parade's step hides its own cat (0) and shows the next one (1).
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{1});
  skins().NextCharacter();
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{2});
  // The clock reaches 1.5. The parade's step at 1.4 hides cat 1, already hidden, and shows cat 2,
  // already shown, so nothing changes in view.
  run(0.7);
  EXPECT_EQ(shown("Cat", 4), (std::vector<int>{2}));
  // Runs to 2.9 seconds, past the step to cat 3 at 2.1 and the end at 2.8, which also sets the
  // selection back to 0.
  run(1.4);
  EXPECT_EQ(shown("Cat", 4), std::vector<int>{0}) << "the parade ends at item 0";
  EXPECT_EQ(skins().selectedIndex, 0);
}

TEST_F(Carousel, AnIndexOutsideTheItemsIsAProgrammingErrorThatChangesNothing) {
  startFixtureMenu();
  openShowels();
  showels().ShowCharacter_ForButton(9);
  showels().SelectCharacter(-1);
  EXPECT_EQ(showels().selectedIndex, 0);
  EXPECT_EQ(shown("Showel", 4), std::vector<int>{0});
  // One error for the index past the end and one for the negative index.
  expectedProgrammingErrors = 2;
}

}  // namespace
}  // namespace tarn::test
