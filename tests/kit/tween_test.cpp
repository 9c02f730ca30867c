/*
 * Checks that tweens move a value from where it is to a target in a given time, and that their
 * completions run at the right moment and number of times. A test starts a tween on an image or
 * transform, steps a counted number of frames and compares the value, the completion count and the
 * active count. The cases cover uneven step sizes, shakes, destroyed targets and owners, paused
 * time, killing, and a tween started from a completion.
 */
#include <cmath>

#include "kit_fixture.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarn::kittest {
namespace {

using TweenTest = KitTest;

TEST_F(TweenTest, FillOverFiveSecondsIsAtItsTargetExactlyAtFiveAndNotBefore) {
  // Five seconds take 300, 150, 250, 50 and 35 of these steps. Rounding builds up differently in
  // each, which is what could make a tween finish a frame early or late.
  for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.02f, 0.1f, 1.0f / 7.0f}) {
    Image& img = *Objects::Create("LoadingFill").AddComponent<Image>();
    img.setFillAmount(0);
    frames(3, dt);
    int completions = 0;
    double start = engine.time();
    Tweens::fillAmount(img, 1, 5).onComplete([&] { ++completions; });
    double target = start + 5;
    // Leaves the loop one frame before the target. With dt 0.1 it stops at 4.9, since 4.9 + 0.1 is
    // not below 4.9999. The 1e-4 absorbs rounding in the summed time.
    while (engine.time() + dt < target - 1e-4) {
      frames(1, dt);
      ASSERT_LT(img.fillAmount(), 1.0f) << "dt " << dt << " at " << engine.time() - start;
      ASSERT_EQ(completions, 0);
    }
    frames(1, dt);  // the frame whose time is start + 5
    ASSERT_NEAR(engine.time() - start, 5.0, 1e-4) << "dt " << dt;
    EXPECT_EQ(img.fillAmount(), 1.0f) << "dt " << dt;
    EXPECT_EQ(completions, 1);
    frames(30, dt);
    EXPECT_EQ(completions, 1) << "a completion runs once";
    EXPECT_EQ(Tweens::activeCount(), 0);
    // Removes this image so that the next step size starts with no tween or object left over.
    Objects::Destroy(&img.gameObject());
    frames(1, dt);
  }
}

TEST_F(TweenTest, FillStartsFromTheCurrentValueWithOutQuadByDefault) {
  Image& img = *Objects::Create("Bar").AddComponent<Image>();
  img.setFillAmount(0.2f);
  Tweens::fillAmount(img, 0.6f, 1);
  frames(30);  // half-way
  // OutQuad gives 0.75 at half time, so the fill is 0.2 + 0.4 * 0.75 = 0.5, ahead of the 0.4 a
  // linear tween would show.
  EXPECT_NEAR(img.fillAmount(), 0.2f + 0.4f * evaluateEase(Ease::OutQuad, 0.5f), 1e-4);
  EXPECT_NEAR(evaluateEase(Ease::OutQuad, 0.5f), 0.75f, 1e-6);
  frames(30);
  EXPECT_EQ(img.fillAmount(), 0.6f);
}

TEST_F(TweenTest, LocalMoveEndsAtTheTargetAndCallsItsCompletionOnce) {
  GameObject& hand = Objects::Create("ItemPickPos");
  hand.transform().localPosition = {5, 1, 2};
  GameObject& item = Objects::Create("Gold");
  item.transform().localPosition = {0, -3, 0};
  item.transform().SetParent(&hand.transform(), true);
  int completions = 0;
  // The completion hides the very object being moved, so the end position must already be in place
  // when it runs.
  Tweens::localMove(item.transform(), Vec3::zero(), 0.2f).onComplete([&] {
    ++completions;
    item.SetActive(false);
  });
  frames(6);
  EXPECT_TRUE(item.activeSelf()) << "still moving at 0.1 s";
  EXPECT_GT(item.transform().localPosition.sqrLength(), 0.0f);
  frames(6);
  // Compared exactly, not within a tolerance: the last step has to set the target itself instead
  // of a value computed near it.
  EXPECT_EQ(item.transform().localPosition, Vec3::zero());
  EXPECT_EQ(item.transform().position(), hand.transform().position());
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(item.activeSelf());
  frames(20);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, ShakeLeavesTheCameraWhereItStarted) {
  GameObject& cam = Objects::Create("Main Camera");
  cam.transform().localPosition = {1, 2, -10};
  cam.transform().setLocalEulerAngles({20, 30, 0});
  Vec3 pos = cam.transform().localPosition;
  Quat rot = cam.transform().localRotation;
  Tweens::shakePosition(cam.transform(), 0.25f, 3, 10, 90, true);
  Tweens::shakeRotation(cam.transform(), 0.25f, 90, 10, 90, true);
  // Five frames are 0.083 s, well inside the 0.25 s shake. The 20 after them go past its end, when
  // position and rotation must equal the saved values exactly.
  frames(5);
  EXPECT_GT(distance(cam.transform().localPosition, pos), 0.01f) << "it shakes";
  frames(20);
  EXPECT_EQ(cam.transform().localPosition, pos);
  EXPECT_EQ(cam.transform().localRotation, rot);
  EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, ShakeKeepsAMoveMadeByAnotherMoverDuringIt) {
  GameObject& cam = Objects::Create("Main Camera");
  Tweens::shakePosition(cam.transform(), 0.25f, 3, 10, 90, true);
  for (int i = 0; i < 30; ++i) {
    // 30 moves of 0.1 add up to 3. The shake covers about half of them, so if it put back its
    // starting position at the end, roughly 1.5 would be lost. It may take away only its own
    // offset.
    cam.transform().localPosition += Vec3{0, 0, 0.1f};  // the player walks with the camera
    frames(1);
  }
  EXPECT_NEAR(cam.transform().localPosition.x, 0, 1e-4);
  EXPECT_NEAR(cam.transform().localPosition.y, 0, 1e-4);
  EXPECT_NEAR(cam.transform().localPosition.z, 3.0f, 1e-4);
}

TEST_F(TweenTest, TweenOnADestroyedObjectStopsWithoutItsCompletion) {
  Image& img = *Objects::Create("StaminaFill").AddComponent<Image>();
  img.setFillAmount(0);
  GameObject& item = Objects::Create("Iron");
  int completions = 0;
  Tweens::fillAmount(img, 1, 2).onComplete([&] { ++completions; });
  auto move = Tweens::localMove(item.transform(), {1, 1, 1}, 1).onComplete([&] { ++completions; });
  frames(10);
  Objects::Destroy(&img.gameObject());
  Objects::Destroy(&item);
  // 200 frames are 3.3 s, longer than both tweens, so either completion would have run by now if
  // it were still pending.
  frames(200);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(move.isActive());
  EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, CompletionOwnedByADeadComponentIsDropped) {
  Image& img = *Objects::Create("Bar").AddComponent<Image>();
  auto* owner = Objects::Create("PlayerDetection").AddComponent<Recorder>();
  int completions = 0;
  // The second argument ties the completion to a component. Here that owner dies while the image
  // lives on, so the fill still finishes and the callback alone is dropped.
  Tweens::fillAmount(img, 1, 0.5f).onComplete([&] { ++completions; }, owner);
  Objects::Destroy(&owner->gameObject());
  frames(60);
  EXPECT_EQ(img.fillAmount(), 1.0f) << "the tween itself runs on";
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, TweensFollowScaledTimeAndKilling) {
  Image& img = *Objects::Create("Bar").AddComponent<Image>();
  img.setFillAmount(0);
  int completions = 0;
  auto h = Tweens::fillAmount(img, 1, 1).setEase(Ease::Linear).onComplete([&] { ++completions; });
  frames(30);
  float half = img.fillAmount();
  EXPECT_NEAR(half, 0.5f, 1e-3);
  // With a time scale of 0 the engine is still stepped, but game time stands still and the tween
  // with it.
  engine.setTimeScale(0);
  frames(60);
  EXPECT_EQ(img.fillAmount(), half) << "paused with the game";
  engine.setTimeScale(1);
  // A plain kill leaves the value where it is and does not run the completion.
  h.kill();
  frames(60);
  EXPECT_EQ(img.fillAmount(), half);
  EXPECT_EQ(completions, 0);

  auto h2 = Tweens::fillAmount(img, 0.1f, 3).onComplete([&] { ++completions; });
  // Passing true finishes the tween on the spot: the value jumps to 0.1 and the completion runs,
  // without a frame being stepped.
  h2.kill(true);
  EXPECT_EQ(img.fillAmount(), 0.1f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h2.isActive());
}

TEST_F(TweenTest, CompletionMayStartTheNextTween) {
  Image& img = *Objects::Create("Bar").AddComponent<Image>();
  img.setFillAmount(0);
  int done = 0;
  Tweens::fillAmount(img, 1, 0.5f).onComplete([&] {
    ++done;
    img.setFillAmount(0);
    // Started while the first tween is finishing. The captured locals belong to the test body, so
    // they outlive both tweens.
    Tweens::fillAmount(img, 1, 0.5f).onComplete([&] { ++done; });
  });
  frames(30);
  EXPECT_EQ(done, 1);
  // The new tween must not use up the frame it was created in, or the fill would already be above
  // 0 here and the end would come a frame early.
  EXPECT_EQ(img.fillAmount(), 0.0f) << "the second tween starts counting from its own frame";
  frames(30);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(img.fillAmount(), 1.0f);
}

}  // namespace
}  // namespace tarn::kittest
