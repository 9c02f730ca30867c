#pragma once
// Pictures of the window: read back from the framebuffer, saved as PNG.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn::desktop {

/// RGBA pixels, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

/// Reads the current framebuffer (the back buffer after drawing, before the swap).
Picture readFramebuffer(int width, int height);

/// Writes a PNG, creating the parent folder; false with a one-line message on failure.
bool savePng(const Picture& picture, const std::filesystem::path& file, std::string& error);

/// "tarnwick-YYYYMMDD-HHMMSS.png" for the given local time; `serial` > 0 appends "-N" so two
/// shots within a second do not overwrite each other.
std::string screenshotName(std::int64_t unixSeconds, int serial = 0);

/// A name in `folder` that does not exist yet, for a shot taken now.
std::filesystem::path nextScreenshotPath(const std::filesystem::path& folder);

}  // namespace tarn::desktop
