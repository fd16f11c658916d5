// Value types and object references of the window, event and drawing services that the program's
// code is written against. Each opaque structure is defined by the host module that owns it:
// windows (host/windows), events (host/events), menus (host/menus), controls (host/controls),
// dialogs (host/dialogs), drawing ports and pictures (host/quickdraw), Quartz contexts (host/quartz),
// Apple events (host/appleevents), drags (host/drag).
#pragma once
#include <cstdint>

#include "host/core/MacTypes.h"

// QuickDraw geometry: y grows downwards, coordinates are 16-bit.
struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

struct Point {
  int16_t v = 0;
  int16_t h = 0;
};

// 16-bit colour components; an 8-bit value v is stored as v * 257.
struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

typedef uint16_t EventModifiers;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef double EventTime;  // seconds
typedef double CGFloat;
typedef int32_t Fixed;     // 16.16
typedef unsigned long ItemCount;
typedef long SRefCon;      // a window's or control's reference constant (holds a pointer)

// A screen device: only used as a token by the window calls that take one.
struct GDevice;
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
};
struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};

struct OpaqueWindowPtr;
struct OpaqueControlRef;
struct OpaqueMenuRef;
struct OpaqueEventRef;
struct OpaqueEventHandlerRef;
struct OpaqueEventHandlerCallRef;
struct OpaqueEventTargetRef;
struct OpaqueEventLoopTimerRef;
struct OpaqueGrafPtr;       // a drawing port: a window's port or an off-screen world
struct OpaqueRgnHandle;
struct OpaqueDialogPtr;
struct OpaqueCGContextRef;
struct OpaqueDragRef;

typedef OpaqueWindowPtr* WindowRef;
typedef WindowRef WindowPtr;
typedef OpaqueControlRef* ControlRef;
typedef ControlRef ControlHandle;
typedef OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef OpaqueEventRef* EventRef;
typedef OpaqueEventHandlerRef* EventHandlerRef;
typedef OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef OpaqueEventTargetRef* EventTargetRef;
typedef OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef GrafPtr GWorldPtr;
typedef OpaqueRgnHandle* RgnHandle;
typedef OpaqueDialogPtr* DialogRef;
typedef DialogRef DialogPtr;
typedef OpaqueCGContextRef* CGContextRef;
typedef OpaqueDragRef* DragRef;

typedef uint32_t MenuCommand;
typedef uint16_t MenuItemIndex;
typedef int16_t MenuID;
typedef uint32_t WindowClass;
typedef uint32_t WindowAttributes;
typedef int16_t WindowPartCode;
typedef uint32_t EventClass;
typedef uint32_t EventKind;
typedef uint32_t EventParamName;
typedef uint32_t EventParamType;
typedef uint32_t DescType;
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;
typedef int16_t DialogItemIndex;
typedef int16_t ControlPartCode;
typedef uint32_t FlavorType;
typedef uint32_t DragItemRef;

enum : OSStatus {
  eventNotHandledErr = -9874,
  eventLoopTimedOutErr = -9875,
  eventParameterNotFoundErr = -9870,
  userCanceledErr = -128,
};
