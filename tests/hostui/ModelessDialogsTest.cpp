// Modeless dialogs: a document window with a close box whose presses on items reach the window's
// handlers as mouse-down events (TrackControl answering the part the press ended on), and the
// script steps that act on dialogs by their 'DLOG' number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/Lists.h"
#include "host/dialogs/DialogResources.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/Windows.h"
#include "hostui/HostUiTestSupport.h"

namespace {

// Resource numbers of the two dialogs under test. The scripts further down spell out 302 as text,
// so a new number here must be changed there too.
constexpr SInt16 kModeless = 302;
constexpr SInt16 kModal = 200;

// One mouse-down as the window's handler saw it. Item numbers start at 1, and 0 means the press
// hit no item.
struct Press {
  DialogItemIndex item = 0;
  ControlPartCode tracked = kControlNoPart;
  UInt32 clicks = 0;
};

// Kept global because the handler's one data pointer already carries the dialog. Presses pile up
// until a test clears them, which is why some tests read only the last one.
std::vector<Press> g_presses;
ListHandle g_list = nullptr;

// Turns a raw mouse-down back into the item pressed, the part tracked and the click count, so a
// test can compare what was asked for with what arrived.
OSStatus RecordPress(EventHandlerCallRef, EventRef event, void* data) {
  auto dialog = static_cast<DialogRef>(data);
  Point where;
  UInt32 clicks = 0;
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
  // GlobalToLocal converts for the current port, so the dialog's port has to be set before the
  // global mouse location is converted.
  SetPortDialogPort(dialog);
  GlobalToLocal(&where);
  Press press;
  // FindDialogItem counts from zero and gives -1 off every item. Adding 1 yields the usual item
  // number: index 3 becomes item 4, and a miss becomes 0.
  press.item = DialogItemIndex(FindDialogItem(dialog, where) + 1);
  press.clicks = clicks;
  ControlPartCode part = kControlNoPart;
  if (ControlRef control = FindControlUnderMouse(where, GetDialogWindow(dialog), &part))
    press.tracked = TrackControl(control, where, nullptr);
  // Item 4 is where the list sits. LClick is what moves the selection and the last-clicked cell,
  // which the row tests read back from g_list.
  if (g_list && press.item == 4) LClick(where, 0, g_list);
  g_presses.push_back(press);
  // noErr tells the event manager the press was handled, so it goes no further along the handler
  // chain.
  return noErr;
}

class ModelessDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostui::UseTestResources("ui");
    g_presses.clear();
    dialog_ = GetNewDialog(kModeless, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
    EventTypeSpec press{kEventClassMouse, kEventMouseDown};
    InstallWindowEventHandler(GetDialogWindow(dialog_), RecordPress, 1, &press, dialog_, nullptr);
    // Rect is top, left, bottom, right, so the view is 64 high and 149 wide. With cells 16 high,
    // four of the rows 0 to 11 show at once.
    Rect view{44, 16, 108, 165};
    ListBounds rows{0, 0, 12, 1};
    g_list = LNew(&view, &rows, Point{16, 149}, 0, GetDialogWindow(dialog_), true, false, false, true);
    SelectWindow(GetDialogWindow(dialog_));
  }
  // The list lives in the dialog's window, so it goes first. Clearing g_list keeps RecordPress
  // from clicking in a disposed list.
  void TearDown() override {
    LDispose(g_list);
    g_list = nullptr;
    DisposeDialog(dialog_);
  }
  ControlRef Control(DialogItemIndex item) {
    ControlRef c = nullptr;
    GetDialogItemAsControl(dialog_, item, &c);
    return c;
  }
  DialogRef dialog_ = nullptr;
};

TEST_F(ModelessDialogsTest, AModelessDialogIsADocumentWindowWithACloseBox) {
  WindowClass cls = 0;
  GetWindowClass(GetDialogWindow(dialog_), &cls);
  EXPECT_EQ(cls, kDocumentWindowClass);
  WindowAttributes attributes = 0;
  GetWindowAttributes(GetDialogWindow(dialog_), &attributes);
  EXPECT_NE(attributes & kWindowCloseBoxAttribute, 0u);
  EXPECT_TRUE(host::IsModelessDialog(dialog_));
  EXPECT_EQ(host::DialogResourceNumber(dialog_), kModeless);
  DialogRef modal = GetNewDialog(kModal, nullptr, nullptr);
  ASSERT_NE(modal, nullptr);
  EXPECT_FALSE(host::IsModelessDialog(modal));
  DisposeDialog(modal);
  // The progress dialog's kind of window: modeless without a close box.
  host::DialogSpec spec;
  std::vector<host::DialogItemSpec> items;
  std::string error;
  ASSERT_TRUE(host::ParseDialogItemsText("button 1 1 20 80 \"OK\"\n", &items, &error)) << error;
  // Parsing takes two steps: the text becomes resource lines, then the lines become a spec. No
  // window is made.
  std::vector<host::ResourceLine> lines;
  ASSERT_TRUE(host::ParseResourceText("bounds 0 0 50 100\nkind modeless\nno-close-box\nitems 1\n", &lines, &error));
  ASSERT_TRUE(host::ParseDialogSpec(lines, &spec, &error)) << error;
  EXPECT_EQ(spec.windowClass, uint32_t(kDocumentWindowClass));
  EXPECT_FALSE(spec.closeBox);
}

TEST_F(ModelessDialogsTest, PressesOnItemsReachTheWindowHandlersWithTheTrackedPart) {
  struct Case {
    DialogItemIndex item;
    ControlPartCode part;
  } cases[] = {{1, kControlButtonPart}, {2, kControlButtonPart}, {3, kControlCheckBoxPart}};
  for (const Case& c : cases) {
    // Starting from empty on each pass lets the size check prove that one press gives exactly one
    // mouse-down.
    g_presses.clear();
    ASSERT_TRUE(host::PressDialogItem(dialog_, c.item)) << c.item;
    ASSERT_EQ(g_presses.size(), 1u) << c.item;
    EXPECT_EQ(g_presses[0].item, c.item);
    EXPECT_EQ(g_presses[0].tracked, c.part) << c.item;
    EXPECT_EQ(g_presses[0].clicks, 1u);
  }
  // The check box is the procedure's to toggle: the press alone leaves it.
  EXPECT_EQ(GetControl32BitValue(Control(3)), 0);
  // Nothing queues for ModalDialog.
  g_presses.clear();
  // Choosing a value both sets the control and sends one press through the handler, as a pop-up
  // choice by hand would.
  ASSERT_TRUE(host::ChooseDialogValue(dialog_, 5, 7));
  EXPECT_EQ(GetControl32BitValue(Control(5)), 7);
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].item, 5);
  EXPECT_FALSE(host::ChooseDialogValue(dialog_, 5, 10));  // beyond its maximum
  EXPECT_FALSE(host::ChooseDialogValue(dialog_, 1, 1));   // a push button has no value
}

TEST_F(ModelessDialogsTest, RowsAndPointsArePressedInsideTheirItem) {
  ASSERT_TRUE(host::SelectDialogListRow(dialog_, 4, 2, false));
  EXPECT_EQ(LLastClick(g_list).v, 2);
  // LGetSelect searches forward from this cell and overwrites it with the first selected one.
  // Starting at row 0 and ending at 2 also shows rows 0 and 1 are unselected.
  Cell cell{0, 0};
  ASSERT_TRUE(LGetSelect(true, &cell, g_list));
  EXPECT_EQ(cell.v, 2);
  // A row below the visible ones is scrolled into view first.
  ASSERT_TRUE(host::SelectDialogListRow(dialog_, 4, 10, true));
  EXPECT_EQ(LLastClick(g_list).v, 10);
  // The last argument asked for a double click, and the handler sees it as a click count of 2.
  EXPECT_EQ(g_presses.back().clicks, 2u);
  EXPECT_FALSE(host::SelectDialogListRow(dialog_, 4, 12, false));  // no such row
  EXPECT_FALSE(host::SelectDialogListRow(dialog_, 3, 0, false));   // no list there
  g_presses.clear();
  ASSERT_TRUE(host::ClickDialogItemAt(dialog_, 6, 5, 5, false));
  ASSERT_EQ(g_presses.size(), 1u);
  EXPECT_EQ(g_presses[0].item, 6);
  EXPECT_FALSE(host::ClickDialogItemAt(dialog_, 6, 200, 5, false));  // outside the item
}

TEST_F(ModelessDialogsTest, ScriptStepsFindTheDialogByNumber) {
  std::string message;
  // Only the first step names a dialog; the four after it give item numbers and make one press
  // each, hence at least four presses below.
  EXPECT_EQ(host::script::RunScriptText("wait-dialog 302 timeout 2\nselect-row 4 3\nclick-at 6 2 2\n"
                                        "choose-item 5 4\nclick-item 3\n",
                                        &message),
            0)
      << message;
  EXPECT_EQ(LLastClick(g_list).v, 3);
  EXPECT_EQ(GetControl32BitValue(Control(5)), 4);
  ASSERT_GE(g_presses.size(), 4u);
  EXPECT_EQ(g_presses.back().item, 3);
  // Each script must fail, and its message must contain the given fragment. Row 40 fails because
  // the list has only 12 rows.
  struct Bad {
    const char* script;
    const char* says;
  } bad[] = {
      {"wait-dialog 141 timeout 0.2\n", "timed out"},
      {"wait-dialog\n", "needs a dialog number"},
      {"answer-dialog 148\n", "needs a dialog number and an item"},
      {"select-row 4\n", "needs an item number, a row"},
      {"select-row 4 40\n", "holding that row"},
      {"click-at 6 1\n", "needs an item number, x, y"},
      {"click-at 6 500 1\n", "inside item 6"},
      {"choose-item 5\n", "needs an item number and a value"},
  };
  for (const Bad& b : bad) {
    EXPECT_NE(host::script::RunScriptText(b.script, &message), 0) << b.script;
    EXPECT_NE(message.find(b.says), std::string::npos) << b.script << " -> " << message;
  }
}

TEST(DialogAnswersTest, EachWaitOfADialogTakesTheNextAnswerForItsNumber) {
  hostui::UseTestResources("ui");
  // Answers outlive a single test, and this one has no fixture to empty the queue for it.
  host::script::ClearAnswers();
  host::script::QueueDialogAnswer(kModal, 2);
  // Placed between the two answers for kModal, so a queue that ignored dialog numbers would hand
  // it to the second ModalDialog call.
  host::script::QueueDialogAnswer(999, 1);
  host::script::QueueDialogAnswer(kModal, 1);
  DialogRef dialog = GetNewDialog(kModal, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  DialogItemIndex item = 0;
  ModalDialog(nullptr, &item);
  EXPECT_EQ(item, 2);
  ModalDialog(nullptr, &item);
  EXPECT_EQ(item, 1);
  DisposeDialog(dialog);
  int left = 0;
  EXPECT_FALSE(host::script::TakeDialogAnswer(kModal, &left));  // each used once
  EXPECT_TRUE(host::script::TakeDialogAnswer(999, &left));      // another number keeps its own
  EXPECT_EQ(left, 1);
}

}  // namespace
