// The window record and its Qt widget (internal to the host layer).
#pragma once
#include <QMargins>
#include <QRegion>
#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"

namespace host {
class HostWindowWidget;
}

struct OpaqueWindowGroupRef {
  WindowClass windowClass = 0;
};

struct OpaqueWindowPtr {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  WindowActivationScope activationScope = kWindowActivationScopeAll;
  WindowGroupRef group = nullptr;
  host::HostWindowWidget* widget = nullptr;
  GrafPtr port = nullptr;
  EventTargetRef target = nullptr;
  Rect content{};                 // global content bounds
  QMargins frame;                 // structure less content (0 without a window manager)
  bool visible = false;
  bool collapsed = false;
  bool hilited = false;
  bool hasStandardState = false;
  Rect standardState{};
  bool hasUserState = false;
  Rect userState{};
  std::map<std::pair<PropertyCreator, PropertyTag>, std::vector<uint8_t>> properties;
  SRefCon refCon = 0;
  int16_t kind = 8;               // userKind
  std::u16string title;
  QRegion updateRegion;           // local coordinates
  bool updatePending = false;
  bool inUpdate = false;
  int boundsDepth = 0;
  bool applyingGeometry = false;
};

namespace host::internal {

bool IsWindow(WindowRef w);
// The pointer moved to `global` over the window, or (`left`) left it: each of the window's
// mouse-tracking regions it came into or went out of is told so ('mous' 8 and 9).
void TrackPointer(WindowRef w, Point global, bool left);
// Releases the tracking regions of a window that goes away.
void DropTrackingRegions(WindowRef w);
// Sends 'wind' kind 1 (update) to the window's target.
void SendUpdateEvent(WindowRef w);
// Layer of a window class: higher layers lie in front of lower ones.
int WindowLayer(WindowClass c);
// Re-reads the geometry Qt reports for the window (after a move or resize by the person or the
// window manager) and sends the bounds events.
void WidgetGeometryChanged(WindowRef w, bool moved, bool resized);
// Qt activated the window's top-level widget (the person clicked it).
void WidgetActivated(WindowRef w);
// The person asked to close the window (close box).
void WidgetCloseRequested(WindowRef w);
void WidgetCollapsedChanged(WindowRef w, bool collapsed);
// Files dropped on the window.
bool WidgetDropped(WindowRef w, const std::vector<std::string>& paths, Point global);
bool HasDropHook();
// Whether the front window blocks the menus: a modal or alert window is in front, or a
// movable-modal one while a modal loop runs (BeginAppModalStateForWindow).
bool ModalWindowInFront();

}  // namespace host::internal
