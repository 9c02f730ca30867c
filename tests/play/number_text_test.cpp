/*
 * Compares the text made from integers and floats with literal strings. Two tables run plain
 * values, signs and the edges of each format, and a failing row prints the number that caused it.
 * Infinities and NaN have no digits to round, so they are checked apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "play/number_text.h"

using tarn::game::FloatToText;
using tarn::game::IntToText;

// The smallest int32_t is here because its magnitude does not fit an int32_t, so a conversion that
// negates first would overflow.
TEST(NumberText, IntegersArePlainDecimalWithMinus) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},           {5, "5"},
               {-5, "-5"},         {1000000, "1000000"},
               {2147483647, "2147483647"}, {std::numeric_limits<int32_t>::min(), "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(IntToText(c.value), c.text) << c.value;
}

// Seven significant digits set both the rounding and the switch to an exponent: 9999999 prints in
// full, while 12345678 becomes 1.234568E+07. At the small end 0.0001 stays plain and 0.00001 turns
// into 1E-05. Negative zero loses its sign.
TEST(NumberText, FloatsUseTheGeneralFormatWithSevenDigits) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {75, "75"},
      {0, "0"},
      {-0.0f, "0"},
      {4.5f, "4.5"},
      {-4.5f, "-4.5"},
      {0.1f, "0.1"},            // not 0.100000001
      {1.0f / 3.0f, "0.3333333"},
      {137.9f, "137.9"},
      {1234567, "1234567"},
      {9999999, "9999999"},
      {12345678, "1.234568E+07"},
      {10000000, "1E+07"},
      {-10000000, "-1E+07"},
      {1e20f, "1E+20"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {1.5e-7f, "1.5E-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
}

TEST(NumberText, FloatsThatAreNotNumbers) {
  EXPECT_EQ(FloatToText(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(FloatToText(-std::numeric_limits<float>::infinity()), "-Infinity");
  EXPECT_EQ(FloatToText(std::nanf("")), "NaN");
}
