// Quartz 2D contexts on QPainter over the pixels of a QuickDraw port or a bitmap.
//
// Every context keeps its own graphics state stack (CTM, clip, colours, line style, text state) and
// its current path in the context's default space (origin bottom-left, y up), as Quartz does: path
// elements are transformed by the CTM when they are added, strokes use the CTM in force when they
// are painted.
#include "host/quartz/Quartz.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QDInternal.h"

namespace {

// Both libraries multiply row vectors, so the six numbers carry over unchanged: x' = a*x + c*y +
// tx and y' = b*x + d*y + ty. A product A * B therefore applies A first, which the transform
// chains below depend on.
QTransform ToQ(const CGAffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }
CGAffineTransform FromQ(const QTransform& q) { return CGAffineTransform{q.m11(), q.m12(), q.m21(), q.m22(), q.dx(), q.dy()}; }

// The components are clamped first because Qt does not treat values outside 0 to 1 as ordinary
// RGB: an alpha out of range is refused, so 1.2 has to become 1.0 before the call.
QColor Colour(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  QColor c;
  c.setRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)), float(std::clamp(b, 0.0, 1.0)),
            float(std::clamp(a, 0.0, 1.0)));
  return c;
}

// The part of a context that CGContextSaveGState copies and CGContextRestoreGState brings back.
// The current path is not in here, so a restore leaves it alone. A field added here is saved and
// restored without further work.
struct GState {
  QTransform ctm;
  bool hasClip = false;
  // Means something only while hasClip is true. It is kept apart from the CTM, so later CTM
  // changes do not move a clip that is already set.
  QPainterPath clip;  // default space
  QColor fill{0, 0, 0};
  QColor stroke{0, 0, 0};
  // Applied as the painter's opacity in Begin, on top of the alpha that the fill and stroke
  // colours carry themselves.
  qreal alpha = 1.0;
  qreal lineWidth = 1.0;
  Qt::PenCapStyle cap = Qt::FlatCap;
  // Miter joins whose miter exceeds the limit become bevels, as in Quartz.
  Qt::PenJoinStyle join = Qt::SvgMiterJoin;
  qreal miter = 10.0;
  // Lengths in user units, as the caller gave them. StrokePen converts them when painting, so the
  // line width may change after the dashes are set.
  std::vector<qreal> dashes;
  qreal dashPhase = 0;
  bool antialias = true;
  bool allowsAntialias = true;
  bool smoothImages = true;
  QFont font{QStringLiteral("DejaVu Sans")};
  bool macRoman = true;
  CGTextDrawingMode textMode = kCGTextFill;
  // Its translation part is the text position, which CGContextShowText moves on after drawing.
  QTransform textMatrix;
  qreal charSpacing = 0;
};

// Arcs as cubic Bezier pieces of at most a quarter turn; the start joins the path with a line
// (or starts it).
void AddArcPieces(QPainterPath& path, const QTransform& m, qreal cx, qreal cy, qreal r, qreal start, qreal sweep) {
  // Points are computed on the true circle in the caller's space and mapped by m afterwards, so a
  // CTM with unequal scales turns the arc into the right ellipse.
  auto at = [&](qreal a) { return QPointF(cx + r * std::cos(a), cy + r * std::sin(a)); };
  QPointF first = m.map(at(start));
  // elementCount is tested instead of isEmpty, because Qt calls a path holding a lone move empty,
  // and the line from that point would then be lost.
  if (path.elementCount() == 0) path.moveTo(first);
  else path.lineTo(first);
  if (r <= 0 || sweep == 0) return;
  // The small subtraction keeps rounding from adding a piece: a half turn whose ratio comes out as
  // 2.0000000001 still gives 2 pieces, not 3. A full circle gives 4.
  int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  qreal step = sweep / pieces;
  // The control point distance, as a fraction of the radius, that makes a cubic follow the arc.
  // For a quarter turn it is 4/3 * tan(22.5 degrees), about 0.5523. A negative step makes k
  // negative, which puts the control points on the correct side for clockwise arcs too.
  qreal k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    qreal a0 = start + i * step, a1 = a0 + step;
    QPointF p0 = at(a0), p3 = at(a1);
    // The control points lie on the tangents at the two ends: forward from p0 along (-sin, cos),
    // and backward from p3.
    QPointF c1(p0.x() - k * r * std::sin(a0), p0.y() + k * r * std::cos(a0));
    QPointF c2(p3.x() + k * r * std::sin(a1), p3.y() - k * r * std::cos(a1));
    path.cubicTo(m.map(c1), m.map(c2), m.map(p3));
  }
}

// Gives the signed angle to travel, negative for clockwise, at most one full turn. Clockwise from
// 0 to pi/2 has to go the long way: pi/2 - 2pi = -3pi/2. Counterclockwise from 0 to -pi/2 gives
// 3pi/2. Equal angles give 0, and AddArcPieces then adds no curve.
qreal ArcSweep(qreal start, qreal end, bool clockwise) {
  qreal sweep = end - start;
  const qreal full = 2 * std::numbers::pi;
  if (clockwise) {
    // A difference of exactly 2pi has remainder 0 and so becomes -2pi, a whole circle and not an
    // empty arc.
    if (sweep > 0) sweep = std::fmod(sweep, full) - full;
    if (sweep < -full) sweep = -full;
  } else {
    if (sweep < 0) sweep = std::fmod(sweep, full) + full;
    if (sweep > full) sweep = full;
  }
  return sweep;
}

// The arc of radius r tangent to p0->p1 and p1->p2 (in the path's space); a straight line to p1
// when the three points are in line or the radius is 0.
void AddArcToPoint(QPainterPath& path, QPointF p0, QPointF p1, QPointF p2, qreal r, const QTransform& m) {
  // Both vectors point away from the corner p1, so theta below is the angle inside the corner, not
  // the change of direction.
  QPointF v1 = p0 - p1, v2 = p2 - p1;
  qreal l1 = std::hypot(v1.x(), v1.y()), l2 = std::hypot(v2.x(), v2.y());
  if (l1 == 0 || l2 == 0 || r <= 0) {
    path.lineTo(m.map(p1));
    return;
  }
  v1 /= l1;
  v2 /= l2;
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  qreal cosTheta = std::clamp(v1.x() * v2.x() + v1.y() * v2.y(), -1.0, 1.0);
  qreal theta = std::acos(cosTheta);
  // With theta near 0 the divisions by tan and sin below blow up, and with theta near pi the
  // bisector has no length to divide by. Both cases are points in line, so the corner becomes a
  // plain line.
  if (theta < 1e-9 || std::fabs(theta - std::numbers::pi) < 1e-9) {
    path.lineTo(m.map(p1));
    return;
  }
  // The tangent points lie d from the corner, and the centre lies r / sin(theta / 2) along the
  // bisector. With the corner at (0, 0), arms along +x and +y and r = 10, d is 10, the tangent
  // points are (10, 0) and (0, 10), and the centre is (10, 10).
  qreal d = r / std::tan(theta / 2);
  QPointF t1 = p1 + v1 * d, t2 = p1 + v2 * d;
  QPointF bis = v1 + v2;
  qreal bl = std::hypot(bis.x(), bis.y());
  QPointF centre = p1 + bis / bl * (r / std::sin(theta / 2));
  qreal a0 = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
  qreal a1 = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
  // The raw difference may go round the far side of the circle, so it is brought within half a
  // turn. In the example above a0 = -pi/2 and a1 = pi give 3pi/2, which becomes -pi/2, the short
  // arc facing the corner.
  qreal sweep = a1 - a0;
  while (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
  while (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
  // AddArcPieces first draws the line from the current point to the first tangent point, so the
  // straight part needs no code here.
  AddArcPieces(path, m, centre.x(), centre.y(), r, a0, sweep);
}

}  // namespace

// The elements are stored with any matrix already applied. The count is mutable so that it can
// change through a pointer to const. Like the other objects here, a new one starts with one
// reference, owned by its creator, and the counts are plain integers without locking.
struct OpaqueCGPathRef {
  mutable int refs = 1;
  QPainterPath path;
};

// A colour space is no more than its number of components: 3 for RGB, 1 for gray.
// CGBitmapContextCreate picks a pixel format by it, and ShadingColour uses it to read a function's
// results.
struct OpaqueCGColorSpaceRef {
  int refs = 1;
  int components = 3;
};

// A caller's callback with the limits of its inputs and outputs. domain and range hold low and
// high pairs, one pair per dimension, and stay empty when the caller gave none. The info pointer
// is handed to releaseInfo when the last reference goes.
struct OpaqueCGFunctionRef {
  int refs = 1;
  void* info = nullptr;
  size_t inputs = 1;
  size_t outputs = 4;
  std::vector<CGFloat> domain;
  std::vector<CGFloat> range;
  CGFunctionCallbacks callbacks{};
};

// Holds its own reference to the colour space and to the function; CGShadingRelease gives both
// back. The start and end points are in the user space in force when the shading is drawn, not
// when it is created.
struct OpaqueCGShadingRef {
  int refs = 1;
  CGColorSpaceRef space = nullptr;
  CGFunctionRef function = nullptr;
  CGPoint start{}, end{};
  bool extendStart = false, extendEnd = false;
};

struct OpaqueCGImageRef {
  int refs = 1;
  QImage image;
};

// A drawing context over one pixel image. A path point goes from user space through gs.ctm to
// default space, where path and gs.clip are kept, and from there through base to pixels. port is
// set only between QDBeginCGContext and QDEndCGContext; a bitmap context leaves it null.
struct OpaqueCGContextRef {
  int refs = 1;
  QImage target;
  // Backing memory of a bitmap context created without a buffer. target only points into it, so it
  // must not be resized while the context lives.
  std::vector<uint8_t> ownData;
  GrafPtr port = nullptr;
  QImage original;  // indexed ports: the colours before drawing
  QTransform base;  // default space to pixels
  GState gs;
  std::vector<GState> stack;
  QPainterPath path;  // default space
  QPointF pathStart;

  // Prepares a painter from the graphics state. The clip is set under base because it is stored in
  // default space, and Qt fixes it with the transform in force at that moment. Callers must
  // therefore set their own transform after this call, not before.
  void Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, gs.antialias && gs.allowsAntialias);
    p.setRenderHint(QPainter::TextAntialiasing, gs.antialias && gs.allowsAntialias);
    p.setRenderHint(QPainter::SmoothPixmapTransform, gs.smoothImages);
    p.setOpacity(gs.alpha);
    if (gs.hasClip) {
      p.setTransform(base);
      p.setClipPath(gs.clip);
    }
  }
  // Builds the pen for user space coordinates. Qt measures dashes in multiples of the pen width,
  // hence the divisions: lengths 6 and 3 with width 2 become 3 and 1.5, and a phase of 4 becomes
  // 2. With width 0 there is nothing to divide by, and the line stays solid.
  QPen StrokePen() const {
    QPen pen(gs.stroke);
    pen.setWidthF(gs.lineWidth);
    pen.setCapStyle(gs.cap);
    pen.setJoinStyle(gs.join);
    pen.setMiterLimit(gs.miter);
    if (!gs.dashes.empty() && gs.lineWidth > 0) {
      QVector<qreal> pattern;
      for (qreal d : gs.dashes) pattern.append(std::max(d, 1e-3) / gs.lineWidth);
      // Qt wants an even number of entries. Repeating an odd pattern keeps its meaning, since
      // dashes and gaps swap on the second pass: 1, 2, 3 becomes 1, 2, 3, 1, 2, 3.
      if (pattern.size() % 2) pattern += pattern;
      pen.setDashPattern(pattern);
      pen.setDashOffset(gs.dashPhase / gs.lineWidth);
    }
    return pen;
  }
  // Takes a path from default space back to the user space of the present CTM. A CTM that cannot
  // be inverted, such as a scale by 0, gives an empty path, so nothing is stroked.
  QPainterPath UserPath(const QPainterPath& device) const {
    bool ok = false;
    QTransform inv = gs.ctm.inverted(&ok);
    return ok ? inv.map(device) : QPainterPath();
  }
  // The path is already in default space, so base alone takes it to pixels. Adding the CTM here
  // would apply it twice. The rule is set on a copy, which leaves the caller's path unchanged.
  void Fill(const QPainterPath& device, Qt::FillRule rule) {
    if (target.isNull()) return;
    QPainterPath filled = device;
    filled.setFillRule(rule);
    QPainter p(&target);
    Begin(p);
    p.setTransform(base);
    p.fillPath(filled, gs.fill);
  }
  // The path goes back to user space and is painted through the whole transform, so the CTM shapes
  // the pen as well: with a scale of 2, a width of 1 comes out 2 default units wide, and unequal
  // scales give a line of uneven width.
  void Stroke(const QPainterPath& device) {
    if (target.isNull()) return;
    QPainter p(&target);
    Begin(p);
    p.setTransform(gs.ctm * base);
    p.strokePath(UserPath(device), StrokePen());
  }
};

const CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};
// Marked by its infinite origin, which CGRectIsNull tests; a size of 0 alone makes a rectangle
// empty but not null.
const CGRect CGRectNull{{INFINITY, INFINITY}, {0, 0}};

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
  return CGAffineTransform{a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
// The angle is in radians and turns counterclockwise where y points up.
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  return {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
}
// t1 acts first. A scale by 2 followed by a move of 10 takes x = 1 to 12; with the arguments
// swapped it would be 22.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return FromQ(ToQ(t1) * ToQ(t2));
}
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// The edge functions accept negative sizes: an origin of 10 with width -4 has minimum 6, maximum
// 10 and width 4.
CGFloat CGRectGetMinX(CGRect r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
CGFloat CGRectGetMinY(CGRect r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
CGFloat CGRectGetMaxX(CGRect r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
CGFloat CGRectGetMaxY(CGRect r) { return std::max(r.origin.y, r.origin.y + r.size.height); }
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }

namespace {

// Goes through the accessors so that a negative width or height becomes an ordinary rectangle.
// Rectangles added to a path thus all run in the same direction.
QRectF ToQRect(CGRect r) {
  return QRectF(CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetWidth(r), CGRectGetHeight(r));
}

CGRect FromQRect(const QRectF& r) { return CGRectMake(r.x(), r.y(), r.width(), r.height()); }

// A null matrix means no transform.
QTransform TransformOf(const CGAffineTransform* m) { return m ? ToQ(*m) : QTransform(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Contexts

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context) {
  if (!port || !context) return paramErr;
  auto c = new OpaqueCGContextRef;
  c->port = port;
  // A 32-bit port is drawn on directly. For other depths the drawing goes to an RGB copy, and an
  // untouched second copy is kept so that QDEndCGContext can tell which pixels changed.
  if (port->depth == 32) {
    c->target = host::qd::WrapPixels(port);
  } else {
    c->original = host::PortImage(port).convertToFormat(QImage::Format_RGB32);
    c->target = c->original.copy();
  }
  // Turns the y axis over: in a port 100 pixels high, y = 0 maps to pixel edge 100 at the bottom
  // and y = 100 to edge 0 at the top.
  c->base = QTransform(1, 0, 0, -1, 0, port->height);
  // Drawing stays inside the port's clip and visible regions.
  QRegion drawable = host::qd::DrawableRegion(port);
  if (drawable != QRegion(0, 0, port->width, port->height)) {
    QPainterPath clip;
    clip.addRegion(drawable);
    // The region is in pixels from the top, while gs.clip is in default space, so it goes back
    // through base. As the first clip of the state, it bounds the later ones, which can only
    // narrow it, and saved states carry it too.
    c->gs.clip = c->base.inverted().map(clip);
    c->gs.hasClip = true;
  }
  *context = c;
  return noErr;
}

// Must end what QDBeginCGContext started: for an indexed port the drawing reaches the port's
// pixels only here. The context loses its port and one reference, and the caller's pointer is
// cleared.
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context) {
  if (!port || !context || !*context) return paramErr;
  CGContextRef c = *context;
  // Pixels that did not change are skipped, so they keep their index exactly. Looking every pixel
  // up again could replace an index by another one of the same or nearly the same colour.
  if (c->port == port && port->depth != 32) {
    // Indexed worlds take the nearest colour of every pixel that drawing changed.
    host::qd::Surface s = host::qd::SurfaceOf(port);
    for (int y = 0; y < port->height; ++y) {
      const QRgb* now = reinterpret_cast<const QRgb*>(c->target.constScanLine(y));
      const QRgb* was = reinterpret_cast<const QRgb*>(c->original.constScanLine(y));
      for (int x = 0; x < port->width; ++x)
        if (now[x] != was[x]) s.Set(x, y, s.ValueOf(now[x] & 0xffffff));
    }
  }
  if (c->port == port) host::qd::NotifyChanged(port, QRect(0, 0, port->width, port->height));
  // Someone may still hold a reference from CGContextRetain. With port cleared, a later
  // CGContextFlush on it does not reach for the port.
  c->port = nullptr;
  CGContextRelease(c);
  *context = nullptr;
  return noErr;
}

// Wraps the caller's memory, or zeroed memory of its own when data is null, as a paintable image.
// Returns null for sizes outside 1 to 32767, components that are not 8 bits, short rows, and
// combinations of colour space, alpha and byte order without a matching Qt format. A caller's
// buffer must outlive the context, since QImage does not copy it.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info) {
  if (width == 0 || height == 0 || width > 32767 || height > 32767 || bitsPerComponent != 8) return nullptr;
  QImage::Format format = QImage::Format_Invalid;
  size_t bytesPerPixel = 4;
  // The info word packs two fields: where the alpha is, in the low bits, and the byte order above
  // it.
  uint32_t alpha = info & 0x1f, order = info & 0x7000;
  if (!space && alpha == kCGImageAlphaOnly) {
    format = QImage::Format_Alpha8;
    bytesPerPixel = 1;
  } else if (space && space->components == 1 && alpha == kCGImageAlphaNone) {
    format = QImage::Format_Grayscale8;
    bytesPerPixel = 1;
  } else if (space && space->components == 3) {
    // Little order with alpha first matches Qt's ARGB word as it lies in memory on a little-endian
    // machine. Any other order value is taken as plain bytes R, G, B, A and needs alpha last.
    // Mixed pairs, such as little order with alpha last, leave the format invalid.
    bool little = order == kCGBitmapByteOrder32Little;
    if (little && alpha == kCGImageAlphaPremultipliedFirst) format = QImage::Format_ARGB32_Premultiplied;
    else if (little && alpha == kCGImageAlphaNoneSkipFirst) format = QImage::Format_RGB32;
    else if (little && alpha == kCGImageAlphaFirst) format = QImage::Format_ARGB32;
    else if (!little && alpha == kCGImageAlphaPremultipliedLast) format = QImage::Format_RGBA8888_Premultiplied;
    else if (!little && alpha == kCGImageAlphaNoneSkipLast) format = QImage::Format_RGBX8888;
    else if (!little && alpha == kCGImageAlphaLast) format = QImage::Format_RGBA8888;
  }
  if (format == QImage::Format_Invalid) return nullptr;
  size_t minRow = width * bytesPerPixel;
  // Rounds the row up to a multiple of 4 bytes: a row of 5 one-byte pixels takes 8. A row length
  // given by the caller is used as it is, provided the pixels fit.
  if (bytesPerRow == 0) bytesPerRow = (minRow + 3) & ~size_t(3);
  if (bytesPerRow < minRow) return nullptr;
  auto c = new OpaqueCGContextRef;
  uint8_t* bits = static_cast<uint8_t*>(data);
  if (!bits) {
    c->ownData.assign(bytesPerRow * height, 0);
    bits = c->ownData.data();
  }
  c->target = QImage(bits, int(width), int(height), qsizetype(bytesPerRow), format);
  c->base = QTransform(1, 0, 0, -1, 0, qreal(height));
  return c;
}

// Null for a port's context, so callers cannot reach a port's pixels this way.
void* CGBitmapContextGetData(CGContextRef c) { return c && !c->port ? c->target.bits() : nullptr; }
size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? size_t(c->target.width()) : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? size_t(c->target.height()) : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? size_t(c->target.bytesPerLine()) : 0; }

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  if (!c || c->target.isNull()) return nullptr;
  auto img = new OpaqueCGImageRef;
  img->image = c->target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

void CGContextRelease(CGContextRef c) {
  if (c && --c->refs <= 0) delete c;
}

CGContextRef CGContextRetain(CGContextRef c) {
  if (c) ++c->refs;
  return c;
}

// Only a 32-bit port has anything to show at this point, because drawing for an indexed port is
// still in the context's copy until QDEndCGContext.
void CGContextFlush(CGContextRef c) {
  if (c && c->port && c->port->depth == 32)
    host::qd::NotifyChanged(c->port, QRect(0, 0, c->port->width, c->port->height));
}

void CGContextSynchronize(CGContextRef c) { CGContextFlush(c); }

// ---------------------------------------------------------------------------------------------
// State

void CGContextSaveGState(CGContextRef c) {
  if (c) c->stack.push_back(c->gs);
}

void CGContextRestoreGState(CGContextRef c) {
  // A restore without a matching save is ignored and leaves the state as it is.
  if (!c || c->stack.empty()) return;
  c->gs = c->stack.back();
  c->stack.pop_back();
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  // The new step goes on the left, so it acts on coordinates before the existing CTM does. A
  // translate by 10 followed by a scale by 2 takes x = 1 to 2 and then to 12. The other CTM
  // functions keep the same order.
  if (c) c->gs.ctm = QTransform::fromTranslate(tx, ty) * c->gs.ctm;
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  if (c) c->gs.ctm = QTransform::fromScale(sx, sy) * c->gs.ctm;
}

void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  // Uses the radian matrix of this file, because Qt's own rotate takes degrees.
  if (c) c->gs.ctm = ToQ(CGAffineTransformMakeRotation(angle)) * c->gs.ctm;
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
  if (c) c->gs.ctm = ToQ(t) * c->gs.ctm;
}

CGAffineTransform CGContextGetCTM(CGContextRef c) { return c ? FromQ(c->gs.ctm) : CGAffineTransformIdentity; }

// Antialiasing needs both this flag and the one of CGContextSetAllowsAntialiasing; either of them
// turns it off.
void CGContextSetShouldAntialias(CGContextRef c, bool should) {
  if (c) c->gs.antialias = should;
}

void CGContextSetAllowsAntialiasing(CGContextRef c, bool allows) {
  if (c) c->gs.allowsAntialias = allows;
}

void CGContextSetShouldSmoothFonts(CGContextRef, bool) {}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
  // Qt's switch is on or off, so every quality except none means smooth scaling.
  if (c) c->gs.smoothImages = quality != kCGInterpolationNone;
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->gs.fill = Colour(r, g, b, a);
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->gs.stroke = Colour(r, g, b, a);
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a) { CGContextSetRGBFillColor(c, gray, gray, gray, a); }
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a) {
  CGContextSetRGBStrokeColor(c, gray, gray, gray, a);
}

void CGContextSetAlpha(CGContextRef c, CGFloat a) {
  if (c) c->gs.alpha = std::clamp(a, 0.0, 1.0);
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  if (c) c->gs.lineWidth = std::max(width, 0.0);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (c) c->gs.cap = cap == kCGLineCapRound ? Qt::RoundCap : cap == kCGLineCapSquare ? Qt::SquareCap : Qt::FlatCap;
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (c) c->gs.join = join == kCGLineJoinRound ? Qt::RoundJoin : join == kCGLineJoinBevel ? Qt::BevelJoin : Qt::SvgMiterJoin;
}

void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
  if (c) c->gs.miter = limit;
}

// The old pattern is cleared first, so null lengths or a count of 0 return to a solid line.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
  if (!c) return;
  c->gs.dashes.clear();
  c->gs.dashPhase = phase;
  if (!lengths) return;
  bool positive = false;
  for (size_t i = 0; i < count; ++i) {
    c->gs.dashes.push_back(std::max(lengths[i], 0.0));
    positive = positive || lengths[i] > 0;
  }
  // A pattern of nothing but zeros would have no length to repeat, so it counts as no dashes.
  if (!positive) c->gs.dashes.clear();
}

// ---------------------------------------------------------------------------------------------
// The current path

void CGContextBeginPath(CGContextRef c) {
  if (c) c->path = QPainterPath();
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.moveTo(c->gs.ctm.map(QPointF(x, y)));
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.lineTo(c->gs.ctm.map(QPointF(x, y)));
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  if (c)
    c->path.cubicTo(c->gs.ctm.map(QPointF(cp1x, cp1y)), c->gs.ctm.map(QPointF(cp2x, cp2y)),
                    c->gs.ctm.map(QPointF(x, y)));
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (c) c->path.quadTo(c->gs.ctm.map(QPointF(cpx, cpy)), c->gs.ctm.map(QPointF(x, y)));
}

void CGContextAddRect(CGContextRef c, CGRect r) {
  if (!c) return;
  // The rectangle is built in user space and mapped as a path, so a rotated CTM gives a true
  // slanted outline and not an upright box. The ellipse below works the same way.
  QPainterPath rect;
  rect.addRect(ToQRect(r));
  c->path.addPath(c->gs.ctm.map(rect));
}

void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count) {
  for (size_t i = 0; rects && i < count; ++i) CGContextAddRect(c, rects[i]);
}

void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count) {
  if (!c || !points || count == 0) return;
  CGContextMoveToPoint(c, points[0].x, points[0].y);
  for (size_t i = 1; i < count; ++i) CGContextAddLineToPoint(c, points[i].x, points[i].y);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
  if (!c) return;
  QPainterPath e;
  e.addEllipse(ToQRect(r));
  c->path.addPath(c->gs.ctm.map(e));
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  // Clockwise is meant in user space, so under a CTM that flips one axis the arc runs the other
  // way on the page.
  if (c) AddArcPieces(c->path, c->gs.ctm, x, y, radius, startAngle, ArcSweep(startAngle, endAngle, clockwise != 0));
}

void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (!c) return;
  // Without a current point there is no first tangent line, so the path merely starts at the
  // corner.
  if (c->path.elementCount() == 0) {
    CGContextMoveToPoint(c, x1, y1);
    return;
  }
  bool ok = false;
  QTransform inv = c->gs.ctm.inverted(&ok);
  if (!ok) return;
  // The current point is stored in default space. It is brought back to user space because the
  // tangent geometry holds only where the arc is a circle; the results then go through the CTM
  // again.
  AddArcToPoint(c->path, inv.map(c->path.currentPosition()), QPointF(x1, y1), QPointF(x2, y2), radius, c->gs.ctm);
}

void CGContextClosePath(CGContextRef c) {
  if (c && c->path.elementCount() > 0) c->path.closeSubpath();
}

void CGContextAddPath(CGContextRef c, CGPathRef path) {
  if (c && path) c->path.addPath(c->gs.ctm.map(path->path));
}

// The outline is made in user space, so the pen is shaped by the CTM just as in Stroke, and is
// then mapped back. Winding fill is needed because the outline may overlap itself where the line
// crosses or turns, and even-odd would leave holes there.
void CGContextReplacePathWithStrokedPath(CGContextRef c) {
  if (!c) return;
  QPainterPathStroker stroker(c->StrokePen());
  QPainterPath outline = stroker.createStroke(c->UserPath(c->path));
  c->path = c->gs.ctm.map(outline);
  c->path.setFillRule(Qt::WindingFill);
}

// Counts elements, so a path with just a starting point is not empty.
bool CGContextIsPathEmpty(CGContextRef c) { return !c || c->path.elementCount() == 0; }

CGPoint CGContextGetPathCurrentPoint(CGContextRef c) {
  if (!c || c->path.elementCount() == 0) return CGPoint{0, 0};
  bool ok = false;
  QPointF p = c->gs.ctm.inverted(&ok).map(c->path.currentPosition());
  return ok ? CGPoint{p.x(), p.y()} : CGPoint{0, 0};
}

// The box includes the control points of curves and can be larger than the curve itself. It is in
// user space, and null when there is no path.
CGRect CGContextGetPathBoundingBox(CGContextRef c) {
  if (!c || c->path.elementCount() == 0) return CGRectNull;
  return FromQRect(c->UserPath(c->path).controlPointRect());
}

// ---------------------------------------------------------------------------------------------
// Painting

void CGContextStrokePath(CGContextRef c) {
  if (!c) return;
  c->Stroke(c->path);
  c->path = QPainterPath();
}

void CGContextFillPath(CGContextRef c) {
  if (!c) return;
  c->Fill(c->path, Qt::WindingFill);
  c->path = QPainterPath();
}

void CGContextEOFillPath(CGContextRef c) {
  if (!c) return;
  c->Fill(c->path, Qt::OddEvenFill);
  c->path = QPainterPath();
}

// The fill comes first so that the inner half of the stroke stays visible over it. The path is
// dropped only at the end, since both steps need it; painting always uses up the current path.
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c) return;
  if (mode == kCGPathFill || mode == kCGPathFillStroke) c->Fill(c->path, Qt::WindingFill);
  if (mode == kCGPathEOFill || mode == kCGPathEOFillStroke) c->Fill(c->path, Qt::OddEvenFill);
  if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) c->Stroke(c->path);
  c->path = QPainterPath();
}

// Replaces the current path, so a path under construction is lost. The other functions that paint
// a given shape through CGContextBeginPath do the same.
void CGContextStrokeRect(CGContextRef c, CGRect r) {
  CGContextBeginPath(c);
  CGContextAddRect(c, r);
  CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(CGContextRef c, CGRect r, CGFloat width) {
  if (!c) return;
  qreal saved = c->gs.lineWidth;
  c->gs.lineWidth = width;
  CGContextStrokeRect(c, r);
  c->gs.lineWidth = saved;
}

void CGContextFillRect(CGContextRef c, CGRect r) {
  CGContextBeginPath(c);
  CGContextAddRect(c, r);
  CGContextFillPath(c);
}

// All rectangles form one path, so places where they overlap are painted once. This shows with a
// translucent colour, which separate fills would darken there.
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count) {
  CGContextBeginPath(c);
  CGContextAddRects(c, rects, count);
  CGContextFillPath(c);
}

void CGContextClearRect(CGContextRef c, CGRect r) {
  if (!c || c->target.isNull()) return;
  QPainterPath rect;
  rect.addRect(ToQRect(r));
  QPainter p(&c->target);
  c->Begin(p);
  // Begin has set the state's alpha as opacity, which would make the clearing partial, so it is
  // put back to full. The clip from Begin still applies.
  p.setOpacity(1.0);
  p.setTransform(c->gs.ctm * c->base);
  // This mode sets pixels to transparent black; the black given to fillPath only marks the area.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.fillPath(rect, Qt::black);
  c->path = QPainterPath();
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect r) {
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, r);
  CGContextStrokePath(c);
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect r) {
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, r);
  CGContextFillPath(c);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count) {
  if (!c || !points) return;
  CGContextBeginPath(c);
  // Points are taken in pairs, and a last point without a partner is ignored: 5 points give 2
  // segments.
  for (size_t i = 0; i + 1 < count; i += 2) {
    CGContextMoveToPoint(c, points[i].x, points[i].y);
    CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
  }
  CGContextStrokePath(c);
}

// ---------------------------------------------------------------------------------------------
// Clipping

namespace {
// Takes a shape in default space. The clip can only shrink by this; the way back to a larger one
// is CGContextRestoreGState. The shape is a copy, so its rule can be set and the current path
// dropped without one affecting the other.
void ClipTo(CGContextRef c, QPainterPath shape, Qt::FillRule rule) {
  shape.setFillRule(rule);
  if (c->gs.hasClip) c->gs.clip = c->gs.clip.intersected(shape);
  else c->gs.clip = shape;
  c->gs.hasClip = true;
  c->path = QPainterPath();
}
}  // namespace

void CGContextClip(CGContextRef c) {
  if (c) ClipTo(c, c->path, Qt::WindingFill);
}

void CGContextEOClip(CGContextRef c) {
  if (c) ClipTo(c, c->path, Qt::OddEvenFill);
}

void CGContextClipToRect(CGContextRef c, CGRect r) {
  if (!c) return;
  QPainterPath rect;
  rect.addRect(ToQRect(r));
  QPainterPath saved = c->path;
  ClipTo(c, c->gs.ctm.map(rect), Qt::WindingFill);
  c->path = saved;  // clipping to a rectangle leaves the current path alone
}

// Without a clip the whole target counts, one default unit being one pixel. The result is in user
// space, so under a rotation it is the upright box around the turned area.
CGRect CGContextGetClipBoundingBox(CGContextRef c) {
  if (!c) return CGRectNull;
  QPainterPath area;
  if (c->gs.hasClip) {
    area = c->gs.clip;
  } else {
    area.addRect(QRectF(0, 0, c->target.width(), c->target.height()));
  }
  return FromQRect(c->UserPath(area).boundingRect());
}

// ---------------------------------------------------------------------------------------------
// Paths

CGMutablePathRef CGPathCreateMutable() { return new OpaqueCGPathRef; }

CGPathRef CGPathRetain(CGPathRef path) {
  if (path) ++path->refs;
  return path;
}

void CGPathRelease(CGPathRef path) {
  if (path && --path->refs <= 0) delete path;
}

// A null source gives a new empty path, not null. Later changes to either path do not show in the
// other.
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
  auto copy = new OpaqueCGPathRef;
  if (path) copy->path = path->path;
  return copy;
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  // The matrix is applied as the element is added and is not remembered, so each call may use a
  // different one.
  if (path) path->path.moveTo(TransformOf(m).map(QPointF(x, y)));
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->path.lineTo(TransformOf(m).map(QPointF(x, y)));
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
  if (!path) return;
  QTransform t = TransformOf(m);
  path->path.cubicTo(t.map(QPointF(cp1x, cp1y)), t.map(QPointF(cp2x, cp2y)), t.map(QPointF(x, y)));
}

void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
  if (!path) return;
  QTransform t = TransformOf(m);
  path->path.quadTo(t.map(QPointF(cpx, cpy)), t.map(QPointF(x, y)));
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
  if (!path) return;
  QPainterPath rect;
  rect.addRect(ToQRect(r));
  path->path.addPath(TransformOf(m).map(rect));
}

void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
  for (size_t i = 0; rects && i < count; ++i) CGPathAddRect(path, m, rects[i]);
}

void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count) {
  if (!path || !points || count == 0) return;
  CGPathMoveToPoint(path, m, points[0].x, points[0].y);
  for (size_t i = 1; i < count; ++i) CGPathAddLineToPoint(path, m, points[i].x, points[i].y);
}

void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r) {
  if (!path) return;
  QPainterPath e;
  e.addEllipse(ToQRect(r));
  path->path.addPath(TransformOf(m).map(e));
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  if (path)
    AddArcPieces(path->path, TransformOf(m), x, y, radius, startAngle, ArcSweep(startAngle, endAngle, clockwise));
}

void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
  if (!path) return;
  QTransform t = TransformOf(m);
  if (path->path.elementCount() == 0) {
    path->path.moveTo(t.map(QPointF(x1, y1)));
    return;
  }
  bool ok = false;
  QTransform inv = t.inverted(&ok);
  if (!ok) return;
  // The stored position already has m applied, while the two given points do not. Taking it back
  // through the inverse puts all three in one space before the tangents are computed; t then maps
  // the arc into the path.
  AddArcToPoint(path->path, inv.map(path->path.currentPosition()), QPointF(x1, y1), QPointF(x2, y2), radius, t);
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other) {
  if (path && other) path->path.addPath(TransformOf(m).map(other->path));
}

void CGPathCloseSubpath(CGMutablePathRef path) {
  if (path && path->path.elementCount() > 0) path->path.closeSubpath();
}

bool CGPathIsEmpty(CGPathRef path) { return !path || path->path.elementCount() == 0; }

CGPoint CGPathGetCurrentPoint(CGPathRef path) {
  if (!path || path->path.elementCount() == 0) return CGPoint{0, 0};
  QPointF p = path->path.currentPosition();
  return CGPoint{p.x(), p.y()};
}

CGRect CGPathGetBoundingBox(CGPathRef path) {
  if (!path || path->path.elementCount() == 0) return CGRectNull;
  return FromQRect(path->path.controlPointRect());
}

bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
  if (!path) return false;
  QPainterPath p = TransformOf(m).map(path->path);
  p.setFillRule(eoFill ? Qt::OddEvenFill : Qt::WindingFill);
  return p.contains(QPointF(point.x, point.y));
}

// ---------------------------------------------------------------------------------------------
// Colour spaces, functions, shadings

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new OpaqueCGColorSpaceRef; }

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  auto s = new OpaqueCGColorSpaceRef;
  s->components = 1;
  return s;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  if (space) ++space->refs;
  return space;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space && --space->refs <= 0) delete space;
}

// Copies the callbacks, the domain and the range, so the caller's arrays may go away afterwards,
// but info itself must stay valid until releaseInfo. When null is returned, releaseInfo is not
// called and info remains the caller's to free.
CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks) {
  if (!callbacks || !callbacks->evaluate || domainDimension == 0 || rangeDimension == 0 || rangeDimension > 32)
    return nullptr;
  auto f = new OpaqueCGFunctionRef;
  f->info = info;
  f->inputs = domainDimension;
  f->outputs = rangeDimension;
  // Two numbers per dimension, the low and the high limit.
  if (domain) f->domain.assign(domain, domain + 2 * domainDimension);
  if (range) f->range.assign(range, range + 2 * rangeDimension);
  f->callbacks = *callbacks;
  return f;
}

CGFunctionRef CGFunctionRetain(CGFunctionRef function) {
  if (function) ++function->refs;
  return function;
}

void CGFunctionRelease(CGFunctionRef function) {
  if (!function || --function->refs > 0) return;
  if (function->callbacks.releaseInfo) function->callbacks.releaseInfo(function->info);
  delete function;
}

// Retains the space and the function, so the caller may release its own references straight away.
// Nothing is evaluated until the shading is drawn.
CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
  if (!space || !function) return nullptr;
  auto s = new OpaqueCGShadingRef;
  s->space = CGColorSpaceRetain(space);
  s->function = CGFunctionRetain(function);
  s->start = start;
  s->end = end;
  s->extendStart = extendStart;
  s->extendEnd = extendEnd;
  return s;
}

CGShadingRef CGShadingRetain(CGShadingRef shading) {
  if (shading) ++shading->refs;
  return shading;
}

void CGShadingRelease(CGShadingRef shading) {
  if (!shading || --shading->refs > 0) return;
  CGColorSpaceRelease(shading->space);
  CGFunctionRelease(shading->function);
  delete shading;
}

namespace {

// The shading's colour at parameter t (0 to 1), evaluated by its function.
QColor ShadingColour(CGShadingRef s, qreal t) {
  CGFunctionRef f = s->function;
  CGFloat in[8] = {0};
  qreal lo = 0, hi = 1;
  if (f->domain.size() >= 2) {
    lo = f->domain[0];
    hi = f->domain[1];
  }
  // Maps t onto the first input's domain: with a domain of 0 to 2, t = 0.25 becomes 0.5. Without a
  // domain t goes in unchanged.
  in[0] = lo + (hi - lo) * t;
  std::vector<CGFloat> out(f->outputs, 0.0);
  f->callbacks.evaluate(f->info, in, out.data());
  // The second condition stops at the end of the given limits, so a function without a range is
  // not clamped here.
  for (size_t i = 0; i < f->outputs && 2 * i + 1 < f->range.size(); ++i)
    out[i] = std::clamp(out[i], f->range[2 * i], f->range[2 * i + 1]);
  // Gray reads a level and then alpha, RGB three components and then alpha. An alpha the function
  // does not supply counts as opaque.
  if (s->space->components == 1) return Colour(out[0], out[0], out[0], f->outputs > 1 ? out[1] : 1.0);
  return Colour(out[0], f->outputs > 1 ? out[1] : 0, f->outputs > 2 ? out[2] : 0, f->outputs > 3 ? out[3] : 1.0);
}

}  // namespace

// Paints the shading over the whole clip, not into the current path, which is left as it is. Start
// and end at the same point give no axis, and nothing is painted.
void CGContextDrawShading(CGContextRef c, CGShadingRef s) {
  if (!c || !s || c->target.isNull()) return;
  QPointF a(s->start.x, s->start.y), b(s->end.x, s->end.y);
  QPointF axis = b - a;
  qreal length = std::hypot(axis.x(), axis.y());
  if (length <= 0) return;
  // The colour ramp is sampled along the axis (the function is the only per-sample work).
  QLinearGradient gradient(a, b);
  const int samples = 256;
  // Runs to samples inclusive, 257 stops in all, so both ends get their exact colour.
  for (int i = 0; i <= samples; ++i) gradient.setColorAt(qreal(i) / samples, ShadingColour(s, qreal(i) / samples));
  // Carries the end colours on past both ends. Where the shading is not to be extended, the band
  // below cuts them off.
  gradient.setSpread(QGradient::PadSpread);

  QTransform toPixels = c->gs.ctm * c->base;
  bool ok = false;
  // The gradient's points are in user space, so the area to fill is the target's rectangle, one
  // pixel larger on each side, taken back to that space.
  QTransform toUser = toPixels.inverted(&ok);
  if (!ok) return;
  QPainterPath area;
  area.addPolygon(toUser.map(QPolygonF(QRectF(-1, -1, c->target.width() + 2, c->target.height() + 2))));
  if (!s->extendStart || !s->extendEnd) {
    // Without extension only the band between the lines through the ends, across the axis, is
    // painted.
    QPointF n(-axis.y() / length, axis.x() / length);
    QRectF bounds = area.boundingRect();
    // A distance long enough to pass the area's edge from either end of the axis. For an axis from
    // (0, 0) to (100, 0) and an area 200 by 200 centred on (50, 50) it is about 282.8 + 70.7 + 100
    // = 453.5.
    qreal far = std::hypot(bounds.width(), bounds.height()) + std::hypot(a.x() - bounds.center().x(), a.y() - bounds.center().y()) +
                length;
    QPointF dir = axis / length;
    // An extended end is pushed out by that distance, while the other stays exactly on its point
    // and forms the cut across the axis.
    QPointF from = s->extendStart ? a - dir * far : a;
    QPointF to = s->extendEnd ? b + dir * far : b;
    QPolygonF band;
    band << from + n * far << to + n * far << to - n * far << from - n * far;
    QPainterPath bandPath;
    bandPath.addPolygon(band);
    bandPath.closeSubpath();
    area = area.intersected(bandPath);
  }
  QPainter p(&c->target);
  c->Begin(p);
  p.setTransform(toPixels);
  p.fillPath(area, QBrush(gradient));
}

// ---------------------------------------------------------------------------------------------
// Images

CGImageRef CGImageRetain(CGImageRef image) {
  if (image) ++image->refs;
  return image;
}

void CGImageRelease(CGImageRef image) {
  if (image && --image->refs <= 0) delete image;
}

size_t CGImageGetWidth(CGImageRef image) { return image ? size_t(image->image.width()) : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image ? size_t(image->image.height()) : 0; }

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !image || image->image.isNull() || c->target.isNull()) return;
  // For a rectangle at (10, 20) of 100 by 50 and an image of 200 by 100 pixels, both scales are
  // 0.5: the top row lands at y = 70 and the bottom edge at y = 20. This flip cancels the one in
  // base, so the image stands upright.
  QRectF r = ToQRect(rect);
  const QImage& img = image->image;
  // Image pixel (u, v) from the top row lands at (x + u * w / width, y + h - v * h / height).
  QTransform place(r.width() / img.width(), 0, 0, -r.height() / img.height(), r.x(), r.y() + r.height());
  QPainter p(&c->target);
  c->Begin(p);
  p.setTransform(place * c->gs.ctm * c->base);
  p.drawImage(QPointF(0, 0), img);
}

// ---------------------------------------------------------------------------------------------
// Text

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding encoding) {
  if (!c || !name) return;
  QFont f(QString::fromStdString(host::qd::FamilyForName(name)));
  // The font takes whole pixels and refuses 0, so 12.4 becomes 12 and 0.3 becomes 1. Finer sizes
  // can come from the text matrix or the CTM, which scale the outlines.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  c->gs.font = f;
  c->gs.macRoman = encoding == kCGEncodingMacRoman;
}

void CGContextSetFontSize(CGContextRef c, CGFloat size) {
  if (c) c->gs.font.setPixelSize(std::max(1, int(std::lround(size))));
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  if (c) c->gs.textMode = mode;
}

// Replaces the text position as well, since that is the matrix's translation.
// CGContextSetTextPosition therefore has to come after this call.
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
  if (c) c->gs.textMatrix = ToQ(t);
}

CGAffineTransform CGContextGetTextMatrix(CGContextRef c) { return c ? FromQ(c->gs.textMatrix) : CGAffineTransformIdentity; }

void CGContextSetCharacterSpacing(CGContextRef c, CGFloat spacing) {
  if (c) c->gs.charSpacing = spacing;
}

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (!c) return;
  QTransform& m = c->gs.textMatrix;
  // Only the translation changes; scale, slant and rotation of the text stay.
  m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, x, y, 1);
}

CGPoint CGContextGetTextPosition(CGContextRef c) {
  return c ? CGPoint{c->gs.textMatrix.dx(), c->gs.textMatrix.dy()} : CGPoint{0, 0};
}

void CGContextShowText(CGContextRef c, const char* bytes, size_t length) {
  if (!c || !bytes || length == 0) return;
  // 8-bit text of the program is UTF-8; bytes that are not UTF-8 are Mac Roman codes.
  QString text = c->gs.macRoman ? host::qd::FromProgramBytes(bytes, int(length))
                                : QString::fromLatin1(bytes, qsizetype(length));
  QFontMetricsF fm(c->gs.font);
  qreal advance = 0;
  // Without extra spacing the string is measured and laid out in one piece, which keeps the font's
  // kerning. With spacing, each character is placed by itself, and the advance uses the same sum
  // as the drawing loop further down.
  if (c->gs.charSpacing == 0) {
    advance = fm.horizontalAdvance(text);
  } else {
    for (QChar ch : text) advance += fm.horizontalAdvance(ch) + c->gs.charSpacing;
  }
  // Invisible and clip modes paint nothing, yet the text position below still moves on as if the
  // text had been drawn.
  if (c->gs.textMode != kCGTextInvisible && c->gs.textMode != kCGTextClip && !c->target.isNull()) {
    // Glyphs are laid out y-down by Qt; glyph space in Quartz is y-up.
    QTransform glyphs = QTransform(1, 0, 0, -1, 0, 0) * c->gs.textMatrix * c->gs.ctm * c->base;
    QPainterPath outline;
    if (c->gs.charSpacing == 0) {
      outline.addText(0, 0, c->gs.font, text);
    } else {
      qreal x = 0;
      for (QChar ch : text) {
        outline.addText(x, 0, c->gs.font, QString(ch));
        x += fm.horizontalAdvance(ch) + c->gs.charSpacing;
      }
    }
    QPainter p(&c->target);
    c->Begin(p);
    p.setTransform(glyphs);
    if (c->gs.textMode == kCGTextFill || c->gs.textMode == kCGTextFillStroke) p.fillPath(outline, c->gs.fill);
    if (c->gs.textMode == kCGTextStroke || c->gs.textMode == kCGTextFillStroke) {
      QPen pen(c->gs.stroke);
      pen.setWidthF(c->gs.lineWidth);
      p.strokePath(outline, pen);
    }
  }
  QTransform& m = c->gs.textMatrix;
  // Moves the position along the baseline as the matrix directs it: with a horizontal scale of 2,
  // an advance of 30 shifts it by 60. The next call thus continues where this text ended.
  m.setMatrix(m.m11(), m.m12(), 0, m.m21(), m.m22(), 0, m.dx() + advance * m.m11(), m.dy() + advance * m.m12(), 1);
}

void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* bytes, size_t length) {
  CGContextSetTextPosition(c, x, y);
  CGContextShowText(c, bytes, length);
}

// ---------------------------------------------------------------------------------------------

namespace host {

CGImageRef CreateImageFromPort(CGrafPtr port, const Rect* rect) {
  if (!port || !rect) return nullptr;
  // The part outside the port is cut off without padding, so the image can be smaller than the
  // rectangle asked for, and null when nothing of it is left.
  QRect px = qd::PixelRect(port, *rect) & QRect(0, 0, port->width, port->height);
  if (px.isEmpty()) return nullptr;
  auto img = new OpaqueCGImageRef;
  // The pixels are copied, so later drawing in the port does not change the image. The caller gets
  // one reference and gives it back with CGImageRelease.
  img->image = PortImage(port).copy(px).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

CGImageRef CreateImageFromFile(const char* utf8Path) {
  if (!utf8Path) return nullptr;
  QImage loaded(QString::fromUtf8(utf8Path));
  // A file that is absent or that Qt cannot read as an image gives null.
  if (loaded.isNull()) return nullptr;
  auto img = new OpaqueCGImageRef;
  img->image = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return img;
}

}  // namespace host
