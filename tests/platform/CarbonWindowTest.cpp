// The FW_ front end and its CarbonWindow wrappers on real host windows: the toolbar window under
// the menu bar pushing document windows out from under it (and never back), repositioning,
// creation failures, the wrapper found from any WindowRef, floating windows on suspend and resume.
#include <gtest/gtest.h>

#include "tests/platform/WindowTestSupport.h"

using namespace windowtest;

namespace {

// Resets the window layer before and after each test, so a test can leave its windows undisposed
// without the next one finding them or a toolbar that is still registered.
class CarbonWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramResources();
    ResetWindowLayer();
  }
  void TearDown() override { ResetWindowLayer(); }

  WindowRef Document(const Rect& bounds, bool visible = true) {
    WindowRef window = nullptr;
    // The tenth argument is the floating flag, false here. EXPECT is used because the ASSERT
    // macros only work in functions returning void; after a failure the caller gets whatever the
    // call stored, so tests that depend on the window check it for null.
    EXPECT_EQ(noErr, FW_NewCWindow(&window, &bounds, nullptr, visible, 0, nullptr, true, 0, nullptr, false, nullptr));
    return window;
  }
  // A hidden window at the menu bar's height: the toolbar.
  WindowRef Toolbar(int height) {
    // The window spans the full screen width and starts exactly at the menu bar's lower edge. The
    // first test checks that a window made this way carries the kToolBar attribute.
    Rect bounds = MakeRect(0, GetMBarHeight(), kScreenWidth, GetMBarHeight() + height);
    return Document(bounds, false);
  }
};

TEST_F(CarbonWindowTest, ShowingTheToolbarPushesDocumentsDownAndHidingItDoesNotMoveThemBack) {
  const int bar = GetMBarHeight();
  WindowRef toolbar = Toolbar(30);
  ASSERT_NE(nullptr, toolbar);
  EXPECT_TRUE(CarbonWindow::GetCarbonWindow(CarbonSurface(toolbar))->GetAttributes() & CarbonWindow::kToolBar);
  // The toolbar is still hidden, so the document may keep its place at bar + 5, inside the strip
  // the toolbar will cover.
  WindowRef document = Document(MakeRect(100, bar + 5, 500, bar + 305));
  EXPECT_EQ(bar + 5, Bounds(document, kWindowStructureRgn).top);

  struct Step {
    const char* what;
    void (*act)(WindowRef);
    int top;
  };
  // The steps run in order on the same two windows. Showing moves the document from bar + 5 to bar
  // + 30; hiding and selecting must then leave it there.
  const Step steps[] = {
      {"show", FW_ShowWindow, bar + 30},
      {"hide", FW_HideWindow, bar + 30},
      {"select", FW_SelectWindow, bar + 30},
  };
  for (const Step& s : steps) {
    s.act(toolbar);
    EXPECT_EQ(s.top, Bounds(document, kWindowStructureRgn).top) << s.what;
    // The height stays 300, from bar + 5 to bar + 305, so the document is moved and not shrunk.
    EXPECT_EQ(300, Bounds(document).bottom - Bounds(document).top) << s.what;
  }
  // Selecting a shown toolbar pushes a window that was moved under it meanwhile.
  FW_HideWindow(toolbar);
  // The hidden toolbar lets the document sit at bar + 2 again, and false keeps the window order.
  // Only the select call that follows can push it down.
  MoveWindow(document, 100, int16_t(bar + 2), false);
  FW_SelectWindow(toolbar);
  EXPECT_EQ(Str(0, bar, kScreenWidth, bar + 30), Str(Bounds(toolbar)));
  EXPECT_EQ(bar + 30, Bounds(document, kWindowStructureRgn).top);
  EXPECT_EQ(CarbonWindow::GetCarbonWindow(CarbonSurface(toolbar)), CarbonWindow::ToolBar());
  FW_DisposeWindow(toolbar);
  // Disposing of the toolbar must also clear the shared ToolBar() pointer, which would otherwise
  // refer to a dead wrapper.
  EXPECT_EQ(nullptr, CarbonWindow::ToolBar());
}

TEST_F(CarbonWindowTest, ADocumentTallerThanTheAreaGoesToItsTopAndIsClipped) {
  const int bar = GetMBarHeight();
  WindowRef toolbar = Toolbar(40);
  FW_ShowWindow(toolbar);
  WindowRef tall = Document(MakeRect(200, bar + 100, 600, bar + 400), false);
  Rect taller = MakeRect(200, bar + 100, 600, bar + 100 + 1500);
  // The height of 1500 is set directly through the window manager, so the front end has no part in
  // it until RepositionWindows runs.
  SetWindowBounds(tall, kWindowStructureRgn, &taller);
  CarbonWindow::RepositionWindows();
  Rect s = Bounds(tall, kWindowStructureRgn);
  // The window cannot fit, so its top goes to the toolbar's lower edge at bar + 40 and its bottom
  // is cut to the screen's. Left and right stay at 200 and 600.
  EXPECT_EQ(Str(200, bar + 40, 600, kScreenHeight), Str(s));
}

TEST_F(CarbonWindowTest, RepositioningFollowsItsStepsPerWindowClass) {
  // A fixed area, 1000 wide and 700 high, keeps the expected numbers independent of screen size
  // and toolbar.
  const Rect area = MakeRect(0, 100, 1000, 800);
  struct Case {
    const char* what;
    bool floating;
    Rect start;
    std::string expected;
  };
  // A window outside the area moves by the least distance that brings it in, at its old size: 900
  // to 1000 is 100 high, so it ends at 700 to 800. The floating window may hang over the bottom
  // edge and stays at 750 to 850.
  const Case cases[] = {
      {"above the area", false, MakeRect(10, 40, 210, 140), Str(10, 100, 210, 200)},
      {"below the area", false, MakeRect(10, 900, 210, 1000), Str(10, 700, 210, 800)},
      {"left of the area", false, MakeRect(-300, 200, -100, 300), Str(0, 200, 200, 300)},
      {"right of the area", false, MakeRect(1100, 200, 1200, 300), Str(900, 200, 1000, 300)},
      {"hanging over the bottom", false, MakeRect(10, 750, 210, 850), Str(10, 700, 210, 800)},
      {"floating, hanging over", true, MakeRect(10, 750, 210, 850), Str(10, 750, 210, 850)},
      {"inside", false, MakeRect(10, 200, 210, 300), Str(10, 200, 210, 300)},
  };
  for (const Case& c : cases) {
    // Each window is created small and hidden inside the area, then given its real start bounds,
    // so creation itself cannot affect the result.
    Rect start = MakeRect(10, 200, 20, 210);
    WindowRef window = nullptr;
    FW_NewCWindow(&window, &start, nullptr, false, 0, nullptr, false, 0, nullptr, c.floating, nullptr);
    ASSERT_NE(nullptr, window);
    SetWindowBounds(window, kWindowStructureRgn, &c.start);
    CarbonWindow::GetCarbonWindow(CarbonSurface(window))->RepositionWindow(area);
    EXPECT_EQ(c.expected, Str(Bounds(window, kWindowStructureRgn))) << c.what;
    FW_DisposeWindow(window);
  }
}

TEST_F(CarbonWindowTest, CreationFailuresReportParameterErrorAndClearTheResult) {
  // A value that is not null shows that the failing call really clears the result and does not
  // just leave it alone.
  WindowRef window = reinterpret_cast<WindowRef>(0x1234);
  EXPECT_EQ(-50, FW_GetNewCWindow(&window, 4242, nullptr, nullptr, false, nullptr));
  EXPECT_EQ(nullptr, window);
  // Resource 128 loads in the next test, so here the null result pointer alone must cause the
  // error.
  EXPECT_EQ(-50, FW_GetNewCWindow(nullptr, 128, nullptr, nullptr, false, nullptr));
  window = reinterpret_cast<WindowRef>(0x1234);
  // Missing bounds are refused in the same way, and the result is cleared again.
  EXPECT_EQ(-50, FW_NewCWindow(&window, nullptr, nullptr, true, 0, nullptr, false, 0, nullptr, false, nullptr));
  EXPECT_EQ(nullptr, window);
  DialogRef dialog = reinterpret_cast<DialogRef>(0x1234);
  EXPECT_EQ(-50, FW_GetNewDialog(&dialog, 4242, nullptr, nullptr, true));
  EXPECT_EQ(nullptr, dialog);
}

TEST_F(CarbonWindowTest, WindowsFromResourcesGetTheirClassGroupAndWrapper) {
  struct Case {
    int resource;
    bool floating;
    WindowClass windowClass;
  };
  const Case cases[] = {{128, false, kDocumentWindowClass}, {130, true, kFloatingWindowClass},
                        {134, false, kToolbarWindowClass}, {131, false, kToolbarWindowClass}};
  for (const Case& c : cases) {
    WindowRef window = nullptr;
    ASSERT_EQ(noErr, FW_GetNewCWindow(&window, c.resource, nullptr, nullptr, c.floating, nullptr)) << c.resource;
    WindowClass windowClass = 0;
    GetWindowClass(window, &windowClass);
    EXPECT_EQ(c.windowClass, windowClass) << c.resource;
    CarbonWindow* wrapper = CarbonWindow::GetCarbonWindow(CarbonSurface(window));
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(window, wrapper->GetWindow());
    // The group is worked out from the wrapper's attributes and compared with the window's real
    // group, so the two must agree.
    EXPECT_EQ(GetWindowGroupOfClass(CarbonWindow::GetWindowClass(wrapper->GetAttributes())), GetWindowGroup(window));
    WindowActivationScope scope = 0;
    GetWindowActivationScope(window, &scope);
    // Only the floating window may have the independent activation scope; the document and toolbar
    // windows must not.
    EXPECT_EQ(c.floating, scope == kWindowActivationScopeIndependent) << c.resource;
  }
}

TEST_F(CarbonWindowTest, ForeignWindowsAreLeftAlone) {
  // This window is not made through the FW_ calls, so it has no wrapper. Disposing of it or hiding
  // it through FW_ must do nothing.
  WindowRef foreign = PlainWindow(100, 100, 200, 200);
  FW_DisposeWindow(foreign);
  FW_HideWindow(foreign);
  EXPECT_TRUE(IsValidWindowPtr(foreign));
  EXPECT_TRUE(IsWindowVisible(foreign));
  EXPECT_EQ(nullptr, CarbonWindow::GetCarbonWindow(CarbonSurface(foreign)));
  EXPECT_EQ(nullptr, CarbonWindow::GetCarbonWindow(CarbonSurface(static_cast<WindowRef>(nullptr))));
}

TEST_F(CarbonWindowTest, FrontDocumentAndFloatingWindowsOnSuspendAndResume) {
  WindowRef document = Document(MakeRect(100, 100, 400, 400));
  WindowRef tool = nullptr;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&tool, 130, nullptr, nullptr, true, nullptr));
  FW_ShowWindow(tool);
  // The document is found as the front window even with the floating window showing, because the
  // search passes over floating ones.
  FW_SelectWindow(document);
  EXPECT_EQ(document, FW_findFrontNonFloatWindow());
  // Suspending hides the floating window but not the document, and resuming shows it again.
  FW_doSuspendEvent();
  EXPECT_FALSE(IsWindowVisible(tool));
  EXPECT_TRUE(IsWindowVisible(document));
  FW_doResumeEvent();
  EXPECT_TRUE(IsWindowVisible(tool));
  int pane = 5;
  // FW_PaneOwner hands back the pointer it was given, here the address of a plain int.
  EXPECT_EQ(&pane, FW_PaneOwner(&pane));
}

TEST_F(CarbonWindowTest, SurfacesOfWindowsAndDialogs) {
  WindowRef window = Document(MakeRect(100, 100, 300, 300));
  CarbonSurface surface(window);
  EXPECT_TRUE(surface.IsWindow());
  EXPECT_FALSE(surface.IsDialog());
  EXPECT_EQ(GetWindowPort(window), surface.Port());
  // Assigning null empties the surface: it is no longer a window and converts to a null WindowRef.
  surface = nullptr;
  EXPECT_FALSE(surface.IsWindow());
  EXPECT_EQ(nullptr, static_cast<WindowRef>(surface));
  StRegion region;
  EXPECT_NE(nullptr, static_cast<RgnHandle>(region));
}

}  // namespace
