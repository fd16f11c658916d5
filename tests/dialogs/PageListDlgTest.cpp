// The page list dialog: moves and the pages that follow them, button states per selection,
// marking, and deleting with the page being read left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/PageListDlg.h"
#include "pages/PageList.h"
#include "platform/DialogHelpers.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/pages/PageStoreFixture.h"

namespace {

// Gives the tests five pages, A to E, written straight into ScanList with folders 1 to 5. The
// tests then set currScan, ReadingPage and ReadingThread by hand, act through MoveScan or the
// dialog's items, and read the outcome back from the same globals and from Order().
class PageListDlgTest : public pagestest::PageStoreTest {
 protected:
  void SetUp() override {
    pagestest::PageStoreTest::SetUp();
    dialogtest::UseProgramResources();
    for (int i = 0; i < 5; ++i) {
      ScanList[i].folder = int16_t(i + 1);
      ScanList[i].name[0] = char16_t(u'A' + i);
      ScanList[i].name[1] = 0;
    }
    nScans = 5;
  }
  void TearDown() override {
    // A dialog still open is closed first, while the pages it lists are still in place.
    if (listDlg) SendDialogWindowEvent(listDlg, kEventWindowClose);
    ReadingThread = 0;
    pagestest::PageStoreTest::TearDown();
  }
  // Joins the first character of the names up to nScans, so one string shows both the order and
  // which pages were deleted.
  static std::string Order() {
    std::string names;
    for (int i = 0; i < nScans; ++i) names += char(ScanList[i].name[0]);
    return names;
  }
};

// The target is a gap counted before the page is taken out: 0 to 2 puts A in front of C (BACDE),
// and 1 to 2 changes nothing. Targets outside the list are clamped, so 99 means the end and -3 the
// top. In the first case A goes to the end, so page C drops from 2 to 1 and the page being read,
// A, goes from 0 to 4.
TEST_F(PageListDlgTest, MovesCarryTheCurrentAndTheReadPage) {
  struct Case {
    int from, to, current, reading;
    const char* order;
    int currentAfter, readingAfter;
  };
  const Case cases[] = {
      {0, 5, 2, 0, "BCDEA", 1, 4},  {4, 0, 4, 1, "EABCD", 0, 2}, {1, 2, 1, 1, "ABCDE", 1, 1},
      {3, 3, 0, 3, "ABCDE", 0, 3},  {2, 1, 0, 2, "ACBDE", 0, 1}, {0, 2, 2, 2, "BACDE", 2, 2},
      {3, 0, 1, 4, "DABCE", 2, 4},  {1, 99, 0, 0, "ACDEB", 0, 0}, {2, -3, 2, 1, "CABDE", 0, 2},
  };
  ReadingThread = 1;
  for (const Case& c : cases) {
    // MoveScan reorders ScanList in place, so the pages are put back to ABCDE before the next
    // case.
    SetUp();
    ReadingThread = 1;
    currScan = c.current;
    ReadingPage = c.reading;
    MoveScan(nullptr, nullptr, c.from, c.to);
    EXPECT_EQ(Order(), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(currScan, c.currentAfter) << c.from << "->" << c.to;
    EXPECT_EQ(ReadingPage, c.readingAfter) << c.from << "->" << c.to;
  }
}

TEST_F(PageListDlgTest, ButtonsFollowTheSelection) {
  currScan = 0;
  OpenListDlg();
  ASSERT_NE(listDlg, nullptr);
  // Showing and moving need exactly one selected row, and a move also needs room in its direction:
  // row 0 cannot go up, row 4 cannot go down. Marking and deleting need at least one row.
  struct Case {
    std::vector<int> rows;
    bool show, up, down, mark;
  };
  const Case cases[] = {
      {{}, false, false, false, false}, {{0}, true, false, true, true}, {{4}, true, true, false, true},
      {{2}, true, true, true, true},    {{1, 3}, false, false, false, true},
  };
  for (const Case& c : cases) {
    // The selection stays in the list between cases, so it is cleared row by row first.
    for (int row = 0; row < nScans; ++row) LSetSelect(false, Cell{int16_t(row), 0}, listList);
    for (int row : c.rows) LSetSelect(true, Cell{int16_t(row), 0}, listList);
    updateListGrey(listDlg, listList);
    auto on = [](int item) { return IsControlActive(GetDlgItem(listDlg, item)); };
    // The trace number is the last row times ten plus the number of rows: 32 for rows 1 and 3, -1
    // for none.
    SCOPED_TRACE(c.rows.size() ? c.rows.back() * 10 + int(c.rows.size()) : -1);
    EXPECT_EQ(on(1), c.show);
    for (int item : {3, 4, 5}) EXPECT_EQ(on(item), c.up) << item;
    for (int item : {6, 7, 8}) EXPECT_EQ(on(item), c.down) << item;
    for (int item : {10, 11, 12, 16}) EXPECT_EQ(on(item), c.mark) << item;
  }
}

TEST_F(PageListDlgTest, MarkingAndMovingFromTheDialog) {
  // No row is selected by hand before the first press, so this also checks that opening selects
  // the current page.
  currScan = 4;
  OpenListDlg();
  ASSERT_NE(listDlg, nullptr);
  ASSERT_TRUE(host::PressDialogItem(listDlg, 3));  // the last page to the top
  EXPECT_EQ(Order(), "EABCD");
  EXPECT_EQ(currScan, 0);
  ASSERT_TRUE(host::PressDialogItem(listDlg, 13));  // all
  ASSERT_TRUE(host::PressDialogItem(listDlg, 10));  // marked
  for (int i = 0; i < nScans; ++i) EXPECT_TRUE(ScanList[i].flags & kScanMarkedForReading) << i;
  ASSERT_TRUE(host::PressDialogItem(listDlg, 16));  // none
  // With the selection emptied first, unmarking reaches row 2 alone and row 1 keeps its mark.
  ASSERT_TRUE(host::SelectDialogListRow(listDlg, 9, 2, false));
  ASSERT_TRUE(host::PressDialogItem(listDlg, 11));  // unmarked
  EXPECT_FALSE(ScanList[2].flags & kScanMarkedForReading);
  EXPECT_TRUE(ScanList[1].flags & kScanMarkedForReading);
}

TEST_F(PageListDlgTest, DeletingAsksOnceForUnreadPagesAndKeepsThePageBeingRead) {
  for (int i = 0; i < nScans; ++i) ScanList[i].state = 4;
  OpenListDlg();
  ASSERT_NE(listDlg, nullptr);
  // Pages all read and saved: nothing is asked.
  ASSERT_TRUE(host::SelectDialogListRow(listDlg, 9, 0, false));
  ASSERT_TRUE(host::PressDialogItem(listDlg, 12));
  EXPECT_EQ(Order(), "BCDE");
  EXPECT_TRUE(alerts_.Shown().empty());
  // A mixed selection asks once; a refusal deletes nothing.
  ScanList[1].state = 0;
  alerts_.SetAnswer(2);
  ASSERT_TRUE(host::PressDialogItem(listDlg, 13));
  ASSERT_TRUE(host::PressDialogItem(listDlg, 12));
  EXPECT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(Order(), "BCDE");
  // While page D is read it stays, with a word why; the others go.
  alerts_.Clear();
  alerts_.SetAnswer(1);
  ReadingThread = 1;
  // Page D is at index 2 of BCDE. Once B and C are gone it is at 0, and ReadingPage has to follow
  // it there. The selection of all rows survived the refusal, so the button is pressed again
  // without selecting anew.
  ReadingPage = 2;
  ASSERT_TRUE(host::PressDialogItem(listDlg, 12));
  EXPECT_EQ(Order(), "D");
  EXPECT_EQ(ReadingPage, 0);
  // The first alert is the question about unread page C, the second is the notice about D.
  ASSERT_EQ(alerts_.Shown().size(), 2u);
  EXPECT_NE(alerts_.Shown()[1].text.find(u"being read"), std::u16string::npos);
}

}  // namespace
