/*
 * Reads the characters out of a score text object and writes changed text back, either in place or
 * by moving the text between a note-attached and a page-positioned form. updateTextEditBlock
 * compares the placement of the current and the wanted subtype: when they agree it rebuilds the
 * edit block, otherwise it hands over to pageToNote or noteToPage. Those two build the new object
 * in a local buffer, delete the old one, then insert the new one through the shared edit state
 * (editBlock, editMode, OrigBytes, editrectn and the page data box). That state must be set before
 * updateEditor runs.
 */
#include "document/TextEditing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditCommit.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/Neighbours.h"
#include "document/StaveChannel.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"

namespace {

constexpr int kEndingSubtype = 12;

// Image pixels to the 0.5 mm steps of note-attached offsets at the page's resolution.
double imageStep() {
  // Without a positive scannedDpi, 300 stands in, which also keeps the division from zero.
  const int dpi = openScan.scannedDpi > 0 ? openScan.scannedDpi : 300;
  return 50.8 / dpi * 0.5;
}

// The offset byte of a window distance.
uint8_t offsetByte(int distance) {
  // The window distance is brought back to unzoomed pixels first: 90 at zoom 150 gives 60. Both
  // conversions cut toward zero, and the clamp to -127..127 keeps a far-off text from wrapping
  // round to the other side of its note.
  const float zoom = float(outimageZoom > 0 ? outimageZoom : 100.0) / 100.0f;
  const int pixels = int(float(distance) / zoom);
  const double value = std::trunc(editorView().windowPixel() * pixels * imageStep());
  return signedOffsetByte(int(std::clamp(value, -127.0, 127.0)));
}

// Divides pixels by the pixels per tenth of a millimetre. A negative position becomes 0 and a
// large one stops at 65535, so the cast cannot wrap.
uint16_t positionWord(int value) {
  const double unit = mm0_1topix();
  return uint16_t(std::clamp(value / unit, 0.0, 65535.0));
}

// The text of the edit block rebuilt as `subtype` with `prefix` before the characters.
bool buildInto(uint8_t* buffer, int32_t capacity, int subtype, const uint8_t* prefix, const std::u16string& text) {
  // The object is assembled apart from `buffer`, so a failed build or one longer than `capacity`
  // leaves the buffer as it was.
  std::basic_string<uint8_t> built;
  if (!buildTextObject(subtype, prefix, text, CurrentScoreVersion, built)) return false;
  if (int64_t(built.size()) > capacity) return false;
  std::memcpy(buffer, built.data(), built.size());
  return true;
}

// The row of channel 0 in front of the page's end mark, appended to the tables (false when full).
bool openPageTextRow(int x0, int y0, const int16_t box[4]) {
  if (drawndata.count >= kDrawnCountLimit || !manuscriptArea[0]) return false;
  // On the last page the offset is taken from the end of the channel's data, on other pages from
  // the byte before the next page's start.
  int32_t offset = CurrentPage >= NumPages ? manuscriptPtr[0] - 2 : g_Document.pageStart(CurrentPage + 1, 0) - 1;
  offset = std::max<int32_t>(offset, 0);
  DrawnRow row{};
  row.channel = 0;
  row.offset = offset;
  row.stave = -1;
  row.x0 = row.x1 = int16_t(x0);
  row.y0 = row.y1 = int16_t(y0);
  openEditRow(drawndata.count, row, box, 0.0f, -1);
  return true;
}

// Turns a page-positioned text into one attached to the first note or rest of the nearest stave.
// Returns false with the score unchanged when no stave or no such row is found.
bool pageToNote(const std::u16string& text, int subtype, bool storeUndo) {
  if (editrectn < 0 || editrectn >= drawndata.count) return false;
  const DrawnRow drawn = drawndata.rows[editrectn];
  int16_t box[4] = {0, 0, 0, 0};
  if (editrectn < openScan.nObjectRects) std::memcpy(box, openScan.objectRects[editrectn], sizeof box);
  // The nearest stave, by the tests the kind allows, then by both.
  auto nearest = [&](bool below, bool above) {
    // A stave counts only when the text lies wholly on one side of its y; a text straddling that y
    // gets no distance. On equal distances the earlier stave wins.
    int best = -1, bestDistance = 65536;
    for (int i = 0; i < ndstaves && i < kDrawnStaves; ++i) {
      int distance = -1;
      if (below && drawn.y0 >= dstavey[i]) distance = drawn.y0 - dstavey[i];
      else if (above && drawn.y1 <= dstavey[i]) distance = dstavey[i] - drawn.y1;
      if (distance >= 0 && distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return best;
  };
  // The subtype limits which side of a stave the text may lie on. With staves at y 100 and 300 and
  // a text from 180 to 200, subtype 1 takes the first (distance 80), subtype 4 the second
  // (distance 100), and subtype 0 the nearer, again the first.
  bool below = false, above = false;
  switch (subtype) {
    case 4: case 9: case 10: case 12: case 23: above = true; break;
    case 0: case 21: case 22: below = above = true; break;
    case 1: below = true; break;
    default: break;
  }
  int stave = (below || above) ? nearest(below, above) : -1;
  // When the allowed side has no stave, such as an above-only text under the last one, either side
  // will do.
  if (stave < 0) stave = nearest(true, true);
  if (stave < 0) return false;
  // dstaven holds the row index just past each stave, so a stave's rows begin where the previous
  // stave's end.
  const int first = stave == 0 ? 0 : dstaven[stave - 1];
  const int end = std::min<int>(dstaven[stave], drawndata.count);
  int note = -1;
  for (int i = std::max(first, 0); i < end && note < 0; ++i) {
    const uint8_t* o = rowObject(i);
    if (o && (objectClass(o[0]) == kClassNote || objectClass(o[0]) == kClassRest)) note = i;
  }
  if (note < 0) return false;
  // The new text is built before anything changes: one that does not fit changes nothing.
  const DrawnRow noteRow = drawndata.rows[note];
  uint8_t built[kEditBufferBytes];
  // fillTextBlock reads this byte back for an ending, so it must be set before the call; the rest
  // of the buffer is still uninitialised.
  built[textHeaderSize(CurrentScoreVersion) + 2] = 1;
  if (!fillTextBlock(built, kEditBufferBytes, subtype, text, drawn.x0 - noteRow.x1, dstavey[stave] - drawn.y1))
    return false;
  const int textRow = editrectn;
  updateEditorDel(storeUndo, false, false);
  // Deleting the text's row moves later rows up by one: with the text at row 3, a note at row 7 is
  // now at row 6.
  if (note > textRow) --note;
  editstave = currStave = stave;
  // selrectn names the note only during seteditBlock and is restored before the result is tested,
  // so both outcomes keep the selection.
  const int32_t kept = selrectn;
  selrectn = note;
  const bool loaded = seteditBlock(false);
  selrectn = kept;
  if (!loaded) return false;
  InsertBefore = false;
  pagedatax1 = box[0];
  pagedatax2 = box[1];
  pagedatay1 = box[2];
  pagedatay2 = box[3];
  std::memcpy(edmiscBlock, built, size_t(getnumbytes(built)));
  editBlock = edmiscBlock;
  editMode = kClassText;
  // The old object is already deleted, so the new one replaces no bytes; after the insertion
  // OrigBytes takes its real length for the next edit. The undo request went to the deletion, and
  // the insertion passes false for it.
  OrigBytes = 0;
  updateEditor(false, false, false, true, false);
  OrigBytes = editBlockObjectLength();
  return true;
}

bool noteToPage(const std::u16string& text, int subtype, bool storeUndo) {
  if (editrectn < 0 || editrectn >= drawndata.count) return false;
  // A copy, not a reference, because the position is still needed after the deletion has changed
  // the row table.
  const DrawnRow drawn = drawndata.rows[editrectn];
  int16_t box[4] = {0, 0, 0, 0};
  if (editrectn < openScan.nObjectRects) std::memcpy(box, openScan.objectRects[editrectn], sizeof box);
  uint8_t built[kEditBufferBytes];
  if (!fillTextBlock(built, kEditBufferBytes, subtype, text, drawn.x0, drawn.y0)) return false;
  // Tested before the deletion, so a full row table refuses the change while the old text still
  // exists.
  if (drawndata.count >= kDrawnCountLimit) return false;
  updateEditorDel(storeUndo, false, false);
  editstave = currStave = -2;
  std::memcpy(edmiscBlock, built, size_t(getnumbytes(built)));
  editBlock = edmiscBlock;
  editMode = kClassText;
  if (!openPageTextRow(drawn.x0, drawn.y0, box)) return false;
  // openPageTextRow appended the row, so it is the last one.
  editrectn = drawndata.count - 1;
  InsertBefore = true;
  pagedatax1 = box[0];
  pagedatax2 = box[1];
  pagedatay1 = box[2];
  pagedatay2 = box[3];
  OrigBytes = 0;
  crectx1 = editcrectx1 = drawn.x0;
  crectx2 = editcrectx2 = drawn.x1;
  crecty1 = editcrecty1 = drawn.y0;
  crecty2 = editcrecty2 = drawn.y1;
  updateEditor(false, false, false, true, false);
  OrigBytes = editBlockObjectLength();
  return true;
}

}  // namespace

// `text` is cleared first, so every false return leaves it empty.
bool getTextEditBlockText(const uint8_t* object, std::u16string& text) {
  text.clear();
  if (!object || objectClass(object[0]) != kClassText) return false;
  const int subtype = objectSubtype(object[0]);
  if (!RelativeText(subtype) && !AbsoluteText(subtype)) return false;
  int32_t offset = 0, count = 0;
  // A damaged length shorter than the own bytes holds no characters.
  if (!textBytes(object, CurrentScoreVersion, &offset, &count)) return false;
  const uint8_t* p = object + offset;
  if (CurrentScoreVersion >= 3) {
    // Two bytes per character, low byte first; an odd last byte is dropped, so a count of 5 gives
    // two characters.
    for (int32_t i = 0; i + 1 < count; i += 2) text.push_back(char16_t(p[i] | (p[i + 1] << 8)));
  } else {
    // Each byte becomes the character of the same value, as the text dialog shows it.
    for (int32_t i = 0; i < count; ++i) text.push_back(char16_t(p[i]));
  }
  return true;
}

// For a relative subtype dx and dy are window distances from the note, for an absolute one the
// position itself. `buffer` is also an input for an ending, whose third prefix byte is carried
// over from it.
bool fillTextBlock(uint8_t* buffer, int32_t capacity, int subtype, const std::u16string& text, int dx, int dy) {
  if (!buffer) return false;
  const int header = textHeaderSize(CurrentScoreVersion);
  uint8_t prefix[4] = {0, 0, 0, 0};
  if (RelativeText(subtype)) {
    prefix[0] = offsetByte(dx);
    prefix[1] = offsetByte(dy);
    if (subtype == kEndingSubtype) prefix[2] = buffer[header + 2];
  } else if (AbsoluteText(subtype)) {
    const uint16_t x = positionWord(dx), y = positionWord(dy);
    // Both words are stored low byte first: 300 becomes 0x2C, 0x01.
    prefix[0] = uint8_t(x & 0xFF);
    prefix[1] = uint8_t(x >> 8);
    prefix[2] = uint8_t(y & 0xFF);
    prefix[3] = uint8_t(y >> 8);
  } else {
    return false;
  }
  return buildInto(buffer, capacity, subtype, prefix, text);
}

bool updateTextEditBlock(const std::u16string& text, int subtype, bool storeUndo) {
  if (editrectn < 0 || !editBlock || objectClass(editBlock[0]) != kClassText) return false;
  if (!RelativeText(subtype) && !AbsoluteText(subtype)) return false;
  const int current = objectSubtype(editBlock[0]);
  const bool wasRelative = RelativeText(current), relative = RelativeText(subtype);
  if (wasRelative && !relative) return noteToPage(text, subtype, storeUndo);
  if (!wasRelative && relative) return pageToNote(text, subtype, storeUndo);
  if (!wasRelative && !AbsoluteText(current)) return false;
  // The same placement: the offsets or the position stay; an ending gets its extra byte.
  const int header = textHeaderSize(CurrentScoreVersion);
  uint8_t prefix[4] = {0, 0, 0, 0};
  // The prefix is copied out before buildInto writes, since editBlock may already point at
  // edmiscBlock.
  std::memcpy(prefix, editBlock + header, size_t(std::min<int32_t>(4, textPrefixSize(current))));
  // A text that was already an ending keeps its own third byte; only one that becomes an ending
  // starts with 1.
  if (subtype == kEndingSubtype && current != kEndingSubtype) prefix[2] = 1;
  if (!buildInto(edmiscBlock, editTemplateCapacity(kClassText), subtype, prefix, text)) return false;
  editBlock = edmiscBlock;
  editMode = kClassText;
  updateEditor(true, false, storeUndo, true, false);
  OrigBytes = editBlockObjectLength();
  return true;
}
