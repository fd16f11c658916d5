// The window handlers fed with built events: double clicks, Control-clicks, the wheel, the live
// scroll action, the menu bars on activation and after closing, the close cascade of the object
// dialogs and the modal dialog filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "document/ShellHooks.h"
#include "host/app/HostApp.h"
#include "host/controls/Controls.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/menus/Menus.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/Windows.h"
#include "platform/Hook.h"
#include "platform/CarbonWindow.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WindowLayer.h"
#include "render/PageRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Dispatchers.h"
#include "shell/Preferences.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"
#include "support/TestEnv.h"

namespace {

// --- recording hooks ------------------------------------------------------------------------

struct Record {
  // Each entry copies the router's six words; the tests read x in word 1, the negated y in word 2
  // and the button code in word 3.
  std::vector<std::vector<int32_t>> clicks;
  std::vector<int> dialogsClosed;
  std::vector<std::pair<ControlRef, int>> scrolls;
  std::vector<double> zooms;
  int drags = 0;
} g_rec;

bool RecordClick(int32_t* words) {
  g_rec.clicks.push_back(std::vector<int32_t>(words, words + 6));
  return false;
}
bool RecordScroll(WindowRef, ControlRef control, int part) {
  g_rec.scrolls.push_back({control, part});
  return true;
}

// The fake clock starts at 1,000 seconds and only moves forward, also from test to test, since
// SetUp leaves it alone. One centisecond is 10,000 microseconds, so 49 of them add 490,000.
uint64_t g_micros = 1'000'000'000;
uint64_t FakeMicros() { return g_micros; }
void AdvanceCentiseconds(int cs) { g_micros += uint64_t(cs) * 10000; }

// Takes x and y from the top left of the window's content and turns them into the global point the
// event carries, vertical first: with content at left 40, top 60, (200, 150) becomes v 210, h 240.
// The caller owns the event, which Send releases.
EventRef MouseEvent(EventKind kind, WindowRef window, int x, int y, UInt32 modifiers = 0,
                    EventMouseButton button = kEventMouseButtonPrimary) {
  Rect content;
  GetWindowBounds(window, kWindowContentRgn, &content);
  Point global{int16_t(content.top + y), int16_t(content.left + x)};
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kind, GetCurrentEventTime(), 0, &event);
  SetEventParameter(event, kEventParamMouseLocation, typeQDPoint, sizeof global, &global);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
  return event;
}

EventRef WheelEvent(int32_t delta, EventMouseWheelAxis axis, UInt32 modifiers) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, GetCurrentEventTime(), 0, &event);
  SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
  SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  return event;
}

// Calls the handler directly, with no next handler and no user data, then releases the event, so
// an event can be sent only once.
OSStatus Send(EventHandlerUPP handler, EventRef event) {
  OSStatus result = handler(nullptr, event, nullptr);
  ReleaseEvent(event);
  return result;
}

bool BarHasMenu(MenuID id) {
  for (MenuRef m : host::MenuBarMenus())
    if (GetMenuID(m) == id) return true;
  return false;
}

class Dispatchers : public ::testing::Test {
 protected:
  // The resources folder has to be set before the windows are made from resources 128 and 129, and
  // the hooks before MakeScrollingWindow, which already sends an init event. Selecting outputWin
  // last puts the score window in front for tests that don't choose one.
  void SetUp() override {
    host::EnsureApplication();
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    g_rec = Record{};
    Time_SetMicrosecondSource(FakeMicros);
    host::NoteModifiers(0);
    hooks_.set(windowops::WindowClicked, RecordClick)
        .set(windowops::HandleScroll, RecordScroll)
        .set(windowops::isFrontProcess2, [] { return true; })
        .set(windowops::SetupDrag, [](WindowRef, int, int, int) { g_rec.drags++; })
        .set(windowops::ChangeZoomFactor, [](WindowRef, double f) { g_rec.zooms.push_back(f); });
    outputWin = MakeScrollingWindow(128, outputWinData);
    scannedWin = MakeScrollingWindow(129, scannedWinData);
    SelectWindow(outputWin);
  }
  void TearDown() override {
    host::NoteModifiers(0);
    Time_SetMicrosecondSource(nullptr);
    // A test may have closed its window, which leaves a small integer in the variable; only a real
    // window may be disposed of. Both variables then go back to their no-window values, 1 and 2.
    for (WindowRef* w : {&outputWin, &scannedWin})
      if (!IsPseudoWindow(*w)) DisposeWindow(*w);
    outputWin = reinterpret_cast<WindowRef>(1);
    scannedWin = reinterpret_cast<WindowRef>(2);
    outputHScroll = outputVScroll = 0;
  }

  // Puts a vertical bar in bars[0] (16 wide, 100 high) and a horizontal one in bars[1], both
  // ranging from 0 to 5000. The init event goes out once both exist, but before SetUp has stored
  // the returned window in outputWin or scannedWin.
  static WindowRef MakeScrollingWindow(int16_t resource, ControlRef bars[2]) {
    WindowRef window = GetNewCWindow(resource, nullptr, reinterpret_cast<WindowRef>(-1));
    ShowWindow(window);
    Rect r{0, 0, 100, 16};
    CreateScrollBarControl(window, &r, 0, 0, 5000, 100, true, nullptr, &bars[0]);
    r = Rect{0, 0, 16, 100};
    CreateScrollBarControl(window, &r, 0, 0, 5000, 100, true, nullptr, &bars[1]);
    SendWindowEvent(resource == 128 ? Event_Dispatcher_Output : Event_Dispatcher_Scanned, kEventWindowInit);
    return window;
  }

  HookGuard hooks_;
};

// --- clicks ---------------------------------------------------------------------------------

TEST_F(Dispatchers, ASecondPressFormsADoubleClickWithin49CentisecondsAnd7Pixels) {
  // Code 4 marks a double click and 1024 a single press. The limits include 49 centiseconds and 7
  // pixels in either direction; 50 centiseconds, or 8 pixels on one axis alone, makes the second
  // press a new single one.
  struct Case {
    int centiseconds, dx, dy;
    int32_t code;
  } cases[] = {{49, 7, 7, 4}, {50, 0, 0, 1024}, {10, 8, 0, 1024}, {10, 0, 8, 1024}, {49, -7, -7, 4}};
  for (const Case& c : cases) {
    // With five seconds between them, the first press of a case cannot pair with the last press of
    // the case before.
    AdvanceCentiseconds(500);
    g_rec.clicks.clear();
    ASSERT_EQ(Send(Event_Dispatcher_Output, MouseEvent(kEventMouseDown, outputWin, 200, 150)), noErr);
    AdvanceCentiseconds(c.centiseconds);
    Send(Event_Dispatcher_Output, MouseEvent(kEventMouseDown, outputWin, 200 + c.dx, 150 + c.dy));
    ASSERT_EQ(g_rec.clicks.size(), 2u);
    EXPECT_EQ(g_rec.clicks[0][3], 1024);
    EXPECT_EQ(g_rec.clicks[1][3], c.code) << c.centiseconds << " cs, " << c.dx << ", " << c.dy;
    EXPECT_EQ(g_rec.clicks[1][1], 200 + c.dx);
    EXPECT_EQ(g_rec.clicks[1][2], -(150 + c.dy));
    EXPECT_EQ(g_rec.clicks[1][5], -1);
  }
}

TEST_F(Dispatchers, ModifiersAndButtonsChooseTheButtonCode) {
  // Control with the primary button gives 1026, the plain press code 1024 plus the 2 of button 2,
  // while Option gives the same 256 as button 3. Button 4 still reaches the router, with code 0.
  struct Case {
    UInt32 held;
    EventMouseButton button;
    int32_t code;
  } cases[] = {{controlKey, 1, 1026}, {optionKey, 1, 256}, {0, 2, 2}, {0, 3, 256}, {0, 4, 0}};
  for (const Case& c : cases) {
    AdvanceCentiseconds(500);
    g_rec.clicks.clear();
    // The modifiers go into both the host state and the event, so a case doesn't depend on which
    // of them the handler reads.
    host::NoteModifiers(c.held);
    Send(Event_Dispatcher_Output, MouseEvent(kEventMouseDown, outputWin, 300, 100, c.held, c.button));
    ASSERT_EQ(g_rec.clicks.size(), 1u);
    EXPECT_EQ(g_rec.clicks[0][3], c.code);
  }
}

TEST_F(Dispatchers, AControlClickInTheScannedPageWindowDoesNothing) {
  SelectWindow(scannedWin);
  host::NoteModifiers(controlKey);
  // The press counts as handled although no click or drag follows, so the return value alone does
  // not tell. The plain press below, at the same place, shows that the spot itself accepts clicks.
  EXPECT_EQ(Send(Event_Dispatcher_Scanned, MouseEvent(kEventMouseDown, scannedWin, 200, 150, controlKey)), noErr);
  EXPECT_TRUE(g_rec.clicks.empty());
  EXPECT_EQ(g_rec.drags, 0);
  host::NoteModifiers(0);
  AdvanceCentiseconds(500);
  EXPECT_EQ(Send(Event_Dispatcher_Scanned, MouseEvent(kEventMouseDown, scannedWin, 200, 150)), noErr);
  ASSERT_EQ(g_rec.clicks.size(), 1u);
  EXPECT_EQ(g_rec.clicks[0][3], 1024);
  EXPECT_EQ(g_rec.drags, 1);
}

TEST_F(Dispatchers, APressOnAScrollBarNeverReachesTheClickRouter) {
  Rect bar;
  GetControlBounds(outputWinData[0], &bar);
  // The router declining the part does not let the press through either.
  hooks_.set(windowops::HandleScroll, [](WindowRef, ControlRef, int) { return false; });
  Send(Event_Dispatcher_Output, MouseEvent(kEventMouseDown, outputWin, bar.left + 8, bar.bottom - 4));
  EXPECT_TRUE(g_rec.clicks.empty());
}

// --- wheel and live scrolling -----------------------------------------------------------------

TEST_F(Dispatchers, TheWheelScrollsWithShiftAndOptionAndZoomsWithCommand) {
  // Every case starts with the horizontal position at 500 and the vertical at 300. A plain step
  // moves by 40 (300 to 340) and a step with Option by 400: delta -2 takes 500 to 1300, and delta
  // 1 would take 300 to -100, which is held at 0. Shift sends the vertical wheel axis to the
  // horizontal bar. Here Shift comes from the host state and Option from the event.
  struct Case {
    UInt32 held, eventModifiers;
    EventMouseWheelAxis axis;
    int32_t delta;
    int bar;  // 0 vertical, 1 horizontal
    int32_t value;
  } cases[] = {
      {0, 0, kEventMouseWheelAxisY, -1, 0, 340},
      {shiftKey, 0, kEventMouseWheelAxisY, -1, 1, 540},
      {0, optionKey, kEventMouseWheelAxisX, -2, 1, 1300},
      {0, optionKey, kEventMouseWheelAxisY, 1, 0, 0},
  };
  for (const Case& c : cases) {
    outputHScroll = 500;
    outputVScroll = 300;
    g_rec.scrolls.clear();
    host::NoteModifiers(c.held);
    EXPECT_EQ(Send(Event_Dispatcher_Output, WheelEvent(c.delta, c.axis, c.eventModifiers)), noErr);
    ASSERT_EQ(g_rec.scrolls.size(), 1u);
    EXPECT_EQ(g_rec.scrolls[0].first, outputWinData[c.bar]);
    EXPECT_EQ(g_rec.scrolls[0].second, kControlIndicatorPart);
    EXPECT_EQ(GetControl32BitValue(outputWinData[c.bar]), c.value);
  }
  host::NoteModifiers(cmdKey);
  // The zoom is recorded although the handler answers eventNotHandledErr. Delta -1 multiplies by
  // 4/3 and delta 1 by 3/4, so the two undo each other.
  EXPECT_EQ(Send(Event_Dispatcher_Output, WheelEvent(-1, kEventMouseWheelAxisY, cmdKey)), eventNotHandledErr);
  EXPECT_EQ(Send(Event_Dispatcher_Scanned, WheelEvent(1, kEventMouseWheelAxisY, cmdKey)), eventNotHandledErr);
  ASSERT_EQ(g_rec.zooms.size(), 2u);
  EXPECT_DOUBLE_EQ(g_rec.zooms[0], 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(g_rec.zooms[1], 0.75);
}

TEST_F(Dispatchers, DraggingTheThumbRedrawsThroughTheSyntheticUpdate) {
  // The hooked scroll handler draws nothing and leaves this -1 in place, so a change must come
  // from elsewhere in ScrollUPP.
  lastRedrawPasses = -1;
  ScrollUPP(outputWinData[0], kControlIndicatorPart);
  ASSERT_EQ(g_rec.scrolls.size(), 1u);
  EXPECT_EQ(g_rec.scrolls[0].first, outputWinData[0]);
  // The score window's update ran the renderer.
  EXPECT_NE(lastRedrawPasses, -1);
}

// --- menu bars and closing ------------------------------------------------------------------

int g_dialogsOpen = 0;

TEST_F(Dispatchers, ClosingTheScoreWindowClosesTheObjectDialogsInOrderAndPutsUpBar166) {
  SelectWindow(outputWin);
  ASSERT_EQ(SendWindowEvent(Event_Dispatcher_Output, kEventWindowActivated), noErr);
  EXPECT_TRUE(outputMenuOn);
  EXPECT_TRUE(BarHasMenu(208));

  // A score that refuses to close keeps its window.
  hooks_.set(DeleteScore, [](int, bool) { return false; });
  // A refused close also returns noErr; the window and menu 208 still being there tell it from a
  // completed one.
  EXPECT_EQ(SendWindowEvent(Event_Dispatcher_Output, kEventWindowClose), noErr);
  EXPECT_FALSE(IsPseudoWindow(outputWin));
  EXPECT_TRUE(BarHasMenu(208));

  // Bit d stands for dialog d. The mask is a global because the lambdas below capture nothing and
  // could not read a local.
  g_dialogsOpen = (1 << kInstDlg) | (1 << kTupletDlg) | (1 << kClefDlg) | (1 << kFindAndReplaceDlg);
  hooks_.set(DeleteScore, [](int, bool) { return true; })
      .set(objectDialogOpen, [](int d) { return (g_dialogsOpen >> d & 1) != 0; })
      .set(ObjectDialogProc, [](int d, EventRef e) {
        // The windows are gone by the time the dialogs hear of it.
        if (GetEventKind(e) == kEventWindowClose && IsPseudoWindow(outputWin)) g_rec.dialogsClosed.push_back(d);
        return OSStatus(noErr);
      });
  // The dialog hook records a close only if outputWin is already a pseudo window, so the list
  // checked below proves both the order and that the window went first.
  EXPECT_EQ(SendWindowEvent(Event_Dispatcher_Output, kEventWindowClose), noErr);
  EXPECT_EQ(outputWin, reinterpret_cast<WindowRef>(1));
  EXPECT_EQ(g_rec.dialogsClosed, (std::vector<int>{kInstDlg, kTupletDlg, kClefDlg, kFindAndReplaceDlg}));
  EXPECT_FALSE(outputMenuOn);
  EXPECT_TRUE(BarHasMenu(205));
  EXPECT_FALSE(BarHasMenu(208));
}

// View > Palette and View > Detail: the flag, the item's check mark and the window go together.
TEST_F(Dispatchers, TheToolWindowItemsShowAndHideTheirWindows) {
  // Activation puts menu 208 in the bar, where the GetMenuHandle(208) below has to find it to read
  // the check marks.
  SelectWindow(outputWin);
  ASSERT_EQ(SendWindowEvent(Event_Dispatcher_Output, kEventWindowActivated), noErr);
  ASSERT_TRUE(BarHasMenu(208));
  const uint8_t palette = ViewPalette, detail = ViewFullDetail;
  const struct {
    unsigned command;
    uint8_t* flag;
    WindowRef* window;
    void (*create)();
  } items[] = {{20802, &ViewPalette, &paletteWin, CreatePaletteWin}, {20803, &ViewFullDetail, &detailWin, CreateDetailWin}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.command);
    item.create();
    *item.flag = 1;
    // Each window starts shown with its flag at 1, so the first toggle has to hide it and the
    // second bring it back.
    FW_ShowWindow(*item.window);
    for (bool shown : {false, true}) {
      ToggleToolWindow(item.command);
      EXPECT_EQ(*item.flag, shown ? 1 : 0);
      EXPECT_EQ(IsWindowVisible(*item.window) != 0, shown);
      CharParameter mark = 0;
      // The item's index is the last two digits of the command: 20802 is item 2 of menu 208.
      GetItemMark(GetMenuHandle(208), MenuItemIndex(item.command % 100), &mark);
      EXPECT_EQ(mark != 0, shown);
    }
    FW_DisposeWindow(*item.window);
    *item.window = nullptr;
  }
  // Without its window the item still flips the flag.
  ToggleToolWindow(20802);
  EXPECT_EQ(ViewPalette, 0);
  ViewPalette = palette;
  ViewFullDetail = detail;
}

// --- the modal dialog filter ------------------------------------------------------------------

TEST_F(Dispatchers, TheModalFilterMapsReturnEnterEscapeAndCommandPeriod) {
  DialogRef dialog = host::GetNewAlert(130);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    char character;
    EventModifiers modifiers;
    bool taken;
    DialogItemIndex item;
  } cases[] = {{13, 0, true, 1}, {3, 0, true, 1}, {27, 0, true, 2}, {'.', cmdKey, true, 2}, {'.', 0, false, 0},
               {'a', 0, false, 0}};
  for (const Case& c : cases) {
    EventRecord record;
    record.what = keyDown;
    record.message = UInt32(uint8_t(c.character));
    record.modifiers = c.modifiers;
    // Starts at 0 so that a key the filter does not take, such as a full stop without Command, can
    // be seen to leave the item alone.
    DialogItemIndex hit = 0;
    EXPECT_EQ(ModalEventFilter(dialog, &record, &hit) != 0, c.taken) << int(c.character);
    EXPECT_EQ(hit, c.item);
  }
  DisposeDialog(dialog);
}

TEST_F(Dispatchers, AScriptedDialogTakesTheKeysThroughTheFilter) {
  const char* scripts[] = {"key return\n", "key enter\n", "key escape\n", "key cmd+.\n"};
  const DialogItemIndex items[] = {1, 1, 2, 2};
  for (int i = 0; i < 4; i++) {
    DialogRef dialog = host::GetNewAlert(130);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(GetDialogWindow(dialog));
    SelectWindow(GetDialogWindow(dialog));
    std::string script = scripts[i];
    // The timer has to be queued before ModalDialog, which blocks until an item is hit; its event
    // loop then runs the script while the dialog is up. The lambda holds its own copy of the text.
    QTimer::singleShot(0, qApp, [script] { host::script::RunScriptText(script); });
    DialogItemIndex hit = 0;
    ModalDialog(ModalEventFilter, &hit);
    EXPECT_EQ(hit, items[i]) << script;
    DisposeDialog(dialog);
  }
}

}  // namespace
