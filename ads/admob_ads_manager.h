#pragma once
// The game's advert service: it wakes once, survives every scene load, decides the memory gate,
// starts the advertising SDK and serves rewarded adverts, handing each earned reward to the
// latest caller's delegate half a second later. Banners and interstitials show nothing.
#include <memory>
#include <string>

#include "ads/admob_id.h"
#include "ads/mediation_handler.h"
#include "platform/ads_sdk.h"

namespace tarn::game {

/// The one implementation of the advert interface.
class AdmobAdsManager : public MediationHandler {
  TARN_COMPONENT(AdmobAdsManager, MediationHandler)
 public:
  static void Bind(Binder<AdmobAdsManager>& b);

  /// The first manager to wake; a later copy destroys its own object.
  static inline Ref<AdmobAdsManager> Instance;
  /// The delegate of the latest show that passed its guards; kept for the rest of the run.
  static inline RewardUserDelegate NotifyReward;

  // Scene settings.
  bool enableTestAds = false;
  bool enableRewardedAds = false;
  AdmobId AndroidAdmob_ID;
  AdmobId IosAndroid_ID;
  AdmobId TestAdmob_ID;
  /// The identifier set in use, chosen at wake-up.
  AdmobId ADMOB_ID;

  /// Set once the primary network's adapter has reported ready.
  bool isAdmobInitialized = false;
  /// The rewarded advert held, if any.
  std::shared_ptr<ads::RewardedAd> rewardedAd;

  void Awake() override;
  void Start() override;

  // The interface, in its order.
  bool IsRewardedAdReady() override;
  bool IsMediumBannerReady() override { return false; }
  bool IsSmallBannerReady() override { return false; }
  bool IsSmallBanner2Ready() override { return false; }
  bool IsInterstitialAdReady() override { return false; }
  void LoadSmallBanner() override {}
  void LoadSmallBanner2() override {}
  void LoadMediumBanner() override {}
  void LoadInterstitial() override {}
  void LoadRewardedVideo() override;
  void ShowInterstitial() override {}
  void ShowSmallBanner(BannerPosition) override {}
  void ShowSmallBanner2(BannerPosition) override {}
  void ShowMediumBanner(BannerPosition) override {}
  void HideSmallBannerEvent() override {}
  void HideSmallBanner2Event() override {}
  void HideMediumBannerEvent() override {}
  void ShowRewardedVideo(RewardUserDelegate _delegate) override;

  /// Same as the start-up: starts the advertising SDK.
  void initAdmob();
  /// The same answer as IsRewardedAdReady.
  bool IsRewardedAdAvailable() { return IsRewardedAdReady(); }
  /// Destroys the held advert, then requests one for the unit `ID`.
  void LoadRewardedAd(const std::string& ID);
  /// Destroys the held advert, if any.
  void DestroyRewardedlAd();
  /// Shows a rewarded advert whose reward only writes a log line.
  void ShowRewardedAd();
  /// The reward of ShowRewardedAd: a log line.
  void GiveReward();

  /// Back to the state of a fresh run: no instance, no delegate, the class-wide statuses at their
  /// start values (each test starts a run of its own).
  static void ResetClassState();

 private:
  void Init();
  void OnInitialized(const ads::InitializationStatus& status);
  void MediationAdapterConsent(const std::string& AdapterClassname);
  ads::AdRequest CreateAdRequest() const { return {}; }
  void OnRewardedLoaded(std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError> error);
  void OnUserEarnedReward();
  void GrantReward();
  void ActionPerform();
  bool online() const;
};

}  // namespace tarn::game
