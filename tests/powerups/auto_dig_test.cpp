// Auto-dig and the drill: their buttons, the ticks that start paid strokes, the three ways a run
// ends, energy running out with and without the banner, the drill granted and never started, the
// bars' own clocks, and the dig controls of every power-up state.
#include <functional>
#include <vector>

#include "tests/powerups/powerups_fixture.h"

namespace tarn::test {
namespace {

// Ticks fall at 0.4, 1.4, 2.4 seconds and so on after the button. The waits in these tests stop
// about 0.05 seconds to either side of a tick, so frame rounding cannot decide the result.
TEST_F(PowerupsTest, AutoDigTicksAfterFourTenthsThenEverySecondEachTickAPaidStroke) {
  start();
  const float e0 = energy();
  ASSERT_EQ(PlayerPrefs::GetInt("FirstDig"), 0);
  const int strokes = toolAnim().plays();
  pd().AutoBtnFuction();
  EXPECT_TRUE(pd().autoDig);
  EXPECT_TRUE(active("AutoBar"));
  run(0.35);
  EXPECT_FLOAT_EQ(energy(), e0);
  run(0.1);
  EXPECT_FLOAT_EQ(energy(), e0 - 1);
  EXPECT_EQ(toolAnim().plays(), strokes + 1);
  EXPECT_EQ(toolAnim().currentState(), "Dig");
  EXPECT_EQ(PlayerPrefs::GetInt("FirstDig"), 1);
  EXPECT_FALSE(active("DigMark"));
  // The button again while it runs: no second repeater.
  pd().AutoBtnFuction();
  // Now at 1.45 seconds, past the tick at 1.4. One unit less, not two, shows that the second press
  // added no repeater and did not shift the first.
  run(1);
  EXPECT_FLOAT_EQ(energy(), e0 - 2);
  // Reaches 4.45 seconds: the ticks at 2.4, 3.4 and 4.4 bring the total to five paid strokes.
  run(3);
  EXPECT_FLOAT_EQ(energy(), e0 - 5);
  EXPECT_EQ(toolAnim().plays(), strokes + 5);
}

TEST_F(PowerupsTest, AStrokeOfAutoDigCarvesWhereTheRayMeetsTheGround) {
  start();
  const Vec3 aimed = pd().lastHit().point;
  // Rounds x and z to the nearest half unit, for example 1.3 to 2.6 to 3 to 1.5, and samples half
  // a unit below zero height. ground() is negative there before the stroke and positive once it
  // has been carved.
  const Vec3 below{std::round(aimed.x * 2) / 2, -0.5f, std::round(aimed.z * 2) / 2};
  ASSERT_LT(ground(below), 0);
  pd().AutoBtnFuction();
  run(0.35);
  EXPECT_FALSE(pd().isDig);
  EXPECT_LT(ground(below), 0);
  run(0.1);
  EXPECT_TRUE(pd().isDig);
  // The tick sets isDig at once; the extra frames give the stroke time to carve before the ground
  // is sampled.
  frames(4);
  EXPECT_GT(ground(below), 0);
}

// The two repeaters are independent and pay separately. Started together, both tick at 0.4 (2
// units), at 1.4 (4 units), then at 2.4 and 3.4 (8 units).
TEST_F(PowerupsTest, AutoDigAndTheDrillTickTogetherEachTickPaying) {
  start();
  const float e0 = energy();
  pd().AutoBtnFuction();
  pd().GetDrillDigging();
  pd().DrillBtnFunction();
  pd().DrillBtnFunction();  // no second repeater either
  run(0.45);
  EXPECT_FLOAT_EQ(energy(), e0 - 2);
  run(1);
  EXPECT_FLOAT_EQ(energy(), e0 - 4);
  run(2);
  EXPECT_FLOAT_EQ(energy(), e0 - 8);
}

TEST_F(PowerupsTest, TheDigButtonEndsAutoDigFirstThenActsAsAPress) {
  start();
  const float e0 = energy();
  pd().AutoBtnFuction();
  run(0.45);
  ASSERT_FLOAT_EQ(energy(), e0 - 1);
  // A single call does two things in order: it ends the auto-dig run, then pays for a stroke of
  // its own, taking the total from one unit to two.
  pd().DisStatus(true);
  EXPECT_TRUE(logged("On Dig Btn"));
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(active("AutoBar"));
  EXPECT_FALSE(pd().IsInvoking("AutoDig"));
  // The press itself: a stroke of its own.
  EXPECT_TRUE(pd().isDig);
  EXPECT_FLOAT_EQ(energy(), e0 - 2);
  // Three seconds would hold three more ticks. Unchanged energy shows that the repeater is
  // cancelled and that the press pays only once.
  run(3);
  EXPECT_FLOAT_EQ(energy(), e0 - 2);
  // No auto-dig, no log line.
  pd().DisStatus(true);
  EXPECT_EQ(loggedCount("On Dig Btn"), 1);
}

// Energy 2 pays for the ticks at 0.4 and 1.4. The warning does not come when energy reaches 0 but
// at the next tick, at 2.4, which finds nothing to pay with; the checks at 2.15 and 2.45 seconds
// stand on either side of it.
TEST_F(PowerupsTest, EnergyRunningOutWithTheBannerWarnsAndEndsTheRun) {
  PlayerPrefs::SetFloat("DigEnergy", 2);
  start();
  pd().AutoBtnFuction();
  pd().GetDrillDigging();
  run(2.15);  // two paid ticks, their strokes over
  ASSERT_FLOAT_EQ(energy(), 0);
  // With digging allowed again, the tick at 2.4 is refused for lack of energy and not because a
  // stroke is still playing.
  ASSERT_EQ(PlayerPrefs::GetInt("CanDig"), 1);
  EXPECT_EQ(plays("Alert"), 0);
  const int buzz = vibrations();
  run(0.3);
  EXPECT_EQ(text("TutorialTxt"), "Go to Vending Machine and Get Energy Drink!");
  EXPECT_TRUE(active("TutorialPanel"));
  EXPECT_EQ(plays("Alert"), 1);
  EXPECT_EQ(vibrations(), buzz + 1);
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(pd().isDig);
  EXPECT_FALSE(pd().IsInvoking("AutoDig"));
  // The drill that was granted goes with it.
  EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false}));
  // A repeater left running would sound the alert again on each of the next ticks.
  run(3);
  EXPECT_EQ(plays("Alert"), 1);
  EXPECT_FLOAT_EQ(energy(), 0);
}

// Without the banner object, a tick that finds no energy does not end the run: auto-dig, its bar
// and its repeater stay on, and there is no stroke, alert or vibration.
TEST_F(PowerupsTest, EnergyRunningOutWithoutTheBannerTheTicksGoOnAndPayAgainAfterADrink) {
  PlayerPrefs::SetFloat("DigEnergy", 1);
  start();
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  pd().AutoBtnFuction();
  run(1.15);  // one paid tick, its stroke over
  ASSERT_FLOAT_EQ(energy(), 0);
  const int buzz = vibrations();
  const int strokes = toolAnim().plays();
  // From 1.15 to 4.15 seconds the ticks at 1.4, 2.4 and 3.4 all find no energy.
  run(3);
  EXPECT_TRUE(pd().autoDig);
  EXPECT_TRUE(pd().isDig);
  EXPECT_TRUE(pd().IsInvoking("AutoDig"));
  EXPECT_TRUE(active("AutoBar"));
  EXPECT_EQ(toolAnim().plays(), strokes);
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_EQ(plays("Alert"), 0);
  // The repeater kept its rhythm, so the tick at 4.4 takes one of the five new units and leaves 4.
  game::GameManager::instance->AddEnergy(5);
  run(1);
  EXPECT_FLOAT_EQ(energy(), 4);
  EXPECT_EQ(toolAnim().plays(), strokes + 1);
}

TEST_F(PowerupsTest, TheDrillGrantedAndNeverStartedWaitsUntilTheScenesReset) {
  start();
  const float e0 = energy();
  pd().GetDrillDigging();
  run(5);
  EXPECT_EQ(controls(), (Controls{false, false, true, false, false, false, false, true}));
  EXPECT_FALSE(pd().drillDig);
  EXPECT_FLOAT_EQ(energy(), e0);
  // The bar itself is hidden, as auto-dig never ran, but its component can still be called and
  // passes the reset on to the player. A grant alone starts no clock, so nothing else would have
  // ended it.
  obj("AutoBar").GetComponent<game::AutoDig>()->ResetAutoDig();
  EXPECT_EQ(text("TutorialTxt"), "SuperDigging Ends, Resume Digging Function!");
  EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false}));
}

TEST_F(PowerupsTest, TheScenesResetWithoutTheBannerStillEndsTheRun) {
  start();
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  pd().AutoBtnFuction();
  // Uses the drill bar's component to end an auto-dig run: the reset is not tied to the power-up
  // whose bar sends it.
  obj("DrillBar").GetComponent<game::AutoDig>()->ResetAutoDig();
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(active("TutorialPanel"));
}

TEST_F(PowerupsTest, AutoDigsBarEmptiesOverFifteenSecondsAndItsEndEndsTheRun) {
  start();
  pd().AutoBtnFuction();
  Image* fill = obj("AutoBar").findChild("Fill")->GetComponent<Image>();
  // Half of the fifteen seconds leaves half the bar. The next two waits reach 14.9 and 15.1
  // seconds, one on each side of the end.
  run(7.5);
  EXPECT_NEAR(fill->fillAmount(), 0.5f, 0.02f);
  run(7.4);
  EXPECT_TRUE(pd().autoDig);
  EXPECT_FALSE(active("TutorialPanel"));
  run(0.2);
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(active("AutoBar"));
  EXPECT_EQ(text("TutorialTxt"), "SuperDigging Ends, Resume Digging Function!");
  // A new run starts the bar's clock again.
  pd().AutoBtnFuction();
  run(14.8);
  EXPECT_TRUE(pd().autoDig);
  EXPECT_NEAR(fill->fillAmount(), 0.01f, 0.02f);
}

// Auto-dig starts ten seconds after the drill, so at 20.1 seconds it has used only 10.1 of its own
// fifteen. That it stops too shows that the end of either bar resets both power-ups.
TEST_F(PowerupsTest, TheDrillsBarLastsTwentySecondsAndEndsAutoDigWithIt) {
  start();
  pd().GetDrillDigging();
  pd().DrillBtnFunction();
  run(10);
  pd().AutoBtnFuction();
  run(9.9);
  EXPECT_TRUE(pd().drillDig);
  run(0.2);
  EXPECT_FALSE(pd().drillDig);
  EXPECT_FALSE(pd().autoDig);
  EXPECT_FALSE(pd().IsInvoking("DrillDig"));
  EXPECT_FALSE(pd().IsInvoking("AutoDig"));
  EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false}));
}

TEST_F(PowerupsTest, TheDrillsStrokesPlayDigOnTheToolNeverAStateOfTheDrill) {
  start();
  pd().GetDrillDigging();
  Animator& drill = *pd().DrillAnim;
  const int drillPlays = drill.plays();
  const int strokes = toolAnim().plays();
  pd().DrillBtnFunction();
  // Covers the ticks at 0.4, 1.4 and 2.4, hence three strokes, all of them played by the tool's
  // animator while the drill's play count stays put.
  run(2.45);
  EXPECT_EQ(toolAnim().plays(), strokes + 3);
  EXPECT_EQ(drill.plays(), drillPlays);
}

TEST_F(PowerupsTest, TheResetShowsTheMenusShovelNotOneSwitchedInTheScene) {
  start();
  auto& gm = *game::GameManager::instance;
  // Switches the scene to ShovelB without changing the menu's choice. The grant hides both
  // shovels, and the reset brings back ShovelA, so the switch made in the scene is lost.
  gm.SelectShowel(1);
  gm.ChangeShowel();
  ASSERT_TRUE(active("ShovelB"));
  pd().GetDrillDigging();
  EXPECT_FALSE(active("ShovelA"));
  EXPECT_FALSE(active("ShovelB"));
  pd().ResetAutoDig();
  EXPECT_TRUE(active("ShovelA"));
  EXPECT_FALSE(active("ShovelB"));
}

// ---------------------------------------------------------------------------------------------
// The state table: the controls after each transition

struct Step {
  const char* what;
  std::function<void(PowerupsTest&, game::PlayerDetection&)> act;
  Controls after;
};

class StateTable : public PowerupsTest {
 protected:
  // The steps build on each other within one scene. No frame runs between them unless an action
  // runs some itself, so the controls must change within the call, and every field is compared
  // each time, including those a step should leave alone.
  void walk(const std::vector<Step>& steps) {
    start();
    EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false})) << "normal";
    for (const Step& s : steps) {
      s.act(*this, pd());
      EXPECT_EQ(controls(), s.after) << s.what;
    }
  }
};

const auto autoBtn = [](PowerupsTest&, game::PlayerDetection& p) { p.AutoBtnFuction(); };
const auto drillGrant = [](PowerupsTest&, game::PlayerDetection& p) { p.GetDrillDigging(); };
const auto drillBtn = [](PowerupsTest&, game::PlayerDetection& p) { p.DrillBtnFunction(); };
const auto stickGrant = [](PowerupsTest&, game::PlayerDetection& p) { p.GetDynamiteDigging(); };
const auto throwBtn = [](PowerupsTest&, game::PlayerDetection& p) { p.DynamiteBtnFunction(); };
const auto reset = [](PowerupsTest&, game::PlayerDetection& p) { p.ResetAutoDig(); };
// Slightly more than the two seconds the dynamite takes to reset, so frame rounding cannot leave
// it pending.
const auto twoSeconds = [](PowerupsTest& t, game::PlayerDetection&) { t.run(2.05); };

//                   dig    auto   drill  dyn    autoBar drillBar shovel drillModel
constexpr Controls kNormal{true, true, false, false, false, false, true, false};

// The grant hides the dig and auto buttons and the shovel but does not stop auto-dig, whose bar
// stays up beside the drill's until the reset clears both.
TEST_F(StateTable, AutoDigThenTheDrillGrantedStartedAndReset) {
  walk({{"auto-dig runs", autoBtn, {true, true, false, false, true, false, true, false}},
        {"drill granted during auto-dig", drillGrant, {false, false, true, false, true, false, false, true}},
        {"drill runs", drillBtn, {false, false, true, false, true, true, false, true}},
        {"reset", reset, kNormal}});
}

// Throwing changes none of the controls; the dynamite button stays until the two-second reset
// swaps it for the dig controls.
TEST_F(StateTable, TheStickInHandThrownAndBackAfterTwoSeconds) {
  walk({{"stick in hand", stickGrant, {false, false, false, true, false, false, false, false}},
        {"stick thrown", throwBtn, {false, false, false, true, false, false, false, false}},
        {"two seconds later", twoSeconds, kNormal}});
}

// Grants and the dynamite's reset touch only some of the fields, so states overlap: after the
// stick's two seconds, the shovel and the drill model show together. Only ResetAutoDig takes every
// control back to normal, whatever was running.
TEST_F(StateTable, EachGrantSetsOnlyItsOwnControlsAndEachResetShowsTheDigControlsAgain) {
  walk({{"drill granted", drillGrant, {false, false, true, false, false, false, false, true}},
        {"drill runs", drillBtn, {false, false, true, false, false, true, false, true}},
        {"stick granted while the drill runs", stickGrant, {false, false, true, true, false, true, false, true}},
        {"stick thrown", throwBtn, {false, false, true, true, false, true, false, true}},
        // The dynamite's reset brings back the dig buttons and the shovel beside the drill.
        {"two seconds later", twoSeconds, {true, true, true, false, false, true, true, true}},
        {"auto-dig runs as well", autoBtn, {true, true, true, false, true, true, true, true}},
        {"reset", reset, kNormal}});
}

// The reset may be called at any time and repeated: it sets fixed values and toggles nothing.
TEST_F(StateTable, AResetWithNothingRunningKeepsTheNormalControls) {
  walk({{"reset", reset, kNormal}, {"reset again", reset, kNormal}});
}

}  // namespace
}  // namespace tarn::test
