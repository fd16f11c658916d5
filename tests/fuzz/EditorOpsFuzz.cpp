// Fuzz target: random sequences of score edits (tests/fuzz/EditorOps.h); a step after which the
// editor's tables are out of step aborts with what is wrong, and the sanitizer build catches any
// read or write out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/EditorOps.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  const std::string problems = editorops::RunSteps(data, size);
  if (!problems.empty()) {
    std::fprintf(stderr, "%s", problems.c_str());
    std::abort();
  }
  return 0;
}
