// The linear gradient brush: a colour ramp with blend stops along a line, drawn as a Quartz axial
// shading repeated along its axis until it covers the area being painted.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/MacGdiplus.h"

namespace MacGdiplus {

namespace {

// Returns a malloc block that the caller owns and releases with std::free, or null when memory
// runs out. At least one element is allocated, so a null result means failure and not a count of
// 0.
float* CopyFloats(const float* from, int count) {
  float* copy = static_cast<float*>(std::malloc(sizeof(float) * size_t(std::max(count, 1))));
  if (copy && from) std::memcpy(copy, from, sizeof(float) * size_t(count));
  return copy;
}

void Components(const Gdiplus::Color& c, float out[4]) {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = c.alpha;
}

// Rounds to the nearest whole number, halves away from zero.
double RoundAway(double v) { return std::round(v); }

}  // namespace

// The default blend has factor 0 at position 0 and factor 1 at position 1, a plain ramp from the
// start colour to the end colour. It is copied to the heap because SetBlend, assignment and the
// destructor free both arrays.
void LinearGradientBrush::InitInst() {
  m_type = BrushTypeLinearGradient;
  m_space = CGColorSpaceCreateDeviceRGB();
  m_function = nullptr;
  m_shading = nullptr;
  m_blendCount = 2;
  static const float kDefault[2] = {0, 1};
  m_factors = CopyFloats(kDefault, 2);
  m_positions = CopyFloats(kDefault, 2);
  m_angle = 0;
  m_angleScalable = false;
}

LinearGradientBrush::LinearGradientBrush() { InitInst(); }

LinearGradientBrush::LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         float angle, bool isAngleScalable) {
  InitInst();
  m_start = CGPointMake(r.x, r.y);
  m_end = CGPointMake(r.x + r.width, r.y);
  m_mode = angle > 90 ? 2 : 3;
  m_angle = float(radians(angle));
  m_angleScalable = isAngleScalable;
  Components(c1, m_startColour);
  Components(c2, m_endColour);
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         float angle, bool isAngleScalable)
    : LinearGradientBrush(Gdiplus::RectF{float(r.x), float(r.y), float(r.width), float(r.height)}, c1, c2, angle,
                          isAngleScalable) {}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::RectF& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         Gdiplus::LinearGradientMode mode) {
  InitInst();
  switch (mode) {
    case Gdiplus::LinearGradientModeHorizontal:
      m_start = CGPointMake(r.x, r.y);
      m_end = CGPointMake(r.x + r.width, r.y);
      break;
    case Gdiplus::LinearGradientModeVertical:
      m_start = CGPointMake(r.x, r.y);
      m_end = CGPointMake(r.x, r.y + r.height);
      break;
    case Gdiplus::LinearGradientModeForwardDiagonal:
      m_start = CGPointMake(r.x + r.width, r.y);
      m_end = CGPointMake(r.x, r.y + r.height);
      break;
    case Gdiplus::LinearGradientModeBackwardDiagonal:
      m_start = CGPointMake(r.x, r.y);
      m_end = CGPointMake(r.x + r.width, r.y + r.height);
      break;
  }
  GetShadingMode();  // for the angle
  // The direction comes from the argument and not from the result of GetShadingMode, which can
  // differ: a horizontal gradient over a rectangle of no width has dx = 0 and would give 1.
  m_mode = uint8_t(mode);
  Components(c1, m_startColour);
  Components(c2, m_endColour);
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Rect& r, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                                         Gdiplus::LinearGradientMode mode)
    : LinearGradientBrush(Gdiplus::RectF{float(r.x), float(r.y), float(r.width), float(r.height)}, c1, c2, mode) {}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2,
                                         const Gdiplus::Color& c1, const Gdiplus::Color& c2) {
  InitInst();
  m_start = CGPointMake(p1.x, p1.y);
  m_end = CGPointMake(p2.x, p2.y);
  // GetShadingMode works from m_start and m_end, so both have to be set before this.
  m_mode = uint8_t(GetShadingMode());
  Components(c1, m_startColour);
  Components(c2, m_endColour);
}

LinearGradientBrush::LinearGradientBrush(const Gdiplus::Point& p1, const Gdiplus::Point& p2,
                                         const Gdiplus::Color& c1, const Gdiplus::Color& c2)
    : LinearGradientBrush(Gdiplus::PointF(float(p1.x), float(p1.y)), Gdiplus::PointF(float(p2.x), float(p2.y)), c1,
                          c2) {}

// Overwrites the pointers without freeing what they held, so an existing brush must release its
// own objects and arrays first, as operator= does. The blend arrays are duplicated because each
// brush frees its own. The function and shading start null and are built when the copy first
// draws.
void LinearGradientBrush::CopyFrom(const LinearGradientBrush& o) {
  m_type = BrushTypeLinearGradient;
  m_start = o.m_start;
  m_end = o.m_end;
  std::memcpy(m_startColour, o.m_startColour, sizeof m_startColour);
  std::memcpy(m_endColour, o.m_endColour, sizeof m_endColour);
  m_angle = o.m_angle;
  m_angleScalable = o.m_angleScalable;
  m_mode = o.m_mode;
  m_blendCount = o.m_blendCount;
  m_factors = CopyFloats(o.m_factors, o.m_blendCount);
  m_positions = CopyFloats(o.m_positions, o.m_blendCount);
  // Quartz objects of its own: the copy never releases the original's.
  m_space = CGColorSpaceCreateDeviceRGB();
  m_function = nullptr;
  m_shading = nullptr;
}

LinearGradientBrush::LinearGradientBrush(const LinearGradientBrush& other) : Brush() { CopyFrom(other); }

LinearGradientBrush& LinearGradientBrush::operator=(const LinearGradientBrush& other) {
  // Without this test, assigning a brush to itself would free the arrays it is about to copy.
  if (this == &other) return *this;
  Release();
  std::free(m_factors);
  std::free(m_positions);
  CopyFrom(other);
  return *this;
}

LinearGradientBrush::~LinearGradientBrush() {
  Release();
  std::free(m_factors);
  std::free(m_positions);
}

// The pointers are cleared after release, so a second call does nothing and CreateAxialShading can
// tell that the colour space must be made again.
void LinearGradientBrush::Release() {
  if (m_shading) CGShadingRelease(m_shading);
  if (m_space) CGColorSpaceRelease(m_space);
  if (m_function) CGFunctionRelease(m_function);
  m_shading = nullptr;
  m_space = nullptr;
  m_function = nullptr;
}

// Returns 1 for a vertical axis, 0 for a horizontal one, 2 when x and y change in the same
// direction and 3 when they change in opposite ones. Only a sloping axis stores m_angle, in
// radians. From (0, 0) to (10, 10) the result is 2 with about 0.785; from (10, 0) to (0, 10) it is
// 3 with about -0.785.
int LinearGradientBrush::GetShadingMode() {
  double dx = m_end.x - m_start.x, dy = m_end.y - m_start.y;
  // Tested first, so the division below never has a zero divisor; two equal points also count as
  // vertical.
  if (dx == 0) return 1;
  if (dy == 0) return 0;
  m_angle = float(std::atan(dy / dx));
  return (dx < 0) != (dy < 0) ? 3 : 2;
}

// Replaces the blend stops, at most 256 of them. Positions have to rise along the arrays, because
// CalculateShadingValues takes the first stop at or beyond its input.
bool LinearGradientBrush::SetBlend(const float* factors, const float* positions, int count) {
  if (!factors || !positions || count <= 0 || count > 256) return false;
  // The test is a negated "in range", so NaN is refused as well.
  for (int i = 0; i < count; ++i)
    if (!(factors[i] >= 0 && factors[i] <= 1 && positions[i] >= 0 && positions[i] <= 1)) return false;
  float* f = CopyFloats(factors, count);
  float* p = CopyFloats(positions, count);
  // Both copies must exist before the old arrays are freed, so a failed call leaves the brush as
  // it was.
  if (!f || !p) {
    std::free(f);
    std::free(p);
    return false;
  }
  std::free(m_factors);
  std::free(m_positions);
  m_factors = f;
  m_positions = p;
  m_blendCount = count;
  return true;
}

// Quartz calls this for each colour it needs along the axis, with in[0] from 0 at the start to 1
// at the end. With stops at 0 and 1 and red going from 1 to 0, an input of 0.25 stops the search
// at k = 1, gives f = 0.25 and so red 0.75.
void CalculateShadingValues(void* info, const CGFloat* in, CGFloat* out) {
  const CLinearGColor* colours = static_cast<const CLinearGColor*>(info);
  if (!colours || colours->count <= 0) return;
  double t = in[0];
  int k = 0;
  while (k < colours->count && colours->stops[k].position < t) ++k;
  const LinearGStop* stops = colours->stops;
  // At or before the first stop, and beyond the last, there is no pair to mix, so the nearest
  // stop's colour is used unchanged.
  if (k == 0 || k == colours->count) {
    const LinearGStop& s = stops[k == 0 ? 0 : colours->count - 1];
    out[0] = s.red;
    out[1] = s.green;
    out[2] = s.blue;
    out[3] = s.alpha;
    return;
  }
  const LinearGStop& a = stops[k - 1];
  const LinearGStop& b = stops[k];
  // The search leaves a.position < t <= b.position, so the divisor is above zero even when two
  // stops share a position.
  double f = (t - a.position) / (b.position - a.position);
  out[0] = a.red + (b.red - a.red) * f;
  out[1] = a.green + (b.green - a.green) * f;
  out[2] = a.blue + (b.blue - a.blue) * f;
  out[3] = a.alpha + (b.alpha - a.alpha) * f;
}

// Quartz runs this when it lets go of the function. The stops come from malloc and the holder from
// new, so each is freed in its own way.
void LinearColorReleaser(void* info) {
  CLinearGColor* colours = static_cast<CLinearGColor*>(info);
  if (!colours) return;
  std::free(colours->stops);
  delete colours;
}

void LinearGradientBrush::SetShadingFunction() {
  if (m_function) CGFunctionRelease(m_function);
  m_function = nullptr;
  CLinearGColor* colours = new CLinearGColor;
  if (!colours) return;
  colours->stops = static_cast<LinearGStop*>(std::malloc(sizeof(LinearGStop) * size_t(m_blendCount)));
  if (!colours->stops) {
    delete colours;
    return;
  }
  // The stops are copied into a table of their own, so the function does not depend on the brush's
  // arrays, which may be freed while Quartz still holds it.
  colours->count = m_blendCount;
  for (int i = 0; i < m_blendCount; ++i) {
    LinearGStop& s = colours->stops[i];
    s.position = m_positions[i];
    float factor = m_factors[i];
    const float* c = factor == 0 ? m_startColour : m_endColour;
    float scale = factor == 0 ? 1.0f : factor;
    s.red = c[0] * scale;
    s.green = c[1] * scale;
    s.blue = c[2] * scale;
    s.alpha = c[3] * scale;
  }
  static const CGFloat kDomain[2] = {0, 1};
  static const CGFloat kRange[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  static const CGFunctionCallbacks kCallbacks = {0, CalculateShadingValues, LinearColorReleaser};
  // One input in 0 to 1 gives four outputs, red, green, blue and alpha, each clipped to 0 to 1.
  m_function = CGFunctionCreate(colours, 1, kDomain, 4, kRange, &kCallbacks);
  // The table belongs to the function only once that exists; on failure it is freed here.
  if (!m_function) LinearColorReleaser(colours);
}

void LinearGradientBrush::CreateAxialShading() {
  SetShadingFunction();
  if (m_shading) CGShadingRelease(m_shading);
  m_shading = nullptr;
  if (!m_function) return;
  if (!m_space) m_space = CGColorSpaceCreateDeviceRGB();
  // The two false flags stop Quartz from extending the colours past either end, which is why
  // DrawShading has to repeat the ramp over a larger area.
  m_shading = CGShadingCreateAxial(m_space, m_start, m_end, m_function, false, false);
}

// Paints the area x0..x1, y0..y1. The shading is built at the first draw and kept for later ones.
void LinearGradientBrush::DrawShading(CGContextRef context, float x0, float y0, float x1, float y1) {
  if (!context) return;
  if (!m_shading) CreateAxialShading();
  if (!m_shading) return;
  // Each shift is made inside a saved graphics state, so shifts do not add up from copy to copy.
  auto copy = [&](double dx, double dy) {
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, dx, dy);
    CGContextDrawShading(context, m_shading);
    CGContextRestoreGState(context);
  };
  double sx = m_start.x, sy = m_start.y, ex = m_end.x, ey = m_end.y;
  // Copies along one axis: start and end coordinates s and e over the area a0..a1.
  auto row = [&](double s, double e, double a0, double a1, bool alongX) {
    // A ramp that already spans the area, in either direction, needs one copy in its own place.
    if ((a0 >= s && e >= a1) || (a0 >= e && s >= a1)) {
      copy(0, 0);
      return;
    }
    // The step is cut to whole units; a ramp shorter than one unit would give a step of 0 and is
    // not drawn.
    double w = std::trunc(std::fabs(e - s));
    if (w == 0) return;
    int n = int(RoundAway((a1 - a0) / w + 0.5));
    // The offset is a whole number of steps, so the copies stay in line with the ramp's own place.
    // For a ramp from 10 to 30 over 0 to 100, w = 20, n = 6 and the offset is -20: the shifts run
    // from -20 to 100 and the copies cover -10 to 130.
    double offset = -w * RoundAway((std::min(s, e) - a0) / w + 0.5);
    for (int i = 0; i <= n; ++i) {
      double shift = i * w + offset;
      copy(alongX ? shift : 0, alongX ? 0 : shift);
    }
  };
  // An axial shading has no limit across its axis, so a horizontal ramp needs copies along x only
  // and a vertical one along y only.
  if (m_mode == 0) {
    row(sx, ex, x0, x1, true);
    return;
  }
  if (m_mode == 1) {
    row(sy, ey, y0, y1, false);
    return;
  }
  if ((x0 >= sx && y0 >= sy && ex >= x1 && ey >= y1) || (x0 >= ex && y0 >= ey && sx >= x1 && sy >= y1)) {
    copy(0, 0);
    return;
  }
  double length = std::hypot(ex - sx, ey - sy);
  // Two equal points give no direction to repeat along, and the length divides below.
  if (length == 0) return;
  double diagonal = std::hypot(x1 - x0, y1 - y0);
  // For points (0, 0) and (30, 40) the length is 50; an area 60 by 80 from the origin has diagonal
  // 100, so n = 3. Both offsets are one step back, and the four copies are shifted by (-30, -40),
  // (0, 0), (30, 40) and (60, 80).
  int n = int(RoundAway(diagonal / length + 0.5));
  double wx = std::trunc(std::fabs(ex - sx)), wy = std::trunc(std::fabs(ey - sy));
  // A pair of points level along one axis makes no shift along it.
  double offsetX = wx == 0 ? 0 : -wx * RoundAway((std::min(sx, ex) - x0) / wx + 0.5);
  double offsetY = wy == 0 ? 0 : -wy * RoundAway((std::min(sy, ey) - y0) / wy + 0.5);
  for (int i = 0; i <= n; ++i) copy(i * wx + offsetX, i * wy + offsetY);
}

}  // namespace MacGdiplus
