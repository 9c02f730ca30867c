// The headless script parser on arbitrary text: a line is accepted or gets a FILE:LINE reason,
// never a crash.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/headless/script.h"
#include "engine/core/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarn;
  static bool quiet = (Logger::instance().setEcho(false), true);
  (void)quiet;
  Engine engine;
  headless::Runner runner(engine, 1.0f / 60);
  headless::addCoreCommands(runner);
  std::ostringstream err;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!runner.parse("fuzz.tws", text, err) && err.str().rfind("fuzz.tws:", 0) != 0) std::abort();
  return 0;
}
