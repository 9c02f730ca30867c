#pragma once
// The one way the play scenes and the main menu reach the advert service. Callers find the one
// live MediationHandler by type, test that it still exists before each call, and learn of a
// reward only through the delegate they hand over.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/object.h"

namespace tarn::game {

/// State of the rewarded advert's loading; only `Loading` is ever tested.
enum class AdLoadingStatus : int32_t { NotLoaded = 0, Loading = 1, Loaded = 2, NoInventory = 3 };

/// The memory gate: adverts load and show only with `Ads`.
enum class AdType : int32_t { NoAds = 0, Ads = 1 };

/// Screen positions of the banner show operations (ignored: banners show nothing here).
enum class BannerPosition : int32_t { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };

/// Abstract advert interface component.
class MediationHandler : public Component {
  TARN_COMPONENT(MediationHandler, Component)
 public:
  /// The caller's grant operation, bound as its component and the operation's name. It may outlive
  /// the request; once the caller's component is gone a call does nothing.
  class RewardUserDelegate {
   public:
    RewardUserDelegate() = default;
    RewardUserDelegate(Component* target, std::string operation) : target_(target), operation_(std::move(operation)) {}
    /// Runs the grant operation when its component still exists.
    void operator()() const {
      if (Component* c = target_.get()) c->call(operation_);
    }
    /// True when the delegate names a grant operation (its component may have died since).
    explicit operator bool() const { return !target_.isNull() && !operation_.empty(); }
    Component* target() const { return target_.get(); }
    const std::string& operation() const { return operation_; }

   private:
    Ref<Component> target_;
    std::string operation_;
  };

  static void Bind(Binder<MediationHandler>& b) {
    b.op("hideSmallBanner", &MediationHandler::hideSmallBanner);
    b.op("hideMediumBanner", &MediationHandler::hideMediumBanner);
  }

  /// Class-wide status, written only by the implementation, kept across scene loads.
  static inline AdType adsStatus = AdType::NoAds;
  static inline AdLoadingStatus rAdStatus = AdLoadingStatus::NotLoaded;

  virtual bool IsRewardedAdReady() = 0;
  virtual bool IsMediumBannerReady() = 0;
  virtual bool IsSmallBannerReady() = 0;
  virtual bool IsSmallBanner2Ready() = 0;
  virtual bool IsInterstitialAdReady() = 0;
  virtual void LoadSmallBanner() = 0;
  virtual void LoadSmallBanner2() = 0;
  virtual void LoadMediumBanner() = 0;
  virtual void LoadInterstitial() = 0;
  virtual void LoadRewardedVideo() = 0;
  virtual void ShowInterstitial() = 0;
  virtual void ShowSmallBanner(BannerPosition pos) = 0;
  virtual void ShowSmallBanner2(BannerPosition pos) = 0;
  virtual void ShowMediumBanner(BannerPosition pos) = 0;
  virtual void HideSmallBannerEvent() = 0;
  virtual void HideSmallBanner2Event() = 0;
  virtual void HideMediumBannerEvent() = 0;
  virtual void ShowRewardedVideo(RewardUserDelegate _delegate) = 0;

  /// For UI bindings of the scenes.
  void hideSmallBanner() { HideSmallBannerEvent(); }
  void hideMediumBanner() { HideMediumBannerEvent(); }

 protected:
  MediationHandler() = default;
};

}  // namespace tarn::game
