// Inside the QuickDraw stand-in: the port structure, pixel surfaces, coverage masks and the
// painting of a mask with a pattern and transfer mode. Shared by the QuickDraw sources and the
// Quartz contexts; nothing outside host/ includes it.
#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/quickdraw/QuickDraw.h"

struct OpaqueRgnHandle {
  QRegion region;
};

struct OpaqueGrafPtr {
  int depth = 32;  // 1, 4, 8 or 32
  bool gworld = false;
  int width = 0;
  int height = 0;
  int rowBytes = 0;
  std::unique_ptr<uint8_t[]> pixels;  // rowBytes * height bytes
  CTabHandle table = nullptr;         // indexed depths: the port's own colour table
  PixMap pixMap{};
  PixMapPtr pixMapPtr = &pixMap;
  GDevice device{};
  GDPtr devicePtr = &device;
  GWorldFlags pixelsState = 0;

  Rect portRect{};     // local coordinates of the pixels' top-left and bottom-right
  QRegion clip;        // local coordinates
  QRegion visible;     // pixel coordinates (0, 0 = top-left pixel)

  Point penLoc{};
  Point penSize{1, 1};
  int16_t penMode = patCopy;
  Pattern penPat{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
  int penHidden = 0;
  Pattern bkPat{{0, 0, 0, 0, 0, 0, 0, 0}};
  RGBColor fore{0, 0, 0};
  RGBColor back{0xffff, 0xffff, 0xffff};

  int16_t txFont = 0;
  int16_t txFace = 0;
  int16_t txSize = 0;
  int16_t txMode = srcOr;

  WindowRef window = nullptr;
  std::function<void(const QRect&)> changed;

  // Recording of polygons and regions between OpenPoly/ClosePoly and OpenRgn/CloseRgn.
  bool recordingPoly = false;
  PolyHandle openPoly = nullptr;
  std::vector<Point> polyPoints;
  bool recordingRgn = false;
  QRegion recordedRgn;

  QImage view;                 // what PortImage returns
  std::vector<uint8_t> view4;  // 8-bit copy behind the view of a 4-bit world
};

namespace host::qd {

// The current port (never null once any port exists: a 1 x 1 scratch port stands in).
GrafPtr Current();

// The port whose pixel map `bits` is, or null.
GrafPtr PortOfBits(const void* bits);

// A view of pixels: a port's, or plain memory described by a BitMap or PixMap.
struct Surface {
  uint8_t* base = nullptr;
  int rowBytes = 0;
  int depth = 1;
  Rect bounds{};  // coordinates of the pixels
  const ColorTable* table = nullptr;
  GrafPtr port = nullptr;

  int Width() const { return bounds.right - bounds.left; }
  int Height() const { return bounds.bottom - bounds.top; }
  // Raw pixel value at pixel coordinates (0, 0 = first pixel of the first row).
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t value) const;  // writes the pixel, not the view
  // 0xRRGGBB of a raw value.
  uint32_t Rgb(uint32_t value) const;
  // The raw value nearest to 0xRRGGBB.
  uint32_t ValueOf(uint32_t rgb) const;
  uint32_t AllBits() const { return depth == 32 ? 0xffffffu : (1u << depth) - 1; }
};
Surface SurfaceOf(GrafPtr port);
bool SurfaceOfBits(const BitMap* bits, Surface* out);

uint32_t Rgb8(const RGBColor& c);       // 0xRRGGBB
RGBColor Rgb16(uint32_t rgb);           // 8-bit components widened (v * 257)
// The nearest entry of the table to 0xRRGGBB (exact matches first, lowest index wins).
int NearestIndex(const ColorTable* table, uint32_t rgb);

// Pixels covered by a drawing operation, in pixel coordinates of the port, within `box`.
struct Mask {
  QRect box;
  std::vector<uint8_t> bits;
  explicit Mask(const QRect& r) : box(r), bits(size_t(std::max(0, r.width())) * std::max(0, r.height()), 0) {}
  bool Empty() const { return box.isEmpty(); }
  void Set(int x, int y) {
    if (box.contains(x, y)) bits[size_t(y - box.top()) * box.width() + (x - box.left())] = 1;
  }
  bool Get(int x, int y) const {
    return box.contains(x, y) && bits[size_t(y - box.top()) * box.width() + (x - box.left())];
  }
  void Span(int y, int x0, int x1);  // x0 .. x1 - 1
  void Subtract(const Mask& other);
  void Unite(const Mask& other);
};

// Local coordinates to pixel coordinates of the port and back.
QRect PixelRect(GrafPtr port, const Rect& r);
QRegion PixelRegion(GrafPtr port, const QRegion& local);
QRegion LocalRegion(GrafPtr port, const QRegion& pixel);
// Where drawing may change pixels: clip, visible region and the port's pixels.
QRegion DrawableRegion(GrafPtr port);

// Paints the mask with a pattern and mode (patCopy ... notPatBic, and the src modes treated
// alike) in the port's foreground and background colours; clipped to DrawableRegion.
void PaintMask(GrafPtr port, const Mask& mask, const Pattern& pattern, int mode);
// Inverts every pixel of the mask.
void InvertMask(GrafPtr port, const Mask& mask);
// Paints the mask in one raw colour value (no pattern).
void FillMask(GrafPtr port, const Mask& mask, uint32_t value);
// Blends 0xAARRGGBB source colours through an alpha mask at pixel (x0, y0) of the port
// (indexed ports: alpha of 128 and above paints the nearest colour).
void BlendImage(GrafPtr port, const QImage& argb, int x0, int y0, const QRegion& clipPixels);

// Tells the port's owner that the rectangle of pixels changed.
void NotifyChanged(GrafPtr port, const QRect& pixels);

// Shape masks (local coordinates of `port`).
Mask RectMask(GrafPtr port, const Rect& r);
Mask OvalMask(GrafPtr port, const Rect& r);
Mask RoundRectMask(GrafPtr port, const Rect& r, int ovalWidth, int ovalHeight);
Mask RegionMask(GrafPtr port, const QRegion& local);

// Fonts.
QFont FontFor(int fontNumber, int face, int size);
QFont PortFont(GrafPtr port);
// Renders text into an 8-bit alpha mask at the pen (y = baseline); returns the advance.
int DrawTextAt(GrafPtr port, const QString& text, int h, int v);
QString FromMacRoman(const void* bytes, int count);
QString FromProgramBytes(const void* bytes, int count);
std::string FamilyForName(const std::string& macName);

// Images held by pictures, icons and cursors.
const QImage* PictureImage(PicHandle picture);
// Draws an image (any format) scaled into dstRect (local coordinates) of the current port.
// blend: alpha-blended on 32-bit ports; else pixels of alpha below 128 are skipped.
void DrawImageInto(GrafPtr port, const QImage& image, const Rect& dstRect, bool blend, double opacity = 1.0);

// A QImage over the pixels of a 32-bit port (no copy; valid while the port lives unchanged).
QImage WrapPixels(GrafPtr port);

}  // namespace host::qd
