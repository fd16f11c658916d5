#include "shell/ObjectDrag.h"

#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/StaveChannel.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"

namespace scoredrag {
namespace {

constexpr int kNoVoice = -1;
constexpr int16_t kFarEdge = 0x4000;

// The object of a drawn row, read through the row's own stave channel; null outside it.
const uint8_t* RowObject(int row) {
  const DrawnRow& r = drawndata.rows[row];
  if (r.channel < 0 || r.channel >= kChannelSlots || !manuscriptArea[r.channel]) return nullptr;
  if (r.offset < 0 || r.offset >= manuscriptPtr[r.channel]) return nullptr;
  return manuscriptArea[r.channel] + r.offset;
}

int VoiceOf(const uint8_t* o) {
  if (objectClass(o[0]) == kClassNote) return (o[4] >> 3) & 3;
  if (objectClass(o[0]) == kClassRest) return o[1] >> 6;
  return kNoVoice;
}

bool GroupOrText(const uint8_t* o) { return objectClass(o[0]) == kClassGroup || objectClass(o[0]) == kClassText; }

int16_t ImageX(int row, int side) {
  return row < openScan.nObjectRects && row < kPageMaxObjectRects ? openScan.objectRects[row][side] : 0;
}

// The neighbouring limit from the rows after (step 1) or before (step -1) `row` on its drawn stave:
// the facing edge of the first object that is not a group, a text or deleted when it shares the
// voice and both are visible, else its far edge. False when the walk finds none.
bool Neighbour(int row, int step, const uint8_t* own, int16_t* limit) {
  const int stave = drawndata.rows[row].stave, voice = VoiceOf(own);
  for (int r = row + step; r >= 0 && r < drawndata.count && r < kDrawnRows; r += step) {
    const int s = drawndata.rows[r].stave;
    if (s >= 0 && s != stave) return false;
    const uint8_t* o = RowObject(r);
    if (!o || GroupOrText(o) || objectDeleted(o)) continue;
    const int other = VoiceOf(o);
    const bool facing = (voice == other || voice == kNoVoice || other == kNoVoice) && objectVisible(own) &&
                        objectVisible(o);
    // Walking back the facing edge is the neighbour's right (x1); walking on, its left (x0).
    *limit = ImageX(r, facing == (step < 0) ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace

void calculateDragBoundary() {
  // 1. Anywhere on the page.
  g_DragBoundary = Rect{0, 0, kFarEdge, kFarEdge};
  const int row = editrectn;
  if (row < 0 || row >= drawndata.count || row >= kDrawnRows) return;
  const uint8_t* own = RowObject(row);
  if (!own || GroupOrText(own)) return;
  // 2. Between the stave's ends.
  const int stave = drawndata.rows[row].stave;
  if (stave >= 0 && stave < pagenstaves && stave < kPageMaxStaves) {
    g_DragBoundary.left = pagestaves[stave].left;
    g_DragBoundary.right = pagestaves[stave].right;
  }
  // 3. and 4. Between the neighbours.
  Neighbour(row, -1, own, &g_DragBoundary.left);
  Neighbour(row, 1, own, &g_DragBoundary.right);
  // 5. A limit for the object's left edge.
  const int x0 = ImageX(row, 0), x1 = ImageX(row, 1);
  if (x0 < x1) {
    g_DragBoundary.right = int16_t(g_DragBoundary.right - (x1 - x0));
  } else {
    const double z = outimageZoom / 100;
    const DrawnRow& r = drawndata.rows[row];
    g_DragBoundary.right = int16_t(g_DragBoundary.right - (z > 0 ? int((r.x1 - r.x0) / z) : 0));
  }
}

}  // namespace scoredrag
