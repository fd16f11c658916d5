/*
 * Draws GDI+ style figures through Quartz. The figure methods of Graphics build a short-lived
 * GraphicsPath, and DrawPath or FillPath puts it into the context, choosing by the brush's type
 * tag between a plain colour and a gradient clipped to the shape; arcs and cubic splines go
 * straight into the context. On a port, EnterQZContext comes first and LeaveQZContext last, and
 * figures without a context draw nothing. A Pen holds its own brush copy and dash array, which
 * SetPen and DrawPath read. GetPathBoundingBox leaves the gradient's corners in a member that the
 * gradient branches read next.
 */
#include "platform/MacGdiplus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"

namespace Gdiplus {

void Font::Draw(CGContextRef context) const {
  // Without a name the context keeps the font it already has. The MacRoman encoding decides how
  // the bytes that DrawString shows later are turned into glyphs.
  if (name) CGContextSelectFont(context, name, size, kCGEncodingMacRoman);
}

}  // namespace Gdiplus

namespace MacGdiplus {

using Gdiplus::PointF;

double radians(double degrees) { return degrees * M_PI / 180.0; }
// The 16-bit component is a byte times 257, so the division is exact at both ends: 65535 / 257 =
// 255 and 32896 / 257 = 128.
int GetR(const RGBColor& colour) { return colour.red / 257; }
int GetG(const RGBColor& colour) { return colour.green / 257; }
int GetB(const RGBColor& colour) { return colour.blue / 257; }

void* GdiplusBase::operator new(size_t size) {
  // malloc(0) may return null, which would look like a lack of memory, so an empty request takes
  // one byte.
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void GdiplusBase::operator delete(void* block) {
  if (block) std::free(block);
}

// ---------------------------------------------------------------------------------------------
// Brushes

void Brush::Draw(CGContextRef context) { CGContextSetRGBFillColor(context, 1, 1, 1, 1); }

void SolidBrush::Draw(CGContextRef context) {
  CGContextSetRGBFillColor(context, m_colour.red, m_colour.green, m_colour.blue, m_colour.alpha);
}

// ---------------------------------------------------------------------------------------------
// Pen

Pen::Pen() { Init(); }

Pen::Pen(const Gdiplus::Color& colour, float width) : m_colour(colour) {
  // Init resets the width and drops the brush, so it has to run before the setters. It leaves the
  // colour set above alone.
  Init();
  // The fraction is cut off before the lower limit applies: 2.7 gives 2, and 0.5 gives 0, which
  // SetWidth raises to 1.
  SetWidth(int(width));
}

Pen::Pen(Brush* brush, float width) {
  Init();
  SetWidth(int(width));
  if (brush) SetBrush(brush);
}

Pen::~Pen() {
  std::free(m_dashLengths);
  delete m_brush;
}

void Pen::Init() {
  // This also works from the constructors, because the member initialisers have already made both
  // owned pointers null. Colour, cap, join, miter limit and dash style are not reset.
  delete m_brush;
  m_brush = nullptr;
  m_width = 1;
  m_dashed = false;
  m_dashPhase = 0;
  m_dashCount = 0;
  std::free(m_dashLengths);
  m_dashLengths = nullptr;
  m_drawMode = kCGPathStroke;
}

void Pen::SetWidth(int width) { m_width = float(width > 0 ? width : 1); }

void Pen::SetBrush(Brush* brush) {
  // The pen clones the brush, so the caller keeps its own and may delete it. A pen that already
  // has a brush keeps that one until Init drops it.
  if (!m_brush && brush) {
    // The type tag picks the class to clone, and the casts rely on each constructor having set it.
    // A plain base-class brush matches neither case and is not taken.
    if (brush->GetBrushType() == BrushTypeLinearGradient)
      m_brush = new LinearGradientBrush(*static_cast<LinearGradientBrush*>(brush));
    else if (brush->GetBrushType() == BrushTypeSolidColor)
      m_brush = new SolidBrush(*static_cast<SolidBrush*>(brush));
  }
  // With a brush, arcs and cubic splines are filled as well as stroked; see DrawPathWithPenMode.
  if (m_brush) m_drawMode = kCGPathFillStroke;
}

void Pen::SetLineCap(int, int endCap, int) { SetEndCap(endCap); }
void Pen::SetStartCap(int) {}
// Round and square are kept, and any other value becomes 0, the butt cap. One cap serves both
// ends, because Quartz has a single line cap setting.
void Pen::SetEndCap(int cap) { m_cap = uint8_t(cap == kCGLineCapRound || cap == kCGLineCapSquare ? cap : 0); }

void Pen::SetLineJoin(int join) {
  if (join == kCGLineJoinBevel) return;  // bevel joins are not kept: the join stays as it was
  m_join = uint8_t(join == kCGLineJoinRound ? kCGLineJoinRound : kCGLineJoinMiter);
}

void Pen::SetDashCap(int) { m_dashed = true; }

void Pen::SetLineDash(float phase, const float* lengths, int count) {
  if (count <= 0 || !lengths) return;
  // The copy is made before the old array is freed. If memory runs out the earlier pattern stays
  // whole, and a caller may even pass the pen's own GetDashLengths pointer.
  float* copy = static_cast<float*>(std::malloc(sizeof(float) * size_t(count)));
  if (!copy) return;
  std::memcpy(copy, lengths, sizeof(float) * size_t(count));
  std::free(m_dashLengths);
  m_dashLengths = copy;
  m_dashCount = count;
  m_dashPhase = phase;
  m_dashed = true;
}

// ---------------------------------------------------------------------------------------------
// Paths

GraphicsPath::GraphicsPath(int fillMode) { SetFillMode(fillMode); }

GraphicsPath::~GraphicsPath() { Release(); }

void GraphicsPath::StartFigure() {
  // Starting a figure throws away whatever the path held, so one object carries one figure at a
  // time. Until this call there is no path and the add methods do nothing.
  Release();
  m_path = CGPathCreateMutable();
}

void GraphicsPath::CloseFigure() {
  if (m_path && !CGPathIsEmpty(m_path)) CGPathCloseSubpath(m_path);
}

void GraphicsPath::Release() {
  if (m_path) CGPathRelease(m_path);
  // Cleared so that a second Release, or the destructor after one, does not release the path
  // again.
  m_path = nullptr;
}

void GraphicsPath::MoveToPoint(float x, float y) {
  if (m_path) CGPathMoveToPoint(m_path, nullptr, x, y);
}

void GraphicsPath::AddLine(float x, float y) {
  if (m_path) CGPathAddLineToPoint(m_path, nullptr, x, y);
}

void GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
  // This overload moves every time, so each call opens a new subpath, even where the line
  // continues from the last point.
  MoveToPoint(x1, y1);
  AddLine(x2, y2);
}

void GraphicsPath::AddLine(const PointF& p1, const PointF& p2) {
  if (!m_path) return;
  // An empty path always starts with a move, also at the origin.
  CGPoint at = CGPathGetCurrentPoint(m_path);
  // When p1 is exactly the current point no move is made and the subpath goes on. Adding
  // (0,0)-(5,0) and then (5,0)-(5,5) gives one subpath with a proper corner, which CloseFigure can
  // close back to (0,0).
  if (CGPathIsEmpty(m_path) || at.x != p1.x || at.y != p1.y) MoveToPoint(p1.x, p1.y);
  AddLine(p2.x, p2.y);
}

void GraphicsPath::AddLine(const Gdiplus::Point& p1, const Gdiplus::Point& p2) {
  AddLine(PointF(float(p1.x), float(p1.y)), PointF(float(p2.x), float(p2.y)));
}

void GraphicsPath::AddRect(float x, float y, float width, float height) {
  if (m_path) CGPathAddRect(m_path, nullptr, CGRectMake(x, y, width, height));
}

void GraphicsPath::AddBeziers(const PointF* points, int count) {
  if (!m_path || !points || count < 4) return;
  // points[0] is used only to start an empty path; otherwise the first curve begins at the current
  // point.
  if (CGPathIsEmpty(m_path)) MoveToPoint(points[0].x, points[0].y);
  // Each curve takes two control points and an end point. With count 7, i is 1 and 4, giving two
  // curves; with count 6 only i = 1 passes the test, and the last two points are left out.
  for (int i = 1; i + 2 < count; i += 3)
    CGPathAddCurveToPoint(m_path, nullptr, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                          points[i + 2].x, points[i + 2].y);
}

void GraphicsPath::AddBeziers(const Gdiplus::Point* points, int count) {
  if (!points) return;
  std::vector<PointF> f;
  for (int i = 0; i < count; ++i) f.emplace_back(float(points[i].x), float(points[i].y));
  // A negative count leaves the vector empty and is turned away by the count test in the overload
  // called here.
  AddBeziers(f.data(), count);
}

// ---------------------------------------------------------------------------------------------
// Graphics

Graphics::Graphics(GrafPtr port) : m_port(port) {
  // The bounds are read once, here. EnterQZContext works out its origin from them, so a port
  // resized later needs a new Graphics.
  if (port) GetPortBounds(port, &m_bounds);
}

Graphics::Graphics(CGContextRef context) : m_context(context) {}

void Graphics::EnterQZContext() {
  // On failure the context is made null, which is what the drawing methods test before they do
  // anything.
  if (!m_port || QDBeginCGContext(m_port, &m_context) != noErr) {
    m_context = nullptr;
    return;
  }
  // Saved before the flip, so that LeaveQZContext can undo the transform and every setting made in
  // between with one restore.
  CGContextSaveGState(m_context);
  // Port pixels with y growing downward, as QuickDraw draws.
  CGContextTranslateCTM(m_context, m_bounds.left, m_bounds.bottom - m_bounds.top);
  // Quartz counts y upward from the bottom. In a port 300 pixels high the origin moves up by 300
  // and y is negated, so y = 10 lands at 290 from the bottom, which is 10 below the top.
  CGContextScaleCTM(m_context, 1, -1);
  // 3 is not the antialias mode, so drawing starts with hard pixel edges until a caller asks for
  // smoothing.
  SetSmoothingMode(3);
}

void Graphics::LeaveQZContext() {
  if (!m_context) return;
  // Whether a context allows antialiasing is not part of the saved graphics state, so the restore
  // below would not bring it back; it is turned on again by hand.
  SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  CGContextRestoreGState(m_context);
  if (m_port) QDEndCGContext(m_port, &m_context);
  m_context = nullptr;
}

void Graphics::SetSmoothingMode(int mode) {
  if (!m_context) return;
  bool on = mode == Gdiplus::SmoothingModeAntiAlias;
  CGContextSetAllowsAntialiasing(m_context, on);
  CGContextSetShouldAntialias(m_context, on);
}

void Graphics::SetTextRenderingHint(int hint) {
  // This can only switch font smoothing on; any other hint leaves the context as it was.
  if (m_context && hint == Gdiplus::TextRenderingHintAntiAlias) CGContextSetShouldSmoothFonts(m_context, true);
}

void Graphics::SetPen(const Pen* pen) {
  if (!m_context || !pen) return;
  Gdiplus::Color c = pen->GetColor();
  CGContextSetRGBStrokeColor(m_context, c.red, c.green, c.blue, c.alpha);
  CGContextSetLineWidth(m_context, pen->GetLineWidth());
  CGContextSetLineCap(m_context, CGLineCap(pen->GetLineCap()));
  CGContextSetLineJoin(m_context, CGLineJoin(pen->GetLineJoin()));
  if (pen->IsDashedPen()) {
    // Quartz wants CGFloat, which need not be float, so the lengths are converted. A pen marked as
    // dashed by SetDashCap alone has a count of 0, and an empty pattern means a solid line.
    std::vector<CGFloat> lengths(pen->GetDashLengths(), pen->GetDashLengths() + pen->GetDashCount());
    CGContextSetLineDash(m_context, pen->GetDashStart(), lengths.data(), lengths.size());
  }
}

void Graphics::DrawPath(const Pen* pen, GraphicsPath* path) {
  if (!m_context || !pen || !path || !path->GetSubPath()) return;
  // The pen comes before the brush branches: the solid one then replaces only the stroke colour,
  // and the gradient one needs width, cap, join and dash to outline the stroke.
  SetPen(pen);
  CGContextAddPath(m_context, path->GetSubPath());
  CGContextClosePath(m_context);
  Brush* brush = pen->GetBrush();
  if (!brush) {
    CGContextStrokePath(m_context);
  } else if (brush->GetBrushType() == BrushTypeSolidColor) {
    Gdiplus::Color c = brush->GetColor();
    CGContextSetRGBStrokeColor(m_context, c.red, c.green, c.blue, c.alpha);
    CGContextStrokePath(m_context);
  } else if (brush->GetBrushType() == BrushTypeLinearGradient) {
    // DrawShading is not const, so it works on a copy and the pen's brush is not the object it
    // runs on.
    LinearGradientBrush copy(*static_cast<LinearGradientBrush*>(brush));
    GetPathBoundingBox(path);
    CGContextSaveGState(m_context);
    // The outline of the stroke takes the place of the path and becomes the clip, so the shading
    // shows only where the line would be. The clip is confined by the save and restore around it.
    CGContextReplacePathWithStrokedPath(m_context);
    CGContextClip(m_context);
    copy.DrawShading(m_context, m_gradient[0].x, m_gradient[0].y, m_gradient[1].x, m_gradient[1].y);
    CGContextRestoreGState(m_context);
  } else {
    CGContextBeginPath(m_context);  // nothing is stroked
  }
}

void Graphics::FillPath(Brush* brush, GraphicsPath* path) {
  if (!m_context || !brush || !path || !path->GetSubPath()) return;
  if (brush->GetBrushType() == BrushTypeSolidColor) {
    CGContextAddPath(m_context, path->GetSubPath());
    CGContextClosePath(m_context);
    brush->Draw(m_context);
    // GetFillMode is true for the even-odd rule, so a true value here stands for fill mode 0.
    if (path->GetFillMode()) CGContextEOFillPath(m_context);
    else CGContextFillPath(m_context);
  } else if (brush->GetBrushType() == BrushTypeLinearGradient) {
    LinearGradientBrush copy(*static_cast<LinearGradientBrush*>(brush));
    // The shading runs between the corners of the path's bounding box, so the gradient follows the
    // shape being filled.
    GetPathBoundingBox(path);
    CGContextSaveGState(m_context);
    CGContextAddPath(m_context, path->GetSubPath());
    CGContextClosePath(m_context);
    CGContextClip(m_context);
    copy.DrawShading(m_context, m_gradient[0].x, m_gradient[0].y, m_gradient[1].x, m_gradient[1].y);
    CGContextRestoreGState(m_context);
  }
}

void Graphics::AddSubPath(GraphicsPath* path) {
  if (m_context && path && path->GetSubPath()) CGContextAddPath(m_context, path->GetSubPath());
}

void Graphics::GetPathBoundingBox(GraphicsPath* path) {
  if (!path || !path->GetSubPath()) return;
  CGRect box = CGPathGetBoundingBox(path->GetSubPath());
  // An empty path has a null box, and the corners from the previous call are kept.
  if (CGRectIsNull(box)) return;
  m_gradient[0] = PointF(float(CGRectGetMinX(box)), float(CGRectGetMinY(box)));
  m_gradient[1] = PointF(float(CGRectGetMaxX(box)), float(CGRectGetMaxY(box)));
}

// Figures: a fresh path, one figure, stroked or filled.

void Graphics::DrawLine(const Pen* pen, const PointF& p1, const PointF& p2) {
  if (!m_context) return;
  GraphicsPath path;
  path.StartFigure();
  path.AddLine(p1, p2);
  // Closing retraces the segment from p2 back to p1, so a line is stroked as a closed figure of
  // two points.
  path.CloseFigure();
  DrawPath(pen, &path);
}

void Graphics::DrawLine(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2) {
  DrawLine(pen, PointF(float(p1.x), float(p1.y)), PointF(float(p2.x), float(p2.y)));
}

void Graphics::DrawLine(const Pen* pen, int x1, int y1, int x2, int y2) {
  DrawLine(pen, PointF(float(x1), float(y1)), PointF(float(x2), float(y2)));
}

void Graphics::DrawLine(const Pen* pen, float x1, float y1, float x2, float y2) {
  DrawLine(pen, PointF(x1, y1), PointF(x2, y2));
}

namespace {
// Null points or a count of 0 or less give an empty vector. Callers pass data() of the temporary
// straight into a call, which is sound because the temporary lives until that call returns.
std::vector<PointF> Floats(const Gdiplus::Point* points, int count) {
  std::vector<PointF> f;
  for (int i = 0; points && i < count; ++i) f.emplace_back(float(points[i].x), float(points[i].y));
  return f;
}
}  // namespace

void Graphics::DrawLines(const Pen* pen, const PointF* points, int count) {
  if (!m_context || !points || count < 2) return;
  GraphicsPath path;
  path.StartFigure();
  path.MoveToPoint(points[0].x, points[0].y);
  // Each segment is its own subpath, so closing the figure adds no segment back to the start.
  for (int i = 1; i < count; ++i) {
    path.AddLine(points[i].x, points[i].y);
    path.MoveToPoint(points[i].x, points[i].y);
  }
  path.CloseFigure();
  DrawPath(pen, &path);
}

void Graphics::DrawLines(const Pen* pen, const Gdiplus::Point* points, int count) {
  if (points && count >= 2) DrawLines(pen, Floats(points, count).data(), count);
}

void Graphics::Polygon(const Pen* pen, Brush* brush, const PointF* points, int count, int fillMode) {
  if (!m_context || !points || count < 2) return;
  GraphicsPath path(fillMode);
  path.StartFigure();
  path.MoveToPoint(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) path.AddLine(points[i].x, points[i].y);
  // The edge back to the start is added explicitly, and CloseFigure then joins the two ends at
  // that corner instead of capping them.
  path.AddLine(points[0].x, points[0].y);
  path.CloseFigure();
  // The pen decides: with one the outline is stroked, without one the brush fills. The public
  // wrappers pass exactly one of the two.
  if (pen) DrawPath(pen, &path);
  else FillPath(brush, &path);
}

void Graphics::DrawPolygon(const Pen* pen, const PointF* points, int count) {
  if (pen) Polygon(pen, nullptr, points, count, Gdiplus::FillModeAlternate);
}

void Graphics::DrawPolygon(const Pen* pen, const Gdiplus::Point* points, int count) {
  if (points && count >= 2) DrawPolygon(pen, Floats(points, count).data(), count);
}

void Graphics::FillPolygon(Brush* brush, const PointF* points, int count, int fillMode) {
  if (brush) Polygon(nullptr, brush, points, count, fillMode);
}

void Graphics::FillPolygon(Brush* brush, const Gdiplus::Point* points, int count, int fillMode) {
  if (points && count >= 2) FillPolygon(brush, Floats(points, count).data(), count, fillMode);
}

void Graphics::FillPolygon(Brush* brush, const PointF* points, int count) {
  FillPolygon(brush, points, count, Gdiplus::FillModeAlternate);
}

void Graphics::FillPolygon(Brush* brush, const Gdiplus::Point* points, int count) {
  FillPolygon(brush, points, count, Gdiplus::FillModeAlternate);
}

void Graphics::Rectangle(const Pen* pen, Brush* brush, const Gdiplus::RectF& rect) {
  if (!m_context) return;
  GraphicsPath path;
  path.StartFigure();
  path.AddRect(rect);
  path.CloseFigure();
  if (pen) DrawPath(pen, &path);
  else FillPath(brush, &path);
}

void Graphics::DrawRectangle(const Pen* pen, const Gdiplus::RectF& rect) {
  if (pen) Rectangle(pen, nullptr, rect);
}
void Graphics::DrawRectangle(const Pen* pen, const Gdiplus::Rect& r) {
  DrawRectangle(pen, Gdiplus::RectF{float(r.x), float(r.y), float(r.width), float(r.height)});
}
void Graphics::DrawRectangle(const Pen* pen, int x, int y, int width, int height) {
  DrawRectangle(pen, Gdiplus::RectF{float(x), float(y), float(width), float(height)});
}
void Graphics::DrawRectangle(const Pen* pen, float x, float y, float width, float height) {
  DrawRectangle(pen, Gdiplus::RectF{x, y, width, height});
}

void Graphics::FillRectangle(Brush* brush, const Gdiplus::RectF& rect) {
  if (brush) Rectangle(nullptr, brush, rect);
}
void Graphics::FillRectangle(Brush* brush, const Gdiplus::Rect& r) {
  FillRectangle(brush, Gdiplus::RectF{float(r.x), float(r.y), float(r.width), float(r.height)});
}
void Graphics::FillRectangle(Brush* brush, int x, int y, int width, int height) {
  FillRectangle(brush, Gdiplus::RectF{float(x), float(y), float(width), float(height)});
}
void Graphics::FillRectangle(Brush* brush, float x, float y, float width, float height) {
  FillRectangle(brush, Gdiplus::RectF{x, y, width, height});
}

void Graphics::DrawCurve(const Pen* pen, const PointF* points, int count, float tension) {
  if (!m_context || !points || count < 1) return;
  GraphicsPath path;
  path.StartFigure();
  // StartFigure has to come first, because the path ignores added points until it has a Quartz
  // path.
  DrawPointsAsCSplines(points, count, &path, tension);
  path.CloseFigure();
  DrawPath(pen, &path);
}

void Graphics::DrawCurve(const Pen* pen, const Gdiplus::Point* points, int count, float tension) {
  if (points && count >= 1) DrawCurve(pen, Floats(points, count).data(), count, tension);
}

void Graphics::DrawPathWithPenMode(const Pen* pen) {
  CGContextDrawPath(m_context, CGPathDrawingMode(pen->GetDrawMode()));
}

void Graphics::DrawArc(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2, float radius) {
  if (!m_context || !pen) return;
  SetPen(pen);
  // The brush sets the fill colour here, while the stroke keeps the pen's own colour from SetPen.
  if (pen->GetBrush()) pen->GetBrush()->Draw(m_context);
  // The arc is tangent to the line from the context's current point to p1 and to the line from p1
  // to p2, so a current point has to exist before the call.
  CGContextAddArcToPoint(m_context, p1.x, p1.y, p2.x, p2.y, radius);
  DrawPathWithPenMode(pen);
}

namespace {

// Solves the tridiagonal system (sub-diagonal a, diagonal b, super-diagonal c, right-hand side d)
// by forward elimination and back substitution; the answer replaces d.
void solveTridiag(std::vector<double>& a, std::vector<double>& b, std::vector<double>& c, std::vector<double>& d) {
  // Needs at least one row and no zero pivot. Both b and d are overwritten, and a[0] and the last
  // c are never read.
  size_t n = d.size();
  for (size_t i = 1; i < n; ++i) {
    double m = a[i] / b[i - 1];
    b[i] -= m * c[i - 1];
    d[i] -= m * d[i - 1];
  }
  d[n - 1] /= b[n - 1];
  for (size_t i = n - 1; i-- > 0;) d[i] = (d[i] - c[i] * d[i + 1]) / b[i];
}

}  // namespace

void Graphics::DrawCubicSpline(const Pen* pen, const PointF* points, int n, int steps) {
  if (!m_context || !pen) return;
  CGContextBeginPath(m_context);
  SetPen(pen);
  if (pen->GetBrush()) pen->GetBrush()->Draw(m_context);
  if (!points || n < 2 || steps < 1) return;
  // 1. Interval widths.
  std::vector<double> h(size_t(n), 0.0);
  // The widths are divisors further down, so neighbouring points must differ in x. h[0] is not
  // used.
  for (int i = 1; i < n; ++i) h[size_t(i)] = double(points[i].x) - points[i - 1].x;
  // 2. Second derivatives, zero at both ends.
  std::vector<double> s(size_t(n), 0.0);
  // Two points have no inner point to solve for; both second derivatives stay 0 and the curve is a
  // straight line.
  if (n > 2) {
    size_t m = size_t(n - 2);
    std::vector<double> a(m), b(m), c(m), d(m);
    for (int i = 1; i <= n - 2; ++i) {
      size_t k = size_t(i - 1);
      a[k] = h[size_t(i)] / 6;
      b[k] = (h[size_t(i)] + h[size_t(i + 1)]) / 3;
      c[k] = h[size_t(i + 1)] / 6;
      // Each row asks for equal slopes on both sides of an inner point. For (0,0), (1,1), (2,0)
      // the single row is 2/3 * s = -1 - 1, so s = -3.
      d[k] = (double(points[i + 1].y) - points[i].y) / h[size_t(i + 1)] -
             (double(points[i].y) - points[i - 1].y) / h[size_t(i)];
    }
    solveTridiag(a, b, c, d);
    for (size_t k = 0; k < m; ++k) s[k + 1] = d[k];
  }
  // 3. Pieces.
  double px = points[0].x, py = points[0].y;
  for (int i = 1; i < n; ++i) {
    double hi = h[size_t(i)];
    for (int j = 1; j <= steps; ++j) {
      double t = j * hi / steps;
      double x = points[i - 1].x + t;
      // The curve meets points[i - 1] at t = 0 and points[i] at t = hi. In the three-point example
      // with 2 steps, t = 0.5 in the first interval gives y = (1 + 3 * 0.5 * 1.5 / 6) * 0.5 =
      // 0.6875.
      double y = ((points[i - 1].y - s[size_t(i - 1)] * t * (2 * hi - t) / 6) * (hi - t) +
                  (points[i].y - s[size_t(i)] * (hi - t) * (hi + t) / 6) * t) /
                 hi;
      // Every piece is a subpath of its own with two points, so a pen that also fills finds no
      // area to fill.
      CGContextMoveToPoint(m_context, px, py);
      CGContextAddLineToPoint(m_context, x, y);
      px = x;
      py = y;
    }
  }
  // 4. Draw.
  DrawPathWithPenMode(pen);
}

void Graphics::DrawString(const char16_t* text, int length, const Gdiplus::Font* font, const PointF& origin,
                          Brush* brush) {
  if (!m_context || !text) return;
  if (font) font->Draw(m_context);
  // Without a brush the text takes the drawing mode and fill colour the context already has.
  if (brush) {
    CGContextSetTextDrawingMode(m_context, kCGTextFill);
    brush->Draw(m_context);
  }
  // The context is flipped to make y grow downward, which would also turn the glyphs upside down;
  // negating y in the text matrix sets them upright again.
  CGContextSetTextMatrix(m_context, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
  size_t count = length == -1 ? Uni_strlen(text) : size_t(std::max(length, 0));
  // The count is cut to the real length, so asking for 5 characters of a 3-character text draws 3.
  // A negative length other than -1 gives no text.
  std::u16string part(text, std::min(count, Uni_strlen(text)));
  // The program's 8-bit text, which the Quartz text call decodes.
  const char* bytes = UnicodeToAnsi(part.c_str());
  CGContextShowTextAtPoint(m_context, origin.x, origin.y, bytes, std::strlen(bytes));
}

}  // namespace MacGdiplus
