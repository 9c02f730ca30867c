#include "play/special_effect.h"

#include "platform/log.h"

namespace tarn::game {

namespace {

/// The entry's element of a list, or nullptr (with a loud line) when the scene's list is short:
/// a short list is a mistake in the scene, and must not read past the end.
template <class T>
const T* entryOf(const std::vector<T>& list, int32_t entry, const char* listName) {
  if (entry >= 0 && size_t(entry) < list.size()) return &list[size_t(entry)];
  programmingError("SpecialEffect: " + std::string(listName) + " has no entry " + std::to_string(entry));
  return nullptr;
}

void setShown(const ObjRef& o, bool shown) {
  if (GameObject* g = o.get()) g->SetActive(shown);
}

}  // namespace

void SpecialEffect::Bind(Binder<SpecialEffect>& b) {
  b.op("NoThanksBtn", &SpecialEffect::NoThanksBtn);
  b.op("ClaimSkill", &SpecialEffect::ClaimSkill);
  b.op("ShowInterstitial", &SpecialEffect::ShowInterstitial);
  b.op("FireGun", &SpecialEffect::FireGun);
}

void SpecialEffect::OnEnable() {
  if (isMsgOffer) {
    setShown(claimBtn, offerCounter != 4);
    setShown(adsBtn, offerCounter == 4);
    curr_Skill = offerCounter;
    offerCounter = offerCounter + 1 > 4 ? 0 : offerCounter + 1;
  } else {
    if (RandomSkill) curr_Skill = std::uniform_int_distribution<int32_t>(0, 2)(random_);
    if (const std::string* b = entryOf(Btns, curr_Skill, "Btns"))
      if (Image* img = Btn_Img.get()) img->sprite = *b;
  }
  if (const std::string* s = entryOf(skills, curr_Skill, "skills"))
    if (Image* img = Skill_Img.get()) img->sprite = *s;
  if (const std::string* t = entryOf(TitleTxt, curr_Skill, "TitleTxt"))
    if (Text* label = SkillTitle.get()) label->text = *t;
  if (const std::string* d = entryOf(DesTxt, curr_Skill, "DesTxt"))
    if (Text* label = SkillDescription.get()) label->text = *d;
  for (const ObjRef& v : SkillVideos) setShown(v, false);
  if (const ObjRef* v = entryOf(SkillVideos, curr_Skill, "SkillVideos")) setShown(*v, true);
}

void SpecialEffect::NoThanksBtn() { gameObject().SetActive(false); }

void SpecialEffect::GrantReward() { gameObject().SetActive(false); }

}  // namespace tarn::game
