/*
 * Turns a tuplet's written span into its played length with integer arithmetic.
 */
#include "document/Tuplets.h"

int32_t TupletDuration(int n, int32_t span) {
  if (n < 2) return span;
  if (n <= 256 && (n & (n - 1)) == 0) return span * 3 / 2;
  int k = 0;
  while ((1 << k) < n) ++k;
  // Three notes over 96 give k = 2, so 96 * 2 / 3 = 64.
  return int32_t(int64_t(span) * (int64_t(1) << (k - 1)) / n);
}
