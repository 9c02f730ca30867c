/*
 * Takes a rewarded advert from SDK start-up to the payout. Start initialises the SDK; a ready
 * primary adapter sets isAdmobInitialized and, if the scene enables it, triggers the first load.
 * The loaded advert gets its event handlers, and closing it asks for the next one. A show stores
 * the caller's delegate, and an earned reward travels through OnUserEarnedReward and GrantReward
 * to ActionPerform, which runs it. Awake has to come first, because it picks the adsStatus and
 * ADMOB_ID that the later steps read.
 */
#include "ads/admob_ads_manager.h"

#include "platform/log.h"
#include "platform/services.h"
#include "platform/system.h"

namespace tarn::game {

namespace {
// Looked up afresh for each use and possibly null, so callers test it before using it.
ads::AdsSdk* sdk() { return Services::get<ads::AdsSdk>(); }
}  // namespace

// GrantReward and ShowRewardedAd name their operations by string, so "ActionPerform" and
// "GiveReward" must match the names bound here.
void AdmobAdsManager::Bind(Binder<AdmobAdsManager>& b) {
  b.op("initAdmob", &AdmobAdsManager::initAdmob);
  b.op("LoadRewardedVideo", &AdmobAdsManager::LoadRewardedVideo);
  b.op("LoadRewardedAd", &AdmobAdsManager::LoadRewardedAd);
  b.op("DestroyRewardedlAd", &AdmobAdsManager::DestroyRewardedlAd);
  b.op("ShowRewardedAd", &AdmobAdsManager::ShowRewardedAd);
  b.op("GiveReward", &AdmobAdsManager::GiveReward);
  // Reached only by the delayed call of the reward hand-off.
  b.op("ActionPerform", &AdmobAdsManager::ActionPerform);
}

// Per-object members such as rewardedAd are untouched; the next Awake sets adsStatus again from
// the memory size.
void AdmobAdsManager::ResetClassState() {
  Instance.reset();
  NotifyReward = {};
  adsStatus = AdType::NoAds;
  rAdStatus = AdLoadingStatus::NotLoaded;
}

void AdmobAdsManager::Awake() {
  SystemInfo* device = Services::get<SystemInfo>();
  if (device) device->setSleepTimeout(SleepTimeout::NeverSleep);

  // Instance is a Ref, so a first manager that has since died reads as null and the newcomer takes
  // its place.
  if (AdmobAdsManager* first = Instance.get(); first && first != this) {
    Objects::Destroy(&gameObject());
  } else {
    Instance = this;
    Objects::DontDestroyOnLoad(&gameObject());
  }

  // Without a device service the memory is unknown, which counts as too little.
  int memoryMb = device ? device->systemMemorySize() : 0;
  if (memoryMb <= 1024) {
    Debug::Log("VX >> System Memory is less than or equal to 1024, Not Showing Ads");
  } else {
    Debug::Log("VX >> System Memory is greater than 1024, Showing Ads");
  }
  // The limit itself fails: 1024 MB gives NoAds, 1025 MB gives Ads. LoadRewardedVideo and
  // ShowRewardedVideo both return early on NoAds.
  adsStatus = memoryMb > 1024 ? AdType::Ads : AdType::NoAds;
  ADMOB_ID = enableTestAds ? TestAdmob_ID : AndroidAdmob_ID;
}

void AdmobAdsManager::Start() { Init(); }

void AdmobAdsManager::initAdmob() { Init(); }

void AdmobAdsManager::Init() {
  ads::AdsSdk* s = sdk();
  if (!s) return;
  // The report may come after this manager is gone (a copy destroyed at wake-up): then it is dropped.
  s->initialize([self = Ref<AdmobAdsManager>(this)](const ads::InitializationStatus& status) {
    if (AdmobAdsManager* m = self.get()) m->OnInitialized(status);
  });
}

void AdmobAdsManager::OnInitialized(const ads::InitializationStatus& status) {
  Debug::Log("VX >> Admob:Initialized");
  // A ready adapter is passed on by its class name; one that is not ready is just logged, so an
  // unready primary adapter leaves LoadRewardedVideo and ShowRewardedVideo switched off.
  for (const auto& [className, adapter] : status.adapters) {
    if (adapter.state == ads::AdapterState::NotReady) {
      Debug::Log("VX >> Adapter: " + adapter.description + " not ready.Name=" + className);
    } else if (adapter.state == ads::AdapterState::Ready) {
      Debug::Log("VX >> Adapter: " + className + " is initialized.");
      MediationAdapterConsent(className);
    }
  }
}

// Recognises a network by a keyword inside the adapter's class name. The two tests are
// independent, so a name holding both keywords would run both branches.
void AdmobAdsManager::MediationAdapterConsent(const std::string& AdapterClassname) {
  if (AdapterClassname.find(ads::kPrimaryAdapterKeyword) != std::string::npos) {
    Debug::Log("VX >> Admob consent is send");
    // Set before the load, since LoadRewardedVideo returns at once while the flag is false.
    isAdmobInitialized = true;
    if (enableRewardedAds) LoadRewardedVideo();
  }
  if (AdapterClassname.find(ads::kSecondNetworkKeyword) != std::string::npos) {
    if (ads::AdsSdk* s = sdk()) s->setSecondNetworkMetaData("gdpr.consent", true);
    Debug::Log("VX >> " + std::string(ads::kSecondNetworkName) + " consent is send");
  }
}

// A missing network service counts as offline, which blocks LoadRewardedVideo and
// ShowRewardedVideo.
bool AdmobAdsManager::online() const {
  Network* net = Services::get<Network>();
  if (!net) return false;
  Reachability r = net->internetReachability();
  return r == Reachability::ViaCarrierData || r == Reachability::ViaLocalAreaNetwork;
}

bool AdmobAdsManager::IsRewardedAdReady() { return rewardedAd && rewardedAd->canShowAd(); }

void AdmobAdsManager::LoadRewardedVideo() {
  if (!isAdmobInitialized) return;
  if (IsRewardedAdReady()) return;
  if (rAdStatus == AdLoadingStatus::Loading) return;
  if (adsStatus != AdType::Ads) return;
  if (!online()) return;
  Debug::Log("VX >> Admob:rad:LoadRequest");
  // Marked before the request, so an answer delivered during the call is not overwritten with
  // Loading. The mark also turns away repeated calls while a request is pending.
  rAdStatus = AdLoadingStatus::Loading;
  LoadRewardedAd(ADMOB_ID.ADMOB_REWARDED_AD_ID);
}

// Goes to the SDK without the guards of LoadRewardedVideo and leaves rAdStatus to the answer.
void AdmobAdsManager::LoadRewardedAd(const std::string& ID) {
  if (rewardedAd) DestroyRewardedlAd();
  ads::AdsSdk* s = sdk();
  if (!s) return;
  s->loadRewarded(ID, CreateAdRequest(),
                  [self = Ref<AdmobAdsManager>(this)](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError> error) {
                    if (AdmobAdsManager* m = self.get()) m->OnRewardedLoaded(std::move(ad), std::move(error));
                  });
}

void AdmobAdsManager::DestroyRewardedlAd() {
  if (!rewardedAd) return;
  Debug::Log("VX >> Admob: Rewarded Ad Destroyed.");
  rewardedAd->destroy();
  rewardedAd.reset();
}

void AdmobAdsManager::OnRewardedLoaded(std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::AdError> error) {
  // Both failures end in NoInventory rather than Loading, so a later LoadRewardedVideo may try
  // again.
  if (error) {
    rAdStatus = AdLoadingStatus::NoInventory;
    Debug::Log("VX >> Admob: Rewarded Ad failed to load with error: " + error->message);
    return;
  }
  if (!ad) {
    rAdStatus = AdLoadingStatus::NoInventory;
    Debug::Log("VX >> Admob: Rewarded Ad failed to load.");
    return;
  }
  Debug::Log("VX >> Admob: Rewarded Ad loaded.");
  rAdStatus = AdLoadingStatus::Loaded;
  rewardedAd = std::move(ad);

  // The handlers test this handle even where they change just rAdStatus, which is class-wide and
  // outlives the manager.
  Ref<AdmobAdsManager> self(this);
  ads::RewardedAdEvents events;
  events.opened = [self] {
    if (!self.get()) return;
    rAdStatus = AdLoadingStatus::NotLoaded;
    Debug::Log("VX >> Admob: Rewarded Ad opening.");
  };
  events.closed = [self] {
    AdmobAdsManager* m = self.get();
    if (!m) return;
    rAdStatus = AdLoadingStatus::NotLoaded;
    Debug::Log("VX >> Admob: Rewarded Ad closed.");
    // Fetches the next advert, provided the one just shown no longer reports that it can be shown.
    m->LoadRewardedVideo();
  };
  events.impression = [self] {
    if (!self.get()) return;
    rAdStatus = AdLoadingStatus::NotLoaded;
    Debug::Log("VX >> Admob: Rewarded Ad recorded an impression.");
  };
  events.clicked = [self] {
    if (!self.get()) return;
    Debug::Log("VX >> Admob: Rewarded Ad recorded a click.");
  };
  events.failedToShow = [self](const ads::AdError& e) {
    if (!self.get()) return;
    Debug::Log("VX >> Admob: Rewarded Ad failed to show with error: " + e.message);
  };
  events.paid = [self](const ads::AdValue& v) {
    if (!self.get()) return;
    Debug::Log("Rewarded ad received a paid event. (currency: " + v.currencyCode + ", value: " +
               std::to_string(v.valueMicros));
  };
  rewardedAd->setEvents(std::move(events));
}

void AdmobAdsManager::ShowRewardedVideo(RewardUserDelegate _delegate) {
  if (!isAdmobInitialized) return;
  if (adsStatus != AdType::Ads) return;
  if (!online()) return;
  Debug::Log("VX >> Admob:rad:ShowCall");
  // Stored before the readiness test, so a call that finds no advert still replaces the earlier
  // delegate; a call stopped by a guard above leaves it alone.
  NotifyReward = std::move(_delegate);
  if (IsRewardedAdReady()) {
    Debug::Log("VX >> Admob: Rewarded Ad WillDisplay.");
    // One show earns one reward: an SDK that reports the reward twice still grants once.
    auto earned = std::make_shared<bool>(false);
    // The flag sits behind a shared pointer so that copies of this callback see one value.
    rewardedAd->show([self = Ref<AdmobAdsManager>(this), earned](const ads::Reward&) {
      if (*earned) return;
      *earned = true;
      if (AdmobAdsManager* m = self.get()) m->OnUserEarnedReward();
    });
  } else {
    Debug::Log("VX >> Admob: Rewarded Ad No Inventory.");
  }
}

void AdmobAdsManager::OnUserEarnedReward() {
  Debug::Log("VX >> give reward to user after watching Rewarded Ad");
  GrantReward();
}

void AdmobAdsManager::GrantReward() { Invoke("ActionPerform", 0.5f); }

void AdmobAdsManager::ActionPerform() {
  // The delegate is read when the delay ends, not when the reward is earned.
  if (NotifyReward) NotifyReward();
}

// Its reward takes the same path as any caller's: ActionPerform ends up calling GiveReward by
// name.
void AdmobAdsManager::ShowRewardedAd() { ShowRewardedVideo(RewardUserDelegate(this, "GiveReward")); }

void AdmobAdsManager::GiveReward() { Debug::Log("VX >> Admob: Rewarded Ad granted a reward: "); }

}  // namespace tarn::game
