// The window layer on real host windows: the caution alert with its surroundings, pseudo ids, the
// scroll bars of the scanned-page and score windows, redraw rectangles and the thread rule, the
// shell's handlers reached by open, close and immediate redraws, window placement and the floating
// tool windows at each dock.
#include <gtest/gtest.h>

#include <thread>

#include "host/controls/Controls.h"
#include "host/dialogs/Dialogs.h"
#include "host/script/ScriptAnswers.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "support/AlertRecorder.h"
#include "platform/Gfx.h"
#include "platform/Sprite.h"
#include "tests/platform/WindowTestSupport.h"

using namespace windowtest;

namespace {

// Exercises the window layer on real host windows of an offscreen screen, with the shell's
// handlers replaced by ones that only write to Log(). A typical test puts a window into one of the
// program's globals, such as scannedWin, makes one call of the layer, then reads back the scroll
// globals, the bars, the pending update region or the log. Those globals and the installed links
// are shared by the whole process, so both ends of a test reset them. Work area coordinates run
// upwards: a page 1000 high spans y -1000 to 0, while window rectangles count down from the top.
class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramResources();
    ResetWindowLayer();
    // Has to follow ResetWindowLayer, which installs empty links and clears the log; in the other
    // order nothing would be recorded.
    InstallRecordingLinks();
  }
  // Runs after a failed ASSERT too, and disposes whatever host::AllWindows() still lists, so tests
  // may leave their windows open.
  void TearDown() override { ResetWindowLayer(); }

  // A window of content 615 x 415 with its two scroll bars, standing for the scanned-page or the
  // score window.
  WindowRef ScrollingWindow(WindowRef* global, ControlRef* bars) {
    // The bars take 15 pixels on each side, which leaves a view of 600 x 400; the expected scroll
    // ranges below are worked out from that view.
    WindowRef window = PlainWindow(40, 60, 615, 415);
    Rect empty{};
    // bars[0] is the vertical bar and bars[1] the horizontal one. Their rectangles may stay empty
    // because the range checks don't depend on where a bar lies; DrawTestPage places them when
    // they have to be seen.
    CreateScrollBarControl(window, &empty, 0, 0, 0, 0, true, nullptr, &bars[0]);
    CreateScrollBarControl(window, &empty, 0, 0, 0, 0, true, nullptr, &bars[1]);
    *global = window;
    return window;
  }
};

TEST_F(WindowLayerTest, CautionAlertRunsWithItsSurroundings) {
  InstallRecordingLinks();
  WindowRef document = nullptr;
  // Made through the FW_ wrapper, not PlainWindow, so that FW_findFrontNonFloatWindow can find it
  // as the window to deactivate and reactivate around the alert.
  ASSERT_EQ(noErr, FW_GetNewCWindow(&document, 128, nullptr, nullptr, false, nullptr));
  FW_ShowWindow(document);
  FW_SelectWindow(document);
  ASSERT_EQ(document, FW_findFrontNonFloatWindow());
  // Only answer 2 comes back as 2; 1 and 3 both come back as 1.
  for (int answer : {1, 2, 3}) {
    // Drops the activations of earlier steps, so that the count of two below covers this round
    // alone.
    Log().clear();
    testenv::AlertRecorder alerts(answer);
    // Starts as a shape other than the arrow, so the check below also fails if the alert callback
    // never runs.
    Qt::CursorShape during = Qt::BlankCursor;
    alerts.OnAlert([&during](const testenv::RecordedAlert&) { during = Shape(); });
    // Puts the program in its busy state first; otherwise an arrow during the alert would prove
    // nothing.
    Hourglass_On();
    int result = Wimp_ReportErrorR(u"Replace the page “Été”?");
    EXPECT_EQ(answer == 2 ? 2 : 1, result) << answer;
    ASSERT_EQ(1u, alerts.Shown().size());
    EXPECT_EQ(130, alerts.Shown()[0].alertId);
    EXPECT_EQ(u"Replace the page “Été”?", alerts.Shown()[0].text);
    EXPECT_EQ(Qt::ArrowCursor, during) << "the arrow is set before the alert shows";
    // One pair for each alert: the document is deactivated before it and activated again after it.
    ASSERT_EQ(2u, Log().size());
    EXPECT_EQ("activate", Log()[0].handler);
    EXPECT_EQ(document, Log()[0].window);
    EXPECT_FALSE(Log()[0].active);
    EXPECT_EQ(document, Log()[1].window);
    EXPECT_TRUE(Log()[1].active);
  }
}

TEST_F(WindowLayerTest, CautionAlertAnsweredByAScriptedRun) {
  InstallRecordingLinks();
  host::InstallAlertPresenter();
  for (int answer : {2, 1}) {
    Log().clear();
    // The answer is queued before the call because the alert takes it while it runs; with the
    // scripted answer no user is needed.
    host::script::QueueAlertAnswer(answer);
    EXPECT_EQ(answer, Wimp_ReportErrorR(u"Überschreiben? ♩")) << answer;
  }
  host::script::ClearAnswers();
  // ResetWindowLayer doesn't touch the presenter or the answer queue, so both are put back here to
  // keep later tests unaffected.
  host::SetAlertPresenter(nullptr);
}

// Small integers stand in window variables for windows that are not open: after a reset outputWin
// is 1 and scannedWin is 2. Calls given such an id must not treat it as a pointer.
TEST_F(WindowLayerTest, PseudoIdsLeaveTheirRectanglesAlone) {
  const Rect untouched = MakeRect(7, 8, 9, 10);
  for (uintptr_t id = 1; id <= 9; ++id) {
    WindowRef pseudo = reinterpret_cast<WindowRef>(id);
    for (auto call : {GetClientRect, GetWindowRect, GetInvalidatedRegion}) {
      // Refilled for each call, so that a write by one function can't hide behind another's.
      Rect r = untouched;
      call(pseudo, &r);
      EXPECT_EQ(Str(untouched), Str(r)) << "id " << id;
    }
    window_state state{};
    // The open bit is set beforehand to show that the call clears it, and bit 0 to show that the
    // other bits survive.
    state.flags = kWindowStateOpen | 1;
    Wimp_GetWindowState(pseudo, &state);
    EXPECT_EQ(1u, state.flags) << "only bit 16 is cleared";
  }
}

TEST_F(WindowLayerTest, ScannedWindowBarsFollowTheExtent) {
  WindowRef window = ScrollingWindow(&scannedWin, scannedWinData);
  Window_SetExtent(scannedWin, 0, -1000, 800, 0);
  EXPECT_EQ(Str(0, 0, 800, 1000), Str(scannedRect));
  // The page less the view: 1000 - 400 = 600 down and 800 - 600 = 200 across.
  EXPECT_EQ(600, scannedVMax);
  EXPECT_EQ(200, scannedHMax);
  ControlRef vertical = scannedWinData[0], horizontal = scannedWinData[1];
  EXPECT_EQ(626, GetControl32BitMaximum(vertical));  // 1000 + 26 - 400
  EXPECT_EQ(200, GetControl32BitMaximum(horizontal));
  EXPECT_EQ(0, GetControl32BitMinimum(vertical));
  // The view size given to each bar is the page's length, 1000 or 800, and not the visible 400 or
  // 600.
  EXPECT_EQ(1000, GetControlViewSize(vertical));
  EXPECT_EQ(800, GetControlViewSize(horizontal));
  EXPECT_TRUE(IsControlActive(vertical));
  EXPECT_TRUE(IsControlActive(horizontal));

  // A page smaller than the view: nothing to scroll, both bars off.
  Window_SetExtent(scannedWin, 0, -300, 500, 0);
  EXPECT_FALSE(IsControlActive(vertical));
  EXPECT_FALSE(IsControlActive(horizontal));
  EXPECT_EQ(0, scannedVMax);
  (void)window;
}

// The score window adds 27 pixels and the height of the strip to the vertical range. With a strip
// of 40 the bar's maximum is 1000 + 67 - 400 = 667; without one it is 627.
TEST_F(WindowLayerTest, ScoreWindowRoomIncludesThePageImageStrip) {
  struct Case {
    int strip;
    int verticalMax;
  };
  for (Case c : {Case{0, 1000 + 27 - 400}, Case{40, 1000 + 67 - 400}}) {
    // Static because the link is a lambda without captures, which can't read an ordinary local
    // variable.
    static int strip;
    strip = c.strip;
    InstallRendererWindowLinks({[] { return strip; }});
    ScrollingWindow(&outputWin, outputWinData);
    // Far beyond the range, so the extent call has to pull it back: to 627 without a strip, to 667
    // with one of 40.
    outputVScroll = 5000;
    Window_SetExtent(outputWin, 0, -1000, 800, 0);
    EXPECT_EQ(c.verticalMax, GetControl32BitMaximum(outputWinData[0])) << "strip " << c.strip;
    // The offset is limited to the largest offset plus the extra room.
    EXPECT_EQ(600 + c.strip + 27, outputVScroll);
    EXPECT_EQ(outputVScroll, GetControl32BitValue(outputWinData[0]));
    // Each round needs a new window, and the global goes back to the closed value 1 so that it
    // doesn't keep pointing at a disposed one.
    DisposeWindow(outputWin);
    outputWin = reinterpret_cast<WindowRef>(1);
  }
}

// The new extent allows 500 - 400 + 26 = 126 down and 700 - 600 = 100 across. The offsets drop
// from 500 and 150 to these, so the picture moves down by 374 and right by 50.
TEST_F(WindowLayerTest, ShrinkingTheExtentScrollsTheContentAndInvalidatesWhatItUncovers) {
  WindowRef window = ScrollingWindow(&scannedWin, scannedWinData);
  SetPort(GetWindowPort(window));
  RGBColor black{0, 0, 0};
  // A single black pixel serves as the marker that shows how far the content was moved.
  SetCPixel(50, 10, &black);
  scannedVScroll = 500;
  scannedHScroll = 150;
  // A newly shown window may already wait for a redraw, which would mask the strips that the
  // scroll uncovers.
  ClearUpdates(window);

  Window_SetExtent(scannedWin, 0, -500, 700, 0);
  EXPECT_EQ(126, scannedVScroll);  // 100 + 26
  EXPECT_EQ(100, scannedHScroll);
  RGBColor c;
  // GetCPixel reads from the current port, so the port is chosen again rather than relying on the
  // extent call to keep it.
  SetPort(GetWindowPort(window));
  GetCPixel(50 + 50, 10 + 374, &c);
  EXPECT_EQ(0, c.red | c.green | c.blue) << "the marker moved with the content";
  GetCPixel(50, 10, &c);
  EXPECT_NE(0, c.red) << "its old place was uncovered";
  // The uncovered strips (top 374 rows, left 50 columns) wait for a redraw.
  EXPECT_EQ(Str(0, 0, 600, 400), Str(UpdateBounds(window)));
}

// Each window is converted by its own rule. The scanned and score windows subtract both offsets
// and add one pixel across: for the scanned one, 100 - 10 + 1 = 91 and 50 - 20 = 30. The output
// image uses only the score window's horizontal offset, 100 - 30 + 1 = 71, the pages pane only the
// extra pixel, and other windows neither.
TEST_F(WindowLayerTest, ForcedRedrawsInvalidateTheConvertedRectangle) {
  ScrollingWindow(&scannedWin, scannedWinData);
  ScrollingWindow(&outputWin, outputWinData);
  outimageWin = PlainWindow(60, 80, 500, 300);
  viewpagesPane = PlainWindow(80, 100, 400, 300);
  WindowRef other = PlainWindow(100, 120, 500, 300);
  scannedHScroll = 10;
  scannedVScroll = 20;
  outputHScroll = 30;
  outputVScroll = 40;
  struct Case {
    WindowRef window;
    const char* name;
    std::string expected;
  };
  // Work area x 100..300, y -200..-50: window rectangle left 100, top 50, right 300, bottom 200.
  const Case cases[] = {
      {scannedWin, "scanned", Str(91, 30, 291, 180)},  {outputWin, "output", Str(71, 10, 271, 160)},
      {outimageWin, "output image", Str(71, 50, 271, 200)}, {viewpagesPane, "view pages", Str(101, 50, 301, 200)},
      {other, "other", Str(100, 50, 300, 200)},
  };
  for (const Case& c : cases) {
    ClearUpdates(c.window);
    window_redrawblock block{};
    block.window = c.window;
    // The order is x0, y0, x1, y1. Since y is negated, y1 = -50 gives the top, 50, and y0 = -200
    // the bottom, 200.
    block.rect = {100, -200, 300, -50};
    Wimp_ForceRedraw(&block);
    EXPECT_EQ(c.expected, Str(UpdateBounds(c.window))) << c.name;
  }

  // Window_ForceRedraw: the scanned window as above, the score window whole.
  ClearUpdates(scannedWin);
  Window_ForceRedraw(scannedWin, 100, -200, 300, -50);
  EXPECT_EQ(Str(91, 30, 291, 180), Str(UpdateBounds(scannedWin)));
  ClearUpdates(outputWin);
  Window_ForceRedraw(outputWin, 100, -200, 300, -50);
  // The score window ignores the rectangle it is given and invalidates its full content, the
  // scroll bar area included.
  EXPECT_EQ(Str(0, 0, 615, 415), Str(UpdateBounds(outputWin)));
}

// All four redraw calls must return without touching the window when another thread makes them: no
// update region grows and no handler is reached.
TEST_F(WindowLayerTest, RedrawRequestsOffTheMainThreadChangeNothing) {
  WindowRef window = ScrollingWindow(&scannedWin, scannedWinData);
  ClearUpdates(window);
  std::thread reader([window] {
    window_redrawblock block{};
    block.window = window;
    block.rect = {0, -100, 100, 0};
    Wimp_ForceRedraw(&block);
    Window_ForceRedraw(window, 0, -100, 100, 0);
    Window_ForceWholeRedraw(window);
    Window_ForceWholeImmediateRedraw(window);
  });
  // Joined before the checks, so that the calls have finished and nothing else is using the
  // window.
  reader.join();
  EXPECT_EQ(Str(Rect{}), Str(UpdateBounds(window)));
  EXPECT_TRUE(Log().empty());
}

// For the scanned window the block's rectangle starts at x 1, not 0, and ends at 616, while
// paint_rect keeps the true 0 to 615. The vertical offset 34 is handed out as -34, to match the
// upward y axis.
TEST_F(WindowLayerTest, RedrawBlocksCarryTheOnePixelShiftAndTheOffsets) {
  ScrollingWindow(&scannedWin, scannedWinData);
  WindowRef other = PlainWindow(100, 120, 300, 200);
  scannedHScroll = 12;
  scannedVScroll = 34;
  window_redrawblock block{};
  block.window = scannedWin;
  int more = 0;
  Wimp_UpdateWindow(&block, &more);
  EXPECT_EQ(1, more);
  EXPECT_EQ(GetWindowPort(scannedWin), GlobalDC);
  EXPECT_EQ(Str(0, 0, 615, 415), Str(paint_rect));
  EXPECT_EQ(1, block.rect.x0);
  EXPECT_EQ(-415, block.rect.y0);
  EXPECT_EQ(616, block.rect.x1);
  EXPECT_EQ(12, block.scrollx);
  EXPECT_EQ(-34, block.scrolly);
  // The update consists of one rectangle, so the first request for another ends a caller's redraw
  // loop.
  Wimp_GetRectangle(&block, &more);
  EXPECT_EQ(0, more);

  window_state state{};
  Wimp_GetWindowState(other, &state);
  // The state of an ordinary window carries no one-pixel shift: 0 to 300 for a width of 300.
  EXPECT_EQ(0, state.visible.x0);
  EXPECT_EQ(300, state.visible.x1);
  EXPECT_TRUE(state.flags & kWindowStateOpen);
  HideWindow(other);
  Wimp_GetWindowState(other, &state);
  EXPECT_FALSE(state.flags & kWindowStateOpen);

  Window_SetExtent(scannedWin, 0, -900, 700, 0);
  window_info info{};
  Window_GetInfo(scannedWin, &info);
  EXPECT_EQ(-900, info.extent.y0);
  EXPECT_EQ(700, info.extent.x1);
}

TEST_F(WindowLayerTest, OpenCloseAndImmediateRedrawsReachTheShell) {
  // Static so that the link below, a lambda without captures, can set it.
  static WindowRef made = nullptr;
  // The first link makes the scanned window. After the reset scannedWin is the closed id 2, so
  // opening it has to go through this link, and the open block must end up holding the real
  // window.
  InstallShellWindowLinks({[] {
                             made = PlainWindow(50, 50, 400, 300);
                             scannedWin = made;
                           },
                           nullptr, nullptr, nullptr, nullptr});
  window_openblock open{scannedWin};
  Wimp_OpenWindow(&open);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(made, open.window);
  EXPECT_EQ(made, scannedWin);

  outputWin = PlainWindow(60, 60, 400, 300);
  mainWin = PlainWindow(0, 30, 800, 27);
  outputBar = PlainWindow(0, 60, 800, 26);
  viewpagesPane = PlainWindow(0, 90, 200, 500);
  WindowRef other = PlainWindow(300, 300, 100, 100);
  Log().clear();
  // The recording handlers don't dispose anything, so both windows still exist for the redraws
  // that follow.
  Wimp_CloseWindow(scannedWin);
  Wimp_CloseWindow(outputWin);
  // Six windows are redrawn but only five entries result: the plain window has no handler of the
  // shell. Together with the two closes that makes seven.
  for (WindowRef w : {outputWin, scannedWin, viewpagesPane, mainWin, outputBar, other})
    Window_ForceWholeImmediateRedraw(w);
  struct Expect {
    const char* handler;
    EventKind kind;
    WindowRef window;
  };
  const Expect expected[] = {{"scanned", kEventWindowClose, scannedWin}, {"output", kEventWindowClose, outputWin},
                             {"output", kEventWindowUpdate, outputWin},  {"scanned", kEventWindowUpdate, scannedWin},
                             {"viewpages", kEventWindowUpdate, viewpagesPane}, {"toolbar", kEventWindowUpdate, mainWin},
                             {"toolbar", kEventWindowUpdate, outputBar}};
  ASSERT_EQ(std::size(expected), Log().size());
  for (size_t i = 0; i < Log().size(); ++i) {
    EXPECT_EQ(expected[i].handler, Log()[i].handler) << i;
    EXPECT_EQ(expected[i].kind, Log()[i].kind) << i;
    EXPECT_EQ(expected[i].window, Log()[i].window) << i;
  }
}

TEST_F(WindowLayerTest, OpeningAnyOtherWindowShowsSelectsAndInvalidatesIt) {
  WindowRef behind = nullptr, tool = nullptr;
  ASSERT_EQ(noErr, FW_GetNewCWindow(&tool, 128, nullptr, nullptr, false, nullptr));
  ASSERT_EQ(noErr, FW_GetNewCWindow(&behind, 135, nullptr, nullptr, false, nullptr));
  FW_ShowWindow(behind);
  // Puts the other window in front, so that the later check proves that opening moved the tool
  // window forward.
  FW_SelectWindow(behind);
  ASSERT_FALSE(IsWindowVisible(tool));
  Window_Show(tool);
  EXPECT_TRUE(IsWindowVisible(tool));
  EXPECT_EQ(tool, FrontNonFloatingWindow());
  Rect port{};
  GetWindowPortBounds(tool, &port);
  EXPECT_EQ(Str(port), Str(UpdateBounds(tool)));
  // Pseudo ids and null open nothing.
  for (uintptr_t id : {0u, 3u, 9u}) {
    window_openblock block{reinterpret_cast<WindowRef>(id)};
    Wimp_OpenWindow(&block);
    EXPECT_EQ(reinterpret_cast<WindowRef>(id), block.window);
  }
  // An ordinary window is hidden rather than disposed, so the pointer may still be asked for its
  // visibility.
  Wimp_CloseWindow(tool);
  EXPECT_FALSE(IsWindowVisible(tool));
}

TEST_F(WindowLayerTest, LocalPointsBecomeGlobalThroughTheCurrentPort) {
  WindowRef window = PlainWindow(200, 150, 300, 200);
  // Makes the window's port current, which the conversion depends on: 200 + 10 = 210 and 150 + 20
  // = 170.
  GetDC(window);
  POINT p{10, 20};
  LocalToGlobal2(&p);
  EXPECT_EQ(210, p.x);
  EXPECT_EQ(170, p.y);
  EXPECT_EQ(GetWindowPort(window), GetDC(window));
  EXPECT_EQ(nullptr, GetDC(reinterpret_cast<WindowRef>(5)));
}

TEST_F(WindowLayerTest, SetWindowPosFlagsChooseMoveSizeOrderAndSelection) {
  WindowRef window = PlainWindow(100, 100, 300, 200);
  WindowRef front = PlainWindow(150, 150, 100, 100);
  struct Case {
    int flags;
    int z;
    std::string content;
    WindowRef frontAfter;
  };
  // 13: size only; 10: move and z-order (here: to the back), no size, no selection; 12: move and
  // size; 9: size and select.
  const Case cases[] = {{13, 1, Str(100, 100, 450, 350), front}, {10, 5, Str(20, 40, 370, 290), front},
                        {12, 1, Str(30, 50, 130, 130), front},  {9, 1, Str(30, 50, 380, 300), window}};
  // The cases build on one another, so their order matters. Flag 13 ignores the position 20, 40
  // and resizes to 350 x 250; 10 then moves that size to 20, 40; 12 sets 30, 50 with 100 x 80; 9
  // keeps that place and resizes again.
  for (const Case& c : cases) {
    SetWindowPos(window, c.z, c.flags == 12 ? 30 : 20, c.flags == 12 ? 50 : 40, c.flags == 12 ? 100 : 350,
                 c.flags == 12 ? 80 : 250, c.flags);
    EXPECT_EQ(c.content, Str(Bounds(window))) << "flags " << c.flags;
    EXPECT_EQ(c.frontAfter, host::AllWindows().front()) << "flags " << c.flags;
  }
}

TEST_F(WindowLayerTest, SendInFrontPutsAWindowDirectlyBeforeAnother) {
  WindowRef c = PlainWindow(10, 40, 100, 100);
  WindowRef b = PlainWindow(20, 40, 100, 100);
  WindowRef a = PlainWindow(30, 40, 100, 100);  // order: a, b, c
  SendInFront(a, c);
  EXPECT_EQ((std::vector<WindowRef>{b, a, c}), host::AllWindows());
  SendInFront(c, b);
  EXPECT_EQ((std::vector<WindowRef>{c, b, a}), host::AllWindows());
}

TEST_F(WindowLayerTest, ClientAreaOfTheScreenLeavesOutTheToolbarAndThePagesPane) {
  Rect available{};
  GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
  Rect r{};
  GetClientRect(nullptr, &r);
  EXPECT_EQ(Str(available), Str(r));
  mainWin = PlainWindow(0, available.top, 800, 27);
  viewpagesPane = PlainWindow(0, available.top + 27, 180, 400);
  ViewToolbar = 1;
  GetClientRect(nullptr, &r);
  // The pane is 180 wide but takes only 179 from the left, so the area overlaps its last pixel
  // column; the toolbar takes its full 27 from the top.
  EXPECT_EQ(Str(available.left + 179, available.top + 27, available.right, available.bottom), Str(r));
  // With a null window this call gives the screen below the menu bar and toolbar, and unlike
  // GetClientRect it doesn't leave out the pane.
  GetInvalidatedRegion(nullptr, &r);
  EXPECT_EQ(Str(0, GetMBarHeight() + 27, kScreenWidth, kScreenHeight), Str(r));
}

// ---- floating tool windows ----

class FloatingToolWindowTest : public WindowLayerTest {
 protected:
  void SetUp() override {
    WindowLayerTest::SetUp();
    // Comes after the base SetUp, whose reset would remove these links again. They make the tool
    // windows, which CreateFloatingToolWindow then places.
    InstallShellWindowLinks({nullptr, nullptr, [] { FW_GetNewCWindow(&paletteWin, 132, nullptr, nullptr, true, nullptr); },
                             [] { FW_GetNewCWindow(&detailWin, 130, nullptr, nullptr, true, nullptr); },
                             [] { FW_GetNewCWindow(&rhythmerrorWin, 136, nullptr, nullptr, true, nullptr); }});
    Screen_CacheModeInfo();
  }
};

// An offset counts from the docked position, and the clamped value is written back to the caller's
// structure. At dock 1 the window would start at 1280 - 112 - 6 = 1162, so -3000 is cut to -1162
// and x becomes 0. At dock 2 the base is 1024 - 200 - 6 = 818; the offset 500 is cut to -1, which
// gives 817.
TEST_F(FloatingToolWindowTest, EachDockPlacesTheWindowAndKeepsTheClampedOffsets) {
  ASSERT_EQ(kScreenWidth, screen_size.x);
  const int bar = GetMBarHeight();
  struct Case {
    const char* kind;
    uint8_t dock;
    int xoffset, yoffset, width, height;
    int x, y, keptX, keptY;
  };
  const Case cases[] = {
      // Free: an x offset past the right edge leaves the window one pixel inside it.
      {"QnzKeypad", 0, 5000, 10, 112, 189, 1280 - 112 - 1, bar + 25 + 10, 1280 - 112 - 1, 10},
      // Right edge: the offset may not take the window past the left edge; the y offset not
      // above the screen.
      {"QnzKeypad", 1, -3000, -500, 112, 189, 0, 0, 112 - 1280 + 6, -(bar + 25)},
      // Bottom edge, the detail window (no gap under the menu bar).
      {"Detail", 2, 40, 500, 220, 200, 40, 1024 - 1 - 200 - 6, 40, -1},
      // Bottom-right corner.
      {"RhythmError", 3, 0, 0, 220, 100, 1280 - 1 - 220 - 6, 1024 - 1 - 100 - 6, -1, -1},
  };
  for (const Case& c : cases) {
    FloatingToolWindow ftw{nullptr, c.xoffset, c.yoffset, c.width, c.height, c.dock};
    WindowRef window = CreateFloatingToolWindow(&ftw, c.kind, u"Tool");
    ASSERT_NE(nullptr, window) << c.kind;
    EXPECT_EQ(window, ftw.window);
    EXPECT_EQ(Str(c.x, c.y, c.x + c.width, c.y + c.height), Str(Bounds(window))) << c.kind << " dock " << int(c.dock);
    EXPECT_EQ(c.keptX, ftw.xoffset) << c.kind << " dock " << int(c.dock);
    EXPECT_EQ(c.keptY, ftw.yoffset) << c.kind << " dock " << int(c.dock);
    EXPECT_EQ("Tool", host::WindowTitleUtf8(window));
  }
}

// The kind "Palette" yields no window at all. With a known kind, dock 7 still yields the window,
// but the offsets stay as they were.
TEST_F(FloatingToolWindowTest, AnUnknownDockOrKindDoesNothing) {
  FloatingToolWindow ftw{nullptr, 10, 20, 100, 100, 7};
  EXPECT_EQ(nullptr, CreateFloatingToolWindow(&ftw, "Palette", u"x"));
  WindowRef window = CreateFloatingToolWindow(&ftw, "Detail", u"x");
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(10, ftw.xoffset);
  EXPECT_EQ(20, ftw.yoffset);
}

TEST_F(WindowLayerTest, BoundsChangesStayBelowTheToolbarAndAboveTheScreenBottom) {
  WindowRef window = PlainWindow(100, 200, 300, 200);
  Rect available{};
  GetAvailableWindowPositioningBounds(GetMainDevice(), &available);
  Rect barBounds = MakeRect(0, GetMBarHeight(), kScreenWidth, GetMBarHeight() + 27);
  // The toolbar has to exist and ViewToolbar be set for the upper limit to lie below it, at the
  // menu bar height plus 27.
  FW_NewCWindow(&mainWin, &barBounds, nullptr, true, 0, nullptr, false, 0, nullptr, false, nullptr);
  ASSERT_NE(nullptr, mainWin);
  ViewToolbar = 1;
  struct Case {
    UInt32 change;
    Rect proposed;
    std::string expected;
  };
  const int below = GetMBarHeight() + 27;
  // A pure move keeps the height of 200 and shifts the whole rectangle down. When the size changes
  // as well, only the top is moved and the bottom stays at 205. A size change that is too tall
  // loses its excess at the bottom, and one that fits is left alone.
  const Case cases[] = {
      {kWindowBoundsChangeOriginChanged, MakeRect(100, 5, 400, 205), Str(100, below, 400, below + 200)},
      {kWindowBoundsChangeOriginChanged | kWindowBoundsChangeSizeChanged, MakeRect(100, 5, 400, 205),
       Str(100, below, 400, 205)},
      {kWindowBoundsChangeSizeChanged, MakeRect(100, 200, 400, 2000), Str(100, 200, 400, available.bottom)},
      {kWindowBoundsChangeSizeChanged, MakeRect(100, 200, 400, 300), Str(100, 200, 400, 300)},
  };
  for (const Case& c : cases) {
    EventRef event = nullptr;
    ASSERT_EQ(noErr, CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanging, 0, 0, &event));
    SetEventParameter(event, kEventParamAttributes, typeUInt32, sizeof c.change, &c.change);
    SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof c.proposed, &c.proposed);
    // The handler edits the proposed bounds inside the event, so the result is read from the event
    // and not from the window.
    CheckWindowSizeAndPosition(event, window);
    Rect result{};
    GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof result, nullptr, &result);
    EXPECT_EQ(c.expected, Str(result)) << Str(c.proposed);
    ReleaseEvent(event);
  }
}

TEST_F(WindowLayerTest, SmallCallsAnswerAsTheOldSystemDid) {
  int a = 0, b = 0, c = 0;
  Wimp_SlotSize(&a, &b, &c);
  EXPECT_EQ(0x40000000, a);
  EXPECT_EQ(0x40000000, c);
  // Filled with values that can't pass for the answer, so the null window and icon -1 must come
  // from the call.
  caret_block caret{reinterpret_cast<WindowRef>(77), 5, 1, 2, 3, 4};
  Wimp_GetCaretPosition(&caret);
  EXPECT_EQ(nullptr, caret.window);
  EXPECT_EQ(-1, caret.icon);
  EXPECT_GE(ProcessorsOnSystem(), 1);
  EXPECT_EQ(0, MBRAMOnSystem());
  POINT p{12, 34};
  Point q = POINTtoPoint(p);
  EXPECT_EQ(12, q.h);
  EXPECT_EQ(34, q.v);
  // The pointer's y is negated for the work area: v 20 is reported as -20.
  UpdateCursorPos(Point{20, 10});  // v, h
  mouse_block mouse{};
  Wimp_GetPointerInfo(&mouse);
  EXPECT_EQ(10, mouse.x);
  EXPECT_EQ(-20, mouse.y);
  WindowRef window = PlainWindow(200, 300, 100, 100);
  // The point h 250, v 350 lies inside the window's 200 to 300 by 300 to 400, so that window is
  // returned and remembered for GetGCursorPos.
  EXPECT_EQ(window, UpdateGCursorPos(Point{int16_t(350), int16_t(250)}));
  POINT g{};
  EXPECT_EQ(window, GetGCursorPos(&g));
  EXPECT_EQ(250, g.x);
}

// Draws a page of five-line staves through the window layer's redraw, scrolled by the window's
// offsets, and lays the scroll bars along the right and bottom edges.
void DrawTestPage(WindowRef window, ControlRef* bars, int topGap) {
  Rect port{};
  GetWindowPortBounds(window, &port);
  // Each bar reaches one pixel beyond the window's edges, so its outer frame falls outside the
  // visible content.
  Rect vertical = MakeRect(port.right - kScrollBarWidth, -1, port.right + 1, port.bottom - kScrollBarWidth + 1);
  Rect horizontal = MakeRect(-1, port.bottom - kScrollBarWidth, port.right - kScrollBarWidth + 1, port.bottom + 1);
  SetControlBounds(bars[0], &vertical);
  SetControlBounds(bars[1], &horizontal);
  window_redrawblock block{};
  block.window = window;
  int more = 0;
  // Must come before the drawing: it makes the window's port the drawing target and fills in the
  // offsets used below.
  Wimp_UpdateWindow(&block, &more);
  Wimp_SetColour(0);
  // The arguments are left, lower edge, width and height; a fill from -415 with height 415 reaches
  // exactly up to y 0.
  GFX_RectangleFill(0, -port.bottom, port.right, port.bottom, 0);
  if (topGap > 0) {
    Wimp_SetColour(2);
    GFX_RectangleFill(0, -topGap, port.right, topGap, 0);
  }
  Wimp_SetColour(7);
  for (int stave = 0; stave < 8; ++stave)
    for (int line = 0; line < 5; ++line) {
      // scrolly is negative, so subtracting it moves the page up. With an offset of 200 and no
      // gap, the first line of stave 2 lies at -(40 + 180) + 200 = -20, that is 20 pixels below
      // the top.
      int y = -(topGap + 40 + stave * 90 + line * 8) - block.scrolly;
      GFX_Move(30 - block.scrollx, y);
      GFX_Draw(1000 - block.scrollx, y, 1);
    }
  for (int bar = 0; bar <= 4; ++bar)
    for (int stave = 0; stave < 8; ++stave) {
      int x = 30 + bar * 242 - block.scrollx;
      int y = -(topGap + 40 + stave * 90) - block.scrolly;
      GFX_Move(x, y);
      // 32 is the height of a stave, four gaps of 8.
      GFX_Draw(x, y - 32, 1);
    }
  // Drawn last, because the page's fill and stave lines run across the whole width and would cover
  // the bars.
  Draw1Control(bars[0]);
  Draw1Control(bars[1]);
}

TEST_F(WindowLayerTest, PicturesOfTheScannedPageAndScoreWindows) {
  static int strip = 60;
  InstallRendererWindowLinks({[] { return strip; }});
  struct Case {
    WindowRef* global;
    ControlRef* bars;
    int32_t* hScroll;
    int32_t* vScroll;
    int topGap;
    const char* file;
  };
  const Case cases[] = {{&scannedWin, scannedWinData, &scannedHScroll, &scannedVScroll, 0, "scanned-page-window.png"},
                        {&outputWin, outputWinData, &outputHScroll, &outputVScroll, strip, "score-window.png"}};
  for (const Case& c : cases) {
    WindowRef window = ScrollingWindow(c.global, c.bars);
    *c.hScroll = 120;
    *c.vScroll = 200;
    // The offsets are stored first because this call copies them to the bars. A page of 1040 x 800
    // allows at least 440 across and 400 down, so 120 and 200 pass unclamped.
    Window_SetExtent(window, 0, -800, 1040, 0);
    EXPECT_EQ(120, GetControl32BitValue(c.bars[1])) << c.file;
    EXPECT_EQ(200, GetControl32BitValue(c.bars[0])) << c.file;
    DrawTestPage(window, c.bars, c.topGap);
    std::filesystem::path picture = PictureFolder() / c.file;
    // The pictures are for looking at; the test only checks that each one was saved and isn't
    // empty.
    EXPECT_TRUE(host::SaveWindowWithControls(window, picture.string())) << c.file;
    EXPECT_GT(std::filesystem::file_size(picture), 0u);
  }
}

}  // namespace
