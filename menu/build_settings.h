#pragma once
// Addresses fixed when the game is built (CMake cache variables TARNWICK_SUPPORT_ADDRESS,
// TARNWICK_STORE_PAGE_LINK and TARNWICK_RATE_US_LINK).
#include <string_view>

namespace tarn::game::build {

/// Where the feedback mail goes.
std::string_view SupportAddress();
/// The game's store page, sent along with the share text.
std::string_view StorePageLink();
/// The rating link the scenes give their rating panels.
std::string_view RateUsLink();

}  // namespace tarn::game::build
