#pragma once
// How the play scene writes numbers on its counters and texts.
#include <cstdint>
#include <string>

namespace tarn::game {

/// Plain decimal, a leading minus when negative, no grouping: -5, 0, 120.
std::string IntToText(int32_t value);

/// The general format with at most 7 significant digits, no grouping, '.' as the separator:
/// 3, 4.5, 0, 0.0001, 1E-05, 1E+07. A negative zero prints 0.
std::string FloatToText(float value);

}  // namespace tarn::game
