/*
 * Smooths integer arrays in place with Gaussians held as fixed-point tap tables. The scale picks a
 * kernel; values are first shrunk to 20 bits, then convolved from a copy and scaled back, so low
 * bits lost in shrinking stay lost. Scales above 8 go through spaced [1 2 1] passes before a
 * kernel with spaced taps, which keeps the number of taps small. The border rule, zero or
 * mirrored, is handed down to the reads near an end. A separate routine filters 32 x 32 byte
 * images four pixels at a time.
 */
#include "smooth.h"

#include <vector>

#include "environ.h"
#include "intmath.h"

// Sampled Gaussians exp(-k^2 / 2 sigma^2), normalised to 2048 and rounded to the nearest unit;
// where rounding leaves the total off 2048, the fewest taps are moved by one unit, choosing those
// whose relative error grows least.
const int smoothingkernel0p522137[] = {1550, 248, 1, 0};
// Each table stores one half of a symmetric kernel, and its final 0 is what stops applykernel and
// smooth_addbump, so it must stay. Here 1206 + 2 * (406 + 15) = 2048.
const int smoothingkernel0p677128[] = {1206, 406, 15, 0};
const int smoothingkernel0p878126[] = {930, 486, 70, 3, 0};
const int smoothingkernel1p044274[] = {782, 494, 125, 13, 1, 0};
const int smoothingkernel1p138789[] = {718, 488, 153, 22, 2, 0};
const int smoothingkernel1p241858[] = {658, 475, 180, 36, 4, 0};
const int smoothingkernel1p354256[] = {602, 459, 203, 52, 8, 1, 0};
const int smoothingkernel1p476826[] = {554, 440, 221, 70, 14, 2, 0};
const int smoothingkernel1p610490[] = {508, 418, 235, 90, 23, 4, 0};
const int smoothingkernel1p756252[] = {466, 396, 243, 108, 35, 8, 1, 0};
const int smoothingkernel1p915207[] = {426, 373, 247, 125, 48, 14, 3, 1, 0};
const int smoothingkernel2p088548[] = {392, 349, 247, 140, 63, 22, 6, 1, 0};
const int smoothingkernel2p277577[] = {358, 326, 244, 151, 77, 32, 11, 3, 1, 0};
const int smoothingkernel2p483716[] = {330, 303, 238, 159, 90, 43, 18, 6, 2, 0};
const int smoothingkernel2p708511[] = {302, 282, 230, 163, 101, 55, 26, 11, 4, 1, 0};
const int smoothingkernel2p953652[] = {276, 261, 220, 165, 111, 66, 35, 17, 7, 3, 1, 0};
const int smoothingkernel3p220981[] = {254, 242, 209, 164, 117, 76, 45, 24, 12, 5, 2, 1, 0};
const int smoothingkernel3p512504[] = {232, 223, 198, 162, 122, 84, 54, 32, 17, 9, 4, 2, 1, 0};
const int smoothingkernel3p830413[] = {214, 206, 186, 157, 124, 91, 63, 40, 24, 13, 7, 3, 2, 1, 0};
const int smoothingkernel4p177095[] = {196, 190, 174, 151, 124, 96, 70, 48,
                                       31,  19,  11,  6,   3,   2,  1,  0};
const int smoothingkernel4p555155[] = {180, 175, 163, 145, 122, 98, 75, 55, 38,
                                       25,  16,  10,  6,   3,   2,  1,  0};
const int smoothingkernel4p967431[] = {164, 162, 152, 137, 119, 99, 79, 61, 45,
                                       32,  22,  14,  9,   5,   3,  2,  1,  0};
const int smoothingkernel5p417022[] = {150, 148, 141, 130, 115, 99, 82, 66, 51, 38,
                                       27,  19,  13,  8,   5,   3,  2,  1,  1,  0};
const int smoothingkernel5p907305[] = {138, 136, 131, 122, 110, 97, 83, 69, 55, 43, 33,
                                       24,  18,  12,  8,   6,   4,  2,  1,  1,  0};
const int smoothingkernel6p441961[] = {126, 125, 121, 114, 105, 94, 82, 70, 59, 48, 38, 29,
                                       22,  17,  12,  8,   6,   4,  3,  2,  1,  1,  0};
const int smoothingkernel7p025009[] = {116, 115, 112, 106, 99, 91, 81, 71, 61, 51, 42, 34, 27,
                                       21,  16,  12,  9,   6,  4,  3,  2,  1,  1,  1,  0};
const int smoothingkernel7p660826[] = {106, 106, 103, 99, 93, 86, 78, 70, 62, 54, 46, 38, 31, 25,
                                       20,  16,  12,  9,  7,  5,  4,  2,  2,  1,  1,  1,  0};

namespace {

// Kernels in order of sigma, with the upper scale limit of each (the geometric mean of two
// neighbouring sigmas, eight to the octave).
struct kernelchoice {
  // Strict upper limit: a scale equal to it takes the next kernel, so 1.0 gets the 1.044 one.
  double below;
  const int* kernel;
};

const kernelchoice kernelchoices[] = {
    {0.595, smoothingkernel0p522137}, {0.771, smoothingkernel0p677128},
    {1.0, smoothingkernel0p878126},   {1.091, smoothingkernel1p044274},
    {1.189, smoothingkernel1p138789}, {1.297, smoothingkernel1p241858},
    {1.414, smoothingkernel1p354256}, {1.542, smoothingkernel1p476826},
    {1.682, smoothingkernel1p610490}, {1.834, smoothingkernel1p756252},
    {2.0, smoothingkernel1p915207},   {2.181, smoothingkernel2p088548},
    {2.378, smoothingkernel2p277577}, {2.594, smoothingkernel2p483716},
    {2.828, smoothingkernel2p708511}, {3.084, smoothingkernel2p953652},
    {3.364, smoothingkernel3p220981}, {3.668, smoothingkernel3p512504},
    {4.0, smoothingkernel3p830413},   {4.362, smoothingkernel4p177095},
    {4.757, smoothingkernel4p555155}, {5.187, smoothingkernel4p967431},
    {5.657, smoothingkernel5p417022}, {6.169, smoothingkernel5p907305},
    {6.727, smoothingkernel6p441961}, {7.336, smoothingkernel7p025009},
};

// Reads x[i] with the border rule: 0 outside, or mirrored (the left side about 0.5, the right
// side about n - 0.5). A mirrored index that would still fall outside a short array is held at
// the nearest end.
inline int at(const int* x, int n, long i, bool mirrored) {
  if (i >= 0 && i < n) return x[i];
  if (!mirrored) return 0;
  // With n = 10, index -1 reads x[2] and index 10 reads x[9]. With n = 2, index -3 mirrors to 4
  // and is held at x[1].
  long j = i < 0 ? 1 - i : 2L * n - 1 - i;
  if (j < 0) j = 0;
  if (j >= n) j = n - 1;
  return x[j];
}

// c / 2048 rounded, halves away from zero.
inline int divide2048(long long c) {
  // Integer division drops the fraction toward zero, so the half is added with the sign of c: 1024
  // gives 1 and -1024 gives -1.
  return static_cast<int>(c > 0 ? (c + 1024) / 2048 : (c - 1024) / 2048);
}

// dst[i] = kernel applied to src around i with taps every step elements.
void applykernel(int* dst, const int* src, int n, const int* kernel, int step, bool mirrored) {
  // dst must not overlap src, since elements already written would be read again as neighbours.
  // The terminating 0 ends the count: {930, 486, 70, 3, 0} has 4 taps, which with step 2 reach 6
  // elements either way.
  int taps = 1;
  while (kernel[taps] > 0) ++taps;
  // Elements whose every tap lies inside the array need no border rule.
  const long reach = static_cast<long>(taps - 1) * step;
  for (int i = 0; i < n; ++i) {
    long long c = static_cast<long long>(kernel[0]) * src[i];
    if (i >= reach && i + reach < n) {
      const int* down = src + i;
      const int* up = src + i;
      for (int k = 1; k < taps; ++k) {
        down -= step;
        up += step;
        c += static_cast<long long>(kernel[k]) * (*down + static_cast<long long>(*up));
      }
    } else {
      for (int k = 1; k < taps; ++k) {
        long off = static_cast<long>(k) * step;
        c += static_cast<long long>(kernel[k]) *
             (at(src, n, i - off, mirrored) + static_cast<long long>(at(src, n, i + off, mirrored)));
      }
    }
    dst[i] = divide2048(c);
  }
}

}  // namespace

const int* kernelfromscale(double s) {
  for (const kernelchoice& c : kernelchoices)
    if (s < c.below) return c.kernel;
  return smoothingkernel7p660826;
}

int reducearrayto2e20(int* values, int n) {
  long long m = 0;
  for (int i = 0; i < n; ++i) {
    // The magnitude is taken in 64 bits because the most negative int has no positive counterpart
    // in an int.
    long long a = values[i] < 0 ? -static_cast<long long>(values[i]) : values[i];
    if (a > m) m = a;
  }
  // A largest magnitude of 3000000 gives s = 2, as 1500000 is still above 0xFFFFF = 1048575 and
  // 750000 is not.
  int s = 0;
  while ((m >> s) > 0xFFFFF) ++s;
  if (s > 0)
    for (int i = 0; i < n; ++i) values[i] = idiv(values[i], 1 << s);
  return s;
}

void scalesmooth(int* values, int n, double scale, bool mirrored) {
  KT_INSIST(values != nullptr && n >= 0 && scale <= 8);
  if (n == 0) return;
  int s = reducearrayto2e20(values, n);
  // The kernel needs unsmoothed neighbours on both sides, so it reads from a copy while values is
  // overwritten.
  std::vector<int> copy(values, values + n);
  applykernel(values, copy.data(), n, kernelfromscale(scale), 1, mirrored);
  if (s > 0)
    for (int i = 0; i < n; ++i) values[i] *= 1 << s;
}

void largescalesmooth(int* values, int n, double scale, bool mirrored) {
  KT_INSIST(values != nullptr && n >= 0 && scale > 8 && scale < 256);
  if (n == 0) return;
  int s1 = reducearrayto2e20(values, n);

  // [1 2 1] passes with halving steps, then a kernel taken every d-th element.
  static const int steps128[] = {16, 8, 4, 2, 1, 0};
  static const int steps64[] = {8, 4, 2, 1, 0};
  static const int steps32[] = {4, 2, 1, 0};
  static const int steps16[] = {2, 1, 0};
  static const int steps8[] = {1, 0};
  // Each band keeps scale / d between 4 and 8, within the kernels' range: a scale of 100 uses d =
  // 16 and a kernel for 6.25. The passes blur detail finer than d, which the spaced taps would
  // otherwise step over.
  const int* steps;
  int d;
  if (scale > 128) {
    steps = steps128;
    d = 32;
  } else if (scale > 64) {
    steps = steps64;
    d = 16;
  } else if (scale > 32) {
    steps = steps32;
    d = 8;
  } else if (scale > 16) {
    steps = steps16;
    d = 4;
  } else {
    steps = steps8;
    d = 2;
  }

  std::vector<int> work(n);
  int* from = values;
  int* to = work.data();
  for (const int* st = steps; *st != 0; ++st) {
    int step = *st;
    // The weights add up to 4, so a pass can raise magnitudes fourfold. Five passes take 0xFFFFF
    // to at most 1048575 * 1024 = 1073740800, which still fits an int; without the first reduction
    // it might not.
    for (int i = 0; i < n; ++i)
      to[i] = 2 * from[i] + at(from, n, static_cast<long>(i) - step, mirrored) +
              at(from, n, static_cast<long>(i) + step, mirrored);
    int* t = from;
    from = to;
    to = t;
  }
  // from holds the last pass's result.
  int s2 = reducearrayto2e20(from, n);
  // After an even number of passes the result lies in values itself, which applykernel is about to
  // overwrite, hence the copy.
  std::vector<int> input(from, from + n);
  applykernel(values, input.data(), n, kernelfromscale(scale / d), d, mirrored);

  // Two factors remain: the reductions shrank by e = 2^(s1 + s2), and the passes grew by 4 each,
  // which over all of them equals d * d (two passes, d = 4, growth 16). Both are powers of two, so
  // their quotient is exact. With d = 4 and s1 + s2 = 2 the values are divided by 4.
  long long e = 1LL << (s1 + s2);
  long long dd = static_cast<long long>(d) * d;
  if (e > dd) {
    long long f = e / dd;
    for (int i = 0; i < n; ++i) values[i] = static_cast<int>(values[i] * f);
  } else if (e < dd) {
    int f = static_cast<int>(dd / e);
    for (int i = 0; i < n; ++i) values[i] = idiv(values[i], f);
  }
}

void smooth_scaled_zeroed(int* values, int n, double scale) {
  if (scale <= 8)
    scalesmooth(values, n, scale, false);
  else
    largescalesmooth(values, n, scale, false);
}

void smooth_scaled_mirrored(int* values, int n, double scale) {
  if (scale <= 8)
    scalesmooth(values, n, scale, true);
  else
    largescalesmooth(values, n, scale, true);
}

// Halving each tap turns the kernel total of 2048 into 1024. For amount 3 and scale 0.6 the taps
// 1206, 406 and 15 add 1809, 609 and 22, the last cut from 22.5. Parts of the bump beyond the
// array are dropped, and index itself may lie outside.
void smooth_addbump(int* values, int n, int amount, int index, double scale) {
  KT_INSIST(values != nullptr && n >= 0);
  const int* kernel = kernelfromscale(scale);
  for (int k = 0; kernel[k] > 0; ++k) {
    int add = static_cast<int>(static_cast<long long>(amount) * kernel[k] / 2);
    long right = static_cast<long>(index) + k;
    long left = static_cast<long>(index) - k;
    if (right >= 0 && right < n) values[right] += add;
    if (k >= 1 && left >= 0 && left < n) values[left] += add;
  }
}

void smooth_1_2_1(int* values, int n) {
  KT_INSIST(values != nullptr && n >= 0);
  // previous holds the left neighbour as it was before smoothing, since values[i - 1] is already
  // overwritten. {4, 0, 0} becomes {2, 1, 0}; the shift rounds down.
  int previous = 0;
  for (int i = 0; i < n; ++i) {
    int next = i + 1 < n ? values[i + 1] : 0;
    int current = values[i];
    values[i] = (previous + 2 * current + next) >> 2;
    previous = current;
  }
}

void smoo3232_5x5(int* dst, const unsigned int* src) {
  KT_INSIST(dst != nullptr && src != nullptr);
  // Every byte at most 17: adding 110 to a byte's low seven bits sets its top bit exactly when
  // the byte is 18 ... 127, and a byte of 128 or more has it set already.
  unsigned int over = 0;
  for (int w = 0; w < 256; ++w) over |= ((src[w] & 0x7F7F7F7Fu) + 0x6E6E6E6Eu) | src[w];
  KT_INSIST((over & 0x80808080u) == 0);
  for (int y = 1; y <= 30; ++y) {
    // Vertical sums (weights 1 4 5 4 1, rows off the grid 0) four pixels at a time:
    // 15 * 17 = 255 keeps every byte apart.
    const unsigned int* mid = src + y * 8;
    int column[36] = {};  // two columns of 0 either side
    for (int wx = 0; wx < 8; ++wx) {
      unsigned int sum = 5 * mid[wx] + 4 * (mid[wx - 8] + mid[wx + 8]);
      if (y >= 2) sum += mid[wx - 16];
      if (y <= 29) sum += mid[wx + 16];
      // The low byte is the leftmost pixel. Byte 2 of word 1 is pixel 6 and goes to column[8], two
      // places on because of the border zeros.
      for (int b = 0; b < 4; ++b) column[2 + 4 * wx + b] = static_cast<int>((sum >> (8 * b)) & 255u);
    }
    for (int x = 0; x < 32; ++x)
      dst[y * 32 + x] = column[x] + 4 * column[x + 1] + 5 * column[x + 2] + 4 * column[x + 3] + column[x + 4];
  }
}
