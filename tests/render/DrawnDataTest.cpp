// The drawn-object table, the drawn-stave extents, scanned positions and barline alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pages/PageData.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/ScoreRenderer.h"

namespace {

class DrawnDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearDrawnData();
    // A page walk in an earlier test leaves its rows in the drawn-stave table.
    ndstaves = 0;
    for (int32_t* table : {dstavey, dstaven, dstavexst, dstavexen}) std::fill_n(table, kDrawnStaves, 0);
    for (int i = 0; i < kDrawnStaves; ++i) {
      dstavey1[i] = 10000;
      dstavey2[i] = 0;
    }
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    corrected = false;
    openScan.nObjectRects = 0;
  }
  void TearDown() override {
    openScan.nObjectRects = 0;
    SmallStave[3] = false;
  }
};

TEST_F(DrawnDataTest, SmallBoxesAreWidened) {
  struct Case {
    int x0, x1, y0, y1;
    int wx1, wy1;
  } cases[] = {{10, 10, 10, 10, 12, 12}, {10, 11, 10, 30, 12, 30}, {10, 40, 10, 11, 40, 12}, {10, 40, 10, 40, 40, 40}};
  for (const Case& c : cases) {
    updatedrawndata(c.x0, c.x1, c.y0, c.y1, 0, 1, 2);
    const DrawnRow& row = drawndata.rows[drawndata.count - 1];
    EXPECT_EQ(c.wx1, row.x1);
    EXPECT_EQ(c.wy1, row.y1);
  }
}

TEST_F(DrawnDataTest, CountStopsAt4096) {
  for (int i = 0; i < 4100; ++i) updatedrawndata(i % 500, i % 500 + 5, 0, 5, 0, 1, i);
  EXPECT_EQ(4096, drawndata.count);
  EXPECT_EQ(4095, FindDrawnObject(1, 4095));
  EXPECT_EQ(-1, FindDrawnObject(1, 4096));  // the later objects land beyond the count
  EXPECT_EQ(-1, FindDrawnObject(1, 4099));
}

TEST_F(DrawnDataTest, StaveExtents) {
  updatedrawndata(0, 5, 0, 5, 2, 1, 0);  // a top at y 0 does not lower dstavey1
  EXPECT_EQ(10000, dstavey1[2]);
  EXPECT_EQ(6, dstavey2[2]);
  updatedrawndata(0, 5, 40, 90, 2, 1, 0);
  EXPECT_EQ(39, dstavey1[2]);
  EXPECT_EQ(91, dstavey2[2]);
  updatedrawndata(0, 5, -5, 5, -1, 1, 0);  // no stave: no extents
  EXPECT_EQ(-1, DrawnObjectStave(drawndata.count - 1));
}

TEST_F(DrawnDataTest, StaveRowsBeyondTheTableAreNotRecorded) {
  int32_t guard = dstavey[0];
  for (int stave : {16, 17, 40}) {
    updatedrawndata(0, 5, 40, 90, stave, 1, 0);
    updatedrawndata3(0, 5, 40, 90, stave, 0);
    updatedrawndata2(0, 5, -40, -90, stave, 0);
  }
  EXPECT_EQ(guard, dstavey[0]);
  for (int i = 0; i < kDrawnStaves; ++i) EXPECT_EQ(0, dstavey2[i]) << i;
  for (int i = 0; i < kDrawnStaves; ++i) EXPECT_EQ(0, dstaven[i]) << i;  // the table after it
}

TEST_F(DrawnDataTest, CompletingAndOverwritingRows) {
  updatedrawndata(0, 0, 0, 0, 1, 3, 8);
  int row = drawndata.count - 1;
  // A row stored with zeros receives the box with y turned downward.
  updatedrawndata2(100, 140, -50, -70, 4, row);
  EXPECT_EQ(100, drawndata.rows[row].x0);
  EXPECT_EQ(140 - 2, drawndata.rows[row].x1);  // the stored x1 had been widened to 2
  EXPECT_EQ(50, drawndata.rows[row].y0);
  EXPECT_EQ(4, drawndata.rows[row].stave);
  EXPECT_EQ(3, drawndata.rows[row].channel);
  updatedrawndata3(5, 6, 7, 7, 5, row);
  EXPECT_EQ(7, drawndata.rows[row].x1);  // widened to two units
  EXPECT_EQ(9, drawndata.rows[row].y1);
  EXPECT_EQ(8, drawndata.rows[row].offset);
  EXPECT_EQ(1, drawndata.count);
}

// The renderer's three entries reach the same table: each call's row and stave extents match
// what the table's own functions give.
TEST_F(DrawnDataTest, TheRenderersEntriesRecordTheSameRows) {
  struct Call {
    int kind;  // 1 new row, 2 completed, 3 overwritten
    int x0, x1, y0, y1, stave;
  } calls[] = {{1, 0, 0, 0, 0, 1}, {2, 100, 140, -50, -70, 4}, {3, 5, 6, 7, 7, 5}, {1, 10, 11, 40, 90, 2},
               {3, 20, 60, 30, 31, 2}, {2, 3, 4, -1, -2, 6}};
  struct Row {
    int x0, x1, y0, y1, stave, channel, offset, count, top, bottom;
  };
  auto run = [&](bool throughRenderer) {
    SetUp();
    std::vector<Row> rows;
    int row = -1;
    for (const Call& c : calls) {
      if (c.kind == 1) {
        if (throughRenderer)
          CScoreRenderer::UpdateDrawnData(c.x0, c.x1, c.y0, c.y1, c.stave, 3, 8);
        else
          updatedrawndata(c.x0, c.x1, c.y0, c.y1, c.stave, 3, 8);
        row = drawndata.count - 1;
      } else if (c.kind == 2) {
        if (throughRenderer)
          CScoreRenderer::UpdateDrawnData2(c.x0, c.x1, c.y0, c.y1, c.stave, row);
        else
          updatedrawndata2(c.x0, c.x1, c.y0, c.y1, c.stave, row);
      } else if (throughRenderer) {
        CScoreRenderer::UpdateDrawnData3(c.x0, c.x1, c.y0, c.y1, c.stave, row);
      } else {
        updatedrawndata3(c.x0, c.x1, c.y0, c.y1, c.stave, row);
      }
      const auto& r = drawndata.rows[row];
      rows.push_back({r.x0, r.x1, r.y0, r.y1, r.stave, r.channel, r.offset, drawndata.count, dstavey1[c.stave],
                      dstavey2[c.stave]});
    }
    return rows;
  };
  const std::vector<Row> direct = run(false), renderer = run(true);
  ASSERT_EQ(direct.size(), renderer.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&direct[i], &renderer[i], sizeof(Row)), 0);
  }
  // The calls did change the table: the last overwritten row holds its widened box.
  EXPECT_EQ(renderer[4].x1, 60);
  EXPECT_EQ(renderer[4].y1, 32);
  EXPECT_EQ(renderer[5].count, 2);
}

TEST_F(DrawnDataTest, ScannedBoxes) {
  int x0 = -7, y0 = -7, x1 = -7, y1 = -7;
  EXPECT_EQ(0, getdrawncoords(0, 0, 0, &x0, &y0, &x1, &y1));  // no boxes: outputs untouched
  EXPECT_EQ(-7, x0);
  openScan.nObjectRects = 2;
  int16_t boxes[2][4] = {{10, 20, 130, 150}, {30, 40, 50, 60}};
  std::memcpy(openScan.objectRects, boxes, sizeof boxes);
  double savedZoom = outimageZoom;
  outimageZoom = 100;
  EXPECT_EQ(0, getdrawncoords(5, 0, 0, &x0, &y0, &x1, &y1));
  EXPECT_EQ(0, x0 + y0 + x1 + y1);
  EXPECT_EQ(1, getdrawncoords(0, 0, 100, &x0, &y0, &x1, &y1));
  EXPECT_EQ(130, y0);
  SmallStave[3] = true;  // a small stave reports y 4/3 as far from refY
  EXPECT_EQ(1, getdrawncoords(0, 3, 100, &x0, &y0, &x1, &y1));
  EXPECT_EQ(140, y0);
  EXPECT_EQ(166, y1);
  outimageZoom = savedZoom;
}

TEST_F(DrawnDataTest, BarlineAlignment) {
  // Three rows whose barline 0 lies at 100, 120 and 110.
  int xs[] = {100, 120, 110}, want[] = {100, 120, 120};
  for (int i = 0; i < 3; ++i) {
    int x = xs[i], n = 0;
    updateBarlinepos(&x, 5, &n);
    EXPECT_EQ(want[i], x);
    EXPECT_EQ(1, n);
  }
  EXPECT_EQ(120, barlinex[5 * kBarlinesPerSystem]);
  EXPECT_TRUE(corrected);
}

TEST_F(DrawnDataTest, BarlineAlignmentSkippedBeyondTheTable) {
  struct Case {
    int system, n;
  } cases[] = {{128, 0}, {500, 3}, {0, 40}, {127, 45}};
  for (const Case& c : cases) {
    int x = 300, n = c.n;
    updateBarlinepos(&x, c.system, &n);
    EXPECT_EQ(300, x);
    EXPECT_EQ(c.n + 1, n);
  }
  EXPECT_FALSE(corrected);
  for (int32_t slot : barlinex) EXPECT_EQ(0, slot);
  // With object boxes the scan's positions hold: nothing is aligned.
  openScan.nObjectRects = 1;
  int x = 50, n = 0;
  updateBarlinepos(&x, 0, &n);
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, barlinex[0]);
}

}  // namespace
