// The repaint entry: narrowing away from the scroll bars, paint_rect, the painter by window and
// the clip afterwards.
#include <gtest/gtest.h>

#include "platform/Gfx.h"
#include "platform/WindowLayer.h"
#include "render/RenderTestSupport.h"
#include "render/WindowRedraw.h"

namespace {

// Calls WindowRedrawRect and checks which painter runs, with what rectangle, and what is left in
// paint_rect and the clip. The fixture installs one recording painter for both the scanned window
// and the view-pages pane, and the tests choose the road by pointing scannedWin or viewpagesPane
// at a shown window. The last test starts and stops the renderer and watches its hooks through
// their effects.
Rect g_painted;
int g_calls = 0;
void Painter(int, int, GrafPtr, Rect* rect) {
  g_painted = *rect;
  ++g_calls;
}

class WindowRedraw : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    // scannedWin outlives the test, so it is kept here for TearDown; viewpagesPane is not, and a
    // test that changes it must put it back itself.
    savedScanned_ = scannedWin;
    WindowPainters painters;
    painters.RedrawScanned = Painter;
    painters.RedrawViewPages = Painter;
    InstallWindowPainters(painters);
    g_calls = 0;
  }
  void TearDown() override {
    scannedWin = savedScanned_;
    InstallWindowPainters(WindowPainters{});
  }
  WindowRef savedScanned_ = nullptr;
};

TEST_F(WindowRedraw, NarrowedAwayFromTheScrollBarsOnlyWhereThereAreSome) {
  drawingtest::ShownWindow shown(300, 200);
  WindowRef window = GetWindowFromPort(reinterpret_cast<CGrafPtr>(shown.Port()));
  ASSERT_TRUE(window);
  Rect client;
  GetClientRect(window, &client);
  SetPort(shown.Port());
  // With a client area 300 wide and 200 high the first case would expect right 285 and bottom 185.
  // The second ends well short of the two 15-pixel strips, so it comes through unchanged.
  struct Case {
    bool scanned;
    Rect given, painted;
  } cases[] = {
      {true, drawingtest::MakeRect(0, 0, client.right, client.bottom),
       drawingtest::MakeRect(0, 0, short(client.right - 15), short(client.bottom - 15))},
      {true, drawingtest::MakeRect(10, 10, 50, 60), drawingtest::MakeRect(10, 10, 50, 60)},
      {false, drawingtest::MakeRect(0, 0, client.right, client.bottom),
       drawingtest::MakeRect(0, 0, client.right, client.bottom)},  // the view-pages pane is not narrowed
  };
  for (const Case& c : cases) {
    scannedWin = c.scanned ? window : nullptr;
    WindowRef saved = viewpagesPane;
    viewpagesPane = c.scanned ? nullptr : window;
    Rect rect = c.given;
    WindowRedrawRect(window, 1, 1, shown.Port(), &rect);
    viewpagesPane = saved;
    EXPECT_EQ(c.painted, g_painted);
    EXPECT_EQ(c.painted, paint_rect);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    Rect bounds;
    GetRegionBounds(clip, &bounds);
    DisposeRgn(clip);
    if (c.scanned) {
      EXPECT_EQ(c.given, bounds);  // the clip is the rectangle as passed again
    }
  }
  EXPECT_EQ(3, g_calls);
}

TEST_F(WindowRedraw, AnotherWindowOnlySetsPaintRect) {
  Rect rect = drawingtest::MakeRect(5, 6, 70, 80);
  // The value 0x7 has only to differ from both known windows; no painter runs, so the port can be
  // null.
  WindowRedrawRect(reinterpret_cast<WindowRef>(0x7), 1, 1, nullptr, &rect);
  EXPECT_EQ(0, g_calls);
  EXPECT_EQ(rect, paint_rect);
}

int g_otherCalls = 0;
void OtherPainter(int, int, GrafPtr, Rect*) { ++g_otherCalls; }

TEST_F(WindowRedraw, EachSetterReplacesItsOwnPainterAlone) {
  drawingtest::ShownWindow shown(120, 90);
  WindowRef window = GetWindowFromPort(reinterpret_cast<CGrafPtr>(shown.Port()));
  ASSERT_TRUE(window);
  SetPort(shown.Port());
  g_otherCalls = 0;
  // SetUp put Painter in both slots, so one count in each counter shows that the other slot was
  // left alone.
  SetRedrawScannedPainter(OtherPainter);
  Rect rect = drawingtest::MakeRect(0, 0, 20, 20);
  scannedWin = window;
  WindowRedrawRect(window, 1, 1, shown.Port(), &rect);
  scannedWin = nullptr;
  WindowRef saved = viewpagesPane;
  viewpagesPane = window;
  // Filled again because the first call had a pointer to it and the second needs the same input.
  rect = drawingtest::MakeRect(0, 0, 20, 20);
  WindowRedrawRect(window, 1, 1, shown.Port(), &rect);
  viewpagesPane = saved;
  EXPECT_EQ(1, g_otherCalls);  // the scanned-page window's new painter
  EXPECT_EQ(1, g_calls);       // the view-pages pane kept the one installed before
}

}  // namespace

#include "document/ScoreWindowHooks.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RendererStartup.h"

namespace {

TEST(RendererStartup, ConnectsItsHooks) {
  rendertest::UseRenderer();
  StartRenderer();
  EXPECT_EQ(86, CMusicFont::SymbolCount());
  ClearDrawnData();
  // The object is found by the last two arguments, 7 and 40; the 3 before them comes back as its
  // stave.
  updatedrawndata(1, 5, 1, 5, 3, 7, 40);
  EXPECT_EQ(0, findDrawnObject(7, 40));
  EXPECT_EQ(3, drawnObjectStave(0));
  clearDrawnObjects();
  EXPECT_EQ(-1, findDrawnObject(7, 40));
  SetAbsoluteZoomFactor(2.005, false);
  EXPECT_DOUBLE_EQ(2.0, CScoreRenderer::GetAbsoluteZoomFactor());
  CScoreRenderer::m_ZoomFactor = 1.33;
  outputZoomFit = true;
  g_PerformanceMode = true;
  // Checked both set and cleared, so a hook with a constant answer would fail.
  EXPECT_TRUE(zoomToFitOn());
  EXPECT_TRUE(performanceModeOn());
  outputZoomFit = false;
  g_PerformanceMode = false;
  EXPECT_FALSE(zoomToFitOn() || performanceModeOn());
  EXPECT_DOUBLE_EQ(FitToWindowZoomForPage(), GetFitToWindowZoomFactor());
  measureCurrentPage();  // no page: nothing recorded, the pass ends
  EXPECT_FALSE(BlankDraw);
  StopRenderer();
  EXPECT_EQ(0, CMusicFont::SymbolCount());
  // StopRenderer left the symbol table empty, so it is filled again for tests that run later in
  // this process.
  CMusicFont::InitSymbols();
  installScoreWindowHooks(ScoreWindowHooks{});
}

}  // namespace
