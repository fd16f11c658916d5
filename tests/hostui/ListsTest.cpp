// Lists: cells and their data, the program's own drawing procedure, selection by clicks (with
// Shift, Command, one-only lists and double clicks), scrolling with the list's scroll bar, and the
// text cells drawn into the window's port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/controls/Lists.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "HostUiTestSupport.h"

namespace {

struct DrawCall {
  int16_t message;
  bool selected;
  Cell cell;
  std::string data;
};
std::vector<DrawCall> g_calls;

void RecordingListDef(int16_t message, Boolean selected, Rect*, Cell cell, int16_t offset, int16_t len, ListHandle list) {
  std::string data;
  if (message == lDrawMsg && len > 0) data.assign(reinterpret_cast<const char*>(GetListCellData(list) + offset), size_t(len));
  g_calls.push_back(DrawCall{message, bool(selected), cell, data});
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = hostui::NewShownDocumentWindow();
    ASSERT_NE(window_, nullptr);
    g_calls.clear();
  }
  void TearDown() override {
    if (list_) LDispose(list_);
    if (window_) DisposeWindow(window_);
  }
  void MakeList(bool custom, int rows) {
    Rect view{20, 20, 120, 220};  // 100 high: 5 rows of 20
    ListBounds data{0, 0, int16_t(rows), 1};
    ListDefSpec spec;
    if (custom) {
      spec.defType = kListDefUserProcType;
      spec.u.userProc = RecordingListDef;
    }
    ASSERT_EQ(CreateCustomList(&view, &data, Point{20, 0}, &spec, window_, true, false, false, true, &list_), noErr);
    for (int row = 0; row < rows; ++row) {
      std::string text = "Row " + std::to_string(row);
      LSetCell(text.data(), int16_t(text.size()), Cell{int16_t(row), 0}, list_);
    }
  }
  Point At(int row) { return Point{int16_t(20 + row * 20 + 10), 60}; }

  WindowRef window_ = nullptr;
  ListHandle list_ = nullptr;
};

TEST_F(ListsTest, CellsHoldTheirDataAndRowsComeAndGo) {
  MakeList(false, 3);
  char buffer[16];
  int16_t len = sizeof buffer;
  LGetCell(buffer, &len, Cell{1, 0}, list_);
  EXPECT_EQ(std::string(buffer, size_t(len)), "Row 1");
  len = 2;
  LGetCell(buffer, &len, Cell{2, 0}, list_);
  EXPECT_EQ(std::string(buffer, size_t(len)), "Ro");
  int16_t offset = 0;
  LGetCellDataLocation(&offset, &len, Cell{2, 0}, list_);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(len, 5);
  LGetCellDataLocation(&offset, &len, Cell{9, 0}, list_);
  EXPECT_EQ(offset, -1);

  EXPECT_EQ(LAddRow(2, 1, list_), 1);  // two empty rows before row 1
  ListBounds bounds;
  GetListDataBounds(list_, &bounds);
  EXPECT_EQ(bounds.bottom, 5);
  len = sizeof buffer;
  LGetCell(buffer, &len, Cell{3, 0}, list_);
  EXPECT_EQ(std::string(buffer, size_t(len)), "Row 1");
  LDelRow(1, 0, list_);
  len = sizeof buffer;
  LGetCell(buffer, &len, Cell{2, 0}, list_);
  EXPECT_EQ(std::string(buffer, size_t(len)), "Row 1");
  LDelRow(0, 0, list_);
  GetListDataBounds(list_, &bounds);
  EXPECT_EQ(bounds.bottom, 0);
}

TEST_F(ListsTest, TheProgramsProcedureDrawsEachVisibleCell) {
  MakeList(true, 8);
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.front().message, lInitMsg);
  g_calls.clear();
  LSetSelect(true, Cell{2, 0}, list_);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].message, lDrawMsg);
  EXPECT_TRUE(g_calls[0].selected);
  EXPECT_EQ(g_calls[0].cell.v, 2);
  EXPECT_EQ(g_calls[0].data, "Row 2");
  g_calls.clear();
  LUpdate(nullptr, list_);
  // Rows 0 to 5: five whole rows and the part of the sixth that shows.
  ASSERT_EQ(g_calls.size(), 6u);
  EXPECT_EQ(g_calls[5].cell.v, 5);
  g_calls.clear();
  LSetSelect(true, Cell{7, 0}, list_);  // out of view: not drawn
  EXPECT_TRUE(g_calls.empty());
  LDispose(list_);
  list_ = nullptr;
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.back().message, lCloseMsg);
}

TEST_F(ListsTest, ClicksSelectExtendToggleAndDoubleClick) {
  MakeList(false, 6);
  EXPECT_FALSE(LClick(At(1), 0, list_));
  Cell c{0, 0};
  ASSERT_TRUE(LGetSelect(true, &c, list_));
  EXPECT_EQ(c.v, 1);
  EXPECT_TRUE(LClick(At(1), 0, list_));  // the same cell again at once: a double click
  EXPECT_FALSE(LClick(At(1), 0, list_)); // a third press starts again

  LClick(At(3), shiftKey, list_);  // rows 1 to 3
  std::vector<int> selected;
  for (Cell s{0, 0}; LGetSelect(true, &s, list_); ++s.v) selected.push_back(s.v);
  EXPECT_EQ(selected, (std::vector<int>{1, 2, 3}));

  LClick(At(2), cmdKey, list_);  // toggles row 2 off
  selected.clear();
  for (Cell s{0, 0}; LGetSelect(true, &s, list_); ++s.v) selected.push_back(s.v);
  EXPECT_EQ(selected, (std::vector<int>{1, 3}));

  SetListSelectionFlags(list_, lOnlyOne);
  LClick(At(4), shiftKey, list_);
  selected.clear();
  for (Cell s{0, 0}; LGetSelect(true, &s, list_); ++s.v) selected.push_back(s.v);
  EXPECT_EQ(selected, (std::vector<int>{4}));
  EXPECT_EQ(LLastClick(list_).v, 4);

  EXPECT_FALSE(LClick(Point{300, 60}, 0, list_));  // below the view: nothing
  Cell four{4, 0};
  EXPECT_TRUE(LGetSelect(false, &four, list_));
}

TEST_F(ListsTest, TheScrollBarFollowsTheRowsAndScrollsTheList) {
  MakeList(false, 12);
  ControlRef bar = GetListVerticalScrollBar(list_);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetControl32BitMaximum(bar), 7);  // 12 rows, 5 in view
  EXPECT_TRUE(IsControlActive(bar));
  LScroll(3, 0, list_);
  EXPECT_EQ(GetControl32BitValue(bar), 3);
  LScroll(100, 0, list_);
  EXPECT_EQ(GetControl32BitValue(bar), 7);
  ListBounds visible;
  GetListVisibleCells(list_, &visible);
  EXPECT_EQ(visible.top, 7);
  EXPECT_EQ(visible.bottom, 12);
  // A click on the bar's up arrow scrolls through the list's own action.
  Rect barBounds;
  GetControlBounds(bar, &barBounds);
  LClick(Point{int16_t(barBounds.top + 3), int16_t(barBounds.left + 7)}, 0, list_);
  EXPECT_EQ(GetControl32BitValue(bar), 6);
  LSetSelect(true, Cell{0, 0}, list_);
  LAutoScroll(list_);
  EXPECT_EQ(GetControl32BitValue(bar), 0);
  LDelRow(10, 0, list_);
  EXPECT_FALSE(IsControlActive(bar));  // everything shows
}

TEST_F(ListsTest, TextCellsAreDrawnIntoThePortWithTheSelectionColour) {
  MakeList(false, 3);
  LSetSelect(true, Cell{1, 0}, list_);
  QImage& image = host::PortImage(GetWindowPort(window_));
  QColor highlight = QApplication::palette().color(QPalette::Highlight);
  QColor base = QApplication::palette().color(QPalette::Base);
  // Far right in each cell, where no text is.
  EXPECT_EQ(QColor(image.pixel(210, 20 + 20 + 10)).rgb(), highlight.rgb());
  EXPECT_EQ(QColor(image.pixel(210, 20 + 10)).rgb(), base.rgb());
  // Some text pixels differ from the background in the unselected first row.
  bool text = false;
  for (int x = 24; x < 80 && !text; ++x)
    for (int y = 22; y < 38 && !text; ++y) text = QColor(image.pixel(x, y)).rgb() != base.rgb();
  EXPECT_TRUE(text);
  LActivate(false, list_);
  EXPECT_EQ(QColor(image.pixel(210, 20 + 20 + 10)).rgb(), base.rgb());  // inactive lists show no highlight
}

}  // namespace
