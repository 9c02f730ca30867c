// Writes the game's icon as a PNG at build time (for the desktop entry): icon_tool SIZE FILE.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/desktop/icon.h"
#include "app/desktop/screenshot.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: icon_tool SIZE FILE\n";
    return 2;
  }
  int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) {
    std::cerr << "icon_tool: SIZE must be 16..1024\n";
    return 2;
  }
  tarn::desktop::Picture p{size, size, tarn::desktop::drawIcon(size)};
  std::string error;
  if (!tarn::desktop::savePng(p, argv[2], error)) {
    std::cerr << "icon_tool: " << error << "\n";
    return 1;
  }
  return 0;
}
