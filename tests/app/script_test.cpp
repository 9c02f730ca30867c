#include <gtest/gtest.h>

#include <sstream>

#include "app/headless/script.h"
#include "engine/core/engine.h"

namespace tarn::headless {
namespace {

TEST(ScriptTokens, QuotedTextsKeepSpacesAndCommentsEndTheLine) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"wait 1.5", {"wait", "1.5"}},
      {"expect text Label \"Item Picked + Gold\"  # trailing", {"expect", "text", "Label", "Item Picked + Gold"}},
      {"   # only a comment", {}},
      {"call A B C \"a \\\"quoted\\\" #word\"", {"call", "A", "B", "C", "a \"quoted\" #word"}},
      {"", {}},
  };
  for (auto& c : cases) {
    std::vector<Token> toks;
    // tokenize returns an error, so a false result means success; the line itself is printed to
    // identify the failing case.
    ASSERT_FALSE(tokenize(c.line, toks)) << c.line;
    std::vector<std::string> words;
    for (auto& t : toks) words.push_back(t.text);
    EXPECT_EQ(words, c.words) << c.line;
  }
  std::vector<Token> toks;
  EXPECT_TRUE(tokenize("expect log \"never closed", toks));
}

TEST(ScriptValues, ArgumentsBecomeTheRightKind) {
  EXPECT_EQ(kindOf(parseValue({"true", false})), ArgKind::Bool);
  EXPECT_EQ(kindOf(parseValue({"42", false})), ArgKind::Int);
  EXPECT_EQ(kindOf(parseValue({"-4.5", false})), ArgKind::Float);
  // The second token field marks quoted text, which keeps 42 a string instead of an int.
  EXPECT_EQ(kindOf(parseValue({"42", true})), ArgKind::String);
  // Out-of-range numbers, nan and trailing letters are refused rather than clamped or cut short.
  EXPECT_FALSE(parseFloat("1e99"));
  EXPECT_FALSE(parseFloat("nan"));
  EXPECT_FALSE(parseInt("12abc"));
  EXPECT_FALSE(parseInt("99999999999"));
}

TEST(ScriptParse, ReportsTheFileAndLineOfAMalformedLine) {
  Logger::instance().setEcho(false);
  Engine engine;
  Runner r(engine, 1.0f / 60);
  addCoreCommands(r);
  std::ostringstream err;
  EXPECT_FALSE(r.parse("s.tws", "wait 1\n\nset int OnlyKey\n", err));
  EXPECT_EQ(err.str(), "s.tws:3: usage: set int KEY VALUE\n");
  std::ostringstream err2;
  EXPECT_TRUE(r.parse("s.tws", "wait 1\nexpect scene X\n", err2));
  Logger::instance().setEcho(true);
}

TEST(ScriptRun, WaitAdvancesGameTimeByWholeFixedSteps) {
  Logger::instance().setEcho(false);
  Engine engine;
  engine.setBuildList({{"S", [] {}}});
  engine.loadNow("S");
  Runner r(engine, 1.0f / 30);
  addCoreCommands(r);
  std::ostringstream out, err;
  ASSERT_TRUE(r.parse("s.tws", "wait 1\nframes 3\n", err));
  EXPECT_EQ(r.run(out, err), 0);
  // One second at 1/30 s per step is 30 frames, and the 3 explicit ones make 33; loading the scene
  // adds none.
  EXPECT_EQ(engine.frameCount(), 33);
  Logger::instance().setEcho(true);
}

TEST(ScriptRun, AWaitBeyondADayIsMalformedNotSkipped) {
  Logger::instance().setEcho(false);
  Engine engine;
  engine.setBuildList({{"S", [] {}}});
  engine.loadNow("S");
  Runner r(engine, 1.0f / 60);
  addCoreCommands(r);
  for (const char* bad : {"wait 1e20", "wait 86401", "wait -1", "wait 1e39"}) {
    std::ostringstream out, err;
    ASSERT_TRUE(r.parse("s.tws", bad, err));
    EXPECT_EQ(r.run(out, err), 2) << bad;
    EXPECT_NE(err.str().find("s.tws:1: SECONDS must be a number from 0 to 86400"), std::string::npos) << err.str();
  }
  EXPECT_EQ(engine.frameCount(), 0);
  Logger::instance().setEcho(true);
}

TEST(ScriptParse, OutsideTextInAnErrorLineIsEscaped) {
  Logger::instance().setEcho(false);
  Engine engine;
  Runner r(engine, 1.0f / 60);
  addCoreCommands(r);
  std::ostringstream err;
  EXPECT_FALSE(r.parse("s\x1b.tws", "dance\x1b[2J\r\n", err));
  EXPECT_EQ(err.str(), "s\\x1b.tws:1: unknown command 'dance\\x1b[2J'\n");
  Logger::instance().setEcho(true);
}

}  // namespace
}  // namespace tarn::headless

namespace tarn::headless {
namespace {

TEST(ScriptRun, TryPassesOverAFailedExpectationButNotAMalformedLine) {
  Logger::instance().setEcho(false);
  Engine engine;
  engine.setBuildList({{"S", [] {}}});
  engine.loadNow("S");
  Runner r(engine, 1.0f / 60);
  addCoreCommands(r);
  std::ostringstream out, err;
  ASSERT_TRUE(r.parse("s.tws", "try expect int Coins 5\nexpect int Coins 0\n", err));
  EXPECT_EQ(r.run(out, err), 0) << err.str();
  // The bad duration gets through parse and fails only at run, where try does not hide it and the
  // result is 2.
  ASSERT_TRUE(r.parse("s.tws", "try wait soon\n", err));
  EXPECT_EQ(r.run(out, err), 2);
  Logger::instance().setEcho(true);
}

}  // namespace
}  // namespace tarn::headless
