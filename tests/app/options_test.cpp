#include <gtest/gtest.h>

#include "app/options.h"

namespace tarn::app {
namespace {

TEST(Options, ParsesTheRunnerAndWindowOptions) {
  Options o;
  std::string err;
  ASSERT_TRUE(parseOptions({"--headless", "--script", "a.tws", "--data-dir", "/tmp/x", "--fps", "30", "--offline",
                            "--resolution", "800x600", "--screenshot", "2.5", "shot.png", "--memory-mb", "1024"},
                           o, err))
      << err;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "a.tws");
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.online, false);
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_DOUBLE_EQ(*o.screenshotSeconds, 2.5);
  EXPECT_EQ(o.screenshotFile, "shot.png");
  EXPECT_EQ(o.memoryMb, 1024);
}

TEST(Options, BadInputGetsAOneLineReason) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--fps", "0"}, "--fps takes a whole number"},
      {{"--fps"}, "--fps needs"},
      {{"--resolution", "big"}, "--resolution takes WIDTHxHEIGHT"},
      {{"--screenshot", "soon", "f.png"}, "--screenshot takes SECONDS FILE"},
      {{"--wat"}, "unknown option '--wat'"},
      {{"--data-dir", ""}, "--data-dir needs a folder, not an empty text"},
      {{"--script", ""}, "--script needs a script file, not an empty text"},
      {{"--headless"}, "--headless needs a script to play"},
      {{"--windowed", "--fullscreen"}, "cannot be used together"},
      {{"--remote-settings", "gopher://h/"}, "--remote-settings: 'gopher://h/' is neither"},
      {{"--remote-settings", "http://me:hunter2@h/"}, "--remote-settings: 'http://h/' carries a user name or password"},
  };
  for (auto& c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(parseOptions(c.args, o, err));
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

TEST(Options, DataDirHoldsEveryFolderAndXdgIsFollowedOtherwise) {
  Options o;
  o.dataDir = "/tmp/tw";
  auto f = resolveFolders(o);
  EXPECT_EQ(f.data, "/tmp/tw");
  EXPECT_EQ(f.cache, "/tmp/tw/cache");
  EXPECT_EQ(f.state, "/tmp/tw/state");
  setenv("XDG_DATA_HOME", "/x/data", 1);
  // The XDG rules accept absolute paths only, so this value is passed over and the cache falls
  // back to .cache/tarnwick.
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  auto g = resolveFolders(Options{});
  EXPECT_EQ(g.data, "/x/data/tarnwick");
  EXPECT_NE(g.cache.string().find(".cache/tarnwick"), std::string::npos);
  EXPECT_NE(helpText(g).find("/x/data/tarnwick"), std::string::npos);
  // The environment is shared by the whole process, so later tests would see these values.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace tarn::app
