/*
 * Turns a stretch of encoded score bytes into rows of rhythm cells, one row per moment, and writes
 * edited cells back over the stretch. makeEasyMusic decodes notes and rests and parks tuplet
 * groups and fingerings in the cell that follows them. setEasyMusic walks the same bytes again and
 * pairs objects with cells purely by order, so between the two calls cells may be edited but not
 * added, removed or reordered; a cell goes by getting kDroppedVoice. Both use the object boxes in
 * readScan, and setEasyMusic splices them to follow the bytes. The remaining functions measure
 * voices: their lengths, their stems and the time signature they should fill.
 */
#include "assembly/EasyMusic.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/BeatAlign.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

// The four box values are 8 bytes, but groupWorking holds 6 of them, so the fourth value sits in
// the low half of groupFlag. The upper half belongs to other flags, such as the bracket bit
// 0x10000.
void cellTupletBox(const noterestid& c, int16_t box[4]) {
  uint8_t raw[8];
  std::memcpy(raw, c.groupWorking, 6);
  const uint32_t low = c.groupFlag & 0xFFFFu;
  raw[6] = uint8_t(low);
  raw[7] = uint8_t(low >> 8);
  std::memcpy(box, raw, 8);
}

void setCellTupletBox(noterestid& c, const int16_t box[4]) {
  uint8_t raw[8];
  std::memcpy(raw, box, 8);
  std::memcpy(c.groupWorking, raw, 6);
  // Replaces the low 16 bits alone, so a bracket bit set earlier survives.
  c.groupFlag = (c.groupFlag & ~0xFFFFu) | uint32_t(raw[6]) | (uint32_t(raw[7]) << 8);
}

// Releasing first lets a table be allocated again without a leak. If either array cannot be had,
// both are freed, so the table is never left half allocated. The counts alone are cleared, since
// makeEasyMusic zeroes each cell as it takes it.
bool EasyTable::allocate() {
  release();
  cells = new (std::nothrow) EasyRow[kRhythmRows];
  counts = new (std::nothrow) int[kRhythmRows];
  if (!ok()) {
    release();
    return false;
  }
  std::fill(counts, counts + kRhythmRows, 0);
  rows = 0;
  return true;
}

void EasyTable::release() {
  delete[] cells;
  delete[] counts;
  cells = nullptr;
  counts = nullptr;
  rows = 0;
}

// Buffers must be identical or not overlap at all. Identical ones are skipped because memcpy onto
// itself is undefined. Counts in the target beyond `rows` keep their old values.
void copyEasyRows(EasyRow* to, int* toCounts, const EasyRow* from, const int* fromCounts, int rows) {
  rows = std::clamp(rows, 0, kRhythmRows);
  if (to != from) std::memcpy(to, from, sizeof(EasyRow) * size_t(rows));
  if (toCounts != fromCounts) std::copy(fromCounts, fromCounts + rows, toCounts);
}

// ---- counting helpers -------------------------------------------------------------------------

int32_t calcDuration(int value, int dots) {
  // Code 0 is 8 ticks and each further code doubles it; each dot adds half of what was added
  // before. Code 5 with one dot is 256 + 128 = 384. Code 15 is one tick whatever its dots, and
  // other codes outside 0 to 14 give 0.
  if (value == 15) return 1;
  if (value < 0 || value > 14) return 0;
  int32_t add = int32_t(8) << value;
  int32_t total = add;
  for (int d = 0; d < dots; ++d) {
    add /= 2;
    total += add;
  }
  return total;
}

int32_t CalcshdsqUnits(int value, int dots) {
  if (value == 15) return 1;
  if (value < 0 || value > 14) return 0;
  return valueIn128ths(value, dots);
}

// A timing of 0 means a silent voice and is ignored. Returns the shared length, 0 when all voices
// are silent, or -1 on a mismatch; a len of -1 compares the voices with one another alone. {768,
// 0, 768, 0} gives 768 for len -1, but -1 for len 1024.
int equalVoiceTiming(const int32_t timing[4], int32_t len) {
  int common = 0;
  for (int v = 0; v < 4; ++v) {
    if (timing[v] == 0) continue;
    if (len != -1 && timing[v] != len) return -1;
    if (common != 0 && timing[v] != common) return -1;
    common = timing[v];
  }
  return common;
}

// With a len, sums each sounding voice's distance from it. Without one (-1), takes the voice that
// lies furthest in total from the others. {1024, 768, 512, 0} gives 256 + 0 + 256 = 512 for len
// 768, and 256 + 512 = 768 for len -1.
int32_t differenceInVoiceTiming(const int32_t timing[4], int32_t len) {
  if (len != -1) {
    int32_t sum = 0;
    for (int v = 0; v < 4; ++v)
      if (timing[v] != 0) sum += std::abs(len - timing[v]);
    return sum;
  }
  int32_t worst = 0;
  for (int v = 0; v < 4; ++v) {
    if (timing[v] == 0) continue;
    int32_t sum = 0;
    for (int u = 0; u < 4; ++u)
      if (u != v && timing[u] != 0) sum += std::abs(timing[v] - timing[u]);
    worst = std::max(worst, sum);
  }
  return worst;
}

// Here -1 has no special meaning, unlike in the two functions above, so len must be a real length.
int32_t maxVoiceTimingDifference(const int32_t timing[4], int32_t len) {
  int32_t worst = 0;
  for (int v = 0; v < 4; ++v)
    if (timing[v] != 0) worst = std::max(worst, std::abs(len - timing[v]));
  return worst;
}

int32_t sumOfVoiceTiming(const int32_t timing[4]) { return timing[0] + timing[1] + timing[2] + timing[3]; }

// Acts when voice 0 fills the bar exactly and no voice runs past it: shorter voices are then
// counted as full, and silent ones stay 0. With len 1024, {1024, 768, 0, 0} becomes {1024, 1024,
// 0, 0}.
void equaliseMissingRests(int32_t timing[4], int32_t len) {
  if (timing[0] != len) return;
  for (int v = 1; v < 4; ++v)
    if (timing[v] > timing[0]) return;
  for (int v = 1; v < 4; ++v)
    if (timing[v] != 0) timing[v] = len;
}

// Counts cells per row, not distinct voices: two cells of voice 0 in one row count as 2.
// Arrhythmic cells and voices outside 0 to 3 are left out, and the result is at least 1.
int calcMaxVoices(const EasyRow* table, const int* counts, int rows, bool withDetachable) {
  if (readSession.OneVoice) return 1;
  int most = 1;
  for (int r = 0; r < rows; ++r) {
    int n = 0;
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& c = table[r][k];
      if (c.voice < 0 || c.voice > 3 || cellHas(c, kCellArrhythmic)) continue;
      if (!withDetachable && cellHas(c, kCellDetachable)) continue;
      ++n;
    }
    most = std::max(most, n);
  }
  return most;
}

namespace {
// Stem directions of a cell for the comparisons: bit 0 up, bit 1 down.
int stemWays(const noterestid& c, int maxVoices) {
  // Rests, stemless notes and cells without a valid voice get no bits, so they match nothing, not
  // even each other.
  if (!cellHas(c, kCellIsNote) || !cellHas(c, kCellStemmed) || c.voice < 0 || c.voice > 3) return 0;
  // A nonzero c.stem overrides the stem flag. With a single voice it matches either direction;
  // otherwise positive counts as down and negative as up.
  if (c.stem != 0) {
    if (maxVoices <= 1) return 3;
    return c.stem > 0 ? 2 : 1;
  }
  return cellHas(c, kCellStemDown) ? 2 : 1;
}
}  // namespace

bool compatibleStems(const noterestid& a, const noterestid& b, int maxVoices) {
  return (stemWays(a, maxVoices) & stemWays(b, maxVoices)) != 0;
}

// Counts distinct voices, so cells of voices 0, 0 and 2 give 2, where calcMaxVoices could count 3.
int concurrentVoices(const noterestid* row, int n) {
  bool seen[4] = {};
  for (int k = 0; k < n; ++k)
    if (row[k].voice >= 0 && row[k].voice <= 3) seen[row[k].voice] = true;
  return int(seen[0]) + int(seen[1]) + int(seen[2]) + int(seen[3]);
}

bool sameVoiceAsConcurrentNote(int voice, const noterestid* row, int n) {
  for (int k = 0; k < n; ++k)
    if (row[k].voice == voice && cellHas(row[k], kCellIsNote)) return true;
  return false;
}

// ---- building the table -----------------------------------------------------------------------

namespace {

// The length is bounded by the end of the stretch. Callers stop on a result of 0 or less, because
// their position would otherwise not advance.
int32_t objectLength(const uint8_t* bytes, int32_t at, int32_t to) {
  return objectLengthWithin(bytes + at, to - at, CurrentScoreVersion);
}

// An index without a box yields four zeros, which setEasyMusic later takes to mean that no box is
// known.
void boxOf(int index, int16_t box[4]) {
  const int n = std::clamp<int>(readScan.nObjectRects, 0, kPageMaxObjectRects);
  if (index < 0 || index >= n) {
    box[0] = box[1] = box[2] = box[3] = 0;
    return;
  }
  std::copy(readScan.objectRects[index], readScan.objectRects[index] + 4, box);
}

bool isTupletGroup(uint8_t b0) { return objectClass(b0) == kClassGroup && (b0 & 0x78) == 0; }
constexpr uint8_t kFingeringByte = 0x7F;

}  // namespace

// An object without the same-time flag opens a new row; one with it joins the current row, or
// spills into the next when that is full. A negative firstObject means there are no boxes: the
// index then stays negative and boxes and positions stay zero.
void makeEasyMusic(const uint8_t* bytes, int32_t from, int32_t to, int firstObject, EasyRow* table,
                   int* counts, int& rows) {
  std::fill(counts, counts + kRhythmRows, 0);
  rows = 0;
  int row = -1;
  int index = firstObject;
  noterestid* previous = nullptr;
  bool textPending = false;
  bool fingeringPending = false;
  uint8_t fingering[5] = {};
  int16_t fingeringBox[4] = {};
  // The tuplet part last seen.
  int32_t tupletTotal = 0;
  int tupletCount = 0, tupletUnit = 0;
  bool tupletBracket = false;
  int16_t tupletBox[4] = {};
  // From version 3 on, one more byte stands between the fingering's length byte and its data;
  // setEasyMusic writes the same layout.
  const int dataStart = CurrentScoreVersion < 3 ? 2 : 3;

  for (int32_t at = from; at < to;) {
    const int32_t len = objectLength(bytes, at, to);
    if (len <= 0) break;
    const uint8_t* o = bytes + at;
    const int cls = objectClass(o[0]);
    bool advance = true;
    // Returns null once the rows run out, which ends the decoding. Objects after that point have
    // no cell, and setEasyMusic copies the notes and rests among them unchanged.
    auto nextCell = [&](bool sameTime) -> noterestid* {
      if (sameTime) {
        if (row < 0) row = 0;
        if (counts[row] >= kRhythmCellsPerRow) ++row;
      } else {
        ++row;
      }
      if (row >= kRhythmRows) return nullptr;
      noterestid& c = table[row][counts[row]++];
      std::memset(&c, 0, sizeof c);
      rows = std::max(rows, row + 1);
      return &c;
    };
    auto fillShared = [&](noterestid& c) {
      int16_t box[4];
      boxOf(index, box);
      if (index >= 0) {
        c.position[0] = box[2];
        c.position[1] = box[3];
      }
      c.groupValue = tupletTotal;
      c.groupEnd = kTupletEndUnknown;
      c.groupByteA = uint8_t(tupletCount);
      c.groupByteB = uint8_t(tupletUnit);
      setCellTupletBox(c, tupletBox);
      if (tupletBracket) c.groupFlag |= 0x10000u;
      if (textPending) c.flags |= kCellAttachedText;
      textPending = false;
      // Later cells still receive the tuplet's total, unit and box, so a count above 0 is what
      // marks the cell where a tuplet starts.
      tupletCount = 0;
    };

    if (cls == kClassBarline) {
      previous = nullptr;
      textPending = false;
    } else if (cls == kClassNote) {
      // A note without heads takes no cell. setEasyMusic applies the same test, and the two must
      // agree or every later cell would be paired with the wrong object.
      const int heads = noteCount(o);
      if (heads == 0) {
        advance = false;
      } else {
        noterestid* c = nextCell(noteSameTime(o));
        if (!c) break;
        c->voice = int16_t(noteVoice(o));
        c->duration = int16_t(noteBeatCode(o));
        c->dots = int16_t(noteDots(o));
        c->ticks = calcDuration(c->duration, c->dots);
        uint16_t f = kCellIsNote;
        // Code 6, 512 ticks, is the longest value with a stem, and code 4 the longest with a beam.
        // Bit 0x80 of byte 4 is inverted: set means the beam is not joined.
        if (c->duration <= 6) f |= kCellStemmed;
        if (o[3] & 0x80) f |= kCellSmallNote;
        if (o[4] & 0x04) f |= kCellArrhythmic;
        if (c->duration <= 4 && (o[4] & 0x40)) {
          f |= kCellBeamed;
          if (!(o[4] & 0x80)) f |= kCellBeamJoined;
        }
        if (o[4] & 0x20) f |= kCellStemDown;
        if (o[2] & 0x04) f |= kCellDetachable;
        if (o[1] & 0x02) f |= kCellCorrectionMark;
        c->flags = f;
        const int cross = (o[2] >> 3) & 3;
        c->stem = int8_t(cross == 1 ? -1 : cross == 2 ? 1 : 0);
        // Head lines are 0 to 31, so starting from 32 and 0 lets the first head set both ends. A
        // rest keeps 32 and 0, an empty range.
        c->lowest = 32;
        c->highest = 0;
        for (int h = 0; h < heads && 5 + h < len; ++h) {
          const uint8_t line = o[5 + h] & 0x1F;
          c->lowest = std::min(c->lowest, line);
          c->highest = std::max(c->highest, line);
        }
        fillShared(*c);
        std::memcpy(c->textMarks, fingering, 5);
        std::memcpy(c->rectangle, fingeringBox, 8);
        // Marks and box are copied into later notes too; bit 0 tells which note the fingering
        // belongs to. The pending state outlasts rests and barlines, so the next note with heads
        // gets it.
        c->working4[0] = uint8_t((fingeringPending ? 1 : 0) | 2);
        fingeringPending = false;
        previous = c;
      }
    } else if (cls == kClassRest) {
      // A multirest never shares a row, and its 0 ticks add nothing to a voice's length in
      // barTiming.
      noterestid* c = nextCell(restSameTime(o) && !restIsMultirest(o));
      if (!c) break;
      c->voice = int16_t(restVoice(o));
      uint16_t f = 0;
      if (restIsMultirest(o)) {
        c->duration = 8;
        c->dots = 0;
        c->ticks = 0;
      } else {
        c->duration = int16_t(restBeatCode(o));
        c->dots = int16_t(restDots(o));
        c->ticks = calcDuration(c->duration, c->dots);
        if (o[1] & 0x10) f |= kCellCorrectionMark;
      }
      if (o[1] & 0x20) f |= kCellLinkedRest;
      c->flags = f;
      c->lowest = 32;
      fillShared(*c);
      previous = c;
    } else if (cls == kClassGroup && isTupletGroup(o[0]) && len >= 5) {
      // The top two bits of byte 2 hold the voice, so they are masked off the total: bytes 0x00,
      // 0x42 give 2 * 256 = 512, in voice 1.
      tupletTotal = o[1] + (o[2] & 0x3F) * 256;
      tupletCount = o[3] & 0x7F;
      tupletBracket = (o[3] & 0x80) != 0;
      tupletUnit = o[4];
      if (index >= 0) boxOf(index, tupletBox);
      else std::fill(tupletBox, tupletBox + 4, 0);
    } else if (o[0] == kFingeringByte) {
      std::fill(fingering, fingering + 5, 0);
      for (int i = 0; i < 5 && dataStart + i < len; ++i) fingering[i] = o[dataStart + i];
      if (index >= 0) boxOf(index, fingeringBox);
      else std::fill(fingeringBox, fingeringBox + 4, 0);
      fingeringPending = true;
      textPending = true;
    } else if (cls == kClassText && (o[0] >> 3) <= 24) {
      // Some kinds of text belong to the cell before them, while 18 and 19 belong to the one
      // after. Right after a barline there is no previous cell, so the first sort flags nothing.
      const int sub = o[0] >> 3;
      if ((sub <= 4 || sub == 14 || (sub >= 21 && sub <= 24)) && previous)
        previous->flags |= kCellAttachedText;
      if (sub == 18 || sub == 19) textPending = true;
    }
    if (advance && index >= 0 && !isStructureMark(o[0])) ++index;
    at += len;
  }
}

// ---- writing the table back -------------------------------------------------------------------

namespace {

struct BoxEntry {
  int16_t r[4];
  float tag;
};

}  // namespace

// Builds the new bytes apart, since the old ones are still being read. The result may run past
// `to` by up to `room` bytes, so the caller must have that space free. Returns the new end of the
// stretch. A negative firstObject leaves the boxes alone.
int32_t setEasyMusic(uint8_t* bytes, int32_t from, int32_t to, int32_t room, EasyRow* table,
                     const int* counts, int rows, int firstObject, int* spanners, bool clearMarks) {
  const uint8_t version = CurrentScoreVersion;
  const int maxVoices = calcMaxVoices(table, counts, rows, true);
  rows = std::clamp(rows, 0, kRhythmRows);

  // The boxes of the stretch's objects, edited apart and put back at the end.
  const bool boxes = firstObject >= 0;
  const int nBoxes = std::clamp<int>(readScan.nObjectRects, 0, kPageMaxObjectRects);
  // Structure marks have no box, so the other objects in the stretch tell how many boxes belong to
  // it.
  int stretchObjects = 0;
  for (int32_t at = from; at < to;) {
    const int32_t len = objectLength(bytes, at, to);
    if (len <= 0) break;
    if (!isStructureMark(bytes[at])) ++stretchObjects;
    at += len;
  }
  std::vector<BoxEntry> seg;
  const int segStart = std::min(firstObject, nBoxes);
  const int segEnd = boxes ? std::min(nBoxes, firstObject + stretchObjects) : 0;
  if (boxes)
    for (int i = segStart; i < segEnd; ++i) {
      BoxEntry e;
      std::copy(readScan.objectRects[i], readScan.objectRects[i] + 4, e.r);
      e.tag = readScan.objectValues[i];
      seg.push_back(e);
    }
  int local = 0;  // index of the current object within seg
  // Does not move `local`, which now points at the next object's box.
  auto eraseBox = [&]() {
    if (boxes && local >= 0 && local < int(seg.size())) seg.erase(seg.begin() + local);
  };
  // Steps `local` past the new box so that it still points at the current object: inserting T at 0
  // into {A, B} gives {T, A, B} with `local` at 1, on A.
  auto insertBox = [&](const int16_t box[4]) {
    if (!boxes || local > int(seg.size())) return;
    BoxEntry e{{box[0], box[1], box[2], box[3]}, 0.0f};
    seg.insert(seg.begin() + local, e);
    ++local;
  };
  auto ownBox = [&](int16_t box[4]) {
    if (boxes && local < int(seg.size())) std::copy(seg[size_t(local)].r, seg[size_t(local)].r + 4, box);
    else box[0] = box[1] = box[2] = box[3] = 0;
    box[3] = box[2];
  };

  std::vector<uint8_t> out;
  out.reserve(size_t(to - from) + 64);
  int r = 0, k = 0;
  bool survivorInRow = false, droppedInRow = false;
  // Keeps r and k on a real cell or r at `rows`; the main loop reads table[r][k] without checking
  // the count again.
  auto skipEmptyRows = [&]() {
    while (r < rows && k >= counts[r]) {
      ++r;
      k = 0;
      survivorInRow = droppedInRow = false;
    }
  };
  skipEmptyRows();
  // The voice of the next cell to be written, for spanning groups.
  auto nextVoice = [&]() -> int {
    int rr = r, kk = k;
    while (rr < rows && kk >= counts[rr]) ++rr, kk = 0;
    if (rr >= rows) return 0;
    const int v = table[rr][kk].voice;
    return (v >= 0 && v <= 3) ? v : 0;
  };

  for (int32_t at = from; at < to;) {
    const int32_t len = objectLength(bytes, at, to);
    if (len <= 0) {
      // An unreadable object ends the walk, and the rest of the stretch is kept byte for byte.
      out.insert(out.end(), bytes + at, bytes + to);
      break;
    }
    const uint8_t* o = bytes + at;
    const int cls = objectClass(o[0]);
    const bool takesCell = (cls == kClassNote && noteCount(o) > 0) || cls == kClassRest;
    if (takesCell && r < rows) {
      noterestid& c = table[r][k];
      // A dropped cell writes nothing, so a tuplet start or fingering that should survive its note
      // must first be moved to another cell.
      if (c.voice == kDroppedVoice) {
        eraseBox();
        droppedInRow = true;
      } else {
        // Tuplet group and fingering carried by the cell go back in front of the object.
        if (cellTupletCount(c) > 0) {
          // Packs the group the way makeEasyMusic unpacks it, but with the cell's present voice:
          // total 512 in voice 1 gives 0x00 and 64 + 2 = 0x42.
          const uint8_t t[5] = {0x86, uint8_t(c.groupValue & 0xFF),
                                uint8_t(c.voice * 64 + ((c.groupValue >> 8) & 0x3F)),
                                uint8_t(cellTupletCount(c) + (cellTupletBracket(c) ? 0x80 : 0)),
                                c.groupByteB};
          out.insert(out.end(), t, t + 5);
          int16_t box[4];
          cellTupletBox(c, box);
          if (!box[0] && !box[1] && !box[2] && !box[3]) ownBox(box);
          insertBox(box);
        }
        if (cls == kClassNote && cellFingeringPending(c) && cellFingeringKeep(c)) {
          out.push_back(kFingeringByte);
          out.push_back(5);
          if (version >= 3) out.push_back(0);
          out.insert(out.end(), c.textMarks, c.textMarks + 5);
          int16_t box[4];
          std::memcpy(box, c.rectangle, 8);
          if (!box[0] && !box[1] && !box[2] && !box[3]) ownBox(box);
          insertBox(box);
        }
        const size_t pos = out.size();
        // Copies the whole object first and then patches it, so bits that the cell does not carry
        // are preserved.
        out.insert(out.end(), o, o + len);
        uint8_t* w = out.data() + pos;
        if (cls == kClassNote) {
          // The same-time bit depends on what has survived, so when a row's first cell is dropped
          // the next note starts the moment instead. Code 5 with one dot, second in its row, gives
          // 1 + 20 + 64 = 85. The correction mark comes from the old byte, not from the cell's
          // flag.
          uint8_t b1 = uint8_t((survivorInRow ? 1 : 0) | ((c.duration & 0x0F) << 2) | ((c.dots & 3) << 6) |
                               (w[1] & 0x02));
          if (clearMarks) b1 &= uint8_t(~0x02);
          w[1] = b1;
          w[4] = uint8_t((w[4] & ~0x1C) | ((c.voice & 3) << 3) | (cellHas(c, kCellArrhythmic) ? 0x04 : 0));
          w[3] = uint8_t((w[3] & 0x7F) | (cellHas(c, kCellSmallNote) ? 0x80 : 0));
          w[2] = uint8_t((w[2] & ~0x1C) | (cellHas(c, kCellDetachable) ? 0x04 : 0) |
                         (c.stem < 0 ? 0x08 : c.stem > 0 ? 0x10 : 0));
          if ((w[4] & 0x40) && cellHas(c, kCellBeamed)) {
            // An unjoined beam is joined when the row before has an unjoined beamed note with a
            // compatible stem. The flag is set in the table itself, so the search for the
            // following row sees it.
            if (!cellHas(c, kCellBeamJoined) && r > 0) {
              for (int j = 0; j < counts[r - 1]; ++j) {
                const noterestid& p = table[r - 1][j];
                if (cellHas(p, kCellIsNote) && cellHas(p, kCellBeamed) && !cellHas(p, kCellBeamJoined) &&
                    compatibleStems(c, p, maxVoices)) {
                  c.flags |= kCellBeamJoined;
                  break;
                }
              }
            }
            w[4] = uint8_t((w[4] & 0x7F) | (cellHas(c, kCellBeamJoined) ? 0 : 0x80));
          }
        } else {
          const bool multi = restIsMultirest(w);
          if (!multi && droppedInRow) w[0] &= 0x7F;
          w[1] = uint8_t((w[1] & 0x3F) | ((c.voice & 3) << 6));
          // The length field has three bits, so codes above 7 and multirests keep their old
          // length, and the voice alone is rewritten.
          if (c.duration <= 7 && !multi) {
            w[0] = uint8_t((w[0] & ~0x70) | ((c.duration & 7) << 4));
            w[1] = uint8_t((w[1] & ~0x23) | (c.dots & 3) | (cellHas(c, kCellLinkedRest) ? 0x20 : 0));
            if (clearMarks) w[1] &= uint8_t(~0x10);
          }
        }
        survivorInRow = true;
        ++local;
      }
      ++k;
      skipEmptyRows();
    } else if ((cls == kClassGroup && isTupletGroup(o[0])) || o[0] == kFingeringByte) {
      // The old tuplet and fingering objects are left out because the cells write them again;
      // copying them as well would double them.
      eraseBox();
    } else {
      const size_t pos = out.size();
      out.insert(out.end(), o, o + len);
      // A slur whose end was never found keeps its 0xFF, 0xFF mark, which the slur timing reads.
      if (cls == kClassGroup && len >= 3 && !(o[1] == 0xFF && o[2] == 0xFF)) {
        uint8_t* w = out.data() + pos;
        // A spanning group takes the voice of the next cell, found without moving r or k, or 0
        // when no cell with a valid voice comes next.
        w[2] = uint8_t((w[2] & 0x3F) | (nextVoice() << 6));
        const int kind = groupKind(w);
        if (spanners && (kind == 1 || kind == 2 || kind == 14))
          for (int s = 0; s < 4; ++s)
            if (spanners[s] == at + 1) spanners[s] = from + int32_t(pos) + 1;
      }
      if (!isStructureMark(o[0])) ++local;
    }
    at += len;
  }

  const int32_t newEnd = from + int32_t(out.size());
  if (newEnd - to > room) return to;  // no room: the stretch stays as it was
  std::copy(out.begin(), out.end(), bytes + from);
  if (boxes) {
    // Splice the stretch's boxes back; a full table keeps its first entries.
    std::vector<BoxEntry> tail;
    // The tail must be saved before writing begins, because a longer stretch would overwrite
    // entries not yet read.
    for (int i = segEnd; i < nBoxes; ++i) {
      BoxEntry e;
      std::copy(readScan.objectRects[i], readScan.objectRects[i] + 4, e.r);
      e.tag = readScan.objectValues[i];
      tail.push_back(e);
    }
    int n = segStart;
    for (const auto* part : {&seg, &tail})
      for (const BoxEntry& e : *part) {
        if (n >= kPageMaxObjectRects) break;
        std::copy(e.r, e.r + 4, readScan.objectRects[n]);
        readScan.objectValues[n] = e.tag;
        ++n;
      }
    readScan.nObjectRects = int16_t(n);
  }
  return newEnd;
}

// ---- timing ---------------------------------------------------------------------------------

bool barTiming(const EasyRow* table, const int* counts, int rows, int32_t timing[4], int& busiest) {
  // Adds up, for each voice, the longest cell of each row, scaled inside tuplets. `busiest` is the
  // highest number of cells in one voice, and the result tells whether any cell lasts 1024 ticks
  // or more.
  int events[4] = {};
  int32_t actual[4] = {}, nominal[4] = {}, accumulated[4] = {}, remaining[4] = {};
  bool longEvent = false;
  for (int v = 0; v < 4; ++v) timing[v] = 0;
  for (int r = 0; r < rows; ++r) {
    int32_t longestNote[4] = {}, longestRest[4] = {};
    bool allArrhythmic = true, anyVoiced = false;
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& c = table[r][k];
      const int v = c.voice;
      if (v < 0 || v > 3) continue;
      anyVoiced = true;
      if (cellHas(c, kCellIsNote)) {
        // An arrhythmic note adds no length, yet still counts as an event of its voice.
        if (!cellHas(c, kCellArrhythmic)) longestNote[v] = std::max(longestNote[v], int32_t(c.ticks));
      } else {
        longestRest[v] = std::max(longestRest[v], int32_t(c.ticks));
      }
      ++events[v];
      if (!cellHas(c, kCellArrhythmic)) allArrhythmic = false;
      if (cellTupletCount(c) > 0) {
        // The actual length is what the tuplet takes up, the nominal length what its notes add up
        // to as written. Three notes with unit byte 15 and a total of 32 have 3 * 16 * 8 = 384
        // nominal ticks in the space of 256.
        actual[v] = remaining[v] = c.groupValue * 8;
        nominal[v] = cellTupletCount(c) * (c.groupByteB + 1) * 8;
        accumulated[v] = 0;
      }
      if (c.ticks >= 1024) longEvent = true;
    }
    int32_t step[4];
    for (int v = 0; v < 4; ++v) step[v] = std::max(longestNote[v], longestRest[v]);
    // A row of arrhythmic cells alone does not use up any of a running tuplet.
    if (anyVoiced && !allArrhythmic) {
      for (int v = 0; v < 4; ++v) {
        if (step[v] <= 0 || nominal[v] <= 0) continue;
        accumulated[v] += step[v];
        if (accumulated[v] <= nominal[v]) {
          // Rounds to the nearest tick, and the last step takes whatever remains, so the parts add
          // up exactly. For 384 in 256, three steps of 128 become 85, 85 and 86. A step that
          // overshoots the nominal length stays unscaled and ends the tuplet.
          int32_t scaled = int32_t((int64_t(step[v]) * actual[v] * 2 / nominal[v] + 1) / 2);
          if (accumulated[v] == nominal[v]) scaled = remaining[v];
          remaining[v] -= scaled;
          step[v] = scaled;
        }
        if (accumulated[v] >= nominal[v]) nominal[v] = 0;
      }
    }
    int32_t scratch[4] = {};
    // Runs before this row's steps are added, so `timing` still holds each voice's length up to
    // the start of the row.
    equaliseBeatc(timing, longestRest, longestNote, scratch);
    for (int v = 0; v < 4; ++v)
      if (longestNote[v] > 0 || longestRest[v] > 0) timing[v] += step[v];
  }
  busiest = *std::max_element(events, events + 4);
  return longEvent;
}

// ---- the time signature in force --------------------------------------------------------------

bool calcStaveTimeSig(int limit, int& top, int& code, int32_t& ticks, const readscanattr& rs,
                      bool current) {
  // Finds the last time signature before the limit-th end-of-system mark, searching from channel
  // 1. A limit of 0 instead accepts the first signature met and gives up at the first barline.
  // When nothing is found, top, code and ticks keep their values.
  const int channels = std::clamp<int>(rs.scoreStaves, 0, kChannelEntries);
  bool found = false;
  int bestMarks = -1;
  for (int c = 1; c < channels; ++c) {
    const uint8_t* bytes = current ? manuscriptAreaT[c] : manuscriptArea[c];
    const int32_t length = current ? manuscriptPtrT[c] : manuscriptPtr[c];
    if (!bytes) continue;
    int marks = 0;
    for (int32_t at = 0; at < length;) {
      const int32_t len = objectLengthWithin(bytes + at, length - at, CurrentScoreVersion);
      if (len <= 0) break;
      const uint8_t* o = bytes + at;
      if (objectClass(o[0]) == kClassBarline) {
        if (limit == 0) return false;
        if (o[0] == kEndOfSystem && ++marks >= limit) break;
      } else if (objectClass(o[0]) == kClassTimeSig && len >= 2 && !(o[1] & 0x80)) {
        // The signature furthest along in systems wins, and on a tie the later one read, even from
        // another channel. One found after two marks in channel 1 is not replaced by one found
        // after a single mark in channel 2.
        if (marks >= bestMarks) {
          top = timeSigNumerator(o);
          code = timeSigBeatCode(o);
          // Uses the same scale as calcDuration, where a code lasts 8 << code ticks: 3 beats of
          // code 5 make 3 * 256 = 768.
          ticks = (int32_t(top) << code) << 3;
          bestMarks = marks;
          found = true;
          if (limit == 0) return true;
        }
      }
      at += len;
    }
  }
  return found;
}
