#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace tarn {
namespace {

TEST(LogText, ControlCharactersAndBrokenUtf8AreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Fetched value for 'someKey': plain", "Fetched value for 'someKey': plain"},
      {"tab\tstays", "tab\tstays"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"one\nerror: forged", "one\\x0aerror: forged"},
      {"over\rwrite", "over\\x0dwrite"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x90\x88", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x90\x88"},
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},       // U+009B, a control sequence introducer
      {"raw \x9b", "raw \\x9b"},                        // the same as one byte
      {"cut \xe2\x86", "cut \\xe2\\x86"},               // sequence cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.in), c.out) << c.out;
}

TEST(LogText, EveryLoggedLineIsOneLineOfText) {
  Logger::instance().setEcho(false);
  uint64_t from = Logger::instance().nextSeq();
  Debug::LogError("remote value \x1b]0;title\x07\nerror: forged");
  auto lines = Logger::instance().since(from);
  Logger::instance().setEcho(true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "remote value \\x1b]0;title\\x07\\x0aerror: forged");
}

}  // namespace
}  // namespace tarn
