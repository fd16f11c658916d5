/*
 * Turns integer inputs into fixed-point angles, logarithms, exponentials and sines by folding each
 * argument into the range of a small table and scaling the looked-up value back. intmath_init
 * fills those tables, so it has to run before the functions that read them; they are the only
 * state kept here. Rationals pack denominator and numerator into one word, and their sums and
 * products are brought to lowest terms by niffratfromlongs. Line fits gather exact integer sums
 * first, and fitfromsums turns these into doubles.
 */
#include "intmath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "environ.h"

namespace {

// Lookup tables, filled by intmath_init.
int logtable[257];         // ln(1 + i/256) * 2^22
int negexp2table[513];     // 2^(-i/512) * 2^22
int atn2048tab[1025];      // atan(i/1024) * 2048
int atanmyunitstab[1025];  // atan(i/1024) * 5729.578 (hundredths of a degree)
int sin2pitable[1025];     // sin(i * pi / 2048) * 2^20
// The largest folded angle is 1647099, which gives index 1608, and interpolation also reads entry
// 1609, the last one here.
int sintable[1610];        // sin(i/1024) * 2^21 (with the float rounding of 1.0 kept)

void filllogtable() {
  // Entry 256 is filled too, because intlog interpolates towards i + 1 and i can be 255.
  for (int i = 0; i <= 256; ++i) logtable[i] = nearestint(std::log(1.0 + i / 256.0) * 4194304.0);
}

void fillnegexp2table() {
  for (int i = 0; i <= 512; ++i)
    negexp2table[i] = nearestint(std::pow(2.0, -i / 512.0) * 4194304.0);
}

void fillatn2048tab() {
  for (int i = 0; i <= 1024; ++i) atn2048tab[i] = nearestint(std::atan(i / 1024.0) * 2048.0);
}

void fillatanmyunitstab() {
  for (int i = 0; i <= 1024; ++i) atanmyunitstab[i] = nearestint(std::atan(i / 1024.0) * 5729.578);
}

void fillsin2pitable() {
  for (int i = 0; i <= 1024; ++i)
    sin2pitable[i] = nearestint(std::sin(i * 3.141592653 / 2048.0) * 1048576.0);
}

void fillsintable() {
  for (int i = 0; i < 1610; ++i)
    sintable[i] = nearestint(std::sin(i / 1024.0) * 1.0000000596046448 * 2097152.0);
}

// The shared octant method of intatan2 and intatan2deg100: quarter is the table's value of a
// quarter turn; the result is in table units, -2 quarters .. 2 quarters.
int atan2octants(int y, int x, const int* table, int quarter) {
  // 64-bit copies, so that negating the smallest int and multiplying by 1024 cannot overflow.
  long long yy = y;
  long long xx = x;
  int octant = 0;
  if (yy < 0) {
    // A half turn brings a negative y to the upper half plane; adding 4 octants records it.
    yy = -yy;
    xx = -xx;
    octant = 4;
  }
  long long a;
  long long b;
  if (xx < 0) {
    // A quarter turn brings the second quadrant into the first: (x, y) becomes (y, -x), at the
    // price of 2 octants.
    a = -xx;
    b = yy;
    octant += 2;
  } else {
    a = yy;
    b = xx;
  }
  // Mirroring at the diagonal keeps the ratio a / b within 0..1, the span of the table. For y = 1,
  // x = -1 and quarter 9000, octant is 2, the ratio is 1, t is 4500 and the result 13500.
  if (a > b) {
    std::swap(a, b);
    octant += 1;
  }
  if (b == 0) return 0;  // (0, 0) has no direction
  // The ratio is rounded to the nearest 1/1024, so the index stays within 0..1024.
  int t = table[(a * 1024 + b / 2) / b];
  if (octant & 1) t = quarter - t;
  int r = t + (octant / 2) * quarter;
  // Octants 4 to 7 came from a negative y, so a full turn is taken off: y = -1, x = 0 gives 27000
  // - 36000 = -9000. The negative x axis with y = 0 has octant 3 and stays at +18000.
  if (octant > 3) r -= 4 * quarter;
  return r;
}

// Sine of an angle in 2^-20 radian. Here 6588397 is a full turn, 4941297 three quarters, 3294199 a
// half and 1647099 a quarter, and the symmetries of the sine fold the angle into the first
// quarter.
int intsinlong(long long a) {
  int sign = 1;
  if (a < 0) {
    a = -a;
    sign = -1;
  }
  while (a > 6588397) a -= 6588397;
  if (a > 4941297) {
    a = 6588397 - a;
    sign = -sign;
  } else if (a > 3294199) {
    a -= 3294199;
    sign = -sign;
  } else if (a > 1647099) {
    a = 3294199 - a;
  }
  long long i = a >> 10;
  long long w = a & 1023;
  // Linear interpolation on the low 10 bits: the table has scale 2^21 and the weights add up to
  // 2^10, so the shift by 11 leaves 2^20 = 1.0, and 1024 rounds it.
  long long v = (sintable[i] * (1024 - w) + sintable[i + 1] * w + 1024) >> 11;
  return static_cast<int>(sign * v);
}

// Requirements on a rational operand of the arithmetic.
void insistpossible(niffrat r) { KT_INSIST(!niffratisimpossible(r)); }

// a + sign * b by cross-multiplying; a negative result breaks an engine check.
niffrat crosssum(niffrat a, niffrat b, int sign) {
  insistpossible(a);
  insistpossible(b);
  // The tops may be negative one by one; only the combined numerator is checked. For 1/4 + 1/6
  // this gives 10/24, which niffratfromlongs reduces to 5/12.
  long num = static_cast<long>(getniffrattop(a)) * getniffratbottom(b) +
             sign * static_cast<long>(getniffrattop(b)) * getniffratbottom(a);
  KT_INSIST(num >= 0);
  return niffratfromlongs(num, static_cast<long>(getniffratbottom(a)) * getniffratbottom(b));
}

// Euclid's method; gcd64(a, 0) is a and gcd64(0, 0) is 0, so a caller that divides by the result
// must rule out two zeros.
long long gcd64(long long a, long long b) {
  while (b != 0) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// sxx, sxy and syy are count times the centred sums, as the covariance functions return them. The
// factor cancels in the slope and is divided out once in the squared error. Points (0,0), (1,1),
// (2,0) give 6, 0 and 2, hence slope 0, intercept 1/3 and error 2/3.
linefit fitfromsums(double sxx, double sxy, double syy, double sumx, double sumy, double count) {
  linefit f;
  f.slope = sxy / sxx;
  f.intercept = (sumy - sumx * f.slope) / count;
  f.sqerror = (syy - sxy * sxy / sxx) / count;
  f.count = static_cast<int>(count);
  return f;
}

int64pair pairfrom(std::int64_t v) {
  int64pair p;
  // Splitting goes through unsigned so that the shift brings in no sign bits; -1 becomes low
  // 0xFFFFFFFF, high -1.
  std::uint64_t u = static_cast<std::uint64_t>(v);
  p.low = static_cast<unsigned int>(u & 0xFFFFFFFFu);
  p.high = static_cast<int>(static_cast<std::uint32_t>(u >> 32));
  return p;
}

std::int64_t valueof(int64pair p) {
  // The high word is made unsigned before it is widened; together with pairfrom this is an exact
  // round trip.
  std::uint64_t u = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.high)) << 32) | p.low;
  return static_cast<std::int64_t>(u);
}

}  // namespace

// The fill order is free, since no table is computed from another. The null return means no error.
errortag intmath_init() {
  filllogtable();
  fillnegexp2table();
  fillatn2048tab();
  fillatanmyunitstab();
  fillsin2pitable();
  fillsintable();
  return nullptr;
}

// ---- Rounding and ranges ----

long long idiv64(long long a, long long b, long long* remainder) {
  KT_INSIST(b != 0);
  // Negate both when b < 0, move half of b away from zero, then divide truncating.
  if (b < 0) {
    a = -a;
    b = -b;
  }
  // The remainder belongs to the shifted dividend n, not to a. For 7 / 2, n is 8, so the quotient
  // is 4 and the remainder 0; -7 / 2 gives -4.
  long long n = a >= 0 ? a + b / 2 : a - b / 2;
  if (remainder != nullptr) *remainder = n % b;
  return n / b;
}

int idiv(int a, int b, int* remainder) {
  long long rem = 0;
  long long q = idiv64(a, b, &rem);
  if (remainder != nullptr) *remainder = static_cast<int>(rem);
  return static_cast<int>(q);
}

void makeatleast(int lo, int* v) {
  if (*v < lo) *v = lo;
}

void makeatmost(int* v, int hi) {
  if (*v > hi) *v = hi;
}

void makeinrange(int lo, int* v, int hi) {
  KT_INSIST(lo <= hi);
  if (*v < lo) *v = lo;
  if (*v > hi) *v = hi;
}

// ---- Roots, distances, interpolation ----

int intsqrt(long long a) {
  if (a <= 0) return 0;
  // Scale up by 4^k until the value passes 0x1FFFFFFF, so the root keeps enough bits to round.
  unsigned long long v = static_cast<unsigned long long>(a);
  // k counts the doublings of the root that must be undone at the end.
  int k = 0;
  while (v <= 0x1FFFFFFFull) {
    v <<= 2;
    ++k;
  }
  // Bit-by-bit square root of v.
  unsigned long long r = 0;
  unsigned long long bit = 1ull << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    // r collects the root from the top bit down; v holds what is left after subtracting the
    // squares found so far.
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  // Adds half of 2^k before shifting back. For a = 3, k is 14, the scaled root is 28377, and
  // (28377 + 8192) >> 14 = 2. With k = 0 the added half is 0, so large inputs truncate.
  unsigned long long result = (r + ((1ull << k) >> 1)) >> k;
  return result > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(result);
}

int euclideandistance(int dx, int dy) {
  long long x = dx;
  long long y = dy;
  return intsqrt(x * x + y * y);
}

// xs must be in ascending order. Outside its range the end values of ys are returned, which also
// settles n = 1.
int piecewiselinear(const int* xs, const int* ys, int n, int x) {
  KT_INSIST(xs != nullptr && ys != nullptr && n >= 1);
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  int l = 0;
  int h = n - 1;
  // Throughout the search xs[l] < x < xs[h], so the divisor below is positive.
  while (h - l > 1) {
    int m = (l + h) / 2;
    if (xs[m] == x) return ys[m];
    if (xs[m] < x)
      l = m;
    else
      h = m;
  }
  long long xl = xs[l];
  long long xh = xs[h];
  long long num = (xh - x) * ys[l] + (x - xl) * ys[h];
  // This division truncates towards zero: between (0, 0) and (10, 5), x = 3 gives 15 / 10 = 1.
  return static_cast<int>(num / (xh - xl));
}

// Works on magnitudes and puts the sign back last, so halves round away from zero: 32768 times 3
// is 1.5 and gives 2, with -3 it gives -2.
int mul16(int a, int b) {
  long long big = a;
  long long small = b;
  int sign = 1;
  if (big < 0) {
    big = -big;
    sign = -sign;
  }
  if (small < 0) {
    small = -small;
    sign = -sign;
  }
  if (big < small) std::swap(big, small);
  // Moves factors of two to the smaller operand until the larger fits in three bytes; the low bits
  // shifted out are lost.
  while (big >= (1 << 24)) {
    big >>= 1;
    small <<= 1;
  }
  // Partial products of the three bytes of the larger factor, each rounded as it is shifted.
  long long b0 = big & 255;
  long long b1 = (big >> 8) & 255;
  long long b2 = big >> 16;
  long long r = small * b2 + ((small * b1 + ((small * b0 + 128) >> 8) + 128) >> 8);
  return static_cast<int>(sign * r);
}

// ---- Arg-max and peaks ----

int intargmaxfirst(const int* values, int first, int last) {
  KT_INSIST(values != nullptr && first <= last);
  int best = first;
  for (int i = first + 1; i <= last; ++i)
    if (values[i] > values[best]) best = i;
  return best;
}

int intargmaxlast(const int* values, int first, int last) {
  KT_INSIST(values != nullptr && first <= last);
  int best = first;
  for (int i = first + 1; i <= last; ++i)
    if (values[i] >= values[best]) best = i;
  return best;
}

int ucharargmax(const unsigned char* bytes, int first, int last) {
  KT_INSIST(bytes != nullptr && first <= last);
  int best = first;
  for (int i = first + 1; i <= last; ++i)
    if (bytes[i] > bytes[best]) best = i;
  // Finds the end of the first run of the maximum and returns its middle: 1, 7, 7, 7, 2 gives
  // index 2.
  int end = best;
  while (end < last && bytes[end + 1] == bytes[best]) ++end;
  return (best + end) / 2;
}

int parabolicargmax(const int* values, int first, int last) {
  int best = intargmaxfirst(values, first, last);
  int end = best;
  while (end < last && values[end + 1] == values[best]) ++end;
  int e = (best + end) / 2;
  // At either end of the range a neighbour is missing, so no parabola can be fitted.
  if (e == first || e == last) return e * 1024;
  long long f = values[e - 1];
  long long g = values[e];
  long long h = values[e + 1];
  // Large values are scaled down together, which hardly changes the ratio taken below.
  if (std::llabs(g) > 0x1FFFFE) {
    f /= 1024;
    g /= 1024;
    h /= 1024;
  }
  // g is the maximum, so the divisor below is zero just when all three are equal.
  if (f == g && g == h) return e * 1024;
  // Vertex of the parabola through the three values. With f = 1, g = 3, h = 2 at e = 5 the offset
  // is 1024 / 6, rounded to 171, so the result is 5291.
  return static_cast<int>(e * 1024LL + idiv64((h - f) * 1024, 2 * (2 * g - f - h)));
}

void suppressnonmaxima(int* dst, const int* src, int count, int n) {
  KT_INSIST(dst != nullptr && src != nullptr && count > 0 && n > 0);
  std::vector<int> copy;
  // Working in place needs a copy, because zeros already written would change the tests of later
  // neighbours.
  if (dst == src) {
    copy.assign(src, src + count);
    src = copy.data();
  }
  for (int i = 0; i < count; ++i) {
    bool keep = true;
    // Equality is allowed towards earlier neighbours but not later ones, so of equal peaks within
    // n the last survives: 5, 5 with n = 1 becomes 0, 5.
    for (int j = imax(0, i - n); j < i && keep; ++j) keep = src[i] >= src[j];
    for (int j = i + 1; j <= imin(count - 1, i + n) && keep; ++j) keep = src[i] > src[j];
    dst[i] = keep ? src[i] : 0;
  }
}

int weedout(void* array, int count, int elemSize, weedoutfunction weed) {
  KT_INSIST(array != nullptr && weed != nullptr && count >= 0 && elemSize > 0);
  char* base = static_cast<char*>(array);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    char* element = base + static_cast<std::size_t>(i) * elemSize;
    // Survivors move down in their old order. kept never passes i, so elements not yet tested are
    // still intact; those past the returned count are leftovers.
    if (weed(element)) continue;
    if (kept != i)
      std::memmove(base + static_cast<std::size_t>(kept) * elemSize, element, elemSize);
    ++kept;
  }
  return kept;
}

// ---- Angles, exponentials, logarithms ----

int intatan2(int y, int x) {
  // The table holds 1/2048 radian; the result is halved (truncating) to 1/1024 radian.
  return atan2octants(y, x, atn2048tab, 3217) / 2;
}

int intatan2deg100(int y, int x) { return atan2octants(y, x, atanmyunitstab, 9000); }

int intnegexp(unsigned int x) {
  // 15263167 is 21 ln 2 in 2^-20 units; beyond it e^-x is under half a result step.
  if (x > 15263167u) return 0;
  // u = x * log2(e), in 2^-20 units; e^-x = 2^-u.
  unsigned int u = static_cast<unsigned int>((mul16(static_cast<int>(x), 1512775) + 8) >> 4);
  // Splits u into whole halvings k and a fraction phi, whose top 9 bits pick the table entry and
  // next 9 bits the weight.
  unsigned int k = u >> 20;
  unsigned int phi = u & 0xFFFFF;
  unsigned int i = phi >> 11;
  unsigned int w = (phi >> 2) & 511;
  std::uint64_t v = static_cast<std::uint64_t>(negexp2table[i]) * (512 - w) +
                    static_cast<std::uint64_t>(negexp2table[i + 1]) * w;
  // Table scale 2^22 times weight sum 2^9 is 2^31; shifting by 11 gives 2^20 = 1.0, and k halves
  // it further. x = 0 gives 2^31 >> 11 = 1048576.
  return static_cast<int>(v >> (11 + k));
}

int intlog(unsigned int x) {
  // ln(0) has no value; callers summing empty histograms get the value for the smallest count.
  if (x == 0) x = 1;
  int s = 0;
  // Brings the top bit to position 31; each shift counts for one ln 2 to be taken off.
  while ((x & 0x80000000u) == 0) {
    x <<= 1;
    ++s;
  }
  int i = static_cast<int>(x >> 23) - 256;
  int w = static_cast<int>((x >> 14) & 511);
  int v = logtable[i] * (512 - w) + logtable[i + 1] * w;
  int vr = (v + 256) >> 9;
  // 2907270 is ln 2 at scale 2^22, and 31979972 is 11 times that plus 2 to round the final shift.
  // For x = 2^20, s is 11 and the result is 0, the logarithm of 1.0.
  return (vr - s * 2907270 + 31979972) >> 2;
}

int intsin(int a) { return intsinlong(a); }

// Uses cos a = sin(a - 3/4 turn); the subtraction is done in 64 bits so that it cannot overflow.
int intcos(int a) { return intsinlong(static_cast<long long>(a) - 0x4B65F2); }

int intsin2pi(int a) {
  // A full turn is 2^20 units, so masking reduces any angle, negative ones included.
  unsigned int u = static_cast<unsigned int>(a) & 0xFFFFFu;
  bool negative = u >= 0x80000u;
  if (negative) u -= 0x80000u;
  // Mirrors the second quarter onto the first: 0x60000 becomes 0x20000, which selects entry 512,
  // the sine of an eighth turn.
  if (u > 0x40000u) u = 0x80000u - u;
  int v = sin2pitable[(u + 128) / 256];
  return negative ? -v : v;
}

int intcos2pi(int a) {
  return intsin2pi(static_cast<int>(static_cast<unsigned int>(a) + 0x40000u));
}

// ---- Whole numbers ----

int findgcd(int a, int b) {
  KT_INSIST(a >= 0 && b >= 0);
  return static_cast<int>(gcd64(a, b));
}

int lowestcommonmultiple(int a, int b) {
  long long aa = std::llabs(static_cast<long long>(a));
  long long bb = std::llabs(static_cast<long long>(b));
  long long g = gcd64(aa, bb);
  if (g == 0) return 0;  // both zero
  // Dividing before multiplying keeps the product small; if just one input is 0 the result is 0.
  return static_cast<int>(bb * (aa / g));
}

// ---- Rationals ----

niffrat makeniffrat(int num, int den) {
  KT_INSIST(den > 0 && den <= 0x7fff);
  KT_INSIST(num <= 0x7fff && num >= -0x8000);
  // Denominator in the high half, numerator in the low half as 16-bit two's complement: 2/3 is
  // 0x30002. The limit on den keeps the top bit clear.
  return static_cast<niffrat>((static_cast<unsigned int>(den) << 16) |
                              (static_cast<unsigned int>(num) & 0xFFFFu));
}

niffrat makeniffratfromint(int n) {
  KT_INSIST(n >= 0 && n <= 0x7fff);
  return makeniffrat(n, 1);
}

niffrat maketwothirdsniffrat() { return makeniffrat(2, 3); }

niffrat impossibleniffrat() { return 0; }

// A word below 0x10000 has denominator 0, which makeniffrat refuses to build.
bool niffratisimpossible(niffrat r) { return static_cast<unsigned int>(r) < 0x10000u; }

int getniffrattop(niffrat r) {
  // The cast through 16 signed bits restores a negative numerator.
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<unsigned int>(r) & 0xFFFFu));
}

int getniffratbottom(niffrat r) { return r >> 16; }

niffrat niffratfromlongs(long num, long den) {
  KT_INSIST(num >= 0 && den > 0);
  // The range check comes after reduction, so large products pass if their lowest terms fit. A
  // zero numerator becomes 0/1.
  long long g = gcd64(num, den);
  long long n = num / g;
  long long d = den / g;
  KT_INSIST(n <= 0x7fff && d <= 0x7fff);
  return makeniffrat(static_cast<int>(n), static_cast<int>(d));
}

niffrat niffratreduce(niffrat r) { return niffratfromlongs(getniffrattop(r), getniffratbottom(r)); }

niffrat addniffrats(niffrat a, niffrat b) { return crosssum(a, b, 1); }

niffrat subniffrats(niffrat a, niffrat b) { return crosssum(a, b, -1); }

niffrat mulniffrats(niffrat a, niffrat b) {
  insistpossible(a);
  insistpossible(b);
  return niffratfromlongs(static_cast<long>(getniffrattop(a)) * getniffrattop(b),
                          static_cast<long>(getniffratbottom(a)) * getniffratbottom(b));
}

int cmpniffrats(niffrat a, niffrat b) {
  insistpossible(a);
  insistpossible(b);
  KT_INSIST(getniffrattop(a) >= 0 && getniffrattop(b) >= 0);
  // Denominators are positive, so cross-multiplying keeps the order, and unreduced values compare
  // correctly: 2/4 equals 1/2.
  long l = static_cast<long>(getniffrattop(a)) * getniffratbottom(b);
  long r = static_cast<long>(getniffrattop(b)) * getniffratbottom(a);
  return l < r ? -1 : (l > r ? 1 : 0);
}

// ---- Sums and line fits ----

long long intsumofarray(const int* a, int n) {
  long long s = 0;
  for (int i = 0; i < n; ++i) s += a[i];
  return s;
}

long long intrepeatssumofarray(const int* w, const int* a, int n) {
  long long s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<long long>(w[i]) * a[i];
  return s;
}

double intcovariancesum(const int* a, const int* b, int n) {
  __int128 sab = 0;
  long long sa = 0;
  long long sb = 0;
  for (int i = 0; i < n; ++i) {
    sab += static_cast<long long>(a[i]) * b[i];
    sa += a[i];
    sb += b[i];
  }
  // n times the sum of products minus the product of the sums, exact until the conversion to
  // double. For a = b = 1, 3 this is 2 * 10 - 16 = 4.
  __int128 c = static_cast<__int128>(n) * sab - static_cast<__int128>(sa) * sb;
  return static_cast<double>(c);
}

// A weight w counts as w copies of the same point, so the total weight takes the place of n.
double intrepeatscovariancesum(const int* a, const int* b, const int* w, int n) {
  __int128 swab = 0;
  __int128 swa = 0;
  __int128 swb = 0;
  long long sw = 0;
  for (int i = 0; i < n; ++i) {
    swab += static_cast<__int128>(static_cast<long long>(w[i]) * a[i]) * b[i];
    swa += static_cast<long long>(w[i]) * a[i];
    swb += static_cast<long long>(w[i]) * b[i];
    sw += w[i];
  }
  return static_cast<double>(sw * swab - swa * swb);
}

linefit squareerrorforlinefit(const int* x, const int* y, int n) {
  KT_INSIST(x != nullptr && y != nullptr && n >= 1);
  // A single point has no spread to divide by, so the fit is a flat line through it.
  if (n == 1) return linefit{0, 0, static_cast<double>(y[0]), 1};
  return fitfromsums(intcovariancesum(x, x, n), intcovariancesum(x, y, n),
                     intcovariancesum(y, y, n), static_cast<double>(intsumofarray(x, n)),
                     static_cast<double>(intsumofarray(y, n)), n);
}

linefit repeatssquareerrorforlinefit(const int* x, const int* y, const int* w, int n) {
  KT_INSIST(x != nullptr && y != nullptr && w != nullptr && n >= 1);
  if (n == 1) return linefit{0, 0, static_cast<double>(y[0]), w[0]};
  long long sw = 0;
  for (int i = 0; i < n; ++i) sw += w[i];
  return fitfromsums(intrepeatscovariancesum(x, x, w, n), intrepeatscovariancesum(x, y, w, n),
                     intrepeatscovariancesum(y, y, w, n),
                     static_cast<double>(intrepeatssumofarray(w, x, n)),
                     static_cast<double>(intrepeatssumofarray(w, y, n)), static_cast<double>(sw));
}

linefit squareerrorforpoints(const int* p, int n) {
  KT_INSIST(p != nullptr && n >= 1);
  double mean = static_cast<double>(intsumofarray(p, n)) / n;
  double s = 0;
  for (int i = 0; i < n; ++i) s += (p[i] - mean) * (p[i] - mean);
  // Fits a constant: the mean is the intercept, the slope 0.
  return linefit{s, 0, mean, n};
}

// ---- 64-bit values as word pairs ----

int64pair int64fromint(int v) { return pairfrom(v); }

// v is sign-extended before the unsigned addition, so negative values subtract, and overflow wraps
// modulo 2^64 as in the other pair operations.
void addint64toint(int64pair* acc, int v) {
  *acc =
      pairfrom(static_cast<std::int64_t>(static_cast<std::uint64_t>(valueof(*acc)) +
                                         static_cast<std::uint64_t>(static_cast<std::int64_t>(v))));
}

void addint64(int64pair* acc, int64pair v) {
  *acc = pairfrom(static_cast<std::int64_t>(static_cast<std::uint64_t>(valueof(*acc)) +
                                            static_cast<std::uint64_t>(valueof(v))));
}

void subint64(int64pair* acc, int64pair v) {
  *acc = pairfrom(static_cast<std::int64_t>(static_cast<std::uint64_t>(valueof(*acc)) -
                                            static_cast<std::uint64_t>(valueof(v))));
}

void negateint64(int64pair* v) {
  *v = pairfrom(static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(valueof(*v))));
}

int64pair mul3232(int a, int b) { return pairfrom(static_cast<std::int64_t>(a) * b); }

int64pair unsignedmul3232(unsigned int a, unsigned int b) {
  // A product of 2^63 or more keeps its bits but reads back as negative, since the pair is signed.
  return pairfrom(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * b));
}

int64pair mul64(int64pair a, int64pair b) {
  return pairfrom(static_cast<std::int64_t>(static_cast<std::uint64_t>(valueof(a)) *
                                            static_cast<std::uint64_t>(valueof(b))));
}

double doublefromint64(int64pair v) { return static_cast<double>(valueof(v)); }
