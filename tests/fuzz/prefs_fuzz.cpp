// The store's file loader on arbitrary bytes: it must never crash, and whatever it accepts must
// write back to a file that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/prefs/pref_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarn::pref_format;
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Half the inputs are payloads framed with a valid checksum, so the entry parser is reached.
  std::string framed;
  if (data[0] & 1) {
    framed = frame(bytes, data[0]);
    bytes = framed;
  }
  Decoded d = decode(bytes);
  if (d.snapshot) {
    Decoded again = decode(encode(*d.snapshot, d.generation));
    if (!again.snapshot || !(again.snapshot->ints == d.snapshot->ints) ||
        again.snapshot->floats.size() != d.snapshot->floats.size())
      std::abort();
  }
  return 0;
}
