// tarnwick: the desktop window, or the headless runner with --headless --script FILE.
#include <iostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/headless/headless.h"
#include "app/options.h"
#include "engine/core/log.h"
#include "scenes/build_list.h"
#ifdef TARNWICK_HAS_DESKTOP
#include "app/desktop/desktop.h"
#include "app/desktop/message_box.h"
#endif

int main(int argc, char** argv) {
  using namespace tarn::app;
  // Arguments and paths come from outside: printed escaped, like every log line.
  auto refuse = [](const std::string& why) {
    std::cerr << "tarnwick: " << tarn::escapeForLog(why) << "\n";
    return 2;
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseOptions(args, options, error)) return refuse(error);
  Folders folders = resolveFolders(options);
  if (options.help) {
    std::cout << helpText(folders);
    return 0;
  }
  if (options.version) {
    std::cout << "tarnwick " << TARNWICK_VERSION << "\n";
    return 0;
  }
  std::vector<std::string> scenes;
  for (const auto& s : tarn::scenes::buildList()) scenes.push_back(s.name);
  if (!checkInputs(options, folders, scenes, error)) return refuse(error);
  if (!Game::settingsFilesValid(options, error)) return refuse(error);
#ifdef TARNWICK_HAS_DESKTOP
  if (!options.headless && !tarn::desktop::displayOpens()) {
    std::cerr << tarn::desktop::needsDisplayMessage() << "\n";
    return 2;
  }
#endif
  // One game per data folder, taken before anything there is read or written.
  auto lock = Game::lockFolder(folders, error);
  if (!lock) {
    // A notice, so that a front end with a screen shows it too (one line, escaped by the log).
    tarn::Logger::instance().notice(tarn::LogLevel::Error, error);
#ifdef TARNWICK_HAS_DESKTOP
    if (!options.headless && !options.screenshotSeconds)
      tarn::desktop::showErrorBox("Tarnwick cannot start: " + tarn::escapeForLog(error) + ".");
#endif
    return 2;
  }
  auto finish = [](Game& game, int rc) {
    std::string line;
    if (!game.savedAtQuit(line)) {
      std::cerr << "tarnwick: " << tarn::escapeForLog(line) << "\n";
      if (rc == 0) rc = 1;
    }
    return rc;
  };
  if (!options.headless) {
#ifdef TARNWICK_HAS_DESKTOP
    Game game(options, folders);
    return finish(game, tarn::desktop::runDesktop(game));
#else
    return refuse("the desktop window is not built in; play headless with --headless --script FILE (see README)");
#endif
  }
  Game game(options, folders);
  return finish(game, runHeadless(game));
}
