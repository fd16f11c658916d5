// The score window's background: the page area, the band behind the current stave row, the
// margins and frame around the page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/ToolbarPictures.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"
#include "render/WindowBackground.h"
#include "support/ChannelFixture.h"

namespace {

using rendertest::Page;

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
uint32_t Rgb(const RGBColor& c) { return Rgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

constexpr uint32_t kWhite = 0xFFFFFF;

class WindowBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    saved_ = openScan;
    savedWinX_ = WinSizeX;
    savedWinY_ = WinSizeY;
    savedBrisko_ = UseBriskoKeyPad;
    savedUneditable_ = uneditable;
    UseBriskoKeyPad = false;
    currStave = -1;
    openScan.nObjectRects = 0;
    g_PerformanceMode = false;
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    openScan.nObjectRects = saved_.nObjectRects;
    openScan.scoreStaves = saved_.scoreStaves;
    WinSizeX = savedWinX_;
    WinSizeY = savedWinY_;
    UseBriskoKeyPad = savedBrisko_;
    uneditable = savedUneditable_;
    currStave = -1;
    g_PerformanceMode = false;
    BlankDraw = false;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
    g_Document.clear();
  }

  // The colours met walking column h from row `from` to row `to`, each run of one colour once.
  static std::vector<uint32_t> Runs(const Page& page, int h, int from, int to) {
    std::vector<uint32_t> runs;
    const int step = from <= to ? 1 : -1;
    for (int v = from; v != to + step; v += step) {
      const uint32_t p = page.Pixel(h, v);
      if (runs.empty() || runs.back() != p) runs.push_back(p);
    }
    return runs;
  }

  readscanattr saved_{};
  int32_t savedWinX_ = 0, savedWinY_ = 0;
  uint8_t savedBrisko_ = 0;
  bool savedUneditable_ = true;
};

// The current row's band is white and fades in 12 steps into the background colour above and
// below it: step i is 255 (11 - i) / 11 + c i / 11 per component. Steps 0 and 1 lie under the
// white band itself, the last is two rows high.
TEST_F(WindowBackground, CurrentStaveRowStandsOnAWhiteBandFadingIntoTheBackground) {
  struct Case {
    const char* what;
    bool strip;
    uint32_t background;
  } cases[] = {{"with the image strip", true, Rgb(220, 220, 214)}, {"without the strip", false, kWhite}};
  for (const Case& k : cases) {
    Page page(300, 260, 1.0);
    WinSizeX = 250;
    WinSizeY = 240;
    CScoreRenderer::SetOutImageHeight(k.strip ? 80 : kNoOutimage);
    openScan.nObjectRects = 10;
    currStave = 0;
    dstavey1[0] = 100;
    dstavey2[0] = 150;
    DrawWindowBackground();
    auto step = [&](int i) {
      const int c[3] = {int(k.background >> 16), int((k.background >> 8) & 255), int(k.background & 255)};
      int v[3];
      for (int j = 0; j < 3; ++j) v[j] = 255 * (11 - i) / 11 + c[j] * i / 11;
      return Rgb(v[0], v[1], v[2]);
    };
    // Walking out of the band: white, then steps 2 to 11 one row each (the last is the
    // background itself), each colour once.
    std::vector<uint32_t> fade;
    fade.push_back(kWhite);
    for (int i = 2; i < 12; ++i)
      if (fade.back() != step(i)) fade.push_back(step(i));
    if (fade.back() != k.background) fade.push_back(k.background);
    EXPECT_EQ(fade, Runs(page, 60, 120, 60)) << k.what << ": above";
    EXPECT_EQ(fade, Runs(page, 60, 120, 190)) << k.what << ": below";
    // The white band spans the row's band, 50 units, and each step is one row.
    int top = 120, bottom = 120;
    while (page.Pixel(60, top - 1) == kWhite) --top;
    while (page.Pixel(60, bottom + 1) == kWhite) ++bottom;
    EXPECT_NEAR(100, top, 1) << k.what;
    EXPECT_EQ(50, bottom - top + 1) << k.what;
    if (k.strip) {
      for (int i = 2; i < 11; ++i) {
        EXPECT_EQ(step(i), page.Pixel(60, top - i + 1)) << k.what << " step " << i;
        EXPECT_EQ(step(i), page.Pixel(60, bottom + i - 1)) << k.what << " step " << i;
      }
    }
  }
}

TEST_F(WindowBackground, NoBandWithoutScannedBoxesACurrentRowOrInPerformanceMode) {
  struct Case {
    const char* what;
    int boxes, current;
    bool performance;
  } cases[] = {{"no boxes", 0, 0, false}, {"no current row", 10, -1, false}, {"performance", 10, 0, true}};
  const uint32_t background = Rgb(220, 220, 214);
  for (const Case& k : cases) {
    Page page(300, 260, 1.0);
    WinSizeX = 250;
    WinSizeY = 240;
    CScoreRenderer::SetOutImageHeight(80);
    openScan.nObjectRects = k.boxes;
    currStave = k.current;
    g_PerformanceMode = k.performance;
    dstavey1[0] = 100;
    dstavey2[0] = 150;
    DrawWindowBackground();
    // In performance mode the background is white, else the strip's grey; the same everywhere.
    const uint32_t expected = k.performance ? kWhite : background;
    EXPECT_EQ(std::vector<uint32_t>{expected}, Runs(page, 60, 60, 190)) << k.what;
  }
}

// Margins right of and below the page in colour 27 (28 with the guitar-edition keypad), a dark
// left edge and a shadow on the right; in performance mode none of them, the window filled.
TEST_F(WindowBackground, MarginsAndFrameSurroundThePageOutsidePerformanceMode) {
  struct Case {
    bool performance, brisko;
  } cases[] = {{false, false}, {false, true}, {true, false}};
  for (const Case& k : cases) {
    Page page(300, 260, 1.0);
    WinSizeX = 200;
    WinSizeY = 150;
    g_PerformanceMode = k.performance;
    UseBriskoKeyPad = k.brisko;
    DrawWindowBackground();
    const uint32_t margin = Rgb(AcornColour[k.brisko ? 28 : 27]);
    const char* what = k.performance ? "performance" : k.brisko ? "brisko" : "plain";
    if (k.performance) {
      for (int v : {5, 100, 200, 255})
        for (int h : {1, 2, 3, 150, 201, 250, 299}) EXPECT_EQ(kWhite, page.Pixel(h, v)) << what << h << "," << v;
      continue;
    }
    // Document x 0 is window column 1 and document y -d row d - 1.
    EXPECT_EQ(kWhite, page.Pixel(100, 80)) << what;
    EXPECT_EQ(margin, page.Pixel(250, 80)) << what;   // right of the page
    EXPECT_EQ(margin, page.Pixel(100, 220)) << what;  // below it
    EXPECT_EQ(margin, page.Pixel(250, 220)) << what;
    // The left edge: colour 7 at window x 0 and 1, colour 4 at 2.
    EXPECT_EQ(Rgb(AcornColour[7]), page.Pixel(0, 80)) << what;
    EXPECT_EQ(Rgb(AcornColour[7]), page.Pixel(1, 80)) << what;
    EXPECT_EQ(Rgb(AcornColour[4]), page.Pixel(2, 80)) << what;
    EXPECT_EQ(kWhite, page.Pixel(3, 80)) << what;
    // The right shadow: colours 3, 1, 2, 2, 4, 4 from window x WinSizeX on, then the margin.
    const int shadow[6] = {3, 1, 2, 2, 4, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Rgb(AcornColour[shadow[i]]), page.Pixel(200 + i, 80)) << what << i;
    EXPECT_EQ(margin, page.Pixel(206, 80)) << what;
    // Down the middle: the page, the bottom line in colour 1 at window y 1 - WinSizeY, the margin.
    std::vector<uint32_t> down = {kWhite, Rgb(AcornColour[1]), margin};
    EXPECT_EQ(down, Runs(page, 100, 80, 220)) << what;
  }
}

// A page without scanned positions says so at the window's top left, on screen only: 477 when the
// score cannot be edited, else 478, in the hint's style at its unzoomed size; never on paper, and
// not on a page with scanned positions.
TEST_F(WindowBackground, APageWithoutScannedPositionsCarriesTheHintOnScreenOnly) {
  chanfix::Score score(2);
  score[0].endPage().endScore();
  score[1].clef(chanfix::kTreble).note(chanfix::Note(chanfix::kQuarter, {{4}})).bar(0).endSystem().endPage().endScore();
  score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = score.channelCount();
  StaveNumLines[1] = 5;
  CurrentPage = 1;
  constexpr int kW = 900, kH = 200;
  struct Case {
    const char* what;
    int boxes;
    bool uneditable, printing, performance, zoomed;
    int message;  // 0: no hint
  } cases[] = {
      {"editable", 0, false, false, false, false, kMsgNoPositions},
      {"uneditable", 0, true, false, false, false, kMsgNoPositionsUneditable},
      {"zoomed in", 0, false, false, false, true, kMsgNoPositions},
      {"performance mode", 0, true, false, true, false, kMsgNoPositionsUneditable},
      {"printed", 0, true, true, false, false, 0},
      {"with scanned positions", 12, true, false, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(openScan.objectRects, 0, sizeof openScan.objectRects);
    openScan.nObjectRects = k.boxes;
    uneditable = k.uneditable;
    g_PerformanceMode = k.performance;
    Page page(kW, kH, k.zoomed ? 2.0 : 1.0);
    WinSizeX = kW;
    WinSizeY = kH + 4;
    if (k.printing) {
      CGrafPtr port;
      GDHandle device;
      GetGWorld(&port, &device);
      Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
      RedrawOutput(0, 0, port, &rect, true, nullptr);
      CScoreRenderer::SetIsPrinting(false);  // the print manager ends printing after the page
    } else {
      Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
      RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    }
    page.Save(std::string("no-positions-hint-") + k.what);
    // The band of the hint's line: its baseline 32 pixels below the origin, left of the stave.
    const Rect band = drawingtest::MakeRect(3, 16, kW - 10, 37);
    const Rect box = page.InkBox(band);
    if (k.message == 0) {
      EXPECT_EQ(0, page.InkCount(band));
      continue;
    }
    char16_t text[256] = {};
    Msgs_Lookup(k.message, text, 256);
    const int width = STextWidth(text, 27, false) - 4;
    // In performance mode the page label and the page's miniature stand over the hint's start.
    if (!k.performance) {
      EXPECT_NEAR(17, box.left, 2);
      EXPECT_NEAR(33, box.bottom, 2);
    }
    EXPECT_NEAR(17 + width, box.right, 3);
    // In palette colour 11 where the glyphs are solid.
    bool coloured = false;
    for (int v = box.top; v < box.bottom; ++v)
      for (int h = box.left; h < box.right; ++h) coloured |= page.Pixel(h, v) == Rgb(AcornColour[11]);
    EXPECT_TRUE(coloured);
  }
}

}  // namespace
