// The rows a selection rectangle takes: boxes wholly inside it, in row order, without barlines,
// time signatures, texts of subtype 16 and rows drawn left of the page.
#include <gtest/gtest.h>

#include <vector>

#include "records/DrawnRecords.h"
#include "records/ScoreDocument.h"
#include "shell/ScoreDrags.h"

namespace {

class SelectionRectangle : public ::testing::Test {
 protected:
  void SetUp() override {
    savedArea_ = manuscriptArea[1];
    savedLength_ = manuscriptPtr[1];
    // Row i: object i of channel 1 (4 bytes each) in a box 10 wide and 20 high at x = 20 i.
    const uint8_t firsts[] = {4, 0, 3, 7 | 16 << 3, 5, 4, 7};
    for (size_t i = 0; i < std::size(firsts); ++i) bytes_.insert(bytes_.end(), {firsts[i], 0, 0, 0});
    manuscriptArea[1] = bytes_.data();
    manuscriptPtr[1] = int32_t(bytes_.size());
    for (int i = 0; i < int(std::size(firsts)); ++i)
      drawndata.rows[i] = DrawnRow{int16_t(20 * i), int16_t(20 * i + 10), 100, 120, 1, 4 * i, 0};
    drawndata.rows[6].x0 = -5;  // drawn left of the page
    drawndata.count = int16_t(std::size(firsts));
  }
  void TearDown() override {
    manuscriptArea[1] = savedArea_;
    manuscriptPtr[1] = savedLength_;
    drawndata.count = 0;
  }
  std::vector<int> Inside(int x0, int y0, int x1, int y1, int most = 1024) {
    int rows[1024];
    const int n = scoredrag::RowsInside(x0, y0, x1, y1, rows, most);
    return std::vector<int>(rows, rows + n);
  }
  std::vector<uint8_t> bytes_;
  uint8_t* savedArea_ = nullptr;
  int32_t savedLength_ = 0;
};

TEST_F(SelectionRectangle, TakesTheBoxesWhollyInside) {
  struct Case {
    int x0, y0, x1, y1, most;
    std::vector<int> rows;
  } cases[] = {
      {-10, 90, 200, 130, 1024, {0, 4, 5}},  // barline, time signature, text 16 and the row left of the page out
      {200, 130, -10, 90, 1024, {0, 4, 5}},  // corners either way round
      {78, 100, 110, 120, 1024, {4, 5}},     // edges on the boxes' edges count as inside
      {81, 100, 110, 120, 1024, {5}},        // row 4's box only touched
      {-10, 101, 200, 130, 1024, {}},        // every box cut at its top
      {-10, 90, 200, 130, 2, {0, 4}},        // at most two
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rows, Inside(c.x0, c.y0, c.x1, c.y1, c.most)) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

}  // namespace
