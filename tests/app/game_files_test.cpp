// The game's start-up on its data folder: one game per folder, and what the player is told when
// the progress cannot be read or saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/game.h"
#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"

namespace tarn::app {
namespace {

namespace fs = std::filesystem;

struct GameFiles : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("tarn-game-files-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(std::random_device{}()));
  Options options;
  void SetUp() override {
    fs::create_directories(dir);
    options.dataDir = dir;
    options.headless = true;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST_F(GameFiles, ASecondGameOnTheFolderIsRefusedAndNamesIt) {
  const Folders folders = resolveFolders(options);
  std::string error;
  auto first = Game::lockFolder(folders, error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(Game::lockFolder(folders, error));
  EXPECT_EQ(error, "the progress folder \"" + dir.string() + "\" is in use by another copy of the game");
  first.reset();
  EXPECT_TRUE(Game::lockFolder(folders, error)) << error;

  std::ofstream(dir / "file") << "x";
  options.dataDir = dir / "file";
  EXPECT_FALSE(Game::lockFolder(resolveFolders(options), error));
  EXPECT_NE(error.find("cannot use the progress folder"), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST_F(GameFiles, UnreadableProgressIsANoticeAndTheQuitSaysItWasNotSaved) {
  ASSERT_EQ(::mkfifo((dir / "prefs.bin").c_str(), 0600), 0);
  const uint64_t from = Logger::instance().nextSeq();
  Game game(options, resolveFolders(options));
  game.engine().prefs().setInt("DigCoins", 5);
  int notices = 0;
  for (const LogLine& line : Logger::instance().since(from)) {
    if (line.text.find("prefs.bin") == std::string::npos) continue;
    EXPECT_TRUE(line.notice) << line.text;
    notices += line.notice;
    EXPECT_NE(line.text.find("cannot be read (not a regular file), so it is left as it is"), std::string::npos)
        << line.text;
  }
  EXPECT_EQ(notices, 1);
  std::string line;
  EXPECT_FALSE(game.savedAtQuit(line));
  EXPECT_NE(line.find("was not saved"), std::string::npos) << line;
  EXPECT_EQ(fs::symlink_status(dir / "prefs.bin").type(), fs::file_type::fifo);
}

TEST_F(GameFiles, AGoodQuitSavesEverything) {
  {
    Game game(options, resolveFolders(options));
    game.engine().prefs().setInt("DigCoins", 5);
    std::string line;
    EXPECT_TRUE(game.savedAtQuit(line)) << line;
  }
  Game again(options, resolveFolders(options));
  EXPECT_EQ(again.engine().prefs().getInt("DigCoins"), 5);
}

}  // namespace
}  // namespace tarn::app
