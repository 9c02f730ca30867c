// Both play scenes carry the power-ups: the buttons with their bindings, the bars, the drill
// model beside the shovels, the stick template and its hand, and the two offers.
#include <string>

#include "tests/powerups/powerups_fixture.h"

namespace tarn::test {
namespace {

using game::PlayerDetection;

class PlayScenes : public PowerupsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void load() {
    PlayerPrefs::SetInt("FirstOpen", 1);
    PlayerPrefs::SetInt("GameTut", 1);
    engine.setBuildList(scenes::buildList());
    ASSERT_TRUE(engine.loadNow(GetParam()));
    frames(2);
  }
  /// The one operation a button's click runs on the player.
  std::string clickOf(const std::string& name) {
    auto* b = obj(name).GetComponent<Button>();
    if (!b || b->onClick.bindings().size() != 1) return "?";
    const UiBinding& u = b->onClick.bindings().front();
    return u.target.get() == &pd() ? u.operation : "not the player's";
  }
};

TEST_P(PlayScenes, CarryTheButtonsBarsModelsAndOffersOfThePowerUps) {
  load();
  PlayerDetection& p = pd();
  EXPECT_EQ(p.AutoDigBtn.get(), &obj("AutoDigBtn"));
  EXPECT_EQ(p.DrillBtn.get(), &obj("DrillBtn"));
  EXPECT_EQ(p.DynamiteBtn.get(), &obj("DynamiteBtn"));
  EXPECT_EQ(clickOf("AutoDigBtn"), "AutoBtnFuction");
  EXPECT_EQ(clickOf("DrillBtn"), "DrillBtnFunction");
  EXPECT_EQ(clickOf("DynamiteBtn"), "DynamiteBtnFunction");
  EXPECT_EQ(clickOf("GetDrillBtn"), "ShowRewardedGetDrill");
  EXPECT_EQ(clickOf("GetDynamiteBtn"), "ShowRewardedGetDynamite");
  // The normal state.
  EXPECT_TRUE(active("DigBtn"));
  EXPECT_TRUE(active("AutoDigBtn"));
  for (const char* hidden : {"DrillBtn", "DynamiteBtn", "AutoBar", "DrillBar", "DrillAnim"}) EXPECT_FALSE(active(hidden)) << hidden;
  EXPECT_TRUE(active("GetDrillBtn"));
  EXPECT_TRUE(active("GetDynamiteBtn"));

  // Each bar ends its run through its own AutoDig, after the scene's run length.
  for (auto [bar, seconds] : {std::pair{"AutoBar", scenes::kAutoDigRun}, std::pair{"DrillBar", scenes::kDrillRun}}) {
    GameObject& o = obj(bar);
    EXPECT_NE(o.GetComponent<game::AutoDig>(), nullptr) << bar;
    auto* a = o.GetComponent<Animation>();
    ASSERT_NE(a, nullptr) << bar;
    EXPECT_FLOAT_EQ(a->clip->length, seconds);
    ASSERT_EQ(a->clip->events.size(), 1u);
    EXPECT_EQ(a->clip->events[0].operation, "ResetAutoDig");
    EXPECT_FLOAT_EQ(a->clip->events[0].time, seconds);
  }
  EXPECT_EQ(p.AutoBar.get(), obj("AutoBar").GetComponent<Image>());
  EXPECT_EQ(p.DrillBar.get(), obj("DrillBar").GetComponent<Image>());

  // The drill model sits with the shovel models on the tool, which plays the strokes.
  GameObject& drill = obj("DrillAnim");
  EXPECT_EQ(p.DrillAnim.get(), drill.GetComponent<Animator>());
  EXPECT_EQ(drill.parent(), &p.ToolAnim->gameObject());
  EXPECT_EQ(obj("PlayerShowels").parent(), drill.parent());

  // The stick template: hidden, with its body, collider, sounds, "Action" and blast.
  GameObject& stick = obj("dynamite");
  EXPECT_EQ(p.dynamite.get(), &stick);
  EXPECT_FALSE(stick.activeSelf());
  EXPECT_NE(stick.GetComponent<Rigidbody>(), nullptr);
  EXPECT_NE(stick.GetComponent<Collider>(), nullptr);
  EXPECT_NE(stick.GetComponent<AudioSource>(), nullptr);
  auto* d = stick.GetComponent<game::Dynamite>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->throwFx ? d->throwFx->name : "", "Throw");
  EXPECT_EQ(d->ExplosionFx ? d->ExplosionFx->name : "", "Explosion");
  auto* anim = stick.GetComponent<Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(anim->hasState("Action"));
  EXPECT_NE(stick.GetComponentInChildren<ParticleSystem>(true), nullptr);
  // The hand is in view, with the camera.
  EXPECT_EQ(p.dynamiteParent.get(), &obj("dynamiteParent"));
  EXPECT_EQ(obj("dynamiteParent").parent(), obj("ItemPickPos").parent());
}

TEST_P(PlayScenes, AGrantedStickAndDrillShowInTheScene) {
  load();
  pd().GetDynamiteDigging();
  pd().GetDrillDigging();
  frames(2);
  EXPECT_TRUE(pd().stickInPlay()->activeInHierarchy());
  EXPECT_TRUE(active("DrillAnim"));
  pd().DynamiteBtnFunction();
  pd().DrillBtnFunction();
  run(3);
  EXPECT_TRUE(pd().drillDig);
  pd().ResetAutoDig();
  EXPECT_FALSE(active("DrillAnim"));
}

INSTANTIATE_TEST_SUITE_P(BothPlayScenes, PlayScenes, ::testing::Values("GamePlay_Digging", "Tarnwick Cave Environment"),
                         [](const auto& info) { return std::string(info.param).find("Cave") != std::string::npos ? "Cave" : "Backyard"; });

}  // namespace
}  // namespace tarn::test
