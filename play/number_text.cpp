#include "play/number_text.h"

#include <cmath>
#include <cstdio>

namespace tarn::game {

std::string IntToText(int32_t value) { return std::to_string(value); }

std::string FloatToText(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // also -0
  // %G picks the exponent form below 1E-04 and from 1E+07 (7 digits) up, drops trailing zeros
  // and writes the exponent with a sign and at least two digits, as the counters want.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", double(value));
  return buf;
}

}  // namespace tarn::game
