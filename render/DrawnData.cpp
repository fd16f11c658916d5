/*
 * Keeps a table of the boxes drawn on the page, one row per recorded object, and the top and
 * bottom of each drawn stave, which grow with those boxes. A row whose final box is not yet known
 * is appended first and completed later through its index. On a scanned page, positions come from
 * the scanned boxes, on the footing that a box and its drawn row share an index. Otherwise
 * barlines are aligned through slots shared by the staves of a system, and StartBarlinePass has to
 * precede each walk.
 */
#include "render/DrawnData.h"

#include <algorithm>

#include "document/StaveChannel.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "pages/PageData.h"

namespace {

// The smallest width and height of a recorded box.
int MinimumExtent() { return 2 * screen_delta.y; }

// An inverted box is caught too, since its extent is negative. With screen_delta.y 2 the minimum
// is 4, so x 10 to 11 becomes 10 to 14.
void Widen(DrawnRow& row) {
  int m = MinimumExtent();
  if (row.x1 - row.x0 < m) row.x1 = int16_t(row.x0 + m);
  if (row.y1 - row.y0 < m) row.y1 = int16_t(row.y0 + m);
}

// Only the 16 rows of the drawn-stave table are widened; a negative or later stave is not one.
bool StaveRow(int stave) { return stave >= 0 && stave < kDrawnStaves; }

void WidenStave(int stave, int y0, int y1) {
  if (!StaveRow(stave)) return;
  if (y0 - 1 >= 0 && y0 - 1 < dstavey1[stave]) dstavey1[stave] = y0 - 1;
  if (y1 + 1 > dstavey2[stave]) dstavey2[stave] = y1 + 1;
}

bool ValidRow(int row) { return row >= 0 && row < kDrawnRows; }

// The scale from page-image pixels to the image strip.
float StripScaleX() { return float(screen_delta.x) * float(outimageZoom) / 100.0f; }
float StripScaleY() { return float(screen_delta.y) * float(outimageZoom) / 100.0f; }

}  // namespace

void ClearDrawnData() { drawndata.count = 0; }

void updatedrawndata(int x0, int x1, int y0, int y1, int stave, int32_t channel, int32_t offset) {
  DrawnRow& row = drawndata.rows[drawndata.count];
  row.x0 = int16_t(x0);
  row.x1 = int16_t(x1);
  row.y0 = int16_t(y0);
  row.y1 = int16_t(y1);
  Widen(row);
  row.stave = stave;
  row.channel = channel;
  row.offset = offset;
  // At the limit the count stays put, so later calls overwrite the same slot, which lies outside
  // the counted rows.
  if (drawndata.count < kDrawnCountLimit) ++drawndata.count;
  WidenStave(stave, y0, y1);
}

// Reads the stored box as two origins and then replaces it, so it may run once per placeholder: a
// second call would measure from the drawn box. Over zeros, an upward y of -120 becomes 120
// downward.
void updatedrawndata2(int x0, int x1, int y0, int y1, int stave, int index) {
  if (!ValidRow(index)) return;
  DrawnRow& row = drawndata.rows[index];
  row.x0 = int16_t(x0 - row.x0);
  row.x1 = int16_t(x1 - row.x1);
  row.y0 = int16_t(row.y0 - y0);
  row.y1 = int16_t(row.y1 - y1);
  Widen(row);
  row.stave = stave;
  if (!StaveRow(stave)) return;
  if (row.y0 > 0 && row.y0 - 1 < dstavey1[stave]) dstavey1[stave] = row.y0 - 1;
  if (row.y1 + 1 > dstavey2[stave]) dstavey2[stave] = row.y1 + 1;
}

void updatedrawndata3(int x0, int x1, int y0, int y1, int stave, int index) {
  if (!ValidRow(index)) return;
  DrawnRow& row = drawndata.rows[index];
  row.x0 = int16_t(x0);
  row.x1 = int16_t(x1);
  row.y0 = int16_t(y0);
  row.y1 = int16_t(y1);
  Widen(row);
  row.stave = stave;
  WidenStave(stave, y0, y1);
}

int getdrawncoords(int index, int stave, int refY, int* x0, int* y0, int* x1, int* y1) {
  index = std::min(index, kDrawnCountLimit - 1);
  int boxes = openScan.nObjectRects;
  if (boxes == 0) return 0;
  if (index < 0 || index >= boxes) {
    *x0 = *y0 = *x1 = *y1 = 0;
    return 0;
  }
  float sx = StripScaleX(), sy = StripScaleY();
  const int16_t* box = openScan.objectRects[index];
  *x0 = int(box[0] * sx);
  *x1 = int(box[1] * sx);
  *y0 = int(box[2] * sy);
  *y1 = int(box[3] * sy);
  // Small staves stretch heights by 4/3 about refY: with refY 100, a y of 130 becomes 100 + 4 * 30
  // / 3 = 140.
  if (stave >= 0 && stave < int(std::size(SmallStave)) && SmallStave[stave]) {
    *y0 = refY + 4 * (*y0 - refY) / 3;
    *y1 = refY + 4 * (*y1 - refY) / 3;
  }
  return 1;
}

namespace {

// The object a drawn row names, or null.
const uint8_t* RowObject(const DrawnRow& row) {
  if (row.channel < 0 || row.channel >= int(std::size(manuscriptArea)) || !manuscriptArea[row.channel]) return nullptr;
  return manuscriptArea[row.channel] + row.offset;
}

// A barline counts for ordering only when it is a real barline (subtype 15 or less).
bool CountsForOrder(const uint8_t* object) {
  return objectClass(object[0]) != 0 || objectSubtype(object[0]) <= 15;
}

}  // namespace

void updatexpos(int* index, int* x, const uint8_t* object, int stave) {
  *index = std::min(*index, kDrawnCountLimit - 1);
  int boxes = openScan.nObjectRects;
  if (boxes == 0 || pagenstaves == 0 || *index >= boxes || *index < 0) return;
  float sx = StripScaleX();
  int16_t* box = openScan.objectRects[*index];
  *x = std::max(0, int(box[0] * sx));
  ++*index;
  int current = *index - 1;
  if (current < 1) return;
  // The index has already moved on, so index - 2 is the row just before this object, the same
  // number as current - 1 for its box.
  int previousRow = *index - 2;
  const DrawnRow& row = drawndata.rows[previousRow];
  const int16_t* previousBox = openScan.objectRects[current - 1];
  if (row.stave != stave || previousBox[0] < 0) return;
  const uint8_t* previous = RowObject(row);
  if (!previous || objectDeleted(previous) || !object || objectDeleted(object)) return;
  if (objectClass(previous[0]) > 5) return;
  if (!CountsForOrder(previous) || !CountsForOrder(object)) return;
  int previousX = int(previousBox[0] * sx);
  if (previousX >= 0 && previousX > *x) {
    *x = previousX;
    int cls = objectClass(object[0]);
    if (cls == 1 || cls == 4 || cls == 5) {
      int16_t newX0 = int16_t(previousBox[0]);
      // The box moves right with its width kept, so the next object is compared with the corrected
      // x: 40 to 52 after a previous 45 becomes 45 to 57. box[1] must be set while box[0] still
      // holds its old value.
      box[1] = int16_t(box[1] + newX0 - box[0]);
      box[0] = newX0;
    }
  }
}

namespace {

int g_barlineMoves = 0;
// The pass that last placed a barline at each alignment slot, and the pass now walking.
int g_slotPass[kBarlineSystems * kBarlinesPerSystem] = {};
// The slots start marked 0 as well, so StartBarlinePass has to run before the first barline, or
// untouched slots would look placed in this pass.
int g_pass = 0;
bool g_passDrawsBarlines = true;

}  // namespace

void StartBarlinePass(bool drawsBarlines) {
  ++g_pass;
  g_passDrawsBarlines = drawsBarlines;
}

int BarlineMoves() { return g_barlineMoves; }

void updateBarlinepos(int* x, int system, int* n) {
  if (openScan.nObjectRects != 0) return;
  // Systems and barlines beyond the table are drawn where the layout puts them.
  if (system >= 0 && system < kBarlineSystems && *n >= 0 && *n < kBarlinesPerSystem) {
    const int index = system * kBarlinesPerSystem + *n;
    int32_t& slot = barlinex[index];
    if (slot < *x) {
      // If two staves reach a slot of 200 with x 210 and then 215 in one pass that draws barlines,
      // the first move is not counted and the second is.
      if (g_slotPass[index] == g_pass || !g_passDrawsBarlines) ++g_barlineMoves;
      slot = *x;
      corrected = true;
    } else {
      *x = slot;
    }
    g_slotPass[index] = g_pass;
  }
  ++*n;
}

int FindDrawnObject(int channel, int32_t offset) {
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == channel && drawndata.rows[i].offset == offset) return i;
  return -1;
}

// The result -1 means either a row outside the count or one recorded without a stave, as a hairpin
// is until it is drawn.
int DrawnObjectStave(int row) {
  if (row < 0 || row >= drawndata.count) return -1;
  return drawndata.rows[row].stave;
}
