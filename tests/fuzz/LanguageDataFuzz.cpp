// The language data of the letter recogniser: the first byte chooses the file the rest replaces
// (even: "langdata.txt", odd: "sylngram.bin"); the spelling is then loaded and costs a few words.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/spell.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::filesystem::path langs = fuzz::EngineFolder() / "Langs" / "English";
  static const std::filesystem::path committed =
      std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel" / "Langs" / "English";
  const bool text = (data[0] & 1) == 0;
  const char* damaged = text ? "langdata.txt" : "sylngram.bin";
  const char* kept = text ? "sylngram.bin" : "langdata.txt";
  fuzz::WriteFile(langs / damaged, data + 1, size - 1);
  std::filesystem::copy_file(committed / kept, langs / kept, std::filesystem::copy_options::overwrite_existing);
  environ_guard([] {
    errortag tag = spell_init("English");
    if (!tag)
      for (const char* word : {"allegro", "Andante", "dolce", "cresc", "12", "x"}) spell_cost(word, 0);
    return tag;
  });
  spell_tidyup();
  return 0;
}
