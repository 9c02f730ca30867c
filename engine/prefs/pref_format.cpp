/*
 * Turns a preference snapshot into bytes and back. encode builds the payload, an entry count
 * followed by the entries, and frame puts magic, version, generation and length before it and a
 * CRC-32 after it. decode checks the frame from the outside in, then reads the entries through
 * Reader, and hands out a snapshot only if everything fits.
 */
#include "engine/prefs/pref_format.h"

#include <array>
#include <bit>
#include <cstring>

namespace tarn::pref_format {
namespace {

// Entry i is the CRC remainder of byte i after eight single-bit steps, so crc32 can take a whole
// byte per lookup.
constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// Writes the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// Reader::u32 must mirror this.
void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
void putU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// Bounds-checked reader over untrusted bytes.
class Reader {
public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Can't wrap below zero, because pos_ only advances after a length check. A failed read leaves
  // pos_ where it was.
  size_t remaining() const { return bytes_.size() - pos_; }
  bool u8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }
  bool u32(uint32_t& v) {
    if (remaining() < 4) return false;
    v = 0;
    // The cast to uint8_t comes first; a negative char would otherwise spread its sign over the
    // higher bytes.
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(uint64_t& v) {
    if (remaining() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return true;
  }
  // The view points into the input and copies nothing, so it is valid only as long as those bytes
  // are.
  bool bytes(size_t n, std::string_view& v) {
    if (remaining() < n) return false;
    v = bytes_.substr(pos_, n);
    pos_ += n;
    return true;
  }

private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

Decoded fail(std::string message) {
  Decoded d;
  d.error = std::move(message);
  return d;
}

// Both value types take four bytes, so an entry is 9 bytes plus its key: "gold" takes 13.
void putEntry(std::string& out, uint8_t type, std::string_view key, uint32_t value) {
  out.push_back(static_cast<char>(type));
  putU32(out, static_cast<uint32_t>(key.size()));
  out.append(key);
  putU32(out, value);
}

}  // namespace

uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<uint8_t>(ch)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string encodePayload(const PrefSnapshot& snapshot) {
  std::string out;
  putU32(out, static_cast<uint32_t>(snapshot.ints.size() + snapshot.floats.size()));
  for (const auto& [key, value] : snapshot.ints) putEntry(out, kTypeInt, key, static_cast<uint32_t>(value));
  // bit_cast stores the float's exact bits, so nothing is lost to rounding or text.
  for (const auto& [key, value] : snapshot.floats) putEntry(out, kTypeFloat, key, std::bit_cast<uint32_t>(value));
  return out;
}

std::string frame(std::string_view payload, uint64_t generation, uint32_t version) {
  std::string out;
  out.reserve(kHeaderSize + payload.size() + kTrailerSize);
  out.append(kMagic);
  putU32(out, version);
  putU64(out, generation);
  putU32(out, static_cast<uint32_t>(payload.size()));
  out.append(payload);
  // The checksum is computed before its own bytes are appended, so it covers the header and the
  // payload but not itself.
  putU32(out, crc32(out));
  return out;
}

std::string encode(const PrefSnapshot& snapshot, uint64_t generation) {
  return frame(encodePayload(snapshot), generation);
}

Decoded decode(std::string_view bytes) {
  if (bytes.empty()) return fail("the file is empty");
  // With this minimum size, the header and trailer reads below can ignore their results, and the
  // subtraction for `actual` can't wrap.
  if (bytes.size() < kHeaderSize + kTrailerSize)
    return fail("the file is too short for a header (" + std::to_string(bytes.size()) + " bytes)");
  Reader header(bytes);
  std::string_view magic;
  uint32_t version = 0;
  uint64_t generation = 0;
  uint32_t length = 0;
  header.bytes(kMagic.size(), magic);
  header.u32(version);
  header.u64(generation);
  header.u32(length);
  if (magic != kMagic) return fail("it is not a progress file (wrong magic bytes)");
  if (version != kVersion) return fail("unsupported format version " + std::to_string(version));
  const size_t actual = bytes.size() - kHeaderSize - kTrailerSize;
  if (length != actual)
    return fail("the header announces " + std::to_string(length) + " bytes of data but the file holds " +
                std::to_string(actual));
  Reader trailer(bytes.substr(bytes.size() - kTrailerSize));
  uint32_t stored = 0;
  trailer.u32(stored);
  if (stored != crc32(bytes.substr(0, bytes.size() - kTrailerSize))) return fail("checksum mismatch");

  // The checksum matched, so what follows only fails for a file written by something else.
  Reader payload(bytes.substr(kHeaderSize, length));
  uint32_t count = 0;
  if (!payload.u32(count)) return fail("the entry count is missing");
  PrefSnapshot snapshot;
  // `count` is only a claim from the file, so nothing is reserved from it; a count that is too
  // high fails at the first entry that isn't there.
  for (uint32_t i = 0; i < count; ++i) {
    const std::string where = "entry " + std::to_string(i) + ": ";
    uint8_t type = 0;
    uint32_t keyLength = 0;
    std::string_view key;
    uint32_t value = 0;
    if (!payload.u8(type) || !payload.u32(keyLength))
      return fail(where + "runs past the end of the data (" + std::to_string(count) + " entries announced)");
    if (type != kTypeInt && type != kTypeFloat) return fail(where + "unknown value type " + std::to_string(type));
    // The key length is compared with the bytes left before a string is made, so a huge value
    // allocates nothing.
    if (!payload.bytes(keyLength, key) || !payload.u32(value))
      return fail(where + "key length " + std::to_string(keyLength) + " runs past the end of the data");
    // Ints and floats are separate maps, so a key may appear once in each; only a repeat within
    // one type is refused.
    const bool fresh = type == kTypeInt
                           ? snapshot.ints.emplace(std::string(key), static_cast<int32_t>(value)).second
                           : snapshot.floats.emplace(std::string(key), std::bit_cast<float>(value)).second;
    if (!fresh) return fail(where + "the same key appears twice");
  }
  if (payload.remaining() != 0)
    return fail(std::to_string(payload.remaining()) + " unexpected bytes after the last entry");
  Decoded d;
  d.snapshot = std::move(snapshot);
  d.generation = generation;
  return d;
}

}  // namespace tarn::pref_format
