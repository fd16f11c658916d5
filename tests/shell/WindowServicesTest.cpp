// The window services of the shell: scrolling with page turning and the held-part repeat, key
// codes, drag detection, zoom changes, the floating tool windows' docks, the click router and the
// window and dialog tests.
#include <gtest/gtest.h>

#include <vector>

#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"
#include "document/Neighbours.h"
#include "pages/PageFolders.h"
#include "platform/Sprite.h"
#include "platform/Time.h"
#include "shell/Preferences.h"
#include "platform/WindowTestSupport.h"
#include "reading/ReadingState.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "shell/DragZoom.h"
#include "shell/PageStoreCalls.h"
#include "shell/Scrolling.h"
#include "shell/Shell.h"
#include "shell/WindowTable.h"

namespace {

// Fake time that moves only when a test moves it, so repeat and drag delays can be checked to the
// exact centisecond. One centisecond is 10000 of these units.
uint64_t g_now = 0;  // microseconds
uint64_t FakeClock() { return g_now; }
void AdvanceCentiseconds(int cs) { g_now += uint64_t(cs) * 10000; }

// The shell keeps its state in globals, so the fixture puts the ones its tests touch back to a
// known start. A test that changes a global not listed in SetUp has to restore it itself, as the
// zoom and reading tests do.
class WindowServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    g_now = 1'000'000'000;
    Time_SetMicrosecondSource(FakeClock);
    // Keys 55, 56, 58 and 59 are Command, Shift, Option and Control. One left down by an earlier
    // test would change translated key codes and the button value reported for a drag.
    for (int key : {55, 56, 58, 59}) host::NoteKeyDown(key, false);
    host::NoteMouseButtons(0);
    ScrollButton = 0;
    ScrollWin = nullptr;
    ScrollControl = nullptr;
    ScrollPart = 0;
    nEvents = 0;
    DragTesting = Dragging = 0;
    DraggedWindow = nullptr;
    DragUpdateFunc = DragEndFunc = nullptr;
    NumPages = 0;
    CurrentPage = 0;
    // A non-zero count keeps ordinary clicks and draws off the path for a page without objects;
    // the preview test sets it to 0 for itself.
    openScan.nObjectRects = 1;
    openScan.scoreStaves = 0;  // no score left by an earlier test: the page turn draws nothing
    imageexists = false;
    g_IgnoreNextToolbarMovements = 0;
  }
  void TearDown() override {
    for (int key : {55, 56, 58, 59}) host::NoteKeyDown(key, false);
    host::NoteMouseButtons(0);
    nEvents = 0;
    ScrollButton = 0;
    NumPages = CurrentPage = 0;
    Time_SetMicrosecondSource(nullptr);
    windowtest::ResetWindowLayer();
  }

  // A score window with its two scroll bars: vertical first, then horizontal.
  void MakeScoreWindow() {
    // Slot 0 of outputWinData is the bar that the tests pair with outputVScroll, although slot 1
    // is created first. ASSERT_EQ may only be used in a function returning void, so this helper
    // has to stay void.
    outputWin = windowtest::PlainWindow(100, 100, 600, 500);
    Rect empty{};
    ASSERT_EQ(noErr, CreateScrollBarControl(outputWin, &empty, 0, 0, 30000, 0, true, nullptr, &outputWinData[1]));
    ASSERT_EQ(noErr, CreateScrollBarControl(outputWin, &empty, 0, 0, 30000, 0, true, nullptr, &outputWinData[0]));
  }

  // The furthest outputVScroll can go. It is worked out on each call because the tests change
  // outputVMax after the window is made.
  static int32_t VerticalLargest() { return outputVMax + CScoreRenderer::GetScanWinHeight() + 27; }
};

// ---- key codes ---------------------------------------------------------------------------------

TEST_F(WindowServicesTest, KeyCodesFoldInTheHeldModifiers) {
  // The packed argument holds the key number above the low byte and the character in it: key 26
  // with '7' is 26 * 256 + 55 = 6711. The same key appears with different modifiers to show that
  // they select the result.
  struct Case {
    int key;
    int character;
    std::vector<int> held;
    int expected;
  } cases[] = {
      {26, '7', {55, 56}, 267},  // digit 7 with Command and Shift
      {26, '7', {}, 55},
      {0, 'a', {59}, 1},         // Control-A
      {0, 'a', {}, 65},          // letters come upper case
      {36, 13, {55}, 29},        // Command-Return
      {76, 3, {}, 13},           // Enter
      {122, 16, {56, 59}, 433},  // F1 with Shift and Control
      {115, 1, {59}, 62},        // Control-Home
      {24, '=', {56}, 144},
      {24, '=', {55, 56}, 143},
      {49, ' ', {55, 56}, 80},   // Command-Shift-Space
      {117, 127, {55}, 143},     // Command-forward Delete
      {116, 11, {}, 415},        // Page Up
      {111, 16, {59}, 492},      // F12 with Control
      {7, 'x', {}, 88},          // not in the table: the character code
  };
  for (const Case& c : cases) {
    // Modifiers go down before the translation and come up right after it, so that one row's keys
    // don't leak into the next.
    for (int key : c.held) host::NoteKeyDown(key, true);
    EXPECT_EQ(TranslateKeycode(c.key * 256 + c.character), c.expected) << "key " << c.key;
    for (int key : c.held) host::NoteKeyDown(key, false);
  }
}

// ---- scrolling ---------------------------------------------------------------------------------

TEST_F(WindowServicesTest, UnknownWindowsControlsAndPartsAreRefused) {
  MakeScoreWindow();
  EXPECT_FALSE(HandleScroll(nullptr, outputWinData[0], kPartArrowDown));
  EXPECT_FALSE(HandleScroll(outputWin, nullptr, kPartArrowDown));
  EXPECT_FALSE(HandleScroll(outputWin, outputWinData[0], 0));
  EXPECT_FALSE(HandleScroll(outputWin, scannedWinData[0], kPartArrowDown));
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], 25));  // other parts: handled, nothing moves
  EXPECT_EQ(outputVScroll, 0);
  // Part 25 counts as handled, yet it must not arm the held-part repeat.
  EXPECT_EQ(ScrollButton, 0);
}

TEST_F(WindowServicesTest, PageDownAtTheBottomOfAPageShowsTheNextFromItsTop) {
  MakeScoreWindow();
  NumPages = 2;
  CurrentPage = 1;
  outputVMax = 400;
  // Both the scroll variable and the control start at the limit, so the next page down has no room
  // left on page 1 and has to turn the page.
  outputVScroll = VerticalLargest();
  SetControl32BitValue(outputWinData[0], outputVScroll);
  std::vector<int> shownMessages;
  HookGuard guard;
  // The hook lambda captures nothing, so it reaches the local vector through a static pointer. The
  // pointer outlives the vector and is therefore set again on each run.
  static std::vector<int>* seen;
  seen = &shownMessages;
  guard.set(Viewpages_ShowMessagesForPage, [](int page) { seen->push_back(page); });

  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartPageDown));
  EXPECT_EQ(CurrentPage, 2);
  // The variable and the control must both return to 0; if just one did, the bar would disagree
  // with the page drawn.
  EXPECT_EQ(outputVScroll, 0);
  EXPECT_EQ(GetControl32BitValue(outputWinData[0]), 0);
  EXPECT_EQ(shownMessages, std::vector<int>{2});
  EXPECT_TRUE(redobarlinex);

  // At the bottom of the last page nothing moves and no page turns.
  ScrollButton = 0;
  outputVScroll = VerticalLargest();
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartPageDown));
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(outputVScroll, VerticalLargest());

  // Page up at the top of page 2 shows page 1 scrolled to its bottom.
  ScrollButton = 0;
  outputVScroll = 0;
  SetControl32BitValue(outputWinData[0], 0);
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartPageUp));
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(outputVScroll, VerticalLargest());
  // The refused page down on the last page added no entry, so messages are shown only for real
  // page turns.
  EXPECT_EQ(shownMessages, (std::vector<int>{2, 1}));
}

TEST_F(WindowServicesTest, PageStepsKeepTheMarginAndStayInRange) {
  MakeScoreWindow();
  // With a single page there is nothing to turn to, so these steps test plain scrolling alone.
  NumPages = CurrentPage = 1;
  outputVMax = 5000;
  Rect client{};
  GetClientRect(outputWin, &client);
  const int32_t margin = CScoreRenderer::GetScanWinHeight() + 27;
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartPageDown));
  // A page step is the client height less the margin, which leaves a strip of the old view
  // visible. With a client bottom of 460 and a margin of 60 the step would be 400, and the arrow
  // up below would then give 384.
  EXPECT_EQ(outputVScroll, client.bottom - margin);
  // An arrow or page press can leave the repeat armed; clearing ScrollButton makes the next call
  // count as a fresh press.
  ScrollButton = 0;
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartArrowUp));
  EXPECT_EQ(outputVScroll, client.bottom - margin - 16);
  ScrollButton = 0;
  // A full page step up from 10 would end below zero, so the result shows the clamp and not the
  // step.
  outputVScroll = 10;
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartPageUp));  // clamped at the top
  EXPECT_EQ(outputVScroll, 0);
}

TEST_F(WindowServicesTest, HeldArrowRepeatsFromThirtyTwoCentiseconds) {
  MakeScoreWindow();
  NumPages = CurrentPage = 1;
  outputVMax = 5000;
  // The repeat lasts only while a button is down, so the button is pressed before the scroll that
  // arms it.
  host::NoteMouseButtons(1);
  ASSERT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartArrowDown));
  EXPECT_EQ(outputVScroll, 16);
  EXPECT_EQ(ScrollButton, 1);
  EXPECT_EQ(nEvents, 1);  // the null-event claim

  // The handler gets its window from the second word of the event block; the other words stay
  // zero.
  int32_t block[64] = {};
  block[1] = WindowWord(outputWin);
  // Added up from the press, the steps fall at 30, 31, 32, 35, 36 and 40 centiseconds. The first
  // repeat comes at 32 and later ones 4 apart, so 31 and 35 are each one too early.
  struct Step {
    int advance;  // centiseconds since the previous step
    bool repeats;
  } steps[] = {{30, false}, {1, false}, {1, true}, {3, false}, {1, true}, {4, true}};
  // The press itself has already moved one arrow step of 16; the three repeats bring the total to
  // 64.
  int32_t expected = 16;
  for (const Step& s : steps) {
    AdvanceCentiseconds(s.advance);
    EXPECT_EQ(ScrollingHandler(block, nullptr), s.repeats);
    if (s.repeats) expected += 16;
    EXPECT_EQ(outputVScroll, expected);
  }

  // Letting go ends the repeat and releases the claim.
  host::NoteMouseButtons(0);
  // Ten centiseconds is more than the repeat interval of 4, so it is the released button, not the
  // time, that stops the scrolling.
  AdvanceCentiseconds(10);
  EXPECT_FALSE(ScrollingHandler(block, nullptr));
  EXPECT_EQ(ScrollButton, 0);
  EXPECT_EQ(nEvents, 0);
  EXPECT_EQ(outputVScroll, expected);
}

TEST_F(WindowServicesTest, ThumbNeverArmsTheRepeatButAnArrowAtItsLimitDoes) {
  MakeScoreWindow();
  NumPages = CurrentPage = 1;
  outputVMax = 5000;
  // For the thumb the position is read from the control, so the test moves the control and expects
  // outputVScroll to follow.
  SetControl32BitValue(outputWinData[0], 300);
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartThumb));
  EXPECT_EQ(outputVScroll, 300);
  EXPECT_EQ(ScrollButton, 0);
  EXPECT_EQ(nEvents, 0);

  // At the top an arrow up can't move anything, but the press still arms the repeat and claims
  // null events. The two go together: ScrollButton and nEvents both become 1.
  outputVScroll = 0;
  EXPECT_TRUE(HandleScroll(outputWin, outputWinData[0], kPartArrowUp));
  EXPECT_EQ(outputVScroll, 0);
  EXPECT_EQ(ScrollButton, 1);
  EXPECT_EQ(nEvents, 1);
}

// ---- drags -----------------------------------------------------------------------------------

struct ClickSeen {
  int x, y, buttons;
};
// A static inside a function can be reached from a hook lambda without a capture. It keeps its
// contents between calls, so each case clears it first.
std::vector<ClickSeen>& Clicks() {
  static std::vector<ClickSeen> clicks;
  return clicks;
}

TEST_F(WindowServicesTest, APressBecomesADragAtFourPixelsOrTwentyCentiseconds) {
  MakeScoreWindow();
  HookGuard guard;
  guard.set(outputClicked, [](int32_t* r) {
    Clicks().push_back({r[kClickX], r[kClickY], r[kClickButtons]});
    return false;
  });
  // The rows sit on both sides of each limit: 3 against 4 pixels and 19 against 20 centiseconds.
  // The move (3, 3) is over 4 pixels long on the diagonal yet starts nothing, so the two axes are
  // tested separately. Option changes the reported button from 64 to 16.
  struct Case {
    int dx, dy, wait;
    bool option;
    bool starts;
    int button;
  } cases[] = {
      {3, 0, 0, false, false, 0},   {0, -3, 0, false, false, 0}, {3, 3, 19, false, false, 0},
      {4, 0, 0, false, true, 64},   {0, -4, 0, false, true, 64}, {0, 0, 20, false, true, 64},
      {4, 0, 0, true, true, 16},
  };
  for (const Case& c : cases) {
    Clicks().clear();
    host::NoteKeyDown(58, c.option);
    SetupDrag(outputWin, 100, 120, 104);
    AdvanceCentiseconds(c.wait);
    EXPECT_EQ(DragStarting(outputWin, 100 + c.dx, 120 + c.dy), c.starts) << c.dx << "," << c.dy << "," << c.wait;
    if (c.starts) {
      ASSERT_EQ(Clicks().size(), 1u);
      // The click reports where the button went down, not where the pointer is now: the move to x
      // = 104 still gives 100. Its y is negated, so 120 becomes -120.
      EXPECT_EQ(Clicks()[0].x, 100);
      EXPECT_EQ(Clicks()[0].y, -120);
      EXPECT_EQ(Clicks()[0].buttons, c.button);
      EXPECT_EQ(Dragging, 1);
      EXPECT_EQ(DragTesting, 1);
      // Later moves only follow the drag.
      EXPECT_FALSE(DragStarting(outputWin, 200, 200));
      EXPECT_EQ(Clicks().size(), 1u);
    } else {
      EXPECT_TRUE(Clicks().empty());
    }
    // Ends the press or the running drag, so the next row starts from no drag at all.
    CancelDrag();
  }
}

TEST_F(WindowServicesTest, MovingOverAnotherWindowCancelsThePress) {
  MakeScoreWindow();
  WindowRef other = windowtest::PlainWindow(800, 100, 100, 100);
  SetupDrag(outputWin, 10, 10, 104);
  EXPECT_FALSE(DragStarting(other, 50, 50));
  EXPECT_EQ(DragTesting, 0);
  // Back over the first window, 40 pixels from the press is far past the limit, but the press was
  // forgotten when the pointer crossed the other window.
  EXPECT_FALSE(DragStarting(outputWin, 50, 50));
}

// Counters at file scope, because the callbacks are lambdas without captures. The test zeroes them
// before use.
int g_updates = 0, g_ends = 0, g_objectEnds = 0;

TEST_F(WindowServicesTest, EndingADragCallsItsEndOnceAndForgetsTheCallbacks) {
  MakeScoreWindow();
  g_updates = g_ends = g_objectEnds = 0;
  HookGuard guard;
  guard.set(Objectdragend, [] { g_objectEnds++; });
  SetupDrag(outputWin, 10, 10, 104);
  Drag_SetHandlers([] { g_updates++; }, [] { g_ends++; });
  ASSERT_TRUE(DragStarting(outputWin, 30, 10));
  TryDragging(outputWin);
  DragStarting(outputWin, 40, 10);
  // Three calls give two updates: the move that starts the drag adds none, while TryDragging and
  // the later move add one each.
  EXPECT_EQ(g_updates, 2);
  // Set by hand to stand for an object drag under way, so that EndDrag has something to reset. A
  // staff of -1 afterwards means none, since 0 could be a real index.
  draggingObject = DragSel = 1;
  draggingstave = 3;
  EndDrag();
  EXPECT_EQ(g_ends, 1);
  // A drag that started and has its own end callback finishes through that callback, not through
  // Objectdragend.
  EXPECT_EQ(g_objectEnds, 0);
  EXPECT_EQ(Dragging, 0);
  EXPECT_EQ(DragUpdateFunc, nullptr);
  EXPECT_EQ(DragEndFunc, nullptr);
  EXPECT_EQ(draggingObject + DragSel, 0);
  EXPECT_EQ(draggingstave, -1);

  // A mouse-up without a drag still resets the flags and ends an object drag.
  SetupDrag(outputWin, 10, 10, 104);
  DraggingPage = 1;
  EndDrag();
  EXPECT_EQ(g_objectEnds, 1);
  EXPECT_EQ(DraggingPage, 0);
  // Still 1: the end callback of the first drag was dropped and isn't called again by this
  // mouse-up.
  EXPECT_EQ(g_ends, 1);
}

// ---- zoom ------------------------------------------------------------------------------------

TEST_F(WindowServicesTest, ScoreZoomStaysBetweenATenthAndEight) {
  MakeScoreWindow();
  // Both limits are allowed: 4 * 2 = 8 and 0.2 * 0.5 = 0.1 are taken. A result outside them, such
  // as 8 * 1.5 = 12, is refused and the old factor stays.
  struct Case {
    double start, factor, expected;
    bool accepted;
  } cases[] = {{4, 2, 8, true}, {8, 1.5, 8, false}, {0.2, 0.5, 0.1, true}, {0.1, 0.5, 0.1, false}};
  for (const Case& c : cases) {
    CScoreRenderer::SetAbsoluteZoomFactor(c.start, false);
    // An accepted change turns the fit mode off and a refused one leaves it on, so this flag also
    // shows which of the two happened.
    outputZoomFit = true;
    ChangeZoomFactor(outputWin, c.factor);
    EXPECT_DOUBLE_EQ(CScoreRenderer::GetAbsoluteZoomFactor(), c.expected);
    EXPECT_EQ(outputZoomFit, !c.accepted);
  }
  outputZoomFit = false;
  CScoreRenderer::SetAbsoluteZoomFactor(1, false);
}

TEST_F(WindowServicesTest, ScannedZoomIsAcceptedFromTenToEightNinetySeven) {
  scannedWin = windowtest::PlainWindow(100, 100, 400, 400);
  // The product is cut to a whole percent: 100 * 0.105 = 10.5 gives 10 and 897.5 gives 897. The
  // results 9.5 and 898.5 fall outside the range and leave the zoom at 100.
  struct Case {
    double factor;
    int expected;
  } cases[] = {{0.105, 10}, {0.095, 100}, {8.975, 897}, {8.985, 100}};
  for (const Case& c : cases) {
    scannedZoom = 100;
    scannedZoomFit = true;
    ChangeZoomFactor(scannedWin, c.factor);
    EXPECT_EQ(scannedZoom, c.expected) << c.factor;
    // No accepted row ends at 100, so an expected value of 100 marks the refused ones, where the
    // fit mode must survive.
    EXPECT_EQ(scannedZoomFit, c.expected == 100);
  }
  // Steps in and out drift down by truncation.
  scannedZoom = 100;
  ChangeZoomFactor(scannedWin, 4.0 / 3);
  EXPECT_EQ(scannedZoom, 133);
  // 100 * 4 / 3 is cut to 133, and 133 * 3 / 4 = 99.75 is cut to 99, so one step in and one out
  // lose a percent.
  ChangeZoomFactor(scannedWin, 3.0 / 4);
  EXPECT_EQ(scannedZoom, 99);
  EXPECT_EQ(GetMenuItemIndex(23813), 13);
  EXPECT_EQ(GetZoomTargetWin(scannedWin), outputWin);
}

// ---- floating tool windows -----------------------------------------------------------------

TEST_F(WindowServicesTest, ToolWindowDockFollowsItsCentre) {
  FloatingToolWindow record{};
  record.window = windowtest::PlainWindow(0, 0, 100, 80);
  Rect s{};
  GetClientRect(nullptr, &s);
  // The docking area begins 19 below the top of the screen rectangle. The centre is taken after
  // this shift; with a top of 0 and a bottom of 1000 it lies at 509, not 500.
  s.top = short(s.top + 19);
  const int cx = (s.left + s.right) / 2, cy = (s.top + s.bottom) / 2;
  // The dock number is two bits: bit 0 for the right half and bit 1 for the bottom half, so 3 is
  // the bottom-right corner.
  struct Case {
    int left, top;  // structure position of the window
    int dock;
  } cases[] = {{s.left + 40, s.top + 50, 0}, {s.right - 200, s.top + 50, 1}, {s.left + 40, s.bottom - 200, 2},
               {s.right - 200, s.bottom - 200, 3}};
  for (const Case& c : cases) {
    SetWindowPos(record.window, 0, c.left, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Rect w{};
    GetWindowRect(record.window, &w);
    DragFloatingToolWindowUpdate(&record);
    EXPECT_EQ(record.dock, c.dock);
    // Offsets are measured from the docked corner. A right edge 100 short of the area's right
    // gives -100 + 6 = -94, and a top 50 below the area's top gives 50 - 6 = 44.
    EXPECT_EQ(record.xoffset, (c.dock & 1) ? w.right - s.right + 6 : w.left - s.left);
    EXPECT_EQ(record.yoffset, (c.dock & 2) ? w.bottom - s.bottom + 6 : w.top - s.top - 6);
  }
  // Centred exactly on the screen area's centre: the bottom-right corner.
  Rect w{};
  GetWindowRect(record.window, &w);
  const int width = w.right - w.left, height = w.bottom - w.top;
  SetWindowPos(record.window, 0, cx - width / 2, cy - height / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(record.window, &w);
  // Halving whole numbers can shift the centre by a pixel, so the test first makes sure that the
  // window really sits on the dividing point.
  ASSERT_EQ((w.left + w.right) / 2, cx);
  ASSERT_EQ((w.top + w.bottom) / 2, cy);
  DragFloatingToolWindowUpdate(&record);
  EXPECT_EQ(record.dock, 3);
}

TEST_F(WindowServicesTest, AResizeIgnoresTheNextTwoDragUpdates) {
  detailWin = windowtest::PlainWindow(50, 60, 120, 120);
  detailToolWin = FloatingToolWindow{detailWin, 20, 30, 120, 120, 0};
  ResizeFloatingToolWindow(&detailToolWin, 170, 220);
  EXPECT_EQ(detailToolWin.width, 170);
  EXPECT_EQ(detailToolWin.height, 220);
  EXPECT_EQ(detailToolWinWidth, 170);
  Rect s{};
  GetClientRect(nullptr, &s);
  // The window goes to the bottom-right corner, so an update that wasn't ignored would change the
  // dock from 0 to 3 at once.
  SetWindowPos(detailWin, 0, s.right - 300, s.bottom - 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const FloatingToolWindow before = detailToolWin;
  DragDetailUpdate(nullptr);
  DragDetailUpdate(nullptr);
  EXPECT_EQ(detailToolWin.dock, before.dock);
  EXPECT_EQ(detailToolWin.xoffset, before.xoffset);
  // The third update is the first to count; it also has to carry the new dock over to
  // DetailAnchor.
  DragDetailUpdate(nullptr);
  EXPECT_EQ(detailToolWin.dock, 3);
  EXPECT_EQ(DetailAnchor, 3);
}

// ---- the click router ------------------------------------------------------------------------

TEST_F(WindowServicesTest, FittingZoomOfTheZoomDialog) {
  Rect area{};
  area.top = 22;
  area.bottom = 800;
  area.right = 1280;
  // The width alone would allow (128000 - 2600) / 1000 = 125, so the height of 778 decides: at 52
  // percent the 1400 rows take 728.
  EXPECT_EQ(FittingZoom(area, 1000, 1400, 1, 1), 52);
  EXPECT_EQ(FittingZoom(area, 2000, 1000, 1, 1), (128000 - 2600) / 2000);  // wide: fits the width
  // 125400 / 200000 is 0 in whole numbers and is raised to 1; the tiny image below would give
  // thousands and is held at 999.
  EXPECT_EQ(FittingZoom(area, 200000, 100000, 1, 1), 1);
  EXPECT_EQ(FittingZoom(area, 10, 10, 1, 1), 999);
  // No page image shown: no zoom, rather than a division by zero.
  EXPECT_EQ(FittingZoom(area, 0, 0, 1, 1), 0);
  EXPECT_EQ(FittingZoom(area, 1000, 0, 1, 1), 0);
}

// Fills eight words, so the caller's array must have at least that many. The y value is negative,
// as in the clicks that drags report.
int32_t ClickRecord(int32_t* r, WindowRef window, int buttons, int icon = 0) {
  for (int i = 0; i < 8; i++) r[i] = 0;
  r[kClickX] = 5;
  r[kClickY] = -5;
  r[kClickButtons] = buttons;
  r[kClickWindow] = WindowWord(window);
  r[kClickIcon] = icon;
  return 0;
}

int g_outImageRebuilds = 0, g_rhythmClicks = 0;

TEST_F(WindowServicesTest, ClicksGoToTheWindowTheyHappenedIn) {
  outimageWin = windowtest::PlainWindow(10, 10, 200, 50);
  rhythmerrorWin = windowtest::PlainWindow(300, 10, 100, 100);
  g_outImageRebuilds = g_rhythmClicks = 0;
  HookGuard guard;
  guard.set(updateOutImage, [](bool, bool) { g_outImageRebuilds++; });
  guard.set(rhythmErrorClicked, [](int32_t*) { g_rhythmClicks++; });
  int32_t r[8];

  ClickRecord(r, outimageWin, kClickDouble);
  EXPECT_TRUE(WindowClicked(r, nullptr));  // a double click is consumed even without an image
  imageexists = true;
  ClickRecord(r, outimageWin, kClickSingle);
  EXPECT_FALSE(WindowClicked(r, nullptr));
  EXPECT_EQ(g_outImageRebuilds, 0);
  imageexists = false;
  // The same click record is sent again with only imageexists changed, so the rebuild depends on
  // the absent image alone.
  EXPECT_FALSE(WindowClicked(r, nullptr));
  EXPECT_EQ(g_outImageRebuilds, 1);

  ClickRecord(r, rhythmerrorWin, kClickDragStart);
  WindowClicked(r, nullptr);
  EXPECT_EQ(g_rhythmClicks, 0);
  ClickRecord(r, rhythmerrorWin, kClickAdjust);
  WindowClicked(r, nullptr);
  EXPECT_EQ(g_rhythmClicks, 1);

  // Nothing is routed while a page is being read.
  reading = true;
  // The record still holds the click that was routed a moment ago, so only the reading flag can
  // hold it back.
  EXPECT_FALSE(WindowClicked(r, nullptr));
  EXPECT_EQ(g_rhythmClicks, 1);
  // SetUp doesn't clear this flag; left on, it would stop the clicks of later tests.
  reading = false;
}

TEST_F(WindowServicesTest, ScoreClicksEndThePreviewOfAPageWithoutObjects) {
  MakeScoreWindow();
  static int editorClicks;
  editorClicks = 0;
  HookGuard guard;
  guard.set(outputClicked, [](int32_t*) {
    editorClicks++;
    return true;
  });
  int32_t r[8];
  ClickRecord(r, outputWin, kClickSingle);
  // With no objects on the page, the click both resets currStave to -1 and still reaches the
  // editor.
  openScan.nObjectRects = 0;
  EXPECT_TRUE(WindowClicked(r, nullptr));
  EXPECT_EQ(editorClicks, 1);
  EXPECT_EQ(currStave, -1);
}

// ---- the window and dialog tests -------------------------------------------------------------

TEST_F(WindowServicesTest, WindowAndDialogMembership) {
  EXPECT_FALSE(oneOfMyDialogs(nullptr));
  // The value 5 is no valid pointer, so the test passes only if the window is compared and not
  // read through.
  EXPECT_FALSE(oneOfMyWindows(reinterpret_cast<WindowRef>(5)));
  WindowRef stranger = windowtest::PlainWindow(10, 10, 50, 50);
  EXPECT_FALSE(oneOfMyWindows(stranger));
  // Membership goes by the shell's own window variables: the same window is a stranger until
  // mainWin holds it.
  mainWin = stranger;
  EXPECT_TRUE(oneOfMyWindows(stranger));
  EXPECT_FALSE(oneOfMyModelessDialogs(stranger));
  mainWin = nullptr;

  // A writable array, because the text is edited in place. Both signs of the double ampersand go,
  // which leaves two spaces between the words.
  char16_t text[] = u"&File && &Edit";
  RemoveAmpersands(text);
  EXPECT_EQ(std::u16string(text), u"File  Edit");
}

TEST_F(WindowServicesTest, ScoreSubMenusComeAndGo) {
  GetSubMenus(167);
  for (MenuRef m : {createKeysigMenu, createBarlineMenu, fileSendToMenu, zoomMenu, crossstaffMenu})
    EXPECT_NE(m, nullptr);
  EXPECT_EQ(GetMenuID(zoomMenu), 247);
  DeleteSubMenus(167);
  for (MenuRef m : {createKeysigMenu, createBarlineMenu, fileSendToMenu, zoomMenu, crossstaffMenu})
    EXPECT_EQ(m, nullptr);
  // Bars 167 and 168 share the zoomMenu variable but load different menus, 247 and 248, so the
  // first is deleted before the second is fetched.
  GetSubMenus(168);
  ASSERT_NE(zoomMenu, nullptr);
  EXPECT_EQ(GetMenuID(zoomMenu), 248);
  DeleteSubMenus(168);
  EXPECT_EQ(zoomMenu, nullptr);
  GetSubMenus(166);  // other bars: nothing
  EXPECT_EQ(zoomMenu, nullptr);
}

}  // namespace

namespace {

TEST_F(WindowServicesTest, ZoomDialogButtonsFillItsField) {
  windowtest::UseDialogResources();
  InstallShellWindows();
  DialogRef dialog = nullptr;
  ASSERT_EQ(noErr, FW_GetNewDialog(&dialog, 900, nullptr, nullptr, true));
  zoomDlg = dialog;
  WindowRef window = GetDialogWindow(dialog);
  constexpr int kField = 5;
  int32_t r[8];
  auto click = [&](int icon) {
    ClickRecord(r, window, kClickSingle, icon);
    return WindowClicked(r, nullptr);
  };
  // The field is set to 80 before each click; no button gives 80, so a click without effect would
  // show.
  struct Case {
    int icon, expected;
  } cases[] = {{1, 50}, {8, 100}, {11, 25}};
  for (const Case& c : cases) {
    Icon_SetInteger(window, kField, 80);
    EXPECT_FALSE(click(c.icon));
    EXPECT_EQ(Icon_GetInteger(window, kField), c.expected) << c.icon;
  }

  // Fitting without a page image shown leaves the field as it is.
  const sprite_info shown = openScan.imageInfo;
  openScan.imageInfo.width = openScan.imageInfo.height = 0;
  Icon_SetInteger(window, kField, 80);
  click(6);
  EXPECT_EQ(Icon_GetInteger(window, kField), 80);
  openScan.imageInfo.width = 1000;
  openScan.imageInfo.height = 1400;
  Rect area{};
  GetClientRect(nullptr, &area);
  click(6);
  // The expected value comes from FittingZoom itself, since the screen size and resolution depend
  // on the machine running the test.
  EXPECT_EQ(Icon_GetInteger(window, kField), FittingZoom(area, 1000, 1400, screen_delta.x, screen_delta.y));
  openScan.imageInfo = shown;

  // Apply takes the field as the scanned page's zoom.
  Icon_SetInteger(window, kField, 140);
  click(10);
  EXPECT_EQ(scannedZoom, 140);
  scannedZoom = 100;
  // The global is cleared before the dialog is disposed, so it doesn't go on pointing to a dialog
  // that is gone.
  zoomDlg = nullptr;
  FW_DisposeDialog(dialog);
}

}  // namespace
