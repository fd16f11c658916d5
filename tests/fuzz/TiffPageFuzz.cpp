// TIFF page images.
#include "fuzz/PageImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The extension becomes part of the file name, here page.tif.
  fuzz::LoadPageImage(data, size, ".tif");
  return 0;
}
