// The printed page's geometry: a page with its margins fitted to the printable area, its origin
// on the paper and the zoom it prints at; and the paper and printable rectangles of A4 and Letter
// at 600 dpi. The expected figures were worked out by hand from the fitting rules.
#include <gtest/gtest.h>

#include <string>

#include "host/print/Printing.h"
#include "render/PrintManager.h"
#include "render/ScoreRenderer.h"
#include "support/TestEnv.h"

namespace {

struct GeometryCase {
  std::string name;
  int staveSize, pageWidth, pageHeight;
  int16_t border[4];  // top, left, bottom, right
  SIZE printable, nearMargin, farMargin;
  int W, H, wp, hp;
  SIZE origin, logical;
};

class PrintedGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PrintedGeometry, FitsThePageToThePaper) {
  const GeometryCase& c = GetParam();
  PrintedPage page;
  ASSERT_TRUE(PrintedPageGeometry(c.staveSize, c.pageWidth, c.pageHeight, c.border, c.printable, c.nearMargin,
                                  c.farMargin, &page));
  EXPECT_EQ(page.W, c.W);
  EXPECT_EQ(page.H, c.H);
  EXPECT_EQ(page.wp, c.wp);
  EXPECT_EQ(page.hp, c.hp);
  EXPECT_EQ(page.device.cx, c.W);  // the printing precision is 1
  EXPECT_EQ(page.device.cy, c.H);
  EXPECT_EQ(page.logical.cx, c.logical.cx);
  EXPECT_EQ(page.logical.cy, c.logical.cy);
  EXPECT_EQ(page.origin.cx, c.origin.cx);
  EXPECT_EQ(page.origin.cy, c.origin.cy);
  // The page never reaches past the paper.
  EXPECT_LE(page.logical.cx, c.printable.cx + c.farMargin.cx);
  EXPECT_LE(page.logical.cy, c.printable.cy + c.farMargin.cy);
}

const GeometryCase kGeometry[] = {
    // Taller in proportion than the printable area: it fills the printable height.
    {"tall", 24, 1000, 1500, {0, 0, 0, 0}, {4000, 5000}, {100, 100}, {100, 100}, 1000, 1503, 3327, 5000, {116, 0},
     {3327, 5000}},
    // Wider: it fills the printable width.
    {"wide", 24, 2000, 1000, {0, 0, 0, 0}, {4000, 5000}, {100, 100}, {100, 100}, 2000, 1003, 4000, 2006, {25, 0},
     {4000, 2006}},
    // Margins that fit inside the paper's edges: no shrinking, the origin moves by them.
    {"small_margins", 48, 2000, 3000, {40, 60, 80, 100}, {4800, 6800}, {100, 100}, {100, 100}, 960, 1473, 4432,
     6800, {23, -10}, {4432, 6800}},
    // A left margin far wider than the paper's left edge shrinks the page until it fits.
    {"large_left_margin", 24, 1000, 1000, {0, 420, 0, 0}, {4000, 5000}, {100, 100}, {100, 100}, 790, 1003, 3938,
     5000, {3698, 0}, {376, 477}},
    // The two-stave score's page (1050 x 1485, stave size 40, 10 mm margins) on A4 and Letter
    // at 600 dpi with the PDF page's 10 pt margins.
    {"a4", 40, 1050, 1485, {100, 100, 100, 100}, {4791, 6850}, {83, 83}, {83, 83}, 570, 834, 4682, 6850, {550, -30},
     {1577, 2307}},
    {"letter", 40, 1050, 1485, {100, 100, 100, 100}, {4933, 6433}, {83, 83}, {83, 83}, 570, 834, 4397, 6433,
     {576, -30}, {1577, 2307}},
    // No margins on A4: the page, a little wider in proportion than the printable area, fills
    // its width and is centred in what the paper leaves on the right.
    {"a4_no_margins", 40, 1050, 1485, {0, 0, 0, 0}, {4791, 6850}, {83, 83}, {83, 83}, 630, 894, 4791, 6799, {5, 0},
     {4791, 6799}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintedGeometry, ::testing::ValuesIn(kGeometry),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

TEST(PrintedGeometry, TheZoomIsTheLogicalOverTheDeviceHeight) {
  const int16_t border[4] = {0, 0, 0, 0};
  PrintedPage page;
  ASSERT_TRUE(PrintedPageGeometry(24, 1000, 1500, border, SIZE{4000, 5000}, SIZE{100, 100}, SIZE{100, 100}, &page));
  CScoreRenderer::SetIsPrinting(true);
  const double before = CScoreRenderer::GetAbsoluteZoomFactor();
  CPrintManager::SetPageMappingMode(nullptr, page.device, page.logical);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), 5000.0 / 1503.0);
  CPrintManager::RestorePageMappingMode(nullptr);
  EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), before);
  CScoreRenderer::SetIsPrinting(false);
}

struct RefusedCase {
  std::string name;
  int staveSize, pageWidth, pageHeight;
  int16_t border[4];
};

class RefusedGeometry : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedGeometry, HasNoPrintedPage) {
  const RefusedCase& c = GetParam();
  PrintedPage page;
  page.W = 77;
  EXPECT_FALSE(PrintedPageGeometry(c.staveSize, c.pageWidth, c.pageHeight, c.border, SIZE{4791, 6850}, SIZE{83, 83},
                                   SIZE{83, 83}, &page));
  EXPECT_EQ(page.W, 77);  // nothing is set
}

const RefusedCase kRefused[] = {
    {"no_stave_size", 0, 1050, 1485, {0, 0, 0, 0}},
    {"negative_stave_size", -24, 1050, 1485, {0, 0, 0, 0}},
    {"no_width", 40, 0, 1485, {0, 0, 0, 0}},
    {"no_height", 40, 1050, 0, {0, 0, 0, 0}},
    // Left and right margins as wide as the page: no drawing area is left.
    {"margins_fill_the_width", 40, 1050, 1485, {0, 1050, 0, 1050}},
    {"margins_past_the_height", 40, 1050, 1485, {2000, 0, 2000, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedGeometry, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return testenv::ParamName(info.param.name); });

struct PaperCase {
  std::string paper;
  PMRect paperRect, pageRect;
};

class PaperRects : public ::testing::TestWithParam<PaperCase> {};

// A PDF page keeps 10 pt on every side: at 600 dpi the printable area starts 83.3 dots in.
TEST_P(PaperRects, At600DotsPerInch) {
  const PaperCase& c = GetParam();
  PMPageFormat format = nullptr;
  ASSERT_EQ(noErr, PMCreatePageFormat(&format));
  ASSERT_TRUE(hostprint::SetPaper(format, c.paper));
  PMResolution resolution{600, 600};
  ASSERT_EQ(noErr, PMSetResolution(format, &resolution));
  PMRect paper{}, page{};
  ASSERT_EQ(noErr, PMGetAdjustedPaperRect(format, &paper));
  ASSERT_EQ(noErr, PMGetAdjustedPageRect(format, &page));
  EXPECT_NEAR(paper.top, c.paperRect.top, 0.01);
  EXPECT_NEAR(paper.left, c.paperRect.left, 0.01);
  EXPECT_NEAR(paper.bottom, c.paperRect.bottom, 0.01);
  EXPECT_NEAR(paper.right, c.paperRect.right, 0.01);
  EXPECT_NEAR(page.top, 0, 0.01);
  EXPECT_NEAR(page.left, 0, 0.01);
  EXPECT_NEAR(page.bottom, c.pageRect.bottom, 0.01);
  EXPECT_NEAR(page.right, c.pageRect.right, 0.01);
  PMRelease(format);
}

const double kDots = 600.0 / 72.0;  // dots per point
const PaperCase kPapers[] = {
    {"A4", {-10 * kDots, -10 * kDots, 832 * kDots, 585 * kDots}, {0, 0, 822 * kDots, 575 * kDots}},
    {"Letter", {-10 * kDots, -10 * kDots, 782 * kDots, 602 * kDots}, {0, 0, 772 * kDots, 592 * kDots}},
};

INSTANTIATE_TEST_SUITE_P(Papers, PaperRects, ::testing::ValuesIn(kPapers),
                         [](const auto& info) { return testenv::ParamName(info.param.paper); });

}  // namespace
