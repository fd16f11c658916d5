// The score window in performance mode: the page label and the page's miniature.
#include <gtest/gtest.h>

#include <set>

#include "document/Neighbours.h"
#include "platform/Gfx.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreRenderer.h"
#include "render/PerformanceLabel.h"

namespace {

using rendertest::Page;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
uint32_t Rgb(const RGBColor& c) { return Rgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

class PerformanceLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    saved_ = openScan;
    savedWinX_ = WinSizeX;
    savedWinY_ = WinSizeY;
    currStave = -1;
    ndstaves = 0;
    pagenstaves = 0;
    g_PerformanceMode = false;
    CScoreRenderer::SetIsPrinting(false);
  }
  void TearDown() override {
    openScan.nObjectRects = saved_.nObjectRects;
    openScan.pageWidth = saved_.pageWidth;
    openScan.pageHeight = saved_.pageHeight;
    WinSizeX = savedWinX_;
    WinSizeY = savedWinY_;
    currStave = -1;
    ndstaves = 0;
    g_PerformanceMode = false;
    g_PerformanceCurrentSection = 0;
    g_PerformanceEndStave[0] = 0;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
    for (StaveData& s : pagestaves) s = StaveData{};
  }
  readscanattr saved_{};
  int32_t savedWinX_ = 0, savedWinY_ = 0;
};

// The miniature frame, in colour 2 at (2, 34), 75 pixels on the page's longer side; none for a
// page without a size.
TEST_F(PerformanceLabel, PerformanceModeShowsTheLabelAndAMiniatureShapedLikeThePage) {
  struct Case {
    int width, height;
    int w, h;  // 0: no miniature
  } cases[] = {{100, 200, 37, 75}, {200, 100, 75, 37}, {150, 150, 75, 75}, {0, 200, 0, 0}, {100, 0, 0, 0}};
  const uint32_t frame = Rgb(AcornColour[2]);
  for (const Case& k : cases) {
    Page page(300, 200, 1.0);
    g_PerformanceMode = true;
    openScan.pageWidth = k.width;
    openScan.pageHeight = k.height;
    ndstaves = 0;
    DrawPerformanceLabel();
    Rect box = drawingtest::MakeRect(32767, 32767, -1, -1);
    for (int v = 30; v < 200; ++v)
      for (int h = 0; h < 120; ++h)
        if (page.Pixel(h, v) == frame) {
          box.left = std::min<short>(box.left, short(h));
          box.right = std::max<short>(box.right, short(h + 1));
          box.top = std::min<short>(box.top, short(v));
          box.bottom = std::max<short>(box.bottom, short(v + 1));
        }
    if (k.w == 0) {
      EXPECT_EQ(-1, box.right) << k.width << "x" << k.height;
    } else {
      EXPECT_EQ(2, box.left) << k.width << "x" << k.height;
      EXPECT_EQ(34, box.top) << k.width << "x" << k.height;
      EXPECT_EQ(k.w, box.right - box.left) << k.width << "x" << k.height;
      EXPECT_EQ(k.h, box.bottom - box.top) << k.width << "x" << k.height;
    }
    // The label "page n of m" above it.
    EXPECT_GT(page.InkCount(drawingtest::MakeRect(0, 0, 300, 30)), 20) << k.width << "x" << k.height;
  }
}

// The label reads "page n of m" as four words: a space's width of white columns (Times 30) stands
// between the word and the page number, around "of" and before the page count, and nowhere else.
TEST_F(PerformanceLabel, TheLabelKeepsASpaceBetweenEveryWord) {
  struct Case {
    int page, pages;
  } cases[] = {{1, 1}, {2, 3}, {12, 14}};
  for (const Case& k : cases) {
    Page page(400, 200, 1.0);
    g_PerformanceMode = true;
    openScan.pageWidth = 0;  // no miniature
    openScan.pageHeight = 0;
    const int saved = CurrentPage, savedPages = NumPages;
    CurrentPage = k.page;
    NumPages = k.pages;
    DrawPerformanceLabel();
    CurrentPage = saved;
    NumPages = savedPages;
    const Rect label = page.InkBox(drawingtest::MakeRect(0, 0, 400, 34));
    ASSERT_GT(label.right, label.left);
    int gaps = 0, run = 0;
    for (int h = label.left; h < label.right; ++h) {
      if (page.InkCount(drawingtest::MakeRect(h, 0, h + 1, 34)) == 0) {
        ++run;
        continue;
      }
      if (run >= 5) ++gaps;
      run = 0;
    }
    EXPECT_EQ(gaps, 3) << k.page << " of " << k.pages;
  }
}

// Rows in the miniature: spread by their y, all at 38 when the rows share one y.
TEST_F(PerformanceLabel, MiniatureRowsSharingOneHeightStandAt38) {
  struct Case {
    int y[3];
    int rows[3];  // window rows of the lines
  } cases[] = {{{100, 200, 300}, {38, 38 + 66 / 2, 38 + 66}}, {{100, 100, 100}, {38, 38, 38}}};
  const uint32_t black = Rgb(AcornColour[7]);
  for (const Case& k : cases) {
    Page page(300, 200, 1.0);
    g_PerformanceMode = true;
    g_PerformanceCurrentSection = 0;
    g_PerformanceStartStave[0] = 0;
    g_PerformanceEndStave[0] = 2;  // every row in the section: black
    openScan.pageWidth = 100;
    openScan.pageHeight = 200;  // 37 x 75: lines from x 6 to 35
    ndstaves = 3;
    for (int i = 0; i < 3; ++i) dstavey[i] = k.y[i];
    DrawPerformanceLabel();
    for (int row : k.rows) EXPECT_EQ(black, page.Pixel(20, row)) << row;
    int inked = 0;
    for (int v = 35; v < 108; ++v) inked += page.Pixel(20, v) == black;
    EXPECT_EQ(int(std::set<int>(std::begin(k.rows), std::end(k.rows)).size()), inked);
  }
}

}  // namespace
