#pragma once
// Stand-ins for the advert interface. Each answers every operation it does not care about as
// "not ready" and does nothing, so a test sees only what it counts or grants.
#include <type_traits>
#include <utility>

#include "ads/mediation_handler.h"

namespace tarn::test {

/// No advert ever ready, every load and show a no-op; the stand-ins below override what they use.
class QuietMediation : public game::MediationHandler {
  TARN_COMPONENT(QuietMediation, game::MediationHandler)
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
  void ShowSmallBanner(game::BannerPosition) override {}
  void ShowSmallBanner2(game::BannerPosition) override {}
  void ShowMediumBanner(game::BannerPosition) override {}
  void HideSmallBannerEvent() override {}
  void HideSmallBanner2Event() override {}
  void HideMediumBannerEvent() override {}
  /// Drops the delegate: no advert, no reward.
  void ShowRewardedVideo(RewardUserDelegate) override {}

 protected:
  QuietMediation() = default;
};

/// The game offline or without an advert: nothing is ever ready and no reward is ever granted.
class NoAdsMediation final : public QuietMediation {
  TARN_COMPONENT(NoAdsMediation, QuietMediation)
};

/// Shows every rewarded advert and grants it 0.5 s later, as the real service does; counts the
/// interstitial requests.
class GrantingMediation : public QuietMediation {
  TARN_COMPONENT(GrantingMediation, QuietMediation)
 public:
  static void Bind(Binder<GrantingMediation>& b) { b.op("Grant", &GrantingMediation::Grant); }
  bool IsRewardedAdReady() override { return true; }
  void ShowInterstitial() override { ++interstitials; }
  void ShowRewardedVideo(RewardUserDelegate d) override {
    ++shown;
    pending = std::move(d);
    Invoke("Grant", 0.5f);
  }
  void Grant() { pending(); }

  int shown = 0;
  int interstitials = 0;
  RewardUserDelegate pending;
};

/// Says whether a rewarded advert is ready as told, keeps the delegate of each show and calls it
/// only when the test grants it; counts the interstitial requests.
class RecordingMediation : public QuietMediation {
  TARN_COMPONENT(RecordingMediation, QuietMediation)
 public:
  bool IsRewardedAdReady() override {
    ++readyAsked;
    return ready;
  }
  void ShowInterstitial() override { ++interstitials; }
  void ShowRewardedVideo(RewardUserDelegate d) override {
    ++shown;
    pending = std::move(d);
  }

  bool ready = true;
  int readyAsked = 0;
  int shown = 0;
  int interstitials = 0;
  RewardUserDelegate pending;
};

static_assert(!std::is_abstract_v<NoAdsMediation>, "the stand-ins must implement every advert operation");

}  // namespace tarn::test
