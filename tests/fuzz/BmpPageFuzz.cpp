// BMP page images.
#include "fuzz/PageImageFuzz.h"

// Passes the whole input, even an empty one, on as ".bmp" data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadPageImage(data, size, ".bmp");
  return 0;
}
