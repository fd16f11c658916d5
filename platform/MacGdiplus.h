// The program's small drawing library in the shape of the GDI+ interface: a graphics object on a
// QuickDraw port that draws through Quartz in port pixels with y growing downward, paths, pens,
// solid and linear-gradient brushes, cardinal-spline curves and natural cubic splines.
#pragma once
#include <cstdint>

#include "host/quartz/Quartz.h"
#include "host/quickdraw/QuickDraw.h"

namespace Gdiplus {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  Point() = default;
  Point(int32_t px, int32_t py) : x(px), y(py) {}
};

struct PointF {
  float x = 0;
  float y = 0;
  PointF() = default;
  PointF(float px, float py) : x(px), y(py) {}
};

// The fields have no initial values, so fill them all with braces. Width and height are extents,
// not the right and bottom edges that a QuickDraw rectangle stores.
struct Rect {
  int32_t x, y, width, height;
};

// The integer overloads of the rectangle methods convert to this type by brace initialisation, so
// the order of the fields matters.
struct RectF {
  float x, y, width, height;
};

// A colour: the four components as fractions, then as bytes. Built from bytes in the order alpha,
// red, green, blue. The default value is fully transparent black (it stands for "no colour").
struct Color {
  // Quartz takes the fractions. Color(255, 255, 0, 0) is opaque red: alpha comes first in the
  // constructor, although Quartz calls take it last.
  float red = 0, green = 0, blue = 0, alpha = 0;
  uint8_t r = 0, g = 0, b = 0, a = 0;
  Color() = default;
  Color(uint8_t alphaByte, uint8_t redByte, uint8_t greenByte, uint8_t blueByte)
      : red(redByte / 255.0f), green(greenByte / 255.0f), blue(blueByte / 255.0f), alpha(alphaByte / 255.0f),
        r(redByte), g(greenByte), b(blueByte), a(alphaByte) {}
};

// A font by its 8-bit name (null for none) and size in points.
struct Font {
  // Only the pointer is held, so the characters must outlive the Font and its copies.
  const char* name = nullptr;
  int32_t size = 12;
  void Draw(CGContextRef context) const;
};

// GraphicsPath keeps only whether the mode is 0, so any value other than FillModeAlternate selects
// the winding rule.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
// SetSmoothingMode compares with this one value, and every other number turns antialiasing off.
enum SmoothingMode { SmoothingModeAntiAlias = 4 };
enum TextRenderingHint { TextRenderingHintAntiAlias = 4 };
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleCustom = 5 };
enum DashCap { DashCapFlat = 0, DashCapRound = 2, DashCapTriangle = 3 };
// These values equal the Quartz constants for butt, round and square caps, so Pen can compare them
// directly and SetPen can cast the stored number.
enum LineCap { LineCapFlat = 0, LineCapRound = 1, LineCapSquare = 2 };
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3,
};

}  // namespace Gdiplus

namespace MacGdiplus {

// Turns degrees into the unit of the C maths functions; 90 gives about 1.5708.
double radians(double degrees);
// GetR, GetG and GetB reduce a 16-bit QuickDraw component to the range 0..255.
int GetR(const RGBColor& colour);
int GetG(const RGBColor& colour);
int GetB(const RGBColor& colour);

// Class-level allocation on the plain heap.
class GdiplusBase {
 public:
  // Throws std::bad_alloc instead of returning null. Derived classes inherit the pair, but array
  // forms such as new Pen[n] are not covered and use the global operators.
  static void* operator new(size_t size);
  static void operator delete(void* block);
};

// The tag takes the place of a run-time type check: code that holds a Brush pointer reads it
// before a static_cast to the real class.
enum BrushType : uint8_t { BrushTypeSolidColor = 0, BrushTypeLinearGradient = 4, BrushTypeBase = 255 };

class Brush : public GdiplusBase {
 public:
  Brush() = default;
  // Virtual because Pen deletes its brush through a Brush pointer.
  virtual ~Brush() = default;
  // Makes the brush the context's fill colour (opaque white for the base class).
  virtual void Draw(CGContextRef context);
  // A brush class that does not override this reports transparent black, so check the type before
  // using the colour.
  virtual Gdiplus::Color GetColor() const { return Gdiplus::Color(); }
  uint8_t GetBrushType() const { return m_type; }

 protected:
  // Each derived constructor has to set this to match its class, because the static_casts in Pen
  // and Graphics depend on it. A brush left at the base value is not drawn by DrawPath or
  // FillPath.
  uint8_t m_type = BrushTypeBase;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Gdiplus::Color& colour) : m_colour(colour) { m_type = BrushTypeSolidColor; }
  void Draw(CGContextRef context) override;
  Gdiplus::Color GetColor() const override { return m_colour; }
  void SetColor(const Gdiplus::Color& colour) { m_colour = colour; }

 private:
  Gdiplus::Color m_colour;
};

// The information record of a gradient's shading function: its stops (position, red, green,
// blue, alpha).
struct LinearGStop {
  float position, red, green, blue, alpha;
};
// Guards against padding, so that an array of stops is an unbroken run of floats.
static_assert(sizeof(LinearGStop) == 20, "a stop is five floats");

// There is no destructor here, so deleting the record does not free the stops it points to.
class CLinearGColor : public GdiplusBase {
 public:
  LinearGStop* stops = nullptr;
  int32_t count = 0;
};

// The shading function's evaluation and release callbacks.
void CalculateShadingValues(void* info, const CGFloat* in, CGFloat* out);
// Quartz calls this when it destroys the function object, which can be later than the end of the
// brush that made it if something still retains the function.
void LinearColorReleaser(void* info);

// Draw and GetColor are not overridden, so through those two a gradient behaves as white and as
// transparent black. The drawing code sets a clip and calls DrawShading on a copy instead.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush();
  LinearGradientBrush(const Gdiplus::RectF& rect, const Gdiplus::Color& c1, const Gdiplus::Color& c2, float angle,
                      bool isAngleScalable);
  LinearGradientBrush(const Gdiplus::Rect& rect, const Gdiplus::Color& c1, const Gdiplus::Color& c2, float angle,
                      bool isAngleScalable);
  LinearGradientBrush(const Gdiplus::RectF& rect, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                      Gdiplus::LinearGradientMode mode);
  LinearGradientBrush(const Gdiplus::Rect& rect, const Gdiplus::Color& c1, const Gdiplus::Color& c2,
                      Gdiplus::LinearGradientMode mode);
  LinearGradientBrush(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2, const Gdiplus::Color& c1,
                      const Gdiplus::Color& c2);
  LinearGradientBrush(const Gdiplus::Point& p1, const Gdiplus::Point& p2, const Gdiplus::Color& c1,
                      const Gdiplus::Color& c2);
  // The class holds raw pointers and Quartz references, which a memberwise copy would share
  // without retaining them, so copying is written by hand. Pen::SetBrush, DrawPath and FillPath
  // each make such copies.
  LinearGradientBrush(const LinearGradientBrush& other);
  LinearGradientBrush& operator=(const LinearGradientBrush& other);
  ~LinearGradientBrush() override;

  // 0 horizontal, 1 vertical, 2 and 3 diagonal, from the two points (sets the angle).
  int GetShadingMode();
  // Returns the stored mode without working it out from the points, unlike GetShadingMode.
  int GetMode() const { return m_mode; }
  float GetAngle() const { return m_angle; }
  // Refused (false, no change) for a count of 0 or above 256, or a value outside 0..1.
  bool SetBlend(const float* factors, const float* positions, int count);
  int GetBlendCount() const { return m_blendCount; }

  void SetShadingFunction();
  void CreateAxialShading();
  // Fills the (already clipped) area with the shading, once or as a row of shifted copies.
  void DrawShading(CGContextRef context, float x0, float y0, float x1, float y1);
  void Release();

 private:
  void InitInst();
  void CopyFrom(const LinearGradientBrush& other);

  CGPoint m_start{};
  CGPoint m_end{};
  float m_endColour[4] = {0, 0, 0, 0};
  float m_startColour[4] = {0, 0, 0, 0};
  // Quartz objects are reference counted by hand, so a member handle does not retain or release
  // anything by itself.
  CGColorSpaceRef m_space = nullptr;
  CGFunctionRef m_function = nullptr;
  CGShadingRef m_shading = nullptr;
  float m_angle = 0;
  bool m_angleScalable = false;
  uint8_t m_mode = 0;
  int32_t m_blendCount = 0;
  float* m_factors = nullptr;
  float* m_positions = nullptr;
};

class Pen : public GdiplusBase {
 public:
  Pen();
  Pen(const Gdiplus::Color& colour, float width);
  Pen(Brush* brush, float width);
  ~Pen();
  // The destructor frees the brush and the dash array, so a memberwise copy would free both twice.
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  // Frees the brush and the dash lengths, so pointers obtained earlier from GetBrush or
  // GetDashLengths are no longer valid.
  void Init();
  // Widths are whole numbers of at least 1; zero and negative values become 1.
  void SetWidth(int width);
  void SetColor(const Gdiplus::Color& colour) { m_colour = colour; }
  Gdiplus::Color GetColor() const { return m_colour; }
  float GetLineWidth() const { return m_width; }
  // The pen's own clone, or null. It stays the pen's property, and changing the brush given to
  // SetBrush does not affect it.
  Brush* GetBrush() const { return m_brush; }
  uint8_t GetDrawMode() const { return m_drawMode; }
  void SetBrush(Brush* brush);

  // Only the end cap has an effect; the start and dash caps are ignored.
  void SetLineCap(int startCap, int endCap, int dashCap);
  void SetStartCap(int cap);
  void SetEndCap(int cap);
  int GetLineCap() const { return m_cap; }
  int GetStartCap() const { return m_cap; }
  int GetEndCap() const { return m_cap; }
  void SetLineJoin(int join);
  int GetLineJoin() const { return m_join; }
  void SetMiterLimit(float limit) { m_miterLimit = limit; }
  float GetMiterLimit() const { return m_miterLimit; }
  void SetDashStyle(int style) { m_dashStyle = uint8_t(style); }
  int GetDashStyle() const { return m_dashStyle; }
  void SetDashCap(int cap);
  void SetLineDash(float phase, const float* lengths, int count);
  // Set by SetLineDash and also by SetDashCap, so a true value does not promise any lengths.
  bool IsDashedPen() const { return m_dashed; }
  float GetDashStart() const { return m_dashPhase; }
  int GetDashCount() const { return m_dashCount; }
  // Borrowed from the pen and valid until the next successful SetLineDash, Init or the destructor.
  // It is null while no lengths are set.
  const float* GetDashLengths() const { return m_dashLengths; }

 private:
  Gdiplus::Color m_colour;
  Brush* m_brush = nullptr;
  float m_width = 1;
  uint8_t m_cap = 0;
  uint8_t m_join = 0;
  float m_miterLimit = 10;
  uint8_t m_dashStyle = 0;
  bool m_dashed = false;
  int32_t m_dashCount = 0;
  float m_dashPhase = 0;
  float* m_dashLengths = nullptr;
  // A Quartz drawing mode, read by arcs and cubic splines. DrawPath does not look at it and
  // chooses by the brush type.
  uint8_t m_drawMode = kCGPathStroke;
};

// One Quartz path and its fill rule (even-odd for fill mode 0, else non-zero winding).
class GraphicsPath {
 public:
  // Makes no Quartz path yet; StartFigure has to follow before anything can be added.
  explicit GraphicsPath(int fillMode = Gdiplus::FillModeAlternate);
  ~GraphicsPath();
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;

  void SetFillMode(int fillMode) { m_evenOdd = fillMode == 0; }
  // True means even-odd, that is fill mode 0, so the result is the reverse of the number given to
  // SetFillMode.
  bool GetFillMode() const { return m_evenOdd; }
  void StartFigure();
  void CloseFigure();
  // A borrowed handle that ends with the next StartFigure, Release or destruction. It is null
  // before the first StartFigure.
  CGMutablePathRef GetSubPath() const { return m_path; }
  void Release();

  void MoveToPoint(float x, float y);
  void MoveToPoint(int x, int y) { MoveToPoint(float(x), float(y)); }
  void AddLine(float x, float y);
  void AddLine(int x, int y) { AddLine(float(x), float(y)); }
  void AddLine(float x1, float y1, float x2, float y2);
  void AddLine(int x1, int y1, int x2, int y2) { AddLine(float(x1), float(y1), float(x2), float(y2)); }
  void AddLine(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2);
  void AddLine(const Gdiplus::Point& p1, const Gdiplus::Point& p2);
  void AddRect(float x, float y, float width, float height);
  void AddRect(const Gdiplus::RectF& r) { AddRect(r.x, r.y, r.width, r.height); }
  void AddRect(const Gdiplus::Rect& r) { AddRect(float(r.x), float(r.y), float(r.width), float(r.height)); }
  void AddBeziers(const Gdiplus::PointF* points, int count);
  void AddBeziers(const Gdiplus::Point* points, int count);

 private:
  CGMutablePathRef m_path = nullptr;
  bool m_evenOdd = true;
};

class Graphics : public GdiplusBase {
 public:
  explicit Graphics(GrafPtr port);
  // Draws in the given context as it stands, without the flip that EnterQZContext applies for a
  // port.
  explicit Graphics(CGContextRef context);

  void EnterQZContext();
  void LeaveQZContext();
  void SetSmoothingMode(int mode);
  void SetTextRenderingHint(int hint);
  GrafPtr GetHDC() const { return m_port; }
  CGContextRef GetCGContextRef() const { return m_context; }
  // Only replaces the handle: nothing is retained, and neither the port nor the bounds change.
  void SetGraphicsContext(CGContextRef context) { m_context = context; }

  void SetPen(const Pen* pen);

  // Integer coordinates become float, which is exact up to 16777216; 16777217 would already be
  // rounded.
  void DrawLine(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2);
  void DrawLine(const Pen* pen, const Gdiplus::PointF& p1, const Gdiplus::PointF& p2);
  void DrawLine(const Pen* pen, int x1, int y1, int x2, int y2);
  void DrawLine(const Pen* pen, float x1, float y1, float x2, float y2);
  void DrawLines(const Pen* pen, const Gdiplus::Point* points, int count);
  void DrawLines(const Pen* pen, const Gdiplus::PointF* points, int count);
  void DrawPolygon(const Pen* pen, const Gdiplus::Point* points, int count);
  void DrawPolygon(const Pen* pen, const Gdiplus::PointF* points, int count);
  void DrawRectangle(const Pen* pen, const Gdiplus::Rect& rect);
  void DrawRectangle(const Pen* pen, const Gdiplus::RectF& rect);
  void DrawRectangle(const Pen* pen, int x, int y, int width, int height);
  void DrawRectangle(const Pen* pen, float x, float y, float width, float height);
  void DrawCurve(const Pen* pen, const Gdiplus::Point* points, int count, float tension);
  void DrawCurve(const Pen* pen, const Gdiplus::PointF* points, int count, float tension);
  // Fill mode 0 leaves doubly enclosed areas empty, as in the centre of a five-pointed star drawn
  // in one stroke, while the winding mode fills them. The overloads without a mode use 0.
  void FillPolygon(Brush* brush, const Gdiplus::Point* points, int count, int fillMode);
  void FillPolygon(Brush* brush, const Gdiplus::PointF* points, int count, int fillMode);
  void FillPolygon(Brush* brush, const Gdiplus::Point* points, int count);
  void FillPolygon(Brush* brush, const Gdiplus::PointF* points, int count);
  void FillRectangle(Brush* brush, const Gdiplus::Rect& rect);
  void FillRectangle(Brush* brush, const Gdiplus::RectF& rect);
  void FillRectangle(Brush* brush, int x, int y, int width, int height);
  void FillRectangle(Brush* brush, float x, float y, float width, float height);

  void DrawPath(const Pen* pen, GraphicsPath* path);
  void FillPath(Brush* brush, GraphicsPath* path);
  void AddSubPath(GraphicsPath* path);
  void GetPathBoundingBox(GraphicsPath* path);
  // The last bounding box taken by GetPathBoundingBox: top-left and bottom-right.
  Gdiplus::PointF GradientTopLeft() const { return m_gradient[0]; }
  Gdiplus::PointF GradientBottomRight() const { return m_gradient[1]; }

  void DrawArc(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2, float radius);
  // steps counts the straight pieces in each interval, so 3 points with 4 steps give 8 pieces.
  void DrawCubicSpline(const Pen* pen, const Gdiplus::PointF* points, int count, int steps);
  // 16-bit text at the origin; a length of -1 draws the whole text.
  void DrawString(const char16_t* text, int length, const Gdiplus::Font* font, const Gdiplus::PointF& origin,
                  Brush* brush);

 private:
  void Polygon(const Pen* pen, Brush* brush, const Gdiplus::PointF* points, int count, int fillMode);
  void Rectangle(const Pen* pen, Brush* brush, const Gdiplus::RectF& rect);
  void DrawPathWithPenMode(const Pen* pen);

  GrafPtr m_port = nullptr;
  ::Rect m_bounds{};
  // Null means there is nothing to draw on, and the drawing methods return early on it.
  CGContextRef m_context = nullptr;
  // DrawPath and FillPath overwrite these corners whenever they draw with a gradient brush, so
  // read the getters right after GetPathBoundingBox.
  Gdiplus::PointF m_gradient[2];
};

// One segment of a cardinal spline: a Hermite curve from P1 to P2 whose tangents come from the
// neighbouring points P0 and P3, sampled into straight pieces.
class CCardinalSCurve : public GdiplusBase {
 public:
  // The highest sample index rather than the size of the array, which has one entry more.
  static constexpr int kMaxSamples = 79;

  explicit CCardinalSCurve(float tension);

  void InitSamplePoints();
  void SetSampleCount(int count);
  int GetSampleCount() const { return m_sampleCount; }
  void SetStartControlPoint(const Gdiplus::PointF& p) { m_control[0] = p; }
  void SetStartPoint(const Gdiplus::PointF& p) { m_control[1] = p; }
  void SetEndPoint(const Gdiplus::PointF& p) { m_control[2] = p; }
  void SetEndControlPoint(const Gdiplus::PointF& p) { m_control[3] = p; }
  Gdiplus::PointF GetStartControlPoint() const { return m_control[0]; }
  Gdiplus::PointF GetStartPoint() const { return m_control[1]; }
  Gdiplus::PointF GetEndPoint() const { return m_control[2]; }
  Gdiplus::PointF GetEndControlPoint() const { return m_control[3]; }
  // The overload with an argument stores the flag, and the one without reads it.
  void IsFirst(bool first) { m_first = first; }
  bool IsFirst() const { return m_first; }
  void SetTension(float tension) { m_tension = tension; }
  // The index is not checked; it must lie in 0..kMaxSamples.
  const Gdiplus::PointF& Sample(int i) const { return m_samples[i]; }

  static float HermiteInterpolate(double y0, double y1, double y2, double y3, double mu, double tension, double bias);
  Gdiplus::PointF Cardinal(float t, const Gdiplus::PointF& p0, const Gdiplus::PointF& p1, const Gdiplus::PointF& p2,
                           const Gdiplus::PointF& p3) const;
  void GenerateSamplePoint();
  void AddJoint(CCardinalSCurve* previous, const Gdiplus::PointF& point);

 private:
  bool m_first = false;
  float m_tension;
  int32_t m_sampleCount = 5;
  // In curve order: the neighbour before, the start, the end, the neighbour after. The curve runs
  // between entries 1 and 2, and the outer two only shape its tangents.
  Gdiplus::PointF m_control[4];
  // One more than kMaxSamples, so 80 entries with indices 0 to 79.
  Gdiplus::PointF m_samples[kMaxSamples + 1];
};

// Works on a path and not on a context, so the caller starts the figure first and strokes it
// afterwards, as DrawCurve does.
void DrawPointsAsCSplines(const Gdiplus::PointF* points, int count, GraphicsPath* path, float tension);

}  // namespace MacGdiplus
