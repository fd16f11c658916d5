// The MacGdiplus drawing classes on a 32-bit off-screen world with anti-aliasing off: figures,
// fill rules, pens (widths, caps, dashes, brushes), arcs, splines, strings and linear gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/DrawingTestSupport.h"
#include "platform/MacGdiplus.h"

using drawingtest::MakeRect;
using drawingtest::World;
using Gdiplus::Color;
using Gdiplus::PointF;
using namespace MacGdiplus;

namespace {

const Color kBlack(255, 0, 0, 0);
const Color kRed(255, 255, 0, 0);
const Color kBlue(255, 0, 0, 255);

class MacGdiplusTest : public ::testing::Test {
 protected:
  void SetUp() override { drawingtest::UseProgramDrawing(); }
};

// Draws with `draw` between entering and leaving Quartz on a fresh 120 x 80 world.
struct Canvas {
  World world{MakeRect(0, 0, 120, 80)};
  void Draw(const std::function<void(Graphics&)>& draw) {
    Graphics g(world.Get());
    g.EnterQZContext();
    draw(g);
    g.LeaveQZContext();
  }
};

TEST_F(MacGdiplusTest, NothingIsDrawnWithoutAContext) {
  World world(MakeRect(0, 0, 50, 50));
  Graphics g(world.Get());
  Pen pen(kBlack, 3);
  SolidBrush brush(kBlack);
  PointF pts[3] = {{0, 0}, {40, 0}, {20, 30}};
  g.DrawLine(&pen, 0, 0, 40, 40);
  g.DrawLines(&pen, pts, 3);
  g.DrawPolygon(&pen, pts, 3);
  g.DrawRectangle(&pen, 1, 1, 30, 30);
  g.DrawCurve(&pen, pts, 3, 0.5f);
  g.FillPolygon(&brush, pts, 3);
  g.FillRectangle(&brush, 0, 0, 50, 50);
  g.DrawCubicSpline(&pen, pts, 3, 5);
  g.DrawString(u"text", -1, nullptr, pts[2], &brush);
  EXPECT_EQ(MakeRect(0, 0, 0, 0), world.InkBounds());
}

TEST_F(MacGdiplusTest, FiguresAndTheirCounts) {
  struct Case {
    const char* name;
    std::function<void(Graphics&, const Pen*)> draw;
    Rect ink;
  };
  static const PointF one[1] = {{10, 10}};
  static const PointF two[2] = {{10, 10}, {60, 10}};
  static const PointF three[3] = {{10, 10}, {60, 10}, {60, 50}};
  const Case cases[] = {
      {"lines, one point", [](Graphics& g, const Pen* p) { g.DrawLines(p, one, 1); }, MakeRect(0, 0, 0, 0)},
      {"polygon, one point", [](Graphics& g, const Pen* p) { g.DrawPolygon(p, one, 1); }, MakeRect(0, 0, 0, 0)},
      {"polygon, two points", [](Graphics& g, const Pen* p) { g.DrawPolygon(p, two, 2); }, MakeRect(10, 9, 60, 11)},
      {"lines, three points", [](Graphics& g, const Pen* p) { g.DrawLines(p, three, 3); }, MakeRect(10, 9, 61, 50)},
      {"line", [](Graphics& g, const Pen* p) { g.DrawLine(p, 10, 30, 80, 30); }, MakeRect(10, 29, 80, 31)},
      {"rectangle", [](Graphics& g, const Pen* p) { g.DrawRectangle(p, 20, 20, 40, 30); }, MakeRect(19, 19, 61, 51)},
  };
  Pen pen(kBlack, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.Draw([&](Graphics& g) { c.draw(g, &pen); });
    EXPECT_EQ(c.ink, canvas.world.InkBounds());
  }
  // Lines through three points never close back to the first one.
  Canvas lines;
  lines.Draw([&](Graphics& g) { g.DrawLines(&pen, three, 3); });
  EXPECT_FALSE(lines.world.Inked(35, 30));
  Canvas polygon;
  polygon.Draw([&](Graphics& g) { g.DrawPolygon(&pen, three, 3); });
  EXPECT_TRUE(polygon.world.Inked(35, 30));
}

TEST_F(MacGdiplusTest, FillRulesOfASelfIntersectingStar) {
  // A five-pointed star drawn in one stroke around (60, 40).
  PointF star[5];
  for (int i = 0; i < 5; ++i) {
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star[i] = PointF(float(60 + 35 * std::cos(a)), float(40 + 35 * std::sin(a)));
  }
  struct Case {
    const char* name;
    int mode;  // -1: the three-argument form
    bool centreFilled;
  };
  for (Case c : {Case{"three arguments", -1, false}, Case{"mode 0", 0, false}, Case{"mode 1", 1, true}}) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    SolidBrush brush(kRed);
    canvas.Draw([&](Graphics& g) {
      if (c.mode < 0) g.FillPolygon(&brush, star, 5);
      else g.FillPolygon(&brush, star, 5, c.mode);
    });
    EXPECT_EQ(c.centreFilled, canvas.world.Inked(60, 42));
    EXPECT_EQ(0xFF0000u, canvas.world.Pixel(60, 12));  // a point of the star
  }
}

TEST_F(MacGdiplusTest, PenWidths) {
  struct Case {
    const char* name;
    std::function<Pen*()> make;
    int rows;
  };
  const Case cases[] = {
      {"2.7", [] { return new Pen(kBlack, 2.7f); }, 2},
      {"0.5", [] { return new Pen(kBlack, 0.5f); }, 1},
      {"SetWidth(0)", [] { Pen* p = new Pen(kBlack, 5); p->SetWidth(0); return p; }, 1},
      {"SetWidth(-3)", [] { Pen* p = new Pen(kBlack, 5); p->SetWidth(-3); return p; }, 1},
      {"4", [] { return new Pen(kBlack, 4); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pen* pen = c.make();
    Canvas canvas;
    canvas.Draw([&](Graphics& g) { g.DrawLine(pen, 10, 40, 100, 40); });
    EXPECT_EQ(c.rows, canvas.world.CountInked(MakeRect(50, 0, 51, 80)));
    delete pen;
  }
}

TEST_F(MacGdiplusTest, CapsJoinsAndDashes) {
  Pen pen(kBlack, 6);
  pen.SetLineCap(kCGLineCapRound, kCGLineCapSquare, 0);
  EXPECT_EQ(kCGLineCapSquare, pen.GetStartCap());
  EXPECT_EQ(kCGLineCapSquare, pen.GetEndCap());
  pen.SetStartCap(kCGLineCapRound);
  EXPECT_EQ(kCGLineCapSquare, pen.GetLineCap());
  // Caps show on open lines (a closed figure has none).
  const PointF line[2] = {{20, 40}, {60, 40}};
  Canvas square;
  square.Draw([&](Graphics& g) { g.DrawLines(&pen, line, 2); });
  // Square caps reach half the width beyond both ends.
  EXPECT_EQ(MakeRect(17, 37, 63, 43), square.world.InkBounds());
  pen.SetEndCap(7);
  EXPECT_EQ(0, pen.GetLineCap());
  Canvas butt;
  butt.Draw([&](Graphics& g) { g.DrawLines(&pen, line, 2); });
  EXPECT_EQ(MakeRect(20, 37, 60, 43), butt.world.InkBounds());

  pen.SetLineJoin(kCGLineJoinRound);
  EXPECT_EQ(kCGLineJoinRound, pen.GetLineJoin());
  pen.SetLineJoin(kCGLineJoinBevel);
  EXPECT_EQ(kCGLineJoinRound, pen.GetLineJoin());
  pen.SetLineJoin(5);
  EXPECT_EQ(kCGLineJoinMiter, pen.GetLineJoin());

  Pen dashed(kBlack, 1);
  dashed.SetLineDash(0, nullptr, 0);
  EXPECT_FALSE(dashed.IsDashedPen());
  const float lengths[2] = {5, 5};
  dashed.SetLineDash(0, lengths, 2);
  EXPECT_TRUE(dashed.IsDashedPen());
  EXPECT_EQ(2, dashed.GetDashCount());
  // Through DrawLines: a closed line would come back over its own gaps.
  const PointF ends[2] = {{0, 20}, {100, 20}};
  Canvas dashes;
  dashes.Draw([&](Graphics& g) { g.DrawLines(&dashed, ends, 2); });
  int inked = dashes.world.CountInked(MakeRect(0, 19, 100, 21));
  EXPECT_GE(inked, 45);
  EXPECT_LE(inked, 55);
  EXPECT_TRUE(dashes.world.Inked(2, 19) || dashes.world.Inked(2, 20));
  EXPECT_FALSE(dashes.world.Inked(7, 19) || dashes.world.Inked(7, 20));
}

TEST_F(MacGdiplusTest, PenBrushes) {
  // A solid brush is copied: the pen strokes in its colour after the brush is gone.
  SolidBrush* red = new SolidBrush(kRed);
  Pen pen(red, 3);
  delete red;
  EXPECT_EQ(kCGPathFillStroke, pen.GetDrawMode());
  Canvas solid;
  solid.Draw([&](Graphics& g) { g.DrawLine(&pen, 10, 40, 100, 40); });
  EXPECT_EQ(0xFF0000u, solid.world.Pixel(50, 40));

  // A brush of the base type is not kept: nothing is stroked (the pen has no colour).
  Brush base;
  EXPECT_EQ(BrushTypeBase, base.GetBrushType());
  Pen plain(&base, 3);
  EXPECT_EQ(nullptr, plain.GetBrush());
  EXPECT_EQ(kCGPathStroke, plain.GetDrawMode());
  Canvas none;
  none.Draw([&](Graphics& g) { g.DrawLine(&plain, 10, 40, 100, 40); });
  EXPECT_EQ(MakeRect(0, 0, 0, 0), none.world.InkBounds());

  // A gradient brush strokes the line's outline with its shading.
  LinearGradientBrush ramp(PointF(10, 0), PointF(100, 0), kRed, kBlue);
  Pen gradientPen(&ramp, 5);
  Canvas gradient;
  gradient.Draw([&](Graphics& g) { g.DrawLine(&gradientPen, 10, 40, 100, 40); });
  uint32_t left = gradient.world.Pixel(12, 40), right = gradient.world.Pixel(98, 40);
  EXPECT_GT(left >> 16, 200u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_FALSE(gradient.world.Inked(50, 30));
}

TEST_F(MacGdiplusTest, ArcToTwoTangentPoints) {
  Pen pen(kBlack, 1);
  Canvas canvas;
  canvas.Draw([&](Graphics& g) {
    CGContextMoveToPoint(g.GetCGContextRef(), 10, 10);
    g.DrawArc(&pen, Gdiplus::Point(60, 10), Gdiplus::Point(60, 60), 20);
  });
  // The straight run, the rounded corner (not reaching the corner itself) and its end.
  EXPECT_TRUE(canvas.world.Inked(20, 10));
  EXPECT_FALSE(canvas.world.Inked(59, 10));
  EXPECT_TRUE(canvas.world.Inked(60, 29) || canvas.world.Inked(59, 29));
  EXPECT_TRUE(canvas.world.Inked(53, 15) || canvas.world.Inked(54, 16) || canvas.world.Inked(54, 15));
}

TEST_F(MacGdiplusTest, CubicSplines) {
  Pen pen(kBlack, 1);
  // Two points: a straight line.
  const PointF two[2] = {{10, 10}, {90, 50}};
  Canvas line;
  line.Draw([&](Graphics& g) { g.DrawCubicSpline(&pen, two, 2, 8); });
  for (int x : {10, 30, 50, 70, 89}) {
    int y = 10 + (x - 10) / 2;
    EXPECT_TRUE(line.world.Inked(x, y) || line.world.Inked(x, y - 1) || line.world.Inked(x, y + 1)) << x;
  }
  EXPECT_FALSE(line.world.Inked(30, 40));
  // Through every knot, smooth between them.
  const PointF knots[4] = {{10, 60}, {40, 20}, {70, 50}, {110, 15}};
  Canvas curve;
  curve.Draw([&](Graphics& g) { g.DrawCubicSpline(&pen, knots, 4, 20); });
  for (const PointF& k : knots) {
    int x = std::min(int(k.x), 109), y = int(k.y);
    EXPECT_TRUE(curve.world.CountInked(MakeRect(x - 1, y - 1, x + 2, y + 2)) > 0) << k.x;
  }
  // One point: nothing.
  Canvas nothing;
  nothing.Draw([&](Graphics& g) { g.DrawCubicSpline(&pen, knots, 1, 20); });
  EXPECT_EQ(MakeRect(0, 0, 0, 0), nothing.world.InkBounds());
}

TEST_F(MacGdiplusTest, CurvesPassThroughTheirPoints) {
  Pen pen(kBlack, 1);
  const Gdiplus::Point points[4] = {{10, 60}, {40, 15}, {75, 55}, {110, 20}};
  Canvas canvas;
  canvas.Draw([&](Graphics& g) { g.DrawCurve(&pen, points, 4, 0.5f); });
  for (const Gdiplus::Point& p : points) {
    int x = std::min(p.x, 109);
    EXPECT_GT(canvas.world.CountInked(MakeRect(x - 1, p.y - 1, x + 2, p.y + 2)), 0) << p.x;
  }
  // Bowed, not straight: between the first two points the curve leaves the chord.
  EXPECT_FALSE(canvas.world.Inked(10, 15));
}

TEST_F(MacGdiplusTest, StringsOfAGivenLength) {
  Gdiplus::Font font{"Helvetica", 16};
  SolidBrush brush(kBlack);
  struct Case {
    int length;
    const char16_t* same;  // drawn whole, gives the same picture
  };
  for (Case c : {Case{-1, u"Hello"}, Case{3, u"Hel"}, Case{0, u""}}) {
    SCOPED_TRACE(c.length);
    Canvas a, b;
    a.Draw([&](Graphics& g) { g.DrawString(u"Hello", c.length, &font, PointF(10, 40), &brush); });
    b.Draw([&](Graphics& g) { g.DrawString(c.same, -1, &font, PointF(10, 40), &brush); });
    EXPECT_EQ(b.world.InkBounds(), a.world.InkBounds());
  }
  Canvas whole;
  whole.Draw([&](Graphics& g) { g.DrawString(u"Hello", -1, &font, PointF(10, 40), &brush); });
  Rect ink = whole.world.InkBounds();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.left, 13);
  EXPECT_LE(ink.bottom, 41);  // upright glyphs on the baseline
  EXPECT_GE(ink.bottom, 39);
  EXPECT_LE(ink.top, 30);
  // Text that is not 7-bit arrives whole.
  Canvas accented;
  accented.Draw([&](Graphics& g) { g.DrawString(u"\u00c9t\u00e9", -1, &font, PointF(10, 40), &brush); });
  EXPECT_LE(accented.world.InkBounds().top, 28);
}

// ---------------------------------------------------------------------------------------------
// Gradients

TEST_F(MacGdiplusTest, DefaultBlendRunsFromTheStartColourToTheEndColour) {
  LinearGradientBrush brush(Gdiplus::RectF{0, 0, 120, 80}, kRed, kBlue, Gdiplus::LinearGradientModeHorizontal);
  EXPECT_EQ(2, brush.GetBlendCount());
  EXPECT_EQ(BrushTypeLinearGradient, brush.GetBrushType());
  Canvas canvas;
  canvas.Draw([&](Graphics& g) { g.FillRectangle(&brush, 0, 0, 120, 80); });
  // Pixel centres lie half a pixel inside the ends.
  EXPECT_EQ(0xFC0000u, canvas.world.Pixel(0, 40) & 0xFCFCFC);
  EXPECT_EQ(0x0000FCu, canvas.world.Pixel(119, 40) & 0xFCFCFC);
  uint32_t mid = canvas.world.Pixel(60, 40);
  EXPECT_NEAR(127, int(mid >> 16), 3);
  EXPECT_NEAR(127, int(mid & 0xFF), 3);

  // The evaluation at the ends gives the colours exactly.
  brush.SetShadingFunction();
  CLinearGColor info;
  LinearGStop stops[2] = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, 1}};
  info.stops = stops;
  info.count = 2;
  for (double t : {0.0, 1.0}) {
    CGFloat in[1] = {t}, out[4];
    CalculateShadingValues(&info, in, out);
    EXPECT_EQ(t == 0 ? 1.0 : 0.0, out[0]);
    EXPECT_EQ(t == 0 ? 0.0 : 1.0, out[2]);
  }
  info.stops = nullptr;
}

TEST_F(MacGdiplusTest, BlendStops) {
  LinearGradientBrush brush(PointF(0, 0), PointF(100, 0), kRed, kBlue);
  const float factors[3] = {0, 1, 1};
  const float positions[3] = {0, 0.5f, 1};
  EXPECT_TRUE(brush.SetBlend(factors, positions, 3));
  EXPECT_EQ(3, brush.GetBlendCount());
  Canvas canvas;
  canvas.Draw([&](Graphics& g) { g.FillRectangle(&brush, 0, 0, 100, 80); });
  EXPECT_EQ(0x0000FFu, canvas.world.Pixel(75, 10));  // past the middle stop: the end colour
  uint32_t quarter = canvas.world.Pixel(25, 10);
  EXPECT_NEAR(127, int(quarter >> 16), 4);

  // Refused blends leave the brush as it was.
  struct Refused {
    const char* name;
    int count;
    float position;
    float factor;
  };
  for (Refused r : {Refused{"count 257", 257, 0.5f, 0.5f}, Refused{"count 0", 0, 0.5f, 0.5f},
                    Refused{"position 1.5", 3, 1.5f, 0.5f}, Refused{"factor -0.1", 3, 0.5f, -0.1f}}) {
    SCOPED_TRACE(r.name);
    float f[257], p[257];
    for (int i = 0; i < 257; ++i) {
      f[i] = 0.5f;
      p[i] = float(i) / 256;
    }
    p[1] = r.position;
    f[1] = r.factor;
    EXPECT_FALSE(brush.SetBlend(f, p, r.count));
    EXPECT_EQ(3, brush.GetBlendCount());
  }
}

TEST_F(MacGdiplusTest, ShadingModesFromThePoints) {
  struct Case {
    PointF p1, p2;
    int mode;
  };
  const Case cases[] = {
      {{0, 0}, {10, 0}, 0}, {{0, 0}, {0, 10}, 1}, {{0, 0}, {10, 10}, 2}, {{10, 0}, {0, 10}, 3},
      {{10, 10}, {0, 0}, 2},
  };
  for (const Case& c : cases) {
    LinearGradientBrush brush(c.p1, c.p2, kRed, kBlue);
    EXPECT_EQ(c.mode, brush.GetMode()) << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y;
  }
  LinearGradientBrush steep(Gdiplus::RectF{0, 0, 10, 10}, kRed, kBlue, 120.0f, true);
  EXPECT_EQ(2, steep.GetMode());
  EXPECT_NEAR(120 * M_PI / 180, steep.GetAngle(), 1e-6);
  LinearGradientBrush shallow(Gdiplus::Rect{0, 0, 10, 10}, kRed, kBlue, 30.0f, false);
  EXPECT_EQ(3, shallow.GetMode());
  LinearGradientBrush forward(Gdiplus::RectF{0, 0, 10, 10}, kRed, kBlue, Gdiplus::LinearGradientModeForwardDiagonal);
  EXPECT_EQ(2, forward.GetMode());  // the given mode is kept
  EXPECT_NEAR(-M_PI / 4, forward.GetAngle(), 1e-6);
}

TEST_F(MacGdiplusTest, ShadingsAreTiledAlongTheirAxis) {
  // From x 10 to 30 over 0..120: copies every 20 pixels, the first shifted by -20, so the ramp
  // repeats with a period of 20 across the whole area.
  LinearGradientBrush brush(PointF(10, 0), PointF(30, 0), kRed, kBlue);
  Canvas canvas;
  canvas.Draw([&](Graphics& g) { g.FillRectangle(&brush, 0, 0, 120, 80); });
  for (int x = 0; x < 120; ++x) EXPECT_TRUE(canvas.world.Inked(x, 40)) << x;
  for (int x : {5, 25, 45, 65, 85, 105}) EXPECT_EQ(canvas.world.Pixel(x, 40), canvas.world.Pixel(25, 40)) << x;
  EXPECT_NE(canvas.world.Pixel(12, 40), canvas.world.Pixel(25, 40));

  // Vertically the same along y.
  LinearGradientBrush vertical(PointF(0, 10), PointF(0, 40), kRed, kBlue);
  Canvas rows;
  rows.Draw([&](Graphics& g) { g.FillRectangle(&vertical, 0, 0, 120, 80); });
  EXPECT_EQ(rows.world.Pixel(5, 15), rows.world.Pixel(5, 45));
  EXPECT_EQ(rows.world.Pixel(5, 15), rows.world.Pixel(5, 75));

  // Start and end half a pixel apart: the whole width is 0, nothing is drawn.
  LinearGradientBrush narrow(PointF(10, 0), PointF(10.5f, 0), kRed, kBlue);
  Canvas empty;
  empty.Draw([&](Graphics& g) { g.FillRectangle(&narrow, 0, 0, 120, 80); });
  EXPECT_EQ(MakeRect(0, 0, 0, 0), empty.world.InkBounds());

  // A ramp covering the whole area is drawn once, clipped to the figure.
  LinearGradientBrush wide(PointF(0, 0), PointF(120, 0), kRed, kBlue);
  Canvas once;
  once.Draw([&](Graphics& g) { g.FillRectangle(&wide, 20, 20, 40, 20); });
  EXPECT_EQ(MakeRect(20, 20, 60, 40), once.world.InkBounds());

  // Diagonal ramps tile along both axes.
  LinearGradientBrush diagonal(PointF(0, 0), PointF(20, 20), kRed, kBlue);
  Canvas tiles;
  tiles.Draw([&](Graphics& g) { g.FillRectangle(&diagonal, 0, 0, 120, 80); });
  for (int x = 0; x < 120; x += 7)
    for (int y = 0; y < 80; y += 7) EXPECT_TRUE(tiles.world.Inked(x, y)) << x << "," << y;
}

TEST_F(MacGdiplusTest, ACopyOwnsItsQuartzObjects) {
  LinearGradientBrush brush(PointF(0, 0), PointF(120, 0), kRed, kBlue);
  const float factors[2] = {0, 1};
  const float positions[2] = {0, 1};
  brush.SetBlend(factors, positions, 2);
  brush.CreateAxialShading();
  LinearGradientBrush* copy = new LinearGradientBrush(brush);
  copy->CreateAxialShading();
  Canvas first;
  first.Draw([&](Graphics& g) { g.FillRectangle(copy, 0, 0, 120, 80); });
  delete copy;
  Canvas second;
  second.Draw([&](Graphics& g) { g.FillRectangle(&brush, 0, 0, 120, 80); });
  EXPECT_EQ(first.world.Pixel(60, 40), second.world.Pixel(60, 40));
  EXPECT_TRUE(second.world.Inked(60, 40));

  LinearGradientBrush assigned;
  assigned = brush;
  assigned = assigned;
  EXPECT_EQ(brush.GetMode(), assigned.GetMode());
  Canvas third;
  third.Draw([&](Graphics& g) { g.FillRectangle(&assigned, 0, 0, 120, 80); });
  EXPECT_EQ(second.world.Pixel(60, 40), third.world.Pixel(60, 40));
}

// ---------------------------------------------------------------------------------------------
// Cardinal splines

TEST_F(MacGdiplusTest, CardinalSegments) {
  // One point: a first curve only.
  GraphicsPath path;
  path.StartFigure();
  const PointF one[1] = {{5, 5}};
  DrawPointsAsCSplines(one, 1, &path, 0.5f);
  EXPECT_TRUE(CGPathIsEmpty(path.GetSubPath()));

  // Two points: one segment whose outer controls are its own ends, 5 pieces ending exactly there.
  CCardinalSCurve first(0.5f), second(0.5f);
  first.AddJoint(nullptr, PointF(0, 0));
  EXPECT_TRUE(first.IsFirst());
  second.AddJoint(&first, PointF(33.3f, 17.7f));
  EXPECT_EQ(5, second.GetSampleCount());
  EXPECT_EQ(0, second.GetStartControlPoint().x);
  EXPECT_EQ(33.3f, second.GetEndControlPoint().x);
  EXPECT_EQ(33.3f, second.Sample(5).x);
  EXPECT_EQ(17.7f, second.Sample(5).y);
  EXPECT_EQ(0, second.Sample(0).x);

  // Three collinear points: every sample on the line y = 2x.
  CCardinalSCurve c0(0.7f), c1(0.7f), c2(0.7f);
  c0.AddJoint(nullptr, PointF(0, 0));
  c1.AddJoint(&c0, PointF(10, 20));
  c2.AddJoint(&c1, PointF(40, 80));
  for (const CCardinalSCurve* c : {&c1, &c2})
    for (int i = 0; i <= c->GetSampleCount(); ++i) EXPECT_NEAR(2 * c->Sample(i).x, c->Sample(i).y, 1e-3);
  // The first segment took the third point as its end control and ends exactly at point 1.
  EXPECT_EQ(40, c1.GetEndControlPoint().x);
  EXPECT_EQ(10, c1.Sample(5).x);
  EXPECT_EQ(c1.Sample(5).x, c2.Sample(0).x);

  // At most 79 pieces.
  CCardinalSCurve many(0.5f);
  many.SetSampleCount(200);
  EXPECT_EQ(79, many.GetSampleCount());
  many.AddJoint(&c2, PointF(50, 50));
  EXPECT_EQ(50, many.Sample(79).x);
}

TEST_F(MacGdiplusTest, HermiteTangentsFollowTheTension) {
  struct Case {
    float tension;
    float midY;  // the middle of a segment from (0,0) to (10,0) between controls at y 10 and 10
  };
  // T = -1 gives zero tangents (a straight piece); larger T bows the segment more.
  CCardinalSCurve straight(-1), bowed(1);
  PointF p0(0, -10), p1(0, 0), p2(10, 0), p3(10, -10);
  EXPECT_NEAR(0, straight.Cardinal(0.5f, p0, p1, p2, p3).y, 1e-6);
  EXPECT_GT(bowed.Cardinal(0.5f, p0, p1, p2, p3).y, 1.0f);
  EXPECT_FLOAT_EQ(5, CCardinalSCurve::HermiteInterpolate(0, 0, 10, 10, 0.5, 0, 0));
  EXPECT_FLOAT_EQ(0, CCardinalSCurve::HermiteInterpolate(7, 0, 10, 3, 0, 0.3, 0));
  EXPECT_FLOAT_EQ(10, CCardinalSCurve::HermiteInterpolate(7, 0, 10, 3, 1, 0.3, 0));
}

TEST_F(MacGdiplusTest, PathsAndBeziers) {
  GraphicsPath path(1);
  EXPECT_FALSE(path.GetFillMode());
  path.SetFillMode(0);
  EXPECT_TRUE(path.GetFillMode());
  path.AddLine(1, 1, 5, 5);  // nothing before StartFigure
  EXPECT_EQ(nullptr, path.GetSubPath());
  path.StartFigure();
  path.AddLine(PointF(0, 0), PointF(10, 0));  // an empty path starts with a move, also at 0, 0
  CGPoint at = CGPathGetCurrentPoint(path.GetSubPath());
  EXPECT_EQ(10, at.x);
  const PointF bez[7] = {{0, 0}, {0, 30}, {30, 30}, {30, 0}, {40, 10}, {50, 10}, {60, 0}};
  GraphicsPath curves;
  curves.StartFigure();
  curves.AddBeziers(bez, 7);
  at = CGPathGetCurrentPoint(curves.GetSubPath());
  EXPECT_EQ(60, at.x);
  GraphicsPath leftOver;
  leftOver.StartFigure();
  leftOver.AddBeziers(bez, 6);  // two points too few for the second curve: ignored
  EXPECT_EQ(30, CGPathGetCurrentPoint(leftOver.GetSubPath()).x);

  Canvas canvas;
  Pen pen(kBlack, 1);
  canvas.Draw([&](Graphics& g) {
    curves.CloseFigure();
    g.GetPathBoundingBox(&curves);
    g.DrawPath(&pen, &curves);
    EXPECT_EQ(0, g.GradientTopLeft().x);
    EXPECT_EQ(60, g.GradientBottomRight().x);
  });
  EXPECT_TRUE(canvas.world.CountInked(MakeRect(13, 20, 18, 25)) > 0);  // the first arch's top
}

TEST_F(MacGdiplusTest, HelpersAndColours) {
  EXPECT_DOUBLE_EQ(M_PI, radians(180));
  RGBColor c{65535, 32896, 257};
  EXPECT_EQ(255, GetR(c));
  EXPECT_EQ(128, GetG(c));
  EXPECT_EQ(1, GetB(c));
  Color colour(128, 255, 0, 51);
  EXPECT_FLOAT_EQ(128 / 255.0f, colour.alpha);
  EXPECT_FLOAT_EQ(0.2f, colour.blue);
  EXPECT_EQ(255, colour.r);
  SolidBrush brush(colour);
  brush.SetColor(kBlue);
  EXPECT_EQ(255, brush.GetColor().b);
}

}  // namespace
