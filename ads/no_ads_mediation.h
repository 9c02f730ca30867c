#pragma once
// The advert interface with no advert service behind it: nothing is ever ready, nothing shows, and
// the delegate is never called, which is how the game behaves offline or without an advert.
#include "ads/mediation_handler.h"

namespace tarn::game {

/// Reports no advert ready and never grants a reward.
class NoAdsMediation : public MediationHandler {
  TARN_COMPONENT(NoAdsMediation, MediationHandler)
 public:
  bool IsRewardedAdReady() override { return false; }
  bool IsMediumBannerReady() override { return false; }
  bool IsSmallBannerReady() override { return false; }
  bool IsSmallBanner2Ready() override { return false; }
  bool IsInterstitialAdReady() override { return false; }
  void LoadSmallBanner() override {}
  void LoadSmallBanner2() override {}
  void LoadMediumBanner() override {}
  void LoadInterstitial() override {}
  void LoadRewardedVideo() override {}
  void ShowInterstitial() override {}
  void ShowSmallBanner(BannerPosition) override {}
  void ShowSmallBanner2(BannerPosition) override {}
  void ShowMediumBanner(BannerPosition) override {}
  void HideSmallBannerEvent() override {}
  void HideSmallBanner2Event() override {}
  void HideMediumBannerEvent() override {}
  /// Drops the delegate: no advert, no reward.
  void ShowRewardedVideo(RewardUserDelegate) override {}
};

}  // namespace tarn::game
