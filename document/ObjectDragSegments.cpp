/*
 * Maps a document x on the drawn row `selrectn` to a grab code, storing the matching end flags
 * unless probing. An index outside the drawn rows returns before the row is read.
 */
#include "document/ObjectDragSegments.h"

#include "document/EditorState.h"
#include "records/DrawnRecords.h"

namespace {

void setMovingEnds(bool start, bool end, bool probe) {
  if (probe) return;
  g_MovingObjectStart = start;
  g_MovingObjectEnd = end;
}

}  // namespace

int setObjectDragSegment(int x, int, bool probe) {
  if (selrectn < 0 || selrectn >= drawndata.count) return -1;
  const DrawnRow& r = drawndata.rows[selrectn];
  // Whole-number division: for a row from 100 to 110 the quarter is 2, so x below 102 grabs the
  // start and x above 108 the end.
  const int quarter = (r.x1 - r.x0) / 4;
  if (x < r.x0 + quarter) {
    setMovingEnds(true, false, probe);
    return 0;
  }
  if (x > r.x1 - quarter) {
    setMovingEnds(false, true, probe);
    return 2;
  }
  setMovingEnds(true, true, probe);
  return 1;
}

int setObjectDragSegmentHalves(int x, int, bool probe) {
  if (selrectn < 0 || selrectn >= drawndata.count) return -1;
  const DrawnRow& r = drawndata.rows[selrectn];
  if (x < r.x0 + (r.x1 - r.x0) / 2) {
    setMovingEnds(true, true, probe);
    return 0;
  }
  setMovingEnds(false, true, probe);
  return 1;
}
