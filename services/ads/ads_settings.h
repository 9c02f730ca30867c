#pragma once
// Behaviour of the simulated advertising SDK, read from a small JSON settings file or from
// `key=value` overrides on the command line. Keys, as the fields below: "startDelay",
// "adapters" ([{"name", "state" (0, 1, "ready", "not ready"), "description"}]), "loadLatency",
// "fill", "loadErrors", "showFailures", "rewardSeconds", "rewardType", "rewardAmount",
// "paidValueMicros", "currencyCode", "delivery" ("ticked" or "thread"). For example a file
// {"startDelay": 2, "fill": false}, or the overrides fill=false and loadErrors=["Network error."].
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ads_sdk.h"
#include "services/ads/delayed_delivery.h"

namespace tarn::ads {

/// Class name of the primary network's adapter in the default report.
inline constexpr std::string_view kDefaultPrimaryAdapter = "Tarn.Ads.Mediation.MobileAds";
/// Class name of the second network's adapter in the default report.
inline constexpr std::string_view kDefaultSecondAdapter = "Tarn.Ads.Mediation.Lanternfly.LanternflyMediationAdapter";

/// The simulated SDK's behaviour. Times are in seconds.
struct AdsSettings {
  /// Delay of the start-up report; negative: the report never comes.
  double startDelay = 1.0;
  /// The start-up report, in this order.
  std::vector<std::pair<std::string, AdapterStatus>> adapters = {
      {std::string(kDefaultPrimaryAdapter), {AdapterState::Ready, "Ready"}},
      {std::string(kDefaultSecondAdapter), {AdapterState::Ready, "Ready"}},
  };
  /// Delay between a load request and its outcome.
  double loadLatency = 1.0;
  /// Whether loads that are not told to fail bring an advert (otherwise a no-fill error).
  bool fill = true;
  /// The first loads fail with these messages, one each, in order.
  std::vector<std::string> loadErrors;
  /// The first shows fail with these messages, one each, in order.
  std::vector<std::string> showFailures;
  /// Length of an advert's countdown to the reward.
  double rewardSeconds = 5.0;
  /// The reward an advert grants.
  std::string rewardType = "Reward";
  int rewardAmount = 1;
  /// The paid event of each impression.
  int64_t paidValueMicros = 12500;
  std::string currencyCode = "USD";
  /// How delays are counted: by tick() or by a worker thread on the real clock.
  services::DeliveryMode delivery = services::DeliveryMode::Ticked;
};

/// Applies the keys of a JSON object text to `settings`; on error returns one line and leaves
/// `settings` as it was.
std::optional<std::string> applyAdsSettingsJson(std::string_view text, AdsSettings& settings);
/// Reads a settings file (see applyAdsSettingsJson).
std::optional<std::string> loadAdsSettingsFile(const std::filesystem::path& file, AdsSettings& settings);
/// Applies one `key=value` override (value as in the file; a bare word is taken as text).
std::optional<std::string> applyAdsOverride(std::string_view keyValue, AdsSettings& settings);

}  // namespace tarn::ads
