// Integer maths of the engine: rounding and fixed point, square roots, interpolation, arg-max
// and peak suppression, table-driven atan2, exp, log and sine, line fits with 64-bit sums, and
// the rational time values (niffrat).
//
// Units: positions in 1/1024 pixel; intatan2 in 1/1024 radian (pi = 3217); intatan2deg100 in
// hundredths of a degree; intnegexp, intlog, intsin, intcos with 2^20 = 1.0; parabolicargmax in
// 1/1024 index steps.
#pragma once

#include <cstdint>

#include "vendrel_types.h"

// Result of a least-squares line fit.
struct linefit {
  double sqerror;  // sum of squared residuals about the line
  double slope;
  double intercept;
  int count;  // number of points, or the sum of the weights
};

// Fills the lookup tables; called at every engine initialisation. Never fails.
errortag intmath_init();

// Rounding and ranges.
// The smallest of these are here in full so that inner loops all over the engine inline them.
inline int nearestint(double x) {  // halves away from zero
  return x >= 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5);
}
int idiv(int a, int b, int* remainder = nullptr);  // a / b rounded, halves away from zero
// The same rounding for 64-bit operands (products of page coordinates); b = 0 breaks an engine
// check.
long long idiv64(long long a, long long b, long long* remainder = nullptr);
inline int fxdpttoint(int v) { return static_cast<int>((static_cast<long long>(v) + 512) >> 10); }
inline int imin(int a, int b) { return a < b ? a : b; }
inline int imax(int a, int b) { return a > b ? a : b; }
// The set bits of a word, without a library call where the processor's own count may be
// missing (the engine is built for any x86-64).
inline int bitsin(std::uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}
void makeatleast(int lo, int* v);
void makeatmost(int* v, int hi);
void makeinrange(int lo, int* v, int hi);  // lo > hi breaks an engine check

// Roots, distances, interpolation.
int intsqrt(long long a);  // rounded below 2^29, truncated above
int euclideandistance(int dx, int dy);
int piecewiselinear(const int* xs, const int* ys, int n, int x);
int mul16(int a, int b);  // a * b / 65536, rounded

// Arg-max and peaks (ranges first..last inclusive).
int intargmaxfirst(const int* values, int first, int last);
int intargmaxlast(const int* values, int first, int last);
int ucharargmax(const unsigned char* bytes, int first, int last);
int parabolicargmax(const int* values, int first, int last);  // index * 1024
void suppressnonmaxima(int* dst, const int* src, int count, int n);
typedef bool (*weedoutfunction)(const void* element);  // true: drop the element
int weedout(void* array, int count, int elemSize, weedoutfunction weed);

// Angles, exponentials, logarithms.
int intatan2(int y, int x);        // -3217..3217; (0, 0) gives 0
int intatan2deg100(int y, int x);  // -18000..18000; (0, 0) gives 0
int intnegexp(unsigned int x);
int intlog(unsigned int x);  // x = 0 gives intlog(1)
int intsin(int a);
int intcos(int a);
int intsin2pi(int a);
int intcos2pi(int a);

// Whole numbers.
int findgcd(int a, int b);
int lowestcommonmultiple(int a, int b);

// Rationals.
niffrat makeniffrat(int num, int den);
niffrat makeniffratfromint(int n);
niffrat maketwothirdsniffrat();
niffrat impossibleniffrat();
bool niffratisimpossible(niffrat r);
int getniffrattop(niffrat r);
int getniffratbottom(niffrat r);
niffrat niffratfromlongs(long num, long den);
niffrat niffratreduce(niffrat r);
niffrat addniffrats(niffrat a, niffrat b);
niffrat subniffrats(niffrat a, niffrat b);
niffrat mulniffrats(niffrat a, niffrat b);
int cmpniffrats(niffrat a, niffrat b);

// Sums and line fits (sums kept in 64-bit integers).
long long intsumofarray(const int* a, int n);
long long intrepeatssumofarray(const int* w, const int* a, int n);
double intcovariancesum(const int* a, const int* b, int n);
double intrepeatscovariancesum(const int* a, const int* b, const int* w, int n);
linefit squareerrorforlinefit(const int* x, const int* y, int n);
linefit repeatssquareerrorforlinefit(const int* x, const int* y, const int* w, int n);
linefit squareerrorforpoints(const int* p, int n);

// 64-bit values as (low word, high word) pairs, two's complement.
struct int64pair {
  unsigned int low;
  int high;
};
int64pair int64fromint(int v);
void addint64toint(int64pair* acc, int v);
void addint64(int64pair* acc, int64pair v);
void subint64(int64pair* acc, int64pair v);
void negateint64(int64pair* v);
int64pair mul3232(int a, int b);
int64pair unsignedmul3232(unsigned int a, unsigned int b);
int64pair mul64(int64pair a, int64pair b);  // low 64 bits of the product
double doublefromint64(int64pair v);
