// The language data of the letter recogniser: the first byte chooses the file the rest replaces
// (even: "langdata.txt", odd: "sylngram.bin"); the spelling is then loaded and costs a few words.
#include <cstddef>
#include <cstdint>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/spell.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::ReplaceOneOfTwo("Langs/English", "langdata.txt", "sylngram.bin", data, size)) return 0;
  environ_guard([] {
    errortag tag = spell_init("English");
    if (!tag)
      for (const char* word : {"allegro", "Andante", "dolce", "cresc", "12", "x"}) spell_cost(word, 0);
    return tag;
  });
  spell_tidyup();
  return 0;
}
