// Score texts: text styles, runs, inline note symbols and the tilde when printing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Fonts.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreText.h"

namespace {

using rendertest::Page;

class ScoreText : public ::testing::Test {
 protected:
  void SetUp() override { rendertest::UseRenderer(); }
  void TearDown() override { CScoreRenderer::SetIsPrinting(false); }
};

TEST_F(ScoreText, Styles) {
  int font23 = -1, size23 = -1, font24 = -2, size24 = -2;
  unsigned char face23 = 9, face24 = 10;
  GetFontStyleMacOS(&font23, &size23, &face23, 23);
  GetFontStyleMacOS(&font24, &size24, &face24, 24);
  EXPECT_EQ(font23, font24);
  EXPECT_EQ(size23, size24);
  EXPECT_EQ(face23, face24);
  EXPECT_EQ(3, face23);  // bold italic
  EXPECT_EQ(14, size23);
  int font = 77, size = 5;
  unsigned char face = 1;
  GetFontStyleMacOS(&font, &size, &face, 40);  // beyond the table: left alone
  EXPECT_EQ(77, font);
  EXPECT_EQ(5, size);
  EXPECT_EQ(1, face);
  GetFontStyleMacOS(&font, &size, &face, 27);  // the system font
  EXPECT_EQ(0, font);
}

TEST_F(ScoreText, RunsAndInlineSymbols) {
  Page page(300, 100, 1.0);
  int plain = SText(10, -50, u"abc", kBlack, 2, true, false, false, -1);
  EXPECT_GT(plain, 4);
  // A crotchet symbol, then the text 10 units to its right: the total adds 9 for the symbol.
  Page second(300, 100, 1.0);
  int withNote = SText(10, -50, u"\x04" u"abc", kBlack, 2, true, false, false, -1);
  EXPECT_EQ(plain + 9, withNote);
  Rect ink = second.InkBox(drawingtest::MakeRect(0, 0, 300, 100));
  EXPECT_LE(ink.left, 12);  // the note head at x + 1
  // Bold runs are measured with their own face: three runs in all.
  Page third(300, 100, 1.0);
  int marked = SText(10, -50, u"ab\x0D" u"cd\x0E" u"ef", kBlack, 2, true, false, false, -1);
  Page fourth(300, 100, 1.0);
  int unmarked = SText(10, -50, u"abcdef", kBlack, 2, true, false, false, -1);
  // Each further run adds its 4; the bold pair is a little wider.
  EXPECT_GE(marked, unmarked + 2 * 4);
  EXPECT_LE(marked, unmarked + 2 * 4 + 4);
}

TEST_F(ScoreText, TildeEndsPrintedText) {
  Page page(300, 100, 1.0);
  int three = SText(10, -50, u"abc", kBlack, 2, true, false, false, -1);
  CScoreRenderer::SetIsPrinting(true);
  EXPECT_EQ(three, SText(10, -50, u"abc~def", kBlack, 2, true, false, false, -1));
  CScoreRenderer::SetIsPrinting(false);
  EXPECT_GT(SText(10, -50, u"abc~def", kBlack, 2, true, false, false, -1), three + 4);
  BlankDraw = true;
  EXPECT_EQ(0, SText(10, -50, u"abc", kBlack, 2, true, false, false, -1));
  BlankDraw = false;
}

// Pixels of the page in palette colour 15 (the find-and-replace band) and their extent.
struct Band {
  int count = 0, left = 10000, right = -1;
};
Band BandOf(const Page& page) {
  const RGBColor& c = AcornColour[15];
  uint32_t want = uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
  Band band;
  for (int v = 0; v < page.Height(); ++v)
    for (int h = 0; h < page.Width(); ++h)
      if (page.Pixel(h, v) == want) {
        ++band.count;
        band.left = std::min(band.left, h);
        band.right = std::max(band.right, h);
      }
  return band;
}

TEST_F(ScoreText, FindAndReplaceMatchIsHighlighted) {
  // Widths of the runs before and inside the match, from plain drawing.
  int ab = 0, cd = 0;
  {
    Page measure(300, 100, 1.0);
    ab = SText(10, -50, u"ab", kBlack, 2, true, false, false, -1);
    cd = SText(10, -50, u"cd", kBlack, 2, true, false, false, -1) - 4;
  }
  struct Case {
    int editRect;     // the text's row
    int selEnd;       // 0: no match pending
    bool printing, performance;
    bool band;
    bool black;       // the text of the match's row is black
  } cases[] = {
      {5, 4, false, false, true, true},   {6, 4, false, false, false, false}, {-1, 4, false, false, false, false},
      {5, 0, false, false, false, true},  {5, 4, true, false, false, false},  {5, 4, false, true, false, false},
  };
  for (const Case& c : cases) {
    g_FindAndReplace_EditRectN = 5;
    g_FindAndReplace_SelStart = 2;
    g_FindAndReplace_SelEnd = c.selEnd;
    CScoreRenderer::SetIsPrinting(c.printing);
    g_PerformanceMode = c.performance;
    Page page(300, 100, 1.0);
    // Grey text: the match is shown in black all the same.
    SText(10, -50, u"abcdef", kShadeGrey, 2, true, false, false, c.editRect);
    CScoreRenderer::SetIsPrinting(false);
    g_PerformanceMode = false;
    Band band = BandOf(page);
    EXPECT_EQ(c.band, band.count > 0) << c.editRect << " " << c.selEnd;
    // The text of the match's row is black; others keep their grey.
    bool black = false;
    for (int v = 0; v < page.Height(); ++v)
      for (int h = 0; h < page.Width(); ++h) black |= page.Pixel(h, v) == 0;
    EXPECT_EQ(c.black, black) << c.editRect << " " << c.selEnd;
    if (!c.band) continue;
    // From 2 units left of "cd" to 2 units right of it, 16 high, the letters drawn over it.
    EXPECT_NEAR(10 + ab - 2, band.left, 1);
    EXPECT_NEAR(10 + ab + cd + 2, band.right, 2);
    EXPECT_GT(band.count, 8 * (cd + 4));
    EXPECT_LE(band.count, 17 * (cd + 6));
  }
  g_FindAndReplace_EditRectN = -1;
  g_FindAndReplace_SelEnd = 0;
}

TEST_F(ScoreText, StyleBeyondTheTableKeepsTheLastFont) {
  Page page(300, 100, 1.0);
  int big = SText(10, -50, u"abc", kBlack, 16, true, false, false, -1);  // Times 20
  int kept = SText(10, -50, u"abc", kBlack, 40, true, false, false, -1);
  int small = SText(10, -50, u"abc", kBlack, 1, true, false, false, -1);  // Times 10
  EXPECT_EQ(big, kept);
  EXPECT_LT(small, kept);
}

}  // namespace
