#include "ads/mediation_handler.h"
#include "ads/no_ads_mediation.h"

// The interface is header-only; this unit gives the library its object file and checks that the
// null implementation stays complete.
namespace tarn::game {
static_assert(!std::is_abstract_v<NoAdsMediation>, "NoAdsMediation must implement every operation");
}  // namespace tarn::game
