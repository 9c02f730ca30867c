// The skill panel: its rotation shared by the run, the random and fixed modes, its buttons.
#include <set>

#include "scenes/builders.h"
#include "tests/popups/popups_fixture.h"

namespace tarn::test {
namespace {

using game::SpecialEffect;

/// A skill panel named `name` (hidden) with `entries` entries; entry i has the title "Ti", the
/// description "Di", the picture "Si", the button picture "Bi" and the video "Vi".
SpecialEffect& skillPanel(const std::string& name, int entries, bool rotation, bool random = false, int fixed = 0) {
  // The root starts hidden, so the component's choice is first made when a test shows the panel,
  // after every reference and list below has been filled. With rotation and random both false,
  // `fixed` is the entry shown.
  GameObject& ui = scenes::canvas(name + "Canvas");
  GameObject& root = scenes::uiObject({.name = name, .parent = &ui, .stretch = true, .active = false});
  auto* fx = root.AddComponent<SpecialEffect>();
  fx->isMsgOffer = rotation;
  fx->RandomSkill = random;
  fx->curr_Skill = fixed;
  fx->Skill_Img = &scenes::image({.ui = {.name = name + "Skill_Img", .parent = &root}});
  fx->Btn_Img = &scenes::image({.ui = {.name = name + "Btn_Img", .parent = &root}});
  fx->SkillTitle = &scenes::text({.ui = {.name = name + "SkillTitle", .parent = &root}});
  fx->SkillDescription = &scenes::text({.ui = {.name = name + "SkillDescription", .parent = &root}});
  // The four lists and the videos get the same length. Numbered texts let a test tell from any one
  // of them which entry was applied.
  for (int i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    fx->skills.push_back("S" + n);
    fx->Btns.push_back("B" + n);
    fx->TitleTxt.push_back("T" + n);
    fx->DesTxt.push_back("D" + n);
    fx->SkillVideos.emplace_back(&scenes::uiObject({.name = name + "V" + n, .parent = &root}));
  }
  fx->claimBtn = &scenes::uiObject({.name = name + "claimBtn", .parent = &root});
  fx->adsBtn = &scenes::uiObject({.name = name + "adsBtn", .parent = &root});
  return *fx;
}

class SkillPanel : public PopUpTest {
 protected:
  SpecialEffect& panel(const std::string& name) { return *obj(name).GetComponent<SpecialEffect>(); }
  /// Shows the panel (a fresh choice) and returns its entry.
  int show(const std::string& name) {
    // The choice is made when the panel becomes active. Hiding it first makes the second call a
    // real change even if the panel was already showing.
    obj(name).SetActive(false);
    obj(name).SetActive(true);
    return panel(name).curr_Skill;
  }
  /// The entry shows in the pictures, texts and videos.
  void expectShows(const std::string& name, int entry, bool withButtonPicture) {
    // withButtonPicture is false for rotation panels, which never write Btn_Img. The loop checks
    // every video, so one left on from an earlier entry fails as well.
    SpecialEffect& fx = panel(name);
    const std::string n = std::to_string(entry);
    EXPECT_EQ(fx.Skill_Img->sprite, "S" + n);
    EXPECT_EQ(fx.SkillTitle->text, "T" + n);
    EXPECT_EQ(fx.SkillDescription->text, "D" + n);
    if (withButtonPicture) {
      EXPECT_EQ(fx.Btn_Img->sprite, "B" + n);
    }
    for (size_t i = 0; i < fx.SkillVideos.size(); ++i)
      EXPECT_EQ(fx.SkillVideos[i]->activeSelf(), int(i) == entry) << name << " video " << i << " for entry " << entry;
  }
};

// offerCounter is static and SetUp sets it to 4. Each showing in rotation uses the counter and
// then moves it on, wrapping from 4 to 0, so two panels shown in turn share one sequence instead
// of each starting its own.
TEST_F(SkillPanel, TheRotationGoesFourThenZeroToThreeAcrossPanelsWithTheAdvertButtonOnlyOnFour) {
  startFixture([] {
    skillPanel("A", 5, true);
    skillPanel("B", 5, true);
  });
  const char* order[] = {"A", "B", "A", "A", "B", "B", "A"};
  const int want[] = {4, 0, 1, 2, 3, 4, 0};
  for (int i = 0; i < 7; ++i) {
    const std::string name = order[i];
    EXPECT_EQ(show(name), want[i]) << "showing " << i;
    expectShows(name, want[i], false);
    EXPECT_EQ(obj(name + "adsBtn").activeSelf(), want[i] == 4) << "showing " << i;
    EXPECT_EQ(obj(name + "claimBtn").activeSelf(), want[i] != 4) << "showing " << i;
    EXPECT_EQ(obj(name + "Btn_Img").GetComponent<Image>()->sprite, "") << "the rotation leaves the button picture";
  }
  // The seventh showing used 0 and left the counter at 1 for the next panel.
  EXPECT_EQ(SpecialEffect::offerCounter, 1);
}

TEST_F(SkillPanel, TheRandomModeNeverGoesBeyondTwoAndLeavesTheRotationAlone) {
  // 3 lies outside the random range and differs from SetUp's 4, so a random showing that touched
  // the counter would be noticed.
  SpecialEffect::offerCounter = 3;
  startFixture([] { skillPanel("R", 3, false, true); });
  std::set<int> seen;
  // With even draws, the chance that 300 of them miss one of the three entries is about 3 ×
  // (2/3)^300, far too small to make the test flaky.
  for (int i = 0; i < 300; ++i) {
    const int entry = show("R");
    ASSERT_GE(entry, 0);
    ASSERT_LE(entry, 2);
    seen.insert(entry);
    expectShows("R", entry, true);
  }
  EXPECT_EQ(seen.size(), 3u) << "300 draws from three entries cover them all";
  EXPECT_EQ(SpecialEffect::offerCounter, 3);
}

TEST_F(SkillPanel, TheFixedModeShowsTheSceneEntry) {
  startFixture([] { skillPanel("F", 4, false, false, 3); });
  // Repeated showings must neither advance the entry nor move the shared counter, which stays at
  // SetUp's 4.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(show("F"), 3);
    expectShows("F", 3, true);
  }
  EXPECT_EQ(SpecialEffect::offerCounter, 4);
}

// The rotation starts at entry 4 while the lists hold two. Each of the four lists that is read
// reports one error; Btns is not among them, because the rotation skips the button picture. The
// rest of the showing still completes: the advert button appears, both videos are off, and the
// counter moves on, so the next showing gets the valid entry 0.
TEST_F(SkillPanel, AListShorterThanTheEntryIsReportedNotReadPastItsEnd) {
  startFixture([] { skillPanel("Short", 2, true); });
  show("Short");  // entry 4 of two
  EXPECT_EQ(Logger::instance().programmingErrors(), 4u) << "skills, TitleTxt, DesTxt and SkillVideos";
  EXPECT_TRUE(obj("ShortadsBtn").activeSelf());
  EXPECT_FALSE(obj("ShortV0").activeSelf());
  EXPECT_FALSE(obj("ShortV1").activeSelf());
  Logger::instance().reset();
  EXPECT_EQ(show("Short"), 0);
  expectShows("Short", 0, false);
}

TEST_F(SkillPanel, NoThanksHidesThePanelAndTheOtherButtonsDoNothing) {
  startFixture([] { skillPanel("N", 5, true); });
  show("N");
  // call() returning true shows that the name is known to the component; the panel staying open
  // shows that the operation does not close it.
  for (const char* op : {"ClaimSkill", "ShowInterstitial", "FireGun"}) {
    EXPECT_TRUE(panel("N").call(op)) << op;
    EXPECT_TRUE(obj("N").activeSelf()) << op;
  }
  EXPECT_TRUE(panel("N").call("NoThanksBtn"));
  EXPECT_FALSE(obj("N").activeSelf());
}

TEST_F(SkillPanel, ThePlaySceneOpensItsPanelOfFiveInRotationAndHoldsThePopUpsMeanwhile) {
  PlayerPrefs::SetInt("GameTut", 1);  // the player controls show
  for (const char* scene : {"GamePlay_Digging", "Tarnwick Cave Environment"}) {
    start(scene);
    SpecialEffect& fx = panel("SkillPanel");
    EXPECT_TRUE(fx.isMsgOffer);
    EXPECT_EQ(fx.skills.size(), 5u);
    EXPECT_EQ(fx.TitleTxt.size(), 5u);
    EXPECT_EQ(fx.DesTxt.size(), 5u);
    EXPECT_EQ(fx.SkillVideos.size(), 5u);
    EXPECT_FALSE(active("SkillPanel"));
    // Read before the click, since showing the panel advances the counter. The counter also
    // outlives the scene change, so the second scene carries on from where the first left it and a
    // fixed 4 would be wrong there.
    const int first = SpecialEffect::offerCounter;
    // Clicking through onClick tests the scene's own wiring of the button, the panel and the
    // manager's isPanelShow flag, not just the component.
    obj("SkillPanelBtn").GetComponent<Button>()->onClick.invoke();
    EXPECT_TRUE(active("SkillPanel")) << scene;
    EXPECT_TRUE(gm().isPanelShow) << scene;
    EXPECT_EQ(fx.curr_Skill, first) << scene;
    EXPECT_EQ(fx.SkillTitle->text, fx.TitleTxt[size_t(first)]) << scene;
    obj("SkillNoThanksBtn").GetComponent<Button>()->onClick.invoke();
    EXPECT_FALSE(active("SkillPanel")) << scene;
    EXPECT_FALSE(gm().isPanelShow) << scene;
  }
}

}  // namespace
}  // namespace tarn::test
