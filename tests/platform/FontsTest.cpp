// Text output: font selection, the two drawing roads, measuring 16-bit text with the metric fonts
// that stand in for Times and Helvetica, and highlighted text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/DrawingTestSupport.h"
#include "platform/Fonts.h"

using drawingtest::MakeRect;
using drawingtest::World;

namespace {

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { drawingtest::UseProgramDrawing(); }
};

short FontNumber(const char* name) {
  Str255 p;
  p[0] = uint8_t(std::strlen(name));
  std::memcpy(p + 1, name, p[0]);
  return GetFontFromPString(p);
}

TEST_F(FontsTest, FontNamesGoThroughTheHostTable) {
  EXPECT_EQ(kFontIDTimes, FontNumber("Times"));
  EXPECT_EQ(kFontIDHelvetica, FontNumber("Helvetica"));
  EXPECT_EQ(kFontIDGeneva, FontNumber("Geneva"));
  EXPECT_NE(0, FontNumber("Lucida Grande"));
}

TEST_F(FontsTest, SetFontSetsTheCurrentPortsFont) {
  World world(MakeRect(0, 0, 10, 10));
  EXPECT_EQ(0, Font_SetFont(kFontIDTimes, 0x102, 15));
  EXPECT_EQ(kFontIDTimes, GetPortTextFont(world.Get()));
  EXPECT_EQ(italic, GetPortTextFace(world.Get()));  // only the low byte of the style
  EXPECT_EQ(15, GetPortTextSize(world.Get()));
}

// Widths are stored in score files later, so they are pinned for the fonts that stand in for
// Times and Helvetica (Nimbus Roman and Nimbus Sans of fonts-urw-base35), whose advance widths
// are those of Times and Helvetica: "Allegro moderato" is 7082 / 1000 em, 106 pixels at 15.
TEST_F(FontsTest, WidthsOfTheMetricFonts) {
  struct Case {
    short font;
    int style;
    int size;
    const char16_t* text;
    int width;
  };
  const Case cases[] = {
      {kFontIDTimes, 0, 15, u"Allegro moderato", 106},
      {kFontIDTimes, bold, 15, u"Violin I", 49},
      {kFontIDTimes, italic, 13, u"dolce", 28},
      {kFontIDHelvetica, 0, 12, u"Page 1", 38},
      {kFontIDHelvetica, 0, 12, u"Fl\u00fcgelhorn", 57},
  };
  World world(MakeRect(0, 0, 10, 10));
  for (const Case& c : cases) {
    Font_SetFont(c.font, c.style, c.size);
    SIZE size{-1, -1};
    int width = UniGetTextExtentPoint32(world.Get(), c.text, 3, &size);
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(width, size.cx);
    EXPECT_EQ(0, size.cy);
  }
}

TEST_F(FontsTest, LongTextIsMeasuredWhole) {
  World world(MakeRect(0, 0, 10, 10));
  Font_SetFont(kFontIDHelvetica, 0, 12);
  // 200 units of two UTF-8 bytes each: far more than a length-prefixed string holds.
  std::u16string longText(200, u'\u00e9');
  std::u16string half(100, u'\u00e9');
  int whole = UniGetTextExtentPoint32(nullptr, longText.c_str(), 0, nullptr);
  int part = UniGetTextExtentPoint32(nullptr, half.c_str(), 0, nullptr);
  EXPECT_NEAR(2 * part, whole, 2);
  EXPECT_EQ(0, UniGetTextExtentPoint32(nullptr, u"", 0, nullptr));
}

// 7-bit text before 10.4 goes to QuickDraw (the pen moves on); anything else is drawn in a text
// box (the pen stays).
TEST_F(FontsTest, TextTakesTheRoadOfItsSystem) {
  struct Case {
    long version;
    const char16_t* text;
    bool quickDraw;
  };
  for (Case c : {Case{0x1030, u"abc", true}, Case{0x1030, u"caf\u00e9", false}, Case{0x1040, u"abc", false},
                 Case{0x1049, u"caf\u00e9", false}}) {
    SCOPED_TRACE(c.version);
    World world(MakeRect(0, 0, 120, 40), 8, kntlCTabHandle);
    Font_SetFont(kFontIDHelvetica, 0, 12);
    MoveTo(0, 0);
    Font_TextOutForSystem(c.version, 10, 30, c.text);
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(c.quickDraw, pen.h > 10);
    Rect ink = world.InkBounds();
    // Either way the text starts at about x and stands on the baseline y.
    EXPECT_GE(ink.left, 9);
    EXPECT_LE(ink.left, 13);
    EXPECT_GE(ink.bottom, 29);
    EXPECT_LE(ink.bottom, 31);
    EXPECT_LT(ink.top, 24);
  }
}

TEST_F(FontsTest, TextOutDrawsAtTheBaselineInTheForegroundColour) {
  World world(MakeRect(0, 0, 100, 40), 8, kntlCTabHandle);
  Font_SetFont(kFontIDTimes, 0, 15);
  SetTextColor(nullptr, AcornColour[11]);
  EXPECT_EQ(0, UniTextOut(nullptr, 5, 25, u"Tema", 2));
  Rect ink = world.InkBounds();
  EXPECT_GE(ink.bottom, 24);
  EXPECT_LE(ink.bottom, 26);
  // The whole text, not the two units of the length argument.
  SIZE size;
  int width = UniGetTextExtentPoint32(nullptr, u"Tema", 2, &size);
  EXPECT_GE(ink.right - ink.left, width - 3);
  bool red = false;
  for (int h = ink.left; h < ink.right; ++h)
    for (int v = ink.top; v < ink.bottom; ++v) red |= world.Pixel(h, v) == drawingtest::Rgb8(AcornColour[11]);
  EXPECT_TRUE(red);
}

TEST_F(FontsTest, HighlightedTextHasAnOutlineAndEndsInTheTextColour) {
  World world(MakeRect(0, 0, 60, 40), 8, kntlCTabHandle);
  GrafPtr saved = GlobalDC;
  GlobalDC = world.Get();
  Font_SetFont(kFontIDHelvetica, bold, 18);
  RGBColor text = AcornColour[11], outline = AcornColour[7];
  GFX_DrawHighlightedText(10, 28, u"I", text, outline);
  GlobalDC = saved;
  uint32_t red = drawingtest::Rgb8(text), black = drawingtest::Rgb8(outline);
  int reds = 0;
  for (int v = 0; v < 40; ++v)
    for (int h = 1; h < 59; ++h) {
      if (world.Pixel(h, v) != red) continue;
      ++reds;
      // Every text pixel's neighbours are text or outline, never the white field.
      for (int dh : {-1, 1}) EXPECT_NE(0xFFFFFFu, world.Pixel(h + dh, v)) << h << "," << v;
      for (int dv : {-1, 1}) EXPECT_NE(0xFFFFFFu, world.Pixel(h, v + dv)) << h << "," << v;
    }
  EXPECT_GT(reds, 10);
  Rect ink = world.InkBounds();
  EXPECT_EQ(black, world.Pixel(ink.left, (ink.top + ink.bottom) / 2));
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(red, drawingtest::Rgb8(fore));
}

TEST_F(FontsTest, ClaimFontHandsOutNumbersInTurn) {
  int a = -1, b = -1;
  EXPECT_EQ(0, Font2_ClaimFont(&a));
  EXPECT_EQ(0, Font2_ClaimFont(&b));
  EXPECT_EQ(a + 1, b);
}

}  // namespace
