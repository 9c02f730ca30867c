// Ores that the player's strokes free in the backyard spring out of their holes so they can be
// picked, rather than sinking back through the dug ground onto the catch below.
#include <cmath>
#include <map>

#include "platform/physics.h"
#include "platform/prefs.h"
#include "scenes/worlds/voxel_sync.h"
#include "tests/dig/dig_fixture.h"

namespace tarn::test {
namespace {

TEST_F(DigTest, OresThatTheStrokesFreeEndOutOfTheGround) {
  // Every dig finished by the next frame, as in the scripted runs, so the run is the same each time.
  engine.setService(typeid(scenes::worlds::VoxelFrameSync), std::make_shared<scenes::worlds::VoxelFrameSync>());
  PlayerPrefs::SetInt("GameTut", 1);
  PlayerPrefs::SetFloat("DigEnergy", 1e6f);
  PlayerPrefs::SetFloat("TotalEnergy", 1e6f);
  engine.setBuildList(scenes::buildList());
  ASSERT_TRUE(engine.loadNow("GamePlay_Digging"));
  frames(1);

  // An item is judged two seconds after it springs: held again on the catch, or out. Then it is
  // taken away, as the player would pick it, so the strokes reach the ground behind it again.
  std::map<game::Pickables*, int> sprangAt;
  int frame = 0, judged = 0, onCatch = 0;
  auto judge = [&] {
    for (auto* p : FindObjectsOfType<game::Pickables>()) {
      auto it = sprangAt.find(p);
      if (it == sprangAt.end()) {
        if (!p->buried()) sprangAt.emplace(p, frame);
        continue;
      }
      if (it->second < 0 || frame - it->second < 120) continue;
      it->second = -1;
      ++judged;
      if (p->buried()) ++onCatch;
      EXPECT_FALSE(p->buried()) << p->gameObject().name() << " sank back onto the catch, at "
                                << p->gameObject().transform().position().y;
      p->gameObject().SetActive(false);
    }
  };
  // Stroke after stroke, each a few units short of fresh ground spread over the yard (a
  // golden-ratio walk), aimed at the ground as it is now, however deep it has been dug there.
  FirstPersonController& player = fp();
  int spot = 0, strokesHere = 0;
  for (; frame < 60 * 50; ++frame) {
    if (!pd().isDig) {
      // Up to six strokes a spot, and none once the hole there is half way to the yard's open
      // bottom: a shaft dug through lets anything fall out onto the catch, as it should.
      Vec3 target;
      for (;; ++spot, strokesHere = 0) {
        const float u = std::fmod(0.6180339f * float(spot), 1.0f), v = std::fmod(0.7548777f * float(spot), 1.0f);
        target = {-6 + 12 * u, 0, 4 + 12 * v};
        RaycastHit down;
        if (Physics::Raycast({target.x, 20, target.z}, {0, -1, 0}, down)) target = down.point;
        if (strokesHere < 6 && target.y > -6) break;
      }
      ++strokesHere;
      player.transform().setPosition({target.x, target.y + 3, target.z - 2.5f});
      player.resetFall();
      lookAt(target);
      pd().DisStatus(true);
    }
    frames(1);
    judge();
  }
  for (int f = 0; f < 150; ++f, ++frame) {
    frames(1);
    judge();
  }
  EXPECT_GE(judged, 20) << "the strokes should free a good many ores";
  EXPECT_EQ(onCatch, 0) << "of " << judged << " ores that sprang";
}

}  // namespace
}  // namespace tarn::test
