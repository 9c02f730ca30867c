#include "app/headless/headless.h"

#include <iostream>

#include "app/headless/app_commands.h"
#include "app/headless/dig_commands.h"
#include "app/headless/kit_commands.h"
#include "app/headless/script.h"
#include "engine/core/log.h"
#include "engine/files/safe_file.h"

namespace tarn::app {

int runHeadless(Game& game) {
  const Options& o = game.options();
  std::string text;
  if (auto ec = files::readFile(o.script, files::kScriptLimit, text)) {
    std::cerr << escapeForLog(o.script + ":0: " + files::readErrorText(o.script, ec, files::kScriptLimit)) << "\n";
    return 2;
  }
  headless::Runner runner(game.engine(), 1.0f / float(o.fps));
  headless::addCoreCommands(runner);
  addAppCommands(runner, game);
  headless::addKitCommands(runner);
  headless::addDigCommands(runner);
  if (!runner.parse(o.script, text, std::cerr)) return 2;
  std::string error;
  if (!game.start(error)) {
    // Not the script's fault: a settings file or a scene named on the command line.
    std::cerr << "tarnwick: " << escapeForLog(error) << "\n";
    return 2;
  }
  int rc = runner.run(std::cout, std::cerr);
  if (!game.engine().hasQuit()) game.engine().quitNow();
  return rc;
}

}  // namespace tarn::app
