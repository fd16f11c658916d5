// The score view's coordinate system and drawing operations. Document units measure the score
// page; the drawing operations take y growing upward (a point d units below the page's top is
// drawn at y = -d). Window units are pixels of the score window, region units are relative to
// the rectangle being redrawn, world units are region units times the precision, truncated,
// and go to the GFX_ layer.
#pragma once
#include <cstdint>
#include <vector>

#include "records/ScoreDocument.h"
#include "platform/Choices.h"
#include "host/quickdraw/QuickDraw.h"

// Colours of the palette the renderer draws with.
constexpr int kBlack = 7;
constexpr int kShadeGrey = 3;
constexpr int HCol1 = 56;  // first highlight colour
constexpr int HCol2 = 57;  // second highlight colour
inline int HLightCol = HCol1;  // colour of selected glyphs
// The score is shown in performance mode. (Unselected objects drawn in grey:
// ShadeUnhighlightedObjects, platform/Choices.h.)
inline bool g_PerformanceMode = false;
// Performance mode shows one section of the page at a time: the drawn stave rows from
// g_PerformanceStartStave to g_PerformanceEndStave (inclusive) of the current section.
constexpr int kMaxPerformanceSections = 8;
inline int32_t g_PerformanceCurrentSection = 0;
inline int32_t g_PerformanceStartStave[kMaxPerformanceSections] = {};
inline int32_t g_PerformanceEndStave[kMaxPerformanceSections] = {};
// Whether drawn stave row `row` is drawn: in performance mode (outside the measuring pass) only
// the rows of the current section are; the others are walked and recorded only. A section
// number outside the table restricts nothing.
bool PerformanceStaveDrawn(int row);

// While set every drawing operation returns at once (the measuring pass); the callers still
// fill the drawn-object table.
inline bool BlankDraw = false;

// The instrument buttons drawn last time (rebuilt on the next redraw when cleared) and whether
// the score shown is saved (the window title says so).
inline int32_t oninstbutts = 0;
// Palette colours of the selection box and the stave cursor.
inline int cursor_colour = 15;
inline int cursor_colour2 = 8;

// Renderer constants (document units unless said).
constexpr double DEFAULT_ZOOM_ADJUSTMENT = 1.33;
constexpr int MUSICFONT_MAX_EXTENT_LEFT = 25;
constexpr int MUSICFONT_MAX_EXTENT_RIGHT = 20;
constexpr int MUSICFONT_MAX_EXTENT_UPPER = 17;
constexpr int MUSICFONT_MAX_EXTENT_LOWER = 42;
constexpr int MAX_SCREEN_COORD = 8191;
constexpr double g_PrecisionForScreen = 1.0;
constexpr double g_PrecisionForPrinting = 1.0;
constexpr double PRINTED_BEAM_THICKNESS = 2.38;
constexpr double ONSCREEN_BEAM_THICKNESS = 2.0;
constexpr double PRINTED_BEAM_SPACING = 3.53;
constexpr double ONSCREEN_BEAM_SPACING = 4.0;
constexpr double PRINTED_BARLINE_THICKNESS = 0.71;
constexpr double ONSCREEN_BARLINE_THICKNESS = 1.0;
constexpr double PRINTED_THICKBAR_THICKNESS = 3.5;
constexpr double ONSCREEN_THICKBAR_THICKNESS = 4.0;
constexpr double PRINTED_LINE_THICKNESS = 0.4;
constexpr double PRINTED_STEM_THICKNESS = 0.53;
constexpr double PRINTED_STAFFLINE_THICKNESS = 0.53;
constexpr double PRINTED_TUPLETBRACKET_THICKNESS = 0.4;
constexpr double PRINTED_BARLINE_SPACING = 3.0;
constexpr double BRACKET_X_GAP = 1.0;
constexpr double BRACKET_SCALE_FACTOR = 2.21;
constexpr double BRACKET_WIDTH_PIXELS = 10.0;
constexpr double BRACKET_WIDTH_POINTS = 128.0;
constexpr double BRACKET_X_OFFSET = 11.0;
constexpr int MUSICFONT_POINTSIZE[3] = {72, 48, 32};
constexpr int MUSICFONT_POINTSIZE_LARGE_STAFF = 0;
constexpr int MUSICFONT_POINTSIZE_SMALL_STAFF = 1;
constexpr int MUSICFONT_POINTSIZE_SMALL_APPOGG = 2;
constexpr int MUSICFONT_POINTSIZE_AUTO = -1;
// Height of the scanned-image strip that means no strip is shown.
constexpr int kNoOutimage = 0x10000;
constexpr int kRememberedBarlines = 200;

class CStaffBracketingInfo;

class CScoreRenderer {
 public:
  CScoreRenderer() = delete;

  // Window transforms.
  static void SetWindowOrigin(int px, int py);
  static double GetWindowOriginX() { return m_WindowOriginX; }
  static double GetWindowOriginY() { return m_WindowOriginY; }
  static double DocDimToWindowDim(double d) { return d * m_ZoomFactor; }
  static double DocDToWindowD(double d) { return d * m_ZoomFactor; }
  static double DocXToWindowX(double x) { return (x + m_WindowOriginX) * m_ZoomFactor; }
  static double DocYToWindowY(double y) { return (y + m_WindowOriginY) * m_ZoomFactor; }
  static double WindowXToDocX(int px) { return px / m_ZoomFactor - m_WindowOriginX; }
  static double WindowYToDocY(int py) { return m_WindowOriginY - py / m_ZoomFactor; }
  static double WindowDToDocD(int d) { return d / m_ZoomFactor; }
  static double AsIntegerPixelX(double x);
  // A downward document measure moved into the pixel row that the window transform puts it in,
  // the row a stave line drawn at that measure fills: the middle of that row, so that the world
  // transform's rounding down finds the same row whatever the last bit of its arithmetic.
  static double AsIntegerPixelY(double d);

  // Region and world transforms.
  static void SetRedrawRegion(const Rect& r);
  static bool IsInRedrawRect(int x, int y);
  static double WindowDimToRegionDim(double d) { return d; }
  static double DocXToRegionX(double x) { return DocXToWindowX(x) - m_RegionOriginX; }
  static double DocYToRegionY(double y) { return DocYToWindowY(y) + m_RegionOriginY; }
  static double DocDToRegionD(double d) { return d * m_ZoomFactor; }
  static int RegionDimToWorldDim(double d);
  static int DocXToWorldX(double x) { return RegionDimToWorldDim(DocXToRegionX(x)); }
  static int DocYToWorldY(double y) { return RegionDimToWorldDim(DocYToRegionY(y)); }
  static int DocDToWorldD(double d) { return RegionDimToWorldDim(DocDToRegionD(d)); }

  // Zoom.
  static void SetAbsoluteZoomFactor(double z, bool redraw);
  static void SetZoomFactor(double userZoom, bool redraw) { SetAbsoluteZoomFactor(userZoom * DEFAULT_ZOOM_ADJUSTMENT, redraw); }
  static double GetZoomFactor() { return m_ZoomFactor / DEFAULT_ZOOM_ADJUSTMENT; }
  static double GetAbsoluteZoomFactor() { return m_ZoomFactor; }

  // Scanned-image strip.
  static int OutImageHeight() { return m_OutimageHeight1To1; }
  static void SetOutImageHeight(int height) { m_OutimageHeight1To1 = height; }
  // The strip's height in window pixels: 0 without a strip, else at most half the window's area.
  static int GetScanWinHeight();
  // The output window's client rectangle, kept by the window that shows the score.
  static void SetOutputClientRect(const Rect& r) { m_OutputClient = r; }
  // Width and height of the score area: the client less the tool strip and the scroll bar.
  static void GetOutputMWinDimensions(double* w, double* h);
  // The zoom that fits the page (pageWidth x pageHeight in pixels at zoom 1) into the window.
  static double GetFitToWindowZoomFactor(double pageWidthPixels, double pageHeightPixels);
  static int GetStaffRedrawHeight() { return m_OutimageHeight1To1 + 200; }

  // Printing state and pens.
  static void SetIsPrinting(bool printing) { m_fIsPrinting = printing; }
  static bool IsPrinting() { return m_fIsPrinting; }
  static double GetPrecision() { return m_fIsPrinting ? g_PrecisionForPrinting : g_PrecisionForScreen; }
  static double GetOneDeviceUnit();
  static double GetMacExtraPixel();
  static void EnsureVisibleThickness(double& t);
  static double GetDefaultBeamThickness() { return m_fIsPrinting ? PRINTED_BEAM_THICKNESS : ONSCREEN_BEAM_THICKNESS; }
  static double GetDefaultBeamSpacing() { return m_fIsPrinting ? PRINTED_BEAM_SPACING : ONSCREEN_BEAM_SPACING; }
  static double GetNormalBarlineThickness() { return m_fIsPrinting ? PRINTED_BARLINE_THICKNESS : ONSCREEN_BARLINE_THICKNESS; }
  static double GetThickBarlineThickness() { return m_fIsPrinting ? PRINTED_THICKBAR_THICKNESS : ONSCREEN_THICKBAR_THICKNESS; }
  static double GetBeamSpacing() { return ScaleToStaff(GetDefaultBeamSpacing()); }
  static double GetBeamThickness() { return ScaleToStaff(GetDefaultBeamThickness()); }
  static void SetSmoothing(bool on) { m_fDoAntiAlias = on; }
  static bool IsSmoothing() { return m_fDoAntiAlias; }

  // Staff size and appoggiatura scaling.
  static void SetCurrentStaff(int staff, int instr) { m_nCurrentStaff = staff; m_nCurrentInstr = instr; }
  static bool IsSmallStaff(int row);
  static double ScaleToStaff(double x) { return IsSmallStaff(m_nCurrentInstr) ? 2 * x / 3 : x; }
  static int ScaleToStaff(int a) { return IsSmallStaff(m_nCurrentInstr) ? 2 * a / 3 : a; }
  static void SetAppoggiatura(bool on) { m_fIsAppoggiatura = on; }
  static bool IsAppoggiatura() { return m_fIsAppoggiatura; }
  static int ScaleAppogg(int a) { return m_fIsAppoggiatura ? 2 * a / 3 : a; }
  static double ScaleAppogg(double x) { return m_fIsAppoggiatura ? 2 * x / 3 : x; }
  static int ScaleAppoggToStaff(int a) { return ScaleAppogg(ScaleToStaff(a)); }
  static double ScaleAppoggToStaff(double x) { return ScaleAppogg(ScaleToStaff(x)); }
  static int GetVLineGap(int row) { return IsSmallStaff(row) ? 4 : 6; }
  static int GetCurrentSymbolSize();
  static double GetMacFontSize(double size, bool unscaled);
  static int GetStartOfNextStaff(int x, double, int d) { return x + d; }

  // Redraw requests for stave row i's band and for a document rectangle (y up) of a window.
  static void RedrawStaff(int i);
  static void RedrawStaffFullWidth(int i);
  static void RedrawStaffWindowWidth(int i);
  static void RedrawRegion(WindowRef window, double x0, double y0, double x1, double y1);
  // Recolours a document rectangle of the window (cursor colours widen it first).
  static void ChangeBlockColour(double x0, double y0, double x1, double y1, int from, int to, GrafPtr port);

  // Barline memory: the barlines of one staff, read back while the next staff is drawn.
  static void OnStartOfNewStaff() { m_nCurrentBarline = 0; }
  static void RememberBarlinePosition(double x, double y);
  static void GetTopOfBarline(double* x, double* y);

  // At the end of stave row `row` of a system (top y, bottom y2): a row joined to the one before
  // asks for a brace from the group's first stave; another row starts a group (render/StaffBrackets.h).
  static void OnNewStaff(int row, double x, double y, double y2, int nameStyle, int secondStyle,
                         std::vector<CStaffBracketingInfo>& stack);
  // A filled brace at x, centred on centreY (y upward), `height` / 2.21 units tall.
  static void DrawBracket(double x, double centreY, double height);

  // Drawing operations (document units, y upward).
  static void Rectangle(double x, double y, double w, double h);
  static void RectangleDotted(double x, double y, double w, double h);
  static void Move(double x, double y);
  static void Draw(double x, double y, double t);
  static void DrawBy(double dx, double dy, double t);
  static void DrawDottedBy(double dx, double dy, double t);
  static void RectangleFill(double x, double y, double w, double h);
  static void PlotPoint(double x, double y);
  static void Circle(double x, double y, double r, double t);
  static void CircleFill(double x, double y, double r);
  static void DrawBezier(double x0, double y0, double x1, double y1, double x2, double y2, double t);
  static int UniTextOut(GrafPtr port, double x, double y, const char16_t* text, int n);
  static void DrawSprite(const char* name, double x, double y, int colour, const uint8_t* trans, int alt, int size);
  static double DrawRepeatDots(double x, double y, int colour, const uint8_t* trans, double gap);
  static double DrawBarline(double x, double y1, double h1, double y2, double h2, int colour, double t);
  static int GetColour(int colour);
  static void SetColour(int colour);
  static void SetColour(RGBColor rgb);

  // The drawn-object table (render/DrawnData.h) as the drawing reaches it: a new row, a row
  // completed from a box given y upward, a row's box overwritten.
  static void UpdateDrawnData(int x0, int x1, int y0, int y1, int stave, int32_t channel, int32_t offset);
  static void UpdateDrawnData2(int x0, int x1, int y0, int y1, int stave, int row);
  static void UpdateDrawnData3(int x0, int x1, int y0, int y1, int stave, int row);

  static double m_ZoomFactor;
  static double m_WindowOriginX, m_WindowOriginY;
  static int m_RegionOriginX, m_RegionOriginY;
  static double m_MinX, m_MaxX, m_MinY, m_MaxY;
  static bool m_fIsPrinting, m_fDoAntiAlias, m_fIsAppoggiatura;
  static int m_nCurrentStaff, m_nCurrentInstr;
  static int m_nCurrentBarline;
  static double m_pnBarlineX[kRememberedBarlines], m_pnBarlineY[kRememberedBarlines];
  static int m_nBracketStartY;
  static bool m_drawStaffName;
  static int m_OutimageHeight1To1;
  static Rect m_OutputClient;
};

// The drawing vocabulary of the page renderer: each returns at once in the measuring pass.
bool Rredraw(int x, int y, int w, int h);
void SLine(double x, double y, double dx, double dy, double t);
void SDottedLine(double x, double y, double dx, double dy, double t);
void SLineA(double x0, double y0, double x1, double y1, double t);
void SLineThick(double x0, double y0, double x1, double y1, double t);
void drawThickLine(double x0, double y0, double x1, double y1, double t);
void SRectangleFill(int x, int y, int w, int h);
void SRectangle(int x, int y, int w, int h);
void SCircle(double x, double y, double r);
void SCircleFill(double x, double y, double r);
void SSpriteOp(const char* name, double x, double y, int colour, const uint8_t* trans, int alt, int size);
// A slur or tie from its two shape bytes; low and high receive its vertical extent.
void drawBezier(int shapeX, int shape, int x0, int x1, int y0, int y1, int* low, int* high);
struct SPoint {
  double x;
  double y;
};
void bezier4(const SPoint points[4]);
// The same for paths in integer world units: the pen moves to points[0] and the curve is drawn
// in steps of a quarter of its vertical span (nothing for a span under 4).
struct GFX_Point;
void PolyBezierTemp(const GFX_Point points[4]);
// A line in world units from the pen to the point after the given one, points[1].
void GFX_LineTo(const GFX_Point* points);
// A least-squares beam line through n points; true when the slope was limited or levelled.
bool getbestfitline(const double* xs, const double* ys, int n, double* slope, double* intercept, bool steep);
inline double yequals(double x, double m, double b) { return m * x + b; }
// An 8-entry colour translation table for a glyph drawn in `colour`.
void settrans(int colour, uint8_t* out, bool keepFirst, const uint8_t* in);
// Exclusive-or drawing in the colour AcornColour[a] XOR AcornColour[b].
void setEORCol(int a, int b);
