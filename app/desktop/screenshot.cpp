/*
 * Reads the drawn frame back from OpenGL and writes it as a PNG under a name built from local
 * time. A caller draws, calls readFramebuffer before the swap, asks nextScreenshotPath for a free
 * name and passes both to savePng. No state is kept between calls, and a GL context must be
 * current for the read.
 */
#include "app/desktop/screenshot.h"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <ctime>

namespace tarn::desktop {

Picture readFramebuffer(int width, int height) {
  Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  // GL's rows run bottom-up; pictures run top-down.
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  // With an odd height the middle row stays put: for 5 rows, 0 swaps with 4 and 1 with 3.
  for (int y = 0; y < height / 2; ++y) {
    auto* a = &p.rgba[std::size_t(y) * row];
    auto* b = &p.rgba[std::size_t(height - 1 - y) * row];
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  // The window is opaque whatever alpha the drawing left behind.
  for (std::size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

bool savePng(const Picture& picture, const std::filesystem::path& file, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0) {
    error = "nothing to save: the picture is empty";
    return false;
  }
  std::error_code ec;
  // A bare file name has no parent, so there is no folder to create; an existing folder leaves ec
  // clear.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "cannot create the folder " + file.parent_path().string() + ": " + ec.message();
    return false;
  }
  if (!stbi_write_png(file.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4)) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

std::string screenshotName(std::int64_t unixSeconds, int serial) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "tarnwick-%Y%m%d-%H%M%S", &tm);
  std::string name = buf;
  if (serial > 0) name += "-" + std::to_string(serial);
  return name + ".png";
}

std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder) {
  auto now = static_cast<std::int64_t>(std::time(nullptr));
  // Serial 0 gives the plain name, so a second shot saved in the same second gets "-1".
  for (int serial = 0;; ++serial) {
    auto p = folder / screenshotName(now, serial);
    std::error_code ec;
    // A failed lookup also counts as absent, which ends the loop.
    if (!std::filesystem::exists(p, ec)) return p;
  }
}

}  // namespace tarn::desktop
