// The page reader's three data files ("XxXData", "Notation", "TextChrs") taken apart from damaged
// copies: the first byte chooses the file, the rest is its contents. A file the loader accepts is
// then used the way the reading passes use it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "reading/NTupleClassifier.h"
#include "reading/ShapeComparison.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"

namespace {

void UseTemplates() {
  uint8_t sample[2 + 64] = {};
  for (int i = 0; i + 8 <= numS8x8; i += 8)
    ShapeSimilarityMultipleFS(sample, S8x8Area + long(i) * kRecord8x8Bytes, 96, 70);
  for (int i = 0; i + 8 <= numS8x16; i += 8)
    ShapeSimilarityMultipleBS(sample, S8x16Area + long(i) * kRecord8x16Bytes, 96, 70);
}

void UseNotation() {
  static uint32_t a[kLineDataWords], b[kLineDataWords], c[kLineDataWords];
  uint8_t grey[64];
  for (int i = 0; i < 64; ++i) grey[i] = uint8_t((i * 7) % 16);
  uint8_t description[512];
  makeNTuples(grey, 8, 8, Intensity[1] & 127, description);
  int offset = 0;
  for (int i = 0; i < nCharBlocks; ++i) {
    int cls = 0;
    if (charArea[offset + 2] == 255 && GetMusicBlock(offset)) compareChars(offset, description, &cls, a, b, c);
    offset += charArea[offset] | charArea[offset + 1] << 8;
  }
}

void UseTextChars() {
  static uint8_t page[16 * 4 * 40];
  for (size_t i = 0; i < sizeof page; ++i) page[i] = uint8_t(i * 37);
  char16_t out[2];
  ReadTextCharacter(page, 15, 40, 3, 2, 30, 38, out, true, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      if (LoadTemplateBytes(data + 1, size - 1) == TemplateLoad::Loaded) UseTemplates();
      freeOMRSymbols();
      break;
    case 1:
      if (LoadNotationBytes(data + 1, size - 1) == NotationLoad::Loaded) UseNotation();
      freeNewOMRSymbols();
      break;
    default:
      if (LoadTextCharBytes(data + 1, size - 1) == TextCharLoad::Loaded) UseTextChars();
      nNewChars = 0;
      break;
  }
  return 0;
}
