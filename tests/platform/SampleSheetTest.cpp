// Draws a sample sheet of the program's drawing into a window and saves its picture as
// drawing-sample-sheet.png in the test's working folder: primitives in several desktop colours,
// slurs and ties, text in each font kind, highlighted text, a gradient bar, splines, and the
// keypad caps, tabs, voice buttons and toolbar button frames of both keypad styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/DrawingTestSupport.h"
#include "platform/Fonts.h"
#include "platform/MacGdiplus.h"
#include "platform/ToolbarPictures.h"

using drawingtest::MakeRect;

namespace {

constexpr int kWidth = 800, kHeight = 620;

// Sets its own font and text colour and leaves both in force, so drawing that follows has to
// choose its font again. Unlike the GFX calls, which take y upwards and so use negative values
// here, Font_TextOut takes y downwards from the top of the window.
void Label(int x, int y, const char16_t* text) {
  Font_SetFont(kFontIDHelvetica, 0, 10);
  SetTextColor(nullptr, AcornColour[5]);
  Font_TextOut(x, y, text);
}

void Primitives() {
  Label(10, 16, u"Primitives in desktop colours 8, 10, 11, 13, 14, 15, 24, 25");
  const int colours[8] = {8, 10, 11, 13, 14, 15, 24, 25};
  for (int i = 0; i < 8; ++i) {
    // Eight columns of 88 fit the sheet: the last starts at 10 + 7 * 88 = 626 and its lines end at
    // 692.
    int x = 10 + i * 88;
    Wimp_SetColour(colours[i]);
    // With y upwards, -24 and a height of -20 cover window rows 24 to 44. The test's pixel check
    // at (20, 30) relies on this place for the first colour.
    GFX_RectangleFill(x, -24, 30, -20, 0);
    GFX_Rectangle(x + 36, -24, 30, -20, 2);
    GFX_Circle(x + 15, -62, 12, 2);
    GFX_CircleFill(x + 51, -62, 10);
    GFX_ThickLine(x, -82, x + 66, -82, 3);
    GFX_Move(x, -90);
    GFX_DrawDottedBy(66, 0, 1);
    GFX_StartPath();
    GFX_Move(x, -96);
    GFX_Draw(x + 66, -96, 1);
    GFX_Draw(x + 33, -110, 1);
    GFX_EndPath();
  }
}

void SlursAndTies() {
  Label(10, 128, u"Slurs and ties (filled, upside down, outline arc)");
  Wimp_SetColour(7);
  GFX_DrawFilledBezier(10, -170, 90, -140, 170, -170, 4);
  // The middle point lies below the ends here, and the thickness is negative to match; the upright
  // slur above has both the other way round.
  GFX_DrawFilledBezier(190, -145, 270, -175, 350, -145, -4);
  GFX_DrawFilledBezier(370, -165, 410, -155, 450, -165, 2);
  GFX_DrawBezier(470, -170, 560, -138, 650, -170, 3);
}

void FontKinds() {
  Label(10, 194, u"Text in each font kind");
  struct Kind {
    const char* name;
    int size;
    int face;
    const char16_t* label;
  };
  const Kind kinds[] = {
      {"Lucida Grande", 13, 0, u"Kind 0: Allegro moderato"}, {"Lucida Grande", 13, bold, u"Kind 1: Violin I"},
      {"Lucida Grande", 11, 0, u"Kind 2: Page 3 of 12"},     {"Lucida Grande", 10, 0, u"Kind 3: Bars 1-24"},
      {"Geneva", 10, italic, u"Kind 4: dolce"},               {"Times", 15, 0, u"Kind 16: Sonata in C"},
      {"Times", 15, bold, u"Kind 17: Andante"},               {"Times", 13, bold, u"Kind 34: Fl\u00fcgelhorn"},
      {"Times", 13, 0, u"Kind 35: espressivo"},                {"Times", 13, italic, u"Kind 36: rit."},
  };
  for (int i = 0; i < 10; ++i) {
    // A Str255 starts with its length and has no terminating null, so the characters are copied in
    // behind the first byte.
    Str255 name;
    name[0] = uint8_t(std::strlen(kinds[i].name));
    std::memcpy(name + 1, kinds[i].name, name[0]);
    Font_SetFont(GetFontFromPString(name), kinds[i].face, kinds[i].size);
    SetTextColor(nullptr, AcornColour[7]);
    // Five lines to a column: entry 7 goes to x = 10 + 240 = 250 and y = 214 + 2 * 20 = 254.
    Font_TextOut(10 + (i / 5) * 240, 214 + (i % 5) * 20, kinds[i].label);
  }
  Font_SetFont(kFontIDTimes, bold, 18);
  GFX_DrawHighlightedText(500, 240, u"Highlighted", AcornColour[0], AcornColour[11]);
  Font_SetFont(kFontIDHelvetica, bold, 14);
  GFX_DrawHighlightedText(500, 280, u"Voice 2", AcornColour[14], AcornColour[7]);
}

void GradientsAndSplines(GrafPtr port) {
  Label(10, 322, u"Gradient bar with blend stops, repeated ramp; cardinal and cubic splines");
  using namespace MacGdiplus;
  Graphics g(port);
  g.EnterQZContext();
  LinearGradientBrush bar(Gdiplus::PointF(10, 0), Gdiplus::PointF(330, 0), Gdiplus::Color(255, 242, 229, 218),
                          Gdiplus::Color(255, 0, 0, 80));
  const float factors[3] = {0, 0.6f, 1};
  const float positions[3] = {0, 0.5f, 1};
  // The blend bends the ramp: halfway along, at x = 170, the colour is already 60% of the way to
  // the second one, so red falls from 242 to about 97 there.
  bar.SetBlend(factors, positions, 3);
  g.FillRectangle(&bar, 10, 330, 320, 18);
  // This ramp is 40 wide and the bar below is 320, so it repeats eight times.
  LinearGradientBrush tiles(Gdiplus::PointF(10, 0), Gdiplus::PointF(50, 0), Gdiplus::Color(255, 255, 187, 0),
                            Gdiplus::Color(255, 221, 0, 0));
  g.FillRectangle(&tiles, 10, 352, 320, 10);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Pen blue(Gdiplus::Color(255, 0, 0, 128), 2);
  const Gdiplus::Point knots[5] = {{360, 360}, {420, 330}, {480, 355}, {540, 328}, {600, 350}};
  g.DrawCurve(&blue, knots, 5, 0.5f);
  Pen green(Gdiplus::Color(255, 34, 153, 34), 1);
  const Gdiplus::PointF cubic[4] = {{360, 340}, {440, 362}, {520, 338}, {640, 362}};
  g.DrawCubicSpline(&green, cubic, 4, 12);
  SolidBrush red(Gdiplus::Color(255, 221, 0, 0));
  // A 4 by 4 square centred on each knot shows whether the curve passes through it.
  for (const Gdiplus::Point& k : knots) g.FillRectangle(&red, k.x - 2, k.y - 2, 4, 4);
  g.LeaveQZContext();
}

// Every element of the keypad and toolbar pictures in the style in force, in rows from y, then a
// toolbar button made of its frame pieces, plain and pressed; returns the bottom.
int Pictures(int y, const char16_t* title) {
  Label(10, y - 4, title);
  int x = 10, rowTop = y, rowHeight = 0;
  // Places one picture and moves x along. A missing or empty list takes no room. A picture that
  // would pass the right margin starts a new row, set below the tallest picture of the row just
  // ended.
  auto place = [&](GuiImageList* list) {
    if (!list || list->Count() == 0) return;
    int w, h;
    list->BitmapSize(w, h);
    if (x + w > kWidth - 10) {
      x = 10;
      rowTop += rowHeight + 4;
      rowHeight = 0;
    }
    list->Draw(0, x, rowTop);
    x += w + 3;
    rowHeight = std::max(rowHeight, h);
  };
// The picture list calls this macro for each of its entries, and only the name is used, so a
// picture added to the list appears on the sheet without a change here.
#define KNTL_PLACE(name, idDefault, idAlternate, w, h, wAlt, hAlt) place(name);
  KNTL_TOOLBAR_PICTURES(KNTL_PLACE)
#undef KNTL_PLACE
  int bx = x + 10, by = rowTop;
  if (bx + 130 > kWidth) {
    bx = 10;
    by = rowTop + rowHeight + 4;
    // rowTop moves along so that the returned bottom takes in the new row.
    rowTop = by;
    rowHeight = 22;
  }
  for (int in = 0; in < 2; ++in) {
    GuiImageList* left = in ? Button_Left_In : Button_Left;
    GuiImageList* middle = in ? Button_Middle_In : Button_Middle;
    GuiImageList* right = in ? Button_Right_In : Button_Right;
    // A button is 2 units of left edge, the middle piece drawn 50 wide, and the right edge at 52.
    // The second button, 64 further on, uses the pressed pieces.
    left->DrawMasked(0, bx, by);
    middle->Draw(0, bx + 2, by, 50, 0);
    right->DrawMasked(0, bx + 52, by);
    bx += 64;
  }
  return rowTop + std::max(rowHeight, 22);
}

TEST(SampleSheetTest, DrawsTheSampleSheetIntoAWindowAndSavesIt) {
  drawingtest::UseProgramDrawing();
  drawingtest::ShownWindow window(kWidth, kHeight);
  GrafPtr port = window.Port();
  ASSERT_NE(nullptr, port);
  uint8_t savedStyle = UseBriskoKeyPad;

  // GlobalDC is shared, so the mutex is held from before it is set until after it is cleared.
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  GlobalDC = port;
  SetPort(port);
  Rect all = MakeRect(0, 0, kWidth, kHeight);
  RGBColor paper = AcornColour[0];
  RGBForeColor(&paper);
  PaintRect(&all);
  Primitives();
  SlursAndTies();
  FontKinds();
  GradientsAndSplines(port);
  UseBriskoKeyPad = 0;
  // The picture lists follow UseBriskoKeyPad only when they are loaded, so each change of style
  // needs this call before drawing.
  loadToolbarButtonBitmaps();
  int bottom = Pictures(390, u"Keypad caps, tabs, voice buttons, layout toggle and button frames: default style");
  UseBriskoKeyPad = 1;
  loadToolbarButtonBitmaps();
  Pictures(bottom + 24, u"The same in the alternate style");
  GlobalDC = nullptr;
  ReleaseMutex(&GlobalDCMutex);
  // Done before the checks below, because a failed ASSERT returns at once and would leave later
  // tests with the changed style.
  UseBriskoKeyPad = savedStyle;
  loadToolbarButtonBitmaps();

  std::filesystem::path out = std::filesystem::current_path() / "drawing-sample-sheet.png";
  PicHandle picture = host::PictureFromPort(port, &all);
  ASSERT_NE(nullptr, picture);
  ASSERT_TRUE(host::WritePictureFile(picture, out.c_str()));
  KillPicture(picture);
  std::printf("sample sheet: %s\n", out.c_str());

  // What was saved is what was drawn.
  PicHandle back = host::ReadPictureFile(out.c_str());
  ASSERT_NE(nullptr, back);
  Rect bounds;
  QDGetPictureBounds(back, &bounds);
  EXPECT_EQ(kWidth, bounds.right - bounds.left);
  EXPECT_EQ(kHeight, bounds.bottom - bounds.top);
  KillPicture(back);
  RGBColor c;
  GetCPixel(20, 30, &c);  // inside the first filled rectangle: colour 8
  EXPECT_EQ(drawingtest::Rgb8(AcornColour[8]), drawingtest::Rgb8(c));
  GetCPixel(12, 339, &c);  // the gradient bar starts in the paper colour
  // The components have 16 bits, so the shift brings red down to 8. It falls by about 0.9 for each
  // pixel in the first half, which puts it some 2 below 242 here, well inside the tolerance of 6.
  EXPECT_NEAR(242, c.red >> 8, 6);
  GetCPixel(11, 385, &c);  // the first default keypad cap's border
  EXPECT_NE(0xFFFFFFu, drawingtest::Rgb8(c));
}

}  // namespace
