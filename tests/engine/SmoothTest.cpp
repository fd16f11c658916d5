// Integer Gaussian smoothing: the kernels, the one-kernel and the stepped methods, bumps and the
// 5 x 5 smoothing of edge-feature images.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/smooth.h"
#include "EngineTest.h"

namespace {

// Pairs a kernel with its sigma. The taps are only half of the symmetric kernel, centre first, so
// 1550, 248, 1 stands for the weights 1, 248, 1550, 248, 1.
struct NamedKernel {
  double sigma;
  const int* taps;
};

const NamedKernel kKernels[] = {
    {0.522137, smoothingkernel0p522137}, {0.677128, smoothingkernel0p677128},
    {0.878126, smoothingkernel0p878126}, {1.044274, smoothingkernel1p044274},
    {1.138789, smoothingkernel1p138789}, {1.241858, smoothingkernel1p241858},
    {1.354256, smoothingkernel1p354256}, {1.476826, smoothingkernel1p476826},
    {1.610490, smoothingkernel1p610490}, {1.756252, smoothingkernel1p756252},
    {1.915207, smoothingkernel1p915207}, {2.088548, smoothingkernel2p088548},
    {2.277577, smoothingkernel2p277577}, {2.483716, smoothingkernel2p483716},
    {2.708511, smoothingkernel2p708511}, {2.953652, smoothingkernel2p953652},
    {3.220981, smoothingkernel3p220981}, {3.512504, smoothingkernel3p512504},
    {3.830413, smoothingkernel3p830413}, {4.177095, smoothingkernel4p177095},
    {4.555155, smoothingkernel4p555155}, {4.967431, smoothingkernel4p967431},
    {5.417022, smoothingkernel5p417022}, {5.907305, smoothingkernel5p907305},
    {6.441961, smoothingkernel6p441961}, {7.025009, smoothingkernel7p025009},
    {7.660826, smoothingkernel7p660826},
};

// Copies taps up to the first entry that is not positive. That end mark is the only stop, so a
// table without one would be read past its last element.
std::vector<int> tapsof(const int* k) {
  std::vector<int> t;
  for (int i = 0; k[i] > 0; ++i) t.push_back(k[i]);
  return t;
}

class SmoothTest : public enginetest::EngineTest {};

// The centre tap counts once and the others twice: 1550 + 2 x (248 + 1) = 2048. The exact total is
// what lets a constant array come out of the smoothing unchanged.
TEST_F(SmoothTest, EveryKernelIsASampledGaussianTotalling2048) {
  for (const NamedKernel& k : kKernels) {
    std::vector<int> t = tapsof(k.taps);
    ASSERT_LE(t.size(), 64u) << k.sigma;
    EXPECT_EQ(t[0] + 2 * std::accumulate(t.begin() + 1, t.end(), 0), 2048) << k.sigma;
    double z = 0;
    // Normalises by the sampled sum instead of the integral, which differ for narrow kernels. The
    // widest sigma is below 8, so the tails beyond 400 add nothing.
    for (int j = -400; j <= 400; ++j) z += std::exp(-j * j / (2 * k.sigma * k.sigma));
    for (size_t i = 0; i < t.size(); ++i) {
      // i is unsigned, so the square becomes a double before the minus sign; negating it first
      // would wrap round.
      double exact = 2048 * std::exp(-double(i * i) / (2 * k.sigma * k.sigma)) / z;
      // Rounded to the nearest unit, then at most one unit more to make the total exact.
      EXPECT_NEAR(t[i], exact, 1.5) << k.sigma << " tap " << i;
      if (i > 0) {
        EXPECT_LE(t[i], t[i - 1]) << k.sigma << " tap " << i;
      }
    }
    // The first tap left out would round to nothing.
    double next = 2048 * std::exp(-double(t.size() * t.size()) / (2 * k.sigma * k.sigma)) / z;
    EXPECT_LT(next, 1.0) << k.sigma;
  }
}

TEST_F(SmoothTest, KernelExamples) {
  EXPECT_EQ(tapsof(smoothingkernel0p522137), (std::vector<int>{1550, 248, 1}));
  EXPECT_EQ(tapsof(smoothingkernel0p677128), (std::vector<int>{1206, 406, 15}));
  EXPECT_EQ(tapsof(smoothingkernel0p878126), (std::vector<int>{930, 486, 70, 3}));
  std::vector<int> widest = tapsof(smoothingkernel7p660826);
  ASSERT_EQ(widest.size(), 26u);
  EXPECT_EQ(std::vector<int>(widest.begin(), widest.begin() + 6),
            (std::vector<int>{106, 106, 103, 99, 93, 86}));
}

TEST_F(SmoothTest, KernelChoiceByScale) {
  struct Case {
    double scale;
    const int* kernel;
  } cases[] = {{0.1, smoothingkernel0p522137},   {0.594, smoothingkernel0p522137},
               {0.595, smoothingkernel0p677128}, {0.9, smoothingkernel0p878126},
               {1.0, smoothingkernel1p044274},   {1.9, smoothingkernel1p915207},
               {2.0, smoothingkernel2p088548},   {3.9, smoothingkernel3p830413},
               {4.0, smoothingkernel4p177095},   {6.25, smoothingkernel6p441961},
               {7.335, smoothingkernel7p025009}, {7.336, smoothingkernel7p660826},
               {8.0, smoothingkernel7p660826}};
  for (const Case& c : cases) EXPECT_EQ(kernelfromscale(c.scale), c.kernel) << c.scale;
}

// Scale 0.5 selects the kernel 1550, 248, 1. A spike equal to the kernel total cancels the
// division by 2048, so the taps themselves appear.
TEST_F(SmoothTest, SpikeTakesTheKernelsShape) {
  std::vector<int> v(11, 0);
  v[5] = 2048;
  smooth_scaled_zeroed(v.data(), 11, 0.5);
  EXPECT_EQ(v, (std::vector<int>{0, 0, 0, 1, 248, 1550, 248, 1, 0, 0, 0}));
}

TEST_F(SmoothTest, NegativeValuesRoundAwayFromZero) {
  std::vector<int> v(7, 0);
  v[3] = -2048;
  smooth_scaled_zeroed(v.data(), 7, 0.5);
  EXPECT_EQ(v, (std::vector<int>{0, -1, -248, -1550, -248, -1, 0}));
}

// The kernel for 0.5 reaches two elements to each side, so only two positions beyond each end
// matter. The left border does not repeat element 0, while the right one does repeat the last
// element.
TEST_F(SmoothTest, MirroredBordersReflectAboutTheOuterHalfPixels) {
  // Index -1 reads index 2 and -2 reads 3 (about 0.5); index n reads n - 1 (about n - 0.5).
  std::vector<int> v(8, 0);
  v[2] = 2048;
  smooth_scaled_mirrored(v.data(), 8, 0.5);
  EXPECT_EQ(v[0], 248 + 1);  // 248 x (v[-1] = v[2]) + 1 x v[2]
  v.assign(8, 0);
  v[7] = 2048;
  smooth_scaled_mirrored(v.data(), 8, 0.5);
  EXPECT_EQ(v[7], 1550 + 248);  // 248 x (v[8] = v[7])
  EXPECT_EQ(v[6], 248 + 1);     // 1 x (v[8] = v[7])
}

// Below 2^20 in size, a value times the full weight of 2048 stays within 31 bits. Here 2^28 >> 9 =
// 2^19, and the final factor 512 undoes the shift.
TEST_F(SmoothTest, LargeValuesAreScaledDownAndBackUp) {
  std::vector<int> v(7, 0);
  v[3] = 1 << 28;  // needs a shift of 9 to fit 20 bits
  smooth_scaled_zeroed(v.data(), 7, 0.5);
  EXPECT_EQ(v[3], idiv((1 << 19) * 1550, 2048) * 512);
  EXPECT_EQ(v[2], idiv((1 << 19) * 248, 2048) * 512);
  EXPECT_EQ(v[4], v[2]);
  EXPECT_EQ(v[1], 256 * 512);
}

// The largest magnitude sets one shift for the whole array: 0x200000 needs 2, since a shift of 1
// would leave exactly 2^20. Then -6 / 4 = -1.5 becomes -2 and 5 / 4 = 1.25 becomes 1.
TEST_F(SmoothTest, ReduceArrayRoundsHalvesAwayFromZero) {
  int v[] = {0x200000, -6, 6, 5};
  EXPECT_EQ(reducearrayto2e20(v, 4), 2);
  EXPECT_EQ(v[0], 0x80000);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[3], 1);
  int small[] = {0xFFFFF, -0xFFFFF};
  EXPECT_EQ(reducearrayto2e20(small, 2), 0);
  EXPECT_EQ(small[0], 0xFFFFF);
}

// The scales lie on both sides of 8, so the one-kernel and the stepped methods must both keep the
// constant exactly, borders included.
TEST_F(SmoothTest, MirroredConstantStaysConstant) {
  for (double scale : {0.5, 3.0, 7.9, 12.0, 20.0, 50.0}) {
    std::vector<int> v(600, 1000);
    smooth_scaled_mirrored(v.data(), 600, scale);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(v[i], 1000) << scale << " at " << i;
  }
}

// Elements outside count as zero. The first element keeps the centre tap and one side, a little
// over half of 1000, while element 50 is out of reach of both ends.
TEST_F(SmoothTest, ZeroedConstantFallsOffTowardsBothEnds) {
  std::vector<int> v(100, 1000);
  smooth_scaled_zeroed(v.data(), 100, 3.0);
  EXPECT_EQ(v[50], 1000);
  EXPECT_LT(v[0], 700);
  EXPECT_LT(v[99], 700);
  EXPECT_LT(v[0], v[2]);
  EXPECT_LT(v[99], v[97]);
  EXPECT_EQ(v[0], v[99]);
}

// A weighted mean of 5, 9 and 2 cannot leave the range 2 to 9, so a value outside it would show a
// read beyond the array.
TEST_F(SmoothTest, MirroredShortArrayStaysInside) {
  std::vector<int> v = {5, 9, 2};
  smooth_scaled_mirrored(v.data(), 3, 6.0);  // the kernel reaches far beyond the array
  for (int x : v) {
    EXPECT_GE(x, 2);
    EXPECT_LE(x, 9);
  }
}

// Spreads a spike with the stepped method and measures the result's total and width.
void spreadSpike(double scale, double* total, double* sigma) {
  // An odd length gives the spike an exact centre, which the symmetry check needs. 1500 elements
  // on each side hold the widest spread used here, so nothing is lost at the ends.
  const int n = 3001;
  std::vector<int> v(n, 0);
  v[n / 2] = 1000000;
  smooth_scaled_zeroed(v.data(), n, scale);
  double sum = 0;
  double second = 0;
  for (int i = 0; i < n; ++i) {
    sum += v[i];
    // The double factor comes before the second multiplication because value times squared
    // distance can exceed an int.
    second += v[i] * double(i - n / 2) * (i - n / 2);
    ASSERT_EQ(v[i], v[n - 1 - i]) << "not symmetric at " << i;
  }
  *total = sum;
  *sigma = std::sqrt(second / sum);
}

TEST_F(SmoothTest, StepsAndSparseKernelMakeTheWideGaussian) {
  // Scale 100: [1 2 1] passes with steps 8, 4, 2, 1 and the kernel of sigma 6.441961 every 16th
  // element: sigma^2 = (6.441961 * 16)^2 + (64 + 16 + 4 + 1) / 2.
  double total = 0;
  double sigma = 0;
  spreadSpike(100, &total, &sigma);
  // Allows a rounding error of about half a unit for each of the roughly 3000 elements.
  EXPECT_NEAR(total, 1000000, 3000 * 0.5);
  EXPECT_NEAR(sigma, std::sqrt(std::pow(6.441961 * 16, 2) + 42.5), 0.5);

  struct Case {
    double scale;
    double d;
    double kernelSigma;
    double steps2;  // sum of squared steps
  } cases[] = {
      {10, 2, 4.967431, 1}, {20, 4, 4.967431, 5}, {40, 8, 4.967431, 21}, {150, 32, 4.555155, 341}};
  // A [1 2 1] pass with step s adds s^2 / 2 to the variance. For scale 20 the steps 2 and 1 give 5
  // / 2, so sigma is sqrt((4.967431 x 4)^2 + 2.5), about 19.93.
  for (const Case& c : cases) {
    spreadSpike(c.scale, &total, &sigma);
    EXPECT_NEAR(total, 1000000, 3000 * 0.5) << c.scale;
    EXPECT_NEAR(sigma, std::sqrt(std::pow(c.kernelSigma * c.d, 2) + c.steps2 / 2), 0.5) << c.scale;
  }
}

// The two methods meet at 8: scalesmooth still accepts 8.0 and largescalesmooth refuses it. The
// general entry points refuse 256 and above as tested here.
TEST_F(SmoothTest, ScalesOutsideTheirRangeBreakAChecks) {
  std::vector<int> v(10, 1);
  EXPECT_BREAKS_CHECK(scalesmooth(v.data(), 10, 8.5, false));
  EXPECT_BREAKS_CHECK(largescalesmooth(v.data(), 10, 8.0, false));
  EXPECT_BREAKS_CHECK(smooth_scaled_zeroed(v.data(), 10, 256));
  EXPECT_BREAKS_CHECK(smooth_scaled_mirrored(v.data(), 10, 300));
  EXPECT_EQ(environ_guard([&] { scalesmooth(v.data(), 10, 8.0, false); }), nullptr);
}

// The bump adds amount x tap / 2, so an amount of 2 adds the taps unchanged and the total is 2048.
TEST_F(SmoothTest, AddBumpTotal) {
  std::vector<int> v(40, 0);
  smooth_addbump(v.data(), 40, 2, 20, 1.0);
  EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0), 2048);
  EXPECT_EQ(v[20], 782);
  EXPECT_EQ(v[19], 494);
  EXPECT_EQ(v[21], 494);

  std::vector<int> edge(40, 0);
  smooth_addbump(edge.data(), 40, 2, 0, 1.0);  // the left half falls outside
  EXPECT_EQ(std::accumulate(edge.begin(), edge.end(), 0), 782 + 494 + 125 + 13 + 1);
  std::vector<int> odd(40, 0);
  // With amount 3 the outer tap gives 3 x 1 / 2 = 1, and the centre 3 x 1550 / 2 = 2325.
  smooth_addbump(odd.data(), 40, 3, 20, 0.5);  // amount * tap / 2 truncates
  EXPECT_EQ(odd[20], 2325);
  EXPECT_EQ(odd[22], 1);
}

// Each result is (left + 2 x own + right) >> 2, with zeros outside: the last is (0 - 6 + 0) >> 2 =
// -2, where repeating -3 would give -3.
TEST_F(SmoothTest, OneTwoOne) {
  std::vector<int> v = {0, 4, 0, 8, -4, 0, -3};
  smooth_1_2_1(v.data(), 7);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 3, 0, -2, -2}));  // arithmetic shift rounds down
}

// The weights are 1 4 5 4 1 in each direction, so a pixel of 1 gives 5 x 5 = 25 at its own place
// and 4 x 4 = 16 diagonally beside it.
TEST_F(SmoothTest, FiveByFiveOfAPackedImage) {
  unsigned int src[256] = {};
  auto setpixel = [&](int x, int y, unsigned int value) {
    // Four pixels share a word, the leftmost in the low byte, and a row takes eight words. The
    // value is ORed in, so a pixel may be set only once.
    src[y * 8 + x / 4] |= value << (8 * (x % 4));
  };
  setpixel(10, 10, 1);
  setpixel(0, 1, 2);
  std::vector<int> dst(32 * 32, -7);
  smoo3232_5x5(dst.data(), src);
  auto at = [&](int x, int y) { return dst[y * 32 + x]; };
  EXPECT_EQ(at(10, 10), 25);
  EXPECT_EQ(at(11, 10), 20);
  EXPECT_EQ(at(11, 11), 16);
  EXPECT_EQ(at(12, 12), 1);
  EXPECT_EQ(at(13, 10), 0);
  EXPECT_EQ(at(0, 1), 50);
  EXPECT_EQ(at(1, 2), 32);
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(at(x, 0), -7);  // rows 0 and 31 are not written
    EXPECT_EQ(at(x, 31), -7);
  }
}

TEST_F(SmoothTest, FiveByFiveFullImageAndPixelLimit) {
  unsigned int src[256];
  for (unsigned int& w : src) w = 0x11111111u;  // every pixel 17
  std::vector<int> dst(32 * 32, 0);
  smoo3232_5x5(dst.data(), src);
  // The weights of one direction add up to 15, hence 15 x 15 = 225 for a window wholly inside the
  // image.
  EXPECT_EQ(dst[15 * 32 + 15], 17 * 225);
  EXPECT_EQ(dst[15 * 32 + 0], 17 * 15 * 10);  // two columns outside
  EXPECT_EQ(dst[1 * 32 + 15], 17 * 14 * 15);  // row -1 is outside
  // Word 100 is row 12, columns 16 to 19. 17 passed above, so one pixel of 18 is enough to break
  // the check.
  src[100] = 0x12u;                           // a pixel of 18
  EXPECT_BREAKS_CHECK(smoo3232_5x5(dst.data(), src));
}

}  // namespace
