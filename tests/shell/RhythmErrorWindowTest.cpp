// The rhythm-error window: the rows that fit its height with the overflow line, the selected row,
// a click that shows and selects a bar or clears the selection, the reset, and the renderer's
// question whether a bar is the one selected.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "document/EditorView.h"
#include "document/ScoreWindowHooks.h"
#include "platform/Hook.h"
#include "platform/WindowTestSupport.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/RhythmChecker.h"
#include "shell/DragZoom.h"
#include "shell/RhythmErrorWindow.h"
#include "shell/WindowTable.h"

namespace {

constexpr int kWidth = 300;

// The bars the check under test reports: bar i lies on page 1 + i / 4, closes at offset 10 i of
// channel 1 + i % 3.
int g_reported = 0;
bool ReportChosen(BadTimingPos* list, int32_t* count) {
  for (int i = 0; i < g_reported && i < kMaxBadBars; ++i) list[i] = BadTimingPos{1 + i / 4, i, 1 + i % 3, 10 * i};
  *count = g_reported;
  return true;
}

std::vector<int> g_shownPages;
int g_madeVisible = 0;

class RhythmErrorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    windowtest::UseProgramResources();
    windowtest::ResetWindowLayer();
    rhythmwindow::ResetBadBars();
    rhythmwindow::SetBadBarCheck(ReportChosen);
    g_reported = 0;
    g_shownPages.clear();
    g_madeVisible = 0;
    CurrentPage = 1;
    NumPages = 0;
    drawndata.count = 0;
    savedDC_ = GlobalDC;
  }
  void TearDown() override {
    rhythmwindow::SetBadBarCheck(nullptr);
    rhythmwindow::ResetBadBars();
    CurrentPage = NumPages = 0;
    GlobalDC = savedDC_;
    windowtest::ResetWindowLayer();
  }
  void Paint(int height) {
    rhythmerrorWin = windowtest::PlainWindow(200, 100, kWidth, height);
    ASSERT_TRUE(rhythmerrorWin);
    SetPort(GetWindowPort(rhythmerrorWin));
    GlobalDC = GetWindowPort(rhythmerrorWin);
    rhythmwindow::RedrawRhythmError(0, 0);
  }
  static uint32_t Pixel(int h, int v) {
    RGBColor c;
    GetCPixel(short(h), short(v), &c);
    return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
  }
  // Pixels of row `row`'s band coloured like the given kind of text.
  static int Count(int row, bool (*kind)(uint32_t)) {
    int n = 0;
    for (int v = 2 + 16 * row; v < 18 + 16 * row; ++v)
      for (int h = 0; h < kWidth; ++h) n += kind(Pixel(h, v));
    return n;
  }
  static bool Red(uint32_t c) { return (c >> 16) > 180 && ((c >> 8) & 255) < 140 && (c & 255) < 140; }
  static bool Green(uint32_t c) { return (c >> 16) < 120 && ((c >> 8) & 255) > 110 && (c & 255) < 120; }
  GrafPtr savedDC_ = nullptr;
};

TEST_F(RhythmErrorWindow, ShowsTheRowsThatFitAndTellsHowManyAreLeftOut) {
  struct Case {
    int reported, height, drawn;
    bool overflow;
  } cases[] = {
      {0, 40, 0, false},    {1, 40, 1, false},   {10, 40, 1, true},  {300, 40, 1, true},
      {0, 400, 0, false},   {1, 400, 1, false},  {10, 400, 10, false}, {300, 400, 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reported << " bars, " << c.height << " high");
    g_reported = c.reported;
    Paint(c.height);
    EXPECT_EQ(c.reported, g_NBadBars);
    EXPECT_EQ(c.drawn, g_NBadBarsDrawn);
    if (c.reported == 0) {
      EXPECT_GT(Count(0, Green), 10);  // the line saying every bar adds up
      EXPECT_EQ(0, Count(0, Red));
    }
    for (int row = 0; row < c.drawn; ++row) EXPECT_GT(Count(row, Red), 10) << "row " << row;
    const int rowsInWindow = c.height / 16;
    if (c.drawn < rowsInWindow) {
      EXPECT_EQ(c.overflow, Count(c.drawn, Red) > 10) << "the overflow line";
    }
    windowtest::ResetWindowLayer();
  }
}

TEST_F(RhythmErrorWindow, TheSelectedRowStandsOnADarkRedBarAndIsDroppedWhenNoLongerShown) {
  g_reported = 10;
  g_CurrentBadBar = 2;
  Paint(400);
  EXPECT_EQ(2, g_CurrentBadBar);
  EXPECT_EQ(0xA00000u, Pixel(kWidth - 3, 2 + 16 * 2 + 1));
  EXPECT_NE(0xA00000u, Pixel(kWidth - 3, 2 + 16 * 1 + 1));
  EXPECT_GT(Count(1, Red), 10);
  EXPECT_EQ(0, Count(2, Red));  // its text is black
  windowtest::ResetWindowLayer();
  Paint(40);  // one row shown: row 2 is gone
  EXPECT_EQ(-1, g_CurrentBadBar);
}

TEST_F(RhythmErrorWindow, AClickOnAShownRowShowsItsPageAndSelectsItAnywhereElseClears) {
  HookGuard guard;
  guard.set(DisplayPageInScore, [](int page, bool, bool) {
    g_shownPages.push_back(page);
    return true;
  });
  guard.set(ensureObjectVisible, [](int, bool, Rect*) { g_madeVisible++; });
  g_reported = 6;  // rows 0-3 on page 1, rows 4-5 on page 2
  Paint(400);
  ASSERT_EQ(6, g_NBadBarsDrawn);
  CurrentPage = 2;
  struct Case {
    int y, buttons, selected;
    std::vector<int> pages;
  } cases[] = {
      {5, kClickAdjust, 0, {1}},        // row 0 lies on page 1
      {2 + 16 * 5, kClickAdjust, 5, {}}, // row 5 lies on the page shown
      {2 + 16 * 3 + 15, kClickAdjust, 3, {1}},
      {2 + 16 * 6, kClickAdjust, -1, {}},  // below the last row
      {5, kClickSingle, -1, {}},           // not this window's click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    g_shownPages.clear();
    g_CurrentBadBar = -1;
    event_pollblock click = event_pollblock::Click(10, c.y, c.buttons, rhythmerrorWin, 0);
    rhythmwindow::rhythmErrorClicked(click.words);
    EXPECT_EQ(c.selected, g_CurrentBadBar);
    EXPECT_EQ(c.pages, g_shownPages);
  }
  EXPECT_EQ(0, g_madeVisible);  // no row of the score drawn: nothing to scroll to
}

TEST_F(RhythmErrorWindow, TheScoreMarksOnlyTheSelectedShownBar) {
  g_reported = 10;
  Paint(400);
  struct Case {
    int selected, drawn, channel, offset;
    bool marked;
  } cases[] = {
      {3, 10, 1, 30, true},  {3, 10, 2, 30, false}, {3, 10, 1, 20, false},
      {-1, 10, 1, 0, false}, {3, 3, 1, 30, false},  // a row no longer shown
  };
  for (const Case& c : cases) {
    g_CurrentBadBar = c.selected;
    g_NBadBarsDrawn = c.drawn;
    EXPECT_EQ(c.marked, rhythm::currentBadBar(c.channel, c.offset)) << c.selected << " " << c.channel;
  }
  rhythmwindow::ResetBadBars();
  EXPECT_EQ(0, g_NBadBars);
  EXPECT_EQ(0, g_NBadBarsDrawn);
  EXPECT_EQ(-1, g_CurrentBadBar);
}

// A held copy of the list outlives the list's reset and puts back its rows, the rows drawn and the
// selection.
TEST_F(RhythmErrorWindow, AHeldListComesBackAfterAReset) {
  g_BadBarList[0] = BadTimingPos{2, 7, 1, 30};
  g_BadBarList[1] = BadTimingPos{3, 9, 2, 44};
  g_NBadBars = 2;
  g_NBadBarsDrawn = 2;
  g_CurrentBadBar = 1;
  const std::function<void()> putBack = rhythmwindow::HoldBadBars();
  rhythmwindow::ResetBadBars();
  g_BadBarList[1] = BadTimingPos{};
  putBack();
  EXPECT_EQ(2, g_NBadBars);
  EXPECT_EQ(2, g_NBadBarsDrawn);
  EXPECT_EQ(1, g_CurrentBadBar);
  EXPECT_EQ(9, g_BadBarList[1].bar);
  EXPECT_EQ(44, g_BadBarList[1].offset);
  rhythmwindow::ResetBadBars();
}

TEST_F(RhythmErrorWindow, TheRhythmCheckerListsNothingForAnEmptyScore) {
  rhythmwindow::SetBadBarCheck(nullptr);
  const int32_t staves = openScan.scoreStaves;
  openScan.scoreStaves = 0;
  Paint(100);
  openScan.scoreStaves = staves;
  EXPECT_EQ(0, g_NBadBars);
  EXPECT_GT(Count(0, Green), 10);
}

}  // namespace
