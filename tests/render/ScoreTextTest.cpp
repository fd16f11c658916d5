// Score texts: text styles, runs, inline note symbols and the tilde when printing.
#include <gtest/gtest.h>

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

}  // namespace
