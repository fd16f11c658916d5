/*
 * Filters scanner resolutions and computes padded row sizes by plain arithmetic, without any
 * state.
 */
#include "pages/ScanResolution.h"

bool ValidRes(int dpi, int* lowest) {
  if (dpi >= 50 && dpi < *lowest) *lowest = dpi;
  return dpi >= 100 && dpi <= 600 && dpi % 50 == 0;
}

int validateDpi(int wanted, const int* list, int count) {
  int best = 0;
  for (int i = 0; i < count; ++i)
    if (list[i] <= wanted && list[i] > best) best = list[i];
  return best;
}

int calcRowBytes(int width, int bits) {
  // Width 10 gives b = 2: at 4 bits that is 8 bytes, at 1 bit 2 bytes padded to 4.
  const int b = (width + 7) / 8;
  int bytes = 0;
  switch (bits) {
    case 1: bytes = b; break;
    case 4: bytes = 4 * b; break;
    case 8: bytes = width; break;
    case 24: bytes = 3 * width; break;
    default: return 0;
  }
  return (bytes + 3) & ~3;
}
