// The menu's decorative components: the cat that replays its state at every showing, and the
// spinner whose turn does not depend on the frame rate.
#include <cmath>

#include "menu/cat_anim.h"
#include "menu/rotator.h"
#include "tests/menu/menu_fixture.h"

namespace tarn::test {
namespace {

using game::CatAnim;
using game::Rotator;

AnimatorControllerRef catStates() {
  auto c = std::make_shared<AnimatorController>();
  for (const char* name : {"Idle", "Cat_Idle", "Cat_"}) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = name;
    clip->length = 1;
    c->states.push_back(clip);
  }
  return c;
}

class Display : public MenuTest {
 protected:
  CatAnim* startCat(std::string state) {
    startFixture([state] {
      GameObject& cat = Objects::Create("MenuCharacter");
      auto* a = cat.AddComponent<Animator>();
      a->controller = catStates();
      auto* c = cat.AddComponent<CatAnim>();
      c->anim = a;
      c->state = state;
    });
    return FindObjectOfType<CatAnim>(true);
  }
};

TEST_F(Display, TheCatPlaysItsStateAtEveryShowing) {
  CatAnim* cat = startCat("Idle");
  Animator& a = *cat->anim;
  EXPECT_EQ(a.currentState(), "Cat_Idle") << "also the first time";
  for (int k = 1; k <= 3; ++k) {
    run(0.3);
    ASSERT_GT(a.normalizedTime(), 0.2f);
    int before = a.plays();
    cat->gameObject().SetActive(false);
    cat->gameObject().SetActive(true);
    EXPECT_EQ(a.currentState(), "Cat_Idle");
    EXPECT_GT(a.plays(), before);
    EXPECT_FLOAT_EQ(a.normalizedTime(), 0) << "from its start again";
  }
}

TEST_F(Display, AnEmptyStatePlaysTheBarePrefix) {
  CatAnim* cat = startCat("");
  EXPECT_EQ(cat->anim->currentState(), "Cat_");
}

TEST_F(Display, TheRotatorTurnsAQuarterTurnASecondWhateverTheFrameRate) {
  for (float fps : {24.0f, 60.0f, 144.0f}) {
    SCOPED_TRACE(fps);
    startFixture([] { Objects::Create("Rotator").AddComponent<Rotator>()->setSpeed({0, 90, 0}); });
    Transform& t = FindObjectOfType<Rotator>()->transform();
    Quat begin = t.localRotation;
    // One second of frames at this rate.
    int n = int(std::lround(fps));
    for (int i = 0; i < n; ++i) engine.step(1.0f / fps);
    Vec3 f = (begin.conjugate() * t.localRotation) * Vec3::forward();
    // A quarter turn about the object's own y: forward becomes right (or left), up stays up.
    EXPECT_NEAR(std::fabs(f.x), 1, 1e-3);
    EXPECT_NEAR(f.z, 0, 1e-3);
    Vec3 up = t.localRotation * Vec3::up();
    EXPECT_NEAR(up.y, 1, 1e-4);
  }
}

TEST_F(Display, TheRotatorTurnsAboutItsOwnAxes) {
  startFixture([] {
    GameObject& o = Objects::Create("Rotator");
    o.transform().setLocalEulerAngles({90, 0, 0});  // its own y lies along the world's -z or +z
    o.AddComponent<Rotator>()->setSpeed({0, 90, 0});
  });
  Transform& t = FindObjectOfType<Rotator>()->transform();
  Vec3 axis = t.localRotation * Vec3::up();
  run(1);
  Vec3 after = t.localRotation * Vec3::up();
  EXPECT_NEAR(after.x, axis.x, 1e-3);
  EXPECT_NEAR(after.y, axis.y, 1e-3);
  EXPECT_NEAR(after.z, axis.z, 1e-3) << "spinning about its own y leaves that axis where it was";
}

}  // namespace
}  // namespace tarn::test
