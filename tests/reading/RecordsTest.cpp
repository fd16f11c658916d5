// The shared reading records: the stave's fixed layout and the copies between a found stave and
// the form kept with a page.
#include <gtest/gtest.h>

#include <cstring>

#include "records/ReadingRecords.h"

// Fields of the packed records are compared through unary + (a value, not a reference to a
// field that may lie at an odd address).

namespace {

TEST(ReadingRecordsTest, StaveFieldsLieAtTheirFixedOffsets) {
  // The engine reads the record through its own copy of the layout: check the bytes, not just the
  // compile-time offsets.
  stave s{};
  s.left = 0x0102;
  s.lines = 5;
  s.kind = kStaveTablature;
  s.gap = 2.5;
  s.innerLeft = -1;
  unsigned char bytes[sizeof(stave)];
  std::memcpy(bytes, &s, sizeof s);
  EXPECT_EQ(sizeof(stave), 38u);
  EXPECT_EQ(bytes[0], 0x02);  // little-endian
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[8], 5);
  EXPECT_EQ(bytes[24], 1);
  double gap;
  std::memcpy(&gap, bytes + 26, sizeof gap);
  EXPECT_EQ(gap, 2.5);
  EXPECT_EQ(bytes[36], 0xFF);
  EXPECT_EQ(bytes[37], 0xFF);
}

TEST(ReadingRecordsTest, CopiesBetweenStaveAndStoredStaveGoByName) {
  stave s{};
  s.left = 1, s.right = 2, s.top = 3, s.bottom = 4, s.lines = 5, s.thickness = 6, s.slope = 7;
  s.system = 8, s.inSystem = 3, s.centreX = 10, s.centreTop = 11, s.rightTop = 12, s.kind = 2;
  s.gap = 13.5, s.innerRight = 14, s.innerLeft = 15;
  StaveData d{};
  StaveToStaveData(s, d);
  EXPECT_EQ(+d.left, 1);
  EXPECT_EQ(+d.top, 3);
  EXPECT_EQ(+d.right, 2);
  EXPECT_EQ(+d.bottom, 4);
  EXPECT_EQ(+d.slope, 7);
  EXPECT_EQ(+d.system, 8);
  EXPECT_EQ(+d.lines, 5);
  EXPECT_EQ(+d.thickness, 6);
  EXPECT_EQ(+d.centreX, 10);
  EXPECT_EQ(+d.centreTop, 11);
  EXPECT_EQ(+d.rightTop, 12);
  EXPECT_EQ(+d.kind, 2);
  EXPECT_EQ(+d.gap, 13.5);
  EXPECT_EQ(+d.innerRight, 14);
  EXPECT_EQ(+d.innerLeft, 15);

  // Back into a record whose inSystem is 1: it keeps 1, not 3.
  stave t{};
  t.inSystem = 1;
  StaveDataToStave(d, t);
  EXPECT_EQ(+t.inSystem, 1);
  s.inSystem = 1;
  EXPECT_EQ(std::memcmp(&s, &t, sizeof s), 0);
}

TEST(ReadingRecordsTest, RecordSizes) {
  EXPECT_EQ(sizeof(appenditure), 20u);
  EXPECT_EQ(sizeof(note), 271u);
  EXPECT_EQ(sizeof(symbol), 245u);
  EXPECT_EQ(sizeof(slurtie), 10u);
  EXPECT_EQ(sizeof(hairpin), 16u);
  EXPECT_EQ(sizeof(text16), 48u);
  EXPECT_EQ(sizeof(text256), 336u);
  EXPECT_EQ(sizeof(guitarframe), 48u);
}

}  // namespace
