// Pen, lines, rectangles, ovals, rounded rectangles, arcs, polygons, regions, clipping and
// ScrollRect: every shape becomes a mask of whole pixels that is painted with the pen's pattern
// and transfer mode, so colours stay exact and XOR drawing undoes itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "host/memory/MacMemory.h"
#include "host/quickdraw/QDInternal.h"

using namespace host::qd;

namespace {

const Pattern kBlack{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
const Pattern kWhite{{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kGray{{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
const Pattern kLightGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDarkGray{{0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd, 0x77, 0xdd}};

// A Mac Rect excludes its right and bottom edges while QRect takes a width and height, so left 2
// and right 5 become 3 columns, 2 to 4. Empty or inverted rectangles give a null QRect, which
// turns into an empty region in the callers that build one.
QRect LocalQRect(const Rect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return QRect();
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// penHidden is a nesting count, not a flag: zero or less means shown. A pen without width or
// height marks nothing, so line and frame callers can leave before building a mask.
bool PenVisible(GrafPtr port) { return port->penHidden <= 0 && port->penSize.h > 0 && port->penSize.v > 0; }

// Regions being recorded take the interiors of framed shapes (combined by exclusive or, as
// overlapping outlines of a region definition are).
bool RecordRegion(GrafPtr port, const QRegion& local) {
  if (!port->recordingRgn) return false;
  // With exclusive or, an outline inside another cuts a hole, and the same outline recorded twice
  // cancels out.
  port->recordedRgn = port->recordedRgn.xored(local);
  return true;
}

// Turns a pixel mask into a region in port coordinates by collecting each row's runs of set pixels
// as rectangles one pixel high. The result has to be local because recorded regions are later
// handed to callers who use them with local rectangles and points.
QRegion MaskToLocalRegion(GrafPtr port, const Mask& m) {
  QRegion r;
  for (int y = m.box.top(); y <= m.box.bottom(); ++y) {
    int x = m.box.left();
    while (x <= m.box.right()) {
      while (x <= m.box.right() && !m.Get(x, y)) ++x;
      // With pixels 3, 4 and 5 set, start is 3 and x stops at 6, giving a rectangle 3 wide. If the
      // rest of the row is clear, x equals start and nothing is added.
      int start = x;
      while (x <= m.box.right() && m.Get(x, y)) ++x;
      if (x > start) r += QRect(start, y, x - start, 1);
    }
  }
  return LocalRegion(port, r);
}

// The pixels the pen covers going from a to b (local coordinates): the pen rectangle, its
// top-left corner at each point of the line.
void AddLine(GrafPtr port, Mask& m, Point a, Point b) {
  // Both ends move from port coordinates to mask pixels here; everything below works in pixels.
  int x0 = a.h - port->portRect.left, y0 = a.v - port->portRect.top;
  int x1 = b.h - port->portRect.left, y1 = b.v - port->portRect.top;
  int pw = port->penSize.h, ph = port->penSize.v;
  // Integer line stepping: dy is held negative so that err balances both axes. From (0,0) to
  // (4,2), dx is 4, dy is -2 and err starts at 2, and the points visited are (0,0), (1,1), (2,1),
  // (3,2) and (4,2).
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // The whole pen rectangle is stamped at each point. Stamps overlap, but they only set mask
    // pixels, so the later paint touches each pixel once and XOR lines do not cancel themselves.
    for (int y = y0; y < y0 + ph; ++y) m.Span(y, x0, x0 + pw);
    // The end test comes after the stamp, so the last point is drawn and a line of no length still
    // leaves one pen-sized dot.
    if (x0 == x1 && y0 == y1) break;
    // e2 is taken once, before either step changes err, because both tests below must judge the
    // same position. When both hold, the step is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

QRect LineBox(GrafPtr port, Point a, Point b) {
  // The two-point QRect constructor includes both corners, hence the -1. A line from h 10 to 20
  // with a pen 3 wide and the port's left at 0 covers columns 10 to 22. Cutting the box to the
  // port keeps the mask small however long the line is.
  QRect r(QPoint(std::min(a.h, b.h) - port->portRect.left, std::min(a.v, b.v) - port->portRect.top),
          QPoint(std::max(a.h, b.h) - port->portRect.left + port->penSize.h - 1,
                 std::max(a.v, b.v) - port->portRect.top + port->penSize.v - 1));
  return r & QRect(0, 0, port->width, port->height);
}

void DrawLineTo(Point to) {
  GrafPtr port = Current();
  Point from = port->penLoc;
  // The pen moves before any of the returns below, so recording or a hidden pen still advances it.
  // The old position must be read first, as it is the start of the line.
  port->penLoc = to;
  // Polygon recording is tested before region recording. Both gather points in the same polyPoints
  // list, so with both open the line goes to the polygon.
  if (port->recordingPoly) {
    if (port->polyPoints.empty()) port->polyPoints.push_back(from);
    port->polyPoints.push_back(to);
    return;
  }
  if (port->recordingRgn) {
    // MoveTo empties the list when it ends an outline, so the first line after a move has to add
    // its own starting point.
    if (port->polyPoints.empty()) port->polyPoints.push_back(from);
    port->polyPoints.push_back(to);
    return;
  }
  if (!PenVisible(port)) return;
  Mask m(LineBox(port, from, to));
  AddLine(port, m, from, to);
  PaintMask(port, m, port->penPat, port->penMode);
}

// Builds a frame as the shape less the same shape inset by the pen size, so the line lies wholly
// inside the rectangle. With a 1 by 1 pen, a rectangle from 0 to 10 loses its inner part from 1 to
// 9. The corner sizes shrink by twice the pen to follow the inset.
Mask FrameOf(GrafPtr port, const Rect& r, Mask (*shape)(GrafPtr, const Rect&, int, int), int ow, int oh) {
  Mask outer = shape(port, r, ow, oh);
  Rect inner = r;
  inner.left = int16_t(inner.left + port->penSize.h);
  inner.right = int16_t(inner.right - port->penSize.h);
  inner.top = int16_t(inner.top + port->penSize.v);
  inner.bottom = int16_t(inner.bottom - port->penSize.v);
  // When the pen is too thick to leave an interior, nothing is subtracted and the shape comes out
  // solid: a width of 4 with a pen 2 wide gives an inner left and right of 2.
  if (inner.left < inner.right && inner.top < inner.bottom)
    outer.Subtract(shape(port, inner, ow - 2 * port->penSize.h, oh - 2 * port->penSize.v));
  return outer;
}

// These three wrappers give the mask builders one signature, so that Shape and FrameOf can take
// them as a function pointer. The corner sizes matter to RoundShape alone.
Mask RectShape(GrafPtr port, const Rect& r, int, int) { return RectMask(port, r); }
Mask OvalShape(GrafPtr port, const Rect& r, int, int) { return OvalMask(port, r); }
Mask RoundShape(GrafPtr port, const Rect& r, int ow, int oh) { return RoundRectMask(port, r, ow, oh); }

enum class Verb { Frame, Paint, Erase, Invert, Fill };

// Paints a finished mask according to the verb. Frame and Paint use the pen's pattern and mode and
// respect a hidden pen; Erase, Invert and Fill ignore the pen altogether.
void Apply(GrafPtr port, const Mask& m, Verb verb, const Pattern* pattern) {
  switch (verb) {
    case Verb::Frame:
    case Verb::Paint:
      // The pen size is not tested, because painting an interior does not depend on it; Shape has
      // already tested it for frames.
      if (port->penHidden > 0) return;
      PaintMask(port, m, port->penPat, port->penMode);
      break;
    case Verb::Erase:
      PaintMask(port, m, port->bkPat, patCopy);
      break;
    case Verb::Invert:
      InvertMask(port, m);
      break;
    case Verb::Fill:
      PaintMask(port, m, pattern ? *pattern : kBlack, patCopy);
      break;
  }
}

// Common path of the rectangle, oval and rounded rectangle calls: build the mask with the given
// shape function, then hand it to Apply. A null rectangle does nothing.
void Shape(const Rect* r, Verb verb, const Pattern* pattern, Mask (*shape)(GrafPtr, const Rect&, int, int), int ow,
           int oh) {
  if (!r) return;
  GrafPtr port = Current();
  if (verb == Verb::Frame) {
    // While a region is open, framing adds the full interior instead of the outline and draws
    // nothing. The test comes before PenVisible so that a hidden pen still records. The other
    // verbs keep drawing.
    if (port->recordingRgn) {
      RecordRegion(port, MaskToLocalRegion(port, shape(port, *r, ow, oh)));
      return;
    }
    if (!PenVisible(port)) return;
    Apply(port, FrameOf(port, *r, shape, ow, oh), verb, pattern);
    return;
  }
  Apply(port, shape(port, *r, ow, oh), verb, pattern);
}

// Pixels whose centres lie inside the polygon by the even-odd rule (pixel coordinates).
Mask PolygonMask(GrafPtr port, const std::vector<Point>& pts) {
  // Fewer than three points enclose no area, so callers get an empty mask; a null polygon handle
  // ends up here too.
  if (pts.size() < 3) return Mask(QRect());
  int minX = pts[0].h, maxX = pts[0].h, minY = pts[0].v, maxY = pts[0].v;
  for (const Point& p : pts) {
    minX = std::min<int>(minX, p.h);
    maxX = std::max<int>(maxX, p.h);
    minY = std::min<int>(minY, p.v);
    maxY = std::max<int>(maxY, p.v);
  }
  int ox = port->portRect.left, oy = port->portRect.top;
  // The -1 makes the right and bottom edges exclusive: vertices from h 0 to 10 cover columns 0 to
  // 9. Only rows and columns inside the port are worked out.
  QRect box = QRect(QPoint(minX - ox, minY - oy), QPoint(maxX - ox - 1, maxY - oy - 1)) &
              QRect(0, 0, port->width, port->height);
  Mask m(box);
  if (box.isEmpty()) return m;
  std::vector<double> xs;
  size_t n = pts.size();
  for (int y = box.top(); y <= box.bottom(); ++y) {
    // The row is sampled at its centre, in port coordinates. As vertices are whole numbers and yc
    // ends in .5, no vertex lies on the sample line, so horizontal edges are skipped and the
    // division below cannot be by zero.
    double yc = y + oy + 0.5;
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const Point& a = pts[i];
      // The modulo joins the last point to the first, so the outline is closed even if the caller
      // did not return to its start. A repeated closing point adds an edge without height, which
      // crosses no row.
      const Point& b = pts[(i + 1) % n];
      if ((a.v <= yc && b.v > yc) || (b.v <= yc && a.v > yc))
        xs.push_back(a.h + (yc - a.v) * double(b.h - a.h) / double(b.v - a.v));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings pair up as enter and leave, which is the even-odd rule. Crossings at 2.3
    // and 5.5 give 2 and 5, so columns 2 to 4 are filled. A centre exactly on the leaving edge is
    // left out, so polygons sharing an edge do not both claim its pixels.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      int x0 = int(std::ceil(xs[i] - 0.5)) - ox;
      int x1 = int(std::ceil(xs[i + 1] - 0.5)) - ox;
      m.Span(y, x0, x1);
    }
  }
  return m;
}

std::vector<Point> PolyPoints(PolyHandle poly) {
  std::vector<Point> pts;
  if (!poly || !*poly) return pts;
  // The point count comes from polySize, not from the handle's size: 12 bytes past the header are
  // 3 points of 4 bytes each.
  int n = ((**poly).polySize - int(offsetof(Polygon, polyPoints))) / int(sizeof(Point));
  for (int i = 0; i < n; ++i) pts.push_back((**poly).polyPoints[i]);
  return pts;
}

// Ends the outline drawn so far and adds its interior to the open region. The swap empties
// polyPoints even when there are too few points to enclose anything, so leftovers do not leak into
// the next outline. It must run while recordingRgn is still set, because RecordRegion tests that
// flag.
void FlushOutline(GrafPtr port) {
  std::vector<Point> outline;
  outline.swap(port->polyPoints);
  if (outline.size() >= 3) RecordRegion(port, MaskToLocalRegion(port, PolygonMask(port, outline)));
}

// Tells whether an angle in degrees lies in the arc that begins at start. A negative arc runs
// backwards and is turned round first: start 90 with arc -30 becomes start 60 with arc 30.
bool AngleIn(double angle, int start, int arc) {
  if (arc >= 360 || arc <= -360) return true;
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  // fmod keeps the sign of its left side, so negative results are lifted by 360. Angle 10 with
  // start 350 and arc 30 gives -340, then 20, which is inside. The end angle is excluded, so
  // adjoining arcs do not overlap.
  double d = std::fmod(angle - start, 360.0);
  if (d < 0) d += 360.0;
  return d < arc;
}

// Clears the mask pixels whose direction from the centre falls outside the arc. The centre comes
// from the shape's rectangle rather than from the mask's box.
Mask Wedge(GrafPtr port, Mask m, const Rect& r, int start, int arc) {
  QRect full = PixelRect(port, r);
  double cx = full.left() + full.width() / 2.0, cy = full.top() + full.height() / 2.0;
  // A lower limit of 1 on the radii keeps the divisions below defined for an empty rectangle.
  double rx = std::max(1.0, full.width() / 2.0), ry = std::max(1.0, full.height() / 2.0);
  for (int y = m.box.top(); y <= m.box.bottom(); ++y)
    for (int x = m.box.left(); x <= m.box.right(); ++x) {
      // Offsets are divided by the radii, so angles follow the rectangle's proportions: 45 degrees
      // points at its top right corner whatever its shape.
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      // Passing dx first and -dy second puts 0 degrees at the top and counts clockwise, with 90 at
      // the right.
      double a = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
      if (a < 0) a += 360.0;
      if (!AngleIn(a, start, arc)) m.bits[size_t(y - m.box.top()) * m.box.width() + (x - m.box.left())] = 0;
    }
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pen

void PenSize(short width, short height) {
  GrafPtr port = Current();
  // Point holds the vertical value first, so height comes before width.
  port->penSize = Point{height, width};
}

void PenMode(short mode) { Current()->penMode = mode; }

void PenPat(const Pattern* pattern) {
  if (pattern) Current()->penPat = *pattern;
}

// The pen's location and its hidden count are left as they are.
void PenNormal() {
  GrafPtr port = Current();
  port->penSize = Point{1, 1};
  port->penMode = patCopy;
  port->penPat = kBlack;
}

// Calls nest: after two HidePen calls it takes two ShowPen calls before the pen draws again.
void HidePen() { Current()->penHidden++; }
void ShowPen() { Current()->penHidden--; }

void GetPen(Point* pt) {
  if (pt) *pt = Current()->penLoc;
}

// The hidden count is not part of the saved state, so SetPenState does not undo a HidePen.
void GetPenState(PenState* state) {
  if (!state) return;
  GrafPtr port = Current();
  state->pnLoc = port->penLoc;
  state->pnSize = port->penSize;
  state->pnMode = port->penMode;
  state->pnPat = port->penPat;
}

void SetPenState(const PenState* state) {
  if (!state) return;
  GrafPtr port = Current();
  // The location is written directly rather than through MoveTo, so restoring a state neither ends
  // a region outline nor adds a polygon point.
  port->penLoc = state->pnLoc;
  port->penSize = state->pnSize;
  port->penMode = state->pnMode;
  port->penPat = state->pnPat;
}

void MoveTo(short h, short v) {
  GrafPtr port = Current();
  // A move inside a region definition ends the outline drawn so far.
  if (port->recordingRgn) FlushOutline(port);
  port->penLoc = Point{v, h};
  // An open polygon is one continuous list of points, so a move adds a vertex just as a line does.
  if (port->recordingPoly) port->polyPoints.push_back(port->penLoc);
}

void Move(short dh, short dv) {
  GrafPtr port = Current();
  // Going through MoveTo gives relative moves the same recording rules as absolute ones.
  MoveTo(short(port->penLoc.h + dh), short(port->penLoc.v + dv));
}

void LineTo(short h, short v) { DrawLineTo(Point{v, h}); }

void Line(short dh, short dv) {
  GrafPtr port = Current();
  DrawLineTo(Point{int16_t(port->penLoc.v + dv), int16_t(port->penLoc.h + dh)});
}

void BackPat(const Pattern* pattern) {
  if (pattern) Current()->bkPat = *pattern;
}

// The comma expression copies the pattern and yields the caller's own pointer, so the call can be
// used as an argument; null comes back as null.
Pattern* GetQDGlobalsBlack(Pattern* p) { return p ? (*p = kBlack, p) : p; }
Pattern* GetQDGlobalsWhite(Pattern* p) { return p ? (*p = kWhite, p) : p; }
Pattern* GetQDGlobalsGray(Pattern* p) { return p ? (*p = kGray, p) : p; }
Pattern* GetQDGlobalsLightGray(Pattern* p) { return p ? (*p = kLightGray, p) : p; }
Pattern* GetQDGlobalsDarkGray(Pattern* p) { return p ? (*p = kDarkGray, p) : p; }

Point* GetPortPenSize(CGrafPtr port, Point* size) {
  // A null port means the current one, in these getters and in the two pen setters below.
  if (size) *size = (port ? port : Current())->penSize;
  return size;
}

short GetPortPenMode(CGrafPtr port) { return (port ? port : Current())->penMode; }

void SetPortPenSize(CGrafPtr port, Point size) { (port ? port : Current())->penSize = size; }
void SetPortPenMode(CGrafPtr port, short mode) { (port ? port : Current())->penMode = mode; }

Point* GetPortPenLocation(CGrafPtr port, Point* location) {
  if (location) *location = (port ? port : Current())->penLoc;
  return location;
}

// ---------------------------------------------------------------------------------------------
// Shapes

void FrameRect(const Rect* r) { Shape(r, Verb::Frame, nullptr, RectShape, 0, 0); }
void PaintRect(const Rect* r) { Shape(r, Verb::Paint, nullptr, RectShape, 0, 0); }
void EraseRect(const Rect* r) { Shape(r, Verb::Erase, nullptr, RectShape, 0, 0); }
void InvertRect(const Rect* r) { Shape(r, Verb::Invert, nullptr, RectShape, 0, 0); }
void FillRect(const Rect* r, const Pattern* p) { Shape(r, Verb::Fill, p, RectShape, 0, 0); }
void FrameOval(const Rect* r) { Shape(r, Verb::Frame, nullptr, OvalShape, 0, 0); }
void PaintOval(const Rect* r) { Shape(r, Verb::Paint, nullptr, OvalShape, 0, 0); }
void EraseOval(const Rect* r) { Shape(r, Verb::Erase, nullptr, OvalShape, 0, 0); }
void InvertOval(const Rect* r) { Shape(r, Verb::Invert, nullptr, OvalShape, 0, 0); }
void FillOval(const Rect* r, const Pattern* p) { Shape(r, Verb::Fill, p, OvalShape, 0, 0); }
void FrameRoundRect(const Rect* r, short ow, short oh) { Shape(r, Verb::Frame, nullptr, RoundShape, ow, oh); }
void PaintRoundRect(const Rect* r, short ow, short oh) { Shape(r, Verb::Paint, nullptr, RoundShape, ow, oh); }
void EraseRoundRect(const Rect* r, short ow, short oh) { Shape(r, Verb::Erase, nullptr, RoundShape, ow, oh); }
void InvertRoundRect(const Rect* r, short ow, short oh) { Shape(r, Verb::Invert, nullptr, RoundShape, ow, oh); }
void FillRoundRect(const Rect* r, short ow, short oh, const Pattern* p) {
  Shape(r, Verb::Fill, p, RoundShape, ow, oh);
}

void FrameArc(const Rect* r, short startAngle, short arcAngle) {
  if (!r) return;
  GrafPtr port = Current();
  if (!PenVisible(port)) return;
  // The wedge is cut from the finished oval frame, so the result is a piece of the curve without
  // lines to the centre. Arcs bypass Shape and therefore take no part in region recording.
  PaintMask(port, Wedge(port, FrameOf(port, *r, OvalShape, 0, 0), *r, startAngle, arcAngle), port->penPat,
            port->penMode);
}

void PaintArc(const Rect* r, short startAngle, short arcAngle) {
  if (!r) return;
  GrafPtr port = Current();
  if (port->penHidden > 0) return;
  PaintMask(port, Wedge(port, OvalMask(port, *r), *r, startAngle, arcAngle), port->penPat, port->penMode);
}

// ---------------------------------------------------------------------------------------------
// Polygons

PolyHandle OpenPoly() {
  GrafPtr port = Current();
  // The handle starts with just the header. Points gather in the port until ClosePoly copies them
  // in, and a failed allocation leaves the recording state untouched.
  Handle h = NewHandleClear(Size(offsetof(Polygon, polyPoints)));
  if (!h) return nullptr;
  PolyHandle poly = reinterpret_cast<PolyHandle>(h);
  (**poly).polySize = int16_t(offsetof(Polygon, polyPoints));
  port->recordingPoly = true;
  port->openPoly = poly;
  port->polyPoints.clear();
  return poly;
}

void ClosePoly() {
  GrafPtr port = Current();
  if (!port->recordingPoly) return;
  port->recordingPoly = false;
  PolyHandle poly = port->openPoly;
  port->openPoly = nullptr;
  std::vector<Point> pts;
  // Taking the points out by swap leaves the port's list empty for the next polygon or region.
  pts.swap(port->polyPoints);
  if (!poly) return;
  Size size = Size(offsetof(Polygon, polyPoints)) + Size(sizeof(Point) * pts.size());
  // The size is at least a full Polygon, so the declared struct fits even with no points. Resizing
  // may move the block, which is why each later access goes through the handle again.
  SetHandleSize(reinterpret_cast<Handle>(poly), std::max<Size>(size, Size(sizeof(Polygon))));
  // On failure polySize still holds the header size set by OpenPoly, so the polygon reads as
  // having no points.
  if (MemError() != noErr) return;
  (**poly).polySize = int16_t(std::min<Size>(size, 32767));
  Rect box{};
  // The box starts at the first point, not at zero; otherwise a polygon far from the origin would
  // get a box reaching back to (0,0).
  if (!pts.empty()) box = Rect{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
  for (size_t i = 0; i < pts.size(); ++i) {
    (**poly).polyPoints[i] = pts[i];
    box.left = std::min(box.left, pts[i].h);
    box.right = std::max(box.right, pts[i].h);
    box.top = std::min(box.top, pts[i].v);
    box.bottom = std::max(box.bottom, pts[i].v);
  }
  (**poly).polyBBox = box;
}

void KillPoly(PolyHandle poly) {
  if (!poly) return;
  GrafPtr port = Current();
  // Killing the polygon being recorded also ends the recording; otherwise ClosePoly would resize a
  // disposed handle.
  if (port->openPoly == poly) {
    port->openPoly = nullptr;
    port->recordingPoly = false;
    port->polyPoints.clear();
  }
  DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, short dh, short dv) {
  if (!poly || !*poly) return;
  std::vector<Point> pts = PolyPoints(poly);
  for (size_t i = 0; i < pts.size(); ++i) {
    (**poly).polyPoints[i].h = int16_t(pts[i].h + dh);
    (**poly).polyPoints[i].v = int16_t(pts[i].v + dv);
  }
  OffsetRect(&(**poly).polyBBox, dh, dv);
}

void FramePoly(PolyHandle poly) {
  std::vector<Point> pts = PolyPoints(poly);
  GrafPtr port = Current();
  if (pts.empty()) return;
  // In an open region the interior is recorded and the pen stays where it was.
  if (port->recordingRgn) {
    RecordRegion(port, MaskToLocalRegion(port, PolygonMask(port, pts)));
    return;
  }
  if (PenVisible(port)) {
    QRect box;
    // Segments run from point to point without joining the last to the first, so the outline is
    // closed only if its points return to the start.
    for (size_t i = 0; i + 1 < pts.size(); ++i) box |= LineBox(port, pts[i], pts[i + 1]);
    if (pts.size() == 1) box = LineBox(port, pts[0], pts[0]);
    Mask m(box);
    // All segments share one mask that is painted once, so pixels at the corners are not inverted
    // twice in an XOR mode.
    for (size_t i = 0; i + 1 < pts.size(); ++i) AddLine(port, m, pts[i], pts[i + 1]);
    PaintMask(port, m, port->penPat, port->penMode);
  }
  // The pen ends at the last point even when it is hidden and nothing was drawn.
  port->penLoc = pts.back();
}

void PaintPoly(PolyHandle poly) {
  GrafPtr port = Current();
  if (port->penHidden > 0) return;
  PaintMask(port, PolygonMask(port, PolyPoints(poly)), port->penPat, port->penMode);
}

void ErasePoly(PolyHandle poly) {
  GrafPtr port = Current();
  PaintMask(port, PolygonMask(port, PolyPoints(poly)), port->bkPat, patCopy);
}

void InvertPoly(PolyHandle poly) {
  GrafPtr port = Current();
  InvertMask(port, PolygonMask(port, PolyPoints(poly)));
}

void FillPoly(PolyHandle poly, const Pattern* pattern) {
  GrafPtr port = Current();
  PaintMask(port, PolygonMask(port, PolyPoints(poly)), pattern ? *pattern : kBlack, patCopy);
}

// ---------------------------------------------------------------------------------------------
// Regions

RgnHandle NewRgn() { return new OpaqueRgnHandle; }
// Regions are plain heap objects owned by whoever called NewRgn; deleting null does nothing.
void DisposeRgn(RgnHandle rgn) { delete rgn; }

void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (src && dst) dst->region = src->region;
}

void SetEmptyRgn(RgnHandle rgn) {
  if (rgn) rgn->region = QRegion();
}

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
  if (!rgn) return;
  Rect r{top, left, bottom, right};
  rgn->region = QRegion(LocalQRect(r));
}

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (rgn && r) rgn->region = QRegion(LocalQRect(*r));
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
  if (rgn) rgn->region.translate(dh, dv);
}

void InsetRgn(RgnHandle rgn, short dh, short dv) {
  if (!rgn) return;
  // Each shift is taken from an unchanged copy, since shifting the running result would add up the
  // distances. A row from 0 to 9 with dh 2 becomes 1 to 8 after the first pass and 2 to 7 after
  // the second.
  const QRegion original = rgn->region;
  QRegion r = original;
  // Shrinking keeps the pixels whose neighbours within (dh, dv) all belong to the region;
  // growing (negative insets) adds those within that distance.
  for (int i = 1; i <= std::abs(int(dh)); ++i) {
    QRegion a = original.translated(i, 0), b = original.translated(-i, 0);
    r = dh > 0 ? (r & a & b) : (r | a | b);
  }
  // The vertical pass starts from the horizontal result, so together they test a whole rectangle
  // of neighbours, corners included.
  QRegion h = r;
  for (int i = 1; i <= std::abs(int(dv)); ++i) {
    QRegion a = h.translated(0, i), b = h.translated(0, -i);
    r = dv > 0 ? (r & a & b) : (r | a | b);
  }
  rgn->region = r;
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle out) {
  // The result is computed before it is assigned, so out may be one of the inputs. A null argument
  // leaves out unchanged; the three functions below behave alike.
  if (a && b && out) out->region = a->region & b->region;
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle out) {
  if (a && b && out) out->region = a->region | b->region;
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle out) {
  if (a && b && out) out->region = a->region - b->region;
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out) {
  if (a && b && out) out->region = a->region ^ b->region;
}

Boolean PtInRgn(Point pt, RgnHandle rgn) { return rgn && rgn->region.contains(QPoint(pt.h, pt.v)); }

Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
  return r && rgn && rgn->region.intersects(LocalQRect(*r));
}

Boolean EqualRgn(RgnHandle a, RgnHandle b) { return a && b && a->region == b->region; }
Boolean EmptyRgn(RgnHandle rgn) { return !rgn || rgn->region.isEmpty(); }

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
  if (!bounds) return bounds;
  *bounds = Rect{};
  if (rgn && !rgn->region.isEmpty()) {
    // QRect's bottom and right name the last pixel inside, so 1 is added to get the exclusive
    // edges of a Rect.
    QRect b = rgn->region.boundingRect();
    *bounds = Rect{int16_t(b.top()), int16_t(b.left()), int16_t(b.bottom() + 1), int16_t(b.right() + 1)};
  }
  return bounds;
}

// An empty region has no rectangles and counts as rectangular.
Boolean IsRegionRectangular(RgnHandle rgn) { return rgn && rgn->region.rectCount() <= 1; }

void OpenRgn() {
  GrafPtr port = Current();
  port->recordingRgn = true;
  port->recordedRgn = QRegion();
  port->polyPoints.clear();
}

void CloseRgn(RgnHandle rgn) {
  GrafPtr port = Current();
  if (!port->recordingRgn) return;
  // The last outline has no following move to end it, so it is added here, before recording is
  // switched off.
  FlushOutline(port);
  port->recordingRgn = false;
  if (rgn) rgn->region = port->recordedRgn;
  port->recordedRgn = QRegion();
}

void FrameRgn(RgnHandle rgn) {
  if (!rgn) return;
  GrafPtr port = Current();
  if (!PenVisible(port)) return;
  Mask outer = RegionMask(port, rgn->region);
  // The frame is the region less the region shrunk by the pen size.
  OpaqueRgnHandle inner{rgn->region};
  // The inset works on a local copy, so the caller's region keeps its shape. Parts too narrow to
  // survive the inset are painted solid.
  InsetRgn(&inner, port->penSize.h, port->penSize.v);
  outer.Subtract(RegionMask(port, inner.region));
  PaintMask(port, outer, port->penPat, port->penMode);
}

void PaintRgn(RgnHandle rgn) {
  if (!rgn) return;
  GrafPtr port = Current();
  if (port->penHidden > 0) return;
  PaintMask(port, RegionMask(port, rgn->region), port->penPat, port->penMode);
}

void EraseRgn(RgnHandle rgn) {
  if (!rgn) return;
  GrafPtr port = Current();
  PaintMask(port, RegionMask(port, rgn->region), port->bkPat, patCopy);
}

void InvertRgn(RgnHandle rgn) {
  if (!rgn) return;
  GrafPtr port = Current();
  InvertMask(port, RegionMask(port, rgn->region));
}

void FillRgn(RgnHandle rgn, const Pattern* pattern) {
  if (!rgn) return;
  GrafPtr port = Current();
  PaintMask(port, RegionMask(port, rgn->region), pattern ? *pattern : kBlack, patCopy);
}

// ---------------------------------------------------------------------------------------------
// Clipping

void ClipRect(const Rect* r) {
  // The clip is kept in port coordinates, and an empty rectangle gives an empty clip.
  if (r) Current()->clip = QRegion(LocalQRect(*r));
}

void SetClip(RgnHandle rgn) {
  if (rgn) Current()->clip = rgn->region;
}

void GetClip(RgnHandle rgn) {
  if (rgn) rgn->region = Current()->clip;
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle rgn) {
  if (rgn) rgn->region = (port ? port : Current())->clip;
  return rgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle rgn) {
  // Unlike the getter, this does not fall back to the current port: a null port is ignored.
  if (port && rgn) port->clip = rgn->region;
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn) {
  if (!port) port = Current();
  // The visible region is stored in pixels, unlike the clip, so it is converted on the way out and
  // back again in SetPortVisibleRegion.
  if (rgn) rgn->region = LocalRegion(port, port->visible);
  return rgn;
}

void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn) {
  if (port && rgn) port->visible = PixelRegion(port, rgn->region) & QRect(0, 0, port->width, port->height);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void ScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn) {
  // Clearing the update region first means each early return leaves it empty rather than stale.
  if (updateRgn) updateRgn->region = QRegion();
  if (!r) return;
  GrafPtr port = Current();
  QRect area = PixelRect(port, *r) & QRect(0, 0, port->width, port->height);
  QRegion drawable = DrawableRegion(port) & area;
  if (drawable.isEmpty()) return;
  Surface s = SurfaceOf(port);
  // A copy of the pixels of the area, then every pixel takes the one (dh, dv) before it when
  // that one lies in the area; the others are uncovered and get the background colour.
  QRect box = drawable.boundingRect();
  std::vector<uint32_t> copy(size_t(box.width()) * box.height());
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      copy[size_t(y - box.top()) * box.width() + (x - box.left())] = s.Get(x, y);
  uint32_t back = s.ValueOf(Rgb8(port->back));
  QRegion uncovered;
  // Only drawable pixels are written. Scrolling an area 20 wide by dh 5 fills column 7 from column
  // 2, while columns 0 to 4 have no source and become background.
  for (const QRect& rr : drawable) {
    for (int y = rr.top(); y <= rr.bottom(); ++y) {
      int start = -1;
      // The loop goes one column past the edge so that an uncovered run reaching the right side is
      // still closed and added.
      for (int x = rr.left(); x <= rr.right() + 1; ++x) {
        bool inside = x <= rr.right();
        bool fromInside = false;
        if (inside) {
          int sx = x - dh, sy = y - dv;
          // This test also keeps the index into the copy in range, because the copy spans the
          // bounding box of the drawable region.
          fromInside = drawable.contains(QPoint(sx, sy));
          if (fromInside) s.Set(x, y, copy[size_t(sy - box.top()) * box.width() + (sx - box.left())]);
          else s.Set(x, y, back);
        }
        if (inside && !fromInside) {
          if (start < 0) start = x;
        } else if (start >= 0) {
          uncovered += QRect(start, y, x - start, 1);
          start = -1;
        }
      }
    }
  }
  if (updateRgn) updateRgn->region = LocalRegion(port, uncovered);
  NotifyChanged(port, box);
}
