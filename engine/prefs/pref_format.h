#pragma once
// On-disk layout of the preference store. Everything is little-endian:
//   "TARNPREF" | u32 version | u64 generation | u32 payload length | payload | u32 CRC-32
// The CRC covers every byte before it, so a flipped bit anywhere (header included) is caught.
// Payload: u32 entry count, then per entry: u8 type (1 int, 2 float) | u32 key length | key | u32 value.
// Floats are stored as their bit pattern so they read back bit for bit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

/// Every key of a store, sorted; floats keep their exact bits.
struct PrefSnapshot {
  std::map<std::string, int32_t, std::less<>> ints;
  std::map<std::string, float, std::less<>> floats;
};

namespace pref_format {

inline constexpr std::string_view kMagic = "TARNPREF";
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 8 + 4 + 8 + 4;
inline constexpr size_t kTrailerSize = 4;
inline constexpr uint8_t kTypeInt = 1;
inline constexpr uint8_t kTypeFloat = 2;

/// CRC-32 (the common reflected 0xEDB88320 polynomial).
uint32_t crc32(std::string_view bytes);

/// The payload bytes of a snapshot.
std::string encodePayload(const PrefSnapshot& snapshot);
/// A complete file around a payload (any payload: tests frame damaged ones on purpose).
std::string frame(std::string_view payload, uint64_t generation, uint32_t version = kVersion);
/// A complete file for a snapshot.
std::string encode(const PrefSnapshot& snapshot, uint64_t generation);

/// Result of reading a file: the snapshot, or why the bytes are not a valid store.
struct Decoded {
  std::optional<PrefSnapshot> snapshot;
  uint64_t generation = 0;
  std::string error;  // set when snapshot is empty
};
/// Checks everything (length, magic, version, checksum, entry structure) and never throws.
Decoded decode(std::string_view bytes);

}  // namespace pref_format
}  // namespace tarn
