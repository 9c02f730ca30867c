#pragma once
// The skill panel: each time its object is shown it picks one entry of its lists (picture,
// title, description, video) from a rotation shared by the whole run, at random, or as the scene
// fixed it, and offers its buttons.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace tarn::game {

class SpecialEffect : public Component {
  TARN_COMPONENT(SpecialEffect, Component)
 public:
  static void Bind(Binder<SpecialEffect>& b);

  /// The next entry of the rotation, 0 to 4, shared by every rotation panel of the run.
  static inline int32_t offerCounter = 4;

  // --- set with the scene
  /// Rotation mode: the entry comes from `offerCounter`.
  bool isMsgOffer = false;
  /// Random mode (when not in rotation mode): an entry from 0 to 2.
  bool RandomSkill = true;
  /// The entry shown; the scene sets it for the fixed mode.
  int32_t curr_Skill = 0;
  Ref<Image> Skill_Img;
  Ref<Image> Btn_Img;
  Ref<Text> SkillTitle;
  Ref<Text> SkillDescription;
  std::vector<std::string> skills;
  std::vector<std::string> Btns;
  std::vector<std::string> TitleTxt;
  std::vector<std::string> DesTxt;
  std::vector<ObjRef> SkillVideos;
  ObjRef claimBtn;
  ObjRef adsBtn;

  /// Picks and shows the entry.
  void OnEnable() override;

  /// Hides the panel.
  void NoThanksBtn();
  /// What the panel's buttons lead to comes with the scene; these do nothing.
  void ClaimSkill() {}
  void ShowInterstitial() {}
  void FireGun() {}

 private:
  void GrantReward();

  std::mt19937 random_{std::random_device{}()};
};

}  // namespace tarn::game
