// The engine's user dictionary "User/dict.txt", loaded and asked for a word.
#include <cstddef>
#include <cstdint>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/userdict.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzz::EngineFolder() / "User" / "dict.txt";
  fuzz::WriteFile(file, data, size);
  environ_guard([] {
    errortag tag = userdict_init();
    if (!tag) userdict_match("Allegro", 0);
    return tag;
  });
  userdict_tidyup();
  return 0;
}
