/*
 * Checks the host's Carbon-style window layer against the real calls, driven by Qt events. Tests
 * make windows from numbered resources, install small C handlers whose user data points at a local
 * log, then act through window calls or Qt events sent straight to the window's content widget.
 * Handlers record what arrives and the test compares the log with expected kinds, coordinates and
 * codes. Logs must outlive the events sent to them, and vectors whose elements serve as user data
 * must not reallocate. The fixture disposes of windows left over, so a later test starts with an
 * empty window list.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "hostui/HostCoreSupport.h"
#include "support/TestEnv.h"

namespace {

// One log serves several windows, so each entry pairs the window with the event kind and count()
// matches on both. Counts are running totals since the handler was installed, not since the last
// check.
struct WindowEvents {
  std::vector<std::pair<WindowRef, EventKind>> seen;
  int count(WindowRef w, EventKind k) const {
    int n = 0;
    for (auto& s : seen) n += (s.first == w && s.second == k);
    return n;
  }
};

// User data for LogWindowEvent. The handler keeps only its address, so a Watch must stay where it
// is for as long as events can arrive.
struct Watch {
  WindowRef window;
  WindowEvents* log;
};

// Records and steps aside: returning eventNotHandledErr lets the event go on to the standard
// handling, so watching a window does not change how it behaves.
OSStatus LogWindowEvent(EventHandlerCallRef, EventRef event, void* data) {
  auto* w = static_cast<Watch*>(data);
  w->log->seen.push_back({w->window, GetEventKind(event)});
  return eventNotHandledErr;
}

// Appends a Watch for the window and subscribes it to the kinds listed below. The caller must have
// reserved room in watches for the windows it is going to watch.
void WatchWindow(WindowRef window, WindowEvents* log, std::vector<Watch>* watches) {
  static const EventTypeSpec kinds[] = {
      {kEventClassWindow, kEventWindowActivated}, {kEventClassWindow, kEventWindowDeactivated},
      {kEventClassWindow, kEventWindowShown},     {kEventClassWindow, kEventWindowHidden},
      {kEventClassWindow, kEventWindowUpdate},    {kEventClassWindow, kEventWindowClose},
      {kEventClassWindow, kEventWindowCollapsed}, {kEventClassWindow, kEventWindowExpanded},
      {kEventClassWindow, kEventWindowBoundsChanged}};
  watches->push_back({window, log});
  // The address of the new last element becomes the handler's user data. If a later push_back
  // reallocated the vector, handlers installed earlier would be left with dangling pointers.
  InstallWindowEventHandler(window, LogWindowEvent, GetEventTypeCount(kinds), kinds,
                            &watches->back(), nullptr);
}

class WindowsTest : public ::testing::Test {
 protected:
  // The resource ids used below, such as 500 for the document window and 501 for the floating one,
  // are looked up in these fixture resources.
  void SetUp() override { hostcore::UseFixtureResources(); }
  void TearDown() override {
    for (WindowRef w : host::AllWindows()) DisposeWindow(w);
  }
  // Defaults to the content region, in global coordinates. Pass kWindowStructureRgn to include the
  // frame and title bar.
  Rect Bounds(WindowRef w, WindowRegionCode code = kWindowContentRgn) {
    Rect r;
    GetWindowBounds(w, code, &r);
    return r;
  }
};

// Reads back what window resource 500 defines. Other tests count on the same numbers: content from
// (left 50, top 100) to (right 350, bottom 300), which makes it 300 wide and 200 high.
TEST_F(WindowsTest, AWindowComesFromItsWINDDefinition) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ASSERT_NE(w, nullptr);
  Rect r = Bounds(w);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(r.right, 350);
  WindowClass c = 0;
  GetWindowClass(w, &c);
  EXPECT_EQ(c, kDocumentWindowClass);
  WindowAttributes a = 0;
  GetWindowAttributes(w, &a);
  EXPECT_TRUE(a & kWindowCloseBoxAttribute);
  EXPECT_TRUE(a & kWindowResizableAttribute);
  EXPECT_EQ(GetWRefCon(w), 42);
  EXPECT_EQ(host::WindowTitleUtf8(w), "Test Document");
  // A window made from this resource starts hidden, which is why the other tests call ShowWindow
  // themselves when they need it on screen.
  EXPECT_FALSE(IsWindowVisible(w));
  Rect port;
  GetWindowPortBounds(w, &port);
  // Port bounds are local to the window: 350 - 50 = 300 wide and 300 - 100 = 200 high, not the
  // global edges.
  EXPECT_EQ(port.right, 300);
  EXPECT_EQ(port.bottom, 200);
  // The links from window to port and from window to widget must also work backwards, since events
  // reach the host by widget and drawing reaches it by port.
  EXPECT_EQ(GetWindowFromPort(GetWindowPort(w)), w);
  EXPECT_NE(host::WindowContentWidget(w), nullptr);
  EXPECT_EQ(host::WindowFromWidget(host::WindowContentWidget(w)), w);
  Str255 title;
  GetWTitle(w, title);
  // A Str255 is a Pascal string: byte 0 holds the length and the characters start at byte 1, with
  // no terminating zero to rely on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Test Document");
}

// Both ids must give null, and a failed attempt must leave no half-made window in the host's list.
TEST_F(WindowsTest, MissingOrBrokenDefinitionsMakeNoWindow) {
  EXPECT_EQ(GetNewCWindow(499, nullptr, kFirstWindowOfClass), nullptr);
  EXPECT_EQ(GetNewCWindow(502, nullptr, kFirstWindowOfClass), nullptr);
  EXPECT_TRUE(host::AllWindows().empty());
}

TEST_F(WindowsTest, SelectingMovesTheActivationBetweenDocumentWindowsOnly) {
  WindowEvents log;
  std::vector<Watch> watches;
  // Reserved before the first WatchWindow, because the handlers hold pointers to the elements.
  watches.reserve(4);
  WindowRef a = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WindowRef b = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WindowRef tool = GetNewCWindow(501, nullptr, kFirstWindowOfClass);
  WatchWindow(a, &log, &watches);
  WatchWindow(b, &log, &watches);
  WatchWindow(tool, &log, &watches);
  // The first document window shown becomes active without a SelectWindow call.
  ShowWindow(a);
  EXPECT_EQ(log.count(a, kEventWindowShown), 1);
  EXPECT_EQ(log.count(a, kEventWindowActivated), 1);
  EXPECT_EQ(ActiveNonFloatingWindow(), a);
  ShowWindow(b);  // b was made later: it lies in front
  EXPECT_EQ(log.count(a, kEventWindowDeactivated), 1);
  EXPECT_EQ(log.count(b, kEventWindowActivated), 1);
  ShowWindow(tool);
  SelectWindow(tool);
  // A floating window lies in front of every document window but takes no activation.
  EXPECT_EQ(FrontWindow(), tool);
  // The document window b stays the front non-floating one and keeps its activation while the tool
  // lies above it, so the log shows neither an activation for the tool nor a deactivation for b.
  EXPECT_EQ(FrontNonFloatingWindow(), b);
  EXPECT_EQ(log.count(tool, kEventWindowActivated), 0);
  EXPECT_EQ(log.count(b, kEventWindowDeactivated), 0);
  // Raises a among the document windows only; the tool stays in front. The second activation of a
  // adds to the one from ShowWindow, hence the count of 2.
  SelectWindow(a);
  EXPECT_EQ(FrontNonFloatingWindow(), a);
  EXPECT_EQ(FrontWindow(), tool);
  EXPECT_EQ(log.count(b, kEventWindowDeactivated), 1);
  EXPECT_EQ(log.count(a, kEventWindowActivated), 2);
  // Sending the front document window behind the other one hands the activation back.
  SendBehind(a, b);
  EXPECT_EQ(FrontNonFloatingWindow(), b);
  // The last argument restricts the search to visible windows. Starting behind b, the next visible
  // document window is a.
  EXPECT_EQ(GetNextWindowOfClass(b, kDocumentWindowClass, true), a);
  // Hiding the active window must pass the activation to the next visible document window, here a.
  HideWindow(b);
  EXPECT_EQ(FrontNonFloatingWindow(), a);
  EXPECT_EQ(log.count(b, kEventWindowHidden), 1);
  EXPECT_TRUE(IsWindowActive(a));
  EXPECT_FALSE(IsWindowActive(b));
}

// User data for ClampBounds. It counts the two kinds of bounds event separately and keeps the
// attributes of the latest "changing" event, so each check must come before the next move or
// resize.
struct Clamp {
  int changing = 0;
  int changed = 0;
  UInt32 attributes = 0;
};

// Keeps the window's top at 60 or below, as the program keeps windows out from under its toolbar.
OSStatus ClampBounds(EventHandlerCallRef, EventRef event, void* data) {
  auto* c = static_cast<Clamp*>(data);
  // The "changed" event comes after the fact, so it is only counted; correcting the bounds makes
  // sense only while they are still a proposal.
  if (GetEventKind(event) == kEventWindowBoundsChanged) {
    ++c->changed;
    return noErr;
  }
  ++c->changing;
  GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof(UInt32), nullptr,
                    &c->attributes);
  Rect proposed;
  GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof proposed,
                    nullptr, &proposed);
  if (proposed.top < 60) {
    // Shifts the bottom by the same distance as the top so that the height survives. A proposal of
    // top 10 and bottom 210 becomes bottom 210 + 60 - 10 = 260 and top 60. The bottom has to be
    // worked out first, while proposed.top still has its old value.
    proposed.bottom = int16_t(proposed.bottom + 60 - proposed.top);
    proposed.top = 60;
    // Writing the rectangle back into the event is what makes the correction count: the window
    // takes its final bounds from this parameter after the handler returns.
    SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof proposed, &proposed);
  }
  return noErr;
}

// Follows one window through a move, a resize, a repeated setting and a zoom with ClampBounds
// installed, checking both the resulting bounds and how many events were sent.
TEST_F(WindowsTest, BoundsChangingHandlersMayCorrectTheProposedBounds) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  Clamp clamp;
  EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowBoundsChanging},
                           {kEventClassWindow, kEventWindowBoundsChanged}};
  InstallWindowEventHandler(w, ClampBounds, 2, kinds, &clamp, nullptr);
  // Asks for top 10; the handler turns that into 60. Left stays at the requested 20 and the height
  // at 200, and the attributes must report a changed origin without a changed size.
  MoveWindow(w, 20, 10, false);
  EXPECT_EQ(clamp.changing, 1);
  EXPECT_EQ(clamp.changed, 1);
  EXPECT_EQ(clamp.attributes & kWindowBoundsChangeOriginChanged, kWindowBoundsChangeOriginChanged);
  EXPECT_EQ(clamp.attributes & kWindowBoundsChangeSizeChanged, 0u);
  Rect r = Bounds(w);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(r.bottom - r.top, 200);

  // The top is already 60, so the handler has nothing to correct and the requested size comes
  // through whole.
  SizeWindow(w, 400, 250, true);
  EXPECT_EQ(clamp.attributes & kWindowBoundsChangeSizeChanged, kWindowBoundsChangeSizeChanged);
  r = Bounds(w);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 250);
  // The port follows the size.
  EXPECT_EQ(host::PortImage(GetWindowPort(w)).width(), 400);
  EXPECT_EQ(host::PortImage(GetWindowPort(w)).height(), 250);
  // Setting the same bounds again changes nothing and sends nothing.
  SetWindowBounds(w, kWindowContentRgn, &r);
  // Still 2: one from the move and one from the resize. The repeated bounds must not even be
  // proposed to the handlers.
  EXPECT_EQ(clamp.changing, 2);

  // Zooming goes to the standard state and back to the state before.
  Rect standard{70, 10, 470, 610};
  // Rect fields run top, left, bottom, right, so the standard state is 600 wide and 400 high. Its
  // top of 70 is past the clamp's limit of 60, so the handler leaves it alone.
  SetWindowStandardState(w, &standard);
  ZoomWindow(w, inZoomOut, false);
  EXPECT_TRUE(IsWindowInStandardState(w, nullptr, nullptr));
  ZoomWindow(w, inZoomIn, false);
  Rect back = Bounds(w);
  EXPECT_EQ(back.left, r.left);
  EXPECT_EQ(back.right, r.right);
}

// Tries a window that fits the given rectangle and then one that does not. The structure region is
// constrained, so title bar and frame count towards the fit.
TEST_F(WindowsTest, ConstrainingKeepsAWindowOnTheScreen) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  Rect screen{30, 0, 430, 500};
  // Content 300 by 200 at left 400, top 300 would reach right 700 and bottom 500, past the
  // rectangle's 500 and 430, so it has to be pushed left and up.
  MoveWindow(w, 400, 300, false);
  Rect out;
  ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, &screen, &out);
  Rect r = Bounds(w, kWindowStructureRgn);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 430);
  EXPECT_EQ(out.right, 500);
  // Too big: moved to the top left, and with leave to resize, made to fit.
  SizeWindow(w, 600, 500, false);
  // At 600 by 500 the content alone is larger than the 500 by 400 rectangle. With leave to resize,
  // the structure ends up filling the rectangle exactly. The output rectangle may be left out.
  ConstrainWindowToScreen(w, kWindowStructureRgn,
                          kWindowConstrainMoveRegardlessOfFit | kWindowConstrainMayResize, &screen,
                          nullptr);
  r = Bounds(w, kWindowStructureRgn);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 430);
}

// User data for DrawOnUpdate. The region must be created by the test before the first update and
// disposed of by it afterwards; the handler only fills it.
struct Drawer {
  int updates = 0;
  RgnHandle region = nullptr;
  Rect updateBounds{};
};

// Paints the update area red with a blue frame round the window, through the QuickDraw calls.
OSStatus DrawOnUpdate(EventHandlerCallRef, EventRef event, void* data) {
  auto* d = static_cast<Drawer*>(data);
  WindowRef w = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof w, nullptr, &w);
  ++d->updates;
  // The update region has to be read before BeginUpdate, which empties it. Read afterwards, it
  // would no longer tell which area was invalid.
  GetWindowRegion(w, kWindowUpdateRgn, d->region);
  GetRegionBounds(d->region, &d->updateBounds);
  BeginUpdate(w);
  // QuickDraw calls carry no window argument; they draw in the current port with its current
  // colour, so the port has to be set before the colour and shapes.
  SetPort(GetWindowPort(w));
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  Rect all;
  GetWindowPortBounds(w, &all);
  PaintRect(&all);
  RGBColor blue{0, 0, 0xFFFF};
  RGBForeColor(&blue);
  // Framed after painting, since the red fill covers the whole port and would otherwise paint over
  // the one pixel wide blue edge.
  FrameRect(&all);
  EndUpdate(w);
  return noErr;
}

// Follows invalid areas from request to update event, then saves the picture and checks single
// pixels. Updates come through the event loop rather than from the invalidating call, so the test
// has to run the loop before it looks.
TEST_F(WindowsTest, UpdateEventsCarryTheInvalidAreaAndThePictureShowsWhatWasDrawn) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  Drawer d;
  d.region = NewRgn();
  EventTypeSpec kind{kEventClassWindow, kEventWindowUpdate};
  InstallWindowEventHandler(w, DrawOnUpdate, 1, &kind, &d, nullptr);
  ShowWindow(w);
  // Showing invalidates the whole window: one update after the loop runs.
  ASSERT_TRUE(hostcore::RunUntil([&] { return d.updates == 1; }));
  EXPECT_EQ(d.updateBounds.left, 50);    // global: the content's left edge
  EXPECT_EQ(d.updateBounds.bottom, 300);

  Rect area{10, 20, 30, 60};
  InvalWindowRect(w, &area);
  InvalWindowRect(w, &area);  // two requests, one update
  ASSERT_TRUE(hostcore::RunUntil([&] { return d.updates == 2; }));
  // Runs the loop a little longer so that a wrongly sent second update would have time to show up
  // in the count.
  RunCurrentEventLoop(0.05);
  EXPECT_EQ(d.updates, 2);
  // The request was in local coordinates but the update region is global. Local top 10, left 20,
  // right 60 plus the content origin (left 50, top 100) gives top 110, left 70 and right 110.
  EXPECT_EQ(d.updateBounds.left, 50 + 20);
  EXPECT_EQ(d.updateBounds.top, 100 + 10);
  EXPECT_EQ(d.updateBounds.right, 50 + 60);

  // Invalidating a hidden window draws nothing until it is shown.
  HideWindow(w);
  InvalWindowRect(w, &area);
  RunCurrentEventLoop(0.05);
  EXPECT_EQ(d.updates, 2);

  std::string png = (testenv::MakeTempFolder("picture") / "window.png").string();
  // The window is hidden by now, so this also shows that the picture can be saved without the
  // window being on screen.
  ASSERT_TRUE(host::SaveWindowPicture(w, png));
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 300);
  EXPECT_EQ(image.height(), 200);
  // The mask drops the alpha byte and leaves 0xRRGGBB. The centre is red, opposite corners are
  // blue, and (1, 1) is red again, which proves the frame is just one pixel wide.
  EXPECT_EQ(image.pixel(150, 100) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(299, 199) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  DisposeRgn(d.region);
}

// A property is a plain run of bytes. The value stored here is a pointer itself, so its address
// and its own size are passed, and reading back must give the same pointer and byte count.
TEST_F(WindowsTest, PropertiesKeepTheirBytes) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  const OSType creator = FOUR_CHAR_CODE("OKT0"), tag = FOUR_CHAR_CODE("Mine");
  int owner = 0;
  void* wrapper = &owner;
  EXPECT_EQ(SetWindowProperty(w, creator, tag, sizeof wrapper, &wrapper), noErr);
  void* back = nullptr;
  UInt32 size = 0;
  EXPECT_EQ(GetWindowProperty(w, creator, tag, sizeof back, &size, &back), noErr);
  EXPECT_EQ(back, wrapper);
  EXPECT_EQ(size, sizeof wrapper);
  EXPECT_EQ(GetWindowProperty(w, creator, FOUR_CHAR_CODE("Nope"), sizeof back, &size, &back),
            errWindowPropertyNotFound);
  EXPECT_EQ(RemoveWindowProperty(w, creator, tag), noErr);
  EXPECT_EQ(GetWindowProperty(w, creator, tag, sizeof back, &size, &back), errWindowPropertyNotFound);
  // Calls on pseudo window ids are ignored.
  WindowRef pseudo = reinterpret_cast<WindowRef>(2);
  // The value 2 is not the address of a window, so the calls have to recognise it before following
  // it. Setting a property must report an error, and showing it must do nothing.
  EXPECT_NE(SetWindowProperty(pseudo, creator, tag, sizeof wrapper, &wrapper), noErr);
  ShowWindow(pseudo);
  EXPECT_FALSE(IsWindowVisible(pseudo));
}

// Sets a tool window over the right part of a document window and probes points around them. Point
// fields run v then h, the reverse of the usual x, y order.
TEST_F(WindowsTest, FindWindowTellsThePartUnderAPoint) {
  WindowRef back = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WindowRef tool = GetNewCWindow(501, nullptr, kFirstWindowOfClass);
  ShowWindow(back);
  ShowWindow(tool);
  MoveWindow(tool, 300, 150, false);  // now over the right part of the document window
  WindowRef hit = nullptr;
  // v 150, h 100 lies within the document content (left 50 to 350, top 100 to 300) and left of the
  // tool, which begins at h 300.
  EXPECT_EQ(FindWindow(Point{150, 100}, &hit), inContent);  // v, h
  EXPECT_EQ(hit, back);
  EXPECT_EQ(FindWindow(Point{200, 320}, &hit), inContent);  // inside both: the tool is in front
  EXPECT_EQ(hit, tool);
  // Five pixels in from the document content's right edge at 350 and bottom edge at 300: the
  // corner of a resizable window answers as the grow box rather than as content.
  EXPECT_EQ(FindWindow(Point{295, 345}, &hit), inGrow);
  EXPECT_EQ(FindWindow(Point{550, 5}, &hit), inDesk);
  // A miss must clear the window left over from the earlier hit, not leave the caller with a stale
  // one.
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(FindWindow(Point{2, 10}, &hit), inMenuBar);
  HideWindow(tool);
  // The point that found the tool now falls through to the document, since hidden windows take no
  // part in the search.
  EXPECT_EQ(FindWindow(Point{200, 320}, &hit), inContent);
  EXPECT_EQ(hit, back);
  // h 420 is past the document's right edge at 350. The window argument may be null when only the
  // part is wanted.
  EXPECT_EQ(FindWindow(Point{200, 420}, nullptr), inDesk);
  Rect avail;
  GetAvailableWindowPositioningBounds(nullptr, &avail);
  // The space offered for windows starts right below the menu bar.
  EXPECT_EQ(avail.top, GetMBarHeight());
  EXPECT_GE(GetMBarHeight(), 20);
}

// Keeps the full order of event kinds but only the latest value of the other fields. The axis
// starts at 9, which is neither wheel axis, so a value that was not delivered cannot pass for a
// real one.
struct MouseLog {
  std::vector<EventKind> kinds;
  Point global{};
  UInt32 modifiers = 0;
  EventMouseButton button = 0;
  UInt32 clicks = 0;
  SInt32 wheel = 0;
  EventMouseWheelAxis axis = 9;
};

// One handler serves clicks, drags, wheel moves and tracking events. Not every kind carries every
// parameter, so the results of the reads are not checked. It returns noErr, which marks the event
// as handled.
OSStatus LogMouse(EventHandlerCallRef, EventRef event, void* data) {
  auto* m = static_cast<MouseLog*>(data);
  m->kinds.push_back(GetEventKind(event));
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof(Point), nullptr,
                    &m->global);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof(UInt32), nullptr,
                    &m->modifiers);
  GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr,
                    sizeof(EventMouseButton), nullptr, &m->button);
  GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof(UInt32), nullptr,
                    &m->clicks);
  GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof(SInt32), nullptr,
                    &m->wheel);
  GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr,
                    sizeof(EventMouseWheelAxis), nullptr, &m->axis);
  return noErr;
}

// Moves a simulated pointer in and out of a region and checks that the target hears only of
// crossings: first with the region in place, then after it has been moved, then after its release.
TEST_F(WindowsTest, TrackingRegionsTellTheirTargetWhenThePointerComesAndGoes) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  MouseLog log;
  EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseEntered}, {kEventClassMouse, kEventMouseExited}};
  InstallWindowEventHandler(w, LogMouse, 2, kinds, &log, nullptr);
  Rect content;
  GetWindowBounds(w, kWindowContentRgn, &content);
  Rect area;
  // The region is built in global coordinates to match the global clip option used below: 60 wide
  // and 50 high from the content's top left corner. SetRect takes left, top, right, bottom, unlike
  // the field order of Rect.
  SetRect(&area, content.left, content.top, short(content.left + 60), short(content.top + 50));
  RgnHandle region = NewRgn();
  RectRgn(region, &area);
  MouseTrackingRef ref = nullptr;
  ASSERT_EQ(noErr, CreateMouseTrackingRegion(w, region, nullptr, kMouseTrackingOptionsGlobalClip,
                                             MouseTrackingRegionID{FOUR_CHAR_CODE("test"), 1}, nullptr,
                                             GetWindowEventTarget(w), &ref));
  QWidget* widget = host::WindowContentWidget(w);
  // Sends a move with no button held, giving the local position and the matching global one.
  // sendEvent delivers before it returns, so the log can be checked straight away.
  auto move = [&](int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(content.left + x, content.top + y), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &e);
  };
  move(10, 10);
  EXPECT_EQ(log.kinds, std::vector<EventKind>{kEventMouseEntered});
  move(20, 20);
  EXPECT_EQ(log.kinds.size(), 1u) << "a move inside tells nothing";
  move(100, 10);
  EXPECT_EQ(log.kinds.back(), kEventMouseExited);
  EXPECT_EQ(log.global.h, content.left + 100);
  move(10, 10);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
  // Entered, exited, entered, exited: the last one comes from the Leave event, with no move
  // outside the region beforehand.
  ASSERT_EQ(log.kinds.size(), 4u);
  EXPECT_EQ(log.kinds.back(), kEventMouseExited) << "leaving the window leaves the region";
  // Moved away from the pointer, the region hears nothing of moves where it was.
  SetRect(&area, short(content.left + 200), content.top, short(content.left + 260), short(content.top + 50));
  RectRgn(region, &area);
  EXPECT_EQ(noErr, ChangeMouseTrackingRegion(ref, region, nullptr));
  move(10, 10);
  EXPECT_EQ(log.kinds.size(), 4u);
  move(210, 10);
  EXPECT_EQ(log.kinds.back(), kEventMouseEntered);
  EXPECT_EQ(noErr, ReleaseMouseTrackingRegion(ref));
  // Releasing the same reference again must be refused with paramErr, so the host has to notice
  // that the region is gone.
  EXPECT_EQ(paramErr, ReleaseMouseTrackingRegion(ref)) << "released once";
  move(10, 10);
  EXPECT_EQ(log.kinds.size(), 5u) << "a released region hears nothing";
  DisposeRgn(region);
  DisposeWindow(w);
}

// Sends Qt mouse and wheel events to the content widget and checks their Carbon form: position,
// modifiers, button, click count and wheel steps.
TEST_F(WindowsTest, MouseInputArrivesAsMouseEventsWithMacModifiers) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  MouseLog log;
  EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown},
                           {kEventClassMouse, kEventMouseUp},
                           {kEventClassMouse, kEventMouseDragged},
                           {kEventClassMouse, kEventMouseWheelMoved}};
  InstallWindowEventHandler(w, LogMouse, 4, kinds, &log, nullptr);
  QWidget* content = host::WindowContentWidget(w);
  QPointF local(30, 40), global(80, 140);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                    Qt::ControlModifier | Qt::AltModifier);
  QCoreApplication::sendEvent(content, &press);
  ASSERT_EQ(log.kinds.size(), 1u);
  EXPECT_EQ(log.kinds[0], kEventMouseDown);
  EXPECT_EQ(log.global.h, 80);
  EXPECT_EQ(log.global.v, 140);
  // Qt's Control arrives as the command key and Alt as the option key.
  EXPECT_EQ(log.modifiers, UInt32(cmdKey | optionKey));
  EXPECT_EQ(log.button, kEventMouseButtonSecondary);
  EXPECT_EQ(log.clicks, 1u);
  // A move counts as dragging because of the held buttons, the fifth argument. The fourth is
  // NoButton because no button changed during the move.
  QMouseEvent drag(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(content, &drag);
  EXPECT_EQ(log.kinds.back(), kEventMouseDragged);
  // Qt reports the second press of a double click as an event type of its own; here it has to
  // arrive with a click count of 2.
  QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(content, &twice);
  EXPECT_EQ(log.clicks, 2u);
  EXPECT_EQ(log.button, kEventMouseButtonPrimary);
  Point mouse;
  GetGlobalMouse(&mouse);
  // Events sent by hand do not move the real pointer or press a real button, so this state is
  // compared only when running offscreen.
  if (host::IsOffscreen()) {
    EXPECT_EQ(mouse.h, 80);
    EXPECT_TRUE(Button());
  }
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(content, &release);
  EXPECT_EQ(log.kinds.back(), kEventMouseUp);
  if (host::IsOffscreen()) {
    EXPECT_FALSE(Button());
  }
  // One notch away from the person, then half notches that add up to one towards them.
  QWheelEvent wheel(local, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(content, &wheel);
  EXPECT_EQ(log.kinds.back(), kEventMouseWheelMoved);
  EXPECT_EQ(log.wheel, 1);
  EXPECT_EQ(log.axis, kEventMouseWheelAxisY);
  EXPECT_EQ(log.modifiers, UInt32(shiftKey));
  // The first -60 is half a notch and must send nothing, yet it has to be remembered: with the
  // second it makes -120, which sends a single event with delta -1.
  size_t before = log.kinds.size();
  QWheelEvent half(local, global, QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(content, &half);
  EXPECT_EQ(log.kinds.size(), before);
  QCoreApplication::sendEvent(content, &half);
  EXPECT_EQ(log.kinds.size(), before + 1);
  EXPECT_EQ(log.wheel, -1);
}

struct KeyLog {
  std::vector<EventKind> kinds;
  UInt32 code = 0;
  char charCode = 0;
  UInt32 modifiers = 0;
};

// The character code is read as a single byte, since it is a Mac character code and not Unicode
// text.
OSStatus LogKey(EventHandlerCallRef, EventRef event, void* data) {
  auto* k = static_cast<KeyLog*>(data);
  k->kinds.push_back(GetEventKind(event));
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof(UInt32), nullptr, &k->code);
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &k->charCode);
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof(UInt32), nullptr,
                    &k->modifiers);
  return noErr;
}

// Feeds Qt key events to the content widget and compares key code, character code and modifiers
// with the Mac values in the table.
TEST_F(WindowsTest, KeysArriveWithMacKeyCodesAndCharacterCodes) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  KeyLog log;
  EventTypeSpec kinds[] = {{kEventClassKeyboard, kEventRawKeyDown},
                           {kEventClassKeyboard, kEventRawKeyRepeat},
                           {kEventClassKeyboard, kEventRawKeyUp}};
  InstallWindowEventHandler(w, LogKey, 3, kinds, &log, nullptr);
  QWidget* content = host::WindowContentWidget(w);
  // The first three fields are what Qt sends, the last three what the handler must receive.
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers mods;
    QString text;
    UInt32 code;
    char charCode;
    UInt32 macMods;
  };
  // The key code names the physical key, so "7" and "&" share code 26. With Control held, Qt's
  // text is the control character 1, but the expected code is the letter 'a'. Keys without text,
  // such as F1 and Home, still need a character code, and the keypad plus has its own key code,
  // 69.
  const Case cases[] = {
      {Qt::Key_7, Qt::NoModifier, "7", 26, '7', 0},
      {Qt::Key_Ampersand, Qt::ShiftModifier, "&", 26, '&', shiftKey},
      {Qt::Key_A, Qt::MetaModifier, "\x01", 0, 'a', controlKey},
      {Qt::Key_Return, Qt::NoModifier, "\r", 36, 13, 0},
      {Qt::Key_F1, Qt::ShiftModifier, "", 122, 16, shiftKey},
      {Qt::Key_Home, Qt::NoModifier, "", 115, 1, 0},
      {Qt::Key_Delete, Qt::NoModifier, "", 117, 127, 0},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", 69, '+', 0},
      {Qt::Key_Equal, Qt::AltModifier, "=", 24, '=', optionKey},
  };
  for (const Case& c : cases) {
    // No releases are sent in between. The second press with code 26 must still arrive as a key
    // down, so a key that is still held does not by itself make a repeat.
    QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods, c.text);
    QCoreApplication::sendEvent(content, &press);
    ASSERT_FALSE(log.kinds.empty());
    EXPECT_EQ(log.kinds.back(), kEventRawKeyDown) << c.qtKey;
    EXPECT_EQ(log.code, c.code) << c.qtKey;
    EXPECT_EQ(log.charCode, c.charCode) << c.qtKey;
    EXPECT_EQ(log.modifiers, c.macMods) << c.qtKey;
  }
  // The last argument is Qt's auto-repeat flag. It alone makes this a repeat, as the left arrow
  // has not been pressed before.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(content, &repeat);
  EXPECT_EQ(log.kinds.back(), kEventRawKeyRepeat);
  EXPECT_EQ(log.code, 123u);
  EXPECT_EQ(log.charCode, 28);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(content, &up);
  EXPECT_EQ(log.kinds.back(), kEventRawKeyUp);
}

// Compares a window whose handler takes the close event with one that has no handler: the first
// must stay open, the second is disposed of by the standard answer.
TEST_F(WindowsTest, TheCloseBoxAsksTheHandlersAndTheStandardAnswerDisposes) {
  WindowRef kept = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WindowRef plain = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(kept);
  ShowWindow(plain);
  int asked = 0;
  EventTypeSpec kind{kEventClassWindow, kEventWindowClose};
  InstallWindowEventHandler(
      kept,
      [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
        ++*static_cast<int*>(data);
        return noErr;  // the program keeps its window
      },
      1, &kind, &asked, nullptr);
  // Closing the Qt top-level window stands in for a click on the close box. Because the handler
  // returns noErr, the host has to refuse Qt's close and leave the window visible.
  host::WindowTopLevelWidget(kept)->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsValidWindowPtr(kept));
  EXPECT_TRUE(IsWindowVisible(kept));
  host::WindowTopLevelWidget(plain)->close();
  EXPECT_FALSE(IsValidWindowPtr(plain));
  EXPECT_EQ(host::AllWindows().size(), 1u);
}

// Disposes of the window whose handler it is, then passes the event on.
OSStatus DisposesItsWindow(EventHandlerCallRef, EventRef, void* data) {
  DisposeWindow(*static_cast<WindowRef*>(data));
  return eventNotHandledErr;
}

// Counts and passes the event on. Installed on the application, it shows how often an event got
// past the window's own handlers.
OSStatus CountEvent(EventHandlerCallRef, EventRef, void* data) {
  ++*static_cast<int*>(data);
  return eventNotHandledErr;
}

// Disposes of a window in the middle of delivering an event to it, once for each input path in the
// table. The delivering code must not touch the window after its handler returns, and the event
// must still reach the application.
TEST_F(WindowsTest, AWindowMayBeDisposedInsideItsOwnHandlers) {
  struct Case {
    const char* what;
    EventTypeSpec kind;
    std::function<void(QWidget*)> deliver;
  };
  const Case cases[] = {
      {"mouse down", {kEventClassMouse, kEventMouseDown},
       [](QWidget* content) {
         QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(55, 105),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(content, &press);
       }},
      {"wheel on both axes", {kEventClassMouse, kEventMouseWheelMoved},
       [](QWidget* content) {
         // One Qt event with a full notch on both axes could become two wheel events. The first
         // disposes of the window, so the second must not be sent, which is why the application is
         // expected to count just one.
         QWheelEvent wheel(QPointF(5, 5), QPointF(55, 105), QPoint(), QPoint(120, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(content, &wheel);
       }},
      {"key down", {kEventClassKeyboard, kEventRawKeyDown},
       [](QWidget* content) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
         QCoreApplication::sendEvent(content, &press);
       }},
      {"close box", {kEventClassWindow, kEventWindowClose},
       [](QWidget* content) { content->close(); }},
  };
  for (const Case& c : cases) {
    WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
    ShowWindow(w);
    // The handler gets the address of w and disposes of the window through it, but does not clear
    // w. The old value is thus still there for the IsValidWindowPtr check.
    InstallWindowEventHandler(w, DisposesItsWindow, 1, &c.kind, &w, nullptr);
    int seenByApplication = 0;
    EventHandlerRef app = nullptr;
    InstallApplicationEventHandler(CountEvent, 1, &c.kind, &seenByApplication, &app);
    c.deliver(host::WindowContentWidget(w));
    EXPECT_FALSE(IsValidWindowPtr(w)) << c.what;
    // The event went on up the chain once, past the window that is gone.
    EXPECT_EQ(seenByApplication, 1) << c.what;
    // Removed in each round because its user data points at seenByApplication, which goes out of
    // scope when the round ends.
    RemoveEventHandler(app);
    // The Qt window goes away once the loop runs again.
    hostcore::Pump();
  }
  EXPECT_TRUE(host::AllWindows().empty());
  // The button and key were pressed in windows that are gone, so no release will come: let go
  // here, or a later tracking loop in this process would wait for the button forever.
  host::NoteMouseButtons(0);
  for (int key = 0; key < 128; ++key) host::NoteKeyDown(key, false);
}

TEST_F(WindowsTest, CollapsingSendsCollapsedAndExpanded) {
  WindowEvents log;
  std::vector<Watch> watches;
  watches.reserve(1);
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WatchWindow(w, &log, &watches);
  ShowWindow(w);
  EXPECT_TRUE(IsWindowCollapsable(w));
  CollapseWindow(w, true);
  EXPECT_TRUE(IsWindowCollapsed(w));
  // Collapsing a window that is already collapsed must send nothing, so the count below stays at
  // 1.
  CollapseWindow(w, true);
  EXPECT_EQ(log.count(w, kEventWindowCollapsed), 1);
  CollapseWindow(w, false);
  EXPECT_FALSE(IsWindowCollapsed(w));
  EXPECT_EQ(log.count(w, kEventWindowExpanded), 1);
}

// Plays a drag of mixed URLs onto the content widget and checks what the drop hook receives.
TEST_F(WindowsTest, DroppedFilesReachTheDropHook) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  WindowRef gotWindow = nullptr;
  std::vector<std::string> gotPaths;
  Point gotWhere{};
  // The hook refers to this test's local variables, so it has to be cleared before the test
  // returns. Returning true accepts the drop, which Qt then sees in drop.isAccepted().
  host::SetWindowDropHook([&](WindowRef window, const std::vector<std::string>& paths, Point where) {
    gotWindow = window;
    gotPaths = paths;
    gotWhere = where;
    return true;
  });
  QMimeData mime;
  // The web address in the middle has no local path and must be left out, while the two files keep
  // their order and the space in the first name stays a space.
  mime.setUrls({QUrl::fromLocalFile("/tmp/page one.tif"), QUrl("https://example.org/x.pdf"),
                QUrl::fromLocalFile("/tmp/score.opt")});
  // As in a real drag: the drop goes to the widget that accepted the drag on entering.
  QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(host::WindowContentWidget(w), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(host::WindowContentWidget(w), &drop);
  EXPECT_EQ(gotWindow, w);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(gotPaths, (std::vector<std::string>{"/tmp/page one.tif", "/tmp/score.opt"}));
  EXPECT_TRUE(drop.isAccepted());
  if (host::IsOffscreen()) {
    // The hook gets a global point: local (10, 20) plus the content origin (50, 100) gives h 60
    // and v 120.
    EXPECT_EQ(gotWhere.h, 50 + 10);
    EXPECT_EQ(gotWhere.v, 100 + 20);
  }
  host::SetWindowDropHook(nullptr);
}

// The group of a class holds hidden windows too, but not windows of other classes, so the 501
// window is not listed.
TEST_F(WindowsTest, GroupsListTheWindowsOfTheirClassFrontToBack) {
  WindowRef a = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  WindowRef b = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  GetNewCWindow(501, nullptr, kFirstWindowOfClass);
  WindowGroupRef docs = GetWindowGroupOfClass(kDocumentWindowClass);
  EXPECT_EQ(GetWindowGroup(a), docs);
  EXPECT_EQ(CountWindowGroupContents(docs, kWindowGroupContentsReturnWindows), 2u);
  void* items[4] = {};
  ItemCount n = 0;
  GetWindowGroupContents(docs, kWindowGroupContentsReturnWindows, 4, &n, items);
  ASSERT_EQ(n, 2u);
  // The window made later lies in front, so b comes before a. None has been shown, which is why
  // the count of visible contents is 0.
  EXPECT_EQ(items[0], b);
  EXPECT_EQ(items[1], a);
  EXPECT_EQ(CountWindowGroupContents(docs, kWindowGroupContentsVisible), 0u);
}

TEST_F(WindowsTest, LocalToGlobalUsesTheWindowPosition) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  // LocalToGlobal works from the current port, so the window's port has to be set first. Point
  // holds v then h: 5 + 100 = 105 and 7 + 50 = 57.
  SetPort(GetWindowPort(w));
  Point p{5, 7};
  LocalToGlobal(&p);
  EXPECT_EQ(p.v, 105);
  EXPECT_EQ(p.h, 57);
}

}  // namespace
