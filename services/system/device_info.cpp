/*
 * Finds the machine's memory size in MB and lets an override hide it. The constructor measures
 * once, trying the text of /proc/meminfo first and the sysinfo call second. Queries then choose
 * between the override and the stored measurement without reading the system again.
 */
#include "services/system/device_info.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tarn::sys {

std::optional<int> parseMemTotalMb(std::string_view meminfo) {
  std::size_t pos = 0;
  while (pos < meminfo.size()) {
    auto end = meminfo.find('\n', pos);
    std::string_view line = meminfo.substr(pos, end == std::string_view::npos ? end : end - pos);
    // Moves on before the line is examined, so the continue below cannot loop forever; a last line
    // without a newline ends the scan.
    pos = end == std::string_view::npos ? meminfo.size() : end + 1;
    if (!line.starts_with("MemTotal:")) continue;
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    unsigned long long kb = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
    if (ec != std::errc() || ptr == line.data()) return std::nullopt;
    std::string_view unit(ptr, static_cast<std::size_t>(line.data() + line.size() - ptr));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    if (unit != "kB") return std::nullopt;
    // Rounds down: 16384000 kB gives 16000 MB. The cap of 2^30 keeps the result within int.
    return static_cast<int>(std::min<unsigned long long>(kb / 1024, 1ull << 30));
  }
  return std::nullopt;
}

std::optional<int> readSystemMemoryMb() {
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (auto mb = parseMemTotalMb(text.str())) return mb;
  }
  struct sysinfo info {};
  if (::sysinfo(&info) == 0 && info.mem_unit > 0) {
    // totalram counts units of mem_unit bytes, so widen before multiplying to keep the product
    // from overflowing a 32-bit long.
    unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    return static_cast<int>(std::min<unsigned long long>(bytes >> 20, 1ull << 30));
  }
  return std::nullopt;
}

std::optional<int> parseMemoryMbOption(std::string_view text, std::string& error) {
  int mb = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
  // The end check refuses trailing text: "512MB" stops at the M and fails, as does "1.5".
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || mb < 1 ||
      mb > 1048576) {
    error = "--memory-mb needs a whole number of MB from 1 to 1048576, not '" + std::string(text) + "'";
    return std::nullopt;
  }
  return mb;
}

DeviceInfo::DeviceInfo(LogSink log, std::optional<int> memoryOverrideMb)
    : override_(memoryOverrideMb) {
  // With an override the failed reading is not reported, since it does not affect the answer;
  // measured_ stays 0.
  if (auto mb = readSystemMemoryMb()) measured_ = *mb;
  else if (!override_) emit(log, LogLevel::Warning, "System memory: cannot read the memory size; taking 0 MB");
}

int DeviceInfo::systemMemorySize() const { return override_ ? *override_ : measured_; }

}  // namespace tarn::sys
