// tarnwick: the desktop window, or the headless runner with --headless --script FILE.
#include <iostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/headless/headless.h"
#include "app/options.h"
#include "engine/core/log.h"
#ifdef TARNWICK_HAS_DESKTOP
#include "app/desktop/desktop.h"
#include "app/desktop/message_box.h"
#endif

int main(int argc, char** argv) {
  using namespace tarn::app;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseOptions(args, options, error)) {
    std::cerr << "tarnwick: " << error << "\n";
    return 2;
  }
  Folders folders = resolveFolders(options);
  if (options.help) {
    std::cout << helpText(folders);
    return 0;
  }
  if (options.version) {
    std::cout << "tarnwick " << TARNWICK_VERSION << "\n";
    return 0;
  }
  // One game per data folder, taken before anything there is read or written.
  auto lock = Game::lockFolder(folders, error);
  if (!lock) {
    // A notice, so that a front end with a screen shows it too.
    tarn::Logger::instance().notice(tarn::LogLevel::Error, error);
#ifdef TARNWICK_HAS_DESKTOP
    if (!options.headless && !options.screenshotSeconds && tarn::desktop::displayNamed())
      tarn::desktop::showErrorBox("Tarnwick cannot start: " + error + ".");
#endif
    return 2;
  }
  auto finish = [](Game& game, int rc) {
    std::string line;
    if (!game.savedAtQuit(line)) {
      std::cerr << "tarnwick: " << line << "\n";
      if (rc == 0) rc = 1;
    }
    return rc;
  };
  if (!options.headless || options.script.empty()) {
#ifdef TARNWICK_HAS_DESKTOP
    if (!options.headless) {
      if (!tarn::desktop::displayNamed()) {
        std::cerr << tarn::desktop::needsDisplayMessage() << "\n";
        return 2;
      }
      Game game(options, folders);
      return finish(game, tarn::desktop::runDesktop(game));
    }
#endif
    std::cerr << "tarnwick: the desktop window is not built in; play headless with "
                 "--headless --script FILE (see README)\n";
    return 2;
  }
  Game game(options, folders);
  return finish(game, runHeadless(game));
}
