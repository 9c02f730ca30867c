#include "scenes/popups.h"

#include <string>

#include "ads/remote_configuration_setting.h"
#include "assets/icons.h"
#include "platform/log.h"
#include "play/game_manager.h"
#include "play/player_detection.h"
#include "play/special_effect.h"
#include "scenes/builders.h"

namespace tarn::scenes {

using game::GameManager;
using game::SpecialEffect;

namespace {

constexpr Color kCard{0.12f, 0.14f, 0.2f, 0.97f};
constexpr Color kClose{0.75f, 0.25f, 0.25f, 1};
constexpr Color kGo{0.25f, 0.65f, 0.3f, 1};
constexpr Color kPlain{0.35f, 0.38f, 0.45f, 1};

// What differs between the two offers; offerPopUp supplies the layout they share.
struct OfferDef {
  const char* name;    ///< the pop-up's object, named after its field
  const char* prefix;  ///< the prefix of its controls' names
  const char* title;
  const char* description;
  const char* offer;   ///< the offer button's label
  const char* reward;  ///< the player's rewarded request for the power-up
  Color tint;
};

/// One pop-up inside the container: every control that closes it runs DisableInGamePopUp, so the
/// cycle goes on.
GameObject& offerPopUp(GameObject& container, GameManager& gm, const OfferDef& d) {
  Image& card = image({.ui = {.name = d.name, .parent = &container, .size = {980, 640}, .active = false}, .color = kCard});
  GameObject* c = &card.gameObject();
  const std::string prefix = d.prefix;
  image({.ui = {.name = prefix + "Icon", .parent = c, .anchor = {0.5f, 1}, .position = {0, -185}, .size = {150, 150}},
         .sprite = prefix + "Icon",
         .raycastTarget = false});
  text({.ui = {.name = prefix + "Title", .parent = c, .anchor = {0.5f, 1}, .position = {0, -60}, .size = {900, 90}},
        .text = d.title,
        .fontSize = 58});
  text({.ui = {.name = prefix + "Description", .parent = c, .anchor = {0.5f, 1}, .position = {0, -345}, .size = {880, 130}},
        .text = d.description,
        .fontSize = 34});
  // The offer asks the player for the rewarded power-up (fixtures without a player only close).
  Button& offer = button({.ui = {.name = prefix + "OfferBtn", .parent = c, .anchor = {0.5f, 0}, .position = {170, 80}, .size = {380, 110}},
                          .label = d.offer,
                          .color = kGo});
  if (auto* player = FindObjectOfType<game::PlayerDetection>(true)) offer.onClick.add(player, d.reward);
  offer.onClick.add(&gm, "DisableInGamePopUp");
  button({.ui = {.name = prefix + "NoThanksBtn", .parent = c, .anchor = {0.5f, 0}, .position = {-230, 80}, .size = {300, 110}},
          .label = "No Thanks",
          .color = kPlain},
         &gm, "DisableInGamePopUp");
  button({.ui = {.name = prefix + "CloseBtn", .parent = c, .anchor = {1, 1}, .position = {-16, -16}, .size = {90, 90}},
          .label = "X",
          .color = kClose},
         &gm, "DisableInGamePopUp");
  return *c;
}

void inGamePopUp(GameObject& ui, GameManager& gm) {
  Image& backdrop = image({.ui = {.name = "IngamePopUp", .parent = &ui, .stretch = true, .active = false}, .color = {0, 0, 0, 0.6f}});
  GameObject& container = backdrop.gameObject();
  gm.IngamePopUp = &container;
  // The manager gets the cards as well as the container, so it can pick one offer while the dark
  // sheet behind stays shared. The reward strings name the same two player methods that the offer
  // buttons in powerups.cpp call.
  gm.ExplosionPopUp = &offerPopUp(container, gm,
                                  {.name = "ExplosionPopUp",
                                   .prefix = "Explosion",
                                   .title = "Dynamite!",
                                   .description = "Blow a crater into the ground and free every ore around it.",
                                   .offer = "Get Dynamite",
                                   .reward = "ShowRewardedGetDynamite",
                                   .tint = {0.85f, 0.2f, 0.15f, 1}});
  gm.DrillPopUp = &offerPopUp(container, gm,
                              {.name = "DrillPopUp",
                               .prefix = "Drill",
                               .title = "Drill Machine!",
                               .description = "Let the drill dig for you for a while, no energy needed.",
                               .offer = "Get Drill",
                               .reward = "ShowRewardedGetDrill",
                               .tint = {0.95f, 0.7f, 0.15f, 1}});
}

/// The skill panel: five entries in rotation, opened from its button over play.
void skillPanel(GameObject& ui, GameManager& gm) {
  Panel p = panel({.name = "SkillPanel", .parent = &ui, .cardSize = {1100, 820}, .title = "Special Skill"});
  auto* fx = p.root->AddComponent<SpecialEffect>();
  fx->isMsgOffer = true;
  fx->RandomSkill = false;
  struct Entry {
    const char* sprite;
    const char* title;
    const char* description;
  };
  const Entry entries[] = {
      {"SkillAutoDig", "Auto Dig", "The shovel keeps digging on its own."},
      {"SkillDrill", "Drill", "A drill machine bores straight down."},
      {"SkillDynamite", "Dynamite", "One stick blasts a crater into the ground."},
      {"SkillJetPack", "Jet Pack", "Fly higher and faster over the yard."},
      {"SkillMegaShovel", "Mega Shovel", "A huge shovel for one great dig."},
  };
  // The entry's picture at the left with its title and description beside it, its still below.
  fx->Skill_Img = &image({.ui = {.name = "Skill_Img", .parent = p.card, .anchor = {0, 1}, .position = {60, -140}, .size = {220, 220}},
                          .raycastTarget = false});
  fx->SkillTitle = &text({.ui = {.name = "SkillTitle", .parent = p.card, .anchor = {0, 1}, .position = {320, -150}, .size = {720, 80}},
                          .fontSize = 50,
                          .alignment = TextAnchor::MiddleLeft});
  fx->SkillDescription = &text({.ui = {.name = "SkillDescription", .parent = p.card, .anchor = {0, 1}, .position = {320, -240}, .size = {720, 110}},
                                .fontSize = 32,
                                .alignment = TextAnchor::UpperLeft});
  for (int i = 0; i < 5; ++i) {
    fx->skills.emplace_back(entries[i].sprite);
    fx->TitleTxt.emplace_back(entries[i].title);
    fx->DesTxt.emplace_back(entries[i].description);
    // A still in place of the entry's video.
    Image& video = image({.ui = {.name = "SkillVideo" + std::to_string(i), .parent = p.card, .anchor = {0.5f, 1}, .position = {0, -380}, .size = {560, 270}, .active = false},
                          .sprite = std::string(entries[i].sprite) + "Video",
                          .raycastTarget = false});
    fx->SkillVideos.emplace_back(&video.gameObject());
  }
  // Each closing control also tells the manager that the panel is gone, so the pop-ups may come.
  auto closes = [&](Button& b) { b.onClick.add(&gm, "HidePanelStatus", ObjRef(p.root)); };
  Button& claim = button({.ui = {.name = "claimBtn", .parent = p.card, .anchor = {0.5f, 0}, .position = {180, 40}, .size = {380, 110}},
                          .label = "Claim",
                          .color = kGo},
                         fx, "ClaimSkill");
  closes(claim);
  fx->claimBtn = &claim.gameObject();
  Button& ads = button({.ui = {.name = "adsBtn", .parent = p.card, .anchor = {0.5f, 0}, .position = {180, 40}, .size = {380, 110}},
                        .label = "Watch Video",
                        .color = kGo},
                       fx, "ShowInterstitial");
  closes(ads);
  fx->adsBtn = &ads.gameObject();
  Button& noThanks = button({.ui = {.name = "SkillNoThanksBtn", .parent = p.card, .anchor = {0.5f, 0}, .position = {-230, 40}, .size = {300, 110}},
                             .label = "No Thanks",
                             .color = kPlain},
                            fx, "NoThanksBtn");
  closes(noThanks);

  // With the player controls, so that the panels drawn over play cover it.
  GameObject* controls = gm.PlayerControlls.get();
  button({.ui = {.name = "SkillPanelBtn", .parent = controls ? controls : &ui, .anchor = {0, 1}, .position = {130, -140}, .size = {200, 90}},
          .label = "Skill",
          .fontSize = 30},
         &gm, "ShowPanelStatus", ObjRef(p.root));
}

}  // namespace

void buildPopups() {
  GameManager* gm = FindObjectOfType<GameManager>(true);
  auto canvases = Objects::FindByName("Canvas");
  if (!gm || canvases.empty()) {
    programmingError("popups: the play scene has no manager or no canvas");
    return;
  }
  assets::icon::registerAll();
  object({.name = "RemoteConfigurationSetting"}).AddComponent<game::RemoteConfigurationSetting>();
  skillPanel(*canvases.front(), *gm);
  inGamePopUp(*canvases.front(), *gm);
}

}  // namespace tarn::scenes
