// The dynamite: the stick made in the hand, the throw along the view, the contact test, the
// explosion's clock with the crater window, second sticks, and the rewarded requests that grant
// the drill and the dynamite.
#include <string>

#include "tests/powerups/powerups_fixture.h"

namespace tarn::test {
namespace {

using game::Dynamite;

class DynamiteTest : public PowerupsTest {
 protected:
  Dynamite& dyn(GameObject* s) { return *s->GetComponent<Dynamite>(); }
  Animator& anim(GameObject* s) { return *s->GetComponent<Animator>(); }
  /// Runs frames until the stick's "Action" starts (its first contact that counts); false when it
  /// does not within `limit` seconds.
  bool untilContact(GameObject* s, double limit = 3) {
    for (int i = 0; i < int(limit / kStep); ++i) {
      if (anim(s).currentState() == "Action") return true;
      frames(1);
    }
    return false;
  }
  Collision contactWith(const std::string& name) {
    GameObject& o = obj(name);
    return {.collider = o.GetComponent<Collider>(), .gameObject = &o};
  }
};

TEST_F(DynamiteTest, AGrantMakesAStickInTheHandInPlaceOfTheShovel) {
  start();
  GameObject& hand = obj("dynamiteParent");
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->parent(), &hand);
  EXPECT_EQ(s->name(), "dynamit");
  EXPECT_TRUE(s->activeInHierarchy());
  EXPECT_FALSE(obj("dynamite").activeSelf());  // the template stays hidden
  EXPECT_LT(distance(s->transform().localPosition, Vec3{}), 1e-6f);
  EXPECT_NEAR(std::fabs(s->transform().localRotation.w), 1, 1e-6);
  EXPECT_FALSE(active("ShovelA"));
  // Held still by the template's own body settings, and harmless until thrown.
  auto* body = s->GetComponent<Rigidbody>();
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->constraints(), uint32_t(FreezeAll));
  EXPECT_FALSE(dyn(s).isCollide);
  run(1);
  EXPECT_EQ(s->parent(), &hand);
  EXPECT_LT(distance(s->transform().localPosition, Vec3{}), 1e-4f);
}

TEST_F(DynamiteTest, TheThrowSendsTheStickAlongTheViewAndItsButtonWaitsTwoSeconds) {
  start({.dig = lookingDown(10)});
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  const Vec3 held = s->transform().position();
  const Vec3 forward = Camera::main()->transform().forward();
  pd().DynamiteBtnFunction();
  EXPECT_TRUE(pd().dynamiteDig);
  EXPECT_EQ(s->parent(), nullptr);
  EXPECT_LT(distance(s->transform().position(), held), 1e-4f);
  auto* body = s->GetComponent<Rigidbody>();
  EXPECT_TRUE(body->useGravity());
  EXPECT_EQ(body->constraints(), uint32_t(RigidbodyConstraintsNone));
  EXPECT_TRUE(dyn(s).isCollide);
  frames(2);
  // The impulse of 40 over the body's mass, along the camera's forward direction.
  const Vec3 v = body->velocity();
  EXPECT_NEAR(v.length(), 40 / body->mass(), 0.5f);
  EXPECT_GT(dot(v.normalized(), forward), 0.99f);
  EXPECT_GT(dot(s->transform().position() - held, forward), 0.2f);
  // Pressed again during the 2 s: nothing, and the controls still come back 2 s after the throw.
  run(1);
  const bool armed = dyn(s).isCollide;
  const Vec3 v1 = body->velocity();
  pd().DynamiteBtnFunction();
  frames(1);
  EXPECT_EQ(dyn(s).isCollide, armed);
  EXPECT_LT(distance(body->velocity(), v1), 1.0f);  // no second push
  run(0.93);
  EXPECT_TRUE(active("DynamiteBtn"));
  EXPECT_TRUE(pd().dynamiteDig);
  run(0.1);
  EXPECT_FALSE(active("DynamiteBtn"));
  EXPECT_FALSE(pd().dynamiteDig);
  EXPECT_TRUE(active("DigBtn"));
  EXPECT_TRUE(active("ShovelA"));
}

TEST_F(DynamiteTest, AfterItsFirstContactTheStickBlowsOnTheClockOfThatContact) {
  start();
  pd().detectRange = 60;  // the ray keeps meeting the crater's floor
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  pd().DynamiteBtnFunction();
  ASSERT_TRUE(untilContact(s));
  EXPECT_FALSE(dyn(s).isCollide);
  EXPECT_EQ(plays("Throw"), 0);
  run(1.45);
  EXPECT_EQ(plays("Explosion"), 0);
  const int tweens = Tweens::activeCount();
  run(0.1);
  // The blast: its sound, and the throw sound with the camera shake that the "Action" state
  // calls at that moment.
  EXPECT_EQ(plays("Explosion"), 1);
  EXPECT_EQ(plays("Throw"), 1);
  EXPECT_GE(Tweens::activeCount(), tweens + 2);
  EXPECT_TRUE(s->findChild("ExplosionParticle")->GetComponent<ParticleSystem>()->isPlaying());
  run(0.9);
  EXPECT_FALSE(pd().ApplyDamage);
  int late = 0;
  while (!pd().ApplyDamage && late < 10) {
    frames(1);
    ++late;
  }
  EXPECT_LE(late, 4);
  EXPECT_TRUE(pd().ApplyDamage);
  EXPECT_TRUE(s->activeSelf());
  // Open for 1.1 s; every frame of it whose ray hits something is one crater edit.
  int open = 1, edits = 0;
  for (int i = 0; i < 80; ++i) {
    frames(1);
    if (editQueued()) ++edits;
    if (!pd().ApplyDamage) break;
    ++open;
  }
  EXPECT_NEAR(open, 66, 1);
  EXPECT_GE(edits, 30);
  EXPECT_FALSE(pd().ApplyDamage);
  EXPECT_FALSE(s->activeSelf());
  EXPECT_FALSE(s->isDestroyed());
  EXPECT_EQ(editFrames(10), 0);
}

TEST_F(DynamiteTest, OnlyTheFirstContactAfterTheThrowCountsAndNeverThePlayers) {
  start();
  pd().GetDynamiteDigging();
  frames(1);  // the stick takes its animator and audio source when it starts
  Dynamite& d = dyn(stick());
  Animator& a = anim(stick());
  const int plays0 = a.plays();
  // Held: not armed.
  d.OnCollisionEnter(contactWith("Terrain"));
  EXPECT_EQ(a.plays(), plays0);
  d.isCollide = true;
  d.OnCollisionEnter(contactWith("PlayerDetection"));
  EXPECT_TRUE(d.isCollide);
  EXPECT_EQ(a.plays(), plays0);
  d.OnCollisionEnter(contactWith("Terrain"));
  EXPECT_FALSE(d.isCollide);
  EXPECT_EQ(a.currentState(), "Action");
  EXPECT_EQ(a.plays(), plays0 + 1);
  d.OnCollisionEnter(contactWith("Terrain"));
  EXPECT_EQ(a.plays(), plays0 + 1);
  run(4);
  EXPECT_EQ(plays("Explosion"), 1);
}

/// Counts the contacts its object has with a stick.
class StickContacts : public Component {
  TARN_COMPONENT(StickContacts, Component)
 public:
  void OnCollisionEnter(const Collision& c) override {
    if (c.gameObject && c.gameObject->name() == "dynamit") {
      ++count;
      if (auto* a = c.gameObject->GetComponent<Animator>()) actionAtFirst = actionAtFirst || (count == 1 && a->currentState() == "Action");
    }
  }
  int count = 0;
  bool actionAtFirst = false;
};

TEST_F(DynamiteTest, AThrowThatFirstMeetsSomethingTaggedPlayerFliesOnAndBlowsAtTheNextContact) {
  PowerupsDef def;
  // A slab tagged "Player" where the stick comes down first; it glances off onto the ground.
  def.dig.extra = [] {
    GameObject& slab = scenes::object({.name = "Slab", .position = {0.3f, 0.3f, 1.1f}, .eulerAngles = {-30, 0, 0}, .tag = "Player"});
    slab.AddComponent<BoxCollider>()->size = {1.5f, 0.1f, 0.8f};
    slab.AddComponent<StickContacts>();
  };
  start(def);
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  pd().DynamiteBtnFunction();
  ASSERT_TRUE(untilContact(s));
  auto* slab = obj("Slab").GetComponent<StickContacts>();
  EXPECT_GE(slab->count, 1);
  EXPECT_FALSE(slab->actionAtFirst);
  run(4);
  EXPECT_EQ(plays("Explosion"), 1);
}

TEST_F(DynamiteTest, AStickThatTouchesOnlyThePlayerNeverExplodesButTheControlsComeBack) {
  PowerupsDef def;
  def.dig.extra = [] {
    // Under the player's feet too, so the stick can reach nothing else.
    GameObject& slab = scenes::object({.name = "Slab", .position = {0.3f, 0.05f, 6}, .tag = "Player"});
    slab.AddComponent<BoxCollider>()->size = {8, 0.1f, 16};
    slab.AddComponent<StickContacts>();
  };
  start(def);
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  pd().DynamiteBtnFunction();
  EXPECT_FALSE(untilContact(s, 5));
  EXPECT_GE(obj("Slab").GetComponent<StickContacts>()->count, 1);
  EXPECT_TRUE(dyn(s).isCollide);
  EXPECT_EQ(plays("Explosion"), 0);
  EXPECT_TRUE(s->activeSelf());
  EXPECT_EQ(stick(), s);
  EXPECT_TRUE(active("DigBtn"));
  EXPECT_FALSE(active("DynamiteBtn"));
}

TEST_F(DynamiteTest, ACraterFrameWhoseRayHitsNothingMakesNoEdit) {
  start();
  pd().detectRange = 60;
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  pd().DynamiteBtnFunction();
  ASSERT_TRUE(untilContact(s));
  run(2.55);
  ASSERT_TRUE(pd().ApplyDamage);
  fp().setLook(0, -80);  // the sky
  EXPECT_EQ(editFrames(20), 0);
  EXPECT_FALSE(pd().lastRayHit());
  fp().setLook(0, 40);
  EXPECT_EQ(editFrames(5), 5);
}

TEST_F(DynamiteTest, ASecondStickGrantedDuringTheCraterMovesTheCraterToTheNewStick) {
  start();
  pd().GetDynamiteDigging();
  GameObject* first = stick();
  pd().DynamiteBtnFunction();
  ASSERT_TRUE(untilContact(first));
  run(2.6);
  ASSERT_TRUE(pd().ApplyDamage);
  // Walk away from the first crater, looking at the ground, and take a new stick.
  fp().transform().setPosition({-6, 1, 8});
  fp().resetFall();
  Physics::SyncTransforms();
  frames(2);
  const Vec3 underNew{-5.5f, -1, 8.5f};
  pd().GetDynamiteDigging();
  GameObject* second = stick();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->parent(), &obj("dynamiteParent"));
  ASSERT_GT(distance(first->transform().position(), underNew), 7);
  ASSERT_LT(ground(underNew), 0);
  frames(12);  // each edit carves by the scene's opacity
  EXPECT_GT(ground(underNew), 0);
}

TEST_F(DynamiteTest, ASecondStickGrantedWhileTheFirstIsHeldLeavesTheFirstInTheHandForGood) {
  start();
  GameObject& hand = obj("dynamiteParent");
  pd().GetDynamiteDigging();
  GameObject* first = stick();
  pd().GetDynamiteDigging();
  GameObject* second = stick();
  ASSERT_NE(first, second);
  EXPECT_EQ(first->parent(), &hand);
  EXPECT_EQ(second->parent(), &hand);
  pd().DynamiteBtnFunction();
  EXPECT_EQ(second->parent(), nullptr);
  EXPECT_EQ(first->parent(), &hand);
  run(5);
  EXPECT_EQ(first->parent(), &hand);
  EXPECT_TRUE(first->activeInHierarchy());
  EXPECT_FALSE(dyn(first).isCollide);
  // The button throws the newest stick only, even once it is gone.
  pd().GetDynamiteDigging();
  GameObject* third = stick();
  pd().DynamiteBtnFunction();
  EXPECT_EQ(third->parent(), nullptr);
  EXPECT_EQ(first->parent(), &hand);
}

TEST_F(DynamiteTest, AStickGrantedInTheTwoSecondsAfterAThrowKeepsItsButtonAndCanBeThrown) {
  start();
  pd().GetDynamiteDigging();
  pd().DynamiteBtnFunction();
  run(1);
  pd().GetDynamiteDigging();
  GameObject* second = stick();
  run(1.1);
  // The first throw's return of the controls leaves the new stick its throw button.
  EXPECT_FALSE(pd().dynamiteDig);
  EXPECT_EQ(controls(), (Controls{false, false, false, true, false, false, false, false}));
  pd().DynamiteBtnFunction();
  EXPECT_EQ(second->parent(), nullptr);
  run(2.05);
  EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false}));
}

TEST_F(DynamiteTest, AStickIsACopyOfTheTemplateWithItsChildrenAndSettings) {
  start();
  GameObject& tmpl = obj("dynamite");
  pd().GetDynamiteDigging();
  GameObject* s = stick();
  EXPECT_EQ(s->tag(), tmpl.tag());
  ASSERT_EQ(s->children().size(), tmpl.children().size());
  for (size_t i = 0; i < tmpl.children().size(); ++i) {
    EXPECT_EQ(s->children()[i]->name(), tmpl.children()[i]->name());
    EXPECT_LT(distance(s->children()[i]->transform().localPosition, tmpl.children()[i]->transform().localPosition), 1e-6f);
  }
  auto* from = tmpl.GetComponent<BoxCollider>();
  auto* to = s->GetComponent<BoxCollider>();
  ASSERT_NE(to, nullptr);
  EXPECT_LT(distance(to->size, from->size), 1e-6f);
  EXPECT_FLOAT_EQ(s->GetComponent<Rigidbody>()->mass(), tmpl.GetComponent<Rigidbody>()->mass());
  EXPECT_EQ(s->GetComponent<Animator>()->controller, tmpl.GetComponent<Animator>()->controller);
  EXPECT_EQ(dyn(s).throwFx, tmpl.GetComponent<Dynamite>()->throwFx);
  EXPECT_EQ(dyn(s).ExplosionFx, tmpl.GetComponent<Dynamite>()->ExplosionFx);
  auto* blast = s->findChild("ExplosionParticle")->GetComponent<ParticleSystem>();
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->burst, tmpl.findChild("ExplosionParticle")->GetComponent<ParticleSystem>()->burst);
  EXPECT_FALSE(blast->isPlaying());
}

TEST_F(DynamiteTest, ATemplateWithAComponentAStickCannotCarryIsAProgrammingError) {
  start();
  obj("dynamite").AddComponent<Outline>();
  const auto before = Logger::instance().programmingErrors();
  pd().GetDynamiteDigging();
  EXPECT_EQ(Logger::instance().programmingErrors(), before + 1);
  EXPECT_NE(stick(), nullptr);  // the rest of the stick is still made
  Logger::instance().reset();
}

// ---------------------------------------------------------------------------------------------
// The rewarded requests

struct Request {
  const char* name;
  void (game::PlayerDetection::*ask)();
  const char* grant;
};

class Rewarded : public DynamiteTest, public ::testing::WithParamInterface<Request> {
 protected:
  void ask() { (pd().*GetParam().ask)(); }
};

TEST_P(Rewarded, WithoutTheInterfaceNothingHappensAndNothingShows) {
  start({.ads = false});
  network->reach = Reachability::NotReachable;  // not even the offline message
  const int buzz = vibrations();
  ask();
  EXPECT_FALSE(active("TutorialPanel"));
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_EQ(plays("Alert"), 0);
}

TEST_P(Rewarded, AnInterfaceDestroyedSinceStartUpIsNotAsked) {
  start();
  Objects::Destroy(&obj("Ads"));
  frames(1);
  network->reach = Reachability::NotReachable;
  ask();
  EXPECT_FALSE(active("TutorialPanel"));
}

TEST_P(Rewarded, OfflineTheBannerSaysSoWithTheAlert) {
  start();
  network->reach = Reachability::NotReachable;
  const int buzz = vibrations();
  ask();
  EXPECT_EQ(text("TutorialTxt"), "No Internet Connection!");
  EXPECT_EQ(plays("Alert"), 1);
  EXPECT_EQ(vibrations(), buzz + 1);
  EXPECT_EQ(ads()->readyAsked, 0);
  EXPECT_EQ(ads()->shown, 0);
  // No reachability service at all is offline too.
  engine.setService(typeid(Network), nullptr);
  ask();
  EXPECT_EQ(plays("Alert"), 2);
  EXPECT_EQ(ads()->shown, 0);
}

TEST_P(Rewarded, WithNoAdvertReadyTheBannerSaysNoAdLoaded) {
  start();
  ads()->ready = false;
  network->reach = Reachability::ViaCarrierData;
  ask();
  EXPECT_EQ(text("TutorialTxt"), "No Ad Loaded!");
  EXPECT_EQ(plays("Alert"), 1);
  EXPECT_EQ(ads()->readyAsked, 1);
  EXPECT_EQ(ads()->shown, 0);
}

TEST_P(Rewarded, WithoutTheBannerARefusalShowsNothing) {
  start();
  Objects::Destroy(&obj("TutorialObject"));
  frames(1);
  ads()->ready = false;
  const int buzz = vibrations();
  ask();
  EXPECT_EQ(vibrations(), buzz);
  EXPECT_EQ(plays("Alert"), 0);
}

TEST_P(Rewarded, AReadyAdvertIsShownAndOnlyItsRewardGrants) {
  start();
  ask();
  EXPECT_EQ(ads()->shown, 1);
  EXPECT_EQ(ads()->pending.operation(), GetParam().grant);
  EXPECT_EQ(ads()->pending.target(), &pd());
  EXPECT_FALSE(active("TutorialPanel"));
  run(2);
  EXPECT_EQ(controls(), (Controls{true, true, false, false, false, false, true, false}));
  ads()->pending();
  EXPECT_FALSE(active("DigBtn"));
  EXPECT_FALSE(active("ShovelA"));
  if (std::string(GetParam().grant) == "GetDrillDigging")
    EXPECT_TRUE(active("DrillBtn"));
  else
    EXPECT_TRUE(active("DynamiteBtn"));
}

INSTANTIATE_TEST_SUITE_P(DrillAndDynamite, Rewarded,
                         ::testing::Values(Request{"Drill", &game::PlayerDetection::ShowRewardedGetDrill, "GetDrillDigging"},
                                           Request{"Dynamite", &game::PlayerDetection::ShowRewardedGetDynamite, "GetDynamiteDigging"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DynamiteTest, TheInterstitialRequestReachesTheInterfaceWhenThereIsOne) {
  start();
  pd().ShowInterstitialAd();
  pd().ShowInterstitialAd();
  EXPECT_EQ(ads()->interstitials, 2);
  Objects::Destroy(&obj("Ads"));
  frames(1);
  pd().ShowInterstitialAd();  // must not reach the dead component
}

}  // namespace
}  // namespace tarn::test
