// Scrolling an edited object into view in the score window.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/EditorView.h"
#include "host/app/HostApp.h"
#include "host/controls/Controls.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "platform/Hook.h"
#include "platform/WindowLayer.h"
#include "records/DrawnRecords.h"
#include "render/ScoreRenderer.h"
#include "shell/EditorLinks.h"
#include "shell/Scrolling.h"
#include "support/TestEnv.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

class EnsureObjectVisible : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
    hooks_.keepAll();
    InstallEditorLinks();
    outputWin = GetNewCWindow(128, nullptr, reinterpret_cast<WindowRef>(-1));
    SizeWindow(outputWin, kWidth, kHeight, false);
    ShowWindow(outputWin);
    // A Rect is top, left, bottom, right, so this bar is 16 wide and 100 tall: entry 0 is the
    // vertical bar and entry 1 the horizontal one.
    Rect r{0, 0, 100, 16};
    CreateScrollBarControl(outputWin, &r, 0, 0, 8000, 100, true, nullptr, &outputWinData[0]);
    r = Rect{0, 0, 16, 100};
    CreateScrollBarControl(outputWin, &r, 0, 0, 8000, 100, true, nullptr, &outputWinData[1]);
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
    CScoreRenderer::SetAbsoluteZoomFactor(2, false);
    // The bars run to 8000 but the scroll range ends at 4000, so a result of 4000 shows the range
    // and not a bar's maximum.
    outputHMax = outputVMax = 4000;
    outputHScroll = outputVScroll = 0;
    saved_ = drawndata;
    drawndata.count = 1;
  }
  void TearDown() override {
    drawndata = saved_;
    DisposeWindow(outputWin);
    outputWin = reinterpret_cast<WindowRef>(1);
    outputWinData[0] = outputWinData[1] = nullptr;
    outputHScroll = outputVScroll = outputHMax = outputVMax = 0;
    CScoreRenderer::SetAbsoluteZoomFactor(1, false);
  }

  // The bar's value is set first and the thumb part is then reported, so that the window scrolls
  // to that value as after a dragged thumb.
  static void ScrollTo(int h, int v) {
    SetControl32BitValue(outputWinData[1], h);
    HandleScroll(outputWin, outputWinData[1], kPartThumb);
    SetControl32BitValue(outputWinData[0], v);
    HandleScroll(outputWin, outputWinData[0], kPartThumb);
  }

  HookGuard hooks_;
  DrawnData saved_{};
};

// Boxes in document units; the zoom is 2, the window 400 x 300 pixels.
TEST_F(EnsureObjectVisible, ScrollsOnlyAlongTheAxesWhereTheBoxIsOutOfViewAndCentresIt) {
  struct Case {
    const char* what;
    int16_t x0, x1, y0, y1;
    bool force;
    int startH, startV, h, v;
  } cases[] = {
      {"in view", 50, 60, 50, 60, false, 0, 0, 0, 0},
      {"in view, forced", 150, 160, 100, 110, true, 0, 0, 110, 60},
      {"right of the window", 500, 520, 50, 60, false, 0, 0, 820, 0},
      {"lower edge on the window's bottom", 50, 60, 140, 150, false, 0, 0, 0, 140},
      {"lower edge just above it", 50, 60, 140, 149, false, 0, 0, 0, 0},
      {"above the scroll position", 50, 60, 10, 20, false, 0, 1000, 0, 0},
      {"left of the scroll position", 100, 110, 600, 610, false, 500, 1100, 10, 1100},
      {"beyond the scroll range", 3000, 3010, 3000, 3010, false, 0, 0, 4000, 4000},
  };
  // A scrolled axis puts the box's centre in the window's middle, held to 0 to 4000. For 500 to
  // 520 that is 510 * 2 - 400 / 2 = 820. A lower edge of 150 * 2 = 300 counts as out of view, 149
  // * 2 = 298 does not. In the last case 3005 * 2 - 200 = 5810 becomes 4000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollTo(c.startH, c.startV);
    ASSERT_EQ(outputHScroll, c.startH);
    ASSERT_EQ(outputVScroll, c.startV);
    // A scroll redraws the window, and a painter an earlier test of the process left connected
    // draws the table anew: each case sets its one row again.
    drawndata.count = 1;
    drawndata.rows[0] = DrawnRow{c.x0, c.x1, c.y0, c.y1, 0, 0, 0};
    ensureObjectVisible(0, c.force, nullptr);
    EXPECT_EQ(outputHScroll, c.h);
    EXPECT_EQ(outputVScroll, c.v);
  }
}

TEST_F(EnsureObjectVisible, ARowOutsideTheTableScrollsNothing) {
  // Row 1 is filled but lies past the count of 1. Its far-off box would scroll both axes if the
  // count were not checked.
  drawndata.rows[1] = DrawnRow{3000, 3010, 3000, 3010, 0, 0, 0};
  for (int row : {-1, 1}) {
    Rect box{1, 2, 3, 4};
    ensureObjectVisible(row, true, &box);
    EXPECT_EQ(outputHScroll, 0);
    EXPECT_EQ(outputVScroll, 0);
    // The caller's box keeps its old values when the row is refused.
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 4);
  }
}

TEST_F(EnsureObjectVisible, GivesTheBoxInScreenCoordinatesAfterScrolling) {
  drawndata.rows[0] = DrawnRow{500, 520, 200, 210, 0, 0, 0};
  Rect box{};
  ensureObjectVisible(0, false, &box);
  ASSERT_EQ(outputHScroll, 820);
  ASSERT_EQ(outputVScroll, 260);
  Rect window{};
  GetWindowRect(outputWin, &window);
  // The box is scaled by the zoom, less the scroll position, plus the window's origin: 500 * 2 -
  // 820 puts the left edge 180 pixels into the window. The scroll itself is 510 * 2 - 200 = 820
  // across and 205 * 2 - 150 = 260 down.
  EXPECT_EQ(box.left, window.left + 1000 - 820);
  EXPECT_EQ(box.right, window.left + 1040 - 820);
  EXPECT_EQ(box.top, window.top + 400 - 260);
  EXPECT_EQ(box.bottom, window.top + 420 - 260);
}

}  // namespace
