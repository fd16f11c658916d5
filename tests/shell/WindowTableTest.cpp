// The program's windows as the shell makes them: the score window with its bar, page display,
// strip and tool windows, the scanned-page window with its bar.
#include <gtest/gtest.h>

#include <vector>

#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"
#include "platform/WindowTestSupport.h"
#include "shell/Dispatchers.h"
#include "shell/Preferences.h"
#include "shell/WindowTable.h"

namespace {

// One list serves all the Note handlers and the tests. Being a static it outlives each test, so
// SetUp has to empty it.
std::vector<std::pair<char, EventKind>>& Layouts() {
  static std::vector<std::pair<char, EventKind>> seen;
  return seen;
}
// The layout events each handler got (the window system's own events are let through).
template <char Tag>
OSStatus Note(EventHandlerCallRef, EventRef event, void*) {
  // Any other event is answered as not handled and stays out of the list, so a test can compare
  // the whole list with the one init it expects.
  if (GetEventKind(event) != kEventWindowInit) return eventNotHandledErr;
  Layouts().push_back({Tag, GetEventKind(event)});
  return noErr;
}

class WindowTableTest : public ::testing::Test {
 protected:
  // The handlers go in after the shell windows, and the list is cleared last, so nothing noted
  // during set-up counts in a test.
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    InstallShellWindows();
    WindowHandlers handlers;
    // Each tag makes its own function from the template, so the letter in the list tells which
    // handler was asked.
    handlers.output = Note<'o'>;
    handlers.scanned = Note<'s'>;
    handlers.toolbar = Note<'t'>;
    handlers.outImage = Note<'i'>;
    handlers.detail = Note<'d'>;
    handlers.rhythmErrors = Note<'r'>;
    InstallWindowHandlers(handlers);
    Layouts().clear();
    // Cleared by hand, so a later non-null check can only pass if the test's own call made the
    // window.
    performanceWin = nullptr;
  }
  void TearDown() override {
    // Default handlers replace the Note functions before the window layer is reset.
    InstallWindowHandlers({});
    windowtest::ResetWindowLayer();
    performanceWin = nullptr;
  }
  static Rect DocumentArea() {
    Rect area{};
    GetClientRect(nullptr, &area);
    // The top 21 rows are left out of the client area: a top of 0 becomes 21. The sum is an int,
    // hence the cast back to the 16-bit field.
    area.top = short(area.top + 21);
    return area;
  }
  static Rect Frame(WindowRef window) {
    Rect r{};
    GetWindowRect(window, &r);
    return r;
  }
};

TEST_F(WindowTableTest, ScoreWindowComesWithItsCompanions) {
  CreateOutput();
  // A fatal check, since everything below reads the real score window.
  ASSERT_FALSE(IsPseudoWindow(outputWin));
  const Rect area = DocumentArea();
  Rect standard{};
  GetWindowStandardState(outputWin, &standard);
  EXPECT_EQ(standard.top, area.top);
  EXPECT_EQ(standard.bottom, area.bottom);
  EXPECT_NE(outputWinData[0], nullptr);
  EXPECT_NE(outputWinData[1], nullptr);

  ASSERT_NE(outputBar, nullptr);
  const Rect bar = Frame(outputBar);
  EXPECT_EQ(bar.left, area.left + 1);
  EXPECT_EQ(bar.top, area.top + 1);
  EXPECT_EQ(bar.bottom - bar.top, 26);
  ASSERT_NE(outimageWin, nullptr);
  // With area.top at 21 the bar spans 22 to 48 and this window starts at 47, one row above the
  // bar's bottom edge.
  EXPECT_EQ(Frame(outimageWin).top, area.top + 26);

  // The page display: three texts the score window's handler leaves alone.
  ASSERT_NE(currpageIcon, nullptr);
  ASSERT_NE(numpagesIcon, nullptr);
  EXPECT_EQ(GetControlReference(currpageIcon), kPageDisplayRef);
  EXPECT_EQ(GetControlReference(numpagesIcon), kPageDisplayRef);
  EXPECT_EQ(outputBarDentRect.top, 2);
  EXPECT_EQ(outputBarDentRect.bottom, 24);
  Rect current{}, count{};
  GetControlBounds(currpageIcon, &current);
  GetControlBounds(numpagesIcon, &count);
  // The texts are measured from the two ends of the dent, so these checks hold wherever the dent
  // sits across the bar.
  EXPECT_EQ(current.left, outputBarDentRect.left + 5);
  EXPECT_EQ(count.right, outputBarDentRect.right - 6);

  // The tool windows, the keypad palette sized for its first pages, the hidden performance view.
  EXPECT_NE(detailWin, nullptr);
  EXPECT_NE(rhythmerrorWin, nullptr);
  ASSERT_NE(paletteWin, nullptr);
  EXPECT_EQ(paletteToolWin.width, 112);
  EXPECT_EQ(paletteToolWin.height, 189);
  ASSERT_NE(performanceWin, nullptr);
  EXPECT_FALSE(IsWindowVisible(performanceWin));
  EXPECT_TRUE(IsWindowVisible(outputWin));

  // The handler was asked once to lay out the companions.
  EXPECT_EQ(Layouts(), (std::vector<std::pair<char, EventKind>>{{'o', kEventWindowInit}}));
}

TEST_F(WindowTableTest, ASecondCallOnlyRefreshesTheToolWindows) {
  CreateOutput();
  WindowRef score = outputWin, bar = outputBar, palette = paletteWin;
  // Drops the init noted by the first call, so the empty list at the end speaks for the second
  // call alone.
  Layouts().clear();
  HookGuard guard;
  // Set between the two calls, so only the second one sees grid 5.
  guard.set(CurrQnzGrid, [] { return 5; });
  CreateOutput();
  EXPECT_EQ(outputWin, score);
  EXPECT_EQ(outputBar, bar);
  EXPECT_EQ(paletteWin, palette);
  // The same palette window went from 112 by 189 to 336 by 112, so its size is worked out again on
  // a call that makes no new window.
  EXPECT_EQ(paletteToolWin.width, 336);
  EXPECT_EQ(paletteToolWin.height, 112);
  EXPECT_TRUE(Layouts().empty());
}

TEST_F(WindowTableTest, ToolWindowsStandWhereTheirRecordsPutThem) {
  // The record must be filled in before CreateOutput, which places and sizes the window from it.
  DetailAnchor = 0;
  DetailXOffset = 40;
  DetailYOffset = 60;
  detailToolWinWidth = 180;
  detailToolWinHeight = 240;
  CreateOutput();
  ASSERT_NE(detailWin, nullptr);
  Rect area{};
  GetClientRect(nullptr, &area);
  const Rect frame = Frame(detailWin);
  EXPECT_EQ(frame.left, area.left + 40);
  EXPECT_EQ(detailToolWin.width, 180);
  // Dragging it back re-derives the same dock and offset.
  DragDetailUpdate(nullptr);
  // The window has not moved since it was made, so turning its position back into a record must
  // give the dock and offset it came from.
  EXPECT_EQ(DetailAnchor, 0);
  EXPECT_EQ(DetailXOffset, 40);
}

TEST_F(WindowTableTest, ScannedPageWindowWithItsBar) {
  CreateScanned();
  ASSERT_FALSE(IsPseudoWindow(scannedWin));
  EXPECT_NE(scannedWinData[0], nullptr);
  EXPECT_NE(scannedWinData[1], nullptr);
  ASSERT_NE(scannedBar, nullptr);
  const Rect area = DocumentArea();
  EXPECT_EQ(Frame(scannedBar).left, area.left + 1);
  EXPECT_EQ(Frame(scannedBar).bottom - Frame(scannedBar).top, 26);
  EXPECT_TRUE(IsWindowVisible(scannedWin));
  EXPECT_EQ(Layouts(), (std::vector<std::pair<char, EventKind>>{{'s', kEventWindowInit}}));
  WindowRef first = scannedWin;
  CreateScanned();
  EXPECT_EQ(scannedWin, first);
  // The list was not cleared before the second call, so a size still at one means no second init.
  EXPECT_EQ(Layouts().size(), 1u);
}

}  // namespace
