#pragma once
// The advert-unit identifiers of one network account, filled by the scene. The game reads only
// the rewarded unit; the others are kept so the scene's data stays complete.
#include <string>

namespace tarn::game {

/// The application's identifier at the advertising network and one identifier per advert unit.
struct AdmobId {
  std::string ADMOB_APP_ID;
  std::string ADMOB_BANNER_AD_ID;
  std::string ADMOB_BANNER2_AD_ID;
  std::string ADMOB_MEDIUMBANNER_AD_ID;
  std::string ADMOB_INTERTITIAL_AD_ID;
  std::string ADMOB_REWARDED_AD_ID;
  std::string ADMOB_AppOpen_AD_ID;
};

}  // namespace tarn::game
