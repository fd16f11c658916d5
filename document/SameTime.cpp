/*
 * Works out from the page-image boxes which notes and rests of a bar share a time position, and
 * keeps object order, slurs, texts and stems in step with that. Objects are byte runs in
 * manuscriptArea; drawndata.rows gives their channel and offset, and openScan.objectRects their
 * boxes under the same row number, so a move has to keep bytes, offsets and rows in agreement. The
 * page pass aims the global editrectn at one bar after another, orders its rests, sets its flags
 * and then reattaches groups and texts. The note-line functions convert between window heights and
 * note lines through noteBaseY, which reads the global currStave, so callers set it briefly and
 * put it back. The stem functions need no boxes and work on the channel bytes.
 */
#include "document/SameTime.h"
#include "document/SameTimePage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/EditorRows.h"
#include "document/EditorState.h"
#include "document/EditorView.h"
#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/PageStoreHooks.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"

namespace {

// A rectangle in page-image coordinates, copied out of openScan.objectRects, so it keeps its
// values when rows move later. A row without a rectangle gives the all-zero box.
struct Box {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
  int width() const { return x1 - x0; }
};

bool hasBox(int row) { return row >= 0 && row < openScan.nObjectRects && row < kPageMaxObjectRects; }
Box boxOf(int row) {
  Box b;
  if (!hasBox(row)) return b;
  b.x0 = openScan.objectRects[row][0];
  b.x1 = openScan.objectRects[row][1];
  b.y0 = openScan.objectRects[row][2];
  b.y1 = openScan.objectRects[row][3];
  return b;
}

// These three tests accept null and answer false for it, so the result of rowObject can be passed
// in unchecked.
bool isNote(const uint8_t* o) { return o && objectClass(o[0]) == kClassNote; }
bool isTimedRest(const uint8_t* o) { return o && objectClass(o[0]) == kClassRest && !restIsMultirest(o); }
bool isBarline(const uint8_t* o) { return o && objectClass(o[0]) == kClassBarline; }

// The rows of the bar of the edit: [first, end).
bool barOfEdit(int* first, int* end) {
  if (!rowObjectInChannel(editrectn)) return false;
  const int channel = drawndata.rows[editrectn].channel;
  // Walks back to just behind the previous barline or the channel's first row. If the edit row is
  // itself a barline, this finds the bar it closes; when nothing precedes it in that bar, the step
  // after the loop goes on to the bar behind it.
  int a = editrectn;
  while (a > 0 && drawndata.rows[a - 1].channel == channel) {
    const uint8_t* o = rowObject(a - 1);
    if (!o || isBarline(o)) break;
    --a;
  }
  if (isBarline(rowObject(a))) ++a;
  int b = a;
  while (b < drawndata.count && drawndata.rows[b].channel == channel) {
    const uint8_t* o = rowObject(b);
    if (!o || isBarline(o)) break;
    ++b;
  }
  *first = a;
  *end = b;
  // Without page-image boxes (a score without its page image) nothing is known of the positions:
  // the bar is left as it is rather than losing its flags.
  return b <= openScan.nObjectRects;
}

// What the same-time rules look at of a note or rest.
struct Features {
  // The defaults also describe the state before a bar's first object: voice -1 matches no real
  // voice, and note is false, so the rules that compare two notes do not apply.
  bool note = false;
  int voice = -1;
  bool stemDown = false, beamed = false, beamStart = false;
  int cross = 0;
  int high = -1, low = -1;
  int beat = 15;
};

// Expects a note or a timed rest, since anything else is read as a rest. On tablature high and low
// stay -1, as the head bytes hold no stave line there.
Features featuresOf(const uint8_t* o, bool tab) {
  Features f;
  if (isNote(o)) {
    f.note = true;
    f.voice = noteVoice(o);
    f.stemDown = noteStemDown(o);
    f.beamed = noteBeamed(o);
    f.beamStart = noteBeamStart(o);
    const int cross = noteCrossStave(o);
    f.cross = cross == 1 ? -1 : cross == 2 ? 1 : 0;
    f.beat = noteBeatCode(o);
    if (!tab) {
      for (int i = 0; i < noteCount(o); ++i) {
        const int line = noteLine(o[5 + i]);
        f.high = f.high < 0 ? line : std::max(f.high, line);
        f.low = f.low < 0 ? line : std::min(f.low, line);
      }
    }
  } else {
    f.voice = restVoice(o);
    f.beat = 0;
  }
  return f;
}

// A same-time or beside flag changed since the page pass began.
bool g_flagsChanged = false;

// The flag is bit 0 of byte 1 in a note and the top bit of byte 0 in a timed rest; other objects
// are left alone. Comparing the bytes before and after means that setting a flag to the value it
// already has does not count as a change.
void setSameTime(uint8_t* o, bool on) {
  const uint8_t b0 = o[0], b1 = o[1];
  if (isNote(o)) o[1] = uint8_t(on ? o[1] | 1 : o[1] & ~1);
  else if (isTimedRest(o)) o[0] = uint8_t(on ? o[0] | 0x80 : o[0] & 0x7F);
  if (o[0] != b0 || o[1] != b1) g_flagsChanged = true;
}

bool tabChannel(int32_t channel) { return channel >= 0 && channel < kChannelSlots && TabStave[channel]; }

}  // namespace

// Puts notes in front of a rest that stands at the same place, and returns whether something
// moved. Rows form a group while the middle of the group's extent lies strictly inside the next
// box: with a group at 100 to 120, a box at 104 to 124 joins because 110 is inside it, and the
// group then reaches 124. trackedRow is handed to moveEditRow so that the caller's row can follow
// the moves.
bool updateNoteRestOrderingInBar(int* trackedRow) {
  int first = 0, end = 0;
  if (editrectn < 0 || !barOfEdit(&first, &end)) return false;
  bool moved = false;
  bool group = false;
  int gx0 = 0, gx1 = 0, restRow = -1;
  for (int row = first; row < end; ++row) {
    uint8_t* o = rowObject(row);
    if (!isNote(o) && !isTimedRest(o)) continue;
    const Box b = boxOf(row);
    const int centre = (gx0 + gx1) / 2;
    if (group && b.x0 < centre && centre < b.x1) {
      gx1 = std::max(gx1, b.x1);
      if (isTimedRest(o)) {
        restRow = row;
      } else if (restRow >= 0) {
        // The note goes in front of the group's rest, bytes and rows alike.
        const int r = restRow;
        // The note is saved first because shifting the bytes in between overwrites it, and the
        // shift runs backward because source and target overlap. With a rest at offset 40 of 4
        // bytes and a note at 44 of 6 bytes, the note ends at 40 and the rest at 46.
        const int channel = drawndata.rows[row].channel;
        uint8_t* data = manuscriptArea[channel];
        const int32_t restOffset = drawndata.rows[r].offset;
        const int32_t noteOffset = drawndata.rows[row].offset;
        const int32_t length = getnumbytes(o);
        uint8_t aside[5 + 32];
        std::copy(o, o + length, aside);
        std::copy_backward(data + restOffset, data + noteOffset, data + noteOffset + length);
        std::copy(aside, aside + length, data + restOffset);
        // The rows from the rest up to the note slid back by the note's length, so their offsets
        // grow by it. This has to happen while the rows still have their old numbers, before
        // moveEditRow.
        for (int i = r; i < row; ++i)
          if (drawndata.rows[i].channel == channel) drawndata.rows[i].offset += length;
        drawndata.rows[row].offset = restOffset;
        moveEditRow(row, r, trackedRow);
        // The rest is now one row further on; a later note of the same group must go in front of
        // it there.
        restRow = r + 1;
        moved = true;
      }
    } else {
      group = true;
      gx0 = b.x0;
      gx1 = b.x1;
      restRow = isTimedRest(o) ? row : -1;
    }
  }
  return moved;
}

// Walks the bar once and decides for each note or rest whether it joins the current time position
// (flag set) or opens a new one (flag cleared). Run it after the ordering step, since an object is
// compared with those before it.
void updateSameTimeFlagsInBar() {
  int first = 0, end = 0;
  if (editrectn < 0 || !barOfEdit(&first, &end)) return;
  const int channel = drawndata.rows[first < end ? first : editrectn].channel;
  const bool tab = tabChannel(channel);
  // p0 to p1 is the horizontal extent of the current time position, voiceRow the row that each
  // voice has in it, and prev the features of the note or rest just before.
  bool position = false;
  int p0 = 0, p1 = 0;
  int voiceRow[4] = {-1, -1, -1, -1};
  Features prev;
  for (int row = first; row < end; ++row) {
    uint8_t* o = rowObject(row);
    if (!isNote(o) && !isTimedRest(o)) continue;
    const Box b = boxOf(row);
    const Features f = featuresOf(o, tab);
    const int centre = (p0 + p1) / 2;
    // A note lying right across the middle of the position may join even if its voice is already
    // there.
    const bool narrow = f.note && prev.note && position && b.x0 < centre && centre < b.x1;
    int t = 0;
    // The tolerance t lets an object stand a little beside the position and still join it. It is
    // two thirds of the position's width, given to a different voice on the same side of the
    // staves: a position at 100 to 130 gives 20, so a box starting before 150 and ending at 80 or
    // later is accepted.
    if (!(f.voice == prev.voice || tab || f.cross != prev.cross)) t = 2 * (p1 - p0) / 3;
    const bool bothNotes = f.note && prev.note;
    const bool a0 = bothNotes && f.stemDown != prev.stemDown && f.beat <= 6 && prev.beat <= 6;
    // Two notes with opposite stems and beat codes up to 6 keep their tolerance here; the four
    // tests below withdraw it from other pairs, for beamed or short notes and for chords with the
    // same top and bottom line.
    if (!a0) {
      if (prev.note && prev.beat <= 4 && (!prev.beamed || prev.beamStart)) t = 0;
      if (f.note && f.beat <= 4 && f.beamed && !f.beamStart) t = 0;
      if (bothNotes && f.beat <= 4 && prev.beat <= 4 && f.beamed && prev.beamed) t = 0;
      if (bothNotes && f.high == prev.high && f.low == prev.low) t = 0;
    }
    if (bothNotes && (f.stemDown != prev.stemDown || f.beat > 6 || prev.beat > 6)) {
      if ((f.stemDown || f.beat > 6) && (!prev.stemDown || prev.beat > 6) && f.high <= prev.low - 2) t = 0;
      if ((!f.stemDown || f.beat > 6) && (prev.stemDown || prev.beat > 6) && f.low >= prev.high + 2) t = 0;
    }
    bool candidate = position && b.x0 < p1 + t && b.x1 >= p0 - t;
    const int v = f.voice & 3;
    // A voice can normally have one object in a position, so the two compete: the one whose centre
    // is nearer in total to the other voices' objects belongs there. With another voice at 120, an
    // earlier object at 100 and this one at 118, the distances are 20 and 2, and this one wins.
    if (candidate && !narrow && voiceRow[v] >= 0) {
      const Box earlier = boxOf(voiceRow[v]);
      long sumEarlier = 0, sumThis = 0;
      for (int other = 0; other < 4; ++other) {
        if (other == v || voiceRow[other] < 0) continue;
        const Box ob = boxOf(voiceRow[other]);
        sumEarlier += std::abs(earlier.cx() - ob.cx());
        sumThis += std::abs(b.cx() - ob.cx());
      }
      // On a tie the earlier object keeps its place, and this one opens a new position. That
      // covers the case of no other voices, where both sums are 0.
      if (sumEarlier <= sumThis) {
        candidate = false;
      } else {
        // This object takes the earlier one's place: the time position starts after it.
        const int earlierRow = voiceRow[v];
        // The first note or rest behind the earlier object loses its flag, which makes it the
        // start of the position that this object joins.
        for (int i = earlierRow + 1; i < row; ++i) {
          uint8_t* between = rowObject(i);
          if (isNote(between) || isTimedRest(between)) {
            setSameTime(between, false);
            break;
          }
        }
        // Voices whose rows lie before the earlier object stayed with it in the old position, so
        // they must no longer count as present in this one.
        for (int other = 0; other < 4; ++other)
          if (voiceRow[other] >= 0 && voiceRow[other] < earlierRow) voiceRow[other] = -1;
        voiceRow[v] = -1;
      }
    }
    if (candidate) {
      setSameTime(o, true);
      // A note that joined through the tolerance alone, without touching p0 to p1, has bit 0x04 of
      // byte 2 cleared. setSameTime watches bytes 0 and 1, so the change is recorded here.
      if (f.note && (b.x0 >= p1 || b.x1 < p0) && (o[2] & 0x04)) {
        o[2] &= uint8_t(~0x04);
        g_flagsChanged = true;
      }
      p1 = std::max(p1, b.x1);
    } else {
      setSameTime(o, false);
      position = true;
      p0 = b.x0;
      p1 = b.x1;
      std::fill(std::begin(voiceRow), std::end(voiceRow), -1);
    }
    // Set after the reset above, so the object that opens a position is also the first one
    // registered in it.
    voiceRow[v] = row;
    prev = f;
  }
}

// Runs the bar steps over the page and returns whether it must be drawn again. It does nothing
// unless there is a box for every drawn row. The user's editrectn is kept in remembered, which
// follows row moves, because the loop uses the global itself to choose the bar.
bool updateSameTimeFlagsInPage() {
  if (drawndata.count <= 0 || openScan.nObjectRects < drawndata.count) return false;
  int remembered = editrectn;
  bool moved = false;
  g_flagsChanged = false;
  int row = 0;
  while (row < drawndata.count) {
    int found = -1;
    for (int i = row; i < drawndata.count; ++i)
      if (isNote(rowObject(i))) {
        found = i;
        break;
      }
    if (found < 0) break;
    editrectn = found;
    // Ordering comes before flagging, because the flags depend on which object precedes which.
    moved |= updateNoteRestOrderingInBar(&remembered);
    updateSameTimeFlagsInBar();
    if (editrectn >= 0 && editrectn < drawndata.count) {
      const int channel = drawndata.rows[editrectn].channel;
      const int stave = getdstave(editrectn);
      if (stave < 0x10000) recalcSlursTiesText(channel, stave);
    }
    // recalcSlursTiesText empties the drawn rows when it meets an object that does not fit its
    // channel, so the count is checked again before going on.
    if (editrectn < 0 || drawndata.count <= 0) break;
    // The next bar starts behind the next barline whose top bit in byte 0 is clear. Without one,
    // the pass ends.
    int next = drawndata.count;
    for (int i = editrectn + 1; i < drawndata.count; ++i) {
      const uint8_t* o = rowObject(i);
      if (isBarline(o) && !(o[0] & 0x80)) {
        next = i + 1;
        break;
      }
    }
    row = next;
  }
  // The remembered row may no longer exist if the rows were emptied; -1 then means no selection.
  editrectn = remembered < drawndata.count ? remembered : -1;
  pagestore::storePageData(false, true, nullptr);
  // A changed flag moves what the page shows as much as a moved note: either asks for the page
  // to be drawn again.
  return moved || g_flagsChanged;
}

// ---- note-line grid ----

int noteBaseY(int stave) {
  if (currStave < 0 || currStave >= kDrawnStaves) return 0;
  const int g = editorView().lineGap(stave);
  const int y = dstavey[currStave];
  const int channel = stave >= 0 && stave < kChannelSlots ? stave : 0;
  if (TabStave[channel]) {
    const int n = StaveNumLines[channel];
    const int t = int(std::floor(1.5 * g + 0.5));
    return -((n - 1) * t / 2) - 1 - y;
  }
  int base = -y - 8 * g;
  if (StaveNumLines[channel] == 2 || StaveNumLines[channel] == 3) base += g / 2 + 1;
  return base;
}

// Returns 0 to 32 on an ordinary stave. On tablature the range is -1 (below the stave) to the
// number of lines (above it). The x position is not used.
int getNoteLine(int, int windowY, int stave, int staveOffset) {
  const int y = -int(editorView().windowToDocumentY(windowY));
  const int s = stave + staveOffset;
  const int channel = s >= 0 && s < kChannelSlots ? s : 0;
  const int g = editorView().lineGap(currStave + staveOffset);
  const int saved = currStave;
  currStave = currStave + staveOffset;
  const int b = noteBaseY(s);
  currStave = saved;
  if (TabStave[channel]) {
    const int n = StaveNumLines[channel];
    const int t = int(std::floor(1.5 * g + 0.5));
    if (y >= b + (n - 1) * t + t / 2) return n;
    if (y < b - t / 2) return -1;
    // Each line takes half a spacing to both sides; where two bands meet, the lower line number
    // wins.
    for (int i = 0; i < n; ++i)
      if (std::abs(y - (b + i * t)) <= t / 2) return i;
    return 0;
  }
  if (y >= b + 16 * g) return 32;
  if (y < b + g / 2) return 0;
  int best = 0, bestDistance = 1 << 30;
  for (int i = 1; i <= 31; ++i) {
    const int pos = b + i * g / 2;
    if (pos - g / 2 <= y && y < pos + g / 2) {
      const int d = std::abs(y - pos);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
  }
  return best;
}

// The reverse of getNoteLine: turns a line number into a document y, with the sign turned back.
int noteLineY(int line, int stave, int drawnStave) {
  const int channel = stave >= 0 && stave < kChannelSlots ? stave : 0;
  const int g = editorView().lineGap(drawnStave);
  const int saved = currStave;
  currStave = drawnStave;
  const int b = noteBaseY(stave);
  currStave = saved;
  if (TabStave[channel]) return -(b + line * int(std::floor(1.5 * g + 0.5)));
  return -(b + line * g / 2);
}

namespace {

bool tabStave(int channel) { return channel >= 0 && channel < kChannelSlots && TabStave[channel]; }
// On tablature the line is in the head byte's top three bits, otherwise the note line is in its
// low five.
int headPlace(uint8_t b, bool tab) { return tab ? b >> 5 : b & 0x1F; }

}  // namespace

// Returns the index of the chord's head exactly on the clicked line, or -1 when there is none or
// the object is not a note.
int getNoteClickedStrict(int x, int windowY, int channel, int displacement, const uint8_t* chord) {
  if (!isNote(chord)) return -1;
  const bool tab = tabStave(channel + displacement);
  const int line = getNoteLine(x, windowY, channel, displacement);
  for (int i = 0; i < noteCount(chord); ++i)
    if (headPlace(chord[5 + i], tab) == line) return i;
  return -1;
}

// Tries the exact line first and then accepts a head whose own band contains the click, which
// catches heads that lost to a nearer neighbouring line in getNoteLine.
int getNoteClicked(int x, int windowY, int channel, int displacement, const uint8_t* chord) {
  if (!isNote(chord)) return -1;
  const int s = channel + displacement;
  const bool tab = tabStave(s);
  const EditorView& view = editorView();
  const double pixel = view.windowPixel();
  // A pixel size of zero or less would spoil the division, so 1 is used instead. At a pixel size
  // of 1, a click at 100 is tested at 98 on an ordinary stave and at 99 on tablature.
  const double unit = pixel > 0 ? 1.0 / pixel : 1.0;
  const int y = int(windowY - unit - (tab ? 0.0 : 0.8));
  const int line = getNoteLine(x, y, channel, displacement);
  for (int i = 0; i < noteCount(chord); ++i)
    if (headPlace(chord[5 + i], tab) == line) return i;
  const int g = view.lineGap(currStave + displacement);
  const int saved = currStave;
  currStave = currStave + displacement;
  const int b = noteBaseY(s);
  currStave = saved;
  const int Y = -int(view.windowToDocumentY(y));
  if (tab) {
    const int t = int(std::floor(g * 1.5 + 0.5));
    for (int i = 0; i < noteCount(chord); ++i)
      if (std::abs(b + t * headPlace(chord[5 + i], true) - Y) <= t / 2) return i;
    return -1;
  }
  int found = -1;
  // There is no early exit, so of two heads whose bands both hold the click, the later one in the
  // chord is returned.
  for (int i = 0; i < noteCount(chord); ++i) {
    const int centre = b + g / 2 * headPlace(chord[5 + i], false);
    if (centre - g / 2 <= Y && Y < centre + g / 2) found = i;
  }
  return found;
}

// Gives the stave step for a cross-stave note, -1 or 1. It falls back to 0 at channel 1 or lower
// for code 1, and from the last score stave on for code 2.
int staffDispForCrossStaffNotes(const uint8_t* note, int channel) {
  const int cross = noteCrossStave(note);
  if (cross == 1 && channel > 1) return -1;
  if (cross == 2 && channel < openScan.scoreStaves - 1) return 1;
  return 0;
}

int oppositeVoice(int voice) {
  switch (voice) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
  }
}

void swapints(int32_t* a, int32_t* b) { std::swap(*a, *b); }
void swapsints(int16_t* a, int16_t* b) { std::swap(*a, *b); }

// ---- relinking ----

namespace {

// The slur distance from a point of a group's box to a candidate's box.
int slurDistance(int gx, int gy, const Box& c) {
  // A candidate lying far to the left gets a very large distance, not a refusal: it can still win
  // if nothing better exists. A box at 100 to 120 is treated this way for points beyond 150.
  if (gx > c.x1 + 3 * c.width() / 2) return 65536;
  int dx = gx < c.cx() ? c.x0 - gx : gx - c.x1;
  int dy = gy < c.cy() ? c.y0 - gy : gy - c.y1;
  // A third of the width is added to the vertical part before the clamping. From point (90, 40) to
  // a box at x 100 to 120 and y 50 to 60, the parts are 10 and 16, giving 18.
  dy += c.width() / 3;
  dx = std::max(dx, 0);
  dy = std::max(dy, 0);
  return int(std::sqrt(double(dx) * dx + double(dy) * dy));
}

// Needs a non-null object. Anything but a note or rest counts as voice 0.
int voiceOf(const uint8_t* o) {
  if (isNote(o)) return noteVoice(o);
  if (objectClass(o[0]) == kClassRest) return restVoice(o);
  return 0;
}

// How a text subtype attaches: 0 not moved, 1 after the nearest note or rest by centres, 2 after it
// by left edges, 3 in front of the nearest note by centres, 4 in front of it by left edges.
int textAttachment(int subtype) {
  switch (subtype) {
    case 0: case 4: case 14: case 24: return 1;
    case 1: case 9: case 10: case 21: case 22: case 23: return 2;
    case 15: return 3;
    case 18: case 19: return 4;
    default: return 0;
  }
}

}  // namespace

void recalcSlursTiesText(int channel, int stave) {
  if (channel < 0 || stave < 0 || stave >= kDrawnStaves || channel >= kChannelEntries || !manuscriptArea[channel]) return;
  const int dpi = openScan.scannedDpi;
  // Keeps the scale of the last valid resolution for pages that have none; until then 300 dpi is
  // assumed.
  static double lastScale = 50.8 / 300 * 0.5;
  if (dpi > 0) lastScale = 50.8 / dpi * 0.5;
  const double impixtomm0_5 = lastScale;
  // dstaven holds the row at which each drawn stave ends. The last stave runs to the end of the
  // rows, and both limits are clamped to the rows that exist.
  auto rowsOfStave = [&](int* first, int* end) {
    *first = stave == 0 ? 0 : dstaven[stave - 1];
    *end = stave < ndstaves - 1 ? dstaven[stave] : drawndata.count;
    *end = std::min<int>(*end, drawndata.count);
    *first = std::clamp<int>(*first, 0, *end);
  };
  int first = 0, end = 0;
  rowsOfStave(&first, &end);
  auto mine = [&](int row) { return drawndata.rows[row].channel == channel; };
  // The whole stave is checked before anything is moved. One object that does not fit its channel,
  // or one of 512 bytes or more just after opening, empties the drawn rows and ends the work.
  for (int row = first; row < end; ++row) {
    if (drawndata.rows[row].channel != channel) continue;
    int32_t length = 0;
    if (!rowObjectInChannel(row, &length) || (g_JustOpened && length >= 512)) {
      drawndata.count = 0;
      openScan.nObjectRects = 0;
      g_JustOpened = false;
      return;
    }
  }
  // Without page-image boxes nothing is known of where the objects stand: nothing moves.
  if (end > openScan.nObjectRects) return;
  // Groups.
  int32_t stretchFrom = -1, stretchTo = -1;
  for (int row = first; row < end; ++row) {
    if (!mine(row)) continue;
    uint8_t* g = rowObject(row);
    if (!g) continue;
    const bool slur = g[0] == 0x8E, pedal = g[0] == 0xD6, ornament = g[0] == 0xE6;
    if (!slur && !pedal && !ornament) continue;
    const Box gb = boxOf(row);
    int winner = -1, best = 1 << 30;
    for (int c = first; c < end; ++c) {
      if (!mine(c)) continue;
      const uint8_t* o = rowObject(c);
      if (!isNote(o) && !(o && objectClass(o[0]) == kClassRest)) continue;
      if (slur) {
        if (!isNote(o)) continue;
        bool followed = false;
        // A slur can start only at a note that has a later note of its voice on this stave, as it
        // needs somewhere to end.
        for (int later = c + 1; later < end && !followed; ++later) {
          const uint8_t* l = mine(later) ? rowObject(later) : nullptr;
          followed = isNote(l) && noteVoice(l) == noteVoice(o);
        }
        if (!followed) continue;
      }
      const Box cb = boxOf(c);
      // A slur is measured from its box's first corner, a pedal from its left edge to the note's
      // centre, and an ornament from centre to centre.
      const int d = slur ? slurDistance(gb.x0, gb.y0, cb) : pedal ? std::abs(gb.x0 - cb.cx()) : std::abs(gb.cx() - cb.cx());
      if (d < best) {
        best = d;
        winner = c;
      }
    }
    if (winner < 0) {
      g[1] = 0;
      continue;
    }
    const int winnerVoice = voiceOf(rowObject(winner));
    bool stays = winner == row + 1;
    if (!stays) {
      // The group also stays if the first note or rest behind it has the winner's voice and is
      // centred within its own width of the winner, which avoids moves between objects at
      // practically the same place.
      for (int p = row + 1; p < end; ++p) {
        const uint8_t* o = mine(p) ? rowObject(p) : nullptr;
        if (!isNote(o) && !(o && objectClass(o[0]) == kClassRest)) continue;
        const Box pb = boxOf(p);
        stays = voiceOf(o) == winnerVoice && std::abs(pb.cx() - boxOf(winner).cx()) <= pb.width();
        break;
      }
    }
    int at = row;
    if (!stays) {
      at = moveRowObject(row, winner, false);
      g = rowObject(at);
      if (!g) continue;
      // The winner's voice goes into the top two bits of byte 2. This comes before the search for
      // the slur's end, which goes by groupVoice.
      g[2] = uint8_t((g[2] & 0x3F) | ((winnerVoice & 3) << 6));
    }
    int furthest = at;
    if (slur) {
      // Counts the voice's notes behind the slur and stores the number of the one nearest its end
      // point, less 2 and not below 0: an end on the fourth note is stored as 2, on the first or
      // second as 0.
      int ordinal = 0, bestOrdinal = 0, bestEnd = 1 << 30;
      for (int n = at + 1; n < end; ++n) {
        const uint8_t* o = mine(n) ? rowObject(n) : nullptr;
        if (!isNote(o) || noteVoice(o) != groupVoice(g)) continue;
        ++ordinal;
        const int d = slurDistance(gb.x1, gb.y1, boxOf(n));
        if (d < bestEnd) {
          bestEnd = d;
          bestOrdinal = ordinal;
        }
        furthest = n;
      }
      g[1] = uint8_t(bestOrdinal < 2 ? 0 : bestOrdinal - 2);
    }
    const int32_t from = drawndata.rows[at].offset;
    int32_t to = drawndata.rows[furthest].offset;
    int32_t furthestLength = 0;
    if (rowObjectInChannel(furthest, &furthestLength)) to += furthestLength;
    // The byte ranges of the groups are merged, so that setSlurTimings runs once, after the moves.
    stretchFrom = stretchFrom < 0 ? from : std::min(stretchFrom, from);
    stretchTo = std::max(stretchTo, to);
    // Rows that moved up into the group's old place have not been looked at yet.
    if (at > row) --row;
  }
  if (stretchFrom >= 0) setSlurTimings(manuscriptArea[channel], stretchFrom, std::min(stretchTo, manuscriptPtr[channel]));
  // Texts.
  const uint8_t version = CurrentScoreVersion;
  for (int row = first; row < end; ++row) {
    if (!mine(row)) continue;
    int32_t length = 0;
    if (!rowObjectInChannel(row, &length) || length >= 512) continue;
    uint8_t* t = rowObject(row);
    if (objectClass(t[0]) != kClassText) continue;
    const int subtype = objectSubtype(t[0]);
    const int how = textAttachment(subtype);
    if (how == 0) continue;
    const bool after = how <= 2;
    const bool notesOnly = how >= 3;
    const bool byLeft = how == 2 || how == 4;
    const Box tb = boxOf(row);
    int winner = -1, best = 1 << 30;
    bool before = false, behind = false;
    for (int c = first; c < end; ++c) {
      if (!mine(c)) continue;
      const uint8_t* o = rowObject(c);
      const bool note = isNote(o);
      const bool rest = o && objectClass(o[0]) == kClassRest;
      if (!note && !(rest && !notesOnly)) continue;
      if (c < row) before = true;
      if (c > row && note) behind = true;
      const Box cb = boxOf(c);
      const int d = byLeft ? std::abs(tb.x0 - cb.x0) : std::abs(tb.cx() - cb.cx());
      if (d < best) {
        best = d;
        winner = c;
      }
    }
    // A text that goes behind its note needs some note or rest ahead of it, and one that goes in
    // front needs a note behind it; otherwise it is left where it is.
    if (winner < 0 || (after && !before) || (!after && !behind)) continue;
    // A text already on its side of its note, with only other marks between them, stays: moving
    // it next to the note would put the marks between on its other side, and the next of them
    // would then move back in turn, without end.
    bool beside = after ? winner < row : row < winner;
    for (int r = std::min(row, winner) + 1; beside && r < std::max(row, winner); ++r) {
      const uint8_t* o = mine(r) ? rowObject(r) : nullptr;
      if (isNote(o) || (o && objectClass(o[0]) == kClassRest)) beside = false;
    }
    const int at = beside ? row : moveRowObject(row, winner, after);
    // The move shifts bytes, so the pointer is fetched again; tb is a copy and still holds the
    // text's box.
    t = rowObject(at);
    if (!t) continue;
    const int winnerRow = beside ? winner : after ? (at > 0 ? at - 1 : at) : at + 1;
    const int dx = int((tb.x0 - boxOf(winnerRow).x0) * impixtomm0_5);
    const int own = textHeaderSize(version);
    if (subtype == 18 || subtype == 19) {
      if (length < own + 2) continue;
      // These two subtypes store the offset as sign and magnitude, low byte first: -5 becomes
      // 0x8005, written as 05 80. Other moved subtypes except 15 get a single signed byte, limited
      // to 127 either way.
      const int m = std::min(std::abs(dx), 0x7FFF);
      const int v = dx < 0 ? 0x8000 + m : m;
      t[own] = uint8_t(v & 0xFF);
      t[own + 1] = uint8_t(v >> 8);
    } else if (subtype != 15) {
      if (length < own + 1) continue;
      t[own] = signedOffsetByte(std::clamp(dx, -127, 127));
    }
    if (at > row) --row;
  }
}

// ---- stem directions ----

void updateNoteTailDirection(int channel, int32_t offset) {
  int32_t length = 0;
  // Nothing changes on tablature or for beat codes above 6. Otherwise the direction is decided for
  // the note's whole beam, or for the note alone if it is not beamed.
  if (!objectInChannel(channel, offset, &length)) return;
  if (channel < kChannelSlots && TabStave[channel]) return;
  uint8_t* data = manuscriptArea[channel];
  const uint8_t* note = data + offset;
  if (!isNote(note) || noteBeatCode(note) > 6) return;
  // The note's system, walked whole.
  std::vector<int32_t> list;
  bool passed = false;
  for (int32_t pos = 0; pos < manuscriptPtr[channel];) {
    const int32_t n = objectLengthWithin(data + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
    if (n <= 0) break;
    // The list is emptied at each system end until the note has been passed, so it finishes
    // holding just the note's own system.
    if (data[pos] == kEndOfSystem) {
      if (passed) break;
      list.clear();
    } else {
      list.push_back(pos);
    }
    if (pos == offset) passed = true;
    pos += n;
  }
  const auto it = std::find(list.begin(), list.end(), offset);
  if (it == list.end()) return;
  const int at = int(it - list.begin());
  const int voice = noteVoice(note);
  auto voiceNote = [&](int i) { return isNote(data + list[i]) && noteVoice(data + list[i]) == voice; };
  auto beamedShort = [&](int i) { return noteBeatCode(data + list[i]) <= 4 && noteBeamed(data + list[i]); };
  int start = at;
  // Finds the beam's first note by walking back. Other voices' objects in between are skipped and
  // do not end the beam.
  if (beamedShort(at) && !noteBeamStart(note)) {
    for (int i = at - 1; i >= 0; --i) {
      if (!voiceNote(i)) continue;
      if (!beamedShort(i)) break;
      start = i;
      if (noteBeamStart(data + list[i])) break;
    }
  }
  int last = start;
  for (int i = start + 1; i < int(list.size()); ++i) {
    if (!voiceNote(i)) continue;
    if (!beamedShort(i) || noteBeamStart(data + list[i])) break;
    last = i;
  }
  long sum = 0, count = 0;
  for (int i = start; i <= last; ++i) {
    if (!voiceNote(i)) continue;
    const uint8_t* o = data + list[i];
    const int shift = noteCrossStave(o) == 1 ? -32 : noteCrossStave(o) == 2 ? 32 : 0;
    for (int k = 0; k < noteCount(o); ++k) {
      sum += noteLine(o[5 + k]) + shift;
      ++count;
    }
  }
  // A bar with more than one voice keeps its stems.
  int barFrom = start, barTo = last;
  while (barFrom > 0 && !isBarline(data + list[barFrom - 1])) --barFrom;
  while (barTo + 1 < int(list.size()) && !isBarline(data + list[barTo + 1])) ++barTo;
  int voices = 0;
  for (int i = barFrom; i <= barTo; ++i)
    if (isNote(data + list[i])) voices |= 1 << noteVoice(data + list[i]);
  // This is non-zero when more than one voice bit is set: voices 0 and 2 give 5, and 5 & 4 is 4.
  if (voices & (voices - 1)) return;
  if (count == 0) return;
  const bool down = sum / count > 15;
  for (int i = start; i <= last; ++i) {
    uint8_t* o = data + list[i];
    if (voiceNote(i)) {
      // Bit 0x20 of byte 4 is the note's stem direction. Groups of kind 0x16 or 0x96 in the same
      // voice within the range take the same direction in bit 0x80 of their byte 4.
      o[4] = uint8_t(down ? o[4] | 0x20 : o[4] & ~0x20);
    } else if ((o[0] == 0x16 || o[0] == 0x96) && groupVoice(o) == voice) {
      o[4] = uint8_t(down ? o[4] | 0x80 : o[4] & 0x7F);
    }
  }
}

// Goes from offset to the end of the channel, across systems. The offset must be the start of an
// object, as lengths are read from there on; a length of zero or less ends the walk.
void updateNoteTailDirectionsInStave(int channel, int32_t offset) {
  if (channel < 0 || channel >= kChannelEntries || !manuscriptArea[channel]) return;
  for (int32_t pos = std::max(offset, 0); pos < manuscriptPtr[channel];) {
    const int32_t n = objectLengthWithin(manuscriptArea[channel] + pos, manuscriptPtr[channel] - pos, CurrentScoreVersion);
    if (n <= 0) break;
    if (isNote(manuscriptArea[channel] + pos)) updateNoteTailDirection(channel, pos);
    pos += n;
  }
}
