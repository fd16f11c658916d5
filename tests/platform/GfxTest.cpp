// The GFX_ primitives (y upward, drawn at (x, -y)), slurs and ties, the colour tables and the
// set-up, checked on the pixels of off-screen worlds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/events/CarbonEvents.h"
#include "platform/Gfx.h"
#include "platform/DrawingTestSupport.h"

using drawingtest::MakeRect;
using drawingtest::World;

namespace {

// QuickDraw's pen belongs to the current port and outlives a test, so SetUp puts size, mode and
// pattern back to one solid patCopy pixel before the test body runs.
class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drawingtest::UseProgramDrawing();
    PenNormal();
  }
};

// A world spanning local -100..200 both ways, black pen.
Rect Field() { return MakeRect(-100, -100, 200, 200); }

// `ink` is exclusive at the right and bottom, as QuickDraw rectangles are. The hole initialisers
// list v before h because that is the member order of Point: {-17, 20} is h 20, v -17, inside the
// first frame.
struct PrimitiveCase {
  const char* name;
  std::function<void()> draw;
  Rect ink;             // bounds of everything drawn
  Point hole;           // a point inside that stays white (h, v), or (-100, -100) for none
};

// A y of 20 lands on v -20, and the sign of the height picks the side: -5 runs down the screen to
// v -15, +5 runs up to v -25. The QuickDraw pen hangs right and below its position, so the thick
// line from 0 to 40 with a pen of 3 inks h 0 to 42 and v 0 to 2.
TEST_F(GfxTest, PrimitivesDrawAtNegatedYWithTheirPenWidths) {
  const PrimitiveCase cases[] = {
      {"frame with negative height", [] { GFX_Rectangle(10, 20, 30, -5, 1); }, MakeRect(10, -20, 40, -15), {-17, 20}},
      {"frame with positive height", [] { GFX_Rectangle(10, 20, 30, 5, 1); }, MakeRect(10, -25, 40, -20), {-22, 20}},
      {"frame with negative width", [] { GFX_Rectangle(40, 20, -30, 5, 2); }, MakeRect(10, -25, 40, -20), {-23, 20}},
      {"fill with zero height", [] { GFX_RectangleFill(0, 0, 5, 0, 0); }, MakeRect(0, 0, 0, 0), {-100, -100}},
      {"fill spanning down", [] { GFX_RectangleFill(5, 10, 20, -8, 0); }, MakeRect(5, -10, 25, -2), {-100, -100}},
      {"point", [] { GFX_PlotPoint(7, 7, 2, 2); }, MakeRect(7, -9, 9, -7), {-100, -100}},
      {"rounded fill draws nothing", [] { GFX_RectangleRoundedFill(0, 0, 50, 50, 4); }, MakeRect(0, 0, 0, 0),
       {-100, -100}},
      {"circle with 2-pixel pen", [] { GFX_Circle(100, -50, 10, 2); }, MakeRect(90, 40, 110, 60), {50, 100}},
      {"filled circle", [] { GFX_CircleFill(50, 50, 10); }, MakeRect(40, -60, 60, -40), {-100, -100}},
      {"thick line", [] { GFX_ThickLine(0, 0, 40, 0, 3); }, MakeRect(0, 0, 43, 3), {-100, -100}},
      {"move and draw", [] { GFX_Move(10, 10); GFX_Draw(30, 10, 1); }, MakeRect(10, -10, 31, -9), {-100, -100}},
      {"draw by", [] { GFX_Move(10, 10); GFX_DrawBy(0, 20, 2); }, MakeRect(10, -30, 12, -8), {-100, -100}},
      {"path painted", [] { GFX_StartPath(); GFX_Move(0, 0); GFX_Draw(40, 0, 1); GFX_Draw(40, 40, 1);
                            // Stroked lines would reach column 40 and row 0 because of the pen's
                            // own pixel. The expected bounds stop short of both, as a painted
                            // polygon does.
                            GFX_Draw(0, 40, 1); GFX_EndPath(); },
       MakeRect(0, -40, 40, 0), {-100, -100}},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    World world(Field());
    // Entry 7 is black in the colour table, so the ink shows against the white field. A new world
    // for each case keeps the bounds free of earlier ink.
    Wimp_SetColour(7);
    c.draw();
    EXPECT_EQ(c.ink, world.InkBounds());
    if (c.hole.h != -100) {
      EXPECT_FALSE(world.Inked(c.hole.h, c.hole.v));
    }
    // The pen comes back one pixel wide wherever a call set its own width.
    PenState pen;
    GetPenState(&pen);
    EXPECT_EQ(1, pen.pnSize.h);
  }
}

TEST_F(GfxTest, LinesDrawnOneAfterAnotherJoinUp) {
  World world(Field());
  GFX_Move(0, 0);
  // The second line runs straight up at h 20, so its middle, y 10, is the pixel (20, -10). A line
  // begun at the saved position (0, 0) would be a diagonal and miss it.
  GFX_Draw(20, 0, 3);
  GFX_Draw(20, 20, 1);
  // The second line starts where the first ended, not where the pen was saved.
  EXPECT_TRUE(world.Inked(20, -10));
  EXPECT_FALSE(world.Inked(0, -10));
}

// The grey pattern inks every other pixel, so a row of 41 gives 20 or 21 and a row of 40 gives 20.
// The limits leave a little room for where the pattern starts.
TEST_F(GfxTest, DottedLinesAndFramesUseTheGreyPattern) {
  World world(Field());
  GFX_Move(0, 10);
  GFX_DrawDottedBy(40, 0, 1);
  int row = world.CountInked(MakeRect(0, -10, 41, -9));
  EXPECT_GE(row, 19);
  EXPECT_LE(row, 22);
  // The frame covers y 50 to 70, which puts its upper edge on row -70.
  GFX_RectangleDotted(0, 50, 40, 20);
  int top = world.CountInked(MakeRect(0, -70, 40, -69));
  EXPECT_GE(top, 19);
  EXPECT_LE(top, 21);
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(0xFF, pen.pnPat.pat[0]);  // the solid pattern comes back
}

TEST_F(GfxTest, PenHelpers) {
  World world(Field());
  // A size of 0 is raised to 1, since a QuickDraw pen of size 0 draws nothing.
  MacSetPenSize(0);
  PenState pen;
  GetPenState(&pen);
  EXPECT_EQ(1, pen.pnSize.h);
  EXPECT_EQ(1, pen.pnSize.v);
  MacSetPenSize(4);
  // The state is stored while the pen is 4 wide, so the restore has to discard the later 9.
  MacStorePenState();
  MacSetPenSize(9);
  MacRestorePenState();
  GetPenState(&pen);
  EXPECT_EQ(4, pen.pnSize.h);
}

// The expected segment count is the horizontal distance divided by 4 and truncated, whatever its
// sign: 40 gives 10, 7 gives 1 and 3 gives 0. With 0 segments just the starting move is recorded,
// and nothing is drawn.
TEST_F(GfxTest, PolyBezierSegments) {
  struct Case {
    int x3;
    int segments;
  };
  for (Case c : {Case{3, 0}, Case{-3, 0}, Case{40, 10}, Case{-40, 10}, Case{7, 1}}) {
    SCOPED_TRACE(c.x3);
    World world(Field());
    GFX_Point p[4] = {{0, 0}, {c.x3 / 3, -20}, {2 * c.x3 / 3, -20}, {c.x3, 0}};
    // Between OpenPoly and ClosePoly QuickDraw records lines instead of drawing them, which lets
    // the test count points. A polygon takes 2 bytes for its size, 8 for its bounding box and 4
    // for each point, so 10 segments make 10 + 11 * 4 = 54 bytes.
    PolyHandle poly = OpenPoly();
    PolyBezier(p);
    ClosePoly();
    // The move to the start, then one point per segment.
    int recorded = ((**poly).polySize - 10) / 4;
    KillPoly(poly);
    EXPECT_EQ(c.segments + 1, recorded);
  }
  World world(Field());
  GFX_Point flat[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  PolyBezier(flat);
  EXPECT_EQ(MakeRect(0, 0, 0, 0), world.InkBounds());
  // PolyBezier takes y as it stands, growing downward, unlike the GFX_ calls. With both control
  // points at -20 the curve peaks at three quarters of that, -15, which is the top of the expected
  // ink.
  GFX_Point wide[4] = {{0, 0}, {10, -20}, {30, -20}, {40, 0}};
  PolyBezier(wide);
  // The last point is truncated from t just under 1, one pixel short of the end.
  EXPECT_EQ(MakeRect(0, -15, 40, 1), world.InkBounds());
}

// The three coordinate pairs are the start, the highest point and the end. The middle pair is on
// the curve itself and not a Bezier control point, so a peak at y 20 must show ink near row -20.
// The sign of the thickness does not change that range.
TEST_F(GfxTest, SlursAndTiesPassThroughTheirHighestPoint) {
  struct Case {
    const char* name;
    bool filled;
    int thickness;
    int left, right;  // the ink reaches at least this far towards the ends (filled shapes taper)
  };
  for (Case c : {Case{"filled slur", true, 3, 6, 94}, Case{"filled tie upside down", true, -3, 6, 90},
                 Case{"outline arc", false, 3, 1, 99}}) {
    SCOPED_TRACE(c.name);
    World world(Field());
    if (c.filled) GFX_DrawFilledBezier(0, 0, 50, 20, 100, 0, c.thickness);
    else GFX_DrawBezier(0, 0, 50, 20, 100, 0, c.thickness);
    Rect ink = world.InkBounds();
    EXPECT_LE(ink.left, c.left);
    EXPECT_GE(ink.right, c.right);
    // The peak lies about 20 pixels above the ends, the band's far edge up to 3 more.
    EXPECT_LE(ink.top, -18);
    EXPECT_GE(ink.top, -24);
    EXPECT_LE(ink.bottom, 2);
    // A band, not a filled hill: under the peak the field stays white.
    EXPECT_FALSE(world.Inked(50, -10));
    EXPECT_TRUE(world.Inked(50, -19) || world.Inked(50, -20));
    // One pixel column through the peak measures the band: a nominal thickness of 3 may come out
    // as 2 to 5 pixels after rounding.
    int column = world.CountInked(MakeRect(50, -30, 51, 0));
    EXPECT_GE(column, 2);
    EXPECT_LE(column, 5);
  }
}

TEST_F(GfxTest, FilledSlurTakesTheRenderersExtraPixel) {
  // The hook is global, so it is cleared before the plain slur is drawn. That leaves the 2 extra
  // pixels as the one difference between the two worlds and keeps the hook out of later tests.
  GFX_SetExtraPixelHook([] { return 2; });
  World world(Field());
  GFX_DrawFilledBezier(0, 0, 50, 20, 100, 0, 3);
  GFX_SetExtraPixelHook(nullptr);
  World plain(Field());
  GFX_DrawFilledBezier(0, 0, 50, 20, 100, 0, 3);
  world.MakeCurrent();
  // The closing curve moves by the extra pixel: the right end reaches further down or up.
  EXPECT_NE(world.InkBounds(), plain.InkBounds());
}

// Halves round away from zero, so 5/2 gives 3 and -5/2 gives -3, while 7/3 gives 2 and 1/4 gives
// 0. RGB widens 8 bits to 16 by multiplying by 257, which maps 255 to exactly 65535 and 128 to
// 32896.
TEST_F(GfxTest, RoundedAverageAndRgb) {
  struct Case {
    int a, b, expected;
  };
  for (Case c : {Case{5, 2, 3}, Case{-5, 2, -3}, Case{7, 3, 2}, Case{4, 2, 2}, Case{-7, 3, -2}, Case{1, 4, 0}}) {
    SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
    EXPECT_EQ(c.expected, RoundedAverage(c.a, c.b));
  }
  RGBColor c = RGB(255, 128, 0);
  EXPECT_EQ(65535, c.red);
  EXPECT_EQ(32896, c.green);
  EXPECT_EQ(0, c.blue);
}

TEST_F(GfxTest, ColourTablesHoldTheTabledColours) {
  const uint8_t acorn[32][3] = {
      {255, 255, 255}, {216, 216, 216}, {170, 170, 170}, {153, 153, 153}, {119, 119, 119}, {85, 85, 85},
      {51, 51, 51},    {0, 0, 0},       {0, 0, 80},      {238, 238, 0},   {34, 153, 34},   {221, 0, 0},
      {242, 229, 218}, {85, 136, 0},    {255, 187, 0},   {180, 170, 250}, {221, 221, 221}, {255, 255, 255},
      {153, 153, 153}, {232, 232, 232}, {0, 0, 0},       {119, 119, 119}, {0, 0, 0},       {0, 0, 0},
      {255, 255, 187}, {0, 187, 255},   {255, 0, 255},   {224, 224, 239}, {85, 85, 85},    {0, 0, 0},
      {237, 237, 237}, {0, 0, 0}};
  const uint8_t pc[32][3] = {
      {255, 255, 255}, {192, 192, 192}, {160, 160, 160}, {160, 160, 160}, {128, 128, 128}, {128, 128, 128},
      {128, 128, 128}, {0, 0, 0},       {0, 0, 128},     {255, 255, 0},   {0, 255, 0},     {255, 0, 0},
      {237, 229, 218}, {0, 128, 0},     {128, 128, 0},   {180, 170, 250}, {128, 0, 0},     {219, 139, 119},
      {120, 130, 200}, {122, 105, 249}, {128, 128, 128}, {64, 64, 64},    {0, 0, 0},       {0, 0, 0},
      {60, 110, 255},  {51, 200, 0},    {255, 153, 0},   {255, 123, 219}, {14, 14, 140},   {32, 113, 0},
      {160, 96, 0},    {128, 0, 128}};
  // The tables hold 16-bit components, so the 8-bit values listed here are widened by 257 before
  // comparing.
  auto same = [](const RGBColor& c, const uint8_t e[3]) {
    return c.red == e[0] * 257 && c.green == e[1] * 257 && c.blue == e[2] * 257;
  };
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same(AcornColour[i], acorn[i]));
    EXPECT_TRUE(same(PCColour2[i], pc[i]));
    EXPECT_TRUE(same(AcornColour[32 + i], pc[i]));
    EXPECT_TRUE(same(MyColours[32 + i], pc[i]));
    // MyColours copies the first 32 colours except for entry 1, which holds the paper grey checked
    // below.
    if (i != 1) {
      EXPECT_TRUE(same(MyColours[i], acorn[i]));
    }
  }
  const uint8_t paperGrey[3] = {220, 220, 214};
  EXPECT_TRUE(same(MyColours[1], paperGrey));
  for (int m = 0; m < 32; ++m) {
    // Integer division truncates: m = 16 gives 127, 127, 93. The last step, m = 31, gives 247 for
    // red and so stops short of 255.
    const uint8_t ramp[3] = {uint8_t(255 * m / 32), uint8_t(255 * m / 32), uint8_t(187 * m / 32)};
    EXPECT_TRUE(same(MyColours[64 + m], ramp)) << m;
  }
  const uint8_t black[3] = {0, 0, 0};
  for (int i = 96; i < 256; ++i) EXPECT_TRUE(same(MyColours[i], black)) << i;
  const uint8_t greyConvert[16] = {16, 16, 16, 16, 18, 18, 18, 18, 18, 16, 18, 18, 16, 18, 18, 18};
  const uint8_t greyShade[16] = {0, 1, 2, 3, 4, 5, 6, 7, 5, 0, 5, 5, 0, 5, 4, 3};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(i, PCColour[i]);
    EXPECT_EQ(greyConvert[i], GreyConvert[i]);
    EXPECT_EQ(greyShade[i], GreyShade[i]);
  }
  RGBColor entry;
  GetEntryColor(MainPalette, 26, &entry);
  EXPECT_TRUE(same(entry, acorn[26]));
}

// Every index of an 8-bit world with the page or buffer table reads back its table colour.
TEST_F(GfxTest, EightBitWorldsReadBackTheTableColours) {
  // `ramp` marks the buffer table, which departs from MyColours at index 31 and from 32 to 239.
  struct Case {
    const char* name;
    CTabHandle table;
    bool ramp;
  };
  for (Case c : {Case{"page table 129", kntlCTabHandle, false}, Case{"buffer table 128", buffCTabHandle, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, c.table);
    EXPECT_NE(0, (**c.table).ctFlags & 0x4000);
    World world(MakeRect(0, 0, 256, 1), 8, c.table);
    PixMapHandle pm = GetGWorldPixMap(world.Get());
    auto* row = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
    // The indices are written straight into the pixel row, past QuickDraw's colour matching, so
    // each pixel reads back the table entry of its own number.
    for (int i = 0; i < 256; ++i) row[i] = uint8_t(i);
    for (int i = 0; i < 256; ++i) {
      RGBColor expected = MyColours[i];
      if (c.ramp && i == 31) expected = RGBColor{0xC0C0, 0xC0C0, 0xC0C0};
      // The ramp scales the paper colour, entry 12, by (287 - i) / 255. Index 32 gives 255/255,
      // the full colour; index 239 gives 48/255, which takes red from 62194 down to 11707.
      if (c.ramp && i >= 32 && i <= 239) {
        expected.red = uint16_t(MyColours[12].red * (287 - i) / 255);
        expected.green = uint16_t(MyColours[12].green * (287 - i) / 255);
        expected.blue = uint16_t(MyColours[12].blue * (287 - i) / 255);
      }
      EXPECT_EQ(drawingtest::Rgb8(expected), world.Pixel(i, 0)) << i;
      EXPECT_EQ(i, (**c.table).ctTable[i].value);
    }
  }
  // The ramp starts at the paper colour and darkens.
  EXPECT_EQ(MyColours[12].red, (**buffCTabHandle).ctTable[32].rgb.red);
  EXPECT_LT((**buffCTabHandle).ctTable[239].rgb.red, (**buffCTabHandle).ctTable[238].rgb.red);
}

TEST_F(GfxTest, SetColourPaintsTheTableColour) {
  World world(MakeRect(0, 0, 10, 10), 8, kntlCTabHandle);
  // Numbers from 32 up select the second half of AcornColour: 44 is entry 12 of the PC colours and
  // 60 is entry 28. The same colours are at the same indices of MyColours, so the 8-bit world can
  // show them exactly.
  for (int n : {11, 24, 44, 60}) {
    SCOPED_TRACE(n);
    // The mode is set to patXor first so that the return to patCopy can be seen as the work of
    // Wimp_SetColour.
    PenMode(patXor);
    Wimp_SetColour(n);
    EXPECT_EQ(patCopy, GetPortPenMode(world.Get()));
    GFX_RectangleFill(0, 0, 4, -4, 0);
    EXPECT_EQ(drawingtest::Rgb8(AcornColour[n]), world.Pixel(1, 1));
  }
  PenMode(patXor);
  Wimp_SetColour(RGB(0, 0, 80));
  EXPECT_EQ(patXor, GetPortPenMode(world.Get()));  // the RGB form leaves the mode alone
  EXPECT_EQ(80 * 257, CurrColour.blue);
}

TEST_F(GfxTest, SecondSetupRebuildsAndKeepsTheMutex) {
  // The slot has to be filled before the test calls GFX_Setup, or the comparison after it would
  // prove nothing.
  MutexSlot first = GlobalDCMutex;
  ASSERT_NE(nullptr, first);
  GFX_Setup();
  EXPECT_EQ(first, GlobalDCMutex);
  EXPECT_NE(nullptr, buffCTabHandle);
  EXPECT_NE(nullptr, ptr_cross);
  EXPECT_NE(nullptr, ptr_adjust4);
  // Taking the mutex shows that it still works after the second set-up. It must be released again,
  // or it would stay held after this test.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT));
  ReleaseMutex(&GlobalDCMutex);
}

// The start and the far end are each clamped to -16383..16383 and the size is recomputed from
// them. 16000 + 1000 ends at 17000, is cut to 16383 and leaves a width of 383. In the last case x
// 20000 becomes 16383 and the end stays at 12000, so the width is -4383.
TEST_F(GfxTest, Validate16BitCoords) {
  struct Case {
    int x, y, w, h;
    bool inside;
    int ex, ey, ew, eh;
  };
  const Case cases[] = {
      {0, 0, 10, 10, true, 0, 0, 10, 10},
      {16000, 0, 1000, 5, true, 16000, 0, 383, 5},
      {-20000, 5, -100, 5, false, 0, 0, 0, 0},
      {20000, -16390, -8000, 10, true, 16383, -16383, -4383, 3},
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so it gets copies. After a false result they
    // are not checked.
    int x = c.x, y = c.y, w = c.w, h = c.h;
    EXPECT_EQ(c.inside, validate16BitCoords(x, y, w, h));
    if (c.inside) {
      EXPECT_EQ(c.ex, x);
      EXPECT_EQ(c.ey, y);
      EXPECT_EQ(c.ew, w);
      EXPECT_EQ(c.eh, h);
    }
  }
  // The form without a size accepts even a point far outside the range.
  EXPECT_TRUE(validate16BitCoords(99999, -99999));
}

TEST_F(GfxTest, WaitReturnsTheNextTick) {
  uint32_t before = TickCount();
  uint32_t after = GFX_Wait();
  EXPECT_GT(after, before);
  // One tick is for the wait itself, the other for a tick that may pass between the two calls.
  EXPECT_LE(after - before, 2u);
}

}  // namespace
