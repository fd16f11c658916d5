/*
 * Allocates and frees the zeroed arrays behind one page's read, and appends slur, tie and hairpin
 * records to them. Two templates handle a single array of whatever record type, and the public
 * pair applies them to each array in turn. The append functions use the count as the next free
 * index, so they raise it only after the limit check passes.
 */
#include "reading/ReadingArrays.h"

#include <cstring>

#include "platform/Mem.h"

namespace {

template <typename T>
bool AllocateArray(T*& array, int records, ReadingAllocator allocate) {
  void* block = nullptr;
  if (!allocate(&block, long(sizeof(T)) * records) || block == nullptr) return false;
  std::memset(block, 0, sizeof(T) * size_t(records));
  array = static_cast<T*>(block);
  return true;
}

template <typename T>
void FreeArray(T*& array) {
  if (array == nullptr) return;
  void* block = array;
  Mem_Free(&block);
  array = nullptr;
}

}  // namespace

bool AllocateReadingArrays(ReadingArrays& a, ReadingAllocator allocate) {
  // Blocks from a replacement allocator are also released through Mem_Free, so it must hand out
  // blocks Mem_Free accepts.
  if (allocate == nullptr) allocate = Mem_Alloc;
  // Nulls every pointer first, so that after a failure the arrays not reached are skipped when
  // freeing. Blocks still held here would be lost.
  a = ReadingArrays{};
  bool ok = AllocateArray(a.symbols, kSymbolsAllocated, allocate) &&
            AllocateArray(a.notes, kNotesAllocated, allocate) &&
            AllocateArray(a.slurties, kSlurtiesAllocated, allocate) &&
            AllocateArray(a.hairpins, kHairpinsAllocated, allocate) &&
            AllocateArray(a.texts16, kText16Allocated, allocate) &&
            AllocateArray(a.texts256, kText256Allocated, allocate) &&
            AllocateArray(a.guitarframes, kGuitarFramesAllocated, allocate);
  if (!ok) FreeReadingArrays(a);
  return ok;
}

void FreeReadingArrays(ReadingArrays& a) {
  FreeArray(a.symbols);
  FreeArray(a.notes);
  FreeArray(a.slurties);
  FreeArray(a.hairpins);
  FreeArray(a.texts16);
  FreeArray(a.texts256);
  FreeArray(a.guitarframes);
  a = ReadingArrays{};
}

bool AddSlurtie(slurtie* slurs, int32_t* count, const slurtie& s) {
  if (*count >= kSlurtieLimit) return false;
  slurs[*count] = s;
  ++*count;
  return true;
}

bool AddHairpinLine(hairpin* hairpins, int32_t* count, int16_t x0, int16_t y0, int16_t x1,
                    int16_t y1) {
  if (*count >= kHairpinLimit) return false;
  hairpin& h = hairpins[*count];
  h = hairpin{};
  h.x0 = x0;
  h.y0 = y0;
  h.x1 = x1;
  h.y1 = y1;
  ++*count;
  return true;
}

bool AddEngineHairpin(hairpin* hairpins, int32_t* count, int16_t x0, int16_t x1, int16_t upperY,
                      int16_t lowerY, bool crescendo) {
  // Both lines must fit: a count of 766 passes and 767 is refused, so the results below need no
  // check.
  if (*count > kHairpinLimit - 2) return false;
  // Summed as int to avoid 16-bit overflow; 101 and 104 give 102.
  int16_t middle = int16_t((int(upperY) + int(lowerY)) / 2);
  if (crescendo) {
    AddHairpinLine(hairpins, count, x0, middle, x1, upperY);
    AddHairpinLine(hairpins, count, x0, middle, x1, lowerY);
  } else {
    AddHairpinLine(hairpins, count, x0, upperY, x1, middle);
    AddHairpinLine(hairpins, count, x0, lowerY, x1, middle);
  }
  return true;
}
