// The program's own toolbars driven with built mouse events: the layout of the bars, hover and
// press, the split button's group and pop-up, disabled buttons, the page buttons' repetition,
// releases over another button, and the commands that buttons send; and the module's helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/ManuscriptFile.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "pages/PageFolders.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/WindowLinks.h"
#include "records/ScoreDocument.h"
#include "shell/DispatcherHooks.h"
#include "shell/Dispatchers.h"
#include "shell/OwnToolbars.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "platform/WindowTestSupport.h"
#include "shell/MouseEvents.h"
#include "shell/ToolbarStateGuard.h"

namespace {

// Builds one event at an offset from the button's top left corner and hands it straight to the
// toolbar dispatcher, so no event queue is involved. The default offset (2, 3) falls inside even
// the narrowest button pressed here, the 13 pixel menu half. The position is read at each call, so
// a bar must be filled before its buttons are used.
void Mouse(EventKind kind, WindowRef window, const OWNTB& button, int dx = 2, int dy = 3) {
  EventRef event = MouseEvent(kind, window, button.x + dx, button.y + dy);
  Event_Dispatcher_Toolbar(nullptr, event, nullptr);
  ReleaseEvent(event);
}

class OwnToolbarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    hooks_.keepAll();
    InstallShellWindows();
    InstallWindowDispatchers();
    InstallToolbarsAndDialogs();
    // The links are copied, one member is changed and the whole set is installed again, so the
    // other links in place at this point are kept.
    ShellEventLinks links = ShellEvents();
    links.isFrontProcess2 = [] { return true; };
    InstallShellEventLinks(links);
    hooks_.set(FileOpen, [](int command) { opened.push_back(command); });
    opened.clear();
    DispatchedCommands().clear();
    // The tracking state is global, so a hover, press or repetition left by another test would
    // change how the first event is handled. -1 means that no button is tracked.
    TBover = -1;
    TBwin = nullptr;
    ButtonDown = nextButtonDown = 0;
    AutoRepeat = 0;
    BeforeAutoRepeat = false;
    // Both versions start at 0 because the score bar test counts its buttons without any send-to
    // button first.
    g_QuenzelVersionInstalled = g_BriskoVersionInstalled = 0;
    CreateMainWin();
    fillMainBar();
  }
  void TearDown() override {
    TBover = -1;
    TBwin = nullptr;
    ButtonDown = nextButtonDown = 0;
    AutoRepeat = 0;
    BeforeAutoRepeat = false;
    mainTBn = outputTBn = scannedTBn = 0;
    PreviewMode = false;
    g_QuenzelVersionInstalled = g_BriskoVersionInstalled = 0;
    windowtest::ResetWindowLayer();
  }
  // Static, so that the hook lambda, which captures nothing, can reach it. It therefore outlives
  // each test and SetUp has to clear it.
  static std::vector<int> opened;
  // The guards are destroyed after TearDown has run, hooks_ first and then state_, so the test's
  // own hooks are still set during TearDown.
  ToolbarStateGuard state_;
  HookGuard hooks_;
};
std::vector<int> OwnToolbarsTest::opened;

// Each button starts its gap after the previous one's right edge, one more after a separator.
void ExpectLaidOutInOrder(const OWNTB* bar, int count) {
  // Stops before bar[0] of an empty bar is read. A failure here returns from this helper only; the
  // calling test goes on.
  ASSERT_GT(count, 0);
  EXPECT_EQ(bar[0].x, bar[0].gap);
  for (int i = 1; i < count; ++i) {
    const OWNTB& p = bar[i - 1];
    // For example, after a button at x 10 with width 20, a button with gap 4 starts at 10 + 20 + 4
    // + 1 = 35, or at 36 if the previous one is a separator.
    EXPECT_EQ(bar[i].x, p.x + p.width + bar[i].gap + 1 + (p.state == kTBSeparator ? 1 : 0)) << i;
    EXPECT_EQ(bar[i].y, 2);
    EXPECT_EQ(bar[i].height, 21);
  }
}

TEST_F(OwnToolbarsTest, BarsAreLaidOutButtonAfterButton) {
  ASSERT_EQ(mainTBn, 9);
  ExpectLaidOutInOrder(mainTB, mainTBn);
  // The zeros at indices 4 and 7 only fill the places of the separators, whose commands are not
  // compared. The zero at index 3 is a real value: that button works through its menuCommand.
  const int commands[] = {1, 2, 36, 0, 0, 5, 6, 0, 7};
  const int16_t states[] = {0, 0, 0, 0, kTBSeparator, 0, 0, kTBSeparator, 0};
  for (int i = 0; i < mainTBn; ++i) {
    EXPECT_EQ(mainTB[i].state, states[i]) << i;
    if (states[i] != kTBSeparator) {
      EXPECT_EQ(mainTB[i].command, commands[i]) << i;
    }
  }
  // The split scan button: a group of two, the first half carrying its label's width.
  EXPECT_EQ(mainTB[0].groupPosition, 1);
  EXPECT_EQ(mainTB[1].groupPosition, 2);
  EXPECT_EQ(mainTB[1].groupSize, 2);
  EXPECT_EQ(mainTB[0].width, 26 + 5 + stringFromIDWidth(357));
  EXPECT_EQ(mainTB[1].width, 8 + 5);
  EXPECT_EQ(mainTB[3].menuCommand, 23701);
  EXPECT_NE(mainTB[3].icon, nullptr);
  EXPECT_EQ(mainTB[4].width, 0);

  // The score bar: two plain labels, auto-repeat page buttons; the send-to buttons only when
  // their programs are installed, the buttons after them moving along.
  fillOutputBarButtons();
  ExpectLaidOutInOrder(outputTB, outputTBn);
  EXPECT_EQ(outputTB[0].state, kTBLabel);
  EXPECT_EQ(outputTB[1].state, kTBLabel);
  EXPECT_EQ(outputTB[2].kind, kTBAutoRepeat);
  EXPECT_EQ(outputTB[3].kind, kTBAutoRepeat);
  const int without = outputTBn;
  const int lastX = outputTB[outputTBn - 1].x;
  g_QuenzelVersionInstalled = 2.0;
  fillOutputBarButtons();
  EXPECT_EQ(outputTBn, without + 1);
  // If no button has command 22 this gives outputTBn, which the assertion below catches before the
  // index is used.
  const int added = std::find_if(outputTB, outputTB + outputTBn, [](const OWNTB& b) { return b.command == 22; }) -
                    outputTB;
  ASSERT_LT(added, outputTBn);
  // By the layout rule an inserted button shifts the later ones by its gap + width + 1, so this
  // expects the added button to have a gap of 0.
  EXPECT_EQ(outputTB[outputTBn - 1].x, lastX + outputTB[added].width + 1);

  // The scanned bar in preview mode is one button.
  PreviewMode = true;
  fillScannedBarButtons();
  EXPECT_EQ(scannedTBn, 1);
  EXPECT_EQ(scannedTB[0].command, 34);
  PreviewMode = false;
  // The bar follows PreviewMode only when it is filled, so it is filled again after the flag
  // changes.
  fillScannedBarButtons();
  ExpectLaidOutInOrder(scannedTB, scannedTBn);
  EXPECT_EQ(scannedTB[scannedTBn - 1].command, 18);
}

TEST_F(OwnToolbarsTest, HoverPressAndReleaseSendTheButtonsMenuCommand) {
  const OWNTB& open = mainTB[3];
  Mouse(kEventMouseMoved, mainWin, open);
  EXPECT_EQ(TBover, 3);
  EXPECT_EQ(open.state, kTBOver);
  // Moving on to the next button returns this one to normal.
  Mouse(kEventMouseMoved, mainWin, mainTB[5]);
  EXPECT_EQ(open.state, kTBNormal);
  EXPECT_EQ(mainTB[5].state, kTBOver);
  Mouse(kEventMouseMoved, mainWin, open);
  Mouse(kEventMouseDown, mainWin, open);
  EXPECT_EQ(open.state, kTBPressed);
  // The press only changes the look; the command runs on the release.
  EXPECT_TRUE(opened.empty());
  Mouse(kEventMouseUp, mainWin, open);
  ASSERT_EQ(opened, std::vector<int>{23701});
  ASSERT_FALSE(DispatchedCommands().empty());
  EXPECT_EQ(DispatchedCommands().back(), 23701);
  EXPECT_EQ(open.state, kTBNormal);
  EXPECT_EQ(TBover, -1);
}

TEST_F(OwnToolbarsTest, SplitButtonHighlightsTogetherAndItsMenuHalfPopsUpOnThePress) {
  // Static for the hooks without captures, and set again below because statics keep their values
  // if the test is repeated. The -1 tells "never called" from a call with 0.
  static int quickPrefs, scans;
  quickPrefs = 0;
  scans = -1;
  hooks_.set(OpenObjectDialog, [](int which) { quickPrefs = which; });
  hooks_.set(ScanCommand, [](int how) { scans = how; });
  Mouse(kEventMouseMoved, mainWin, mainTB[0]);
  EXPECT_EQ(mainTB[0].state, kTBOver);
  EXPECT_EQ(mainTB[1].state, kTBOver);
  Mouse(kEventMouseDown, mainWin, mainTB[0]);
  EXPECT_EQ(mainTB[0].state, kTBPressed);
  EXPECT_EQ(mainTB[1].state, kTBPressed);
  Mouse(kEventMouseUp, mainWin, mainTB[0]);
  EXPECT_EQ(DispatchedCommands().back(), 23710);
  EXPECT_EQ(mainTB[0].state, kTBNormal);
  EXPECT_EQ(mainTB[1].state, kTBNormal);

  // The menu half acts on the mouse press: the pop-up's item 3 scans one page.
  host::QueuePopUpAnswer(3);
  // The answer is queued before the press because the pop-up opens and is answered while the press
  // is being handled. No release follows, and both halves must already be normal again.
  Mouse(kEventMouseMoved, mainWin, mainTB[1]);
  Mouse(kEventMouseDown, mainWin, mainTB[1]);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(mainTB[0].state, kTBNormal);
  EXPECT_EQ(mainTB[1].state, kTBNormal);
  host::QueuePopUpAnswer(1);
  Mouse(kEventMouseDown, mainWin, mainTB[1]);
  EXPECT_EQ(quickPrefs, 8);
}

TEST_F(OwnToolbarsTest, DisabledButtonsAreInertAndReleasesElsewhereRunNothing) {
  OWNTB& open = mainTB[3];
  ASSERT_EQ(ShellEvents().FindTBButton(mainWin, 0), 3);
  ShellEvents().SetTBStatus(mainWin, 3, true);
  EXPECT_EQ(open.state, kTBDisabled);
  Mouse(kEventMouseMoved, mainWin, open);
  EXPECT_EQ(TBover, -1);
  Mouse(kEventMouseDown, mainWin, open);
  Mouse(kEventMouseUp, mainWin, open);
  EXPECT_EQ(open.state, kTBDisabled);
  EXPECT_TRUE(opened.empty());
  ShellEvents().SetTBStatus(mainWin, 3, false);
  EXPECT_EQ(open.state, kTBNormal);

  // Pressed on Open, released over Preferences: neither runs.
  const size_t before = DispatchedCommands().size();
  Mouse(kEventMouseMoved, mainWin, open);
  Mouse(kEventMouseDown, mainWin, open);
  Mouse(kEventMouseDragged, mainWin, mainTB[5]);
  // The pressed button keeps the tracking while the pointer is away: it drops to the hover state,
  // and the button under the pointer does not light up.
  EXPECT_EQ(open.state, kTBOver);
  EXPECT_EQ(mainTB[5].state, kTBNormal);
  Mouse(kEventMouseUp, mainWin, mainTB[5]);
  EXPECT_EQ(DispatchedCommands().size(), before);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(open.state, kTBNormal);
}

TEST_F(OwnToolbarsTest, PageButtonsRepeatWhileHeldAndStopOffTheButton) {
  CreateOutputBar();
  fillOutputBarButtons();
  NumPages = 6;
  CurrentPage = 1;
  const OWNTB& next = outputTB[3];
  ASSERT_EQ(next.command, 20);
  Mouse(kEventMouseMoved, outputBar, next);
  Mouse(kEventMouseDown, outputBar, next);
  EXPECT_EQ(next.state, kTBPressed);
  EXPECT_TRUE(BeforeAutoRepeat);
  // The timer presses the held button again and again.
  AutoRepeat = 1;
  PressButton(outputBar, -1, -1);
  PressButton(outputBar, -1, -1);
  EXPECT_EQ(CurrentPage, 3);
  // Off the button the repetition stops; back on, it resumes.
  Mouse(kEventMouseDragged, outputBar, outputTB[6]);
  EXPECT_EQ(AutoRepeat, 0);
  EXPECT_EQ(next.state, kTBOver);
  Mouse(kEventMouseDragged, outputBar, next);
  EXPECT_EQ(next.state, kTBPressed);
  EXPECT_EQ(AutoRepeat, 1);
  PressButton(outputBar, -1, -1);
  EXPECT_EQ(CurrentPage, 4);
  BeforeAutoRepeat = false;
  Mouse(kEventMouseUp, outputBar, next);
  EXPECT_EQ(CurrentPage, 4);
  EXPECT_EQ(next.state, kTBNormal);
  // Stepping stays within the score.
  for (int i = 0; i < 5; ++i) ExcecuteGeneralButtonCommands(20, 0, 0);
  EXPECT_EQ(CurrentPage, 6);
  EXPECT_EQ(ExcecuteGeneralButtonCommands(5, 0, 0), 0);
  // TearDown does not reset the page handler's claim, its flag or the page numbers, so the test
  // clears them here for the tests that follow.
  Event_Release(0, event_ANY, event_ANYI, scoreframe::PageHandler);
  PageHOn = false;
  NumPages = CurrentPage = 0;
}

TEST_F(OwnToolbarsTest, LeavingTheBarReleasesTheTrackedButton) {
  Mouse(kEventMouseMoved, mainWin, mainTB[5]);
  ASSERT_EQ(mainTB[5].state, kTBOver);
  LeaveToolbars(mainWin);
  EXPECT_EQ(mainTB[5].state, kTBNormal);
  EXPECT_EQ(TBover, -1);
  // A pressed button stays as it is.
  Mouse(kEventMouseMoved, mainWin, mainTB[5]);
  Mouse(kEventMouseDown, mainWin, mainTB[5]);
  LeaveToolbars(mainWin);
  EXPECT_EQ(mainTB[5].state, kTBPressed);
  // The press shows in the button's state only; ButtonDown stays 0.
  EXPECT_EQ(ButtonDown, 0);
}

TEST(OwnToolbarHelpers, WordListsColoursAndToolTips) {
  char words[] = "Apple\nAnt\nBee\rCat\n";
  MakeDictLower(words, int(std::strlen(words)));
  EXPECT_STREQ(words, "apple\nant\nbee\rcat\n");
  int32_t table[128][2];
  EXPECT_EQ(MakeDictTables(table, words, int(std::strlen(words))), 0);
  EXPECT_EQ(table['a'][0], 0);
  EXPECT_EQ(table['a'][1], 4);  // two lines and their two line ends
  // "apple" and "ant" with their line ends take 6 + 4 bytes, so the first word in b starts at
  // offset 10.
  EXPECT_EQ(table['b'][0], 10);
  EXPECT_EQ(table['z'][0], -1);
  EXPECT_EQ(table['z'][1], -1);
  // The words in a are split by one in b, so one start and length cannot describe them, and the
  // result is 1 instead of 0.
  char ungrouped[] = "ab\nbc\nad\n";
  EXPECT_EQ(MakeDictTables(table, ungrouped, int(std::strlen(ungrouped))), 1);

  windowtest::UseProgramResources();
  // The nearest colour by length; the first on a tie.
  const RGBColor saved[2] = {MyColours[0], MyColours[1]};
  MyColours[0] = RGBColor{0, 0, 0};
  MyColours[1] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(ClosestColour(10, 2), 0);
  // On a scale of 0 to 255 white has a length of about 441.7, so 400 is nearer to it than to black
  // at 0.
  EXPECT_EQ(ClosestColour(400, 2), 1);
  MyColours[1] = RGBColor{0, 0, 0};
  EXPECT_EQ(ClosestColour(400, 2), 0);
  MyColours[0] = saved[0];
  MyColours[1] = saved[1];

  char16_t text[300];
  getToolTipW(nullptr, text, 424);
  EXPECT_EQ(std::u16string(text), u"Play");
  // The buffer still holds "Play", so a zero first element shows that the call itself wrote an
  // empty text.
  getToolHelp(nullptr, text, 0);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
