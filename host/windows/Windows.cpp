#include "host/windows/Windows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>

#include "host/app/HostApp.h"
#include "host/app/PascalText.h"
#include "host/core/Utf8.h"
#include "host/events/CarbonEvents.h"
#include "host/events/EventsInternal.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/ResourceText.h"
#include "host/windows/HostWindowWidget.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/WindowInternal.h"

namespace {

using host::HostWindowWidget;

// Modal loops running windows now (BeginAppModalStateForWindow less EndAppModalStateForWindow).
int g_appModalStates = 0;

// Front to back, whatever the visibility.
std::vector<WindowRef>& List() {
  static auto* list = new std::vector<WindowRef>;
  return *list;
}

std::unordered_set<WindowRef>& Valid() {
  static auto* set = new std::unordered_set<WindowRef>;
  return *set;
}

WindowRef g_active = nullptr;  // the window that last got kEventWindowActivated
std::function<bool(WindowRef, const std::vector<std::string>&, Point)> g_dropHook;

bool Ok(WindowRef w) { return w && Valid().count(w) != 0; }

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, Width(r), Height(r)); }
Rect ToRect(const QRect& q) {
  Rect r;
  r.left = int16_t(q.left());
  r.top = int16_t(q.top());
  r.right = int16_t(q.left() + q.width());
  r.bottom = int16_t(q.top() + q.height());
  return r;
}
bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

Rect StructureOf(WindowRef w) {
  Rect s = w->content;
  s.left = int16_t(s.left - w->frame.left());
  s.top = int16_t(s.top - w->frame.top());
  s.right = int16_t(s.right + w->frame.right());
  s.bottom = int16_t(s.bottom + w->frame.bottom());
  return s;
}

bool IsNonFloatingClass(WindowClass c) {
  switch (c) {
    case kDocumentWindowClass:
    case kPlainWindowClass:
    case kSimpleWindowClass:
    case kSheetWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
      return true;
    default:
      return false;
  }
}

bool IsModalClass(WindowClass c) {
  return c == kModalWindowClass || c == kMovableModalWindowClass || c == kAlertWindowClass ||
         c == kMovableAlertWindowClass;
}

Qt::WindowFlags FlagsFor(WindowClass c, WindowAttributes a) {
  Qt::WindowFlags f;
  switch (c) {
    case kFloatingWindowClass:
    case kUtilityWindowClass:
      f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
    case kToolbarWindowClass:
    case kHelpWindowClass:
    case kOverlayWindowClass:
      f = Qt::Tool | Qt::FramelessWindowHint;
      break;
    case kPlainWindowClass:
    case kSimpleWindowClass:
      f = Qt::Window | Qt::FramelessWindowHint;
      break;
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
      f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
    default:
      f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
  }
  if (!(f & Qt::FramelessWindowHint)) {
    if (a & kWindowCloseBoxAttribute) f |= Qt::WindowCloseButtonHint;
    if (a & kWindowCollapseBoxAttribute) f |= Qt::WindowMinimizeButtonHint;
    if (a & kWindowFullZoomAttribute) f |= Qt::WindowMaximizeButtonHint;
  }
  return f;
}

// Applies the window list's order to the Qt windows (back to front), on a real display.
void ApplyStacking() {
  if (host::IsOffscreen()) return;
  auto& list = List();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->visible && (*it)->widget) (*it)->widget->raise();
}

void SendWindowEvent(WindowRef w, EventKind kind) {
  if (!Ok(w)) return;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeNone, &event);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(WindowRef), &w);
  SendEventToEventTarget(event, GetWindowEventTarget(w));
  ReleaseEvent(event);
}

// The front non-floating window gets the activation; the one that had it is told first.
void UpdateActivation() {
  WindowRef front = FrontNonFloatingWindow();
  if (front && front->activationScope != kWindowActivationScopeAll) front = g_active;
  if (front == g_active) return;
  WindowRef old = g_active;
  g_active = front;
  if (Ok(old)) {
    old->hilited = false;
    SendWindowEvent(old, kEventWindowDeactivated);
  }
  if (Ok(front) && g_active == front) {
    front->hilited = true;
    SendWindowEvent(front, kEventWindowActivated);
  }
}

// How long an update due while the windows breathe waits before it looks again.
constexpr int kHeldUpdateDelayMs = 10;

void ScheduleUpdate(WindowRef w) {
  if (!Ok(w) || w->updatePending) return;
  w->updatePending = true;
  host::EnsureApplication();
  QTimer::singleShot(0, [w] {
    if (!Ok(w)) return;
    w->updatePending = false;
    // The window's handlers draw once the step that lets the windows breathe is over.
    if (host::Breathing()) {
      w->updatePending = true;
      QTimer::singleShot(kHeldUpdateDelayMs, [w] {
        if (!Ok(w)) return;
        w->updatePending = false;
        ScheduleUpdate(w);
      });
      return;
    }
    if (w->visible && !w->updateRegion.isEmpty()) host::internal::SendUpdateEvent(w);
  });
}

void PlaceInList(WindowRef w, WindowRef behind) {
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  if (behind == kLastWindowOfClass) {
    list.push_back(w);
  } else if (behind != kFirstWindowOfClass && Ok(behind)) {
    list.insert(std::find(list.begin(), list.end(), behind) + 1, w);
  } else {
    list.insert(list.begin(), w);
  }
  // Layers stay in order; within a layer the order just made is kept.
  std::stable_sort(list.begin(), list.end(), [](WindowRef a, WindowRef b) {
    return host::internal::WindowLayer(a->windowClass) > host::internal::WindowLayer(b->windowClass);
  });
}

// Moves and sizes the Qt window to the content bounds.
void ApplyGeometry(WindowRef w) {
  if (!w->widget) return;
  w->applyingGeometry = true;
  w->widget->setGeometry(ToQRect(w->content));
  w->applyingGeometry = false;
  if (w->port) {
    QImage& image = host::PortImage(w->port);
    if (image.width() != Width(w->content) || image.height() != Height(w->content))
      host::ResizePort(w->port, std::max(1, Width(w->content)), std::max(1, Height(w->content)));
  }
}

// A bounds-changing or bounds-changed event: the window, what changed, the bounds before and the
// (proposed) bounds now.
EventRef NewBoundsEvent(EventKind kind, WindowRef w, UInt32 attributes, Rect original,
                        Rect current) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kind, 0, kEventAttributeNone, &event);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof(WindowRef), &w);
  SetEventParameter(event, kEventParamAttributes, typeUInt32, sizeof(UInt32), &attributes);
  SetEventParameter(event, kEventParamOriginalBounds, typeQDRectangle, sizeof(Rect), &original);
  SetEventParameter(event, kEventParamPreviousBounds, typeQDRectangle, sizeof(Rect), &original);
  SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof(Rect), &current);
  return event;
}

// Changes the content bounds with the bounds-changing and bounds-changed events; the handlers
// of the changing event may adjust the proposed bounds.
void ChangeBounds(WindowRef w, Rect proposed, UInt32 extraAttributes, bool applyToWidget) {
  if (!Ok(w)) return;
  Rect original = w->content;
  UInt32 attributes = extraAttributes;
  if (Width(proposed) != Width(original) || Height(proposed) != Height(original))
    attributes |= kWindowBoundsChangeSizeChanged;
  if (proposed.left != original.left || proposed.top != original.top)
    attributes |= kWindowBoundsChangeOriginChanged;
  if (!(attributes & (kWindowBoundsChangeSizeChanged | kWindowBoundsChangeOriginChanged))) {
    if (applyToWidget) ApplyGeometry(w);
    return;
  }
  ++w->boundsDepth;
  if (w->boundsDepth <= 4) {
    EventRef event = NewBoundsEvent(kEventWindowBoundsChanging, w, attributes, original, proposed);
    SendEventToEventTarget(event, GetWindowEventTarget(w));
    if (Ok(w))
      GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof(Rect),
                        nullptr, &proposed);
    ReleaseEvent(event);
  }
  if (!Ok(w)) return;
  bool widgetDiffers = !SameRect(proposed, ToRect(w->widget->geometry()));
  w->content = proposed;
  if (applyToWidget || widgetDiffers) ApplyGeometry(w);
  else if (w->port) ApplyGeometry(w);
  if (w->boundsDepth <= 4) {
    EventRef event = NewBoundsEvent(kEventWindowBoundsChanged, w, attributes, original, w->content);
    SendEventToEventTarget(event, GetWindowEventTarget(w));
    ReleaseEvent(event);
  }
  if (Ok(w)) --w->boundsDepth;
}

// The standard behaviour of a window, after its handlers passed an event on.
OSStatus StandardWindowHandler(WindowRef w, EventRef event) {
  if (!Ok(w)) return eventNotHandledErr;
  EventClass c = GetEventClass(event);
  EventKind k = GetEventKind(event);
  if (c == kEventClassWindow && k == kEventWindowUpdate) {
    BeginUpdate(w);
    SendWindowEvent(w, kEventWindowDrawContent);
    if (Ok(w)) EndUpdate(w);
    return noErr;
  }
  if (c == kEventClassWindow && k == kEventWindowDrawContent) return noErr;
  if (c == kEventClassWindow && k == kEventWindowClose) {
    DisposeWindow(w);
    return noErr;
  }
  if (c == kEventClassMouse && k == kEventMouseDown) {
    if (IsNonFloatingClass(w->windowClass) && FrontNonFloatingWindow() != w) SelectWindow(w);
    return eventNotHandledErr;
  }
  return eventNotHandledErr;
}

// Where a window port's top-left pixel lies on the screen (LocalToGlobal, GlobalToLocal).
bool ScreenOriginOfPort(WindowRef w, int* left, int* top) {
  if (!Ok(w)) return false;
  *left = w->content.left;
  *top = w->content.top;
  return true;
}

WindowRef MakeWindow(WindowClass windowClass, WindowAttributes attributes, const Rect& bounds,
                     WindowRef behind) {
  host::EnsureApplication();
  static bool hooked = false;
  if (!hooked) {
    host::SetPortScreenOriginHook(ScreenOriginOfPort);
    hooked = true;
  }
  auto* w = new OpaqueWindowPtr;
  w->windowClass = windowClass;
  w->attributes = attributes | kWindowStandardHandlerAttribute;
  w->group = GetWindowGroupOfClass(windowClass);
  w->content = bounds;
  if (Width(bounds) <= 0) w->content.right = int16_t(bounds.left + 1);
  if (Height(bounds) <= 0) w->content.bottom = int16_t(bounds.top + 1);
  w->target = host::NewEventTarget(GetApplicationEventTarget());
  host::SetEventTargetDefaultHandler(w->target,
                                     [w](EventRef e) { return StandardWindowHandler(w, e); });
  w->port = host::NewWindowPort(Width(w->content), Height(w->content));
  host::SetPortWindow(w->port, w);
  w->widget = new HostWindowWidget(w, FlagsFor(windowClass, attributes));
  host::HostWindowWidget* widget = w->widget;
  host::SetPortChangedCallback(w->port, [widget](const QRect& r) { widget->update(r); });
  if (IsModalClass(windowClass)) w->widget->setWindowModality(Qt::ApplicationModal);
  if (windowClass == kFloatingWindowClass || windowClass == kToolbarWindowClass ||
      windowClass == kUtilityWindowClass)
    w->widget->setAttribute(Qt::WA_ShowWithoutActivating);
  Valid().insert(w);
  PlaceInList(w, behind);
  ApplyGeometry(w);
  return w;
}


void SetTitle(WindowRef w, const std::u16string& title) {
  w->title = title;
  if (w->widget) w->widget->setWindowTitle(QString::fromStdU16String(title));
}

}  // namespace

namespace host::internal {

bool IsWindow(WindowRef w) { return Ok(w); }

int WindowLayer(WindowClass c) {
  switch (c) {
    case kToolbarWindowClass: return 1;
    case kFloatingWindowClass: return 2;
    case kUtilityWindowClass: return 3;
    case kSheetWindowClass: return 0;
    case kModalWindowClass:
    case kMovableModalWindowClass: return 4;
    case kAlertWindowClass:
    case kMovableAlertWindowClass: return 5;
    case kHelpWindowClass:
    case kOverlayWindowClass: return 6;
    default: return 0;
  }
}

void SendUpdateEvent(WindowRef w) { SendWindowEvent(w, kEventWindowUpdate); }

void WidgetGeometryChanged(WindowRef w, bool, bool) {
  if (!Ok(w) || w->applyingGeometry || !w->widget) return;
  if (w->widget->isVisible()) {
    QRect frame = w->widget->frameGeometry();
    QRect inner = w->widget->geometry();
    w->frame = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                        frame.right() - inner.right(), frame.bottom() - inner.bottom());
  }
  Rect now = ToRect(w->widget->geometry());
  if (SameRect(now, w->content)) return;
  UInt32 attributes = 0;
  if (Width(now) != Width(w->content) || Height(now) != Height(w->content))
    attributes |= kWindowBoundsChangeUserResize;
  else
    attributes |= kWindowBoundsChangeUserDrag;
  ChangeBounds(w, now, attributes, false);
}

void WidgetActivated(WindowRef w) {
  if (!Ok(w) || !w->visible) return;
  if (!IsNonFloatingClass(w->windowClass)) return;
  if (FrontNonFloatingWindow() != w) SelectWindow(w);
}

void WidgetCloseRequested(WindowRef w) {
  if (!Ok(w)) return;
  SendWindowEvent(w, kEventWindowClose);
}

void WidgetCollapsedChanged(WindowRef w, bool collapsed) {
  if (!Ok(w) || w->collapsed == collapsed) return;
  w->collapsed = collapsed;
  SendWindowEvent(w, collapsed ? kEventWindowCollapsed : kEventWindowExpanded);
}

bool WidgetDropped(WindowRef w, const std::vector<std::string>& paths, Point global) {
  if (!g_dropHook) return false;
  auto hook = g_dropHook;
  return hook(w, paths, global);
}

bool HasDropHook() { return bool(g_dropHook); }

bool ModalWindowInFront() {
  WindowRef front = FrontNonFloatingWindow();
  if (!front || !IsModalClass(front->windowClass)) return false;
  return front->windowClass != kMovableModalWindowClass || g_appModalStates > 0;
}

}  // namespace host::internal

// --- Creation and disposal -----------------------------------------------------------------

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes,
                         const Rect* contentBounds, WindowRef* outWindow) {
  if (!outWindow) return paramErr;
  *outWindow = nullptr;
  if (!contentBounds) return paramErr;
  *outWindow = MakeWindow(windowClass, attributes, *contentBounds, kFirstWindowOfClass);
  return noErr;
}

namespace {

struct WindowDefinition {
  Rect bounds{};
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  std::u16string title;
  bool visible = false;
  SRefCon refCon = 0;
};

bool ReadWindowDefinition(int id, WindowDefinition* def, std::string* error) {
  std::vector<host::ResourceLine> lines;
  if (!host::ReadResourceText(FOUR_CHAR_CODE("WIND"), id, &lines, error)) return false;
  bool haveBounds = false;
  for (const host::ResourceLine& line : lines) {
    const std::string& key = line.Keyword();
    auto fail = [&](const std::string& what) {
      *error = "WIND " + std::to_string(id) + " line " + std::to_string(line.lineNumber) + ": " +
               what;
      return false;
    };
    if (key == "bounds") {
      long v[4];
      if (line.size() != 5) return fail("bounds needs top left bottom right");
      for (int i = 0; i < 4; ++i)
        if (!line[size_t(i) + 1].ToLong(&v[i])) return fail("bounds needs numbers");
      def->bounds.top = int16_t(v[0]);
      def->bounds.left = int16_t(v[1]);
      def->bounds.bottom = int16_t(v[2]);
      def->bounds.right = int16_t(v[3]);
      if (def->bounds.bottom <= def->bounds.top || def->bounds.right <= def->bounds.left)
        return fail("empty bounds");
      haveBounds = true;
    } else if (key == "title") {
      if (line.size() != 2 || line[1].kind != host::ResourceField::String)
        return fail("title needs one quoted text");
      QString t = QString::fromUtf8(line[1].text.c_str());
      def->title = t.toStdU16String();
    } else if (key == "class") {
      static const std::pair<const char*, WindowClass> kClasses[] = {
          {"document", kDocumentWindowClass}, {"floating", kFloatingWindowClass},
          {"modal", kModalWindowClass},       {"movable-modal", kMovableModalWindowClass},
          {"alert", kAlertWindowClass},       {"movable-alert", kMovableAlertWindowClass},
          {"toolbar", kToolbarWindowClass},   {"plain", kPlainWindowClass},
          {"utility", kUtilityWindowClass},   {"simple", kSimpleWindowClass},
          {"help", kHelpWindowClass}};
      if (line.size() != 2) return fail("class needs one name");
      bool found = false;
      for (const auto& c : kClasses)
        if (line[1].IsWord(c.first)) def->windowClass = c.second, found = true;
      if (!found) return fail("unknown class " + line[1].text);
    } else if (key == "attributes") {
      static const std::pair<const char*, WindowAttributes> kAttributes[] = {
          {"close", kWindowCloseBoxAttribute},
          {"zoom", kWindowFullZoomAttribute},
          {"hzoom", kWindowHorizontalZoomAttribute},
          {"vzoom", kWindowVerticalZoomAttribute},
          {"collapse", kWindowCollapseBoxAttribute},
          {"resize", kWindowResizableAttribute},
          {"noshadow", kWindowNoShadowAttribute},
          {"liveresize", kWindowLiveResizeAttribute},
          {"noactivates", kWindowNoActivatesAttribute},
          {"noupdates", kWindowNoUpdatesAttribute},
          {"hideonsuspend", kWindowHideOnSuspendAttribute},
          {"standard-document", kWindowStandardDocumentAttributes},
          {"standard-floating", kWindowStandardFloatingAttributes}};
      for (size_t i = 1; i < line.size(); ++i) {
        bool found = false;
        for (const auto& a : kAttributes)
          if (line[i].IsWord(a.first)) def->attributes |= a.second, found = true;
        if (!found) return fail("unknown attribute " + line[i].text);
      }
    } else if (key == "visible") {
      if (line.size() != 2 || !(line[1].IsWord("yes") || line[1].IsWord("no")))
        return fail("visible needs yes or no");
      def->visible = line[1].IsWord("yes");
    } else if (key == "refcon") {
      long v = 0;
      if (line.size() != 2 || !line[1].ToLong(&v)) return fail("refcon needs a number");
      def->refCon = v;
    } else {
      return fail("unknown entry '" + (key.empty() ? line[0].text : key) + "'");
    }
  }
  if (!haveBounds) {
    *error = "WIND " + std::to_string(id) + ": no bounds";
    return false;
  }
  return true;
}

}  // namespace

WindowRef GetNewCWindow(int16_t windowID, void*, WindowRef behind) {
  WindowDefinition def;
  std::string error;
  if (!ReadWindowDefinition(windowID, &def, &error)) {
    // A missing resource is the caller's to report; a broken one is a fault of the resource file.
    if (error.find("no resource") == std::string::npos)
      std::fprintf(stderr, "Kantelo: %s\n", error.c_str());
    return nullptr;
  }
  WindowRef w = MakeWindow(def.windowClass, def.attributes, def.bounds, behind);
  SetTitle(w, def.title);
  w->refCon = def.refCon;
  if (def.visible) ShowWindow(w);
  return w;
}

WindowRef NewCWindow(void*, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     int16_t procID, WindowRef behind, Boolean goAwayFlag, SInt32 refCon) {
  if (!bounds) return nullptr;
  WindowClass c = host::WindowClassForProcID(procID);
  WindowAttributes a = 0;
  if (goAwayFlag) a |= kWindowCloseBoxAttribute;
  if (c == kDocumentWindowClass) {
    a |= kWindowCollapseBoxAttribute;
    int variation = procID & 15;
    if (variation == 0 || variation == 8) a |= kWindowResizableAttribute;
    if (variation == 8 || variation == 12) a |= kWindowFullZoomAttribute;
  }
  if (c == kFloatingWindowClass && (procID & 2)) a |= kWindowResizableAttribute;
  WindowRef w = MakeWindow(c, a, *bounds, behind);
  SetTitle(w, host::PascalToUtf16(title));
  w->refCon = refCon;
  if (visible) ShowWindow(w);
  return w;
}

void DisposeWindow(WindowRef window) {
  if (!Ok(window)) return;
  bool wasVisible = window->visible;
  Valid().erase(window);
  auto& list = List();
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
  if (g_active == window) g_active = nullptr;
  host::DisposeEventTarget(window->target);
  host::internal::DropTrackingRegions(window);
  if (window->widget) {
    window->widget->Detach();
    window->widget->hide();
    window->widget->deleteLater();
    window->widget = nullptr;
  }
  if (window->port) {
    host::SetPortChangedCallback(window->port, nullptr);
    host::SetPortWindow(window->port, nullptr);
    host::DisposePort(window->port);
  }
  delete window;
  if (wasVisible) UpdateActivation();
}

Boolean IsValidWindowPtr(WindowRef window) { return Ok(window); }

// --- Visibility, order and activation --------------------------------------------------------

void ShowWindow(WindowRef window) {
  if (!Ok(window) || window->visible) return;
  window->visible = true;
  window->updateRegion = QRegion(0, 0, Width(window->content), Height(window->content));
  ApplyGeometry(window);
  if (window->collapsed && !host::IsOffscreen())
    window->widget->showMinimized();
  else
    window->widget->show();
  ApplyStacking();
  SendWindowEvent(window, kEventWindowShown);
  ScheduleUpdate(window);
  UpdateActivation();
}

void HideWindow(WindowRef window) {
  if (!Ok(window) || !window->visible) return;
  window->visible = false;
  window->widget->hide();
  SendWindowEvent(window, kEventWindowHidden);
  UpdateActivation();
}

void ShowHide(WindowRef window, Boolean show) {
  if (show)
    ShowWindow(window);
  else
    HideWindow(window);
}

Boolean IsWindowVisible(WindowRef window) { return Ok(window) && window->visible; }

void SelectWindow(WindowRef window) {
  if (!Ok(window)) return;
  PlaceInList(window, kFirstWindowOfClass);
  ApplyStacking();
  if (window->visible && !host::IsOffscreen() && IsNonFloatingClass(window->windowClass))
    window->widget->activateWindow();
  UpdateActivation();
}

void BringToFront(WindowRef window) {
  if (!Ok(window)) return;
  PlaceInList(window, kFirstWindowOfClass);
  ApplyStacking();
  UpdateActivation();
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  if (!Ok(window)) return;
  PlaceInList(window, Ok(behindWindow) ? behindWindow : kLastWindowOfClass);
  ApplyStacking();
  UpdateActivation();
}

OSStatus ActivateWindow(WindowRef window, Boolean activate) {
  if (!Ok(window)) return errInvalidWindowRef;
  if (bool(window->hilited) == bool(activate)) return noErr;
  window->hilited = activate;
  SendWindowEvent(window, activate ? kEventWindowActivated : kEventWindowDeactivated);
  return noErr;
}

Boolean IsWindowActive(WindowRef window) { return Ok(window) && window->hilited; }
Boolean IsWindowHilited(WindowRef window) { return Ok(window) && window->hilited; }
void HiliteWindow(WindowRef window, Boolean hilite) {
  if (Ok(window)) window->hilited = hilite;
}

OSStatus SetWindowActivationScope(WindowRef window, WindowActivationScope scope) {
  if (!Ok(window)) return errInvalidWindowRef;
  window->activationScope = scope;
  if (scope != kWindowActivationScopeAll && window->widget)
    window->widget->setAttribute(Qt::WA_ShowWithoutActivating);
  return noErr;
}

OSStatus GetWindowActivationScope(WindowRef window, WindowActivationScope* scope) {
  if (!Ok(window) || !scope) return errInvalidWindowRef;
  *scope = window->activationScope;
  return noErr;
}

WindowRef FrontWindow() {
  for (WindowRef w : List())
    if (w->visible) return w;
  return nullptr;
}

namespace {
std::vector<WindowRef> g_hiddenFloats;  // floating windows hidden by HideFloatingWindows
bool g_floatsHidden = false;
}  // namespace

OSStatus HideFloatingWindows() {
  g_floatsHidden = true;
  std::vector<WindowRef> shown;
  for (WindowRef w : List())
    if (w->visible && w->windowClass == kFloatingWindowClass) shown.push_back(w);
  for (WindowRef w : shown) {
    HideWindow(w);
    g_hiddenFloats.push_back(w);
  }
  return noErr;
}

OSStatus ShowFloatingWindows() {
  g_floatsHidden = false;
  std::vector<WindowRef> hidden;
  hidden.swap(g_hiddenFloats);
  for (WindowRef w : hidden)
    if (Ok(w)) ShowWindow(w);
  return noErr;
}

Boolean AreFloatingWindowsVisible() { return !g_floatsHidden; }

WindowRef FrontNonFloatingWindow() {
  for (WindowRef w : List())
    if (w->visible && IsNonFloatingClass(w->windowClass)) return w;
  return nullptr;
}

WindowRef ActiveNonFloatingWindow() { return Ok(g_active) ? g_active : nullptr; }

WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible) {
  for (WindowRef w : List())
    if ((windowClass == kAllWindowClasses || w->windowClass == windowClass) &&
        (!mustBeVisible || w->visible))
      return w;
  return nullptr;
}

WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible) {
  auto& list = List();
  auto it = std::find(list.begin(), list.end(), inWindow);
  if (it == list.end()) return nullptr;
  for (++it; it != list.end(); ++it)
    if ((windowClass == kAllWindowClasses || (*it)->windowClass == windowClass) &&
        (!mustBeVisible || (*it)->visible))
      return *it;
  return nullptr;
}

WindowRef GetNextWindow(WindowRef window) {
  auto& list = List();
  auto it = std::find(list.begin(), list.end(), window);
  if (it == list.end() || ++it == list.end()) return nullptr;
  return *it;
}

WindowRef GetWindowList() { return List().empty() ? nullptr : List().front(); }

// --- Geometry --------------------------------------------------------------------------------

void MoveWindow(WindowRef window, int16_t hGlobal, int16_t vGlobal, Boolean front) {
  if (!Ok(window)) return;
  Rect r = window->content;
  r.right = int16_t(hGlobal + Width(r));
  r.bottom = int16_t(vGlobal + Height(r));
  r.left = hGlobal;
  r.top = vGlobal;
  ChangeBounds(window, r, 0, true);
  if (front && Ok(window)) SelectWindow(window);
}

void SizeWindow(WindowRef window, int16_t width, int16_t height, Boolean) {
  if (!Ok(window) || width <= 0 || height <= 0) return;
  Rect r = window->content;
  r.right = int16_t(r.left + width);
  r.bottom = int16_t(r.top + height);
  ChangeBounds(window, r, 0, true);
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
  if (!Ok(window) || !globalBounds) return errInvalidWindowRef;
  Rect s = StructureOf(window);
  switch (regionCode) {
    case kWindowStructureRgn:
      *globalBounds = s;
      break;
    case kWindowTitleBarRgn:
    case kWindowTitleTextRgn:
    case kWindowDragRgn:
      *globalBounds = s;
      globalBounds->bottom = window->content.top;
      break;
    default:
      *globalBounds = window->content;
      break;
  }
  return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
  if (!Ok(window) || !globalBounds) return errInvalidWindowRef;
  Rect r = *globalBounds;
  if (regionCode == kWindowStructureRgn) {
    r.left = int16_t(r.left + window->frame.left());
    r.top = int16_t(r.top + window->frame.top());
    r.right = int16_t(r.right - window->frame.right());
    r.bottom = int16_t(r.bottom - window->frame.bottom());
  }
  if (Width(r) <= 0 || Height(r) <= 0) return paramErr;
  ChangeBounds(window, r, 0, true);
  return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle rgn) {
  if (!Ok(window) || !rgn) return errInvalidWindowRef;
  SetEmptyRgn(rgn);
  if (regionCode == kWindowUpdateRgn) {
    RgnHandle piece = NewRgn();
    for (const QRect& q : window->updateRegion) {
      SetRectRgn(piece, short(window->content.left + q.left()), short(window->content.top + q.top()),
                 short(window->content.left + q.left() + q.width()),
                 short(window->content.top + q.top() + q.height()));
      UnionRgn(rgn, piece, rgn);
    }
    DisposeRgn(piece);
    return noErr;
  }
  Rect r;
  GetWindowBounds(window, regionCode, &r);
  if (regionCode == kWindowGrowRgn) {
    r = window->content;
    r.left = int16_t(r.right - 15);
    r.top = int16_t(r.bottom - 15);
  }
  RectRgn(rgn, &r);
  return noErr;
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
  if (!bounds) return bounds;
  if (!Ok(window)) return bounds;
  bounds->top = 0;
  bounds->left = 0;
  bounds->bottom = int16_t(Height(window->content));
  bounds->right = int16_t(Width(window->content));
  return bounds;
}

namespace {

// Keeps one of the two zoom states of a window (the standard or the user state).
OSStatus SetZoomState(WindowRef window, const Rect* rect, Rect OpaqueWindowPtr::*state,
                      bool OpaqueWindowPtr::*has) {
  if (!Ok(window) || !rect) return errInvalidWindowRef;
  window->*state = *rect;
  window->*has = true;
  return noErr;
}

}  // namespace

OSStatus SetWindowStandardState(WindowRef window, const Rect* rect) {
  return SetZoomState(window, rect, &OpaqueWindowPtr::standardState,
                      &OpaqueWindowPtr::hasStandardState);
}

Rect* GetWindowStandardState(WindowRef window, Rect* rect) {
  if (!Ok(window) || !rect) return rect;
  if (window->hasStandardState) {
    *rect = window->standardState;
  } else {
    GetAvailableWindowPositioningBounds(nullptr, rect);
  }
  return rect;
}

OSStatus SetWindowUserState(WindowRef window, const Rect* rect) {
  return SetZoomState(window, rect, &OpaqueWindowPtr::userState, &OpaqueWindowPtr::hasUserState);
}

Rect* GetWindowUserState(WindowRef window, Rect* rect) {
  if (!Ok(window) || !rect) return rect;
  *rect = window->hasUserState ? window->userState : window->content;
  return rect;
}

void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front) {
  if (!Ok(window)) return;
  if (partCode == inZoomOut) {
    window->userState = window->content;
    window->hasUserState = true;
    Rect standard;
    GetWindowStandardState(window, &standard);
    ChangeBounds(window, standard, kWindowBoundsChangeZoom, true);
  } else if (partCode == inZoomIn && window->hasUserState) {
    ChangeBounds(window, window->userState, kWindowBoundsChangeZoom, true);
  }
  if (Ok(window)) {
    SendWindowEvent(window, kEventWindowZoomed);
    if (front) SelectWindow(window);
  }
}

Boolean IsWindowInStandardState(WindowRef window, Point*, Rect* idealStandardState) {
  if (!Ok(window)) return false;
  Rect standard;
  GetWindowStandardState(window, &standard);
  if (idealStandardState) *idealStandardState = standard;
  return SameRect(standard, window->content);
}

OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode partCode, Point*) {
  if (!Ok(window)) return errInvalidWindowRef;
  ZoomWindow(window, partCode, false);
  return noErr;
}

OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode,
                                 WindowConstrainOptions options, const Rect* screenRect,
                                 Rect* outStructure) {
  if (!Ok(window)) return errInvalidWindowRef;
  Rect screen;
  if (screenRect)
    screen = *screenRect;
  else
    GetAvailableWindowPositioningBounds(nullptr, &screen);
  Rect s;
  GetWindowBounds(window, regionCode == kWindowContentRgn ? kWindowContentRgn : kWindowStructureRgn,
                  &s);
  int w = Width(s), h = Height(s);
  if (options & kWindowConstrainAllowPartial) {
    // Keep the top edge and a strip of the window reachable.
    const int keep = 40;
    int left = std::clamp<int>(s.left, screen.left - w + keep, screen.right - keep);
    int top = std::clamp<int>(s.top, screen.top, std::max<int>(screen.top, screen.bottom - 20));
    s.left = int16_t(left);
    s.top = int16_t(top);
  } else {
    if (options & kWindowConstrainMayResize) {
      w = std::min(w, Width(screen));
      h = std::min(h, Height(screen));
    }
    bool fits = w <= Width(screen) && h <= Height(screen);
    if (fits || (options & kWindowConstrainMoveRegardlessOfFit)) {
      int left = std::min<int>(s.left, screen.right - w);
      int top = std::min<int>(s.top, screen.bottom - h);
      s.left = int16_t(std::max<int>(left, screen.left));
      s.top = int16_t(std::max<int>(top, screen.top));
    }
  }
  s.right = int16_t(s.left + w);
  s.bottom = int16_t(s.top + h);
  if (outStructure) *outStructure = s;
  if (!(options & kWindowConstrainCalcOnly))
    SetWindowBounds(window, regionCode == kWindowContentRgn ? kWindowContentRgn : kWindowStructureRgn,
                    &s);
  return noErr;
}

OSStatus CollapseWindow(WindowRef window, Boolean collapse) {
  if (!Ok(window)) return errInvalidWindowRef;
  if (bool(window->collapsed) == bool(collapse)) return noErr;
  SendWindowEvent(window, collapse ? kEventWindowCollapsing : kEventWindowExpanding);
  if (!Ok(window)) return noErr;
  window->collapsed = collapse;
  if (window->visible && !host::IsOffscreen()) {
    if (collapse)
      window->widget->showMinimized();
    else
      window->widget->showNormal();
  }
  SendWindowEvent(window, collapse ? kEventWindowCollapsed : kEventWindowExpanded);
  return noErr;
}

Boolean IsWindowCollapsed(WindowRef window) { return Ok(window) && window->collapsed; }
Boolean IsWindowCollapsable(WindowRef window) {
  return Ok(window) && (window->attributes & kWindowCollapseBoxAttribute) != 0;
}

WindowPartCode FindWindow(Point globalPoint, WindowRef* outWindow) {
  if (outWindow) *outWindow = nullptr;
  if (host::internal::MenuBarShown() && globalPoint.v >= 0 &&
      globalPoint.v < host::internal::MenuBarHeight()) {
    Rect screen = HostMainScreenBounds();
    if (globalPoint.h >= screen.left && globalPoint.h < screen.right) return inMenuBar;
  }
  for (WindowRef w : List()) {
    if (!w->visible || (w->collapsed && !host::IsOffscreen())) continue;
    Rect s = StructureOf(w);
    bool inStructure = globalPoint.h >= s.left && globalPoint.h < s.right &&
                       globalPoint.v >= s.top && globalPoint.v < s.bottom;
    if (!inStructure) continue;
    if (outWindow) *outWindow = w;
    const Rect& c = w->content;
    bool inContentRect = globalPoint.h >= c.left && globalPoint.h < c.right &&
                         globalPoint.v >= c.top && globalPoint.v < c.bottom;
    if (!inContentRect) return globalPoint.v < c.top ? WindowPartCode(inDrag) : WindowPartCode(inStructure);
    if ((w->attributes & kWindowResizableAttribute) && globalPoint.h >= c.right - 15 &&
        globalPoint.v >= c.bottom - 15)
      return inGrow;
    return inContent;
  }
  return inDesk;
}

// --- Attributes, class, groups ---------------------------------------------------------------

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
  if (!Ok(window) || !outClass) return errInvalidWindowRef;
  *outClass = window->windowClass;
  return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  if (!Ok(window) || !outAttributes) return errInvalidWindowRef;
  *outAttributes = window->attributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setThese,
                                WindowAttributes clearThese) {
  if (!Ok(window)) return errInvalidWindowRef;
  WindowAttributes before = window->attributes;
  window->attributes = (window->attributes | setThese) & ~clearThese;
  Qt::WindowFlags oldFlags = FlagsFor(window->windowClass, before);
  Qt::WindowFlags newFlags = FlagsFor(window->windowClass, window->attributes);
  if (oldFlags != newFlags && window->widget) {
    bool shown = window->widget->isVisible();
    window->widget->setWindowFlags(newFlags);
    ApplyGeometry(window);
    if (shown) window->widget->show();
  }
  return noErr;
}

WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass) {
  static std::map<WindowClass, OpaqueWindowGroupRef*>* groups =
      new std::map<WindowClass, OpaqueWindowGroupRef*>;
  auto& g = (*groups)[windowClass];
  if (!g) {
    g = new OpaqueWindowGroupRef;
    g->windowClass = windowClass;
  }
  return g;
}

WindowGroupRef GetWindowGroup(WindowRef window) { return Ok(window) ? window->group : nullptr; }

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group) {
  if (!Ok(window) || !group) return errInvalidWindowRef;
  window->group = group;
  return noErr;
}

ItemCount CountWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options) {
  ItemCount n = 0;
  for (WindowRef w : List())
    if (w->group == group && (!(options & kWindowGroupContentsVisible) || w->visible)) ++n;
  return n;
}

OSStatus GetWindowGroupContents(WindowGroupRef group, WindowGroupContentOptions options,
                                ItemCount allowedItems, ItemCount* numItems, void** items) {
  if (!group) return paramErr;
  ItemCount n = 0;
  for (WindowRef w : List()) {
    if (w->group != group || ((options & kWindowGroupContentsVisible) && !w->visible)) continue;
    if (n >= allowedItems) break;
    if (items) items[n] = w;
    ++n;
  }
  if (numItems) *numItems = n;
  return noErr;
}

// --- Properties, reference constant, title ---------------------------------------------------

OSStatus SetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag, UInt32 size,
                           const void* buffer) {
  if (!Ok(window) || (size > 0 && !buffer)) return errInvalidWindowRef;
  auto& value = window->properties[{creator, tag}];
  value.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  return noErr;
}

OSStatus GetWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag,
                           UInt32 bufferSize, UInt32* actualSize, void* buffer) {
  if (!Ok(window)) return errInvalidWindowRef;
  auto it = window->properties.find({creator, tag});
  if (it == window->properties.end()) return errWindowPropertyNotFound;
  if (actualSize) *actualSize = UInt32(it->second.size());
  if (buffer && !it->second.empty())
    std::memcpy(buffer, it->second.data(), std::min<size_t>(bufferSize, it->second.size()));
  return noErr;
}

OSStatus GetWindowPropertySize(WindowRef window, PropertyCreator creator, PropertyTag tag,
                               UInt32* size) {
  return GetWindowProperty(window, creator, tag, 0, size, nullptr);
}

OSStatus RemoveWindowProperty(WindowRef window, PropertyCreator creator, PropertyTag tag) {
  if (!Ok(window)) return errInvalidWindowRef;
  if (window->properties.erase({creator, tag}) == 0) return errWindowPropertyNotFound;
  return noErr;
}

void SetWRefCon(WindowRef window, SRefCon data) {
  if (Ok(window)) window->refCon = data;
}

SRefCon GetWRefCon(WindowRef window) { return Ok(window) ? window->refCon : 0; }

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title) {
  if (!Ok(window)) return errInvalidWindowRef;
  std::u16string text;
  if (title) {
    text.resize(size_t(CFStringGetLength(title)));
    CFStringGetCharacters(title, CFRangeMake(0, CFIndex(text.size())),
                          reinterpret_cast<UniChar*>(text.data()));
  }
  SetTitle(window, text);
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle) {
  if (!Ok(window) || !outTitle) return errInvalidWindowRef;
  *outTitle = CFStringCreateWithCharacters(nullptr,
                                           reinterpret_cast<const UniChar*>(window->title.data()),
                                           CFIndex(window->title.size()));
  return noErr;
}

void SetWTitle(WindowRef window, ConstStr255Param title) {
  if (Ok(window)) SetTitle(window, host::PascalToUtf16(title));
}

void GetWTitle(WindowRef window, Str255 title) {
  if (!title) return;
  title[0] = 0;
  if (Ok(window)) host::Utf16ToPascal(window->title, title);
}

OSStatus SetWindowKind(WindowRef window, int16_t kind) {
  if (!Ok(window)) return errInvalidWindowRef;
  window->kind = kind;
  return noErr;
}

int16_t GetWindowKind(WindowRef window) { return Ok(window) ? window->kind : 0; }

// --- Ports and updates -----------------------------------------------------------------------

CGrafPtr GetWindowPort(WindowRef window) { return Ok(window) ? window->port : nullptr; }

WindowRef GetWindowFromPort(CGrafPtr port) {
  if (!port) return nullptr;
  WindowRef w = host::PortWindow(port);
  return Ok(w) ? w : nullptr;
}

namespace {

QRect LocalRect(const Rect& r) { return QRect(r.left, r.top, Width(r), Height(r)); }

QRegion LocalRegion(WindowRef window, RgnHandle region) {
  // The region arrives as QuickDraw region: walk it through its bounds when it is a rectangle,
  // else through the rectangles of its bounds that lie in it (row by row).
  QRegion out;
  Rect b;
  GetRegionBounds(region, &b);
  if (IsRegionRectangular(region)) return QRegion(LocalRect(b));
  for (int y = b.top; y < b.bottom; ++y) {
    int start = -1;
    for (int x = b.left; x <= b.right; ++x) {
      Point p;
      p.h = int16_t(x);
      p.v = int16_t(y);
      bool in = x < b.right && PtInRgn(p, region);
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        out += QRect(start, y, x - start, 1);
        start = -1;
      }
    }
  }
  (void)window;
  return out;
}

}  // namespace

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds) {
  if (!Ok(window) || !bounds) return errInvalidWindowRef;
  QRect r = LocalRect(*bounds).intersected(QRect(0, 0, Width(window->content), Height(window->content)));
  if (r.isEmpty()) return noErr;
  window->updateRegion += r;
  ScheduleUpdate(window);
  return noErr;
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle region) {
  if (!Ok(window) || !region) return errInvalidWindowRef;
  QRegion r = LocalRegion(window, region) & QRect(0, 0, Width(window->content), Height(window->content));
  if (r.isEmpty()) return noErr;
  window->updateRegion += r;
  ScheduleUpdate(window);
  return noErr;
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds) {
  if (!Ok(window) || !bounds) return errInvalidWindowRef;
  window->updateRegion -= LocalRect(*bounds);
  return noErr;
}

OSStatus ValidWindowRgn(WindowRef window, RgnHandle region) {
  if (!Ok(window) || !region) return errInvalidWindowRef;
  window->updateRegion -= LocalRegion(window, region);
  return noErr;
}

void BeginUpdate(WindowRef window) {
  if (!Ok(window) || window->inUpdate) return;
  window->inUpdate = true;
  RgnHandle visible = NewRgn();
  RgnHandle piece = NewRgn();
  for (const QRect& q : window->updateRegion) {
    SetRectRgn(piece, short(q.left()), short(q.top()), short(q.left() + q.width()),
               short(q.top() + q.height()));
    UnionRgn(visible, piece, visible);
  }
  SetPortVisibleRegion(window->port, visible);
  DisposeRgn(piece);
  DisposeRgn(visible);
}

void EndUpdate(WindowRef window) {
  if (!Ok(window)) return;
  window->updateRegion = QRegion();
  if (!window->inUpdate) return;
  window->inUpdate = false;
  RgnHandle whole = NewRgn();
  SetRectRgn(whole, 0, 0, short(Width(window->content)), short(Height(window->content)));
  SetPortVisibleRegion(window->port, whole);
  DisposeRgn(whole);
}

void DrawGrowIcon(WindowRef) {
  // The desktop's window frame carries the resize handle.
}

void UpdateWindowNow(WindowRef window) {
  if (!Ok(window) || !window->visible || window->updateRegion.isEmpty()) return;
  host::internal::SendUpdateEvent(window);
}

// --- Screen ----------------------------------------------------------------------------------

int16_t GetMBarHeight() { return int16_t(host::internal::MenuBarHeight()); }

Rect HostMainScreenBounds() {
  host::EnsureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    Rect r;
    r.right = 1024;
    r.bottom = 768;
    return r;
  }
  return ToRect(screen->geometry());
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle, Rect* availableRect) {
  if (!availableRect) return paramErr;
  host::EnsureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  int bar = host::internal::MenuBarShown() ? host::internal::MenuBarHeight() : 0;
  if (r.top() < bar) r.setTop(bar);
  *availableRect = ToRect(r);
  return noErr;
}

RgnHandle GetGrayRgn() {
  static RgnHandle gray = nullptr;
  if (!gray) gray = NewRgn();
  Rect screen = HostMainScreenBounds();
  int bar = host::internal::MenuBarShown() ? host::internal::MenuBarHeight() : 0;
  SetRectRgn(gray, screen.left, short(screen.top + bar), screen.right, screen.bottom);
  return gray;
}

// --- Processes ------------------------------------------------------------------------------

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  psn->highLongOfPSN = 0;
  psn->lowLongOfPSN = kCurrentProcess;
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  psn->highLongOfPSN = 0;
  // Another program in front: a process number that is not ours.
  psn->lowLongOfPSN = host::IsFrontProcess() ? UInt32(kCurrentProcess) : UInt32(kSystemProcess);
  return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
  if (!a || !b || !result) return paramErr;
  *result = a->highLongOfPSN == b->highLongOfPSN && a->lowLongOfPSN == b->lowLongOfPSN;
  return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  if (psn->lowLongOfPSN != kCurrentProcess) return -600;  // procNotFound
  if (!host::IsOffscreen()) {
    WindowRef front = FrontNonFloatingWindow();
    if (!front) front = FrontWindow();
    if (front && front->widget) {
      front->widget->raise();
      front->widget->activateWindow();
    }
  }
  return noErr;
}

OSErr SetFrontProcessWithOptions(const ProcessSerialNumber* psn, UInt32) {
  return SetFrontProcess(psn);
}

// --- Host extensions -------------------------------------------------------------------------

EventTargetRef GetWindowEventTarget(WindowRef inWindow) {
  return Ok(inWindow) ? inWindow->target : nullptr;
}

EventTargetRef GetUserFocusEventTarget() {
  WindowRef front = FrontNonFloatingWindow();
  return front ? front->target : GetApplicationEventTarget();
}

namespace host {

WindowClass WindowClassForProcID(int procID) {
  if (procID == 1 || procID == 5) return procID == 1 ? kModalWindowClass : kMovableModalWindowClass;
  if (procID == 2 || procID == 3) return kPlainWindowClass;
  if (procID >= 1985 && procID <= 2000) return kFloatingWindowClass;
  return kDocumentWindowClass;
}

void SetWindowDropHook(
    std::function<bool(WindowRef, const std::vector<std::string>& paths, Point globalWhere)> hook) {
  g_dropHook = std::move(hook);
}

bool SaveWindowPicture(WindowRef window, const std::string& pngPath) {
  if (!Ok(window) || !window->port) return false;
  const QImage& image = PortImage(window->port);
  return image.save(QString::fromStdString(pngPath), "PNG");
}

bool SaveScreenPicture(const std::string& pngPath) {
  EnsureApplication();
  Rect screen = HostMainScreenBounds();
  QImage picture(screen.right - screen.left, screen.bottom - screen.top, QImage::Format_RGB32);
  picture.fill(QColor(0x6E, 0x7B, 0x8B));
  QPainter painter(&picture);
  std::vector<WindowRef> windows = List();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    WindowRef w = *it;
    if (!w->visible || !w->widget) continue;
    painter.drawImage(QPoint(w->content.left - screen.left, w->content.top - screen.top),
                      w->widget->grab().toImage());
  }
  QImage bar = internal::MenuBarPicture();
  if (!bar.isNull()) painter.drawImage(QPoint(0, 0), bar);
  painter.end();
  return picture.save(QString::fromStdString(pngPath), "PNG");
}

bool SaveWindowWithControls(WindowRef window, const std::string& pngPath) {
  if (!Ok(window) || !window->widget) return false;
  return window->widget->grab().toImage().save(QString::fromStdString(pngPath), "PNG");
}

std::vector<WindowRef> AllWindows() { return List(); }

WindowRef FindWindowByTitle(const std::string& title) {
  for (WindowRef w : List())
    if (w->visible && Utf16ToUtf8(w->title) == title) return w;
  return nullptr;
}

std::string WindowTitleUtf8(WindowRef window) {
  return Ok(window) ? Utf16ToUtf8(window->title) : std::string();
}

void FlushWindow(WindowRef window) {
  if (Ok(window) && window->widget && window->visible) window->widget->repaint();
}

bool SetOffscreenScreenSize(int width, int height) {
  if (QCoreApplication::instance() || width <= 0 || height <= 0) return false;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string current = platform ? platform : "";
  bool noDisplay = (!display || !*display) && (!wayland || !*wayland);
  if (!(current.rfind("offscreen", 0) == 0 || (current.empty() && noDisplay))) return false;
  // The offscreen platform reads its screens from a JSON file named in the platform's options.
  static std::filesystem::path file;
  file = std::filesystem::temp_directory_path() / ("kantelo-screen-" + std::to_string(getpid()) + ".json");
  std::ofstream out(file);
  out << "{ \"screens\": [ { \"name\": \"main\", \"x\": 0, \"y\": 0, \"width\": " << width
      << ", \"height\": " << height << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n";
  if (!out) return false;
  out.close();
  static bool removeAtExit = false;
  if (!removeAtExit) std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  });
  removeAtExit = true;
  std::string value = "offscreen:configfile=" + file.string();
  setenv("QT_QPA_PLATFORM", value.c_str(), 1);
  return true;
}

bool IsFrontProcess() {
  if (IsOffscreen()) return true;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

}  // namespace host

// ---- mouse-tracking regions --------------------------------------------------------------------

struct OpaqueMouseTrackingRef {
  WindowRef window = nullptr;
  Rect bounds{};  // global
  EventTargetRef target = nullptr;
  bool inside = false;
};

namespace {

std::vector<OpaqueMouseTrackingRef*>& TrackingRegions() {
  static std::vector<OpaqueMouseTrackingRef*> regions;
  return regions;
}

Rect TrackingBounds(WindowRef window, RgnHandle region, MouseTrackingOptions options) {
  Rect r{};
  if (region) GetRegionBounds(region, &r);
  if (options == kMouseTrackingOptionsLocalClip && window) {
    r.left = int16_t(r.left + window->content.left);
    r.right = int16_t(r.right + window->content.left);
    r.top = int16_t(r.top + window->content.top);
    r.bottom = int16_t(r.bottom + window->content.top);
  }
  return r;
}

void SendTracking(OpaqueMouseTrackingRef* ref, EventKind kind, Point global) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &event) != noErr || !event) return;
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof global, &global);
  UInt32 modifiers = GetCurrentKeyModifiers();
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  WindowRef w = ref->window;
  SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof w, &w);
  SendEventToEventTarget(event, ref->target ? ref->target : GetWindowEventTarget(ref->window));
  ReleaseEvent(event);
}

}  // namespace

OSStatus CreateMouseTrackingRegion(WindowRef window, RgnHandle region, RgnHandle, MouseTrackingOptions options,
                                   MouseTrackingRegionID, void*, EventTargetRef target, MouseTrackingRef* outRef) {
  if (!outRef) return paramErr;
  *outRef = nullptr;
  if (!Ok(window)) return paramErr;
  auto* ref = new OpaqueMouseTrackingRef;
  ref->window = window;
  ref->bounds = TrackingBounds(window, region, options);
  ref->target = target;
  TrackingRegions().push_back(ref);
  *outRef = ref;
  return noErr;
}

OSStatus ChangeMouseTrackingRegion(MouseTrackingRef ref, RgnHandle region, RgnHandle) {
  auto& all = TrackingRegions();
  if (!ref || std::find(all.begin(), all.end(), ref) == all.end()) return paramErr;
  ref->bounds = TrackingBounds(nullptr, region, kMouseTrackingOptionsGlobalClip);
  return noErr;
}

OSStatus ReleaseMouseTrackingRegion(MouseTrackingRef ref) {
  auto& all = TrackingRegions();
  auto found = std::find(all.begin(), all.end(), ref);
  if (!ref || found == all.end()) return paramErr;
  all.erase(found);
  delete ref;
  return noErr;
}

namespace host::internal {

void TrackPointer(WindowRef window, Point global, bool left) {
  // A copy: a handler may release a region while it runs.
  const std::vector<OpaqueMouseTrackingRef*> regions = TrackingRegions();
  for (OpaqueMouseTrackingRef* ref : regions) {
    if (ref->window != window) continue;
    auto& all = TrackingRegions();
    if (std::find(all.begin(), all.end(), ref) == all.end()) continue;
    const bool inside = !left && PtInRect(global, &ref->bounds);
    if (inside == ref->inside) continue;
    ref->inside = inside;
    SendTracking(ref, inside ? kEventMouseEntered : kEventMouseExited, global);
  }
}

void DropTrackingRegions(WindowRef window) {
  auto& all = TrackingRegions();
  for (auto it = all.begin(); it != all.end();) {
    if ((*it)->window == window) {
      delete *it;
      it = all.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace host::internal

namespace host {

OSStatus BeginAppModalStateForWindow(WindowRef window) {
  if (!Ok(window)) return errInvalidWindowRef;
  ++g_appModalStates;
  return noErr;
}

OSStatus EndAppModalStateForWindow(WindowRef) {
  // The window may have gone while its loop ran: only the count matters.
  if (g_appModalStates == 0) return windowNoAppModalStateErr;
  --g_appModalStates;
  return noErr;
}

}  // namespace host
