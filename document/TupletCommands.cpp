/*
 * Builds tuplet objects and places them in front of notes and rests. CreateTuplet either attaches
 * one at once, through CreateQuickTuplet and AddTupletToNote, or leaves it in the shared
 * edgroupingBlock and starts the edit mode that places it. AddTupletToNote derives the written
 * length from the note, asks NestingTuplet and OverlappingTuplet whether there is room, and
 * commits the packed object. Both checks walk the rows of drawndata inside one channel and bar, so
 * those rows must match the score. applyTupletFormat works on the stored bytes of the score
 * instead.
 */
#include "document/TupletCommands.h"

#include <algorithm>
#include <cstring>

#include "document/EditBlock.h"
#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/NoteAttachment.h"
#include "document/ObjectPlacing.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/Tuplets.h"
#include "platform/Msgs.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace {

constexpr uint8_t kTupletByte = 0x86;
// The real length of a tuplet is 14 bits of bytes 1 and 2.
constexpr int32_t kLongestTuplet = 0x3FFF;

// Notes and rests of `voice` and of voice 2 fill a tuplet of `voice`.
bool fillsTupletOf(const uint8_t* o, int voice) {
  // An object without a voice gives -1 and is rejected first, so it cannot match a `voice` of -1.
  const int v = objectVoice(o);
  return v >= 0 && (v == voice || v == 2);
}

// Byte 4 holds m in this block; AddTupletToNote replaces it with the unit's length less one in the
// object it commits.
void buildTuplet(int n, int m, bool bracket) {
  edgroupingBlock[0] = kTupletByte;
  edgroupingBlock[1] = 0;
  edgroupingBlock[2] = 0;
  edgroupingBlock[3] = uint8_t(n + (bracket ? 0x80 : 0));
  edgroupingBlock[4] = uint8_t(m);
}

}  // namespace

int32_t objectDuration128(const uint8_t* o) {
  if (!o) return -1;
  int beat = 0, dots = 0;
  if (objectClass(o[0]) == kClassNote) {
    beat = noteBeatCode(o);
    dots = noteDots(o);
  } else if (objectClass(o[0]) == kClassRest && !restIsMultirest(o)) {
    beat = restBeatCode(o);
    dots = restDots(o);
  } else {
    return -1;
  }
  // Beat code 5 gives 32, one dot makes it 48 and a second 56. The shifts truncate, so a dot on a
  // value of 1 adds nothing.
  const int32_t value = int32_t(1) << beat;
  int32_t total = value;
  if (dots >= 1) total += value >> 1;
  if (dots >= 2) total += value >> 2;
  return total;
}

int objectVoice(const uint8_t* o) {
  if (!o) return -1;
  if (objectClass(o[0]) == kClassNote) return noteVoice(o);
  if (objectClass(o[0]) == kClassRest) return restVoice(o);
  return -1;
}

void CreateTuplet(int n, int m, bool bracket) {
  if (editrectn >= 0 && nedmults <= 1) {
    CreateQuickTuplet(n, m, bracket);
    return;
  }
  if (n < 2 || n > 127 || m < 0 || m > 126) {
    Msgs_Report(0, kMsgTupletOutOfRange);
    return;
  }
  if (nedmults > 1) {
    editrectn = -1;
    nedmults = 0;
    editorView().redrawWhole();
  }
  buildTuplet(n, m, bracket);
  editBlock = edgroupingBlock;
  editMode = kClassGroup;
  executeObjectEdit();
}

void CreateQuickTuplet(int n, int m, bool bracket) {
  if (n < 2 || n > 127) return;
  uint8_t* object = editBlock;
  buildTuplet(n, m, bracket);
  AddTupletToNote(edgroupingBlock, object);
}

void AddTupletToNote(const uint8_t* tuplet, const uint8_t* object) {
  if (editrectn < 0 || !tuplet || !object) return;
  const int32_t u = objectDuration128(object);
  if (u < 0) return;
  const int voice = objectVoice(object);
  // Any nonzero selection count silences the messages below; the tuplet is refused all the same.
  const bool multiple = nedmults > 0;
  if (NestingTuplet(editrectn, voice)) {
    if (!multiple) Msgs_Report(0, kMsgTupletNested);
    return;
  }
  // The unit is stored less one so that lengths 1 to 256 fit a byte: 32 is stored as 31. A longer
  // note counts as 256.
  const int32_t unit = std::clamp<int32_t>(u - 1, 0, 255);
  const int n = tuplet[3] & 0x7F;
  const int m = tuplet[4];
  // A copied tuplet may carry any count: none would divide by zero, one would be no tuplet.
  if (n < 2) {
    if (!multiple) Msgs_Report(0, kMsgTupletOutOfRange);
    return;
  }
  const int32_t span = (unit + 1) * n;
  if (OverlappingTuplet(editrectn, voice, span)) {
    if (!multiple) Msgs_Report(0, kMsgTupletOverlaps);
    return;
  }
  // Three notes of 32 span 96, and m = 2 gives 64, as m = 0 does. For four notes the two differ: m
  // = 3 gives 96, m = 0 gives 192.
  const int32_t duration = m != 0 ? span * m / n : TupletDuration(n, span);
  // A longer tuplet would spill into the voice bits.
  if (duration > kLongestTuplet) {
    if (!multiple) Msgs_Report(0, kMsgTupletOutOfRange);
    return;
  }
  // The commit works from edgroupingBlock, so its contents are saved here and put back whether or
  // not the commit succeeds. `tuplet` may point at that same block, hence the separate `built`.
  uint8_t kept[5];
  std::memcpy(kept, edgroupingBlock, 5);
  uint8_t built[5];
  std::memcpy(built, tuplet, 5);
  built[1] = uint8_t(duration & 0xFF);
  // The voice shares this byte with the top six bits of the length: 384 in voice 1 gives byte 1 =
  // 0x80 and byte 2 = 0x41.
  built[2] = uint8_t(((duration >> 8) & 0x3F) | (voice << 6));
  built[4] = uint8_t(unit);
  std::memcpy(edgroupingBlock, built, 5);
  const RowImageBox box = rowImageBox(editrectn);
  const int32_t y = (voice == 0 || voice == 2) ? box.top : box.bottom;
  pagedatax1 = box.x0;
  pagedatax2 = box.x1;
  pagedatay1 = pagedatay2 = y;
  const bool committed = commitAttached(edgroupingBlock, true);
  std::memcpy(edgroupingBlock, kept, 5);
  if (!committed) return;
  // The tuplet now stands in front of the note, so the selection moves one row on.
  selrectn = editrectn + 1;
  if (seteditBlock(false)) OrigBytes = editBlockObjectLength();
}

// Finds the nearest earlier tuplet of the voice, then adds up what has filled it before `row`. A
// triplet of 32s spans 96: after two such notes (64) the row is still inside, after three it is
// not. `row` may equal the row count, meaning the end; the last row then supplies the channel.
bool NestingTuplet(int row, int voice) {
  if (row <= 0 || row > drawndata.count) return false;
  const int channel = row < drawndata.count ? drawndata.rows[row].channel : drawndata.rows[row - 1].channel;
  int start = -1;
  for (int i = row - 1; i >= 0; --i) {
    if (drawndata.rows[i].channel != channel) break;
    const uint8_t* o = rowObject(i);
    if (!o) continue;
    if (objectClass(o[0]) == kClassBarline) break;
    if (o[0] == kTupletByte && groupVoice(o) == voice) {
      start = i;
      break;
    }
  }
  if (start < 0) return false;
  const uint8_t* t = rowObject(start);
  const int32_t span = (int32_t(t[4]) + 1) * (t[3] & 0x7F);
  const int tupletVoice = groupVoice(t);
  int32_t sum = 0;
  for (int i = start + 1; i < row; ++i) {
    const uint8_t* o = rowObject(i);
    if (!o || !fillsTupletOf(o, tupletVoice)) continue;
    const int32_t d = objectDuration128(o);
    if (d < 0) continue;
    sum += d;
    if (sum >= span) return false;
  }
  return true;
}

// Adds written lengths from `row` on until `span` is filled. With a span of 96 and notes of 32, a
// tuplet met after two notes overlaps; after three the sum has reached 96 and the search has
// ended. A barline also ends it without overlap.
bool OverlappingTuplet(int row, int voice, int32_t span) {
  if (row < 0 || row >= drawndata.count) return false;
  const int channel = drawndata.rows[row].channel;
  int32_t sum = 0;
  for (int i = row; i < drawndata.count; ++i) {
    if (drawndata.rows[i].channel != channel) break;
    const uint8_t* o = rowObject(i);
    if (!o) continue;
    if (objectClass(o[0]) == kClassBarline) return false;
    if (o[0] == kTupletByte && groupVoice(o) == voice) return true;
    if (!fillsTupletOf(o, voice)) continue;
    const int32_t d = objectDuration128(o);
    if (d < 0) continue;
    sum += d;
    if (sum >= span) return false;
  }
  return false;
}

void applyTupletFormat(bool bracket) {
  for (int c = 0; c < openScan.scoreStaves && c < kChannelEntries; ++c) {
    uint8_t* data = manuscriptArea[c];
    if (!data) continue;
    for (int32_t pos = 0; pos < manuscriptPtr[c];) {
      const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[c] - pos, CurrentScoreVersion);
      // Without a positive length the walk could not advance, so the rest of this channel is left
      // as it is.
      if (n <= 0) break;
      // The length test keeps the write to byte 3 inside the object; the low seven bits there are
      // the note count and stay unchanged.
      if ((data[pos] == 0x06 || data[pos] == kTupletByte) && n >= 5)
        data[pos + 3] = uint8_t((data[pos + 3] & 0x7F) | (bracket ? 0x80 : 0));
      pos += n;
    }
  }
  editorView().redrawWhole();
}
