/*
 * Turns three build definitions into functions, so callers need no macros, and a build lacking one
 * stops at its #error. The macros must expand to string literals, so the returned views stay valid
 * for the whole run.
 */
#include "menu/build_settings.h"

#ifndef TARNWICK_SUPPORT_ADDRESS
#error "TARNWICK_SUPPORT_ADDRESS is set by menu/CMakeLists.txt"
#endif
#ifndef TARNWICK_STORE_PAGE_LINK
#error "TARNWICK_STORE_PAGE_LINK is set by menu/CMakeLists.txt"
#endif
#ifndef TARNWICK_RATE_US_LINK
#error "TARNWICK_RATE_US_LINK is set by menu/CMakeLists.txt"
#endif

namespace tarn::game::build {

std::string_view SupportAddress() { return TARNWICK_SUPPORT_ADDRESS; }
std::string_view StorePageLink() { return TARNWICK_STORE_PAGE_LINK; }
std::string_view RateUsLink() { return TARNWICK_RATE_US_LINK; }

}  // namespace tarn::game::build
