// The engine's learned symbol and notehead pattern files: the first byte chooses the file the
// rest replaces (even: "fssOLD", odd: "nhOLD"); the other keeps its committed contents.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/muslref.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::filesystem::path learned = fuzz::EngineFolder() / "Learned";
  static const std::filesystem::path committed =
      std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel" / "Learned";
  const bool symbols = (data[0] & 1) == 0;
  const char* damaged = symbols ? "fssOLD" : "nhOLD";
  const char* kept = symbols ? "nhOLD" : "fssOLD";
  fuzz::WriteFile(learned / damaged, data + 1, size - 1);
  std::filesystem::copy_file(committed / kept, learned / kept, std::filesystem::copy_options::overwrite_existing);
  environ_guard([] {
    edgefeat_init();
    return muslref_init();
  });
  muslref_tidyup();
  return 0;
}
