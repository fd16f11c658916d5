// The limits of a dragged object's page-image position: the stave's ends, or the facing edges of
// the neighbours that share its voice and are visible, the far edges of the others.
#include <gtest/gtest.h>

#include <vector>

#include "document/EditorState.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "shell/ObjectDrag.h"

namespace {

// Each list of objects puts the dragged one at index 3, so three rows come before it and two
// after.
constexpr int kRows = 6, kSelected = 3;

struct Object {
  uint8_t bytes[8];
  int stave;
  int16_t x0, x1;
};
// A note's voice goes into byte 4 from bit 3 up, while a rest has it in the top two bits of byte
// 1: voice 1 is 8 here and 64 in Rest.
Object Note(int voice, int16_t x0, int16_t x1, int stave = 0) {
  return {{4, 3 << 2, 0, 0, uint8_t(voice << 3), 0x10, 0, 0}, stave, x0, x1};
}
// Bit 0x20 of byte 1 hides the rest. A hidden rest limits the drag by its far edge even in the
// same voice.
Object Rest(int voice, bool hidden, int16_t x0, int16_t x1, int stave = 0) {
  return {{5, uint8_t(voice << 6 | (hidden ? 0x20 : 0) | 3), 0, 0, 0, 0, 0, 0}, stave, x0, x1};
}
Object Text(int16_t x0, int16_t x1) { return {{7, 0, 0, 0, 0, 0, 0, 0}, 0, x0, x1}; }

class DragBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    savedArea_ = manuscriptArea[1];
    savedLength_ = manuscriptPtr[1];
    savedRects_ = openScan.nObjectRects;
    pagenstaves = 2;
    pagestaves[0] = StaveData{};
    pagestaves[0].left = 20;
    pagestaves[0].right = 500;
    outimageZoom = 100;
  }
  void TearDown() override {
    manuscriptArea[1] = savedArea_;
    manuscriptPtr[1] = savedLength_;
    openScan.nObjectRects = savedRects_;
    drawndata.count = 0;
    pagenstaves = 0;
    editrectn = -1;
    outimageZoom = 100;
  }
  Rect Boundary(const std::vector<Object>& objects) {
    bytes_.clear();
    for (size_t i = 0; i < objects.size(); ++i) {
      const Object& o = objects[i];
      bytes_.insert(bytes_.end(), o.bytes, o.bytes + 8);
      // The drawn position is four times the image position and the drawn width is 40 against an
      // image width of 10, so a limit taken from the wrong record shows. The sixth value is the
      // object's byte offset in bytes_, eight bytes an object.
      drawndata.rows[i] = DrawnRow{int16_t(4 * o.x0), int16_t(4 * o.x0 + 40), 0, 10, 1, int32_t(8 * i), o.stave};
      openScan.objectRects[i][0] = o.x0;
      openScan.objectRects[i][1] = o.x1;
    }
    // The pointer is taken only after the loop, since an insert may move the vector's storage.
    manuscriptArea[1] = bytes_.data();
    manuscriptPtr[1] = int32_t(bytes_.size());
    drawndata.count = int16_t(objects.size());
    openScan.nObjectRects = int16_t(objects.size());
    editrectn = kSelected;
    scoredrag::calculateDragBoundary();
    return scoredrag::g_DragBoundary;
  }
  std::vector<uint8_t> bytes_;
  uint8_t* savedArea_ = nullptr;
  int32_t savedLength_ = 0;
  int16_t savedRects_ = 0;
};

TEST_F(DragBoundary, NeighboursOfTheSameStaveLimitTheObjectsLeftEdge) {
  struct Case {
    const char* what;
    std::vector<Object> rows;
    int left, right;
  } cases[] = {
      {"other voice before: its left; hidden rest after: its right less the width",
       {Note(0, 100, 110), Note(1, 120, 130), Text(135, 140), Note(0, 150, 160), Rest(0, true, 170, 180),
        Note(0, 200, 210)},
       120, 180 - 10},
      {"same voice on both sides: the facing edges",
       {Note(0, 100, 110), Note(0, 120, 130), Text(135, 140), Note(0, 150, 160), Rest(0, false, 170, 180),
        Note(0, 200, 210)},
       130, 170 - 10},
      {"neighbours on other staves: the stave's ends",
       {Note(0, 100, 110, 1), Note(0, 120, 130, 1), Text(135, 140), Note(0, 150, 160), Rest(0, false, 170, 180, 1),
        Note(0, 200, 210, 1)},
       20, 500 - 10},
      {"a row of no stave does not end the walk",
       {Note(0, 100, 110), Note(1, 120, 130, -1), Text(135, 140), Note(0, 150, 160), Rest(0, false, 170, 180),
        Note(0, 200, 210)},
       120, 170 - 10},
  };
  // The right limit is for the object's left edge, so its width of 160 - 150 = 10 comes off. In
  // the last case the row of stave -1 still sets the left limit: its voice differs, so its far
  // edge 120 counts.
  for (const Case& c : cases) {
    const Rect b = Boundary(c.rows);
    EXPECT_EQ(c.left, b.left) << c.what;
    EXPECT_EQ(c.right, b.right) << c.what;
    EXPECT_EQ(0, b.top) << c.what;
    EXPECT_EQ(0x4000, b.bottom) << c.what;
  }
}

TEST_F(DragBoundary, TextsAndObjectsWithoutAnImageWidth) {
  const Rect text = Boundary({Note(0, 100, 110), Note(0, 120, 130), Note(0, 135, 140), Text(150, 160),
                              Note(0, 170, 180), Note(0, 200, 210)});
  // A text takes no limit from its neighbours, although notes stand on both sides.
  EXPECT_EQ(0, text.left);
  EXPECT_EQ(0x4000, text.right);
  // No image width: the drawn width (40 units) at the strip's zoom of 200 %.
  outimageZoom = 200;
  // Equal edges of 150 make the image width zero. The 40 drawn units then count as 40 * 100 / 200
  // = 20, taken off the next note's left edge at 170.
  const Rect flat = Boundary({Note(0, 100, 110), Note(0, 120, 130), Note(0, 135, 140), Note(0, 150, 150),
                              Note(0, 170, 180), Note(0, 200, 210)});
  EXPECT_EQ(140, flat.left);
  EXPECT_EQ(170 - 20, flat.right);  // every drawn row is 40 units wide
}

}  // namespace
