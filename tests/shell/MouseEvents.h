// Test support: a mouse event at a point of a window's content, with the primary button and no
// modifiers, addressed to that window.
#pragma once
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"

inline EventRef MouseEvent(EventKind kind, WindowRef window, int x, int y) {
  Rect content;
  GetWindowBounds(window, kWindowContentRgn, &content);
  Point global{int16_t(content.top + y), int16_t(content.left + x)};
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kind, GetCurrentEventTime(), 0, &event);
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof global, &global);
  UInt32 modifiers = 0;
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  EventMouseButton button = kEventMouseButtonPrimary;
  SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  return event;
}
