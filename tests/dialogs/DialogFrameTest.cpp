// The dialog frame: placing a dialog, the list-box hit test, opening a modeless dialog once and
// closing it by 'wind' 72 as its Cancel does.
#include <gtest/gtest.h>

#include "dialogs/DialogFrame.h"
#include "host/windows/Windows.h"
#include "platform/Choices.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

TEST(DialogPlacementTest, CentredAcrossAndAThirdDown) {
  struct Case {
    Rect screen;  // top, left, bottom, right
    int width, height;
    int x, y;
  } cases[] = {
      {{0, 0, 768, 1024}, 440, 150, 289, 204},
      {{22, 0, 790, 1024}, 440, 150, 289, 226},
      {{0, 100, 600, 900}, 101, 100, 446, 164},  // 100 + (800 - 101 - 6) / 2 (integer division)
      {{0, 0, 300, 400}, 500, 400, -53, -35},    // larger than the screen
  };
  for (const Case& c : cases) {
    Point p = CentredDialogPosition(c.screen, c.width, c.height);
    EXPECT_EQ(p.h, c.x) << c.width;
    EXPECT_EQ(p.v, c.y) << c.width;
  }
}

TEST(DialogPlacementTest, AtTheMouseClampedIntoTheBounds) {
  const Rect bounds{22, 0, 768, 1024};
  struct Case {
    Point mouse;  // v, h
    int width, height, inset;
    int x, y;
  } cases[] = {
      {{400, 500}, 200, 100, 0, 400, 350},     // centred on the pointer
      {{30, 10}, 200, 100, 0, 2, 24},          // raised to the lower bounds with 2 pixels' margin
      {{30, 10}, 200, 100, 260, 262, 24},      // the view-pages pane moves the left bound
      {{760, 1020}, 200, 100, 0, 822, 666},    // lowered to the upper bounds
      {{400, 500}, 1100, 800, 0, -78, -34},    // larger than the bounds: ends at the upper bound
  };
  for (const Case& c : cases) {
    Point p = MouseDialogPosition(bounds, c.mouse, c.width, c.height, c.inset);
    EXPECT_EQ(p.h, c.x) << c.mouse.h << "," << c.mouse.v;
    EXPECT_EQ(p.v, c.y) << c.mouse.h << "," << c.mouse.v;
  }
  struct Version {
    int major, minor;
    bool centres;
  } versions[] = {{10, 4, false}, {10, 6, false}, {10, 7, true}, {11, 7, true}, {9, 9, false}, {11, 0, false}};
  for (const Version& v : versions) EXPECT_EQ(MouseDialogCentres(v.major, v.minor), v.centres) << v.major << "." << v.minor;
}

// A modeless procedure that counts its initialisations and closes on 'wind' 72.
int g_initialised = 0;
int g_closed = 0;
void CloseTestDialog() {
  ++g_closed;
  CloseModelessDialog(&listDlg);
}
OSStatus TestDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowInitialise) {
    ++g_initialised;
    CentreDialog(listDlg);
    ShowWindow(GetDialogWindow(listDlg));
    return noErr;
  }
  if (GetEventClass(event) == kEventClassWindow && GetEventKind(event) == kEventWindowClose) {
    CloseTestDialog();
    return noErr;
  }
  return CommonDialogEvent(listDlg, event, nullptr, CloseTestDialog);
}

class ModelessFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseTestResources();
    g_initialised = g_closed = 0;
  }
  void TearDown() override {
    CloseModelessDialog(&listDlg);
    listList = nullptr;
  }
};

TEST_F(ModelessFrameTest, OpeningTwiceMakesTheDialogOnce) {
  ListHandle* const lists[] = {&listList, nullptr};
  listList = reinterpret_cast<ListHandle>(8);  // a stale list is forgotten before the dialog is made
  ASSERT_TRUE(OpenModelessDialog(&listDlg, 302, TestDlgProc, DialogEvents::List, lists));
  EXPECT_EQ(listList, nullptr);
  DialogRef first = listDlg;
  ASSERT_NE(first, nullptr);
  HideWindow(GetDialogWindow(first));
  ASSERT_TRUE(OpenModelessDialog(&listDlg, 302, TestDlgProc, DialogEvents::List, lists));
  EXPECT_EQ(listDlg, first);
  EXPECT_EQ(g_initialised, 1);
  EXPECT_TRUE(IsWindowVisible(GetDialogWindow(first)));
  EXPECT_EQ(GetDialogDefaultItem(first), 1);
  EXPECT_EQ(GetDialogCancelItem(first), 2);
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(OpenModelessDialog(&aboutDlg, 9999, TestDlgProc, DialogEvents::Standard));
  EXPECT_EQ(aboutDlg, nullptr);
  EXPECT_EQ(alerts.Shown().size(), 1u);  // message 1771
}

TEST_F(ModelessFrameTest, CloseEventAndEscapeCloseAsCancelDoes) {
  ASSERT_TRUE(OpenModelessDialog(&listDlg, 302, TestDlgProc, DialogEvents::List));
  SendDialogWindowEvent(listDlg, kEventWindowClose);
  EXPECT_EQ(listDlg, nullptr);
  EXPECT_EQ(g_closed, 1);
  ASSERT_TRUE(OpenModelessDialog(&listDlg, 302, TestDlgProc, DialogEvents::List));
  dialogtest::Pressed seen;
  dialogtest::PressLater({-1}, &seen);
  host::RunModalLoop([&seen] { return seen.done; });
  EXPECT_EQ(listDlg, nullptr);
  EXPECT_EQ(g_closed, 2);
}

TEST_F(ModelessFrameTest, AListBoxIsHitWithItsScrollBarStrip) {
  ASSERT_TRUE(OpenModelessDialog(&listDlg, 302, TestDlgProc, DialogEvents::List));
  Rect view{44, 16, 108, 150};
  ListBounds rows{0, 0, 20, 1};
  struct Case {
    bool scrollBar;
    Point where;  // v, h
    bool hit;
  } cases[] = {
      {true, {50, 20}, true},    // inside the view
      {true, {50, 160}, true},   // in the 15-pixel strip of the scroll bar
      {false, {50, 160}, false}, // the same strip without a scroll bar
      {true, {50, 166}, false},  // beyond the strip
      {true, {120, 20}, false},  // below the list
  };
  for (const Case& c : cases) {
    listList = LNew(&view, &rows, Point{16, 134}, 0, GetDialogWindow(listDlg), true, false, false, c.scrollBar);
    short item = 0;
    EXPECT_EQ(ListBoxClick(&item, listDlg, c.where), c.hit) << c.where.h << " " << c.scrollBar;
    if (c.hit) {
      EXPECT_EQ(item, 9);
    }
    LDispose(listList);
    listList = nullptr;
  }
  short item = 0;
  EXPECT_FALSE(ListBoxClick(&item, nullptr, Point{50, 20}));
}

}  // namespace
