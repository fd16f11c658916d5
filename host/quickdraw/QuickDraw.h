// QuickDraw on QImage back stores: drawing ports for windows and off-screen worlds, pens,
// patterns, transfer modes, shapes, polygons, regions, colour tables, CopyBits, pictures,
// colour icons, cursors, text and the theme drawing of dialog parts.
//
// Pixels are exact: nothing drawn here is anti-aliased except text on 32-bit ports, and the
// XOR modes (patXor, srcXor, InvertRect ...) invert the destination pixel's bits where the
// pattern or source is set, so drawing the same thing twice restores the port.
//
// Pixel layout of a port (what GetPixBaseAddr / GetPixRowBytes describe and code may write):
//   32 bits: one native 32-bit word per pixel, 0xffRRGGBB (the high byte is ignored on reading;
//            in memory the bytes are B, G, R, 255, pixel format 'BGRA');
//    8 bits: one colour-table index per byte;
//    4 bits: two indices per byte, the left pixel in the high nibble;
//    1 bit : eight pixels per byte, the left pixel in the most significant bit; 1 is index 1
//            (black in the standard black-and-white table 33), 0 is index 0 (white).
// Rows are GetPixRowBytes apart (a multiple of 4). The PixMap's rowBytes field carries the
// flag bit 0x8000 over the low 14 bits of the row length, as code masking with 0x3FFF
// expects; GetPixRowBytes always gives the full row length.
#pragma once
#include <cstdint>

#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"
#include "host/core/MacTypes.h"

// ---------------------------------------------------------------------------------------------
// Value types

struct Pattern {
  uint8_t pat[8];
};
typedef const Pattern* ConstPatternParam;

struct BitMap {
  Ptr baseAddr;
  int16_t rowBytes;
  Rect bounds;
};
typedef BitMap* BitMapPtr;

struct ColorSpec {
  int16_t value;
  RGBColor rgb;
};

// A colour table: ctSize is the number of entries less one; the entries follow the header.
struct ColorTable {
  int32_t ctSeed;
  int16_t ctFlags;
  int16_t ctSize;
  ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

struct PixMap {
  Ptr baseAddr;
  int16_t rowBytes;  // row length (low 14 bits) | 0x8000 (a pixel map)
  Rect bounds;
  int16_t pmVersion;
  int16_t packType;
  int32_t packSize;
  Fixed hRes;
  Fixed vRes;
  int16_t pixelType;  // 0 indexed, 16 direct
  int16_t pixelSize;  // 1, 4, 8 or 32
  int16_t cmpCount;
  int16_t cmpSize;
  OSType pixelFormat;
  CTabHandle pmTable;
  void* pmExt;
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

struct GDevice {
  int16_t gdRefNum;
  int16_t gdID;
  int16_t gdType;
  PixMapHandle gdPMap;
  Rect gdRect;
};
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

struct PenState {
  Point pnLoc;
  Point pnSize;
  int16_t pnMode;
  Pattern pnPat;
};

struct FontInfo {
  int16_t ascent;
  int16_t descent;
  int16_t widMax;
  int16_t leading;
};

// A polygon: size in bytes of the record, bounding box, then the points.
struct Polygon {
  int16_t polySize;
  Rect polyBBox;
  Point polyPoints[1];
};
typedef Polygon* PolyPtr;
typedef PolyPtr* PolyHandle;

// A picture: picFrame is its frame at 72 dpi (top-left 0, 0 for pictures read from files).
struct Picture {
  int16_t picSize;
  Rect picFrame;
};
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

// A colour icon read from a 'cicn' resource (a PNG picture here).
struct CIcon {
  Rect iconBounds;  // 0, 0, height, width
  void* image;      // the host's own picture of the icon
};
typedef CIcon* CIconPtr;
typedef CIconPtr* CIconHandle;

// A colour cursor read from a 'crsr' resource (a PNG picture here).
struct CCrsr {
  Point crsrHotSpot;
  int16_t width;
  int16_t height;
  void* image;  // the host's own picture of the cursor
};
typedef CCrsr* CCrsrPtr;
typedef CCrsrPtr* CCrsrHandle;
typedef CCrsrHandle CursHandle;

struct OpaquePaletteHandle;
typedef OpaquePaletteHandle* PaletteHandle;

typedef uint32_t GWorldFlags;
typedef int16_t QDErr;
typedef int16_t FMFontFamily;
typedef uint8_t Style;
typedef uint32_t ThemeDrawState;
typedef uint16_t ThemeFontID;
typedef int16_t ThemeBrush;
typedef uint32_t ThemeCursor;
typedef int16_t ScriptCode;
typedef struct OpaqueThemeDrawingState* ThemeDrawingState;

// ---------------------------------------------------------------------------------------------
// Constants

enum : int16_t {
  // Source transfer modes (CopyBits, text).
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  // Pattern transfer modes (pen, shapes).
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
  grayishTextOr = 49,
  hilite = 50,
  transparent = 36,
  ditherCopy = 64,
};

// Face bits.
enum : Style {
  normal = 0,
  bold = 1,
  italic = 2,
  underline = 4,
  outline = 8,
  shadow = 16,
  condense = 32,
  extend = 64,
};

// Classic colours for ForeColor / BackColor.
enum : int32_t {
  whiteColor = 30,
  blackColor = 33,
  yellowColor = 69,
  magentaColor = 137,
  redColor = 205,
  cyanColor = 273,
  greenColor = 341,
  blueColor = 409,
};

// Font numbers.
enum : int16_t {
  systemFont = 0,
  applFont = 1,
  kFontIDGeneva = 3,
  kFontIDNewYork = 2,
  kFontIDTimes = 20,
  kFontIDHelvetica = 21,
  kFontIDCourier = 22,
};

// NewGWorld flags and results.
enum : GWorldFlags {
  pixPurge = 1u << 0,
  noNewDevice = 1u << 1,
  useTempMem = 1u << 2,
  keepLocal = 1u << 3,
  kNativeEndianPixMap = 1u << 8,
  pixelsPurgeable = 1u << 6,
  pixelsLocked = 1u << 7,
};
enum : QDErr {
  cMatchErr = -150,
  cNoMemErr = -152,
  cDepthErr = -157,
  rgnOverflowErr = -147,
};

// Theme states, fonts, brushes and cursors.
enum : ThemeDrawState {
  kThemeStateInactive = 0,
  kThemeStateActive = 1,
  kThemeStatePressed = 2,
};
enum : ThemeFontID {
  kThemeSystemFont = 0,
  kThemeSmallSystemFont = 1,
  kThemeSmallEmphasizedSystemFont = 2,
  kThemeViewsFont = 3,
  kThemeEmphasizedSystemFont = 4,
  kThemeApplicationFont = 5,
  kThemeLabelFont = 6,
  kThemeMiniSystemFont = 109,
  kThemeCurrentPortFont = 200,
};
enum : ThemeBrush {
  kThemeBrushDialogBackgroundActive = 1,
  kThemeBrushDialogBackgroundInactive = 2,
  kThemeBrushAlertBackgroundActive = 3,
  kThemeBrushModelessDialogBackgroundActive = 5,
  kThemeBrushModelessDialogBackgroundInactive = 6,
  kThemeBrushUtilityWindowBackgroundActive = 7,
  kThemeBrushListViewBackground = 10,
  kThemeBrushWhite = -3,
  kThemeBrushBlack = -2,
  kThemeBrushFocusHighlight = 19,
  kThemeBrushDocumentWindowBackground = 15,
};
enum : ThemeCursor {
  kThemeArrowCursor = 0,
  kThemeCopyArrowCursor = 1,
  kThemeWatchCursor = 7,
  kThemeIBeamCursor = 4,
  kThemeCrossCursor = 5,
  kThemePlusCursor = 6,
  kThemeClosedHandCursor = 9,
  kThemeOpenHandCursor = 10,
  kThemePointingHandCursor = 11,
  kThemeResizeLeftRightCursor = 19,
};
enum : int16_t {
  teFlushDefault = 0,
  teCenter = 1,
  teFlushRight = -1,
  teFlushLeft = -2,
};
enum : int16_t {
  // PlotCIconHandle alignment and transforms.
  kAlignNone = 0,
  kAlignAbsoluteCenter = 5,
  kTransformNone = 0,
  kTransformDisabled = 1,
  kTransformSelected = 0x4000,
};

// ---------------------------------------------------------------------------------------------
// Rectangles and points (pure arithmetic, no port needed)

void SetRect(Rect* r, short left, short top, short right, short bottom);
void OffsetRect(Rect* r, short dh, short dv);
void InsetRect(Rect* r, short dh, short dv);
Boolean SectRect(const Rect* a, const Rect* b, Rect* out);
void UnionRect(const Rect* a, const Rect* b, Rect* out);
Boolean PtInRect(Point pt, const Rect* r);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean EmptyRect(const Rect* r);
void Pt2Rect(Point a, Point b, Rect* out);
void SetPt(Point* pt, short h, short v);
Boolean EqualPt(Point a, Point b);
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);

// ---------------------------------------------------------------------------------------------
// Ports and graphics worlds

void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
// Makes `port` current; true (and the previous port in *old) when it was not current already.
Boolean QDSwapPort(CGrafPtr port, CGrafPtr* old);
GrafPtr GetQDGlobalsThePort();
Boolean IsValidPort(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
void SetPortBounds(CGrafPtr port, const Rect* rect);
void SetOrigin(short h, short v);
PixMapHandle GetPortPixMap(CGrafPtr port);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
short GetPixDepth(PixMapHandle pm);
Boolean IsPortColor(CGrafPtr port);
// Marks the port's rectangle (or the whole port for a null region) as changed on screen.
OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle region);
Boolean QDIsPortBuffered(CGrafPtr port);
// Window-local to screen coordinates and back, for the current port's window (no change for
// an off-screen world).
void LocalToGlobal(Point* pt);
void GlobalToLocal(Point* pt);

GDHandle GetMainDevice();
GDHandle GetGDevice();
void SetGDevice(GDHandle device);
// Whether the display can show pixels of the given depth (depths 1 to 32 are all shown here).
short HasDepth(GDHandle device, short depth, short whichFlags, short flags);
// A colour between the foreground and background colours for greyed drawing (always available).
Boolean GetGray(GDHandle device, const RGBColor* background, RGBColor* foreground);

// Depth 0 makes a 32-bit world; depths 1, 4, 8 and 32 are supported (others: cDepthErr).
// A null colour table at an indexed depth takes the default colour table of that depth
// (GetCTable(depth)); the world keeps its own copy of the table. The pixels start white
// (32 bits) or index 0 (indexed depths).
QDErr NewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table, GDHandle device,
                GWorldFlags flags);
void DisposeGWorld(GWorldPtr world);
// Resizes the world to the new bounds keeping its top-left pixels; a new colour table replaces
// the old one. Returns the flags (0 on success) and sets *world to the same world.
GWorldFlags UpdateGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table, GDHandle device,
                         GWorldFlags flags);
void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
GDHandle GetGWorldDevice(GWorldPtr world);
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
GWorldFlags GetPixelsState(PixMapHandle pm);
void SetPixelsState(PixMapHandle pm, GWorldFlags state);
Ptr GetPixBaseAddr(PixMapHandle pm);
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
long GetPixRowBytes(PixMapHandle pm);
// Tells the world that its colour table's entries changed (pixels keep their indices).
void CTabChanged(CTabHandle table);
void PortChanged(GrafPtr port);

// ---------------------------------------------------------------------------------------------
// Colour tables and palettes

// Standard tables: 1, 2, 4, 8 (the Mac default colour tables of those depths), 33, 34, 36, 40
// (black-and-white, 4, 16 and 256 greys, white first) and any table resource of the program
// ('clut' files, when present). Null for an unknown id. The caller disposes it.
CTabHandle GetCTable(short id);
void DisposeCTab(CTabHandle table);
// A new table of `count` entries, all black, value fields = index.
CTabHandle NewCTable(short count);
long GetCTSeed();

PaletteHandle NewPalette(short entries, CTabHandle colors, short usage, short tolerance);
void DisposePalette(PaletteHandle palette);
void SetEntryColor(PaletteHandle palette, short entry, const RGBColor* color);
void GetEntryColor(PaletteHandle palette, short entry, RGBColor* color);
void CTab2Palette(CTabHandle table, PaletteHandle palette, short usage, short tolerance);
void Palette2CTab(PaletteHandle palette, CTabHandle table);
short GetPaletteEntries(PaletteHandle palette);  // Carbon's "PaletteEntries" count
void SetPalette(WindowRef window, PaletteHandle palette, Boolean update);
void NSetPalette(WindowRef window, PaletteHandle palette, short updates);
void ActivatePalette(WindowRef window);
enum : short { pmCourteous = 0, pmTolerant = 2, pmAnimated = 4, pmExplicit = 8 };

// ---------------------------------------------------------------------------------------------
// Colours of the current port

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color);
void ForeColor(long classicColor);
void BackColor(long classicColor);
// The current port's index of the colour nearest to `color` (32-bit ports: the 0xRRGGBB value).
long Color2Index(const RGBColor* color);
void Index2Color(long index, RGBColor* color);
void GetCPixel(short h, short v, RGBColor* color);
void SetCPixel(short h, short v, const RGBColor* color);
Boolean GetPixel(short h, short v);  // true when the pixel is not white

// ---------------------------------------------------------------------------------------------
// Pen, patterns, lines

void PenSize(short width, short height);
void PenMode(short mode);
void PenPat(const Pattern* pattern);
void PenNormal();
void HidePen();
void ShowPen();
void GetPen(Point* pt);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void MoveTo(short h, short v);
void Move(short dh, short dv);
void LineTo(short h, short v);
void Line(short dh, short dv);
void BackPat(const Pattern* pattern);
Pattern* GetQDGlobalsBlack(Pattern* pattern);
Pattern* GetQDGlobalsWhite(Pattern* pattern);
Pattern* GetQDGlobalsGray(Pattern* pattern);
Pattern* GetQDGlobalsLightGray(Pattern* pattern);
Pattern* GetQDGlobalsDarkGray(Pattern* pattern);
Point* GetPortPenSize(CGrafPtr port, Point* size);
short GetPortPenMode(CGrafPtr port);
Point* GetPortPenLocation(CGrafPtr port, Point* location);
void SetPortPenSize(CGrafPtr port, Point size);
void SetPortPenMode(CGrafPtr port, short mode);

// ---------------------------------------------------------------------------------------------
// Shapes: Frame draws the outline with the pen inside the shape; Paint fills with the pen's
// pattern and mode; Erase fills with the background colour; Invert inverts every pixel; Fill
// uses the given pattern in copy mode.

void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pattern);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pattern);
void FrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void PaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void EraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void InvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight);
void FillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pattern);
// Arcs: angles in degrees clockwise from 12 o'clock.
void FrameArc(const Rect* r, short startAngle, short arcAngle);
void PaintArc(const Rect* r, short startAngle, short arcAngle);

// Polygons are recorded from MoveTo / LineTo / Line between OpenPoly and ClosePoly (nothing is
// drawn while recording).
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, short dh, short dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pattern);

// ---------------------------------------------------------------------------------------------
// Regions and clipping

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void OffsetRgn(RgnHandle rgn, short dh, short dv);
void InsetRgn(RgnHandle rgn, short dh, short dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle out);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle out);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Boolean EmptyRgn(RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsRegionRectangular(RgnHandle rgn);
// Region recording: the outlines framed (FrameRect, FrameOval, FrameRoundRect, FramePoly) and
// the lines drawn between OpenRgn and CloseRgn make up the region (nothing is drawn meanwhile).
void OpenRgn();
void CloseRgn(RgnHandle rgn);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pattern);

void ClipRect(const Rect* r);
void SetClip(RgnHandle rgn);
void GetClip(RgnHandle rgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle rgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle rgn);
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn);
void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn);

// Scrolls the pixels of r (current port) by (dh, dv); the uncovered area is filled with the
// background colour and becomes `updateRgn` (when not null).
void ScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn);

// ---------------------------------------------------------------------------------------------
// Copying pixels

// Copies srcRect of src into dstRect of dst (scaled by nearest pixel when the sizes differ),
// clipped to the destination port's clip region and to maskRgn. src and dst are the BitMaps of
// ports (GetPortBitMapForCopyBits, or a world's PixMap cast to BitMap) or plain 1-bit BitMaps
// (rowBytes without the 0x8000 flag) over the caller's memory. Modes: srcCopy (1-bit sources are
// coloured with the current port's foreground and background colours), srcOr, srcXor, srcBic,
// the notSrc modes, transparent (pixels of the current port's background colour are skipped),
// ditherCopy (= srcCopy).
void CopyBits(const BitMap* src, const BitMap* dst, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle maskRgn);
// Copies the pixels of src whose mask pixel is not white (1-bit masks: set bits).
void CopyMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect);
void CopyDeepMask(const BitMap* src, const BitMap* mask, const BitMap* dst, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, short mode, RgnHandle maskRgn);

// ---------------------------------------------------------------------------------------------
// Pictures ('PICT' resources are PNG files here: Resources/rsrc/PICT/<n>.png)

PicHandle GetPicture(short id);
void DrawPicture(PicHandle picture, const Rect* dstRect);
void KillPicture(PicHandle picture);
Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds);
// Releases a picture, colour icon or cursor loaded from the resources (other handles: nothing).
void ReleaseResource(Handle resource);

// ---------------------------------------------------------------------------------------------
// Colour icons and cursors ('cicn' and 'crsr' resources: Resources/rsrc/cicn/<n>.png,
// Resources/rsrc/crsr/<n>.png; a cursor's hot spot is the PNG text "hotspot" = "h,v", else its
// centre)

CIconHandle GetCIcon(short id);
void DisposeCIcon(CIconHandle icon);
void PlotCIcon(const Rect* r, CIconHandle icon);
OSErr PlotCIconHandle(const Rect* r, short align, short transform, CIconHandle icon);

CCrsrHandle GetCCursor(short id);
void DisposeCCursor(CCrsrHandle cursor);
void SetCCursor(CCrsrHandle cursor);
void InitCursor();  // the arrow
OSStatus SetThemeCursor(ThemeCursor cursor);
void HideCursor();
void ShowCursor();
void ObscureCursor();

// ---------------------------------------------------------------------------------------------
// Text (fonts from fontconfig: Mac font names map onto installed families, DejaVu by default)

void TextFont(short font);
void TextFace(short face);
void TextSize(short size);
void TextMode(short mode);
short GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
short GetPortTextSize(CGrafPtr port);
short GetPortTextMode(CGrafPtr port);
void SetPortTextFont(CGrafPtr port, short font);
void SetPortTextFace(CGrafPtr port, Style face);
void SetPortTextSize(CGrafPtr port, short size);
void SetPortTextMode(CGrafPtr port, short mode);
// 8-bit text is Mac Roman. Drawing starts at the pen, on the baseline, and moves the pen.
void DrawText(const void* text, short first, short count);
void DrawString(ConstStr255Param text);
void DrawChar(short ch);
short TextWidth(const void* text, short first, short count);
short StringWidth(ConstStr255Param text);
short CharWidth(short ch);
void GetFontInfo(FontInfo* info);
void GetFNum(ConstStr255Param name, short* familyID);
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);
void GetFontName(short familyID, Str255 name);

// The multilingual text engine's text box: measures or draws UTF-16 text in `box`.
typedef uint32_t TXNTextBoxOptions;
enum : TXNTextBoxOptions {
  kTXNSetFlushnessMask = 1u << 0,
  kTXNSetJustificationMask = 1u << 1,
  kTXNUseFontFallBackMask = 1u << 2,
  kTXNRotateTextMask = 1u << 3,
  kTXNUseVerticalTextMask = 1u << 4,
  kTXNDontUpdateBoxRectMask = 1u << 5,
  kTXNDontDrawTextMask = 1u << 6,
  kTXNUseCGContextRefMask = 1u << 7,
  kTXNDontWrapTextMask = 1u << 9,
};
struct TXNTextBoxOptionsData {
  TXNTextBoxOptions optionTags;
  Fixed flushness;      // 0 left, 0x8000 centre, 0x10000 right
  Fixed justification;  // ignored
  Fixed rotation;       // ignored
  void* options;        // ignored
};
typedef struct OpaqueATSUStyle* ATSUStyle;  // null: the current port's font
// Draws the text in the box (y downward, the first line's top at box top) unless the options
// say not to draw; unless kTXNDontUpdateBoxRectMask, the box shrinks to the text's bounds.
OSStatus TXNDrawUnicodeTextBox(const UniChar* text, unsigned long length, Rect* box, ATSUStyle style,
                               const TXNTextBoxOptionsData* options);

// ---------------------------------------------------------------------------------------------
// Theme drawing (Linux desktop look: light greys, one-pixel frames, blue focus ring)

OSStatus UseThemeFont(ThemeFontID font, ScriptCode script);
// The theme font's family name (UTF-8 in `name`), size and face.
OSStatus GetThemeFont(ThemeFontID font, ScriptCode script, Str255 name, SInt16* size, Style* face);
OSStatus GetThemeTextDimensions(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrap,
                                Point* ioBounds, SInt16* baseline);
OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrap,
                          const Rect* bounds, SInt16 just, void* context);
OSStatus SetThemeBackground(ThemeBrush brush, SInt16 depth, Boolean isColorDevice);
OSStatus SetThemePen(ThemeBrush brush, SInt16 depth, Boolean isColorDevice);
OSStatus SetThemeTextColor(int16_t color, SInt16 depth, Boolean isColorDevice);
OSStatus GetThemeBrushAsColor(ThemeBrush brush, SInt16 depth, Boolean isColorDevice, RGBColor* color);
OSStatus GetThemeDrawingState(ThemeDrawingState* state);
OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow);
OSStatus DisposeThemeDrawingState(ThemeDrawingState state);
OSStatus DrawThemeEditTextFrame(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeListBoxFrame(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeFocusRect(const Rect* r, Boolean hasFocus);
OSStatus DrawThemeSeparator(const Rect* r, ThemeDrawState state);
OSStatus DrawThemePrimaryGroup(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeSecondaryGroup(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeWindowHeader(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeWindowListViewHeader(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeModelessDialogFrame(const Rect* r, ThemeDrawState state);
OSStatus DrawThemePlacard(const Rect* r, ThemeDrawState state);
OSStatus DrawThemeGenericWell(const Rect* r, ThemeDrawState state, Boolean fillCenter);

// ---------------------------------------------------------------------------------------------
// Host extensions

namespace host {

// Hook through which the window layer tells where a window port's top-left pixel lies on the
// screen (for LocalToGlobal and GlobalToLocal).
void SetPortScreenOriginHook(bool (*hook)(WindowRef window, int* left, int* top));

// The port's pixel depth (1, 4, 8 or 32) and whether it is an off-screen world.
int PortDepth(GrafPtr port);
bool PortIsGWorld(GrafPtr port);

// Makes a font file (TrueType or OpenType) known to the text calls under its family name; the
// family's font number is returned through GetFNum afterwards. False when it cannot be read.
bool AddFontFile(const char* utf8Path);

// Reads a PNG, BMP or other image file Qt can read as a picture (null when it cannot be read).
PicHandle ReadPictureFile(const char* utf8Path);
// A picture holding a copy of `rect` of the port's pixels (what a picture recorded with one
// CopyBits of that port would hold).
PicHandle PictureFromPort(CGrafPtr port, const Rect* rect);
// Writes the picture as a PNG file; false on failure.
bool WritePictureFile(PicHandle picture, const char* utf8Path);

// 16-bit text at the pen of the current port (moves the pen) and its width in pixels.
void DrawUnicodeText(const UniChar* text, long count);
int UnicodeTextWidth(const UniChar* text, long count);

}  // namespace host
