// QuickDraw on QImage back stores: exact colours, pen and patterns, XOR drawing that undoes
// itself, shapes, polygons, regions and clipping, off-screen worlds whose pixels the program
// writes directly, CopyBits modes, ScrollRect, colour tables, pictures, icons, cursors, text and
// theme drawing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/app/HostApp.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "support/TestEnv.h"
#include "HostUiTestSupport.h"

namespace {

// Draws with QuickDraw calls and compares pixels, raw world memory and reported measures with
// values worked out by hand. Drawing goes to the current port, so the fixture makes a fresh 60 by
// 40 window port current before each test, and a test that switches to a world switches back
// before disposing it. Pen, colours and clip stay as set until changed, so tests with several
// steps reset them in between. Colours are given in 8-bit parts and widened by 257, which turns
// 255 into 65535. Tests that load resources pick a folder first, and teardown clears that choice.
RGBColor Rgb(int r, int g, int b) { return RGBColor{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)}; }

// Takes the sides in x, y order, while Rect stores top and left first. Values are cut to 16 bits,
// so they must stay within -32768 to 32767.
Rect R(int left, int top, int right, int bottom) {
  return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

class QuickDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    port_ = host::NewWindowPort(60, 40);
    SetPort(port_);
  }
  void TearDown() override {
    host::DisposePort(port_);
    // Clears the folder so that one test's resources cannot be found by the next.
    host::SetResourcesFolder({});
  }
  QRgb Pixel(int x, int y) { return hostui::PortPixel(port_, x, y); }
  // Every pixel of the port, for before-and-after comparisons.
  std::vector<QRgb> Snapshot(GrafPtr port) {
    // A common format with the top byte masked off leaves only the colour to compare, whatever the
    // port's own depth.
    QImage img = host::PortImage(port).convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) out.push_back(img.pixel(x, y) & 0xffffff);
    return out;
  }
  // Draws a few shapes in different colours so that XOR has something to work on.
  void Scribble() {
    RGBColor c1 = Rgb(200, 30, 40), c2 = Rgb(10, 180, 90);
    RGBForeColor(&c1);
    Rect a = R(5, 5, 30, 25);
    PaintRect(&a);
    RGBForeColor(&c2);
    // This overlaps the rectangle, so the drawing holds both colours next to each other. The
    // foreground is left at the second colour.
    Rect b = R(20, 10, 55, 35);
    PaintOval(&b);
  }
  GrafPtr port_ = nullptr;
};

TEST_F(QuickDraw, WindowPortStartsWhiteAndPaintsExactColours) {
  EXPECT_EQ(Pixel(0, 0), 0xffffffu);
  RGBColor c = Rgb(250, 3, 7);
  RGBForeColor(&c);
  Rect r = R(10, 10, 20, 15);
  PaintRect(&r);
  EXPECT_EQ(Pixel(10, 10), 0xfa0307u);
  EXPECT_EQ(Pixel(19, 14), 0xfa0307u);
  EXPECT_EQ(Pixel(20, 14), 0xffffffu);  // right and bottom edges are outside
  EXPECT_EQ(Pixel(19, 15), 0xffffffu);
  RGBColor back;
  GetCPixel(12, 12, &back);
  // GetCPixel reports 16-bit components, so the 8-bit value comes back multiplied by 257.
  EXPECT_EQ(back.red, 250 * 257);
  EXPECT_EQ(back.green, 3 * 257);
}

TEST_F(QuickDraw, OvalsAndRoundRectsHaveNoBlendedEdges) {
  RGBColor c = Rgb(1, 2, 3);
  RGBForeColor(&c);
  Rect r = R(3, 4, 41, 33);
  PaintOval(&r);
  Rect rr = R(44, 2, 59, 38);
  PaintRoundRect(&rr, 10, 10);
  // A blended edge would show up as a third colour anywhere along the outline, so the whole port
  // is scanned.
  for (QRgb p : Snapshot(port_)) EXPECT_TRUE(p == 0xffffffu || p == 0x010203u) << std::hex << p;
  EXPECT_EQ(Pixel(22, 18), 0x010203u);  // centre
  EXPECT_EQ(Pixel(3, 4), 0xffffffu);    // corner outside the oval
  EXPECT_EQ(Pixel(44, 2), 0xffffffu);   // rounded corner
  EXPECT_EQ(Pixel(51, 2), 0x010203u);   // middle of the top edge
}

TEST_F(QuickDraw, LinesUseThePenRectangle) {
  // The pen hangs down and to the right of the point it follows, so a 1 by 3 pen moving along row
  // 2 inks rows 2 to 4. The end point is inked too, which makes column 10 the last.
  PenSize(1, 3);
  MoveTo(2, 2);
  LineTo(10, 2);
  for (int x = 2; x <= 10; ++x)
    for (int y = 2; y <= 4; ++y) EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
  EXPECT_EQ(Pixel(11, 2), 0xffffffu);
  EXPECT_EQ(Pixel(2, 5), 0xffffffu);
  Point pen;
  GetPen(&pen);
  // The pen rests at the coordinates given to LineTo, whatever its size.
  EXPECT_EQ(pen.h, 10);
  EXPECT_EQ(pen.v, 2);
  Line(0, 5);  // relative, vertical
  EXPECT_EQ(Pixel(10, 7), 0u);
}

TEST_F(QuickDraw, FrameLiesInsideTheRectangle) {
  PenSize(2, 2);
  Rect r = R(10, 10, 30, 20);
  FrameRect(&r);
  // The rectangle covers columns 10 to 29 and rows 10 to 19. A pen of 2 inks columns 10, 11, 28
  // and 29 and rows 10, 11, 18 and 19, so (28, 18) is the inner corner of the frame and (27, 17)
  // is already interior.
  EXPECT_EQ(Pixel(10, 10), 0u);
  EXPECT_EQ(Pixel(11, 15), 0u);
  EXPECT_EQ(Pixel(12, 15), 0xffffffu);  // interior untouched
  EXPECT_EQ(Pixel(29, 19), 0u);
  EXPECT_EQ(Pixel(30, 19), 0xffffffu);
  EXPECT_EQ(Pixel(28, 18), 0u);
  EXPECT_EQ(Pixel(27, 17), 0xffffffu);
}

TEST_F(QuickDraw, XorDrawingTwiceRestoresEveryPixel) {
  Scribble();
  std::vector<QRgb> before = Snapshot(port_);
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and draw into the
    // current port.
    void (*draw)();
  };
  const Case cases[] = {
      {"InvertRect", [] { Rect r = R(0, 0, 40, 30); InvertRect(&r); }},
      {"InvertOval", [] { Rect r = R(8, 3, 50, 37); InvertOval(&r); }},
      {"patXor lines", [] {
         PenMode(patXor);
         PenSize(3, 2);
         MoveTo(1, 1);
         LineTo(58, 37);
         LineTo(58, 2);
         // Mode, size and pattern would otherwise carry over into the next case.
         PenNormal();
       }},
      {"patXor grey frame", [] {
         Pattern grey;
         PenPat(GetQDGlobalsGray(&grey));
         PenMode(patXor);
         Rect r = R(4, 4, 52, 33);
         FrameRect(&r);
         // The border is flipped by the frame and again by this fill. The order does not matter to
         // XOR, so a second run still cancels it all.
         PaintRect(&r);
         PenNormal();
       }},
  };
  for (const Case& c : cases) {
    c.draw();
    // Without this check a call that draws nothing would pass the undo check below.
    EXPECT_NE(Snapshot(port_), before) << c.name << " changed nothing";
    c.draw();
    EXPECT_EQ(Snapshot(port_), before) << c.name << " did not undo itself";
  }
}

TEST_F(QuickDraw, InvertAndXorFlipEveryColourBit) {
  struct Case {
    const char* name;
    void (*draw)(const Rect*);
  };
  const Case cases[] = {
      {"InvertRect", [](const Rect* r) { InvertRect(r); }},
      {"patXor PaintRect", [](const Rect* r) {
         PenMode(patXor);
         PaintRect(r);
         PenNormal();
       }},
      {"InvertOval centre", [](const Rect* r) { InvertOval(r); }},
  };
  for (const Case& c : cases) {
    RGBColor colour = Rgb(0x12, 0x34, 0x56);
    RGBForeColor(&colour);
    // An odd size of 11 puts pixel (5, 5) exactly in the middle, inside the oval as well as the
    // rectangle.
    Rect r = R(0, 0, 11, 11);
    // Painted afresh for each case, since the one before left the colour inverted.
    PaintRect(&r);
    ForeColor(blackColor);
    c.draw(&r);
    // 0x123456 with each bit flipped is 0xedcba9.
    EXPECT_EQ(Pixel(5, 5), 0xedcba9u) << c.name;
  }
}

TEST_F(QuickDraw, PatternsFollowLocalCoordinates) {
  Pattern grey;
  Rect r = R(0, 0, 8, 8);
  FillRect(&r, GetQDGlobalsGray(&grey));
  // 0xaa, 0x55 rows: a checkerboard with black at (0, 0).
  EXPECT_EQ(Pixel(0, 0), 0u);
  // The top bit of a pattern byte is the leftmost pixel: 0xaa starts 1, 0 and gives black then
  // white, and 0x55 on the next row starts 0, 1.
  EXPECT_EQ(Pixel(1, 0), 0xffffffu);
  EXPECT_EQ(Pixel(0, 1), 0xffffffu);
  EXPECT_EQ(Pixel(1, 1), 0u);
  // EraseRect paints the background colour.
  RGBColor back = Rgb(9, 9, 90);
  RGBBackColor(&back);
  EraseRect(&r);
  EXPECT_EQ(Pixel(0, 0), 0x09095au);
}

TEST_F(QuickDraw, PolygonsFillTheirInsideAndFrameTheirEdges) {
  // Until ClosePoly the lines are only collected. The last LineTo goes back to the start so that
  // the framed outline is closed.
  PolyHandle poly = OpenPoly();
  MoveTo(10, 5);
  LineTo(40, 5);
  LineTo(25, 35);
  LineTo(10, 5);
  ClosePoly();
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ((**poly).polyBBox.left, 10);
  EXPECT_EQ((**poly).polyBBox.right, 40);
  EXPECT_EQ((**poly).polyBBox.bottom, 35);
  EXPECT_EQ(Pixel(25, 10), 0xffffffu);  // nothing drawn while recording
  RGBColor c = Rgb(0, 0, 200);
  RGBForeColor(&c);
  PaintPoly(poly);
  EXPECT_EQ(Pixel(25, 10), 0x0000c8u);
  // Inside the bounding box but outside the triangle: on row 30 the left edge has already moved in
  // to about x 22.
  EXPECT_EQ(Pixel(11, 30), 0xffffffu);
  ErasePoly(poly);
  EXPECT_EQ(Pixel(25, 10), 0xffffffu);
  OffsetPoly(poly, 5, 0);
  FramePoly(poly);
  // The move by 5 puts the top edge at x 15 to 45 on row 5. The next check shows that framing
  // leaves the inside white.
  EXPECT_EQ(Pixel(30, 5), 0x0000c8u);
  EXPECT_EQ(Pixel(30, 15), 0xffffffu);
  KillPoly(poly);
}

TEST_F(QuickDraw, ClipRegionsLimitDrawing) {
  RgnHandle a = NewRgn(), b = NewRgn(), both = NewRgn();
  SetRectRgn(a, 0, 0, 20, 20);
  SetRectRgn(b, 30, 0, 50, 20);
  UnionRgn(a, b, both);
  Rect bounds;
  GetRegionBounds(both, &bounds);
  EXPECT_EQ(bounds.left, 0);
  // The bounds span the gap between the two squares, so only the point tests below can show that
  // columns 20 to 29 are left out.
  EXPECT_EQ(bounds.right, 50);
  // Point takes the vertical value first: this is row 5, column 35.
  EXPECT_TRUE(PtInRgn(Point{5, 35}, both));
  EXPECT_FALSE(PtInRgn(Point{5, 25}, both));
  SetClip(both);
  Rect all = R(0, 0, 60, 40);
  PaintRect(&all);
  EXPECT_EQ(Pixel(10, 10), 0u);
  EXPECT_EQ(Pixel(25, 10), 0xffffffu);
  EXPECT_EQ(Pixel(40, 10), 0u);
  EXPECT_EQ(Pixel(10, 30), 0xffffffu);
  ClipRect(&all);
  InsetRgn(a, 5, 5);
  // An inset of 5 turns 0 to 20 into 5 to 15 on both axes.
  GetRegionBounds(a, &bounds);
  EXPECT_EQ(bounds.left, 5);
  EXPECT_EQ(bounds.bottom, 15);
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(both);
}

TEST_F(QuickDraw, RegionsRecordFramedShapes) {
  RgnHandle rgn = NewRgn();
  // Until CloseRgn the framed shapes are gathered as outlines. CloseRgn stores the result in a
  // region that must already exist.
  OpenRgn();
  Rect r1 = R(0, 0, 10, 10), r2 = R(5, 5, 15, 15);
  FrameRect(&r1);
  FrameRect(&r2);
  CloseRgn(rgn);
  EXPECT_EQ(Pixel(1, 1), 0xffffffu);  // recording draws nothing
  // Overlapping outlines cancel: the shared square is outside the region.
  EXPECT_TRUE(PtInRgn(Point{2, 2}, rgn));
  EXPECT_FALSE(PtInRgn(Point{7, 7}, rgn));
  EXPECT_TRUE(PtInRgn(Point{12, 12}, rgn));
  DisposeRgn(rgn);
}

TEST_F(QuickDraw, StandardColourTables) {
  // The grey values are 8-bit and are multiplied by 257 before they are compared with the table.
  struct Case {
    short id;
    int count;
    int firstGrey;
    int lastGrey;
  };
  // Ids 33, 34, 36 and 40 hold 2 to the power (id - 32) entries, so 36 has 16. Ids 1 and 8 hold 2
  // to the power id. Each table listed here starts at white and ends at black.
  for (Case c : {Case{33, 2, 255, 0}, Case{34, 4, 255, 0}, Case{36, 16, 255, 0}, Case{40, 256, 255, 0},
                 Case{8, 256, 255, 0}, Case{1, 2, 255, 0}}) {
    CTabHandle t = GetCTable(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    // ctSize holds the index of the last entry, one less than the count.
    EXPECT_EQ((**t).ctSize + 1, c.count) << c.id;
    EXPECT_EQ((**t).ctTable[0].rgb.red, c.firstGrey * 257) << c.id;
    EXPECT_EQ((**t).ctTable[c.count - 1].rgb.blue, c.lastGrey * 257) << c.id;
    DisposeCTab(t);
  }
  CTabHandle grey16 = GetCTable(36);
  // Sixteen greys are 65535 / 15 = 0x1111 apart, so the entry after white is 0xffff - 0x1111 =
  // 0xeeee.
  EXPECT_EQ((**grey16).ctTable[1].rgb.green, 0xeeee);
  DisposeCTab(grey16);
  EXPECT_EQ(GetCTable(999), nullptr);
  // A program table from its resource file.
  hostui::UseTestResources("draw");
  CTabHandle own = GetCTable(200);
  ASSERT_NE(own, nullptr);
  // A ctSize of 3 means four entries.
  EXPECT_EQ((**own).ctSize, 3);
  EXPECT_EQ((**own).ctTable[1].rgb.green, 65535);
  EXPECT_EQ((**own).ctTable[1].rgb.red, 0);
  DisposeCTab(own);
}

// Off-screen worlds: the layout the sprite and page code write into directly.
TEST_F(QuickDraw, OneBitWorldRowLayout) {
  GWorldPtr world = nullptr;
  Rect bounds = R(0, 0, 37, 5);
  ASSERT_EQ(NewGWorld(&world, 1, &bounds, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  ASSERT_TRUE(LockPixels(pm));
  EXPECT_EQ(GetPixDepth(pm), 1);
  EXPECT_EQ(GetPixRowBytes(pm), 8);  // 37 bits round up to two 32-bit words
  // The top bit of rowBytes marks a PixMap as opposed to a plain BitMap, so it has to be masked
  // off before the field is used as a length.
  EXPECT_EQ((**pm).rowBytes & 0x3FFF, 8);
  EXPECT_NE((**pm).rowBytes & 0x8000, 0);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  EXPECT_EQ(base[0], 0);  // starts white
  CGrafPtr savedPort;
  GDHandle savedDevice;
  // The current port and device are kept so that both can be put back before the world is
  // disposed.
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  Rect dot = R(9, 2, 10, 3);
  PaintRect(&dot);
  // Row 2 starts at byte 2 * 8. Pixel 9 is bit 1 of the next byte, counted from the left: 0x80 >>
  // 1 = 0x40.
  EXPECT_EQ(base[2 * 8 + 1], 0x40);  // pixel 9 is the second bit of byte 1, black is 1
  base[3 * 8 + 4] = 0x80;            // pixel 32 of row 3
  RGBColor c;
  // The byte was stored without any QuickDraw call, so this shows that reads see the program's own
  // writes.
  GetCPixel(32, 3, &c);
  EXPECT_EQ(c.red, 0);
  GetCPixel(33, 3, &c);
  EXPECT_EQ(c.red, 0xffff);
  SetGWorld(savedPort, savedDevice);
  UnlockPixels(pm);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, EightBitWorldWithATableTakesNearestIndices) {
  GWorldPtr world = nullptr;
  Rect bounds = R(0, 0, 10, 4);
  CTabHandle greys = GetCTable(40);
  ASSERT_EQ(NewGWorld(&world, 8, &bounds, greys, nullptr, 0), noErr);
  DisposeCTab(greys);  // the world keeps its own copy
  PixMapHandle pm = GetGWorldPixMap(world);
  // Ten one-byte pixels are padded to the next multiple of 4, so row 1 starts at byte 12.
  EXPECT_EQ(GetPixRowBytes(pm), 12);
  ASSERT_NE((**pm).pmTable, nullptr);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  SetGWorld(world, nullptr);
  RGBColor grey = Rgb(127, 127, 127);
  RGBForeColor(&grey);
  Rect r = R(1, 1, 3, 2);
  PaintRect(&r);
  EXPECT_EQ(base[12 + 1], 128);  // 256-grey table: index i is grey 255 - i
  EXPECT_EQ(base[12 + 3], 0);
  // The lookup goes by the current world's table, so it has to come before the switch back to the
  // window port.
  EXPECT_EQ(Color2Index(&grey), 128);
  base[2 * 12 + 9] = 255;
  RGBColor c;
  GetCPixel(9, 2, &c);
  // Index 255 is the black end of the table, and column 9 is the last visible one before the
  // padding.
  EXPECT_EQ(c.red, 0);
  // The window image of an 8-bit world shows the table's colours.
  QImage img = host::PortImage(world);
  EXPECT_EQ(img.pixel(1, 1) & 0xffffff, 0x7f7f7fu);
  SetPort(port_);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, FourBitWorldsPackTwoPixelsAByte) {
  GWorldPtr world = nullptr;
  Rect bounds = R(0, 0, 9, 2);
  CTabHandle greys = GetCTable(36);
  ASSERT_EQ(NewGWorld(&world, 4, &bounds, greys, nullptr, 0), noErr);
  DisposeCTab(greys);
  PixMapHandle pm = GetGWorldPixMap(world);
  // Nine pixels of 4 bits need 36 bits, or 5 bytes, padded to 8.
  EXPECT_EQ(GetPixRowBytes(pm), 8);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pm));
  SetGWorld(world, nullptr);
  Rect r = R(1, 0, 2, 1);
  PaintRect(&r);  // black, index 15
  // The left pixel of a pair sits in the high four bits: pixel 0 stays white as index 0 and pixel
  // 1 is 15.
  EXPECT_EQ(base[0], 0x0f);
  SetPort(port_);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, NewGWorldRefusesBadDepthsAndBounds) {
  // A non-null start value shows that a failed call clears the pointer. It must never be used as a
  // real world.
  GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
  // The second rectangle has left equal to right, so its width is 0.
  Rect bounds = R(0, 0, 10, 10), empty = R(5, 5, 5, 10);
  EXPECT_EQ(NewGWorld(&world, 3, &bounds, nullptr, nullptr, 0), cDepthErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(NewGWorld(&world, 8, &empty, nullptr, nullptr, 0), paramErr);
  ASSERT_EQ(NewGWorld(&world, 0, &bounds, nullptr, nullptr, 0), noErr);  // 0: 32 bits
  EXPECT_EQ(GetPixDepth(GetGWorldPixMap(world)), 32);
  // Ten pixels of 4 bytes need no padding.
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(world)), 40);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, WorldBoundsAreItsLocalCoordinates) {
  GWorldPtr world = nullptr;
  Rect bounds = R(100, 50, 110, 60);
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetGWorld(world, nullptr);
  Rect portRect;
  GetPortBounds(world, &portRect);
  EXPECT_EQ(portRect.left, 100);
  Rect dot = R(101, 52, 102, 53);
  PaintRect(&dot);
  uint32_t* base = reinterpret_cast<uint32_t*>(GetPixBaseAddr(GetGWorldPixMap(world)));
  // Local (101, 52) is column 1 of row 2 in memory, because the bounds start at (100, 50). The top
  // byte is not part of the colour and is masked off.
  EXPECT_EQ(base[2 * 10 + 1] & 0xffffff, 0u);
  SetPort(port_);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, CopyBitsModes) {
  // Source: a 32-bit world with a magenta background and a red square.
  GWorldPtr src = nullptr;
  Rect sb = R(0, 0, 8, 8);
  ASSERT_EQ(NewGWorld(&src, 32, &sb, nullptr, nullptr, 0), noErr);
  SetGWorld(src, nullptr);
  RGBColor magenta = Rgb(255, 0, 255), red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  RGBForeColor(&magenta);
  PaintRect(&sb);
  RGBForeColor(&red);
  Rect sq = R(2, 2, 6, 6);
  PaintRect(&sq);

  SetPort(port_);
  // A blue field makes destination pixels that a copy left alone easy to tell from magenta and
  // red.
  RGBForeColor(&blue);
  Rect dstArea = R(0, 0, 60, 40);
  PaintRect(&dstArea);
  // CopyBits can colour its result with the foreground and background, so black is put back before
  // the plain copies.
  ForeColor(blackColor);
  const BitMap* from = GetPortBitMapForCopyBits(src);
  const BitMap* to = GetPortBitMapForCopyBits(port_);

  Rect d1 = R(0, 0, 8, 8);
  CopyBits(from, to, &sb, &d1, srcCopy, nullptr);
  EXPECT_EQ(Pixel(0, 0), 0xff00ffu);
  EXPECT_EQ(Pixel(3, 3), 0xff0000u);

  // Transparent: pixels of the background colour are left alone.
  RGBBackColor(&magenta);
  Rect d2 = R(10, 0, 18, 8);
  CopyBits(from, to, &sb, &d2, transparent, nullptr);
  // The source corner is magenta, the current background, so blue stays. The red square is copied
  // as usual.
  EXPECT_EQ(Pixel(10, 0), 0x0000ffu);
  EXPECT_EQ(Pixel(13, 3), 0xff0000u);
  RGBColor white = Rgb(255, 255, 255);
  // White is the neutral background for the copies that follow.
  RGBBackColor(&white);

  // Scaled twice as large.
  Rect d3 = R(20, 0, 36, 16);
  CopyBits(from, to, &sb, &d3, srcCopy, nullptr);
  // At twice the size source pixel 1 lands on 22 and 23 and pixel 2 on 24 and 25, so the border
  // between magenta and red lies exactly between these two checks.
  EXPECT_EQ(Pixel(23, 3), 0xff00ffu);
  EXPECT_EQ(Pixel(24, 4), 0xff0000u);
  EXPECT_EQ(Pixel(35, 15), 0xff00ffu);

  // A mask region limits the copy.
  RgnHandle mask = NewRgn();
  // The mask is in destination coordinates and lets through only the left 4 of the 8 columns.
  SetRectRgn(mask, 40, 0, 44, 8);
  Rect d4 = R(40, 0, 48, 8);
  CopyBits(from, to, &sb, &d4, srcCopy, mask);
  EXPECT_EQ(Pixel(43, 3), 0xff0000u);
  // The source pixel here is red, so blue shows that the mask stopped it.
  EXPECT_EQ(Pixel(44, 3), 0x0000ffu);
  DisposeRgn(mask);

  // srcXor inverts where the source is not white; twice restores.
  std::vector<QRgb> before = Snapshot(port_);
  Rect d5 = R(0, 20, 8, 28);
  CopyBits(from, to, &sb, &d5, srcXor, nullptr);
  // Blue 0x0000ff inverted is 0xffff00. XOR with the bits of magenta itself would have given
  // 0xff0000.
  EXPECT_EQ(Pixel(0, 20), 0xffff00u);
  CopyBits(from, to, &sb, &d5, srcXor, nullptr);
  EXPECT_EQ(Snapshot(port_), before);
  DisposeGWorld(src);
}

TEST_F(QuickDraw, CopyBitsFromOneBitColoursWithForeAndBack) {
  GWorldPtr bits = nullptr;
  Rect b = R(0, 0, 8, 1);
  ASSERT_EQ(NewGWorld(&bits, 1, &b, nullptr, nullptr, 0), noErr);
  // The first four pixels are set and the last four clear.
  reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(bits)))[0] = 0xf0;
  RGBColor fore = Rgb(10, 20, 30), back = Rgb(200, 210, 220);
  // The colours go to port_, which is still current: the source world was filled through its
  // address and never made current.
  RGBForeColor(&fore);
  RGBBackColor(&back);
  Rect d = R(0, 0, 8, 1);
  CopyBits(GetPortBitMapForCopyBits(bits), GetPortBitMapForCopyBits(port_), &b, &d, srcCopy, nullptr);
  EXPECT_EQ(Pixel(0, 0), 0x0a141eu);
  EXPECT_EQ(Pixel(7, 0), 0xc8d2dcu);
  // srcOr leaves the clear bits' pixels alone.
  Rect d2 = R(0, 5, 8, 6);
  CopyBits(GetPortBitMapForCopyBits(bits), GetPortBitMapForCopyBits(port_), &b, &d2, srcOr, nullptr);
  EXPECT_EQ(Pixel(0, 5), 0x0a141eu);
  // The pixel stays white and does not take the background colour, as it did with srcCopy.
  EXPECT_EQ(Pixel(7, 5), 0xffffffu);
  DisposeGWorld(bits);
}

TEST_F(QuickDraw, CopyBitsFromPlainMemoryAndBetweenIndexedWorlds) {
  // A plain 1-bit BitMap over the caller's bytes.
  uint8_t rows[2][4] = {{0x80, 0, 0, 0}, {0x01, 0, 0, 0}};
  BitMap bm{reinterpret_cast<Ptr>(rows), 4, R(0, 0, 8, 2)};
  GWorldPtr eight = nullptr;
  Rect b = R(0, 0, 8, 2);
  CTabHandle greys = GetCTable(40);
  ASSERT_EQ(NewGWorld(&eight, 8, &b, greys, nullptr, 0), noErr);
  DisposeCTab(greys);
  CopyBits(&bm, GetPortBitMapForCopyBits(eight), &b, &b, srcCopy, nullptr);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(eight)));
  EXPECT_EQ(base[0], 255);  // black
  EXPECT_EQ(base[1], 0);    // white
  // Eight one-byte pixels fill a row exactly, so row 1 starts at byte 8.
  EXPECT_EQ(base[8 + 7], 255);
  // Rows too narrow for the bounds are refused rather than read past the caller's bytes.
  uint8_t narrowRows[2][1] = {{0xff}, {0xff}};
  BitMap narrow{reinterpret_cast<Ptr>(narrowRows), 1, R(0, 0, 8, 2)};
  // One byte holds 8 pixels, so a width of 9 needs a second byte that these rows do not have.
  narrow.bounds.right = 9;
  Rect nine = R(0, 0, 9, 2);
  CopyBits(&narrow, GetPortBitMapForCopyBits(eight), &nine, &b, srcCopy, nullptr);
  // All source bits are set, so a copy that went ahead would have turned this pixel black, index
  // 255.
  EXPECT_EQ(base[1], 0);
  // Indices copy unchanged between worlds with the same table, even where colours repeat.
  base[2] = 77;
  GWorldPtr other = nullptr;
  // Loaded again, because the first handle has already been disposed.
  CTabHandle same = GetCTable(40);
  ASSERT_EQ(NewGWorld(&other, 8, &b, same, nullptr, 0), noErr);
  DisposeCTab(same);
  CopyBits(GetPortBitMapForCopyBits(eight), GetPortBitMapForCopyBits(other), &b, &b, srcCopy, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(other)))[2], 77);
  DisposeGWorld(eight);
  DisposeGWorld(other);
}

TEST_F(QuickDraw, CopyMaskCopiesWhereTheMaskIsBlack) {
  GWorldPtr src = nullptr, mask = nullptr;
  Rect b = R(0, 0, 4, 1);
  ASSERT_EQ(NewGWorld(&src, 32, &b, nullptr, nullptr, 0), noErr);
  ASSERT_EQ(NewGWorld(&mask, 1, &b, nullptr, nullptr, 0), noErr);
  SetGWorld(src, nullptr);
  RGBColor green = Rgb(0, 255, 0);
  RGBForeColor(&green);
  PaintRect(&b);
  // The mask is written through its address, so it never has to become the current port.
  reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(mask)))[0] = 0xa0;  // pixels 0 and 2
  SetPort(port_);
  CopyMask(GetPortBitMapForCopyBits(src), GetPortBitMapForCopyBits(mask), GetPortBitMapForCopyBits(port_), &b, &b,
           &b);
  EXPECT_EQ(Pixel(0, 0), 0x00ff00u);
  EXPECT_EQ(Pixel(1, 0), 0xffffffu);
  EXPECT_EQ(Pixel(2, 0), 0x00ff00u);
  EXPECT_EQ(Pixel(3, 0), 0xffffffu);
  DisposeGWorld(src);
  DisposeGWorld(mask);
}

TEST_F(QuickDraw, ScrollRectMovesPixelsAndReportsTheUncoveredArea) {
  Rect dot = R(5, 5, 6, 6);
  PaintRect(&dot);
  RgnHandle update = NewRgn();
  Rect area = R(0, 0, 30, 20);
  // The contents move 3 right and 4 down, which takes the dot from (5, 5) to (8, 9). The top 4
  // rows and the left 3 columns are uncovered.
  ScrollRect(&area, 3, 4, update);
  EXPECT_EQ(Pixel(5, 5), 0xffffffu);
  EXPECT_EQ(Pixel(8, 9), 0u);
  Rect bounds;
  GetRegionBounds(update, &bounds);
  // An L-shaped area has the whole rectangle as its bounds, so the point tests below are needed to
  // tell it from a full one.
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.right, 30);
  EXPECT_TRUE(PtInRgn(Point{2, 20}, update));   // top strip
  EXPECT_TRUE(PtInRgn(Point{10, 1}, update));   // left strip
  EXPECT_FALSE(PtInRgn(Point{10, 10}, update));
  // Column 31 is beyond the scrolled area.
  EXPECT_EQ(Pixel(31, 0), 0xffffffu);
  DisposeRgn(update);
}

TEST_F(QuickDraw, DrawingTellsTheWindowWhatChanged) {
  std::vector<QRect> changes;
  host::SetPortChangedCallback(port_, [&](const QRect& r) { changes.push_back(r); });
  Rect r = R(3, 4, 10, 12);
  PaintRect(&r);
  ASSERT_FALSE(changes.empty());
  // QRect takes width and height: 10 - 3 = 7 and 12 - 4 = 8. The reported area may be larger than
  // what was drawn.
  EXPECT_TRUE(changes.back().contains(QRect(3, 4, 7, 8)));
  // The callback holds a reference to the local vector, so it is removed before the test returns.
  host::SetPortChangedCallback(port_, nullptr);
}

// The reading task draws into worlds and, under the drawing mutex, into windows: the window
// hears of the change on the main thread.
TEST_F(QuickDraw, DrawingFromAnotherThreadNotifiesOnTheMainThread) {
  bool onMain = false;
  int notices = 0;
  host::SetPortChangedCallback(port_, [&](const QRect&) {
    ++notices;
    // Compared with the application's own thread, so a notice sent directly from the worker would
    // leave this false.
    onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  GWorldPtr world = nullptr;
  std::thread worker([&] {
    Rect b = R(0, 0, 40, 20);
    // Returning leaves no world behind, and the check after the join reports that on the test's
    // own thread.
    if (NewGWorld(&world, 8, &b, nullptr, nullptr, 0) != noErr) return;
    SetGWorld(world, nullptr);
    MoveTo(2, 15);
    DrawText("Ab", 0, 2);
    // Placed at the top right, so that byte 35 of row 0, read below, belongs to this rectangle and
    // not to the text.
    Rect r = R(30, 0, 40, 5);
    PaintRect(&r);
    SetPort(port_);
    Rect w = R(0, 0, 4, 4);
    PaintRect(&w);
  });
  // Joining first means that the counter, the world and the port are read with the drawing
  // finished.
  worker.join();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(notices, 0);  // not yet: the notice waits for the main thread
  // Runs the waiting notice on this thread. Without it the callback would not be called in this
  // test.
  QCoreApplication::processEvents();
  EXPECT_GE(notices, 1);
  EXPECT_TRUE(onMain);
  // The pixels themselves did not wait; only the notice was put off.
  EXPECT_EQ(Pixel(1, 1), 0u);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(world)));
  EXPECT_EQ(base[35], 255);  // black in the default 8-bit table
  DisposeGWorld(world);
  host::SetPortChangedCallback(port_, nullptr);
}

TEST_F(QuickDraw, ResizeKeepsTheTopLeftPixels) {
  Rect r = R(0, 0, 5, 5);
  PaintRect(&r);
  // Both sides grow, so old pixels must stay at the same coordinates and the new area must come up
  // white.
  host::ResizePort(port_, 100, 80);
  EXPECT_EQ(host::PortImage(port_).width(), 100);
  EXPECT_EQ(Pixel(4, 4), 0u);
  EXPECT_EQ(Pixel(90, 70), 0xffffffu);
  Rect bounds;
  GetPortBounds(port_, &bounds);
  EXPECT_EQ(bounds.right, 100);
  EXPECT_EQ(bounds.bottom, 80);
}

TEST_F(QuickDraw, TextIsMeasuredConsistentlyAndDrawn) {
  TextFont(systemFont);
  TextSize(12);
  const char* text = "Kantelo";
  // The arguments after the text are the first byte and the number of bytes, so the same string
  // can be measured in part.
  short w = TextWidth(text, 0, 7);
  EXPECT_GT(w, 20);
  EXPECT_EQ(TextWidth(text, 0, 7), w);
  // A Pascal string: the first byte is the length, 7, and the text follows.
  unsigned char pascal[] = "\x07Kantelo";
  EXPECT_EQ(StringWidth(pascal), w);
  EXPECT_LT(TextWidth(text, 0, 3), w);
  TextSize(24);
  EXPECT_GT(TextWidth(text, 0, 7), w);
  TextSize(12);
  TextFace(bold);
  // Bold may be just as wide in some fonts, so equal widths are allowed.
  EXPECT_GE(TextWidth(text, 0, 7), w);
  TextFace(normal);
  FontInfo info;
  GetFontInfo(&info);
  EXPECT_GT(info.ascent, 5);
  EXPECT_GT(info.descent, 0);

  MoveTo(2, 20);
  DrawString(pascal);
  Point pen;
  GetPen(&pen);
  // Drawing moves the pen by exactly the measured width, which lets callers place the next piece
  // of text.
  EXPECT_EQ(pen.h, 2 + w);
  int ink = 0;
  // Ascent and descent are counted from the baseline at row 20 and enclose the drawn letters.
  for (int y = 20 - info.ascent; y < 20 + info.descent; ++y)
    for (int x = 2; x < 2 + w; ++x) ink += Pixel(x, y) != 0xffffffu;
  EXPECT_GT(ink, 20);
  // Mac Roman bytes above 127 are converted (0x8A is a-diaeresis).
  const char umlaut[] = "\x8a";
  EXPECT_GT(TextWidth(umlaut, 0, 1), 0);
}

TEST_F(QuickDraw, TextOnAnIndexedWorldKeepsTableColours) {
  GWorldPtr world = nullptr;
  Rect b = R(0, 0, 80, 20);
  CTabHandle greys = GetCTable(40);
  ASSERT_EQ(NewGWorld(&world, 8, &b, greys, nullptr, 0), noErr);
  DisposeCTab(greys);
  SetGWorld(world, nullptr);
  TextSize(14);
  MoveTo(1, 15);
  DrawText("Wm", 0, 2);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(world)));
  long rb = GetPixRowBytes(GetGWorldPixMap(world));
  int black = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 80; ++x) {
      uint8_t v = base[y * rb + x];
      // Smoothed letters would leave grey indices between these two, so each byte is checked.
      EXPECT_TRUE(v == 0 || v == 255) << int(v);
      black += v == 255;
    }
  EXPECT_GT(black, 10);
  SetPort(port_);
  DisposeGWorld(world);
}

TEST_F(QuickDraw, FontNumbersForMacNames) {
  // A start value that neither found fonts nor the unknown name below should leave in place.
  short n = -5;
  // The first byte is the length. A hex escape takes in all hex digits after it, so a name
  // starting with A to F or with a digit would have to be split from its length byte.
  GetFNum(reinterpret_cast<ConstStr255Param>("\x06Geneva"), &n);
  EXPECT_EQ(n, kFontIDGeneva);
  GetFNum(reinterpret_cast<ConstStr255Param>("\x05Times"), &n);
  EXPECT_EQ(n, kFontIDTimes);
  FMFontFamily lucida = FMGetFontFamilyFromName(reinterpret_cast<ConstStr255Param>("\x0dLucida Grande"));
  EXPECT_GE(lucida, 1024);
  // A second lookup must give the same number, so that it can be kept and turned back into the
  // name.
  EXPECT_EQ(FMGetFontFamilyFromName(reinterpret_cast<ConstStr255Param>("\x0dLucida Grande")), lucida);
  Str255 name;
  GetFontName(lucida, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Lucida Grande");
  EXPECT_EQ(FMGetFontFamilyFromName(reinterpret_cast<ConstStr255Param>("\x0bNoSuchFontX")), -1);
  // The two lookups report an unknown name differently: -1 above, but 0 here.
  GetFNum(reinterpret_cast<ConstStr255Param>("\x0bNoSuchFontX"), &n);
  EXPECT_EQ(n, 0);
}

TEST_F(QuickDraw, TextBoxMeasuresAndShrinks) {
  const char16_t text[] = u"Score";
  TextSize(12);
  // The box is far larger than the text, so the size that comes back is that of the text and not
  // of the box.
  Rect box = R(0, 0, 16384, 16384);
  TXNTextBoxOptionsData options{kTXNDontDrawTextMask | kTXNDontWrapTextMask, 0, 0, 0, nullptr};
  ASSERT_EQ(TXNDrawUnicodeTextBox(reinterpret_cast<const UniChar*>(text), 5, &box, nullptr, &options), noErr);
  EXPECT_EQ(box.right - box.left, host::UnicodeTextWidth(reinterpret_cast<const UniChar*>(text), 5));
  EXPECT_GT(box.bottom, 8);
  EXPECT_LT(box.bottom, 40);
  for (QRgb p : Snapshot(port_)) EXPECT_EQ(p, 0xffffffu);  // measuring draws nothing
  // Without the flag against drawing, the same call paints the text as well as shrinking the box.
  options.optionTags = kTXNDontWrapTextMask;
  Rect drawn = R(5, 5, 16384, 16384);
  TXNDrawUnicodeTextBox(reinterpret_cast<const UniChar*>(text), 5, &drawn, nullptr, &options);
  int ink = 0;
  // The loops rely on the box having been shrunk. At 16384 they would run far outside the 60 by 40
  // port.
  for (int y = 5; y < drawn.bottom; ++y)
    for (int x = 5; x < drawn.right; ++x) ink += Pixel(x, y) != 0xffffffu;
  EXPECT_GT(ink, 10);
}

TEST_F(QuickDraw, ThemeTextIsMeasuredAndClippedToItsBox) {
  const UniChar units[] = {'O', 'p', 'e', 'n'};
  CFStringRef text = CFStringCreateWithCharacters(nullptr, units, 4);
  Point size{0, 0};
  SInt16 baseline = 0;
  ASSERT_EQ(GetThemeTextDimensions(text, kThemeSmallSystemFont, kThemeStateActive, false, &size, &baseline), noErr);
  EXPECT_GT(size.h, 10);
  EXPECT_GT(size.v, 8);
  // The baseline is counted from the bottom of the text, so upwards is negative.
  EXPECT_LT(baseline, 0);
  Point bigger{0, 0};
  // The baseline result is optional, and null leaves it out.
  GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &bigger, nullptr);
  EXPECT_GT(bigger.h, size.h);
  Rect box = R(5, 5, 15, 30);  // narrower than the text
  DrawThemeTextBox(text, kThemeSmallSystemFont, kThemeStateActive, false, &box, teFlushLeft, nullptr);
  int inside = 0;
  for (int y = 5; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      bool ink = Pixel(x, y) != 0xffffffu;
      // The box covers columns 5 to 14, so ink in any other column means that the text was not
      // clipped.
      if (x >= 15 || x < 5) {
        EXPECT_FALSE(ink) << x << "," << y;
      }
      inside += ink;
    }
  EXPECT_GT(inside, 5);
  CFRelease(text);
}

TEST_F(QuickDraw, SwappingPortsReportsThePreviousOne) {
  GrafPtr other = host::NewWindowPort(5, 5);
  CGrafPtr old = nullptr;
  EXPECT_TRUE(QDSwapPort(other, &old));
  EXPECT_EQ(old, port_);
  EXPECT_EQ(GetQDGlobalsThePort(), other);
  // The port is already current, so nothing changes and the call returns false.
  EXPECT_FALSE(QDSwapPort(other, &old));
  // The first port becomes current again before the other is disposed, so the current port never
  // points at a disposed one. The old port is not wanted here, so null is passed.
  QDSwapPort(port_, nullptr);
  host::DisposePort(other);
  EXPECT_EQ(GetQDGlobalsThePort(), port_);
}

TEST_F(QuickDraw, PicturesIconsAndCursorsFromResourceFiles) {
  hostui::UseTestResources("draw");
  PicHandle pic = GetPicture(128);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(GetPicture(128), pic);  // loaded once
  EXPECT_EQ((**pic).picFrame.right, 4);
  EXPECT_EQ((**pic).picFrame.bottom, 3);
  // The same size as the 4 by 3 picture, so port pixel (10 + x, 10 + y) shows picture pixel (x,
  // y).
  Rect at = R(10, 10, 14, 13);
  DrawPicture(pic, &at);
  EXPECT_EQ(Pixel(10, 10), 0xff0000u);
  EXPECT_EQ(Pixel(11, 11), 0x00ff00u);
  EXPECT_EQ(Pixel(13, 10), 0xff00ffu);
  EXPECT_EQ(Pixel(12, 12), 0u);
  Rect big = R(20, 0, 28, 6);  // twice the size
  DrawPicture(pic, &big);
  EXPECT_EQ(Pixel(21, 1), 0xff0000u);
  // Column 22 is 2 from the left edge, which at twice the size is picture column 1.
  EXPECT_EQ(Pixel(22, 1), 0x00ff00u);
  ReleaseResource(reinterpret_cast<Handle>(pic));
  EXPECT_EQ(GetPicture(9999), nullptr);

  CIconHandle icon = GetCIcon(300);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ((**icon).iconBounds.right, 16);
  Rect ir = R(30, 10, 46, 26);
  PlotCIcon(&ir, icon);
  EXPECT_EQ(Pixel(30, 10), 0xffffffu);  // transparent border
  // Pixel (8, 8) of the icon, near its middle.
  EXPECT_EQ(Pixel(38, 18), 0x0a141eu);
  DisposeCIcon(icon);

  CCrsrHandle cursor = GetCCursor(130);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ((**cursor).crsrHotSpot.h, 7);
  EXPECT_EQ((**cursor).crsrHotSpot.v, 7);
  SetCCursor(cursor);
  // Sets the standard arrow again, so the cursor is no longer in use when it is disposed.
  InitCursor();
  DisposeCCursor(cursor);
}

// The program's own drawing resources: the colour tables, cursors, toolbar icons, button frame
// strips and start-up pictures it loads by number.
TEST_F(QuickDraw, ProgramResourcesLoad) {
  hostui::UseProgramResources();
  for (short id : {128, 129}) {
    CTabHandle t = GetCTable(id);
    ASSERT_NE(t, nullptr) << id;
    // The last index is 255, so each table has 256 entries.
    EXPECT_EQ((**t).ctSize, 255) << id;
    DisposeCTab(t);
  }
  for (short id : {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144}) {
    CCrsrHandle c = GetCCursor(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ((**c).width, 16);
    DisposeCCursor(c);
  }
  for (short id : {153, 154, 353, 147, 156, 160, 157, 158, 356, 148, 149, 150, 161, 155, 413, 1247, 1248, 357,
                   358, 359, 146, 159, 424, 425, 2100, 3003, 752, 1217, 753, 754, 1257, 1196, 165, 166, 167}) {
    CIconHandle icon = GetCIcon(id);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ((**icon).iconBounds.right, 16) << id;
    DisposeCIcon(icon);
  }
  // Button frame strips (plain, inset, both styles) and their masks: caps 2 wide, the rest 1, all 22 high.
  for (int base : {196, 201, 251, 256, 206, 211}) {
    // Each base starts a run of five ids: 196 stands for 196 to 200. The first two in a run are
    // the caps.
    for (int i = 0; i < 5; ++i) {
      PicHandle pic = GetPicture(short(base + i));
      ASSERT_NE(pic, nullptr) << base + i;
      EXPECT_EQ((**pic).picFrame.right, i < 2 ? 2 : 1) << base + i;
      EXPECT_EQ((**pic).picFrame.bottom, 22) << base + i;
      ReleaseResource(reinterpret_cast<Handle>(pic));
    }
  }
  for (short id : {128, 158}) {
    PicHandle pic = GetPicture(id);
    ASSERT_NE(pic, nullptr) << id;
    EXPECT_GT((**pic).picFrame.right, 100);
    ReleaseResource(reinterpret_cast<Handle>(pic));
  }
}

TEST_F(QuickDraw, PicturesFromPortsAndFiles) {
  RGBColor c = Rgb(1, 100, 200);
  RGBForeColor(&c);
  Rect r = R(0, 0, 6, 4);
  PaintRect(&r);
  PicHandle pic = host::PictureFromPort(port_, &r);
  ASSERT_NE(pic, nullptr);
  std::filesystem::path file = testenv::MakeTempFolder("pict") / "p.png";
  ASSERT_TRUE(host::WritePictureFile(pic, file.string().c_str()));
  // The first picture is gone before the file is read, so the pixels checked below can only come
  // from the file.
  KillPicture(pic);
  PicHandle back = host::ReadPictureFile(file.string().c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ((**back).picFrame.right, 6);
  Rect at = R(40, 30, 46, 34);
  DrawPicture(back, &at);
  // The last pixel of the 6 by 4 picture. PNG loses nothing, so the colour must match exactly: 1,
  // 100, 200 is 0x0164c8.
  EXPECT_EQ(Pixel(45, 33), 0x0164c8u);
  KillPicture(back);
  EXPECT_EQ(host::ReadPictureFile("/no/such/file.png"), nullptr);
}

TEST_F(QuickDraw, ThemeFramesAndSeparators) {
  RGBColor white = Rgb(255, 255, 255);
  RGBBackColor(&white);
  Rect sep = R(5, 10, 50, 18);
  DrawThemeSeparator(&sep, kThemeStateActive);
  int marked = 0;
  // Counts marked pixels down one column, because the exact row of the line is left open.
  for (int y = 10; y < 18; ++y) marked += Pixel(20, y) != 0xffffffu;
  EXPECT_GE(marked, 1);
  EXPECT_EQ(Pixel(20, 10), 0xffffffu);  // an etched line in the middle, not a filled box

  Rect edit = R(10, 25, 40, 35);
  DrawThemeEditTextFrame(&edit, kThemeStateActive);
  EXPECT_NE(Pixel(9, 30), 0xffffffu);   // just outside the rectangle
  EXPECT_EQ(Pixel(10, 30), 0xffffffu);  // the inside is left to the control
  // Taken with the frame but before the focus ring, as the state to come back to.
  std::vector<QRgb> framed = Snapshot(port_);
  DrawThemeFocusRect(&edit, true);
  // The ring reaches one pixel further out than the frame checked at column 9.
  EXPECT_NE(Pixel(8, 30), 0xffffffu);
  DrawThemeFocusRect(&edit, false);
  // Erasing the ring may take the frame with it, so the frame is drawn again before the
  // comparison.
  DrawThemeEditTextFrame(&edit, kThemeStateActive);
  EXPECT_EQ(Snapshot(port_), framed);  // erasing the ring and redrawing the frame

  ThemeDrawingState state;
  GetThemeDrawingState(&state);
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
  RGBColor bg;
  GetBackColor(&bg);
  EXPECT_NE(bg.red, 0);
  // Passing true also disposes the saved state, so it must not be used again after this call.
  SetThemeDrawingState(state, true);
  GetBackColor(&bg);
  // White was set at the start of the test, so this is the background that was saved.
  EXPECT_EQ(bg.red, 0xffff);

  Rect header = R(0, 0, 60, 20);
  DrawThemeWindowHeader(&header, kThemeStateActive);
  EXPECT_NE(Pixel(30, 19), Pixel(30, 10));  // a line along the bottom
}

}  // namespace
