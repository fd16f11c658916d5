// The run-length decompressor of stored page images, into an output of the capacity the first
// two bytes give.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pages/PageFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int capacity = data[0] | (data[1] << 8);
  std::vector<char> out(size_t(capacity) + 1);
  int written = 0;
  DecompressData(reinterpret_cast<const char*>(data + 2), int(size - 2), out.data(), capacity, &written);
  return 0;
}
