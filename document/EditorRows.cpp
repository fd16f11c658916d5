/*
 * Keeps the channel bytes, the drawn rows, the page-image boxes and the stave end rows in step
 * while objects grow, shrink or move. A row number indexes drawndata and, in parallel, the
 * openScan box tables; the row's channel and offset lead to its bytes in manuscriptArea. Resizing
 * changes bytes and offsets, opening or removing a row changes the tables, and moving an object
 * does both and lets the selection follow. The other functions query or change the selected rows
 * and notes.
 */
#include "document/EditorRows.h"

#include <algorithm>
#include <cstring>

#include "document/EditorState.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

// Succeeds only for an object that starts inside the used bytes and has a positive length there;
// `length` is left untouched on failure.
bool objectInChannel(int channel, int32_t offset, int32_t* length) {
  if (channel < 0 || channel >= kChannelEntries || !manuscriptArea[channel]) return false;
  const int32_t used = manuscriptPtr[channel];
  if (offset < 0 || offset >= used) return false;
  const int32_t n = objectLengthWithin(manuscriptArea[channel] + offset, used - offset, CurrentScoreVersion);
  if (n <= 0) return false;
  if (length) *length = n;
  return true;
}

bool rowObjectInChannel(int row, int32_t* length) {
  if (row < 0 || row >= drawndata.count) return false;
  return objectInChannel(drawndata.rows[row].channel, drawndata.rows[row].offset, length);
}

// The pointer leads into the live channel bytes, so fetch it again after any resize or move.
uint8_t* rowObject(int row) {
  if (!rowObjectInChannel(row)) return nullptr;
  return manuscriptArea[drawndata.rows[row].channel] + drawndata.rows[row].offset;
}

// An `oldLength` of 0 opens a gap and a `newLength` of 0 closes one. The new bytes are not filled
// and capacity is not checked, so the caller must have made room before growing. With at 40, old 8
// and new 12, a row at offset 48 goes to 52.
void resizeChannelObject(int channel, int32_t at, int32_t oldLength, int32_t newLength) {
  const int32_t delta = newLength - oldLength;
  uint8_t* data = manuscriptArea[channel];
  const int32_t used = manuscriptPtr[channel];
  const int32_t tail = used - (at + oldLength);
  if (delta != 0 && tail > 0) std::memmove(data + at + newLength, data + at + oldLength, size_t(tail));
  manuscriptPtr[channel] = used + delta;
  // Page starts behind the object: those of later pages and the end row after the last page.
  const int rows = std::min(NumPages + 1, kPagePtrEntries / kChannelSlots);
  for (int p = 2; p <= rows; ++p) {
    int32_t& start = g_Document.pageStart(p, channel);
    // A page starting exactly at `at` keeps its start, so an object inserted there becomes the
    // first of that page.
    if (start > at) start += delta;
  }
  const int32_t end = at + oldLength;
  for (int i = 0; i < drawndata.count; ++i) {
    DrawnRow& r = drawndata.rows[i];
    // For an insertion `end` equals `at`, so the object that stood at that offset is pushed back
    // too.
    if (r.channel == channel && r.offset >= end) r.offset += delta;
  }
}

namespace {

// The count is clamped because it sizes the memmoves below.
int boxCount() { return std::clamp<int>(openScan.nObjectRects, 0, kPageMaxObjectRects); }

}  // namespace

// Adds the table entries only; channel bytes, other rows' offsets and the stored selection indices
// are left to the caller.
void openEditRow(int row, const DrawnRow& drawn, const int16_t box[4], float value, int stave) {
  // The page-image box table.
  int n = boxCount();
  // A full table gives up its last entry to make space for the new one.
  if (n >= kPageMaxObjectRects) n = kPageMaxObjectRects - 1;
  if (row >= 0 && row <= n) {
    std::memmove(openScan.objectRects[row + 1], openScan.objectRects[row], size_t(n - row) * sizeof openScan.objectRects[0]);
    std::memmove(&openScan.objectValues[row + 1], &openScan.objectValues[row], size_t(n - row) * sizeof(float));
    std::memcpy(openScan.objectRects[row], box, sizeof openScan.objectRects[0]);
    openScan.objectValues[row] = value;
    openScan.nObjectRects = int16_t(n + 1);
  }
  // The drawn-object table.
  int m = std::clamp<int>(drawndata.count, 0, kDrawnCountLimit);
  if (m >= kDrawnCountLimit) m = kDrawnCountLimit - 1;
  if (row >= 0 && row <= m) {
    std::memmove(&drawndata.rows[row + 1], &drawndata.rows[row], size_t(m - row) * sizeof(DrawnRow));
    drawndata.rows[row] = drawn;
    drawndata.count = int16_t(m + 1);
  }
  // The end rows are cumulative: with ends 4 and 9, a row added to stave 0 gives 5 and 10, one
  // added to stave 1 gives 4 and 10. Row 4 could belong to either, hence the `stave` argument; a
  // negative one leaves the ends alone.
  if (stave >= 0)
    for (int k = stave; k < ndstaves && k < kDrawnStaves; ++k) dstaven[k] = std::min(dstaven[k] + 1, int32_t(drawndata.count));
}

void removeEditRow(int row) {
  // Looked up before anything shifts, since the answer depends on the old end rows. A row past the
  // last stave yields 0x10000, and the loop below then changes nothing.
  const int stave = getdstave(row);
  const int n = boxCount();
  if (row >= 0 && row < n) {
    std::memmove(openScan.objectRects[row], openScan.objectRects[row + 1], size_t(n - row - 1) * sizeof openScan.objectRects[0]);
    std::memmove(&openScan.objectValues[row], &openScan.objectValues[row + 1], size_t(n - row - 1) * sizeof(float));
    openScan.nObjectRects = int16_t(n - 1);
  }
  const int m = drawndata.count;
  if (row >= 0 && row < m) {
    std::memmove(&drawndata.rows[row], &drawndata.rows[row + 1], size_t(m - row - 1) * sizeof(DrawnRow));
    drawndata.count = int16_t(m - 1);
    for (int k = std::max(stave, 0); k < ndstaves && k < kDrawnStaves; ++k)
      if (dstaven[k] > 0) --dstaven[k];
  }
}

// Rows between the two places close up by one: moving 2 to 5 turns rows 3, 4 and 5 into 2, 3 and
// 4. Stave end rows are not adjusted, so both places should lie in the same stave.
void moveEditRow(int from, int to, int* tracked) {
  if (from < 0 || to < 0 || from >= drawndata.count || to >= drawndata.count || from == to) return;
  // Moves element `from` of a table of `size`-byte elements to `to`.
  auto move = [&](void* table, size_t size) {
    uint8_t* base = static_cast<uint8_t*>(table);
    // Sized for a DrawnRow, so no table with larger elements may go through this lambda.
    uint8_t aside[sizeof(DrawnRow)];
    std::memcpy(aside, base + size_t(from) * size, size);
    if (from < to) std::memmove(base + size_t(from) * size, base + size_t(from + 1) * size, size_t(to - from) * size);
    else std::memmove(base + size_t(to + 1) * size, base + size_t(to) * size, size_t(from - to) * size);
    std::memcpy(base + size_t(to) * size, aside, size);
  };
  move(drawndata.rows, sizeof(DrawnRow));
  // Boxes move only when both rows have one; otherwise the box tables stay as they are.
  if (std::max(from, to) < boxCount()) {
    move(openScan.objectRects, sizeof openScan.objectRects[0]);
    move(openScan.objectValues, sizeof openScan.objectValues[0]);
  }
  // Keeps a stored row number on the same object after the shift; -1 passes through unchanged.
  auto follow = [&](auto& v) {
    if (v == from) v = to;
    else if (from < to && v > from && v <= to) v = v - 1;
    else if (to < from && v >= to && v < from) v = v + 1;
  };
  follow(editrectn);
  follow(selrectn);
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) follow(editmultn[i]);
  if (tracked) follow(*tracked);
}

// Moves the object's bytes next to the target's within one channel and returns its new row, or the
// old row when the move is refused. The used length does not change.
int moveRowObject(int row, int target, bool after) {
  int32_t length = 0, targetLength = 0;
  if (!rowObjectInChannel(row, &length) || !rowObjectInChannel(target, &targetLength) || row == target) return row;
  const int channel = drawndata.rows[row].channel;
  if (drawndata.rows[target].channel != channel) return row;
  uint8_t* data = manuscriptArea[channel];
  const int32_t from = drawndata.rows[row].offset;
  const int32_t to = drawndata.rows[target].offset + (after ? targetLength : 0);
  // Static to keep some 64 KB off the stack, which makes this function unfit for concurrent calls.
  static uint8_t aside[3 + 0xFFFF];
  if (length > int32_t(sizeof aside)) return row;
  std::memcpy(aside, data + from, size_t(length));
  int32_t place;
  if (to > from) {
    std::memmove(data + from, data + from + length, size_t(to - from - length));
    // Taking the object out shifts the destination down by its own length: 6 bytes going from 10
    // to 30 land at 24, after bytes 16 to 29 have slid to 10.
    place = to - length;
    for (int i = 0; i < drawndata.count; ++i) {
      DrawnRow& r = drawndata.rows[i];
      if (r.channel == channel && r.offset > from && r.offset < to) r.offset -= length;
    }
  } else {
    std::memmove(data + to + length, data + to, size_t(from - to));
    place = to;
    for (int i = 0; i < drawndata.count; ++i) {
      DrawnRow& r = drawndata.rows[i];
      if (r.channel == channel && r.offset >= to && r.offset < from) r.offset += length;
    }
  }
  std::memcpy(data + place, aside, size_t(length));
  drawndata.rows[row].offset = place;
  int index;
  // Moving down, the row's own removal lowers the target by one: row 2 goes to 5 after target 5,
  // or to 4 before it.
  if (after) index = row < target ? target : target + 1;
  else index = row < target ? target - 1 : target;
  moveEditRow(row, index);
  return index;
}

// ---- selection ----

int getdstave(int row) {
  // Takes the first stave whose end lies beyond the row, which skips empty staves: with ends 4, 4
  // and 9, row 4 is in stave 2.
  for (int k = 0; k < ndstaves && k < kDrawnStaves; ++k)
    if (dstaven[k] > row) return k;
  return 0x10000;
}

int getdstave_wrap(int row) { return getdstave(row); }

int getrectn(int channel, int32_t offset) {
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].channel == channel && drawndata.rows[i].offset == offset) return i;
  return -1;
}

bool ObjectSelected(int channel, int32_t offset) {
  const int row = getrectn(channel, offset);
  // Without this exit an undrawn object's -1 would match an empty `editrectn`.
  if (row < 0) return false;
  if (row == editrectn) return true;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i)
    if (editmultn[i] == row) return true;
  return false;
}

int firstSelectedObject() {
  if (nedmults <= 0) return editrectn;
  // Stays 0x10000 if every entry is marked deleted, whereas lastSelectedObject then gives -1.
  int best = 0x10000;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i)
    if (editmultn[i] >= 0) best = std::min<int>(best, editmultn[i]);
  return best;
}

int lastSelectedObject() {
  if (nedmults <= 0) return editrectn;
  int best = -1;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) best = std::max<int>(best, editmultn[i]);
  return best;
}

// Closes the gaps left by entries marked -1, so 5, -1, 8 becomes 5, 8. A single survivor becomes
// the plain edited row. Calling this without a multiple selection clears `editrectn`.
void removeDeletedSelections() {
  int kept = 0;
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i)
    if (editmultn[i] != -1) editmultn[kept++] = editmultn[i];
  nedmults = kept;
  if (kept == 0) {
    editrectn = -1;
  } else if (kept == 1) {
    editrectn = editmultn[0];
    nedmults = 0;
  }
}

bool objectVisible(const uint8_t* o) {
  switch (objectClass(o[0])) {
    case kClassBarline: return objectSubtype(o[0]) < 16;
    case kClassClef: return (o[1] & 0x08) == 0;
    case kClassKeySig: return (o[0] & 0x80) == 0;
    case kClassTimeSig: return (o[1] & 0x88) == 0;
    // A multirest counts as visible whatever its 0x20 bit says.
    case kClassRest: return restIsMultirest(o) || (o[1] & 0x20) == 0;
    default: return true;
  }
}

bool canDragHorizontally(const uint8_t* o) {
  switch (objectClass(o[0])) {
    case kClassGroup: {
      const int kind = groupKind(o);
      return kind == 1 || kind == 2 || kind == 10 || kind == 12;
    }
    case kClassText: {
      const int sub = objectSubtype(o[0]);
      return sub <= 25 && sub != 11 && sub != 16;
    }
    default: return true;
  }
}

bool canDragVertically(const uint8_t* o) {
  switch (objectClass(o[0])) {
    case kClassGroup: {
      const int kind = groupKind(o);
      // Kind 0 can be dragged vertically but not horizontally.
      return kind == 0 || kind == 1 || kind == 2 || kind == 10 || kind == 12;
    }
    case kClassText: {
      const int sub = objectSubtype(o[0]);
      return sub <= 25 && sub != 11 && sub != 16;
    }
    default: return false;
  }
}

namespace {

// Null or a non-note object counts as 31 notes, so callers then look at the general note flags.
int chordNoteCount(const uint8_t* o) { return o && objectClass(o[0]) == kClassNote ? noteCount(o) : 31; }

}  // namespace

void selectAllNotesInChord() { std::fill(selectedNote, selectedNote + 31, uint8_t(1)); }
void deselectAllNotesInChord() { std::fill(selectedNote, selectedNote + 31, uint8_t(0)); }
void selectSingleNoteInChord(int note) {
  deselectAllNotesInChord();
  if (note >= 0 && note < 32) selectedNote[note] = 1;
}
void selectNoteInChord(int note) {
  if (note >= 0 && note < 32) selectedNote[note] = 1;
}

void toggleNoteInChord(int note, const uint8_t* chord) {
  if (note >= 0 && note < 32) selectedNote[note] = !selectedNote[note];
  const int n = std::min(chordNoteCount(chord), 32);
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) return;
  // No note is left selected, so the chord at `selrectn` itself leaves the selection.
  if (nedmults <= 0) {
    if (editrectn == selrectn) editrectn = -1;
    return;
  }
  for (int i = 0; i < nedmults && i < kMultipleSelectionEntries; ++i) {
    if (editmultn[i] != selrectn) continue;
    for (int j = i; j + 1 < nedmults && j + 1 < kMultipleSelectionEntries; ++j) editmultn[j] = editmultn[j + 1];
    --nedmults;
    return;
  }
}

bool allNotesSelected(const uint8_t* object) {
  const int n = std::min(chordNoteCount(object), 32);
  for (int i = 0; i < n; ++i)
    if (!selectedNote[i]) return false;
  return true;
}

int firstSelectedNoteInChord(const uint8_t* object) {
  const int n = std::min(chordNoteCount(object), 32);
  for (int i = 0; i < n; ++i)
    if (selectedNote[i]) return i;
  // Also the answer when nothing is selected, so 0 does not prove that note 0 is.
  return 0;
}

int findMinDrawnCoordForStave(int stave) {
  if (stave < 0 || stave >= kDrawnStaves) return 0;
  int y = dstavey1[stave];
  // Rows with a negative stave count towards every stave.
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].stave == stave || drawndata.rows[i].stave < 0) y = std::min<int>(y, drawndata.rows[i].y0);
  return y;
}

int findMaxDrawnCoordForStave(int stave) {
  if (stave < 0 || stave >= kDrawnStaves) return 0;
  int y = dstavey2[stave];
  for (int i = 0; i < drawndata.count; ++i)
    if (drawndata.rows[i].stave == stave || drawndata.rows[i].stave < 0) y = std::max<int>(y, drawndata.rows[i].y1);
  return y;
}
