/*
 * Wraps the library sorts with the orders the engine needs, and adds duplicate removal and a
 * stable insertion sort; in the library sorts, items with equal keys end in no fixed order.
 */
#include "sort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "environ.h"

void qksort(void* items, int n, std::size_t size, qksortcompare cmp) {
  KT_INSIST(n >= 0 && cmp != nullptr);
  if (n < 2) return;
  std::qsort(items, static_cast<std::size_t>(n), size, cmp);
}

int makedistinct(void* items, int n, std::size_t size, qksortcompare cmp) {
  qksort(items, n, size, cmp);
  if (n == 0) return 0;
  char* base = static_cast<char*>(items);
  int kept = 1;
  for (int i = 1; i < n; ++i) {
    char* item = base + i * size;
    // Comparing with the last kept item is enough because equal items are adjacent after sorting:
    // 1, 2, 3, 3 returns 3.
    if (cmp(base + (kept - 1) * size, item) == 0) continue;
    if (kept != i) std::memcpy(base + kept * size, item, size);
    ++kept;
  }
  return kept;
}

void sortrefpattsbestfirst(unsigned int* items, int n) {
  KT_INSIST(n >= 0 && (n == 0 || items != nullptr));
  // The cast restores the sign of the cost, so 0x0005FFFF (cost -1) sorts before 0x00020000 (cost
  // 0).
  std::sort(items, items + n, [](unsigned int a, unsigned int b) {
    return static_cast<short>(a & 0xFFFFu) < static_cast<short>(b & 0xFFFFu);
  });
}

void sortposstextshapesleftright(posstextshape* items, int n) {
  KT_INSIST(n >= 0 && (n == 0 || items != nullptr));
  std::sort(items, items + n, [](const posstextshape& a, const posstextshape& b) {
    int ca = a.left + a.width / 2;
    int cb = b.left + b.width / 2;
    if (ca != cb) return ca < cb;
    return a.top < b.top;
  });
}

void insertionsortforvsegs(textvseg* items, int n) {
  KT_INSIST(n >= 0 && (n == 0 || items != nullptr));
  for (int i = 1; i < n; ++i) {
    textvseg item = items[i];
    int j = i;
    // The strict comparisons stop at an equal key, which is what keeps the sort stable.
    while (j > 0 && (items[j - 1].column > item.column ||
                     (items[j - 1].column == item.column && items[j - 1].top > item.top))) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}
