/*
 * Appends, deletes and reorders records in an array whose first `*count` places are in use. The
 * store functions take a cleared record just past the end from NewSymbol, fill it and raise the
 * count last, so a refused append changes nothing. Template hits take their extent and attributes
 * from bit fields of the descriptor, while barlines and multirests get mostly fixed ones. Deleting
 * and sorting move whole records, so an index kept across those calls may then name another
 * symbol.
 */
#include "reading/SymbolStore.h"

#include <cstring>
#include <utility>

#include "reading/ReadingArrays.h"

namespace {

// A new record at the end of the array, cleared; null when the array is full.
symbol* NewSymbol(symbol* symbols, const int32_t* count) {
  if (*count < 0 || *count >= kSymbolLimit) return nullptr;
  symbol* s = &symbols[*count];
  // The place may still hold a deleted record; clearing it makes the fields a caller leaves unset
  // zero.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  return s;
}

// The bubble sort both symbol sorts use: neighbours are swapped only when the later key is
// strictly smaller, and passes repeat until one swaps nothing, so equal keys keep their order.
template <typename Less>
void BubbleSort(symbol* symbols, int first, int end, Less less) {
  if (end - first < 2) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int k = first; k + 1 < end; ++k) {
      if (less(symbols[k + 1], symbols[k])) {
        std::swap(symbols[k], symbols[k + 1]);
        swapped = true;
      }
    }
  }
}

}  // namespace

// With bounds 80 and 40, certainty 60 gives 20 * 5 / 40 = 2, 80 gives 0 and 96 gives -2. Below the
// lower bound the level passes 5, as nothing caps it.
int templateDodgy(int certainty, int upper, int lower) {
  // Bounds that coincide would divide by zero; they count as one apart.
  int span = upper - lower == 0 ? 1 : upper - lower;
  if (certainty < upper) return (upper - certainty) * 5 / span;
  return -((certainty - upper) * 5 / span);
}

int engineDodgy(int certainty) { return 95 - certainty < 5 ? 95 - certainty : 5; }

bool storeSymbol(symbol* symbols, int32_t* count, const uint8_t* d, int x, int w, int p,
                 int staveInGroup, int certainty, int upper, int lower, float halfGap,
                 int staveTop) {
  symbol* s = NewSymbol(symbols, count);
  if (s == nullptr) return false;
  s->certainty = int16_t(certainty);
  s->dodgy = int16_t(templateDodgy(certainty, upper, lower));
  s->type = int8_t(d[0]);
  // The edges shift by eighths of the window. With x = 100, w = 40, d[2] = 0x0A and d[3] = 0x40,
  // left becomes 105 and right goes from 140 back 10 and out 5, to 135.
  s->left = int16_t(x + ((d[2] & 0x08) ? w / 8 : 0));
  s->right = int16_t(x + w - (d[2] & 0x07) * w / 8 + ((d[3] >> 6) & 0x03) * w / 8);
  // A non-zero d[4] fixes the rows whatever the search position: 0xC4 gives top 4 and bottom 12.
  if (d[4] != 0) {
    s->top = d[4] & 0x0F;
    s->bottom = d[4] >> 4;
  } else {
    s->top = int16_t(p);
    s->bottom = int16_t(p + 4);
  }
  s->component = (d[1] >> 4) & 0x03;
  s->marked = (d[3] >> 1) & 0x01;
  s->baseBonus = d[5] & 0x0E;
  s->weight = (d[5] >> 4) & 0x07;
  s->leftNeighbours = d[6];
  s->rightNeighbours = d[7];
  s->staveInGroup = int16_t(staveInGroup);
  s->staveTop = int16_t(staveTop);
  s->gap = int16_t(halfGap * 2);
  ++*count;
  return true;
}

bool storeBarline(symbol* symbols, int32_t* count, int type, int left, int right, int staveInGroup,
                  int certainty, int dodgy, float halfGap, const stave* staves, int staveIndex,
                  bool marked) {
  symbol* s = NewSymbol(symbols, count);
  if (s == nullptr) return false;
  const stave& st = staves[staveIndex];
  s->type = int16_t(type);
  s->value = 0;
  s->left = int16_t(left);
  s->right = int16_t(right);
  s->top = 4;
  s->bottom = int16_t(st.kind == kStaveFewLines ? 12 : 2 * st.lines + 2);
  // The caller's doubt level counts only for codes outside 49 to 57.
  s->dodgy = int16_t(type >= 49 && type <= 57 ? -128 : dodgy);
  s->marked = marked ? 1 : 0;
  s->staveInGroup = int16_t(staveInGroup);
  s->certainty = int16_t(certainty);
  s->baseBonus = 7;
  s->staveTop = st.top;
  s->gap = int16_t(halfGap * 2);
  ++*count;
  return true;
}

bool storeMultirest(symbol* symbols, int32_t* count, int bars, int left, int right,
                    int staveInGroup, int certainty, int dodgy, float halfGap, const stave* staves,
                    int staveIndex, bool marked) {
  symbol* s = NewSymbol(symbols, count);
  if (s == nullptr) return false;
  s->type = kSymMultirest;
  s->value = bars;
  s->left = int16_t(left);
  s->right = int16_t(right);
  s->top = 6;
  s->bottom = 10;
  s->dodgy = int16_t(dodgy);
  s->marked = marked ? 1 : 0;
  s->staveInGroup = int16_t(staveInGroup);
  s->certainty = int16_t(certainty);
  s->baseBonus = 7;
  s->staveTop = staves[staveIndex].top;
  s->gap = int16_t(halfGap * 2);
  ++*count;
  return true;
}

void removeSymbol(symbol* symbols, int32_t* count, int index) {
  if (index < 0 || index >= *count) return;
  // The ranges overlap, hence memmove. After a deletion the same index holds the next record, so a
  // deleting loop must visit it again.
  std::memmove(static_cast<void*>(&symbols[index]), &symbols[index + 1],
               sizeof(symbol) * size_t(*count - index - 1));
  --*count;
}

void sortSymbols(symbol* symbols, int first, const int32_t* count) {
  BubbleSort(symbols, first < 0 ? 0 : first, *count,
             [](const symbol& a, const symbol& b) { return a.left < b.left; });
}

void sortSymbols2(symbol* symbols, const int32_t* count) {
  BubbleSort(symbols, 0, *count, [](const symbol& a, const symbol& b) {
    if (a.staveInGroup != b.staveInGroup) return a.staveInGroup < b.staveInGroup;
    return a.left < b.left;
  });
}
