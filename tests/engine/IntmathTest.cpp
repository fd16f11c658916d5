// Integer maths: rounding, roots, peaks, table-driven functions, rationals and line fits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/intmath.h"
#include "EngineTest.h"

namespace {

// Pins down the integer maths routines by comparing them with hand-worked tables and with the
// floating-point library. Each test calls the routines directly on local data, so the tests share
// no values and can run in any order. The tables hold the exact results at ties, limits and sign
// changes, while the sweeps allow a stated error over a wide range. Fixed-point results use
// several scales: 1024 to the unit for angles and peak positions, 1048576 for exponentials,
// logarithms and sines. Arguments outside a routine's domain are expected to break a check rather
// than return a value.
class IntmathTest : public enginetest::EngineTest {};

TEST_F(IntmathTest, RoundingHalvesAwayFromZero) {
  struct Case {
    double x;
    int r;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-2.4999, -2}, {0.0, 0}, {-0.5, -1}, {0.5, 1}};
  for (const Case& c : cases) EXPECT_EQ(nearestint(c.x), c.r) << c.x;
}

TEST_F(IntmathTest, IdivRoundsHalvesAwayFromZero) {
  // The remainder is what is left after half the divisor has been added, not a - q * b. For 7 / 4,
  // 7 + 2 = 9 gives quotient 2 and remainder 1; for 0 / 7 the added 3 is itself the remainder.
  // INT_MAX / 2 needs that addition done in more than 32 bits.
  struct Case {
    int a, b, q, rem;
  } cases[] = {{5, 2, 3, 0},
               {-5, 2, -3, 0},
               {5, -2, -3, 0},
               {-5, -2, 3, 0},
               {4, 3, 1, 2},
               {5, 3, 2, 0},
               {7, 4, 2, 1},
               {-7, 4, -2, -1},
               {0, 7, 0, 3},
               {3, 2, 2, 0},
               {INT_MAX, 2, 1073741824, 0}};
  for (const Case& c : cases) {
    // A start value no case expects, so a remainder that idiv failed to write would show.
    int rem = 12345;
    EXPECT_EQ(idiv(c.a, c.b, &rem), c.q) << c.a << "/" << c.b;
    EXPECT_EQ(rem, c.rem) << c.a << "/" << c.b;
  }
  EXPECT_BREAKS_CHECK(idiv(1, 0));
}

TEST_F(IntmathTest, FixedPointToInt) {
  // Halves go upwards here, not away from zero as in nearestint: -512 is -0.5 and gives 0, while
  // 512 gives 1. INT_MAX rounds up to 2097152, so adding 512 in a plain int would overflow.
  EXPECT_EQ(fxdpttoint(-512), 0);
  EXPECT_EQ(fxdpttoint(512), 1);
  EXPECT_EQ(fxdpttoint(-513), -1);
  EXPECT_EQ(fxdpttoint(1535), 1);
  EXPECT_EQ(fxdpttoint(INT_MAX), 2097152);
}

TEST_F(IntmathTest, Ranges) {
  EXPECT_EQ(imin(3, -4), -4);
  EXPECT_EQ(imax(3, -4), 3);
  int v = 5;
  // The argument order mirrors the inequality: the lower limit stands before the value, the upper
  // limit after it. The value carries on from step to step, 5 to 7 to 6 to 2.
  makeatleast(7, &v);
  EXPECT_EQ(v, 7);
  makeatmost(&v, 6);
  EXPECT_EQ(v, 6);
  makeinrange(-2, &v, 2);
  EXPECT_EQ(v, 2);
  v = -9;
  makeinrange(-2, &v, 2);
  EXPECT_EQ(v, -2);
  // Limits in the wrong order leave no valid result, so they break a check.
  EXPECT_BREAKS_CHECK(makeinrange(3, &v, 2));
}

// Only 0x7FFFFFFF shows the truncation: its root is about 46340.95, yet the result is 46340.
// Negative input gives 0.
TEST_F(IntmathTest, SquareRootRoundsBelow2To29AndTruncatesAbove) {
  struct Case {
    long long a;
    int r;
  } cases[] = {{2, 1},
               {3, 2},
               {8, 3},
               {0x40000000, 32768},
               {0, 0},
               {-5, 0},
               {1, 1},
               {6, 2},
               {0x7FFFFFFF, 46340},
               {0x1FFFFFFF, 23170},
               {0x20000000, 23170}};
  for (const Case& c : cases) EXPECT_EQ(intsqrt(c.a), c.r) << c.a;
  for (long long a = 1; a < 0x1FFFFFFF; a = a * 3 + 7)
    EXPECT_EQ(intsqrt(a), static_cast<int>(std::floor(std::sqrt(static_cast<double>(a)) + 0.5)))
        << a;
}

TEST_F(IntmathTest, EuclideanDistanceDoesNotOverflow) {
  EXPECT_EQ(euclideandistance(3, 4), 5);
  EXPECT_EQ(euclideandistance(-3, 4), 5);
  // The squares, 9e12 and 16e12, are far beyond 32 bits although the distance itself fits.
  EXPECT_EQ(euclideandistance(3000000, 4000000), 5000000);
}

TEST_F(IntmathTest, PiecewiseLinear) {
  // Outside the table the end values hold. Between points the interpolated step is truncated: at
  // 39 it is 10 * 19 / 20 = 9.5, which gives 9.
  const int xs[] = {0, 10, 20, 40};
  const int ys[] = {100, 200, 0, 10};
  struct Case {
    int x, y;
  } cases[] = {{-5, 100}, {0, 100},  {10, 200}, {20, 0}, {40, 10}, {99, 10},
               {5, 150},  {13, 140}, {15, 100}, {21, 0}, {30, 5},  {39, 9}};
  for (const Case& c : cases) EXPECT_EQ(piecewiselinear(xs, ys, 4, c.x), c.y) << c.x;
  // A single point has no segment to interpolate on, so its value holds everywhere.
  const int one[] = {7};
  EXPECT_EQ(piecewiselinear(one, ys, 1, 100), 100);
}

TEST_F(IntmathTest, Mul16) {
  EXPECT_EQ(mul16(65536, 5), 5);
  EXPECT_EQ(mul16(-65536, 5), -5);
  EXPECT_EQ(mul16(65536, -5), -5);
  EXPECT_EQ(mul16(3, 32768), 2);  // 1.5 rounds up
  for (int a = 1; a < (1 << 24); a = a * 5 + 3)
    for (int b = 1; b < (1 << 20); b = b * 7 + 1) {
      // Products here stay below 2^44, which a double holds exactly, so the reference has no
      // rounding error of its own.
      double exact = static_cast<double>(a) * b / 65536.0;
      EXPECT_NEAR(mul16(a, b), exact, 1.0) << a << " " << b;
    }
}

TEST_F(IntmathTest, ArgMaxFirstAndLast) {
  const int v[] = {1, 5, 3, 5, 2};
  EXPECT_EQ(intargmaxfirst(v, 0, 4), 1);
  EXPECT_EQ(intargmaxlast(v, 0, 4), 3);
  // Both ends of the range are inclusive, and the index returned counts from the start of the
  // array, not of the range.
  EXPECT_EQ(intargmaxfirst(v, 2, 2), 2);
  EXPECT_EQ(intargmaxlast(v, 2, 4), 3);
  const unsigned char b[] = {1, 9, 9, 9, 9, 2, 9};
  EXPECT_EQ(ucharargmax(b, 0, 6), 2);  // run 1..4, middle (1 + 4) / 2
  EXPECT_EQ(ucharargmax(b, 5, 6), 6);
}

TEST_F(IntmathTest, ParabolicArgMax) {
  // Positions are in 1024ths of an index. The two equal samples at 1 and 2 put the peak at 1.5,
  // hence 1536.
  const int plateau[] = {0, 10, 10, 0};
  EXPECT_EQ(parabolicargmax(plateau, 0, 3), 1536);
  const int skew[] = {0, 10, 5};
  // The vertex offset is (right - left) / (2 * (2 * peak - left - right)) = 5 / 30 of a sample, so
  // 171 is added to 1024.
  EXPECT_EQ(parabolicargmax(skew, 0, 2), 1024 + idiv(5 * 1024, 2 * (20 - 0 - 5)));
  // A maximum at the end of the range lacks a neighbour for the parabola, so its plain index is
  // returned.
  const int atEnd[] = {1, 2, 9};
  EXPECT_EQ(parabolicargmax(atEnd, 0, 2), 2048);
  const int flat[] = {4, 4, 4, 4, 4};
  EXPECT_EQ(parabolicargmax(flat, 0, 4), 2048);
  const int symmetric[] = {0, 3, 8, 3, 0};
  EXPECT_EQ(parabolicargmax(symmetric, 0, 4), 2048);
  // Large values are scaled down before the products.
  const int big[] = {0, 0x7FFFFFF0, 0x40000000};
  // The shape is nearly that of skew, so the peak again leans towards the larger right neighbour
  // by less than half a sample.
  int r = parabolicargmax(big, 0, 2);
  EXPECT_GT(r, 1024);
  EXPECT_LT(r, 1536);
  // Above 0x1FFFFE the three values are divided by 1024 (truncating) first: 2047, 2048, 1024
  // give idiv(-1023 * 1024, 2050) = -511, where the full values would give -512.
  const int scaled[] = {0, 0x1FFFFF, 0x200000, 0x100000, 0};
  EXPECT_EQ(parabolicargmax(scaled, 0, 4), 2048 - 511);
}

TEST_F(IntmathTest, SuppressNonMaxima) {
  const int src[] = {1, 3, 3, 2, 5, 1, 1, 4};
  int dst[8];
  suppressnonmaxima(dst, src, 8, 1);
  const int want1[] = {0, 0, 3, 0, 5, 0, 0, 4};  // plateau: the rightmost survives
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want1[i]) << i;
  suppressnonmaxima(dst, src, 8, 3);
  // With reach 3 the 4 at index 7 falls to the 5 at index 4, exactly three places away.
  const int want3[] = {0, 0, 0, 0, 5, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want3[i]) << i;
  // Source and destination may be the same array, so zeroed entries must not affect later
  // comparisons. In 3, 2, 1 a 2 already cleared would make the 1 look like a peak.
  int inplace[] = {1, 3, 3, 2, 5, 1, 1, 4};
  suppressnonmaxima(inplace, inplace, 8, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(inplace[i], want1[i]) << i;
  EXPECT_BREAKS_CHECK(suppressnonmaxima(dst, src, 0, 1));
  EXPECT_BREAKS_CHECK(suppressnonmaxima(dst, src, 8, 0));
  EXPECT_BREAKS_CHECK(suppressnonmaxima(nullptr, src, 8, 1));
}

TEST_F(IntmathTest, WeedOutKeepsOrder) {
  int a[] = {1, -2, 3, -4, -5, 6};
  // The predicate picks the elements to drop. Survivors move to the front in their old order, and
  // only the first n entries are meaningful afterwards.
  int n = weedout(a, 6, sizeof(int), [](const void* e) { return *static_cast<const int*>(e) < 0; });
  ASSERT_EQ(n, 3);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 3);
  EXPECT_EQ(a[2], 6);
}

TEST_F(IntmathTest, Atan2Octants) {
  struct Case {
    // Results are in 1024ths of a radian: a quarter of pi is 804 and pi is 3217. The origin has no
    // direction and gives 0.
    int y, x, r;
  } cases[] = {{1, 1, 804},     {1, 0, 1608}, {0, -1, 3217},  {-1, 1, -804},
               {-1, -1, -2413}, {0, 1, 0},    {-1, 0, -1608}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(intatan2(c.y, c.x), c.r) << c.y << "," << c.x;
  EXPECT_EQ(intatan2deg100(1, 0), 9000);
  EXPECT_EQ(intatan2deg100(1, 1), 4500);
  EXPECT_EQ(intatan2deg100(0, -1), 18000);
  EXPECT_EQ(intatan2deg100(0, 0), 0);
  for (int a = -179; a <= 179; a += 7) {
    double rad = a * M_PI / 180;
    int y = static_cast<int>(std::lround(100000 * std::sin(rad)));
    int x = static_cast<int>(std::lround(100000 * std::cos(rad)));
    EXPECT_NEAR(intatan2(y, x), rad * 1024, 2.0) << a;
    EXPECT_NEAR(intatan2deg100(y, x), a * 100.0, 3.0) << a;
  }
  // INT_MIN cannot be negated in an int, so taking magnitudes must not overflow; the direction is
  // -135 degrees.
  EXPECT_NEAR(intatan2(INT_MIN, INT_MIN), -2413, 1);
}

TEST_F(IntmathTest, NegExp) {
  struct Case {
    // Argument and result both count 1048576 as one, so 1048576 gives 1048576 / e = 385750. From
    // 15263168 on the true value is under half a unit and the result is 0.
    unsigned int x;
    int r;
  } cases[] = {{0, 1048576},    {1048576, 385750}, {7u << 20, 956}, {8u << 20, 351},
               {10u << 20, 47}, {15263168, 0},     {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) EXPECT_EQ(intnegexp(c.x), c.r) << c.x;
  for (unsigned int x = 0; x < 15263167; x += 99991)
    EXPECT_NEAR(intnegexp(x), 1048576.0 * std::exp(-static_cast<double>(x) / 1048576.0), 2.0) << x;
}

TEST_F(IntmathTest, Log) {
  EXPECT_EQ(intlog(1048576), 0);
  EXPECT_EQ(intlog(2097152), 726818);
  EXPECT_EQ(intlog(524288), -726817);
  EXPECT_EQ(intlog(1), -14536350);
  EXPECT_EQ(intlog(0), intlog(1));  // no logarithm of 0: the smallest count's value
  // The mantissa is read to 17 bits, so large counts are within 2^-17 of their logarithm.
  for (unsigned int x = 1; x < 0xF0000000u; x = x * 3 + 1)
    EXPECT_NEAR(intlog(x), 1048576.0 * std::log(x / 1048576.0), 10.0) << x;
  // The ratio of two counts from the difference of their logarithms.
  EXPECT_NEAR(intnegexp(static_cast<unsigned int>(intlog(3000) - intlog(1000))), 1048576.0 / 3,
              8.0);
}

TEST_F(IntmathTest, SineAndCosine) {
  EXPECT_EQ(intsin(0), 0);
  EXPECT_NEAR(intsin(1647099), 1048576, 2);
  EXPECT_NEAR(intcos(0), 1048576, 2);
  // This spans about three turns each way, so reduction to one period is tested for both signs.
  for (long long a = -20000000; a <= 20000000; a += 123457) {
    double rad = a / 1048576.0;
    EXPECT_NEAR(intsin(static_cast<int>(a)), 1048576 * std::sin(rad), 4.0) << a;
    EXPECT_NEAR(intcos(static_cast<int>(a)), 1048576 * std::cos(rad), 4.0) << a;
  }
  EXPECT_EQ(intsin2pi(0), 0);
  // Here 1048576 is a whole turn rather than a radian, so 0x40000 is a quarter turn. The sweep
  // below allows a much coarser error than the one for intsin, about 0.16% of full scale.
  EXPECT_EQ(intsin2pi(0x40000), 1048576);
  EXPECT_EQ(intsin2pi(0xC0000), -1048576);
  EXPECT_EQ(intcos2pi(0), 1048576);
  EXPECT_EQ(intcos2pi(0x80000), -1048576);
  for (int a = -0x180000; a <= 0x180000; a += 4099) {
    double turn = a / 1048576.0;
    EXPECT_NEAR(intsin2pi(a), 1048576 * std::sin(2 * M_PI * turn), 1700.0) << a;
  }
}

TEST_F(IntmathTest, GcdAndLcm) {
  EXPECT_EQ(findgcd(12, 18), 6);
  EXPECT_EQ(findgcd(0, 7), 7);
  EXPECT_EQ(findgcd(7, 0), 7);
  EXPECT_EQ(lowestcommonmultiple(4, 6), 12);
  EXPECT_EQ(lowestcommonmultiple(-4, 6), 12);
  EXPECT_EQ(lowestcommonmultiple(0, 6), 0);
  // Dividing a product by the gcd would fail here, as the gcd of two zeros is zero.
  EXPECT_EQ(lowestcommonmultiple(0, 0), 0);
  EXPECT_BREAKS_CHECK(findgcd(-1, 2));
}

TEST_F(IntmathTest, Rationals) {
  niffrat quarter = makeniffrat(1, 4);
  // The denominator sits in the high 16 bits and the numerator in the low 16. Sums come back
  // reduced: 1/4 + 1/4 gives 0x00020001, not 2/4.
  EXPECT_EQ(quarter, 0x00040001);
  EXPECT_EQ(addniffrats(quarter, quarter), 0x00020001);
  EXPECT_EQ(maketwothirdsniffrat(), 0x00030002);
  EXPECT_EQ(cmpniffrats(maketwothirdsniffrat(), makeniffrat(3, 4)), -1);
  EXPECT_EQ(cmpniffrats(makeniffrat(3, 4), maketwothirdsniffrat()), 1);
  EXPECT_EQ(cmpniffrats(makeniffrat(2, 4), makeniffrat(1, 2)), 0);
  EXPECT_EQ(subniffrats(makeniffrat(3, 4), quarter), makeniffrat(1, 2));
  EXPECT_EQ(mulniffrats(maketwothirdsniffrat(), makeniffrat(3, 8)), makeniffrat(1, 4));
  EXPECT_EQ(niffratreduce(makeniffrat(6, 8)), makeniffrat(3, 4));
  EXPECT_EQ(makeniffratfromint(5), 0x00010005);
  EXPECT_EQ(niffratfromlongs(0, 9), makeniffrat(0, 1));
  // Neither number fits in 16 bits, so the fraction has to be reduced before it is packed.
  EXPECT_EQ(niffratfromlongs(65536, 131072), makeniffrat(1, 2));
  EXPECT_EQ(getniffrattop(makeniffrat(-3, 4)), -3);
  EXPECT_EQ(getniffratbottom(makeniffrat(-3, 4)), 4);
  EXPECT_EQ(impossibleniffrat(), 0);
  EXPECT_TRUE(niffratisimpossible(impossibleniffrat()));
  // A zero denominator marks the impossible value, whatever the numerator holds.
  EXPECT_TRUE(niffratisimpossible(0xFFFF));
  EXPECT_FALSE(niffratisimpossible(quarter));
}

TEST_F(IntmathTest, RationalRequirementsBreakChecks) {
  niffrat quarter = makeniffrat(1, 4);
  niffrat none = impossibleniffrat();
  EXPECT_BREAKS_CHECK(makeniffrat(1, 0));
  // Numerator and denominator are signed 16-bit quantities, so 32767 is the largest that fits.
  EXPECT_BREAKS_CHECK(makeniffrat(1, 0x8000));
  EXPECT_BREAKS_CHECK(makeniffrat(0x8000, 1));
  EXPECT_BREAKS_CHECK(makeniffratfromint(-1));
  EXPECT_BREAKS_CHECK(addniffrats(quarter, none));
  // Subtraction refuses a negative result, although makeniffrat accepts a negative numerator.
  EXPECT_BREAKS_CHECK(subniffrats(quarter, makeniffrat(1, 2)));
  EXPECT_BREAKS_CHECK(cmpniffrats(none, quarter));
  // 40000/1 has no common factor to remove, so it stays too large.
  EXPECT_BREAKS_CHECK(niffratfromlongs(40000, 1));
  EXPECT_BREAKS_CHECK(niffratfromlongs(1, 40000));
  EXPECT_BREAKS_CHECK(niffratfromlongs(-1, 2));
}

TEST_F(IntmathTest, LineFitThroughThreePoints) {
  const int x[] = {0, 1, 2};
  const int y[] = {1, 3, 5};
  linefit f = squareerrorforlinefit(x, y, 3);
  EXPECT_DOUBLE_EQ(f.slope, 2);
  EXPECT_DOUBLE_EQ(f.intercept, 1);
  EXPECT_DOUBLE_EQ(f.sqerror, 0);
  EXPECT_EQ(f.count, 3);
  // One point cannot fix a slope, so the fit is a level line through its y.
  linefit one = squareerrorforlinefit(x + 1, y + 1, 1);
  EXPECT_EQ(one.slope, 0);
  EXPECT_EQ(one.intercept, 3);
  EXPECT_EQ(one.count, 1);
}

TEST_F(IntmathTest, WeightedLineFitCountsEachPointItsWeight) {
  const int x[] = {0, 1, 2, 3};
  const int y[] = {0, 2, 1, 4};
  const int w[] = {1, 3, 2, 1};
  const int xr[] = {0, 1, 1, 1, 2, 2, 3};
  const int yr[] = {0, 2, 2, 2, 1, 1, 4};
  linefit a = repeatssquareerrorforlinefit(x, y, w, 4);
  linefit b = squareerrorforlinefit(xr, yr, 7);
  EXPECT_NEAR(a.slope, b.slope, 1e-12);
  EXPECT_NEAR(a.intercept, b.intercept, 1e-12);
  EXPECT_NEAR(a.sqerror, b.sqerror, 1e-12);
  EXPECT_EQ(a.count, 7);
  // The count is the sum of the weights, so a single point of weight 3 counts as three.
  linefit one = repeatssquareerrorforlinefit(x, y, w + 1, 1);
  EXPECT_EQ(one.count, 3);
  // The squared error is the sum of squared residuals about the fitted line.
  double sum = 0;
  for (int i = 0; i < 7; ++i) {
    double r = yr[i] - (b.intercept + b.slope * xr[i]);
    sum += r * r;
  }
  EXPECT_NEAR(b.sqerror, sum, 1e-12);
}

TEST_F(IntmathTest, LargeSumsKeepTheirPrecision) {
  std::vector<int> x(1000), y(1000);
  for (int i = 0; i < 1000; ++i) {
    // The squares of x add up to about 5.7e16, beyond the 2^53 up to which a double holds every
    // integer, so careless summing would spoil the fit.
    x[i] = 2000000 + i * 10000;
    y[i] = 3 * x[i] - 1000000;
  }
  linefit f = squareerrorforlinefit(x.data(), y.data(), 1000);
  EXPECT_NEAR(f.slope, 3, 1e-9);
  EXPECT_NEAR(f.intercept, -1000000, 1e-3);
  // The sum is 6995000000, which needs a 64-bit result.
  EXPECT_EQ(intsumofarray(x.data(), 1000), 2000000LL * 1000 + 10000LL * 999 * 1000 / 2);
}

TEST_F(IntmathTest, SquareErrorForPoints) {
  const int p[] = {2, 4, 6};
  linefit f = squareerrorforpoints(p, 3);
  // With no x values the fit is the mean, 4, and the error is 4 + 0 + 4.
  EXPECT_DOUBLE_EQ(f.sqerror, 8);
  EXPECT_DOUBLE_EQ(f.intercept, 4);
  EXPECT_EQ(f.count, 3);
}

TEST_F(IntmathTest, WordPairArithmetic) {
  int64pair a = int64fromint(-1);
  EXPECT_EQ(a.low, 0xFFFFFFFFu);
  EXPECT_EQ(a.high, -1);
  // The low word wraps from 0xFFFFFFFF to 1, and the carry lifts the high word from -1 to 0.
  addint64toint(&a, 2);
  EXPECT_EQ(a.low, 1u);
  EXPECT_EQ(a.high, 0);
  int64pair b = unsignedmul3232(0xFFFFFFFFu, 2);
  EXPECT_EQ(b.low, 0xFFFFFFFEu);
  EXPECT_EQ(b.high, 1);
  addint64(&b, int64fromint(2));
  EXPECT_EQ(b.low, 0u);
  EXPECT_EQ(b.high, 2);
  // Taking 1 from a zero low word borrows from the high word, leaving 2^33 - 1.
  subint64(&b, int64fromint(1));
  EXPECT_EQ(b.high, 1);
  negateint64(&b);
  EXPECT_DOUBLE_EQ(doublefromint64(b), -8589934591.0);
  EXPECT_DOUBLE_EQ(doublefromint64(mul3232(-65536, 65536)), -4294967296.0);
  // The factors are -3 and 2^40, so the sign and both high words must enter the product.
  EXPECT_DOUBLE_EQ(doublefromint64(mul64(int64fromint(-3), mul3232(1 << 20, 1 << 20))),
                   -3.0 * 1099511627776.0);
}

}  // namespace
