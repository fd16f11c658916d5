// The program's drawing primitives and colours: RISC OS-style GFX_ calls that take work-area
// coordinates with y growing upward and draw into the current QuickDraw port at (x, -y), the
// colour tables built at start-up (desktop colours, PC colours, the 256-entry tables of the
// off-screen page drawing and their palettes), the colour setters, the pointer shapes, and
// GlobalDC / GlobalDCMutex through which the main thread and the reading task share drawing.
#pragma once
#include <cstdint>

#include "host/quickdraw/QuickDraw.h"
#include "platform/NTThread.h"

// A point in port coordinates, 32 bits each (what PolyBezier takes).
struct GFX_Point {
  int32_t x;
  int32_t y;
};

// ---------------------------------------------------------------------------------------------
// Colour tables

extern RGBColor AcornColour[64];   // 0-31 desktop and interface colours, 32-63 = PCColour2
extern RGBColor PCColour2[32];     // the PC colours
extern RGBColor MyColours[256];    // the colours of the off-screen colour tables
extern uint8_t PCColour[16];       // palette index of each desktop colour (identity)
extern uint8_t GreyConvert[16];    // colour number used to draw each desktop colour greyed
extern uint8_t GreyShade[16];      // grey-level colour number of each desktop colour
extern RGBColor CurrColour;        // the current foreground colour

extern PaletteHandle MainPalette;     // 64 entries, AcornColour
extern CTabHandle buffCTabHandle;     // colour table 128 with the buffer ramp (sprite plotter)
extern PaletteHandle buffPalHandle;
extern CTabHandle kntlCTabHandle;     // colour table 129 (8-bit page drawing)
extern PaletteHandle kntlPalHandle;

// ---------------------------------------------------------------------------------------------
// Pointer shapes (colour cursors loaded by GFX_Setup; ptr_default is the system arrow)

typedef CCrsrHandle GFX_Pointer;
constexpr GFX_Pointer ptr_default = nullptr;
extern GFX_Pointer ptr_dbladjusth, ptr_dbladjustv, ptr_cross, ptr_hand, ptr_rotate, ptr_adjusthv, ptr_adjustv,
    ptr_adjusth, ptr_adjustd1, ptr_adjustd2, ptr_select, ptr_handgrab, ptr_adjust, ptr_adjust2, ptr_adjust3,
    ptr_adjust4;

void GFX_SetDefaultPtr();
void GFX_SetPtr(GFX_Pointer cursor);

// ---------------------------------------------------------------------------------------------
// Shared drawing

// The port redraw code draws into, and the recursive mutex that serialises drawing into it and
// into off-screen ports between the main thread and the reading task (made by the first
// GFX_Setup).
extern GrafPtr GlobalDC;
extern MutexSlot GlobalDCMutex;
// The rectangle of the current redraw in GlobalDC's local coordinates.
extern Rect paint_rect;

// The polygon recorded between GFX_StartPath and GFX_EndPath.
extern PolyHandle polyHandle;

// ---------------------------------------------------------------------------------------------
// Primitives: work-area coordinates, y upward, drawn at (x, -y) into the current port. Pen
// widths are in pixels (at least 1); a call that takes one sets it for the call only.

void GFX_Move(int x, int y);
void GFX_Draw(int x, int y, int pen);
void GFX_DrawBy(int dx, int dy, int pen);
void GFX_DrawDottedBy(int dx, int dy, int pen);
void GFX_ThickLine(int x1, int y1, int x2, int y2, int pen);
void GFX_Rectangle(int x, int y, int w, int h, int pen);
void GFX_RectangleDotted(int x, int y, int w, int h);
void GFX_RectangleFill(int x, int y, int w, int h, int ignored);
void GFX_PlotPoint(int x, int y, int w, int h);
// Fills the rectangle with a vertical two-part shade of the current colour C, one pixel row at a
// time: the upper 18/32 of the rows (rounded down) run from C at the top to 0.9 C, the rest from
// 0.9 C to C when highlighted, else from 0.84 C to 0.88 C. The current colour stays C.
void GFX_GlassyRectangle(int x, int y, int width, int height, bool highlighted);
void GFX_RectangleRoundedFill(int x, int y, int w, int h, int radius);  // draws nothing
void GFX_Circle(int cx, int cy, int r, int pen);
void GFX_CircleFill(int cx, int cy, int r);
void GFX_StartPath();
void GFX_EndPath();
// Waits until the tick count changes; returns the new count.
uint32_t GFX_Wait();

// A cubic Bezier from points[0] to points[3] (controls 1 and 2), port coordinates, drawn as
// |x3 - x0| / 4 straight segments from the pen (nothing for a curve under 4 pixels wide).
void PolyBezier(const GFX_Point* points);
// A slur-like arc of the given thickness through the highest point (xm, ym).
void GFX_DrawBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness);
// A filled slur or tie shape.
void GFX_DrawFilledBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness);
// The score renderer's sub-pixel correction read by GFX_DrawFilledBezier; without a hook it is 0.
void GFX_SetExtraPixelHook(int (*hook)());

// The saved pen (one slot, not nestable) and the square pen size max(n, 1).
void MacStorePenState();
void MacRestorePenState();
void MacSetPenSize(int n);

// False when the rectangle (signed sizes) lies wholly outside +-16383; else clips it to that
// range and returns true.
bool validate16BitCoords(int& x, int& y, int& w, int& h);
bool validate16BitCoords(int x, int y);

// ---------------------------------------------------------------------------------------------
// Colours

RGBColor RGB(int r, int g, int b);
// Entry n of AcornColour, pen mode copy.
void Wimp_SetColour(int n);
// The given colour; the pen mode is left alone.
void Wimp_SetColour(const RGBColor& colour);
RGBColor GetNearestPalColor(const RGBColor& colour);
// The buffer ramp of a 256-entry colour table.
void MakeBuffRamp(CTabHandle table);
// a / b rounded to the nearest integer, halves away from zero.
int RoundedAverage(int a, int b);

// Builds the colour tables, palettes, cursors and toolbar pictures, and the mutex once; a
// second call rebuilds everything and keeps the mutex.
void GFX_Setup();
