/*
 * Draws lines, shapes, slurs and shaded panels through QuickDraw, and builds the colours,
 * palettes, cursors and tables that drawing relies on. Callers give work-area coordinates with y
 * upward; the shape calls negate y for QuickDraw, while PolyBezier takes points already turned.
 * Pen widths are temporary: WithPen saves the pen, draws and restores it through one shared slot.
 * GFX_Setup must run before the colour tables or cursor slots are used; it fills AcornColour, then
 * MyColours, then the off-screen tables copied from them.
 */
#include "platform/Gfx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/core/Toolbox.h"
#include "host/events/CarbonEvents.h"
#include "platform/Sprite.h"
#include "platform/ToolbarPictures.h"

RGBColor AcornColour[64];
RGBColor PCColour2[32];
RGBColor MyColours[256];
uint8_t PCColour[16];
uint8_t GreyConvert[16];
uint8_t GreyShade[16];
// The colour last chosen through Wimp_SetColour. GFX_GlassyRectangle shades from it, so a colour
// set straight on the port with RGBForeColor is not seen there.
RGBColor CurrColour{0, 0, 0};

PaletteHandle MainPalette = nullptr;
CTabHandle buffCTabHandle = nullptr;
PaletteHandle buffPalHandle = nullptr;
CTabHandle kntlCTabHandle = nullptr;
PaletteHandle kntlPalHandle = nullptr;

GFX_Pointer ptr_dbladjusth, ptr_dbladjustv, ptr_cross, ptr_hand, ptr_rotate, ptr_adjusthv, ptr_adjustv, ptr_adjusth,
    ptr_adjustd1, ptr_adjustd2, ptr_select, ptr_handgrab, ptr_adjust, ptr_adjust2, ptr_adjust3, ptr_adjust4;

GrafPtr GlobalDC = nullptr;
MutexSlot GlobalDCMutex = nullptr;
Rect paint_rect{0, 0, 0, 0};
// Non-null only between GFX_StartPath and GFX_EndPath.
PolyHandle polyHandle = nullptr;

namespace {

// There is one slot, so a second MacStorePenState before the restore overwrites the first pen;
// code run inside WithPen must not store the pen again.
PenState g_savedPen{};
int (*g_extraPixelHook)() = nullptr;

// The desktop colours 0-15 and the interface colours 16-30 (entry 8 ends dark blue; 30 depends
// on the system version; 22, 23, 29 and 31 stay black).
const uint8_t kDesktop[16][3] = {
    {255, 255, 255}, {216, 216, 216}, {170, 170, 170}, {153, 153, 153}, {119, 119, 119}, {85, 85, 85},
    {51, 51, 51},    {0, 0, 0},       {0, 0, 80},      {238, 238, 0},   {34, 153, 34},   {221, 0, 0},
    {242, 229, 218}, {85, 136, 0},    {255, 187, 0},   {180, 170, 250}};

const uint8_t kPC[32][3] = {
    {255, 255, 255}, {192, 192, 192}, {160, 160, 160}, {160, 160, 160}, {128, 128, 128}, {128, 128, 128},
    {128, 128, 128}, {0, 0, 0},       {0, 0, 128},     {255, 255, 0},   {0, 255, 0},     {255, 0, 0},
    {237, 229, 218}, {0, 128, 0},     {128, 128, 0},   {180, 170, 250}, {128, 0, 0},     {219, 139, 119},
    {120, 130, 200}, {122, 105, 249}, {128, 128, 128}, {64, 64, 64},    {0, 0, 0},       {0, 0, 0},
    {60, 110, 255},  {51, 200, 0},    {255, 153, 0},   {255, 123, 219}, {14, 14, 140},   {32, 113, 0},
    {160, 96, 0},    {128, 0, 128}};

const uint8_t kGreyConvert[16] = {16, 16, 16, 16, 18, 18, 18, 18, 18, 16, 18, 18, 16, 18, 18, 18};
const uint8_t kGreyShade[16] = {0, 1, 2, 3, 4, 5, 6, 7, 5, 0, 5, 5, 0, 5, 4, 3};

RGBColor Rgb(const uint8_t c[3]) { return RGB(c[0], c[1], c[2]); }

// QuickDraw rectangle of a work-area rectangle with signed sizes (y upward).
Rect QDRect(int x, int y, int w, int h) {
  int x0 = std::min(x, x + w), x1 = std::max(x, x + w);
  int y0 = std::min(y, y + h), y1 = std::max(y, y + h);
  Rect r;
  // Negating swaps the ends: y 20 with h -5 spans 15 to 20 and becomes top -20, bottom -15.
  SetRect(&r, short(x0), short(-y1), short(x1), short(-y0));
  return r;
}

// Runs `draw` with a pen of the given width, restoring the pen afterwards.
template <typename F>
void WithPen(int pen, F draw) {
  MacStorePenState();
  MacSetPenSize(pen);
  draw();
  MacRestorePenState();
}

// The control points of a slur arc: both control x positions, the control height d, the number of
// thickness steps n and the step.
struct SlurShape {
  int cx1, cx2, d, n, step;
};

// Expects x0 to lie left of x1: each control x is halfway between an end and the middle point,
// kept at least one unit inside that end.
SlurShape SlurControls(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  SlurShape s;
  s.cx1 = (x0 + xm) / 2;
  if (s.cx1 <= x0) s.cx1 = x0 + 1;
  s.cx2 = (xm + x1) / 2;
  if (s.cx2 >= x1) s.cx2 = x1 - 1;
  // A cubic with both controls at height d reaches a quarter of the ends' mean plus three quarters
  // of d at its middle, so this d brings the curve to about ym. With both ends at 0 and ym 30, d
  // truncates to 39 and the middle lies at 29.25.
  s.d = int(ym + (ym - (y0 + y1) / 2) * 0.333333333);
  // The floor of 1 prevents a division by zero below. A thickness of -5 with a pixel of 2 gives n
  // = 2 and step = -2.
  int pixel = screen_delta.y > 0 ? screen_delta.y : 1;
  s.n = std::abs(thickness) / pixel;
  s.step = thickness > 0 ? pixel : thickness < 0 ? -pixel : 0;
  return s;
}

void Curve(int xa, int ya, int cx1, int cy1, int cx2, int cy2, int xb, int yb) {
  GFX_Point p[4] = {{xa, ya}, {cx1, cy1}, {cx2, cy2}, {xb, yb}};
  PolyBezier(p);
}

// Clearing the slot as well keeps a later release from disposing of the same cursor twice.
void ReleaseCursor(GFX_Pointer& cursor) {
  if (cursor) DisposeCCursor(cursor);
  cursor = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pen

void MacStorePenState() { GetPenState(&g_savedPen); }

// The size, mode and pattern come back; the pen stays where the drawing left it, so lines drawn
// one after another with their own widths join up.
void MacRestorePenState() {
  PenState now;
  GetPenState(&now);
  PenState restored = g_savedPen;
  restored.pnLoc = now.pnLoc;
  SetPenState(&restored);
}

void MacSetPenSize(int n) {
  // QuickDraw draws nothing with a pen of size 0, so smaller widths are raised to 1.
  short size = short(std::max(n, 1));
  PenSize(size, size);
}

// ---------------------------------------------------------------------------------------------
// Primitives

void GFX_Move(int x, int y) { MoveTo(short(x), short(-y)); }

// The line starts wherever the pen was left, by GFX_Move or by an earlier line.
void GFX_Draw(int x, int y, int pen) {
  WithPen(pen, [&] { LineTo(short(x), short(-y)); });
}

void GFX_DrawBy(int dx, int dy, int pen) {
  WithPen(pen, [&] { Line(short(dx), short(-dy)); });
}

void GFX_DrawDottedBy(int dx, int dy, int pen) {
  WithPen(pen, [&] {
    Pattern grey;
    // The grey pattern needs no reset of its own: WithPen brings back the saved pattern along with
    // the size.
    PenPat(GetQDGlobalsGray(&grey));
    Line(short(dx), short(-dy));
  });
}

void GFX_ThickLine(int x1, int y1, int x2, int y2, int pen) {
  WithPen(pen, [&] {
    MoveTo(short(x1), short(-y1));
    LineTo(short(x2), short(-y2));
  });
}

void GFX_Rectangle(int x, int y, int w, int h, int pen) {
  Rect r = QDRect(x, y, w, h);
  WithPen(pen, [&] { FrameRect(&r); });
}

void GFX_RectangleDotted(int x, int y, int w, int h) {
  Rect r = QDRect(x, y, w, h);
  // No size is set here, so the frame takes the pen width already in force.
  MacStorePenState();
  Pattern grey;
  PenPat(GetQDGlobalsGray(&grey));
  FrameRect(&r);
  MacRestorePenState();
}

void GFX_RectangleFill(int x, int y, int w, int h, int) {
  // A zero height spans y + h .. y like a negative one: nothing is painted.
  Rect r = QDRect(x, y, w, h);
  PaintRect(&r);
}

void GFX_PlotPoint(int x, int y, int w, int h) { GFX_RectangleFill(x, y, w, h, 0); }

// Paints one-pixel rows from the top down, each a scaled copy of CurrColour. The upper part fades
// from full strength to 0.9; the lower part climbs back to full when highlighted, otherwise it
// drops to 0.84 and rises slightly, which leaves a visible edge between the two.
void GFX_GlassyRectangle(int x, int y, int width, int height, bool highlighted) {
  if (width <= 0 || height <= 0) return;
  const RGBColor base = CurrColour;
  // One row of the shade: `from` at row 0 of a run of `rows`, `to` at its last row.
  auto fillRow = [&](int row, double from, double to, int index, int rows) {
    // A run of one row takes `from`, as rows - 1 would divide by zero.
    const double f = rows > 1 ? from + (to - from) * index / (rows - 1) : from;
    auto scale = [f](uint16_t c) { return uint16_t(std::lround(std::min(65535.0, c * f))); };
    RGBColor shade{scale(base.red), scale(base.green), scale(base.blue)};
    RGBForeColor(&shade);
    // Row 0 is the top row, at work-area y + height - 1.
    GFX_RectangleFill(x, y + height - 1 - row, width, 1, 0);
  };
  // A height of 32 splits into 18 and 14 rows; a height of 1 gives 0 and 1, so the single row
  // belongs to the lower part.
  const int upper = height * 18 / 32;
  const int lower = height - upper;
  for (int i = 0; i < upper; ++i) fillRow(i, 1.0, 0.9, i, upper);
  for (int i = 0; i < lower; ++i) {
    if (highlighted)
      fillRow(upper + i, 0.9, 1.0, i, lower);
    else
      fillRow(upper + i, 0.84, 0.88, i, lower);
  }
  // The port still holds the last row's shade, so the base colour has to be set again for whatever
  // is drawn next.
  CurrColour = base;
  RGBForeColor(&CurrColour);
}

void GFX_RectangleRoundedFill(int, int, int, int, int) {}

void GFX_Circle(int cx, int cy, int r, int pen) {
  Rect oval;
  SetRect(&oval, short(cx - r), short(-cy - r), short(cx + r), short(-cy + r));
  // FrameOval stays within its box, so a wider pen thickens the ring inwards and r remains the
  // outer radius.
  WithPen(pen, [&] { FrameOval(&oval); });
}

void GFX_CircleFill(int cx, int cy, int r) {
  Rect oval;
  SetRect(&oval, short(cx - r), short(-cy - r), short(cx + r), short(-cy + r));
  PaintOval(&oval);
}

// While the polygon is open QuickDraw records lines as its edges and does not paint them, so the
// curves drawn before GFX_EndPath only form the outline.
void GFX_StartPath() {
  if (polyHandle) KillPoly(polyHandle);
  polyHandle = OpenPoly();
}

void GFX_EndPath() {
  if (!polyHandle) return;
  // The polygon must be closed before it is painted. Clearing the handle afterwards makes a second
  // GFX_EndPath do nothing.
  ClosePoly();
  PaintPoly(polyHandle);
  KillPoly(polyHandle);
  polyHandle = nullptr;
}

uint32_t GFX_Wait() {
  // Returns just after the tick count changes, so a caller looping on this runs at most once per
  // tick, about a sixtieth of a second.
  UInt32 start = TickCount();
  UInt32 now = start;
  // At most one tick passes before the count moves on.
  while ((now = TickCount()) == start) NTSleep(1);
  return now;
}

void PolyBezier(const GFX_Point* p) {
  if (!p) return;
  MoveTo(short(p[0].x), short(p[0].y));
  // One straight piece is drawn for about every 4 pixels of horizontal span: a span of 40 gives 10
  // pieces and a t step of 0.1. A span under 4 gives 0, and the function leaves with only the pen
  // moved.
  int quarter = std::abs((p[3].x - p[0].x) / 4);
  if (quarter == 0) return;
  double c = 1.0 / quarter;
  for (double t = c; t <= 1.01; t += c) {
    double u = 1 - t;
    double bx = u * u * u * p[0].x + 3 * t * u * u * p[1].x + 3 * t * t * u * p[2].x + t * t * t * p[3].x;
    double by = u * u * u * p[0].y + 3 * t * u * u * p[1].y + 3 * t * t * u * p[2].y + t * t * t * p[3].y;
    LineTo(short(int(bx)), short(int(by)));
  }
}

void GFX_DrawBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  SlurShape s = SlurControls(x0, y0, xm, ym, x1, y1, thickness);
  // All n + 1 curves share their end points and differ only in control height, so the slur is
  // thickest in the middle and tapers to both ends.
  for (int k = 0; k <= s.n; ++k) {
    int cy = -(s.d + k * s.step);
    Curve(x0, -y0, s.cx1, cy, s.cx2, cy, x1, -y1);
  }
}

void GFX_DrawFilledBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  SlurShape s = SlurControls(x0, y0, xm, ym, x1, y1, thickness);
  int far = s.d + s.n * s.step;
  int e = g_extraPixelHook ? g_extraPixelHook() : 0;
  // Upward is negative in QuickDraw, so the sign follows the side on which the arc bulges and the
  // far edge moves outwards. With y0 = 0, far = 40 and a hook value of 1, that edge's controls go
  // to -41.
  if (y0 < far) e = -e;
  GFX_StartPath();
  Curve(x0, -y0, s.cx1, -s.d, s.cx2, -s.d, x1, -y1 + e);
  // Runs back from right to left, starting where the first curve ended, so the two edges enclose
  // one area.
  Curve(x1, -y1 + e, s.cx2, -far + e, s.cx1, -far + e, x0, -y0 + e);
  GFX_EndPath();
}

void GFX_SetExtraPixelHook(int (*hook)()) { g_extraPixelHook = hook; }

// Clips a rectangle with signed sizes to -16383..16383 on both axes, so that corners and sizes
// (32766 at most) fit in 16 bits. Returns false, with the arguments untouched, when it lies wholly
// outside.
bool validate16BitCoords(int& x, int& y, int& w, int& h) {
  const int limit = 16383;
  int x0 = std::min(x, x + w), x1 = std::max(x, x + w);
  int y0 = std::min(y, y + h), y1 = std::max(y, y + h);
  if (x1 < -limit || x0 > limit || y1 < -limit || y0 > limit) return false;
  x0 = std::max(x0, -limit);
  x1 = std::min(x1, limit);
  y0 = std::max(y0, -limit);
  y1 = std::min(y1, limit);
  // Keep the sizes' signs: the corner stays the end the caller gave.
  if (w >= 0) {
    // Starting at x -20000 with w 30000 gives x -16383 and w 26383.
    x = x0;
    w = x1 - x0;
  } else {
    // Starting at x 20000 with w -5000 gives x 16383 and w -1383.
    x = x1;
    w = x0 - x1;
  }
  if (h >= 0) {
    y = y0;
    h = y1 - y0;
  } else {
    y = y1;
    h = y0 - y1;
  }
  return true;
}

bool validate16BitCoords(int, int) { return true; }

// ---------------------------------------------------------------------------------------------
// Colours

RGBColor RGB(int r, int g, int b) {
  // Each step of a component is worth 257, so 128 becomes 0x8080 and 255 becomes 0xFFFF.
  // Components must stay within 0 to 255, or the 16-bit result wraps.
  return RGBColor{uint16_t(r * 65535 / 255), uint16_t(g * 65535 / 255), uint16_t(b * 65535 / 255)};
}

RGBColor GetNearestPalColor(const RGBColor& colour) { return colour; }

void Wimp_SetColour(int n) {
  // Numbers 0 to 31 are the desktop and interface colours, 32 to 63 the PC colours. Any other
  // number leaves colour and pen mode as they were.
  if (n < 0 || n >= 64) return;
  CurrColour = GetNearestPalColor(AcornColour[n]);
  PenMode(patCopy);
  RGBForeColor(&CurrColour);
}

void Wimp_SetColour(const RGBColor& colour) {
  CurrColour = colour;
  RGBForeColor(&CurrColour);
}

void MakeBuffRamp(CTabHandle table) {
  // ctSize is the index of the last entry, so 255 means a table of 256.
  if (!table || !*table || (**table).ctSize < 255) return;
  ColorSpec* e = (**table).ctTable;
  e[31].rgb = RGBColor{0xC0C0, 0xC0C0, 0xC0C0};
  for (int i = 0; i < 256; ++i) e[i].value = int16_t(i);
  const RGBColor& paper = MyColours[12];
  for (int i = 32; i <= 239; ++i) {
    // Entry 32 gets the full paper colour (255 / 255) and entry 239 the darkest shade (48 / 255):
    // a red of 62194 falls to 11707.
    e[i].rgb.red = uint16_t(uint32_t(paper.red) * uint32_t(287 - i) / 255);
    e[i].rgb.green = uint16_t(uint32_t(paper.green) * uint32_t(287 - i) / 255);
    e[i].rgb.blue = uint16_t(uint32_t(paper.blue) * uint32_t(287 - i) / 255);
  }
}

// Divides a by b, rounding halves away from zero; b must not be 0. The doubled quotient is
// truncated and, if odd, pushed outwards before halving: 7 / 2 goes 7, 8, 4, and -7 / 2 goes -7,
// -8, -4.
int RoundedAverage(int a, int b) {
  int t = int((2LL * a) / b);
  if (t % 2 != 0) t += t < 0 ? -1 : 1;
  return t / 2;
}

// ---------------------------------------------------------------------------------------------
// Pointer

void GFX_SetDefaultPtr() { InitCursor(); }

void GFX_SetPtr(GFX_Pointer cursor) {
  // InitCursor shows the standard arrow; ptr_default only selects this branch and is not passed to
  // SetCCursor.
  if (cursor == ptr_default) InitCursor();
  else SetCCursor(cursor);
}

// ---------------------------------------------------------------------------------------------
// Set-up

namespace {

// A colour table resource of 256 entries holding MyColours (a fresh table when the resource is
// missing).
CTabHandle OffscreenTable(short id) {
  CTabHandle table = GetCTable(id);
  // The loop below writes 256 entries, so a shorter table is replaced to keep it from running past
  // the end.
  if (table && (**table).ctSize < 255) {
    DisposeCTab(table);
    table = nullptr;
  }
  if (!table) table = NewCTable(256);
  if (!table) return nullptr;
  for (int i = 0; i < 256; ++i) {
    (**table).ctTable[i].value = int16_t(i);
    (**table).ctTable[i].rgb = MyColours[i];
  }
  return table;
}

void ReplaceTable(CTabHandle& table, PaletteHandle& palette, short id, bool ramp) {
  if (palette) DisposePalette(palette);
  if (table) DisposeCTab(table);
  // Cleared first, so that a failed table leaves both handles null and not pointing at disposed
  // memory.
  palette = nullptr;
  table = OffscreenTable(id);
  if (!table) return;
  if (ramp) MakeBuffRamp(table);
  // The entries were written directly into the table, and QuickDraw has to be told so that it does
  // not rely on what it derived from the old ones.
  CTabChanged(table);
  (**table).ctFlags = int16_t((**table).ctFlags | 0x4000);
  // Built last because the palette takes its colours from the finished table, ramp included.
  palette = NewPalette(256, table, pmTolerant, 0);
}

}  // namespace

void GFX_Setup() {
  long sysv = 0;
  if (Gestalt(FOUR_CHAR_CODE("sysv"), &sysv) != noErr) sysv = 0;

  // 1. Desktop and interface colours.
  for (RGBColor& c : AcornColour) c = RGBColor{0, 0, 0};
  for (int i = 0; i < 16; ++i) AcornColour[i] = Rgb(kDesktop[i]);
  AcornColour[8] = RGB(0, 0, 128);
  AcornColour[8] = RGB(0, 0, 80);
  AcornColour[16] = RGB(221, 221, 221);
  AcornColour[17] = AcornColour[0];
  AcornColour[18] = AcornColour[3];
  // Copies the value as it is now; a later change to the source entry does not carry over.
  AcornColour[19] = RGB((2 * 221 + 255) / 3, (2 * 221 + 255) / 3, (2 * 221 + 255) / 3);
  AcornColour[20] = AcornColour[7];
  AcornColour[21] = AcornColour[4];
  AcornColour[24] = RGB(255, 255, 187);
  AcornColour[25] = RGB(0, 187, 255);
  AcornColour[26] = RGB(255, 0, 255);
  AcornColour[27] = RGB(224, 224, 239);
  AcornColour[28] = RGB(85, 85, 85);
  AcornColour[30] = sysv > 0x8FF ? RGB(237, 237, 237) : RGB(221, 221, 221);

  // 2. Displays without 16-bit depth.
  if (!HasDepth(GetMainDevice(), 16, 0, 0)) {
    // This happens before MyColours is filled, so on such displays the ramp in MakeBuffRamp also
    // starts from white.
    AcornColour[12] = RGB(255, 255, 255);
    AcornColour[27] = RGB(0, 0, 0);
    AcornColour[28] = RGB(0, 0, 0);
  }
  for (int i = 0; i < 32; ++i) AcornColour[i] = GetNearestPalColor(AcornColour[i]);

  // 3. PC colours.
  for (int i = 0; i < 32; ++i) PCColour2[i] = GetNearestPalColor(Rgb(kPC[i]));
  for (int i = 0; i < 32; ++i) AcornColour[32 + i] = PCColour2[i];

  // 4. The main palette.
  if (MainPalette) DisposePalette(MainPalette);
  MainPalette = NewPalette(64, nullptr, pmTolerant, 0);
  for (int i = 0; i < 64; ++i) SetEntryColor(MainPalette, short(i), &AcornColour[i]);

  // 5. The 256 colours of the off-screen tables, and the small tables.
  for (RGBColor& c : MyColours) c = RGBColor{0, 0, 0};
  for (int i = 0; i < 32; ++i) MyColours[i] = AcornColour[i];
  for (int i = 0; i < 32; ++i) MyColours[32 + i] = PCColour2[i];
  // Follows the copy loop so that it is not overwritten; AcornColour[1] keeps its own grey.
  MyColours[1] = RGB(220, 220, 214);
  // Starts at black and stops just short of the full colour: m = 31 gives 247, 247, 181. Entries
  // from 96 upwards stay black.
  for (int m = 0; m < 32; ++m) MyColours[64 + m] = RGB(255 * m / 32, 255 * m / 32, 187 * m / 32);
  for (int i = 0; i < 16; ++i) {
    PCColour[i] = uint8_t(i);
    GreyConvert[i] = kGreyConvert[i];
    GreyShade[i] = kGreyShade[i];
  }

  // 6. Colour cursors.
  struct CursorSlot {
    GFX_Pointer* slot;
    short id;
  };
  // The cross depends on UseBriskoKeyPad at this moment, so changing that flag later has no effect
  // until GFX_Setup runs again.
  const CursorSlot cursors[] = {
      {&ptr_dbladjusth, 128}, {&ptr_dbladjustv, 129}, {&ptr_cross, short(UseBriskoKeyPad ? 140 : 130)},
      {&ptr_hand, 131},       {&ptr_rotate, 132},     {&ptr_adjusthv, 133},
      {&ptr_adjustv, 134},    {&ptr_adjusth, 135},    {&ptr_adjustd1, 136},
      {&ptr_adjustd2, 137},   {&ptr_select, 138},     {&ptr_handgrab, 139},
      {&ptr_adjust, 141},     {&ptr_adjust2, 142},    {&ptr_adjust3, 143},
      {&ptr_adjust4, 144}};
  for (const CursorSlot& c : cursors) {
    // Frees the cursor of an earlier GFX_Setup, so repeating the set-up does not leak.
    ReleaseCursor(*c.slot);
    *c.slot = GetCCursor(c.id);
  }

  // 7. The buffer and page colour tables and their palettes.
  ReplaceTable(buffCTabHandle, buffPalHandle, 128, true);
  ReplaceTable(kntlCTabHandle, kntlPalHandle, 129, false);

  // 8. Toolbar and keypad pictures.
  loadToolbarButtonBitmaps();

  // 9. The shared drawing mutex, once.
  if (!GlobalDCMutex) NTCreateMutex(&GlobalDCMutex);
}
