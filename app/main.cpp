// tarnwick: the desktop window, or the headless runner with --headless --script FILE.
#include <iostream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/headless/headless.h"
#include "app/options.h"
#ifdef TARNWICK_HAS_DESKTOP
#include "app/desktop/desktop.h"
#endif

// Returns 2 when the options are wrong or the chosen mode cannot start, 0 after the help or
// version text, and otherwise the result of the desktop or headless run.
int main(int argc, char** argv) {
  using namespace tarn::app;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!parseOptions(args, options, error)) {
    std::cerr << "tarnwick: " << error << "\n";
    return 2;
  }
  // Done before the help test because the help text lists these folders.
  Folders folders = resolveFolders(options);
  if (options.help) {
    std::cout << helpText(folders);
    return 0;
  }
  if (options.version) {
    std::cout << "tarnwick " << TARNWICK_VERSION << "\n";
    return 0;
  }
  // parseOptions turns headless on whenever a script is given, so `--script FILE` alone goes past
  // this block.
  if (!options.headless || options.script.empty()) {
#ifdef TARNWICK_HAS_DESKTOP
    if (!options.headless) {
      // Tested before the Game is built, so a missing display ends with a message first.
      if (!tarn::desktop::displayNamed()) {
        std::cerr << tarn::desktop::needsDisplayMessage() << "\n";
        return 2;
      }
      Game game(options, folders);
      return tarn::desktop::runDesktop(game);
    }
#endif
    std::cerr << "tarnwick: the desktop window is not built in; play headless with "
                 "--headless --script FILE (see README)\n";
    return 2;
  }
  Game game(options, folders);
  return runHeadless(game);
}
