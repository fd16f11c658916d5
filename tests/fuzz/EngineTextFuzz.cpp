// The engine's learned letter file "Learned/Text": its header read, then the whole file loaded.
#include <cstddef>
#include <cstdint>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/textlref.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzz::EngineFolder() / "Learned" / "Text";
  fuzz::WriteFile(file, data, size);
  environ_guard([] {
    errortag tag = textlref_init();
    return tag ? tag : textlref_setup();
  });
  textlref_tidyup();
  return 0;
}
