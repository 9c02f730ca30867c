#include "app/desktop/screenshot.h"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <ctime>

#include "engine/files/safe_file.h"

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
  // Encoded in memory, then written like every other file the game makes: a fresh private
  // temporary file renamed into place, so a link or a device at the name is never written through
  // and a full disk is an error rather than a silently short file.
  std::string png;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4)) {
    error = "cannot encode the picture as PNG";
    return false;
  }
  if (auto ec = files::replaceFile(file, png)) {
    error = "cannot write " + file.string() + ": " + ec.message();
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
  for (int serial = 0;; ++serial) {
    auto p = folder / screenshotName(now, serial);
    std::error_code ec;
    // A dangling link counts as taken, since it is never written through.
    if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return p;
  }
}

}  // namespace tarn::desktop
