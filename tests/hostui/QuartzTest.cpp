// Quartz contexts on ports and bitmaps: user space with y upward, fills and strokes, caps and
// dashes, even-odd and winding fills, clipping, saved states, axial shadings from evaluation
// functions, images, text, and the write-back into indexed off-screen worlds.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/app/HostApp.h"
#include "host/quartz/Quartz.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "HostUiTestSupport.h"

namespace {

// Draws through Quartz calls and reads single pixels back to check where and in what colour the
// ink landed. Each test starts with a context open on a fresh 100 by 60 window port, with
// antialiasing off so that edges fall on whole pixels. Drawing counts y up from the bottom and
// pixel reads count down from the top, so the unit row starting at user y is read as port row 59 -
// y. Teardown ends the context only while the handle is non-null, so a test may end it early
// because QDEndCGContext clears the handle. Tests with other targets make and release their own.
class Quartz : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    port_ = host::NewWindowPort(100, 60);
    // A fatal failure here skips the test body but still runs TearDown, which then finds cg_ null.
    ASSERT_EQ(QDBeginCGContext(port_, &cg_), noErr);
    CGContextSetShouldAntialias(cg_, false);
  }
  void TearDown() override {
    // The context goes first because it draws into the port disposed on the next line.
    if (cg_) QDEndCGContext(port_, &cg_);
    host::DisposePort(port_);
  }
  // Port pixels are y-down; the context's user space starts y-up from the bottom-left corner.
  QRgb Pixel(int x, int y) { return hostui::PortPixel(port_, x, y); }
  GrafPtr port_ = nullptr;
  CGContextRef cg_ = nullptr;
};

TEST_F(Quartz, UserSpaceStartsAtTheBottomLeft) {
  CGContextSetRGBFillColor(cg_, 1, 0, 0, 1);
  CGContextFillRect(cg_, CGRectMake(0, 0, 10, 5));
  // Five units up from the bottom fill port rows 55 to 59, which leaves row 54 as the first white
  // one.
  EXPECT_EQ(Pixel(0, 59), 0xff0000u);
  EXPECT_EQ(Pixel(9, 55), 0xff0000u);
  EXPECT_EQ(Pixel(9, 54), 0xffffffu);
  EXPECT_EQ(Pixel(0, 0), 0xffffffu);
}

TEST_F(Quartz, FlippedContextDrawsInPortPixelsLikeQuickDraw) {
  CGContextSaveGState(cg_);
  // Translating before scaling maps user y to 60 - y. In the other order y would become -(y + 60),
  // and everything would land below the port.
  CGContextTranslateCTM(cg_, 0, 60);
  CGContextScaleCTM(cg_, 1, -1);
  CGContextSetRGBFillColor(cg_, 0, 0.5, 1, 1);
  CGContextFillRect(cg_, CGRectMake(10, 10, 20, 5));
  CGContextRestoreGState(cg_);
  // A component of 0.5 is 127.5 of 255 and is expected as 0x80.
  EXPECT_EQ(Pixel(10, 10), 0x0080ffu);
  EXPECT_EQ(Pixel(29, 14), 0x0080ffu);
  EXPECT_EQ(Pixel(30, 14), 0xffffffu);
  // The restored state has no flip and the fill colour is black again.
  CGContextFillRect(cg_, CGRectMake(10, 10, 20, 5));
  // Unflipped, the rectangle's lowest row is the one starting at y 10, which is port row 49.
  EXPECT_EQ(Pixel(10, 49), 0u);
  CGAffineTransform ctm = CGContextGetCTM(cg_);
  EXPECT_EQ(ctm.d, 1);
}

TEST_F(Quartz, StrokesFollowWidthCapsAndDashes) {
  CGContextSetRGBStrokeColor(cg_, 0, 0, 0, 1);
  CGContextSetLineWidth(cg_, 4);
  CGContextSetLineCap(cg_, kCGLineCapButt);
  CGContextMoveToPoint(cg_, 10, 50);
  CGContextAddLineToPoint(cg_, 30, 50);
  CGContextStrokePath(cg_);
  EXPECT_EQ(Pixel(20, 9), 0u);   // y 50 is pixel row 10; 4 wide covers rows 8..11
  EXPECT_EQ(Pixel(20, 11), 0u);
  EXPECT_EQ(Pixel(20, 12), 0xffffffu);
  EXPECT_EQ(Pixel(8, 10), 0xffffffu);  // butt: nothing before the start
  CGContextSetLineCap(cg_, kCGLineCapSquare);
  // Stroking used up the last path, so this move starts a new one, while the colour and the width
  // of 4 carry over.
  CGContextMoveToPoint(cg_, 10, 30);
  CGContextAddLineToPoint(cg_, 30, 30);
  CGContextStrokePath(cg_);
  EXPECT_EQ(Pixel(8, 30), 0u);  // square: half the width beyond the start

  const CGFloat dash[] = {5, 5};
  CGContextSetLineCap(cg_, kCGLineCapButt);
  CGContextSetLineWidth(cg_, 2);
  CGContextSetLineDash(cg_, 0, dash, 2);
  CGContextMoveToPoint(cg_, 40, 5);
  CGContextAddLineToPoint(cg_, 80, 5);
  CGContextStrokePath(cg_);
  // The pattern starts at x 40: ink to 45, gap to 50, ink to 55. A width of 2 around y 5 covers
  // port rows 54 and 55.
  EXPECT_EQ(Pixel(42, 54), 0u);         // first dash
  EXPECT_EQ(Pixel(47, 54), 0xffffffu);  // first gap
  EXPECT_EQ(Pixel(52, 54), 0u);
  CGContextSetLineDash(cg_, 0, nullptr, 0);
}

TEST_F(Quartz, EvenOddAndWindingFillsOfAStar) {
  // A five-pointed star drawn in one stroke: its centre is inside by winding, outside by even-odd.
  auto star = [&](CGFloat cx) {
    CGContextBeginPath(cg_);
    for (int i = 0; i < 5; ++i) {
      // Each step is 144 degrees, so the corners come at 90, 234, 18, 162 and 306 degrees. The
      // closed outline turns twice round the centre, which gives winding number 2: non-zero, but
      // even.
      double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
      CGFloat x = cx + 25 * std::cos(a), y = 30 + 25 * std::sin(a);
      if (i == 0) CGContextMoveToPoint(cg_, x, y);
      else CGContextAddLineToPoint(cg_, x, y);
    }
    // The loop adds only four lines between five corners; closing supplies the fifth.
    CGContextClosePath(cg_);
  };
  CGContextSetRGBFillColor(cg_, 0, 0, 0, 1);
  star(25);
  CGContextEOFillPath(cg_);
  star(75);
  CGContextFillPath(cg_);
  EXPECT_EQ(Pixel(25, 30), 0xffffffu);
  EXPECT_EQ(Pixel(75, 30), 0u);
  // Both kinds of fill use up the current path.
  EXPECT_TRUE(CGContextIsPathEmpty(cg_));
}

TEST_F(Quartz, ClippingAndSavedStates) {
  CGContextSaveGState(cg_);
  // A new clip is intersected with the current one, so restoring the saved state is what brings
  // back the full area.
  CGContextClipToRect(cg_, CGRectMake(0, 0, 50, 60));
  CGContextSetRGBFillColor(cg_, 0, 1, 0, 1);
  CGContextFillRect(cg_, CGRectMake(0, 0, 100, 60));
  CGContextRestoreGState(cg_);
  EXPECT_EQ(Pixel(49, 30), 0x00ff00u);
  EXPECT_EQ(Pixel(50, 30), 0xffffffu);
  CGContextFillRect(cg_, CGRectMake(90, 0, 10, 10));  // clip gone; colour back to black
  EXPECT_EQ(Pixel(95, 55), 0u);

  // A path clip.
  CGContextBeginPath(cg_);
  CGContextAddEllipseInRect(cg_, CGRectMake(60, 10, 30, 30));
  CGContextClip(cg_);
  CGContextSetRGBFillColor(cg_, 0, 0, 1, 1);
  CGContextFillRect(cg_, CGRectMake(60, 10, 30, 30));
  EXPECT_EQ(Pixel(75, 35), 0x0000ffu);
  // The circle has centre (75, 25) and radius 15. This pixel's middle is 13.5 away on both axes,
  // about 19 in all, so only the path clip can keep it white.
  EXPECT_EQ(Pixel(61, 21), 0xffffffu);  // corner outside the circle
}

TEST_F(Quartz, PortClipRegionLimitsTheContext) {
  // The context from SetUp was opened before the clip changed, so it is ended and a new one begun
  // afterwards.
  QDEndCGContext(port_, &cg_);
  SetPort(port_);
  // Rect fields run top, left, bottom, right: this one is 30 wide and the full 60 high.
  Rect left{0, 0, 60, 30};
  ClipRect(&left);
  ASSERT_EQ(QDBeginCGContext(port_, &cg_), noErr);
  CGContextFillRect(cg_, CGRectMake(0, 0, 100, 60));
  EXPECT_EQ(Pixel(29, 5), 0u);
  EXPECT_EQ(Pixel(30, 5), 0xffffffu);
  Rect all{0, 0, 60, 100};
  ClipRect(&all);
}

namespace {
// Holds the two RGBA end colours for the callbacks and records what they did. The callbacks reach
// it through a raw pointer, so it must outlive the function and each shading that uses it.
struct Ramp {
  CGFloat from[4];
  CGFloat to[4];
  int calls = 0;
  bool released = false;
};
// Blends linearly from one input to four components: red going from 1 to 0 gives 0.5 at input 0.5.
void Evaluate(void* info, const CGFloat* in, CGFloat* out) {
  Ramp* r = static_cast<Ramp*>(info);
  r->calls++;
  for (int i = 0; i < 4; ++i) out[i] = r->from[i] + (r->to[i] - r->from[i]) * in[0];
}
// Sets the flag and frees nothing, because the Ramp lives on the test's stack.
void Release(void* info) { static_cast<Ramp*>(info)->released = true; }
}  // namespace

TEST_F(Quartz, AxialShadingEndsInTheFunctionsColours) {
  Ramp ramp{{1, 0, 0, 1}, {0, 0, 1, 1}};
  CGFloat domain[] = {0, 1};
  // One minimum and maximum pair for each of the four outputs.
  CGFloat range[] = {0, 1, 0, 1, 0, 1, 0, 1};
  CGFunctionCallbacks callbacks{0, Evaluate, Release};
  CGFunctionRef f = CGFunctionCreate(&ramp, 1, domain, 4, range, &callbacks);
  ASSERT_NE(f, nullptr);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGShadingRef shading = CGShadingCreateAxial(rgb, CGPointMake(10, 0), CGPointMake(90, 0), f, false, false);
  // The shading keeps the function alive after this release, which is why ramp.released stays
  // false until the shading itself goes.
  CGFunctionRelease(f);
  CGColorSpaceRelease(rgb);
  CGContextDrawShading(cg_, shading);
  EXPECT_GT(ramp.calls, 0);
  QColor start(Pixel(10, 30)), end(Pixel(89, 30)), middle(Pixel(50, 30));
  EXPECT_GE(start.red(), 250);
  EXPECT_LE(start.blue(), 5);
  EXPECT_LE(end.red(), 5);
  EXPECT_GE(end.blue(), 250);
  // Pixel 50 has its middle at 50.5, which is 40.5 / 80 of the way along, so red is near 126 and
  // the tolerance is needed.
  EXPECT_NEAR(middle.red(), 128, 4);
  // Not extended: nothing before the start or after the end.
  EXPECT_EQ(Pixel(8, 30), 0xffffffu);
  EXPECT_EQ(Pixel(92, 30), 0xffffffu);
  EXPECT_FALSE(ramp.released);
  CGShadingRelease(shading);
  EXPECT_TRUE(ramp.released);
}

TEST_F(Quartz, ExtendedShadingCoversTheClip) {
  // Equal end colours make each painted pixel pure green, so the checks depend only on the area
  // covered.
  Ramp ramp{{0, 1, 0, 1}, {0, 1, 0, 1}};
  CGFunctionCallbacks callbacks{0, Evaluate, nullptr};
  CGFunctionRef f = CGFunctionCreate(&ramp, 1, nullptr, 4, nullptr, &callbacks);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGShadingRef shading = CGShadingCreateAxial(rgb, CGPointMake(40, 0), CGPointMake(60, 0), f, true, true);
  CGContextClipToRect(cg_, CGRectMake(0, 0, 100, 10));
  CGContextDrawShading(cg_, shading);
  // Both x 1 and x 98 lie beyond the axis from 40 to 60, so only the extend flags can colour them.
  EXPECT_EQ(Pixel(1, 55), 0x00ff00u);
  EXPECT_EQ(Pixel(98, 55), 0x00ff00u);
  EXPECT_EQ(Pixel(50, 45), 0xffffffu);  // outside the clip
  CGShadingRelease(shading);
  CGFunctionRelease(f);
  CGColorSpaceRelease(rgb);
}

TEST_F(Quartz, PathsReportBoundsAndCurrentPoints) {
  CGMutablePathRef path = CGPathCreateMutable();
  EXPECT_TRUE(CGPathIsEmpty(path));
  EXPECT_EQ(CGPathGetCurrentPoint(path).x, 0);
  // An empty path has the null rectangle as its box, not a zero-sized one at the origin.
  EXPECT_TRUE(CGRectIsNull(CGPathGetBoundingBox(path)));
  CGPathMoveToPoint(path, nullptr, 10, 10);
  CGPathAddLineToPoint(path, nullptr, 30, 20);
  CGPathAddCurveToPoint(path, nullptr, 40, 50, 50, 50, 60, 20);
  EXPECT_EQ(CGPathGetCurrentPoint(path).x, 60);
  CGRect box = CGPathGetBoundingBox(path);
  EXPECT_EQ(box.origin.x, 10);
  // The box runs from y 10 to the control points at 50. The curve itself peaks at 42.5, which
  // would give only 32.5.
  EXPECT_EQ(box.size.height, 40);  // control points count
  CGAffineTransform shift = CGAffineTransformMakeTranslation(5, 0);
  // The shift puts the rectangle at x 5 to 7, which moves the box's left edge from 10 to 5.
  CGPathAddRect(path, &shift, CGRectMake(0, 0, 2, 2));
  EXPECT_EQ(CGPathGetBoundingBox(path).origin.x, 5);
  CGPathRelease(path);
}

TEST_F(Quartz, ArcToPointRoundsACorner) {
  CGContextSetRGBStrokeColor(cg_, 0, 0, 0, 1);
  CGContextSetLineWidth(cg_, 2);
  CGContextMoveToPoint(cg_, 10, 10);
  // With radius 20 the arc leaves y = 10 at (30, 10) and meets x = 50 at (50, 30). The current
  // point stops there and does not go on to (50, 50).
  CGContextAddArcToPoint(cg_, 50, 10, 50, 50, 20);
  CGPoint p = CGContextGetPathCurrentPoint(cg_);
  EXPECT_NEAR(p.x, 50, 1e-6);
  EXPECT_NEAR(p.y, 30, 1e-6);
  CGContextStrokePath(cg_);
  EXPECT_EQ(Pixel(20, 50), 0u);         // the straight part along y = 10
  EXPECT_EQ(Pixel(49, 50), 0xffffffu);  // the corner is cut by the arc
}

TEST_F(Quartz, ImagesStandUprightInUserSpace) {
  CGContextRef bitmap = CGBitmapContextCreate(nullptr, 4, 2, 8, 16, nullptr, kCGImageAlphaOnly);
  EXPECT_NE(bitmap, nullptr);  // an alpha mask context
  CGContextRelease(bitmap);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // The context draws straight into this vector, so it must outlive the context. Four pixels of 4
  // bytes make the 16 bytes per row passed below.
  std::vector<uint32_t> pixels(4 * 2, 0xffffffffu);
  CGContextRef bc = CGBitmapContextCreate(pixels.data(), 4, 2, 8, 16, rgb,
                                          kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
  ASSERT_NE(bc, nullptr);
  CGContextSetShouldAntialias(bc, false);
  CGContextSetRGBFillColor(bc, 1, 0, 0, 1);
  CGContextFillRect(bc, CGRectMake(0, 1, 4, 1));  // the top row (y up)
  EXPECT_EQ(pixels[0], 0xffff0000u);
  EXPECT_EQ(pixels[4], 0xffffffffu);
  CGImageRef image = CGBitmapContextCreateImage(bc);
  CGContextRelease(bc);
  CGColorSpaceRelease(rgb);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 4u);
  // Smoothing would mix red and white where the rows meet when the image is doubled.
  CGContextSetInterpolationQuality(cg_, kCGInterpolationNone);
  CGContextDrawImage(cg_, CGRectMake(0, 0, 8, 4), image);
  // Each image pixel becomes 2 by 2, so red fills port rows 56 and 57 and white fills 58 and 59.
  EXPECT_EQ(Pixel(1, 56), 0xff0000u);  // top half of the drawn rectangle
  EXPECT_EQ(Pixel(1, 59), 0xffffffu);
  CGImageRelease(image);
}

TEST_F(Quartz, TextIsDrawnAndAdvancesThePosition) {
  CGContextSelectFont(cg_, "Lucida Grande", 14, kCGEncodingMacRoman);
  CGContextSetTextDrawingMode(cg_, kCGTextFill);
  CGContextSetRGBFillColor(cg_, 0, 0, 0, 1);
  CGContextShowTextAtPoint(cg_, 5, 20, "Kantelo", 7);
  CGPoint after = CGContextGetTextPosition(cg_);
  EXPECT_GT(after.x, 40);
  EXPECT_EQ(after.y, 20);
  int ink = 0;
  // The baseline at y 20 is the lower edge of port row 39, so these rows take in the letters above
  // it.
  for (int y = 25; y < 41; ++y)
    for (int x = 5; x < int(after.x); ++x) ink += Pixel(x, y) != 0xffffffu;
  EXPECT_GT(ink, 20);
  // Invisible text paints nothing but still moves the position, so the same start at x 5 must give
  // the same end.
  CGContextSetTextDrawingMode(cg_, kCGTextInvisible);
  CGContextShowTextAtPoint(cg_, 5, 45, "Kantelo", 7);
  EXPECT_NEAR(CGContextGetTextPosition(cg_).x, after.x, 1e-6);
}

TEST_F(Quartz, IndexedWorldsTakeNearestTableColours) {
  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 10, 10};
  CTabHandle greys = GetCTable(40);
  ASSERT_EQ(NewGWorld(&world, 8, &bounds, greys, nullptr, 0), noErr);
  DisposeCTab(greys);
  uint8_t* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(GetGWorldPixMap(world)));
  base[0] = 33;  // an untouched pixel keeps its index
  CGContextRef c = nullptr;
  ASSERT_EQ(QDBeginCGContext(world, &c), noErr);
  CGContextSetShouldAntialias(c, false);
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(5, 0, 5, 10));
  ASSERT_EQ(QDEndCGContext(world, &c), noErr);
  EXPECT_EQ(c, nullptr);
  // Rows are padded, so offsets use the reported row bytes and not the width of 10.
  long rb = GetPixRowBytes(GetGWorldPixMap(world));
  EXPECT_EQ(base[0], 33);
  // In this grey table white is index 0 and black is 255, and only columns 5 to 9 were filled.
  EXPECT_EQ(base[5], 255);
  EXPECT_EQ(base[9 * rb + 9], 255);
  EXPECT_EQ(base[9 * rb + 4], 0);
  DisposeGWorld(world);
}

TEST_F(Quartz, EndingAContextTellsTheWindow) {
  bool told = false;
  host::SetPortChangedCallback(port_, [&](const QRect&) { told = true; });
  CGContextFillRect(cg_, CGRectMake(0, 0, 5, 5));
  QDEndCGContext(port_, &cg_);
  EXPECT_TRUE(told);
  // The callback refers to a local variable, so it is removed before that variable goes out of
  // scope.
  host::SetPortChangedCallback(port_, nullptr);
}

}  // namespace
