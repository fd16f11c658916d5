#include "document/EditBlock.h"

#include <algorithm>
#include <cstring>

#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/StaveChannel.h"
#include "platform/Sprite.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"

uint8_t* editTemplate(int cls) {
  switch (cls & 7) {
    case kClassBarline: return edbarlineBlock;
    case kClassClef: return edclefBlock;
    case kClassKeySig: return edkeysigBlock;
    case kClassTimeSig: return edtimesigBlock;
    case kClassNote: return ednotesBlock;
    case kClassRest: return edrestBlock;
    case kClassGroup: return edgroupingBlock;
    default: return edmiscBlock;
  }
}

int32_t editTemplateCapacity(int cls) {
  switch (cls & 7) {
    case kClassBarline: return int32_t(sizeof edbarlineBlock);
    case kClassClef: return int32_t(sizeof edclefBlock);
    case kClassKeySig: return int32_t(sizeof edkeysigBlock);
    case kClassTimeSig: return int32_t(sizeof edtimesigBlock);
    case kClassNote: return int32_t(sizeof ednotesBlock);
    case kClassRest: return int32_t(sizeof edrestBlock);
    case kClassGroup: return int32_t(sizeof edgroupingBlock);
    default: return int32_t(sizeof edmiscBlock);
  }
}

int32_t editBlockObjectLength() {
  if (!editBlock) return -1;
  int32_t capacity = -1;
  for (int cls = 0; cls < 8; ++cls)
    if (editBlock == editTemplate(cls)) capacity = editTemplateCapacity(cls);
  if (editBlock == editBuf || editBlock == editBuf2) capacity = kEditBufferBytes;
  if (capacity < 0) return -1;
  return objectLengthWithin(editBlock, capacity, CurrentScoreVersion);
}

double pageImageZoomPercent() {
  static double lastValid = 100.0;
  if (outimageZoom > 0) lastValid = outimageZoom;
  return lastValid;
}

namespace {

int screenStepX() { return screen_delta.x > 0 ? screen_delta.x : 1; }

// The page-image box of a row (zero for a row beyond the box table).
void rowBox(int row, int32_t box[4]) {
  for (int i = 0; i < 4; ++i) box[i] = 0;
  if (row >= 0 && row < openScan.nObjectRects && row < kPageMaxObjectRects)
    for (int i = 0; i < 4; ++i) box[i] = openScan.objectRects[row][i];
}

bool loadSelection() {
  const int row = selrectn;
  int32_t length = 0;
  // A row whose object runs past its channel is stale: nothing is loaded and nothing is edited.
  if (!rowObjectInChannel(row, &length)) {
    editrectn = -1;
    OrigBytes = 0;
    return false;
  }
  const DrawnRow& r = drawndata.rows[row];
  const uint8_t* object = manuscriptArea[r.channel] + r.offset;
  const int cls = objectClass(object[0]);
  if (length > editTemplateCapacity(cls)) {
    editrectn = -1;
    OrigBytes = 0;
    return false;
  }
  int32_t box[4];
  rowBox(row, box);
  edimagex = (box[0] + box[1]) / 2;
  edimagey = (box[2] + box[3]) / 2;
  const double zoom = pageImageZoomPercent() / 100.0;
  hlimagex1 = int32_t((box[0] - 8) * zoom);
  hlimagex2 = int32_t((box[1] + 8) * zoom);
  hlimagey1 = int32_t((box[2] - 8) * zoom);
  hlimagey2 = int32_t((box[3] + 8) * zoom);
  const int widen = 4 * screenStepX();
  hloutputx1 = r.x0 - widen;
  hloutputx2 = r.x1 + widen;
  hloutputy1 = r.y0 - widen;
  hloutputy2 = r.y1 + widen;
  editMode = cls;
  editBlock = editTemplate(cls);
  std::memcpy(editBlock, object, size_t(length));
  OrigBytes = length;
  currNLine = -1;
  editrectn = row;
  editstave = r.stave;
  editcrectx1 = r.x0;
  editcrectx2 = r.x1;
  editcrecty1 = r.y0;
  editcrecty2 = r.y1;
  pagedatax1 = box[0];
  pagedatax2 = box[1];
  pagedatay1 = box[2];
  pagedatay2 = box[3];
  return true;
}

// The rows of the caret's drawn stave: [first, end).
void caretRows(int* first, int* end) {
  const int count = drawndata.count;
  *first = 0;
  *end = 0;
  if (currStave == -2) {
    *end = count;
  } else if (currStave >= 0 && currStave < ndstaves && currStave < kDrawnStaves) {
    *first = currStave == 0 ? 0 : dstaven[currStave - 1];
    *end = dstaven[currStave];
  }
  *first = std::clamp(*first, 0, count);
  *end = std::clamp(*end, *first, count);
}

// A row the caret may take as its neighbour: an object in its channel, not a group or text, drawn
// at a non-negative x on a stave that is shown.
bool caretCandidate(int row) {
  const uint8_t* o = rowObject(row);
  if (!o) return false;
  const DrawnRow& r = drawndata.rows[row];
  const int cls = objectClass(o[0]);
  if (cls == kClassGroup || cls == kClassText) return false;
  if (r.x0 < 0 || r.x1 < 0) return false;
  if (r.channel >= 0 && r.channel < kChannelSlots && InvisibleStave[r.channel]) return false;
  return true;
}

// The object at the row stands at the time position of the object before it.
bool standsWithPrevious(int row) {
  const uint8_t* o = rowObject(row);
  if (!o) return false;
  switch (objectClass(o[0])) {
    case kClassNote: return noteSameTime(o);
    case kClassRest: return !restIsMultirest(o) && restSameTime(o);
    case kClassText: {
      const int sub = objectSubtype(o[0]);
      return sub != 15 && sub != 18 && sub != 19;
    }
    default: return false;
  }
}

}  // namespace

bool seteditBlock(bool keepTemplates) {
  InsertBefore = false;
  if (selrectn >= 0) return loadSelection();

  const EditorView& view = editorView();
  const double zoom = pageImageZoomPercent();
  const double docX = view.windowToDocumentX(irectx1);
  placeposx = int32_t(docX / screenStepX() * 100.0 / zoom);
  edimagex = int32_t((docX - objptrDisp(editBlock)) / screenStepX() * 100.0 / zoom);
  // The caret's height on the page image is the image point the strip shows (image pixels).
  edimagey = outimageDispy;
  const double screenZoom = zoom / 100.0;
  hlimagex1 = int32_t((edimagex - 8) * screenZoom);
  hlimagex2 = int32_t((edimagex + 8) * screenZoom);
  hlimagey1 = int32_t((edimagey - 8) * screenZoom);
  hlimagey2 = int32_t((edimagey + 8) * screenZoom);
  const int widen = 4 * screenStepX();
  hloutputx1 = crectx1 - widen;
  hloutputx2 = crectx1 + widen;
  hloutputy1 = crecty1 - widen;
  hloutputy2 = crecty1 + widen;
  menuicon = 0;
  editrectn = -1;
  editstave = currStave;

  int first = 0, end = 0;
  caretRows(&first, &end);
  // The nearest object left of the caret; on equal distance the earlier row.
  int32_t best = 65536;
  for (int i = first; i < end; ++i) {
    if (!caretCandidate(i)) continue;
    const int32_t distance = int32_t(docX) - drawndata.rows[i].x0;
    if (distance > 0 && distance < best) {
      best = distance;
      editrectn = i;
    }
  }
  // Left of every object: the new object goes in front of the first.
  if (editrectn < 0) {
    for (int i = first; i < end; ++i) {
      if (!caretCandidate(i)) continue;
      editrectn = i;
      InsertBefore = true;
      break;
    }
  }
  OrigBytes = 0;
  if (editrectn < 0) return false;
  // An insertion lands after every object standing at the same time as the one found.
  if (!InsertBefore)
    while (editrectn < end - 1 && standsWithPrevious(editrectn + 1)) ++editrectn;
  if (!keepTemplates) {
    ednotesBlock[1] &= uint8_t(~1u);
    if (!restIsMultirest(edrestBlock)) edrestBlock[0] &= 0x7F;
    ednotesBlock[4] = uint8_t((ednotesBlock[4] & ~0x18) | ((QnzVoice & 3) << 3));
    edrestBlock[1] = uint8_t((edrestBlock[1] & 0x3F) | ((QnzVoice & 3) << 6));
  }
  pagedatax1 = edimagex;
  pagedatax2 = edimagex + openScan.scannedDpi / 10;
  pagedatay1 = pagedatay2 = edimagey;
  return true;
}
