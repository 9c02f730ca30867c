#pragma once
// The digging fixture (a flat terrain with the kit, the play scene's manager, banner and canvas,
// the real player) with the power-ups built into it, two shovel models in the paw, a switchable
// network and, when asked, an advert interface that records what it was asked.
#include <memory>

#include "ads/mediation_handler.h"
#include "play/auto_dig.h"
#include "play/dynamite.h"
#include "platform/system.h"
#include "platform/tween.h"
#include "scenes/powerups.h"
#include "tests/dig/dig_fixture.h"
#include "tests/support/fake_mediation.h"
#include "tests/support/fake_services.h"

namespace tarn::test {

/// The controls of the power-up state table, in its column order.
struct Controls {
  bool dig, autoDig, drill, dynamite, autoBar, drillBar, shovel, drillModel;
  bool operator==(const Controls&) const = default;
};

/// The digging fixture with the player looking down at the ground ahead by `pitch` degrees.
inline FixtureDef lookingDown(float pitch) {
  FixtureDef d;
  d.pitch = pitch;
  return d;
}

struct PowerupsDef {
  FixtureDef dig = lookingDown(40);
  bool ads = true;
};

class PowerupsTest : public DigTest {
 public:
  /// Runs whole frames for `seconds` of game time (the state table's steps use it).
  using DigTest::run;

 protected:
  void SetUp() override {
    DigTest::SetUp();
    network = std::make_shared<FakeNetwork>();
    engine.setService(typeid(Network), network);
  }

  void start(const PowerupsDef& def = {}) {
    PlayerPrefs::SetInt("GameTut", 1);
    auto list = scenes::buildList();
    list.push_back({"Fixture", [def] {
                      buildFixture(def.dig);
                      // The paw's shovel models, as the stations give them; the manager shows
                      // the menu's choice at start-up.
                      auto* gm = FindObjectOfType<game::GameManager>(true);
                      auto* pd = FindObjectOfType<game::PlayerDetection>(true);
                      GameObject& tool = pd->ToolAnim->gameObject();
                      for (const char* name : {"ShovelA", "ShovelB"})
                        gm->PlayerShowels.emplace_back(&scenes::object({.name = name, .parent = &tool, .active = false}));
                      scenes::buildPowerups();
                      if (def.ads) scenes::object({.name = "Ads"}).AddComponent<RecordingMediation>();
                    }});
    engine.setBuildList(std::move(list));
    ASSERT_TRUE(engine.loadNow("Fixture"));
    frames(3);
  }

  RecordingMediation* ads() { return FindObjectOfType<RecordingMediation>(true); }
  float energy() { return PlayerPrefs::GetFloat("DigEnergy"); }
  int plays(std::string_view clip) const { return AudioSystem::current()->playCount(clip); }
  Animator& toolAnim() { return *pd().ToolAnim; }
  Controls controls() {
    return {active("DigBtn"),  active("AutoDigBtn"), active("DrillBtn"), active("DynamiteBtn"),
            active("AutoBar"), active("DrillBar"),   active("ShovelA"),  active("DrillAnim")};
  }
  /// The newest stick.
  GameObject* stick() { return pd().stickInPlay(); }

  std::shared_ptr<FakeNetwork> network;
};

inline std::ostream& operator<<(std::ostream& os, const Controls& c) {
  return os << "{dig " << c.dig << ", auto " << c.autoDig << ", drill " << c.drill << ", dynamite " << c.dynamite
            << ", autoBar " << c.autoBar << ", drillBar " << c.drillBar << ", shovel " << c.shovel << ", drill model "
            << c.drillModel << "}";
}

}  // namespace tarn::test
