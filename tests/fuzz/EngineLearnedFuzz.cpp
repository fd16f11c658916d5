// The engine's learned symbol and notehead pattern files: the first byte chooses the file the
// rest replaces (even: "fssOLD", odd: "nhOLD"); the other keeps its committed contents.
#include <cstddef>
#include <cstdint>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/muslref.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::ReplaceOneOfTwo("Learned", "fssOLD", "nhOLD", data, size)) return 0;
  environ_guard([] {
    edgefeat_init();
    return muslref_init();
  });
  muslref_tidyup();
  return 0;
}
