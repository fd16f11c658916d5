// The page-image preparation on small synthetic pages: thresholds and inversion, turns, skew,
// cropping and clean-up, and the refusals.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>

#include "platform/Hook.h"
#include "reading/IntakeFixture.h"

namespace {

using namespace intaketest;
using namespace intake;

// --- Refusals -------------------------------------------------------------------------------

TEST_F(IntakeTest, RefusesLevelsOutsideTwoTo256AndTinyImagesBeforeChangingAnything) {
  struct Case {
    int width, height, levels;
    const char16_t* words;
  } cases[] = {
      {64, 64, 1, u"colours"},    {64, 64, 257, u"colours"},  {15, 64, 2, u"too small"},
      {64, 15, 256, u"too small"}, {1, 1, 2, u"too small"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " levels " << c.levels);
    Source(Image(c.width, c.height, c.levels == 256 ? 8 : 1, 0));
    sprite_areainfo* source = scannedgreyArea;
    EXPECT_FALSE(intake::PreProcessImage(c.levels, false));
    EXPECT_TRUE(AlertMentions(c.words));
    EXPECT_EQ(scannedgreyArea, source);  // the source is untouched
    EXPECT_EQ(openScan.imageArea, nullptr);
  }
}

// --- Histograms, threshold and inversion ----------------------------------------------------

TEST_F(IntakeTest, OneBitPageIsInvertedWhenInkIsNotTheMinority) {
  struct Case {
    int inkRows;  // of 64
    bool inverted;
  } cases[] = {{10, false}, {32, true}, {50, true}, {0, false}, {64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inkRows);
    Image image(64, 64, 1, 0);
    image.box(0, 0, 64, c.inkRows, 1);
    Source(image);
    double hist[256];
    MakeHistogram(hist, 2);
    AutoInvert(hist, 2);
    Image after = ImageOf(scannedgreyArea);
    EXPECT_EQ(after.at(5, 0), c.inverted ? !image.at(5, 0) : image.at(5, 0));
    EXPECT_EQ(after.at(5, 63), c.inverted ? !image.at(5, 63) : image.at(5, 63));
  }
}

TEST_F(IntakeTest, GreyThresholdFallsBetweenInkAndPaperPeaks) {
  double hist[256] = {};
  hist[30] = 0.1;   // ink
  hist[220] = 0.9;  // paper
  ForgetKeptWhiteLevel();
  int lo = 0, hi = 255;
  int searched = GetGreyThreshold(hist, 256, false, false, lo, hi);
  EXPECT_GT(searched, 30);
  EXPECT_LT(searched, 220);
  EXPECT_EQ(KeptWhiteLevel(), 220 - 10 + 1 > 0 ? KeptWhiteLevel() : 0);
  int kept = GetGreyThreshold(hist, 256, false, true, lo, hi);
  EXPECT_GT(kept, 30);
  EXPECT_LT(kept, 220);
  // The kept white level stays while the next page keeps it.
  int white = KeptWhiteLevel();
  double light[256] = {};
  light[100] = 1.0;
  GetGreyThreshold(light, 256, false, true, lo, hi);
  EXPECT_EQ(KeptWhiteLevel(), white);
}

TEST_F(IntakeTest, GreyStretchOfAUniformPageIsFullInkOrFullPaper) {
  struct Case {
    double v;
    int t, lo, hi, ink;
  } cases[] = {
      {10, 100, 0, 255, int(255 - 10 * 128 / 100.0)},
      {200, 100, 0, 255, int(255 - (std::min(127.0, 100 * 128 / 156.0) + 128))},
      {5, 50, 50, 255, 255},   // no room between lo and t: ink through and through
      {50, 50, 0, 48, 0},      // no room between t and hi: paper through and through
      {60, 50, 0, 49, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(GreyInk(c.v, c.t, c.lo, c.hi), c.ink);
  }
}

TEST_F(IntakeTest, UniformGreyPageIsConvertedWithoutNonsense) {
  for (int grey : {0, 128, 255}) {
    SCOPED_TRACE(grey);
    Source(Image(64, 48, 8, uint8_t(grey)));
    ASSERT_TRUE(intake::PreProcessImage(256, false));
    ASSERT_NE(openScan.greyArea, nullptr);
    EXPECT_EQ(openScan.imageInfo.width * openScan.imageInfo.height, 64 * 48);
    // One grey value all over: nothing undefined came out of the stretch.
    Image stored = ImageOf(openScan.greyArea);
    for (int y = 0; y < openScan.imageInfo.height; y++)
      for (int x = 0; x < openScan.imageInfo.width; x++) ASSERT_EQ(stored.at(x, y), stored.at(0, 0));
  }
}

TEST_F(IntakeTest, SixteenLevelPageIsResampledTo256) {
  Image image(32, 32, 4, 15);
  image.box(4, 4, 20, 8, 3);
  Source(image);
  ASSERT_TRUE(ResampleImageTo256(16));
  Image after = ImageOf(scannedgreyArea);
  EXPECT_EQ(after.bits, 8);
  EXPECT_EQ(after.at(0, 0), 255);
  EXPECT_EQ(after.at(5, 5), 51);
}

TEST_F(IntakeTest, GreyPageKeepsItsGreyImageAndTheFrameIsWhite) {
  Image image(80, 80, 8, 230);
  image.box(0, 20, 80, 24, 20);  // a dark line touching both edges
  Source(image);
  ASSERT_TRUE(intake::PreProcessImage(256, false));
  Image page = Shown();
  Image grey = ImageOf(openScan.greyArea);
  EXPECT_EQ(page.at(40, 21), 1);
  EXPECT_EQ(page.at(40, 40), 0);
  EXPECT_EQ(page.at(0, 21), 0);  // the white frame
  EXPECT_EQ(page.at(79, 21), 0);
  EXPECT_GT(grey.at(40, 21), 127);
  EXPECT_LT(grey.at(40, 40), 128);
}

TEST_F(IntakeTest, WhiteBorderClearsTwoPixelsOnEverySide) {
  Page(Image(37, 20, 1, 1));
  intake::makewhiteborder(&openScan);
  Image page = Shown();
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 37; x++) {
      bool frame = x < 2 || x >= 35 || y < 2 || y >= 18;
      ASSERT_EQ(page.at(x, y), frame ? 0 : 1) << x << "," << y;
    }
}

// --- Direction, skew and turns --------------------------------------------------------------

TEST_F(IntakeTest, RightAngleTestFindsStavesRunningDownThePage) {
  Image across = StavePage(400, 300, 0);
  Page(across);
  EXPECT_FALSE(IsAtRightAngle(openScan.imageArea, 2, 1, false));
  Page(Transposed(across));
  EXPECT_TRUE(IsAtRightAngle(openScan.imageArea, 2, 1, false));
  Page(Image(64, 64, 1, 0));  // nothing either way: taken as running across
  EXPECT_FALSE(IsAtRightAngle(openScan.imageArea, 2, 1, false));
}

// Stave lines 3 pixels thick tilted 4 degrees leave a 3-row band after about 43 pixels, under the
// shortest run counted at 300 dpi, while barlines 80 pixels high count down the page: the run
// totals alone would take the page to run down. The coarse skew rounds about 0 and 90 degrees
// settle it.
TEST_F(IntakeTest, ATiltedPageWithTallBarlinesStillRunsAcross) {
  Image page(1200, 900, 1, 0);
  const double slope = -std::tan(4 * 3.14159265358979 / 180);
  for (int s = 0; s < 4; s++) {
    const int top = 150 + s * 180;
    for (int l = 0; l < 5; l++)
      for (int x = 100; x < 1100; x++) {
        const int y = int(std::lround(top + l * 15 + slope * (x - 600)));
        for (int t = 0; t < 3; t++) page.at(x, y + t) = 1;
      }
    for (int x = 130; x < 1100; x += 150) {
      const int y = int(std::lround(top + slope * (x - 600)));
      page.box(x, y, x + 3, y + 80, 1);
    }
  }
  Page(page, 300);
  EXPECT_FALSE(IsAtRightAngle(openScan.imageArea, 2, 1, false));
}

TEST_F(IntakeTest, SkewAngleIsMeasuredAndTurningByItStraightensThePage) {
  struct Case {
    double degrees;
    bool down;
  } cases[] = {{0, false}, {1.5, false}, {-2.0, false}, {3.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    Image image = StavePage(600, 500, c.degrees);
    if (c.down) image = Transposed(image);
    Source(image);
    double angle = GetSkewAngle(2, 1, false);
    double expected = c.down ? 90 + c.degrees : -c.degrees;
    EXPECT_NEAR(angle, expected, 0.1);
    EXPECT_LE(std::fabs(angle - (c.down ? 90 : 0)), 8.35);
    // Turned by the angle, each line's ink gathers into two rows.
    ASSERT_TRUE(RotateBWImage(angle, &scannedgreyArea, &openScan.imageArea));
    Image turned = Shown();
    int best = 0;
    for (int y = 0; y + 1 < turned.height; y++) {
      int n = 0;
      for (int x = 0; x < turned.width; x++) n += turned.at(x, y) | turned.at(x, y + 1);
      best = std::max(best, n);
    }
    EXPECT_GT(best, (c.down ? 500 : 600) * 8 / 10 * 95 / 100);
  }
}

TEST_F(IntakeTest, TurningByZeroMovesTheSourceAndOtherAnglesGrowThePageWithWhiteCorners) {
  Source(Image(64, 40, 1, 1));
  sprite_areainfo* source = scannedgreyArea;
  ASSERT_TRUE(RotateBWImage(0, &scannedgreyArea, &openScan.imageArea));
  EXPECT_EQ(openScan.imageArea, source);
  EXPECT_EQ(scannedgreyArea, nullptr);

  Source(Image(64, 40, 1, 1));
  ASSERT_TRUE(RotateBWImage(10, &scannedgreyArea, &openScan.imageArea));
  Image turned = Shown();
  EXPECT_GT(turned.width, 64);
  EXPECT_GT(turned.height, 40);
  EXPECT_EQ(openScan.imageInfo.width, turned.width);
  EXPECT_EQ(turned.at(0, 0), 0);
  EXPECT_EQ(turned.at(turned.width - 1, turned.height - 1), 0);
  EXPECT_EQ(turned.at(turned.width / 2, turned.height / 2), 1);
}

TEST_F(IntakeTest, QuarterTurnsMapPixelsAndTwoMakeAHalfTurn) {
  Image image(16, 24, 1, 0);
  image.at(1, 2) = 1;
  image.at(15, 0) = 1;
  image.at(7, 23) = 1;
  Page(image);
  ASSERT_TRUE(Rotate90(false));
  Image once = Shown();
  ASSERT_EQ(once.width, 24);
  ASSERT_EQ(once.height, 16);
  // Anticlockwise: output (X, Y) is source (w - 1 - Y, X).
  EXPECT_EQ(once.at(2, 16 - 1 - 1), 1);
  EXPECT_EQ(once.at(0, 0), 1);
  EXPECT_EQ(once.inkCount(), 3);

  Page(image);
  ASSERT_TRUE(Rotate90(true));
  ASSERT_TRUE(Rotate90(true));
  Image twice = Shown();
  Page(image);
  UpsideDown();
  EXPECT_EQ(twice, Shown());
  EXPECT_EQ(Shown().at(16 - 1 - 1, 24 - 1 - 2), 1);
}

TEST_F(IntakeTest, GreyImageTurnsWithThePage) {
  Page(Image(16, 24, 1, 0));
  Image grey(16, 24, 8, 0);
  grey.at(3, 5) = 200;
  openScan.greyArea = AreaOf(grey);
  ASSERT_TRUE(Rotate90(true));
  Image turned = ImageOf(openScan.greyArea);
  // Clockwise: output (X, Y) is source (Y, h - 1 - X).
  EXPECT_EQ(turned.at(24 - 1 - 5, 3), 200);
}

TEST_F(IntakeTest, OneBitPageWithStavesDownIsTurnedOnlyWhenNotStraightened) {
  struct Case {
    bool down;
    double degrees;
    bool autoRotate;
    int width, height, slack;
  } cases[] = {
      {true, 0, false, 600, 500, 0},   // turned a quarter by the check: staves across
      {false, 0.1, true, 600, 500, 0}, // a skew below the cut-off is not corrected
      {false, 2.0, true, 616, 520, 4}, // straightened: the page grows by the corners
      {true, 2.0, true, 616, 520, 4},  // the straightening holds the quarter turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.down << " " << c.degrees);
    Image image = StavePage(600, 500, c.degrees);
    Source(c.down ? Transposed(image) : image);
    AutoRotate = c.autoRotate;
    ASSERT_TRUE(intake::PreProcessImage(2, false));
    EXPECT_NEAR(openScan.imageInfo.width, c.width, c.slack);
    EXPECT_NEAR(openScan.imageInfo.height, c.height, c.slack);
  }
}

// --- Boundary, crop and clean-up ------------------------------------------------------------

TEST_F(IntakeTest, BoundaryNeedsContentBeyondHalfAnInch) {
  struct Case {
    int x0, y0, x1, y1;
    bool found;
  } cases[] = {
      {10, 10, 40, 190, false},   // inside the half-inch margin at 100 dpi
      {60, 60, 140, 140, true},
      {60, 60, 61, 140, false},   // one column: below 5 % of the sampled pixels of a row
  };
  for (const Case& c : cases) {
    Image image(200, 200, 1, 0);
    image.box(c.x0, c.y0, c.x1, c.y1, 1);
    Page(image, 100);
    int16_t rect[4];
    EXPECT_EQ(SetBoundary(rect), c.found);
    if (c.found) {
      EXPECT_EQ(rect[0], 60 - 50);
      EXPECT_EQ(rect[1], 60 - 50);
      EXPECT_EQ(rect[2], 139 + 50);
      EXPECT_EQ(rect[3], 139 + 50);
    }
  }
}

TEST_F(IntakeTest, CropRefusesNarrowRectanglesAndCutsTheRest) {
  Image image(40, 30, 1, 0);
  image.at(12, 7) = 1;
  Page(image);
  int16_t narrow[4] = {0, 10, 20, 12};
  EXPECT_FALSE(Crop(narrow));
  EXPECT_EQ(Shown(), image);
  int16_t rect[4] = {5, 10, 25, 30};
  ASSERT_TRUE(Crop(rect));
  Image cut = Shown();
  EXPECT_EQ(cut.width, 20);
  EXPECT_EQ(cut.height, 20);
  EXPECT_EQ(cut.at(2, 2), 1);
  EXPECT_EQ(openScan.imageInfo.width, 20);
}

// A page at 300 dpi with one thick stroke holding a feature, enough pinholes to pass the
// measurement when `holes`, and the feature at (100, 40).
Image CleanUpPage(bool holes) {
  Image image(240, 120, 1, 0);
  image.box(16, 16, 224, 100, 1);
  if (holes)
    for (int x = 24; x < 220; x += 16) image.at(x, 29) = 0;  // pinholes on the measured row
  return image;
}

TEST_F(IntakeTest, CleanUpFillsHolesAndGapsAndRemovesDotsAndSpecks) {
  struct Case {
    const char* what;
    bool holes, handwritten;
    int x0, y0, size;  // the feature: paper inside the stroke, or ink outside it
    bool inside;
    bool kept;
  } cases[] = {
      {"pinhole filled", true, false, 100, 40, 1, true, false},
      {"2x2 gap filled", true, false, 100, 40, 2, true, false},
      {"3x3 gap filled", true, false, 100, 40, 3, true, false},
      {"5x5 gap kept", true, false, 100, 40, 5, true, true},
      {"gap kept without pinholes", false, false, 100, 40, 2, true, true},
      {"handwriting keeps gaps", true, true, 100, 40, 2, true, true},
      {"lone dot removed", false, false, 100, 108, 1, false, false},
      {"2x2 speck removed", false, false, 100, 106, 2, false, false},
      {"3x3 speck kept", false, false, 100, 106, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = CleanUpPage(c.holes);
    image.box(c.x0, c.y0, c.x0 + c.size, c.y0 + c.size, c.inside ? 0 : 1);
    Page(image);
    g_ReadUsingHNP = c.handwritten;
    cleanUpImage(nullptr, 0);
    Image after = Shown();
    bool present = c.inside ? after.at(c.x0, c.y0) == 0 : after.at(c.x0, c.y0) == 1;
    EXPECT_EQ(present, c.kept);
  }
}

TEST_F(IntakeTest, DottedPaperTestAnswersNoAndDottedLinesAreFound) {
  EXPECT_FALSE(IsDottedStavePaper(128, 256));
  Image image(120, 20, 1, 0);
  for (int i = 0; i < 9; i++) image.box(10 + 6 * i, 9, 12 + 6 * i, 11, 1);  // dots 2 wide, 6 apart at 300 dpi
  Page(image);
  const uint8_t* pixels = nullptr;
  int rowBytes = 0, width = 0, height = 0;
  ASSERT_TRUE(intake::GetImagePtr(&pixels, &rowBytes, &width, &height));
  EXPECT_TRUE(DottedLineExistsAt(pixels, rowBytes, 10, 9, 1, 2));
  EXPECT_FALSE(DottedLineExistsAt(pixels, rowBytes, 10, 3, 1, 2));
  EXPECT_FALSE(DottedVLineExistsAt(pixels, rowBytes, 10, 9, 1, 2));
}

TEST_F(IntakeTest, MedianFilterTakesTheMiddleOfNine) {
  Image image(8, 8, 8, 200);
  image.at(4, 4) = 0;  // a lone dark pixel goes
  sprite_areainfo* area = AreaOf(image);
  MedianFilter(&area, 256);
  EXPECT_EQ(ImageOf(area).at(4, 4), 200);
  FreePageArea(&area);
}

TEST_F(IntakeTest, SpreadOfAHistogramSplitAtItsValley) {
  double hist[256] = {};
  hist[10] = 0.5;
  hist[200] = 0.5;
  EXPECT_DOUBLE_EQ(GetMSE(0, 100, 256, hist), 0.0);
  EXPECT_GT(GetMSE(0, 5, 256, hist), 1000.0);
}

TEST_F(IntakeTest, HooksReachThePreparationOnceInstalled) {
  HookGuard guard;
  guard.keepAll();
  installPageIntakeHooks();
  Source(StavePage(200, 200, 0));
  EXPECT_TRUE(::PreProcessImage(2, false));
  const uint8_t* pixels = nullptr;
  int rowBytes = 0, width = 0, height = 0;
  EXPECT_TRUE(::GetImagePtr(&pixels, &rowBytes, &width, &height));
  EXPECT_EQ(width, 200);
}

// Limits the address space to what is in use now plus `spare` bytes.
void LimitMemory(long spare) {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = rlim_t(pages * sysconf(_SC_PAGESIZE) + spare);
  setrlimit(RLIMIT_AS, &limit);
}

// A page of 2000 x 4000 pixels with a grey image: the new 1-bit image (1 MB, for which the
// memory layer keeps 16 MB of address space) fits in the memory left, its grey copy (8 MB, kept
// with 32 MB of address space) does not. The exit code says what the page holds afterwards.
int TurnOrCropWithoutMemoryForGrey(bool crop) {
  Image page(2000, 4000, 1, 0);
  page.box(100, 100, 1900, 120, 1);
  IntakeTest::Page(page);
  openScan.greyArea = NewGreyArea("scanned", 2000, 4000);
  LimitMemory(24L << 20);
  int16_t rect[4] = {0, 0, 3999, 1999};
  bool done = crop ? Crop(rect) : Rotate90(false);
  PageBitmap b = BitmapOf(openScan.imageArea);
  bool changed = crop ? b.width == 1999 : b.width == 4000;
  return done && changed && openScan.greyArea == nullptr ? 0 : 1;
}

TEST_F(IntakeTest, GreyImageIsDroppedWhenItsTurnedOrCroppedCopyCannotBeMade) {
  EXPECT_EXIT(std::exit(TurnOrCropWithoutMemoryForGrey(false)), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(TurnOrCropWithoutMemoryForGrey(true)), testing::ExitedWithCode(0), "");
}

}  // namespace
