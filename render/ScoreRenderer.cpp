/*
 * Turns document coordinates into window, region and finally whole world units, and passes the
 * results to the GFX_ layer. The static transform state is shared by everything here, and its
 * parts build on one another: the window origin is stored divided by the zoom, and the redraw
 * bounds are computed from both. So the zoom is set first, then the origin, then the redraw
 * region, and drawing follows. The free functions sit on top, adding glyph lookup, slurs, thick
 * lines and curves cut into segments. During the measuring pass BlankDraw stops the output, while
 * positions and drawn-object records can still be produced.
 */
#include "render/ScoreRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "document/Neighbours.h"
#include "document/PageStoreLinks.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "render/DrawnData.h"
#include "records/ScoreDocument.h"
#include "render/MusicFont.h"

// This is the absolute factor, in pixels per document unit; its starting value corresponds to a
// user zoom of 1.
double CScoreRenderer::m_ZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
double CScoreRenderer::m_WindowOriginX = 0;
double CScoreRenderer::m_WindowOriginY = 0;
int CScoreRenderer::m_RegionOriginX = 0;
int CScoreRenderer::m_RegionOriginY = 0;
// With these bounds still zero IsInRedrawRect accepts no point, so on screen SetRedrawRegion has
// to run before sprites are drawn.
double CScoreRenderer::m_MinX = 0;
double CScoreRenderer::m_MaxX = 0;
double CScoreRenderer::m_MinY = 0;
double CScoreRenderer::m_MaxY = 0;
bool CScoreRenderer::m_fIsPrinting = false;
bool CScoreRenderer::m_fDoAntiAlias = false;
bool CScoreRenderer::m_fIsAppoggiatura = false;
int CScoreRenderer::m_nCurrentStaff = 0;
int CScoreRenderer::m_nCurrentInstr = 0;
int CScoreRenderer::m_nCurrentBarline = 0;
double CScoreRenderer::m_pnBarlineX[kRememberedBarlines] = {};
double CScoreRenderer::m_pnBarlineY[kRememberedBarlines] = {};
int CScoreRenderer::m_nBracketStartY = 0;
bool CScoreRenderer::m_drawStaffName = false;
int CScoreRenderer::m_OutimageHeight1To1 = kNoOutimage;
Rect CScoreRenderer::m_OutputClient = {0, 0, 0, 0};

namespace {
// The tool strip above the score and the horizontal scroll bar below it.
constexpr int kToolStripHeight = 26;
constexpr int kScrollBarHeight = 15;
}  // namespace

// The origin is kept in document units at the zoom of this moment, so it has to be set again after
// a zoom change. At zoom 2, px 101 stores 50, and document x 0 then falls on window pixel 100.
void CScoreRenderer::SetWindowOrigin(int px, int py) {
  m_WindowOriginX = (px - 1) / m_ZoomFactor;
  m_WindowOriginY = (py - 1) / m_ZoomFactor;
}

double CScoreRenderer::AsIntegerPixelX(double x) {
  return WindowXToDocX(int(std::floor(DocXToWindowX(x) + 0.5)));
}

// At zoom 2 with origin 0, a measure of 10.3 gives -20.6 and so row -21; the result 10.25 maps to
// -20.5, half a pixel from either neighbour, and floors to row -21 again.
double CScoreRenderer::AsIntegerPixelY(double d) {
  double row = std::floor(DocYToWindowY(-d));
  return m_WindowOriginY - (row + 0.5) / m_ZoomFactor;
}

// The bounds are widened by the glyph extents so that a symbol whose origin lies just outside the
// rectangle but which reaches into it is still drawn. As y grows upward, m_MinY is the upper,
// larger bound and m_MaxY the lower one: at zoom 1 with origin 0, rows 100 to 200 give -83 and
// -242.
void CScoreRenderer::SetRedrawRegion(const Rect& r) {
  m_RegionOriginX = r.left;
  m_RegionOriginY = r.top;
  m_MinX = WindowXToDocX(r.left) - MUSICFONT_MAX_EXTENT_LEFT;
  m_MaxX = WindowXToDocX(r.right) + MUSICFONT_MAX_EXTENT_RIGHT;
  m_MinY = MUSICFONT_MAX_EXTENT_UPPER - WindowYToDocY(-r.top);
  m_MaxY = -WindowYToDocY(-r.bottom) - MUSICFONT_MAX_EXTENT_LOWER;
}

bool CScoreRenderer::IsInRedrawRect(int x, int y) {
  return m_MinX < x && x < m_MaxX && m_MaxY < y && y < m_MinY;
}

// Floor rounds downward on both sides of zero, where a plain cast would change direction for
// negative values. World y is often negative, and AsIntegerPixelY depends on -20.5 becoming -21.
int CScoreRenderer::RegionDimToWorldDim(double d) { return int(std::floor(GetPrecision() * d)); }

void CScoreRenderer::SetAbsoluteZoomFactor(double z, bool redraw) {
  m_ZoomFactor = z;
  // Values within about 0.01 of 1, 2 or 1.33 snap to that figure, so a zoom reached through
  // divisions, such as 1.995, becomes exactly 2.
  if (m_ZoomFactor >= 0.99 && m_ZoomFactor <= 1.01) m_ZoomFactor = 1;
  if (m_ZoomFactor >= 1.99 && m_ZoomFactor <= 2.01) m_ZoomFactor = 2;
  if (m_ZoomFactor >= 1.32 && m_ZoomFactor <= 1.34) m_ZoomFactor = 1.33;
  if (!m_fIsPrinting) {
    dispWinSizeY = -1;
    setOutputSize(true);
  }
  if (redraw) {
    // The button counts are cleared before the redraw so that it rebuilds the instrument buttons
    // at the new scale.
    ninstbutts = 0;
    oninstbutts = 0;
    ScoreWindowRedraw();
    // The saved flag is handed back as it stands, since zooming does not edit the score.
    setSaved(outputSaved);
  }
}

// The results are not clamped: an empty client rectangle gives a height of -41, which callers have
// to allow for.
void CScoreRenderer::GetOutputMWinDimensions(double* w, double* h) {
  *w = m_OutputClient.right - m_OutputClient.left;
  *h = m_OutputClient.bottom - m_OutputClient.top - kToolStripHeight - kScrollBarHeight;
}

// The scanned strip shares the window's height with the page, so its height is added to the page's
// before dividing. The tighter direction decides, less 0.001 to stay just inside the window, and 8
// is the ceiling. An area of 904 by 800 with a page of 399 by 799 gives min(2, 1) - 0.001 = 0.999.
// The client rectangle must have been set before.
double CScoreRenderer::GetFitToWindowZoomFactor(double pageWidthPixels, double pageHeightPixels) {
  double pw = pageWidthPixels + 1;
  double ph = pageHeightPixels + 1;
  if (m_OutimageHeight1To1 != kNoOutimage) ph += m_OutimageHeight1To1;
  double w = 0, h = 0;
  GetOutputMWinDimensions(&w, &h);
  return std::min(std::min((w - 104) / pw, h / ph) - 0.001, 8.0);
}

int CScoreRenderer::GetScanWinHeight() {
  if (m_OutimageHeight1To1 == kNoOutimage) return 0;
  double w = 0, h = 0;
  GetOutputMWinDimensions(&w, &h);
  // A score area not known yet (or smaller than the bars around it) leaves no room for a strip.
  return std::max(0, int(std::min(m_OutimageHeight1To1 * m_ZoomFactor, h / 2)));
}

// The document length of one device pixel. The factor a hair above 1 keeps the later
// multiplication by the zoom from ending just below 1, which would floor to 0.
double CScoreRenderer::GetOneDeviceUnit() {
  double p = m_fIsPrinting ? GetPrecision() : 1.0;
  return 1.000000000000001 / (p * m_ZoomFactor);
}

double CScoreRenderer::GetMacExtraPixel() { return 1.000000000000001 / (GetPrecision() * m_ZoomFactor); }

// Widens a thickness under one pixel to 1.01 pixels so that it does not floor to nothing; the sign
// is kept because it carries the direction. At zoom 1.33 a line of 0.4 covers 0.53 pixel and
// becomes 0.76, which floors to 1. Zero is widened too, and printing keeps the true value.
void CScoreRenderer::EnsureVisibleThickness(double& t) {
  if (m_fIsPrinting) return;
  if (t >= 0 && t * m_ZoomFactor < 1) t = 1.01 / m_ZoomFactor;
  else if (t < 0 && t * m_ZoomFactor > -1) t = -1.01 / m_ZoomFactor;
}

// A row outside the table counts as a normal-sized stave.
bool CScoreRenderer::IsSmallStaff(int row) {
  return row >= 0 && row < int(std::size(SmallStave)) && SmallStave[row];
}

// The result indexes MUSICFONT_POINTSIZE, where a step down is a factor of 2/3, the same as in
// ScaleToStaff and ScaleAppogg. An appoggiatura on a small stave takes both steps: index 2, size
// 32.
int CScoreRenderer::GetCurrentSymbolSize() {
  return MUSICFONT_POINTSIZE_LARGE_STAFF + (IsSmallStaff(m_nCurrentInstr) ? 1 : 0) + (m_fIsAppoggiatura ? 1 : 0);
}

double CScoreRenderer::GetMacFontSize(double size, bool unscaled) {
  return unscaled ? size * 1.263157894736842 : size * m_ZoomFactor * 1.263157894736842;
}

// Overwrites the slot that still holds the previous stave's barline, so GetTopOfBarline has to be
// read before this call for the same barline. The index stops at 199: further barlines reuse the
// last slot instead of running past the arrays.
void CScoreRenderer::RememberBarlinePosition(double x, double y) {
  m_pnBarlineX[m_nCurrentBarline] = x;
  m_pnBarlineY[m_nCurrentBarline] = y;
  if (m_nCurrentBarline <= kRememberedBarlines - 2) ++m_nCurrentBarline;
}

void CScoreRenderer::GetTopOfBarline(double* x, double* y) {
  *x = m_pnBarlineX[m_nCurrentBarline];
  *y = m_pnBarlineY[m_nCurrentBarline];
}

// ---------------------------------------------------------------------------------------------
// Drawing operations

void CScoreRenderer::Rectangle(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_Rectangle(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w), DocDToWorldD(h), 0);
}

void CScoreRenderer::RectangleDotted(double x, double y, double w, double h) {
  if (BlankDraw) return;
  GFX_RectangleDotted(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w), DocDToWorldD(h));
}

void CScoreRenderer::Move(double x, double y) {
  if (BlankDraw) return;
  GFX_Move(DocXToWorldX(x), DocYToWorldY(y));
}

void CScoreRenderer::Draw(double x, double y, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Draw(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(t));
}

void CScoreRenderer::DrawBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawBy(DocDToWorldD(dx), DocDToWorldD(dy), DocDToWorldD(t));
}

void CScoreRenderer::DrawDottedBy(double dx, double dy, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawDottedBy(DocDToWorldD(dx), DocDToWorldD(dy), DocDToWorldD(t));
}

// The height may be negative, which is how callers fill downward from y.
void CScoreRenderer::RectangleFill(double x, double y, double w, double h) {
  if (BlankDraw) return;
  EnsureVisibleThickness(w);
  EnsureVisibleThickness(h);
  // The redraw bounds belong to the window, so a printed rectangle goes out unclipped.
  if (m_fIsPrinting) {
    GFX_RectangleFill(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(w) - 1, DocDToWorldD(h) - 1, 0);
    return;
  }
  // Clips a rectangle running down from y to the widened redraw bounds, which keeps the world
  // numbers small. With bounds -83 and -242, y -10 and h -2000 become top -83 and height -159.
  double left = std::max(x, m_MinX);
  double right = std::min(x + w, m_MaxX);
  double top = std::min(y, m_MinY);
  double bottom = std::max(y + h, m_MaxY);
  GFX_RectangleFill(DocXToWorldX(left), DocYToWorldY(top), DocDToWorldD(right - left), DocDToWorldD(bottom - top), 0);
}

// A square of 2.5 pixels at whatever zoom, which floors to 2 on screen. The measuring pass is
// caught in RectangleFill.
void CScoreRenderer::PlotPoint(double x, double y) {
  double u = GetOneDeviceUnit();
  RectangleFill(x - 1, y - 1, 2.5 * u, 2.5 * u);
}

void CScoreRenderer::Circle(double x, double y, double r, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_Circle(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(r), DocDToWorldD(t));
}

void CScoreRenderer::CircleFill(double x, double y, double r) {
  if (BlankDraw) return;
  EnsureVisibleThickness(r);
  GFX_CircleFill(DocXToWorldX(x), DocYToWorldY(y), DocDToWorldD(r));
}

void CScoreRenderer::DrawBezier(double x0, double y0, double x1, double y1, double x2, double y2, double t) {
  if (BlankDraw) return;
  EnsureVisibleThickness(t);
  GFX_DrawFilledBezier(DocXToWorldX(x0), DocYToWorldY(y0), DocXToWorldX(x1), DocYToWorldY(y1), DocXToWorldX(x2),
                       DocYToWorldY(y2), DocDToWorldD(t));
}

// Here y is a measure down the page, unlike in the line operations: it is negated for the
// transform, and the result is negated back for Font_TextOut.
int CScoreRenderer::UniTextOut(GrafPtr, double x, double y, const char16_t* text, int) {
  if (BlankDraw) return 0;
  return Font_TextOut(DocXToWorldX(x), -DocYToWorldY(-y), text);
}

void CScoreRenderer::DrawSprite(const char* name, double x, double y, int colour, const uint8_t* trans, int alt,
                                int size) {
  if (BlankDraw) return;
  // Only the glyph's origin is tested; its overhang is covered by the margins SetRedrawRegion
  // adds.
  if (!m_fIsPrinting && !IsInRedrawRect(int(x), int(y))) return;
  SSpriteOp(name, x, y, colour, trans, alt, size);
}

// Here y is a downward measure, and the dots sit 3 and 5 gaps above it. The returned x, 5 units
// further on, is the same in the measuring pass, so spacing does not depend on drawing.
double CScoreRenderer::DrawRepeatDots(double x, double y, int colour, const uint8_t* trans, double gap) {
  double u = GetOneDeviceUnit();
  DrawSprite("dot", x + 1.1, 3 * gap - y + u, colour, trans, 0, MUSICFONT_POINTSIZE_AUTO);
  DrawSprite("dot", x + 1.1, 5 * gap - y + u, colour, trans, 0, MUSICFONT_POINTSIZE_AUTO);
  return x + PRINTED_BARLINE_SPACING + 2;
}

// Draws two pieces from downward measures: the first (y1, h1) in black or shading grey, the second
// (y2, h2) in the caller's colour. With h1 zero no colour is set here, so the caller must have set
// the pen beforehand. The returned x includes the widened thickness; in the measuring pass it is
// 0.
double CScoreRenderer::DrawBarline(double x, double y1, double h1, double y2, double h2, int colour, double t) {
  if (BlankDraw) return 0;
  EnsureVisibleThickness(t);
  if (h1 != 0) {
    SetColour(ShadeUnhighlightedObjects && !g_PerformanceMode ? kShadeGrey : kBlack);
    RectangleFill(x, -y1, t, -h1);
    SetColour(colour);
  }
  // The piece ends one device pixel short of h2: at zoom 1 a height of 24 fills 23 rows.
  RectangleFill(x, -y2, t, GetOneDeviceUnit() - h2);
  return x + 3 + t;
}

// On paper the highlight colours turn black, so a selection does not show in print.
int CScoreRenderer::GetColour(int colour) {
  if (m_fIsPrinting && (colour == HCol1 || colour == HCol2)) return kBlack;
  return colour;
}

void CScoreRenderer::SetColour(int colour) { Wimp_SetColour(GetColour(colour)); }

// A direct RGB colour bypasses GetColour, so it is printed as given.
void CScoreRenderer::SetColour(RGBColor rgb) {
  CurrColour = rgb;
  RGBForeColor(&rgb);
}

// ---------------------------------------------------------------------------------------------
// The S functions

bool Rredraw(int, int, int, int) { return !BlankDraw; }

void SLine(double x, double y, double dx, double dy, double t) {
  if (!Rredraw(0, 0, 0, 0)) return;
  CScoreRenderer::Move(x, y);
  CScoreRenderer::DrawBy(dx, dy, t);
}

void SDottedLine(double x, double y, double dx, double dy, double t) {
  if (!Rredraw(0, 0, 0, 0)) return;
  CScoreRenderer::Move(x, y);
  CScoreRenderer::DrawDottedBy(dx, dy, t);
}

void SLineA(double x0, double y0, double x1, double y1, double t) {
  if (!Rredraw(0, 0, 0, 0)) return;
  CScoreRenderer::Move(x0, y0);
  CScoreRenderer::Draw(x1, y1, t);
}

// Fills a four-cornered outline whose thickness t is measured vertically, not across the line. A
// negative t extends downward, so the edges are swapped to keep the low one low. With y0 10 and t
// -2 at zoom 1 the edges are 8 and 10, and the extra pixel lowers the first to 7.
void SLineThick(double x0, double y0, double x1, double y1, double t) {
  if (!Rredraw(0, 0, 0, 0)) return;
  double lowY0 = y0, lowY1 = y1, highY0 = y0 + t, highY1 = y1 + t;
  if (t < 0) {
    std::swap(lowY0, highY0);
    std::swap(lowY1, highY1);
  }
  double extra = CScoreRenderer::GetMacExtraPixel();
  lowY0 -= extra;
  lowY1 -= extra;
  // The moves and draws up to GFX_EndPath form one path, and the last draw returns to the starting
  // corner to close it.
  GFX_StartPath();
  CScoreRenderer::Move(x0, lowY0);
  CScoreRenderer::Draw(x1, lowY1, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x1, highY1, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x0, highY0, PRINTED_LINE_THICKNESS);
  CScoreRenderer::Draw(x0, lowY0, PRINTED_LINE_THICKNESS);
  GFX_EndPath();
}

void drawThickLine(double x0, double y0, double x1, double y1, double t) { SLineThick(x0, y0, x1, y1, t); }

void SRectangleFill(int x, int y, int w, int h) {
  if (!Rredraw(x, y, w, h)) return;
  CScoreRenderer::RectangleFill(x, y, w, h);
}

void SRectangle(int x, int y, int w, int h) {
  if (!Rredraw(x, y, w, h)) return;
  CScoreRenderer::Rectangle(x, y, w, h);
}

void SCircle(double x, double y, double r) {
  if (!Rredraw(0, 0, 0, 0)) return;
  CScoreRenderer::Circle(x, y, r, PRINTED_LINE_THICKNESS);
}

void SCircleFill(double x, double y, double r) {
  if (!Rredraw(0, 0, 0, 0)) return;
  CScoreRenderer::CircleFill(x, y, r);
}

void SSpriteOp(const char* name, double x, double y, int colour, const uint8_t*, int alt, int size) {
  if (!Rredraw(0, 0, 0, 0)) return;
  // At small screen zooms, the default 1.33 included, a dot is plotted as a little square instead
  // of a glyph. The colour argument is not used on this path, so the pen colour must already be
  // set.
  if (std::string_view(name) == "dot" && !CScoreRenderer::IsPrinting() && CScoreRenderer::m_ZoomFactor <= 1.5) {
    CScoreRenderer::PlotPoint(x, y);
    return;
  }
  // The automatic size comes from the current stave and the appoggiatura flag, so both have to be
  // set before the call.
  if (size == MUSICFONT_POINTSIZE_AUTO) size = CScoreRenderer::GetCurrentSymbolSize();
  // The lookup precedes the font selection, so an unknown name draws nothing and leaves the
  // selected font alone.
  CMusicSymbol* symbol = CMusicFont::FindSymbol(name);
  if (!symbol) return;
  CMusicFont::SelectFont(size, false);
  symbol->Draw(x, y, colour, alt);
}

// The low 7 bits of shape give the control point's height as a fraction of the width, and bit 128
// makes it bulge upward. From x 0 to 127 with both ends at -50, shape 160 gives a height of 32 and
// a control point at -18. The extent reported is then -50 to -18, which reaches to the control
// point and so beyond the curve itself.
void drawBezier(int shapeX, int shape, int x0, int x1, int y0, int y1, int* low, int* high) {
  int w = x1 - x0;
  int hgt = w * (shape & 127) / 127;
  int g = (y0 + y1) / 2 + ((shape & 128) ? hgt : -hgt);
  *low = g < y0 ? g : std::min(y0, y1);
  *high = g > y0 ? g : std::max(y0, y1);
  // The thickness takes the sign of the bulge.
  double t = (shape & 128) ? 2.0 * screen_delta.y : -2.0 * screen_delta.y;
  CScoreRenderer::DrawBezier(x0, y0, x0 + double(w) * shapeX / 127, g, x1, y1, t);
}

namespace {

// A cubic Bezier coordinate at t from the four control values.
double Cubic(double t, double a, double b, double c, double d) {
  double u = 1 - t;
  return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

}  // namespace

void bezier4(const SPoint p[4]) {
  if (BlankDraw) return;
  // One segment is used per 4 units of horizontal span: 40 units give 10 steps of 0.1. A narrower
  // span than 4 draws nothing.
  int span = int(p[3].x - p[0].x) / 4;
  if (span == 0) return;
  double step = 1.0 / std::abs(span);
  CScoreRenderer::Move(p[0].x, p[0].y);
  // The limit sits slightly above 1 so that rounding built up in t does not drop the final
  // segment.
  for (double t = step; t <= 1.01; t += step)
    CScoreRenderer::Draw(Cubic(t, p[0].x, p[1].x, p[2].x, p[3].x), Cubic(t, p[0].y, p[1].y, p[2].y, p[3].y),
                         PRINTED_LINE_THICKNESS);
}

void PolyBezierTemp(const GFX_Point p[4]) {
  if (BlankDraw) return;
  // The pen moves before the span is tested, so even a curve too short to draw leaves it at p[0]
  // for what follows.
  GFX_Move(p[0].x, p[0].y);
  int span = (p[3].y - p[0].y) / 4;
  if (span == 0) return;
  double step = 1.0 / std::abs(span);
  for (double t = step; t <= 1.01; t += step)
    GFX_Draw(int(Cubic(t, p[0].x, p[1].x, p[2].x, p[3].x)), int(Cubic(t, p[0].y, p[1].y, p[2].y, p[3].y)), 0);
}

void GFX_LineTo(const GFX_Point* p) {
  if (BlankDraw) return;
  GFX_Draw(p[1].x, p[1].y, 0);
}

// Fits in coordinates taken relative to the reference point and halved, then undoes both steps in
// the intercept. The two reference coordinates may come from different points, since they serve
// only as a shift.
bool getbestfitline(const double* xs, const double* ys, int n, double* slope, double* intercept, bool steep) {
  // The reference point: the smallest magnitudes, kept with their signs.
  int refX = 65536, refY = 65536;
  for (int i = 0; i < n; ++i) {
    if (std::abs(int(xs[i])) < std::abs(refX)) refX = int(xs[i]);
    if (std::abs(int(ys[i])) < std::abs(refY)) refY = int(ys[i]);
  }
  // Odd values round away from zero, so 5 gives 3 and -5 gives -3, treating rising and falling
  // beams alike.
  auto halve = [](int v) {
    if (v & 1) v += v > 0 ? 1 : -1;
    return v / 2;
  };
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int lastX = 0;
  for (int i = 0; i < n; ++i) {
    int x = halve(int(xs[i]) - refX);
    int y = halve(int(ys[i]) - refY);
    sx += x;
    sy += y;
    sxx += double(x) * x;
    sxy += double(x) * y;
    lastX = x;
  }
  double d = n * sxx - sx * sx;
  // The divisor is zero when the points share one x after halving, or when there are fewer than
  // two; no slope exists then.
  if (d == 0) {
    *slope = 0;
    *intercept = 0;
    return false;
  }
  double m = (n * sxy - sx * sy) / d;
  double b = (sxx * sy - sxy * sx) / d;
  // Slopes beyond the limit are cut to it, and those under half of it are levelled. With 1/6, 0.4
  // becomes 1/6, 0.1 stays and 0.05 becomes 0.
  double f = steep ? 1.0 / 3.0 : 1.0 / 6.0;
  bool changed = false;
  double limited = m;
  if (m > f) limited = f;
  else if (m < -f) limited = -f;
  else if ((m > 0 && m < f / 2) || (m < 0 && m > -f / 2)) limited = 0;
  if (limited != m) {
    // Changing the slope alone would shift the beam, so it is turned about half the last point's
    // x, where its height stays the same. With m 0.5 cut to 1/6 and lastX 12, b rises by 6 * 1/3 =
    // 2.
    int g = lastX / 2;
    b = b + g * (m - limited);
    m = limited;
    changed = true;
  }
  *slope = m;
  *intercept = 2 * b + (refY - refX * m);
  return changed;
}

// Entries 0 to 2 are handled apart, and colour decides entries 3 to 7: one highlight value, an
// unchanged copy, or the single shade in[3]. The two tables must not overlap, because in is still
// read after out has been written.
void settrans(int colour, uint8_t* out, bool keepFirst, const uint8_t* in) {
  out[0] = in[0];
  out[1] = keepFirst ? in[0] : in[1];
  out[2] = in[2];
  if (colour == HLightCol) {
    // The highlight colour is a palette colour beyond the table's 8 entries: it is used as it is.
    for (int i = 3; i < 8; ++i) out[i] = HLightCol < 8 ? in[HLightCol] : uint8_t(HLightCol);
  } else if (colour == kBlack || !ShadeUnhighlightedObjects || g_PerformanceMode) {
    for (int i = 3; i < 8; ++i) out[i] = in[i];
  } else {
    // Shading takes entry 1 from the source even when keepFirst is set.
    out[1] = in[1];
    for (int i = 3; i < 8; ++i) out[i] = in[3];
  }
}

// Drawing over colour a gives b and over b gives a, so a second identical draw restores the
// picture. The pen stays in this mode, so it has to be reset before ordinary drawing.
void setEORCol(int a, int b) {
  RGBColor c;
  c.red = AcornColour[a].red ^ AcornColour[b].red;
  c.green = AcornColour[a].green ^ AcornColour[b].green;
  c.blue = AcornColour[a].blue ^ AcornColour[b].blue;
  PenMode(10);
  RGBForeColor(&c);
}

bool PerformanceStaveDrawn(int row) {
  if (!g_PerformanceMode || BlankDraw) return true;
  int section = g_PerformanceCurrentSection;
  // Checked before the section tables are indexed.
  if (section < 0 || section >= kMaxPerformanceSections) return true;
  return row >= g_PerformanceStartStave[section] && row <= g_PerformanceEndStave[section];
}

// This and the two calls below do not test BlankDraw, so the table is filled in the measuring pass
// too.
void CScoreRenderer::UpdateDrawnData(int x0, int x1, int y0, int y1, int stave, int32_t channel, int32_t offset) {
  updatedrawndata(x0, x1, y0, y1, stave, channel, offset);
}

void CScoreRenderer::UpdateDrawnData2(int x0, int x1, int y0, int y1, int stave, int row) {
  updatedrawndata2(x0, x1, y0, y1, stave, row);
}

void CScoreRenderer::UpdateDrawnData3(int x0, int x1, int y0, int y1, int stave, int row) {
  updatedrawndata3(x0, x1, y0, y1, stave, row);
}
