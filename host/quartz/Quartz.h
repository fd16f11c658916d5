// Quartz 2D on QPainter: contexts over QuickDraw ports and bitmaps, paths, strokes, fills,
// line caps, joins and dashes, clipping, axial shadings with evaluation functions, images and
// Mac Roman text. Drawing here is anti-aliased (unless the context says otherwise).
//
// A context's user space starts with the origin at the bottom-left corner of the port or bitmap
// and y growing upward, one unit per pixel.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/core/HostTypes.h"
#include "host/core/MacTypes.h"

struct CGAffineTransform {
  CGFloat a, b, c, d, tx, ty;
};
extern const CGAffineTransform CGAffineTransformIdentity;
CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t);

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize{w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect{{x, y}, {w, h}}; }
extern const CGRect CGRectNull;
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);
CGFloat CGRectGetHeight(CGRect r);
bool CGRectIsEmpty(CGRect r);
bool CGRectIsNull(CGRect r);

struct OpaqueCGPathRef;
typedef OpaqueCGPathRef* CGMutablePathRef;
typedef const OpaqueCGPathRef* CGPathRef;
struct OpaqueCGColorSpaceRef;
typedef OpaqueCGColorSpaceRef* CGColorSpaceRef;
struct OpaqueCGFunctionRef;
typedef OpaqueCGFunctionRef* CGFunctionRef;
struct OpaqueCGShadingRef;
typedef OpaqueCGShadingRef* CGShadingRef;
struct OpaqueCGImageRef;
typedef OpaqueCGImageRef* CGImageRef;

enum CGLineCap { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode {
  kCGPathFill = 0,
  kCGPathEOFill = 1,
  kCGPathStroke = 2,
  kCGPathFillStroke = 3,
  kCGPathEOFillStroke = 4,
};
enum CGTextDrawingMode {
  kCGTextFill = 0,
  kCGTextStroke = 1,
  kCGTextFillStroke = 2,
  kCGTextInvisible = 3,
  kCGTextClip = 7,
};
enum CGTextEncoding { kCGEncodingFontSpecific = 0, kCGEncodingMacRoman = 1 };
enum CGInterpolationQuality { kCGInterpolationDefault = 0, kCGInterpolationNone = 1, kCGInterpolationLow = 2,
                              kCGInterpolationHigh = 3 };

typedef uint32_t CGBitmapInfo;
enum : CGBitmapInfo {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
  kCGBitmapByteOrderDefault = 0,
  kCGBitmapByteOrder32Little = 2u << 12,
  kCGBitmapByteOrder32Big = 4u << 12,
  kCGBitmapByteOrder32Host = kCGBitmapByteOrder32Little,
};

// ---------------------------------------------------------------------------------------------
// Contexts on QuickDraw ports

// Begins Quartz drawing on the port (its pixels stay the port's pixels; indexed worlds are drawn
// through a 32-bit copy that is written back, nearest colour by colour, at QDEndCGContext).
OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context);
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context);

// A context drawing into the caller's memory: 8 bits per component, 32 bits per pixel
// (alpha first or skipped first, host byte order, i.e. one native 0xAARRGGBB word per pixel),
// or 8 bits per pixel with a null colour space and kCGImageAlphaOnly (an alpha mask).
// A null `data` makes the context allocate its own memory.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
void CGContextRelease(CGContextRef context);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextFlush(CGContextRef context);
void CGContextSynchronize(CGContextRef context);

// State.
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);
void CGContextSetShouldAntialias(CGContextRef c, bool should);
void CGContextSetAllowsAntialiasing(CGContextRef c, bool allows);
void CGContextSetShouldSmoothFonts(CGContextRef c, bool should);
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a);
void CGContextSetAlpha(CGContextRef c, CGFloat a);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
// Dash lengths in user units; count 0 (or null lengths) turns dashing off.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count);

// The context's current path (in user space at the time each element is added).
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddRect(CGContextRef c, CGRect r);
void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count);
void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count);
void CGContextAddEllipseInRect(CGContextRef c, CGRect r);
// Angles in radians; clockwise 1 runs clockwise in the flipped sense of Quartz (towards -y).
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextClosePath(CGContextRef c);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextReplacePathWithStrokedPath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGPoint CGContextGetPathCurrentPoint(CGContextRef c);
CGRect CGContextGetPathBoundingBox(CGContextRef c);

// Painting (each consumes the current path).
void CGContextStrokePath(CGContextRef c);
void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextStrokeRect(CGContextRef c, CGRect r);
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect r, CGFloat width);
void CGContextFillRect(CGContextRef c, CGRect r);
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count);
void CGContextClearRect(CGContextRef c, CGRect r);
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect r);
void CGContextFillEllipseInRect(CGContextRef c, CGRect r);
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count);

// Clipping (intersects with the current clip and consumes the current path).
void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect r);
CGRect CGContextGetClipBoundingBox(CGContextRef c);

// ---------------------------------------------------------------------------------------------
// Paths

CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathRetain(CGPathRef path);
void CGPathRelease(CGPathRef path);
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r);
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count);
void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count);
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect r);
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef path);
bool CGPathIsEmpty(CGPathRef path);
// The point the next element starts from; (0, 0) for an empty path.
CGPoint CGPathGetCurrentPoint(CGPathRef path);
// Bounds including control points; CGRectNull for an empty path.
CGRect CGPathGetBoundingBox(CGPathRef path);
bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill);

// ---------------------------------------------------------------------------------------------
// Colour spaces, functions, shadings

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

typedef void (*CGFunctionEvaluateCallback)(void* info, const CGFloat* in, CGFloat* out);
typedef void (*CGFunctionReleaseInfoCallback)(void* info);
struct CGFunctionCallbacks {
  unsigned int version;
  CGFunctionEvaluateCallback evaluate;
  CGFunctionReleaseInfoCallback releaseInfo;
};
// domain: 2 × domainDimension values (may be null); range: 2 × rangeDimension values (outputs are
// clamped to it; may be null). releaseInfo is called with info when the function is freed.
CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks);
CGFunctionRef CGFunctionRetain(CGFunctionRef function);
void CGFunctionRelease(CGFunctionRef function);

// An axial shading from start (parameter 0) to end (parameter 1); colours from the function (1
// input; 3 outputs RGB or 4 outputs RGBA for an RGB space, 1 or 2 outputs for grey). Without
// extension nothing is painted before start or beyond end.
CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd);
CGShadingRef CGShadingRetain(CGShadingRef shading);
void CGShadingRelease(CGShadingRef shading);
// Paints the shading over the clip region of the context.
void CGContextDrawShading(CGContextRef c, CGShadingRef shading);

// ---------------------------------------------------------------------------------------------
// Images

CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
// Draws the image scaled into the rectangle (user space; the image's top row at the top).
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);

// ---------------------------------------------------------------------------------------------
// Text: 8-bit Mac Roman text in a font chosen by name (fontconfig families; Mac names map onto
// installed ones). The text matrix maps glyph space into user space.

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding encoding);
void CGContextSetFontSize(CGContextRef c, CGFloat size);
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetTextMatrix(CGContextRef c);
void CGContextSetCharacterSpacing(CGContextRef c, CGFloat spacing);
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef c);
void CGContextShowText(CGContextRef c, const char* bytes, size_t length);
void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* bytes, size_t length);

// ---------------------------------------------------------------------------------------------
// Host extensions

namespace host {

// A Quartz image of a port's pixels (rect in port-local coordinates) or of an image file.
CGImageRef CreateImageFromPort(CGrafPtr port, const Rect* rect);
CGImageRef CreateImageFromFile(const char* utf8Path);

}  // namespace host
