/*
 * Finds the accidentals and dots belonging to note heads in the page image and settles conflicts
 * where marks, heads and symbols claim the same ink. FindNoteAppenditures drives the work:
 * accidentals first, then clean-ups, then dots, further clean-ups and equal dots within chords.
 * Marks are kept in each head's appenditures, and removing a mark or a head shifts the later ones
 * down, so loops must correct their indices. The searches share the global SlightShift, which has
 * to be set for a stave before its heads are examined.
 */
#include "assembly/NoteMarks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "assembly/NoteValues.h"
#include "assembly/SlurLinks.h"
#include "reading/EngineView.h"
#include "platform/Choices.h"
#include "records/PageRecord.h"
#include "reading/NoteChords.h"
#include "records/ReadingGlobals.h"
#include "reading/NoteStore.h"
#include "reading/ShapeComparison.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StemLines.h"
#include "reading/SymbolStore.h"
#include "reading/SymbolTemplates.h"
#include "records/ReadingSession.h"

namespace {

// A larger dodgy means a weaker reading; heads above 5 are ignored by most of the passes below.
bool isHead(const note& n) { return n.dodgy <= 5; }
// Small heads count as neighbours only with a trust of 100 or more.
bool engineOrFull(const note& n) { return n.trust >= 100 || !n.small; }
// Heads with a trust of 100 or more fail this test, which keeps the clean-ups below from deleting
// them.
bool ownHead(const note& n) { return isHead(n) && n.trust < 100; }
// Edges are inclusive, so boxes that merely touch do meet. Each pair of edges must come in
// ascending order.
bool meets(int ax0, int ay0, int ax1, int ay1, int bx0, int by0, int bx1, int by1) {
  return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}
bool isAccidental(int type) { return type >= 128 && type <= 134; }

// Outlines a search window on the reading view.
void outline(int x0, int y0, int x1, int y1) {
  if (!readDraw || !g_ReadViewDrawRect) return;
  constexpr int kColour = 11;
  g_ReadViewDrawRect(x0, y0, x1, y0, kColour);
  g_ReadViewDrawRect(x0, y1, x1, y1, kColour);
  g_ReadViewDrawRect(x0, y0, x0, y1, kColour);
  g_ReadViewDrawRect(x1, y0, x1, y1, kColour);
}

// Best template match of one accidental type: its score, place and template record.
struct Match {
  // A score of 0 with record -1 means that no template has been compared yet.
  int score = 0;
  int x = 0, y = 0;
  int record = -1;
};

// Adds `up` when a probe reads above `high` per cent and `down` when it reads `low` or less.
int StrokeChange(int probe, int low, int high, int up, int down) {
  // With limits 39 and 60, a reading of 61 gives up, 40 to 60 gives 0, and 39 gives down.
  if (probe > high) return up;
  if (probe <= low) return down;
  return 0;
}

// Looks left of head i for a natural, sharp or flat matching the 8 x 8 templates, tells them apart
// by the strokes above and below the match, and stores the one found as a mark of the head.
void FindAccidental(char* image, int words, stave* staves, int nStaves, note* notes, int* nNotes,
                    const symbol* symbols, const int* nSymbols, int first, int i, int P) {
  note& n = notes[i];
  // SlightShift depends on the stave, so it must be set before SS is read.
  setSlightShift(staves, P);
  const int SS = SlightShift;
  const int step = readSession.Accuracy == 1 ? SS : 1;
  // Templates shrink to six tenths of the gap for small heads, while h stays half of the full gap.
  const double f = n.small ? 0.6 : 1.0;
  const int G = int(calcStaveGapInt(staves, nStaves, P, &readScan) * f);
  const double h = calcStaveGapDbl(staves, nStaves, P, &readScan) / 2;
  if (G < 1) return;

  // The window left of the head, over the head's space and the one below it.
  const int k = readSession.Accuracy == 1 ? 2 : 5;
  // The window reaches two gaps left at accuracy 1 and five otherwise. With a gap of 20 and a head
  // starting at 300, that is column 260 or 200.
  int wl = std::max(1, n.left - k * G);
  int wr = std::max(1, n.left - smSlightShift);
  const int margin = n.small ? 0 : G / 3;
  int wt = GetNHStaveYL(staves, nStaves, P, wl, 30 - n.linePos, &readScan) -
           margin;
  int wb = GetNHStaveYL(staves, nStaves, P, wl, 32 - n.linePos, &readScan) +
           margin;
  restricttoNote(&wl, &wr, i, notes, nNotes, h);
  // Columns are limited by the image and by the row itself, whose length is words + 1 units of 32
  // pixels.
  const int width = std::min<int>(readScan.imageInfo.width, (words + 1) * 32);
  const int height = readScan.imageInfo.height;
  // The clamped window is remembered in cl, cr, ct and cb because getSearchBoundary may move the
  // working edges; later widening must stay inside these limits.
  const int cl = std::clamp(wl, 0, width - 1), cr = std::clamp(wr, 0, width - 1);
  const int ct = std::clamp(wt, 0, height - 1), cb = std::clamp(wb, 0, height - 1);
  wl = cl, wr = cr, wt = ct, wb = cb;
  getSearchBoundary(image, words, &wl, &wt, &wr, &wb, staves, P);
  // What remains must be at least two thirds of a gap high and more than half a gap wide. With a
  // gap of 20, a height of 13 or a width of 10 ends the search.
  if (3 * (wb - wt) < 2 * G || 2 * (wr - wl) <= G) return;
  const int w = std::min(G, wr - wl);
  // The window has to span the head's height to within a third of a gap at either end. The
  // vertical search is then cut back to the head's own rows plus SS.
  if (!(wt < n.top + G / 3 && wb > n.bottom - G / 3)) return;
  wt = std::max(ct, n.top - SS);
  wb = std::min(cb, n.bottom + SS);
  wl = std::max(cl, wl - SS);
  wr = std::min(cr, wr + SS);

  // Template search, from the head leftwards.
  Match best[4];  // natural, sharp, flat, double sharp
  uint8_t shape[2 + 32];
  for (int x = wr - w + 1; x >= wl; x -= step) {
    // A column blocked by another object ends the whole search, since an accidental beyond it
    // would not belong to this head. Matches already found still count.
    if (withinNoteorSymbolorAppend(x, x + w - SS, wt, wb, notes, nNotes, symbols, nSymbols,
                                   n.staveInGroup, staves, nStaves, P, n.linePos) ||
        Vendrel_RectWithinVendrelObject(staves, nStaves, P, x, wt, x + w - SS, wb, 0, 0) >= 0)
      break;
    for (int y = wt; y <= wb - G; y += step) {
      convertSymbol(image, x, y, w, G, words, 8, 8, 8, 8, 2, 2, shape);
      for (int t = 48; t + NumVariations <= numS8x8; t += 8) {
        const uint8_t* record = S8x8Area + long(t) * kRecord8x8Bytes;
        const int type = record[0];
        if (type < 128 || type > 130) continue;
        const int score = ShapeSimilarityMultipleFS(shape, record, 94, 0);
        Match& b = best[type - 128];
        // An equal score replaces the earlier match, so the position furthest left wins among
        // equals, and the lowest within a column.
        if (score >= b.score) b = {score, x, y, t};
      }
    }
    // Tested after the whole column, so a good match near the top doesn't hide a better one
    // further down.
    if (std::any_of(best, best + 4, [](const Match& b) { return b.score > 91; })) break;
  }
  int top = 0;
  for (int t = 1; t < 4; ++t)
    if (best[t].score > best[top].score) top = t;
  // Without any template scoring at least 90 there is no accidental.
  if (best[top].score <= 89) return;
  const Match m = best[top];
  int score[4];
  for (int t = 0; t < 3; ++t) {
    // A type without a good match of its own borrows the place of the best one, and all three
    // start from 100. If the sharp matched at 93 and the flat at 85, the strokes alone decide
    // between them.
    if (best[t].score <= 89) best[t] = m;
    score[t] = 100;
  }
  score[3] = best[3].score >= 92 ? 95 : 0;

  // The strokes above and below the match.
  int xl = std::max(cl, m.x - SS);
  // The probes stop short of the head, whose own ink would otherwise read as a right-hand stroke.
  int xr = std::min({cr, m.x + w + SS, n.left - SS});
  restricttoNote(&xl, &xr, i, notes, nNotes, h);
  const int pw = w / 2 + SS;
  int oUL = 0, oUR = 0, oLL = 0, oLR = 0;
  // Four probes measure the vertical strokes in the gap above and the gap below the match, left
  // and right. Their offsets tell where each stroke was found.
  const int UL = verticalLines(image, words, xl, m.y - G, pw, G, &oUL);
  const int UR = verticalLines(image, words, xr - w / 2 - SS, m.y - G, pw, G, &oUR);
  const int LL = verticalLines(image, words, xl, m.y + G, pw, G, &oLL);
  const int LR = verticalLines(image, words, xr - w / 2 - SS, m.y + G, pw, G, &oLR);
  // White between the two strokes supports a sharp with 12 points; 19 per cent or less costs 8,
  // since solid ink is not two separate strokes.
  auto whiteBetween = [&](int y) {
    int o = 0;
    const int white = verticalLinesW(image, words, m.x + oUL, y, w / 2 + oUR - oUL, G, &o);
    return white > 40 ? 12 : white <= 19 ? -8 : 0;
  };
  int& sharp = score[1];
  // Two strong strokes are judged by the white between them, otherwise each is graded alone. UL 70
  // and UR 50 give 4 + 0; with LL 80, LR 45 and 50 per cent white below, another 12 brings the
  // sharp to 116.
  if (UL > 40 && UR > 60) {
    sharp += whiteBetween(m.y - G);
  } else {
    sharp += UL > 40 ? 4 : UL > 29 ? 0 : -16;
    sharp += UR > 60 ? 4 : UR > 49 ? 0 : -32;
  }
  if (LL > 60 && LR > 40) {
    sharp += whiteBetween(m.y + G);
  } else {
    sharp += LL > 60 ? 4 : LL > 49 ? 0 : -32;
    sharp += LR > 40 ? 4 : LR > 29 ? 0 : -16;
  }
  // A sharp needs all four strokes, so one missing stroke cancels whatever the others earned.
  if (!(UL > 49 && UR > 29)) sharp = 0;
  if (!(LL > 49 && LR > 29)) sharp = 0;
  int& flat = score[2];
  // A flat has a stroke at the upper left and nothing elsewhere. UL 70 with the other three at 10
  // gives 100 + 16 + 3 x 8 = 140; UL of 39 or less rules it out.
  flat += UL > 60 ? 16 : UL > 39 ? 0 : -48;
  for (int probe : {UR, LL, LR}) flat += StrokeChange(probe, 39, 60, -16, 8);
  int& natural = score[0];
  if (UL <= 39) flat = 0;
  // A natural has its strokes at the upper left and lower right and white at the other two
  // corners, giving at most 132. Both strokes must exceed 39, or it drops to 0.
  natural += StrokeChange(UL, 39, 60, 8, -16);
  natural += StrokeChange(LR, 39, 60, 8, -16);
  for (int probe : {UR, LL}) natural += StrokeChange(probe, 39, 60, -16, 8);
  if (!(UL > 39 && LR > 39)) natural = 0;
  for (int probe : {UL, UR, LL, LR}) score[3] += StrokeChange(probe, 39, 60, -16, 8);

  // The accidental: the best score, natural first on a tie.
  int a = 0;
  for (int t = 1; t < 4; ++t)
    if (score[t] > score[a]) a = t;
  const int s = score[a];
  if (s < 0) return;
  const Match& at = best[a];
  // The match covers only the middle of the sign, so the mark extends one gap above and below. A
  // match at row 100 with a gap of 20 gives rows 80 to 140.
  const int bx0 = at.x, bx1 = at.x + w, by0 = at.y - G, by1 = at.y + 2 * G;
  int longest = 0, chord = 1;
  const int least = noteinXY(notes, nNotes, staves, nStaves, first, bx0, bx1, by0, by1, i, &longest,
                             &chord);
  // A non-negative result from noteinXY is tolerated only if all three of its figures are within
  // limits and the score is above 93; otherwise the mark is dropped.
  const bool clear = least < 0 || (least > 3 && longest <= 3 && chord <= 2 && s > 93);
  if (!clear || s <= 91 || MarksInUse(n) >= kMaxAppenditures) return;
  // The first free slot may hold remains of a removed mark, hence the clearing. The count is
  // raised last, since the slot is found from it.
  appenditure& mark = n.appenditures[MarksInUse(n)];
  std::memset(&mark, 0, sizeof mark);
  mark.type = int16_t(128 + a);
  mark.left = int16_t(bx0);
  mark.right = int16_t(bx1);
  mark.top = int16_t(by0);
  mark.bottom = int16_t(by1);
  // A better score gives a lower dodgy: 92 becomes 2 and 116 becomes -22. The mark clean-ups
  // compare these values.
  mark.dodgy = int16_t(94 - s);
  mark.staveInGroup = n.staveInGroup;
  mark.source = int16_t(S8x8Area[long(at.record) * kRecord8x8Bytes + 5] & 14);
  n.nAppend = int16_t(MarksInUse(n) + 1);
}

}  // namespace

// Closes the gap by moving later marks down one place, so a caller looping over marks must step
// its index back. An index out of range changes nothing.
void removeAppend(note* notes, int i, int k) {
  note& n = notes[i];
  if (k < 0 || k >= MarksInUse(n)) return;
  for (int m = k; m + 1 < MarksInUse(n); ++m) n.appenditures[m] = n.appenditures[m + 1];
  --n.nAppend;
}

// Narrows the columns searched left of head n so that neighbouring heads in the same group, within
// one line position, stay outside. It only moves the edges inwards.
void restricttoNote(int* x0, int* x1, int n, const note* notes, const int* count, double h) {
  const note& me = notes[n];
  auto longestStem = [](const note& o) {
    return std::max({o.stemUpLeft, o.stemUpRight, o.stemDownLeft, o.stemDownRight});
  };
  for (int i = 0; i < *count; ++i) {
    const note& o = notes[i];
    if (i == n || o.staveInGroup != me.staveInGroup) continue;
    if (!(o.value < kValueMinim || o.dodgy < 0)) continue;
    if (std::abs(o.linePos - me.linePos) > 1 || !engineOrFull(o)) continue;
    // A crotchet or quaver with stems shorter than 4 is doubtful. It counts only if at least three
    // heads of its value, itself included, overlap its columns.
    if ((o.value == kValueQuaver || o.value == kValueCrotchet) && longestStem(o) < 4) {
      int same = 0;
      for (int j = 0; j < *count; ++j) {
        const note& p = notes[j];
        if (p.staveInGroup == o.staveInGroup && p.value == o.value && engineOrFull(p) &&
            p.left <= o.right && o.left <= p.right)
          ++same;
      }
      if (same < 3) continue;
    }
    // An unbeamed short note with its stem on the right has its flag there too, so the edge moves
    // one gap past the head. With h 10 and a head ending at 100, x0 becomes 120.
    if (o.value < kValueCrotchet && o.stemRight && !o.beamed && o.right < me.left - h &&
        *x0 < o.right + 2 * h)
      *x0 = int(o.right + 2 * h);
    if (*x0 <= o.right && o.right < me.left - h) *x0 = o.right + 1;
    // Heads in this head's column or to its right pull the right edge back, but leave half of h of
    // overlap.
    if (*x1 > o.left + h / 2 && o.right > me.left - h) *x1 = int(o.left + h / 2);
  }
}

// Moves x1 back to the start of the next head, so that a dot search doesn't run into it. The two
// unnamed row limits have no effect.
void restricttoNoteN(int* x1, int, int, int n, const note* notes, const int* count, double h) {
  const note& me = notes[n];
  for (int i = 0; i < *count; ++i) {
    const note& o = notes[i];
    if (i == n || !isHead(o) || o.staveInGroup != me.staveInGroup) continue;
    // The two halves together mean that a value of 6 or more needs a dodgy of 0 or less to count.
    if (!((o.value < 6 || o.dodgy <= 0) && (o.value < 7 || o.dodgy <= 0))) continue;
    if (std::abs(o.linePos - me.linePos) > 2 || !engineOrFull(o)) continue;
    if (!(me.right < o.left && o.left < *x1)) continue;
    // Very near heads may belong to the same chord and don't limit the window. With h 10, a value
    // above 6 must start more than 5 pixels away; a shorter one within 10 pixels is passed over
    // when this head's stem is on the right and the other's isn't.
    if (o.value > 6) {
      if (o.left - me.right > h / 2) *x1 = o.left;
    } else if (!me.stemRight || o.stemRight || o.left - me.right > h) {
      *x1 = o.left;
    }
  }
}

// Moves x0 left to the nearest head that starts after the symbol and lies within two positions of
// its top. It does not move right, so the caller's value is the upper bound.
void restricttoNoteS(int* x0, int s, const note* notes, const int* count, const symbol* symbols) {
  const symbol& sy = symbols[s];
  for (int i = 0; i < *count; ++i) {
    const note& o = notes[i];
    if (o.staveInGroup != sy.staveInGroup || o.left <= sy.right) continue;
    // The symbol's top counts in the opposite direction to linePos: a top of 10 corresponds to
    // line position 12.
    if (std::abs(o.linePos + sy.top - 22) > 2) continue;
    if (o.left < *x0) *x0 = o.left;
  }
}

// Gives the furthest right edge among other heads of equal value and size overlapping this one's
// columns, or -1 if there are none. It also resets the head's two chord fields to 1.
int findotherstartx(note* notes, const int* count, int n) {
  note& me = notes[n];
  me.lowestInChord = me.highestInChord = 1;
  int best = -1;
  for (int i = 0; i < *count; ++i) {
    const note& o = notes[i];
    if (i == n || !isHead(o) || o.staveInGroup != me.staveInGroup) continue;
    if (o.value != me.value || o.small != me.small) continue;
    if (o.left <= me.right && me.left <= o.right) best = std::max(best, int(o.right));
  }
  return best;
}

// Scans the window row by row for a free-standing blob: white above it, SlightShift to maxH rows
// tall, at most maxW wide, white below. The two outputs are written only on success.
bool DotinArea(const char* image, int widthWordsMinus1, int x0, int y0, int x1, int y1, int maxW,
               int maxH, int* bx0, int* bx1) {
  // Rows are packed in whole 32-bit words, with the lowest bit of each byte leftmost: pixel 10 is
  // bit 2 of byte 1.
  const int rowBytes = (widthWordsMinus1 + 1) * 4;
  const int width = std::min(rowBytes * 8, int(readScan.imageInfo.width));
  const int height = readScan.imageInfo.height;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width - 1);
  y1 = std::min(y1, height - 1);
  if (x0 > x1 || y0 > y1) return false;
  auto ink = [&](int x, int y) {
    return (reinterpret_cast<const uint8_t*>(image)[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
  };
  const int mid = (y0 + y1) / 2;
  int dots = 0, resL = INT_MAX, resR = -1;
  // The variable formed records that some acceptable ink was seen, after which white no longer
  // counts as lying before it. After a bad row, latch refuses everything down to the next white
  // row.
  bool whiteBefore = false, whiteAfterDot = false, formed = false, latch = false;
  bool run = false, runTall = false;
  int runTop = 0, runL = 0, runR = 0;
  for (int y = y0; y <= y1; ++y) {
    int fl = -1, fr = -1;
    bool whiteBeyond = false;
    for (int x = x0; x <= x1; ++x) {
      if (ink(x, y)) {
        if (fl < 0) fl = x;
        fr = x;
      } else if (x >= x0 + maxW) {
        whiteBeyond = true;
      }
    }
    if (fl < 0) {  // an all-white row
      latch = false;
      if (!formed) whiteBefore = true;
      // The white row closes the run and decides whether it was a dot. With SlightShift 3, a run
      // starting at row 40 and closed at row 43 is just tall enough.
      if (run && !runTall && y - runTop >= SlightShift) {
        resL = std::min(resL, runL);
        resR = std::max(resR, runR);
        ++dots;
        whiteAfterDot = true;
      } else if (dots > 0) {
        whiteAfterDot = true;
      }
      run = false;
      continue;
    }
    // The ink of a dot stands free in the window: a row that touches the window's first or last
    // column belongs to something that goes on beyond it, such as the start of the next head's
    // ledger line, which would otherwise pass for a dot at the window's right edge.
    const bool shapeOk = !ink(x0, y) && !ink(x1, y) && whiteBeyond;
    // Without the latch, the lower part of a shape touching the window's edge could pass for a dot
    // once it narrowed.
    if (!shapeOk) latch = true;
    const int span = fr - fl + 1;
    // A first row must be SlightShift wide, but rows inside an open run may be narrower, as at the
    // rounded foot of a dot.
    const bool good = !latch && span <= maxW && (span >= SlightShift || run);
    if (!good) {
      // Bad ink in the upper half discards the dots found so far; in the lower half it merely ends
      // the run, so a dot already closed above it stands.
      if (y < mid) {
        dots = 0;
        resL = INT_MAX;
        resR = -1;
        whiteAfterDot = false;
      }
      run = false;
      continue;
    }
    if (run && fl <= runR && fr >= runL) {
      runL = std::min(runL, fl);
      runR = std::max(runR, fr);
      // Rows that drift sideways, as in a slanting stroke, become too wide together. The run then
      // starts afresh from this row.
      if (runR - runL + 1 > maxW) {
        runTop = y;
        runL = fl;
        runR = fr;
        runTall = false;
      }
    } else {
      run = true;
      runTop = y;
      runL = fl;
      runR = fr;
      runTall = false;
    }
    formed = true;
    if (y - runTop + 1 > maxH) runTall = true;
  }
  // Only a white row counts a run, so ink that still continues at the last row of the window is
  // not a dot.
  if (dots < 1 || !whiteBefore || !whiteAfterDot || !formed) return false;
  *bx0 = resL;
  *bx1 = resR;
  return true;
}

// Tells whether a rectangle touches ink already claimed by a symbol, a head or an accidental of
// the same stave, so that it isn't read twice.
bool withinNoteorSymbolorAppend(int x0, int x1, int y0, int y1, const note* notes, const int* n,
                                const symbol* symbols, const int* ns, int s, const stave* staves,
                                int nStaves, int stave, int line) {
  for (int i = 0; i < *ns; ++i) {
    const symbol& sy = symbols[i];
    if (sy.staveInGroup != s || sy.dodgy > 0) continue;
    if (sy.baseBonus <= 99 && sy.type == 69) continue;
    // A symbol's top and bottom are stave positions and are turned into pixel rows here; min and
    // max put them in order whichever way they run.
    const int t = GetBSStaveYL(staves, nStaves, stave, sy.left, sy.top, &readScan);
    const int b = GetBSStaveYL(staves, nStaves, stave, sy.left, sy.bottom, &readScan);
    if (meets(x0, y0, x1, y1, sy.left, std::min(t, b), sy.right, std::max(t, b))) return true;
  }
  const int gap = calcStaveGapInt(staves, nStaves, stave, &readScan);
  for (int i = 0; i < *n; ++i) {
    const note& o = notes[i];
    if (!isHead(o) || o.staveInGroup != s || o.value > kValueMinim || !engineOrFull(o)) continue;
    // A minim on the line being searched doesn't block with its head box, but its marks are still
    // tested.
    if (!(o.value == kValueMinim && o.linePos == line) &&
        meets(x0, y0, x1, y1, o.left, o.top, o.right, o.top + gap))
      return true;
    for (int m = 0; m < MarksInUse(o); ++m) {
      const appenditure& a = o.appenditures[m];
      if ((isAccidental(a.type) || (a.type >= 144 && a.type <= 159)) &&
          meets(x0, y0, x1, y1, a.left, a.top, a.right, a.bottom))
        return true;
    }
  }
  return false;
}

// Removes marks standing more than a gap left of their head unless a neighbouring head or mark
// explains the distance.
void deleteDistantOnes(note* notes, int nNotes) {
  for (int i = 0; i < nNotes; ++i) {
    note& n = notes[i];
    if (!ownHead(n)) continue;
    const int w = n.right - n.left;
    // The limit lies a quarter of the head's width left of its edge, so neighbours that slightly
    // overlap the head aren't taken as lying before it.
    const int p = n.left - w / 4;
    for (int mi = 0; mi < MarksInUse(n); ++mi) {
      const appenditure m = n.appenditures[mi];
      if (m.right > n.left - n.gap) continue;  // near enough
      bool blocked = false, stays = false;
      for (int k = 0; k < nNotes && !blocked; ++k) {
        const note& o = notes[k];
        if (k == i || !isHead(o) || o.staveInGroup != n.staveInGroup) continue;
        if (std::abs(o.linePos - n.linePos) > 4 || !engineOrFull(o)) continue;
        if (o.right <= m.left + n.gap / 4) continue;
        if (n.stemRight) {
          blocked = o.left < p;
        } else if (o.stemRight) {
          blocked = o.right < p;
          if (!blocked && 2 * o.right < n.left + n.right) stays = true;
        } else {
          blocked = true;
        }
      }
      if (!blocked && !stays) {
        // A neighbour's mark standing in the same column keeps it.
        bool column = false;
        for (int k = 0; k < nNotes && !column; ++k) {
          const note& o = notes[k];
          if (!ownHead(o) || o.staveInGroup != n.staveInGroup ||
              std::abs(o.linePos - n.linePos) > 4)
            continue;
          for (int q = 0; q < MarksInUse(o) && !column; ++q) {
            // The mark can't support itself, though another mark of the same head can.
            if (k == i && q == mi) continue;
            const appenditure& a = o.appenditures[q];
            column = a.top <= m.bottom && m.top <= a.bottom && a.left < p && a.right > m.left;
          }
        }
        stays = column;
      }
      if (blocked || !stays) {
        removeAppend(notes, i, mi);
        // The next mark has moved into this slot, so the index goes back to look at it.
        --mi;
      }
    }
  }
}

// Types 132 to 134 stand for two signs read as one: 130 and 130, 128 and 129, 128 and 130. Where a
// later head has a mark on the same ink, the pair is split between the two heads.
void updateDoubles(note* notes, int nNotes) {
  auto isDouble = [](int t) { return t >= 132 && t <= 134; };
  for (int i = 0; i < nNotes; ++i) {
    note& n = notes[i];
    if (!ownHead(n)) continue;
    for (int mi = 0; mi < MarksInUse(n); ++mi) {
      appenditure& a = n.appenditures[mi];
      if (!isDouble(a.type)) continue;
      for (int j = i + 1; j < nNotes && isDouble(a.type); ++j) {
        note& o = notes[j];
        if (!ownHead(o) || o.staveInGroup != n.staveInGroup) continue;
        for (int q = 0; q < MarksInUse(o) && isDouble(a.type); ++q) {
          appenditure& b = o.appenditures[q];
          if (!(a.top <= b.bottom && b.top <= a.bottom)) continue;
          const int overlap = std::min<int>(a.right, b.right) - std::max<int>(a.left, b.left);
          const int width = b.right - b.left;
          const int firstNew = a.type == 132 ? 130 : 128;
          // Both marks are doubles over the same ink, so this head takes the first sign and the
          // other the second. Two marks of type 133 become 128 here and 129 there.
          if (isDouble(b.type) && 4 * overlap > width) {
            b.type = b.type == 133 ? 129 : 130;
            a.type = int16_t(firstNew);
          } else if (2 * overlap > width) {
            // The other head already has a single sign, so this mark keeps the part on its own
            // side: type 134 becomes 128 when it lies to the left and 130 otherwise.
            if (a.left + a.right < b.left + b.right) a.type = int16_t(firstNew);
            else a.type = a.type == 133 ? 129 : 130;
          }
        }
      }
    }
  }
}

// Heads one to three positions apart can both claim one accidental. Marks whose left or right
// edges agree within a quarter gap and whose rows overlap are treated as the same ink, and one is
// dropped.
void removeAppendAppendOverlaps(note* notes, int nNotes) {
  for (int i = 0; i < nNotes; ++i) {
    if (!ownHead(notes[i])) continue;
    for (int j = i + 1; j < nNotes; ++j) {
      const note& o = notes[j];
      const note& n = notes[i];
      if (!ownHead(o) || o.staveInGroup != n.staveInGroup) continue;
      const int dl = std::abs(o.linePos - n.linePos);
      if (dl < 1 || dl > 3) continue;
      for (int a = 0; a < MarksInUse(notes[i]); ++a) {
        for (int b = 0; b < MarksInUse(notes[j]); ++b) {
          const appenditure& x = notes[i].appenditures[a];
          const appenditure& y = notes[j].appenditures[b];
          const int q = notes[i].gap / 4;
          if (!(std::abs(x.left - y.left) <= q || std::abs(x.right - y.right) <= q)) continue;
          if (!(x.top <= y.bottom && y.top <= x.bottom)) continue;
          // The larger difference loses, and a tie costs the later head its mark. Dodgy 2 with
          // source 4 gives -2 and loses to dodgy -6 with source 2, which gives -8.
          if (x.dodgy - x.source > y.dodgy - y.source) {
            removeAppend(notes, i, a);
            --a;
            // The mark x refers to has been replaced by the next one, so comparison must restart
            // with the first mark of the other head.
            break;
          }
          removeAppend(notes, j, b);
          --b;
        }
      }
    }
  }
}

// Removes heads that were probably read out of an accidental: minims whose box meets another
// head's mark, and heads whose very short stem runs through one.
void removeNotetailAppendOverlaps(note* notes, int* nNotes) {
  for (int i = 0; i < *nNotes; ++i) {
    for (int mi = 0; mi < MarksInUse(notes[i]); ++mi) {
      if (!isHead(notes[i]) || notes[i].appenditures[mi].type == 131) continue;
      // A copy, because removing a head below shifts the array under any reference.
      const appenditure m = notes[i].appenditures[mi];
      const int st = notes[i].staveInGroup;
      for (int j = 0; j < *nNotes; ++j) {
        const note& o = notes[j];
        if (j == i || !ownHead(o) || o.staveInGroup != st || o.value > kValueMinim) continue;
        bool hit = o.value == kValueMinim &&
                   meets(o.left, o.top, o.right, o.bottom, m.left, m.top, m.right, m.bottom);
        const int L = o.stemDown ? (o.stemRight ? o.stemDownRight : o.stemDownLeft)
                                 : (o.stemRight ? o.stemUpRight : o.stemUpLeft);
        // Only stem lengths 1 and 2 are suspect; longer stems are taken as real even if they cross
        // a mark.
        if (!hit && (L == 1 || L == 2)) {
          const uint16_t info = o.stemDown ? (o.stemRight ? o.stemDownRightInfo : o.stemDownLeftInfo)
                                           : (o.stemRight ? o.stemUpRightInfo : o.stemUpLeftInfo);
          const int pos = info & 0xFF;
          const int reach = Tailstart * SlightShift;
          // The low byte of the stem record is an offset from the search start, which lies reach
          // pixels inside or outside the head's edge. For a right stem with the edge at 100, reach
          // 6 and offset 8, the column is 98.
          const int x = o.stemRight ? o.right + reach - pos : o.left - reach + pos;
          // Length 1 spans one and a half gaps and length 2 two and a half: 30 and 50 pixels with
          // a gap of 20.
          const int len = (2 * L + 1) * o.gap / 2;
          const int y0 = o.stemDown ? o.top + o.gap : o.top - len;
          const int y1 = o.stemDown ? o.top + o.gap + len : o.top;
          hit = x >= m.left && x <= m.right && y0 <= m.bottom && m.top <= y1;
        }
        if (!hit) continue;
        int32_t count = *nNotes;
        removeNote(notes, &count, j);
        *nNotes = count;
        // The owner of the mark has moved down one place if the removed head stood before it.
        if (j < i) --i;
        --j;
        if (i < 0) break;
      }
      if (i < 0) break;
    }
  }
}

// Drops every mark that shares columns with a symbol of its stave. Rows aren't compared, because a
// symbol's top and bottom are stave positions and a mark's are pixels.
void removeSymbolAppendOverlaps2(note* notes, int nNotes, const symbol* symbols, int nSymbols) {
  for (int i = 0; i < nNotes; ++i)
    for (int m = 0; m < MarksInUse(notes[i]); ++m) {
      const appenditure& a = notes[i].appenditures[m];
      for (int s = 0; s < nSymbols; ++s)
        if (symbols[s].staveInGroup == notes[i].staveInGroup && a.left <= symbols[s].right &&
            symbols[s].left <= a.right) {
          removeAppend(notes, i, m);
          --m;
          break;
        }
    }
}

// The reverse of the function above: weak symbols of types 68 and 69 are removed when a mark
// shares their columns.
void removeSymbolAppendOverlaps(const note* notes, int nNotes, symbol* symbols, int* nSymbols) {
  for (int s = 0; s < *nSymbols; ++s) {
    const symbol& sy = symbols[s];
    if (sy.baseBonus > 99 || (sy.type != 68 && sy.type != 69)) continue;
    bool overlap = false;
    for (int i = 0; i < nNotes && !overlap; ++i) {
      const note& o = notes[i];
      if (!isHead(o) || o.staveInGroup != sy.staveInGroup || !engineOrFull(o)) continue;
      for (int m = 0; m < MarksInUse(o) && !overlap; ++m)
        overlap = o.appenditures[m].left <= sy.right && sy.left <= o.appenditures[m].right;
    }
    if (overlap) {
      int32_t count = *nSymbols;
      removeSymbol(symbols, &count, s);
      *nSymbols = count;
      --s;
    }
  }
}

// Works in two stages: first heads lying on another head's accidental go, then heads that were
// read from the ink of a dot.
void removeNoteheadAppendOverlaps(note* notes, int* nNotes) {
  auto remove = [&](int i) {
    int32_t count = *nNotes;
    removeNote(notes, &count, i);
    *nNotes = count;
  };
  for (int i = 0; i < *nNotes; ++i) {
    const note& h = notes[i];
    if (!ownHead(h)) continue;
    bool hit = false;
    for (int j = 0; j < *nNotes && !hit; ++j) {
      const note& o = notes[j];
      if (j == i || !isHead(o) || o.staveInGroup != h.staveInGroup) continue;
      for (int m = 0; m < MarksInUse(o) && !hit; ++m) {
        const appenditure& a = o.appenditures[m];
        hit = isAccidental(a.type) && meets(h.left, h.top, h.right, h.bottom, a.left, a.top,
                                            a.right, a.bottom);
      }
    }
    if (hit) {
      remove(i);
      i = -1;  // indices moved: look again from the start
    }
  }
  for (int i = 0; i < *nNotes; ++i) {
    const note& d = notes[i];
    if (!isHead(d) || d.dots <= 0) continue;
    for (int j = 0; j < *nNotes; ++j) {
      const note& o = notes[j];
      if (j == i || !ownHead(o) || o.staveInGroup != d.staveInGroup) continue;
      if (!(o.value >= kValueMinim || o.small)) continue;
      const int gap = d.gap;
      if (!(o.right > d.right + gap / 2 && o.left < d.right + gap && o.bottom > d.top - gap &&
            o.top < d.bottom))
        continue;
      // A minim needs more evidence: another head on its line must end within half a gap of its
      // left edge. Otherwise it stays.
      if (o.value == kValueMinim) {
        bool other = false;
        for (int k = 0; k < *nNotes && !other; ++k)
          other = k != j && isHead(notes[k]) && notes[k].linePos == o.linePos &&
                  notes[k].staveInGroup == o.staveInGroup &&
                  std::abs(notes[k].right - o.left) <= gap / 2;
        if (!other) continue;
      }
      remove(j);
      if (j < i) --i;
      --j;
    }
  }
}

// Gives all heads of a chord the same number of dots, since a dot may be found beside some of them
// only. Members must agree in value and stem direction as well as pass sameChord2.
void APequalisechords(note* notes, int* nNotes, const stave* staves, int nStaves, int first,
                      bool) {
  std::vector<int> chord;
  for (int i = 0; i < *nNotes; ++i) {
    const note& h = notes[i];
    if (!isHead(h)) continue;
    chord.assign(1, i);
    int sum = h.dots;
    for (int j = 0; j < *nNotes; ++j) {
      const note& o = notes[j];
      if (j == i || !isHead(o) || o.staveInGroup != h.staveInGroup || o.value != h.value ||
          o.stemDown != h.stemDown)
        continue;
      if (!sameChord2(notes, staves, nStaves, first, i, j)) continue;
      chord.push_back(j);
      sum += o.dots;
    }
    // The chord contains at least head i itself, so the division can't be by zero.
    const double avg = double(sum) / double(chord.size());
    // One dotted head of two averages 0.5 and dots both; one of three averages 0.33 and clears the
    // dot as a misreading.
    const int d = avg > 2.5 ? 3 : avg > 1.5 ? 2 : avg > 0.4 ? 1 : 0;
    for (int k : chord) notes[k].dots = int16_t(d);
  }
}

void APequalisechords(StaveGroup& g, bool last) {
  APequalisechords(g.notes, g.nNotes, g.staves, *g.nStaves, g.first, last);
}

// Returns false only when MTcheck stops the work. Heads already examined then keep their new
// marks, and the remaining clean-ups are not run.
bool FindNoteAppenditures(char* image, int widthWordsMinus1, stave* staves, int nStaves,
                          note* notes, int* nNotes, symbol* symbols, int* nSymbols, int first) {
  // Handwritten music is not searched; without a page image there is nothing to search and the
  // heads keep the dots they came with.
  if (g_ReadingUsingHNP || !image) return true;
  const int imageHeight = readScan.imageInfo.height;
  // Accidentals left of the heads, then the clean-ups between marks, heads and symbols.
  for (int i = 0; i < *nNotes; ++i) {
    if (!isHead(notes[i])) continue;
    const int P = getStavefromGroup(staves, nStaves, first, notes[i].staveInGroup);
    if (P < 0 || staves[P].kind != kStaveNormal) continue;
    if (!MTcheck(1)) return false;
    FindAccidental(image, widthWordsMinus1, staves, nStaves, notes, nNotes, symbols, nSymbols,
                   first, i, P);
  }
  deleteDistantOnes(notes, *nNotes);
  updateDoubles(notes, *nNotes);
  removeAppendAppendOverlaps(notes, *nNotes);
  // Weak symbols must give way to marks before the symbols still left delete marks in
  // removeSymbolAppendOverlaps2. In the other order a weak symbol would destroy a good accidental.
  removeSymbolAppendOverlaps(notes, *nNotes, symbols, nSymbols);
  removeNotetailAppendOverlaps(notes, nNotes);
  removeSymbolAppendOverlaps2(notes, *nNotes, symbols, *nSymbols);
  for (int i = 0; i < *nNotes; ++i) {
    note& n = notes[i];
    if (!isHead(n)) continue;
    const int P = getStavefromGroup(staves, nStaves, first, n.staveInGroup);
    if (P < 0 || staves[P].kind != kStaveNormal) continue;
    if (!MTcheck(1)) return false;
    setSlightShift(staves, P);
    const int SS = SlightShift;
    const int xStep = readSession.Accuracy >= 1 && readSession.Accuracy <= 4 ? smSlightShift : 1;
    const double h = calcStaveGapDbl(staves, nStaves, P, &readScan) / 2;
    const int G = calcStaveGapInt(staves, nStaves, P, &readScan);
    const int T = staves[P].thickness;
    // Dots are found anew from the image, so the earlier count must not survive an unsuccessful
    // search.
    n.dots = 0;
    // Both passes share one slot, so a dot from the second replaces that of the first. When the
    // list is full, the last mark is given up for the dot.
    const int slot = std::min(MarksInUse(n), kMaxAppenditures - 1);
    for (int pass = 1; pass <= 2; ++pass) {
      int x0 = n.right;
      if (pass == 2) {
        // The second pass starts beyond a head displaced to the right in the same column, where
        // the dots of such a chord stand. If nothing reaches further than SS, the first pass was
        // enough.
        x0 = findotherstartx(notes, nNotes, i);
        if (x0 <= n.right + SS) break;
      }
      const int p = 30 - n.linePos;
      int positions[2], nPositions = 0;
      // An odd position is searched as it is; an even one has its dot in a neighbouring space,
      // above first and then below. Line position 14 gives 16, so 15 and then 17 are tried.
      if (p & 1) {
        positions[nPositions++] = p;
      } else {
        positions[nPositions++] = p - 1;
        positions[nPositions++] = p + 1;
      }
      for (int pi = 0; pi < nPositions; ++pi) {
        const int q = positions[pi];
        if (q < 0 || q > 30) continue;
        const int wl = x0 - SS;
        // The window keeps inside the image by a row at the top and bottom, and the line thickness
        // is added at either end.
        int wt = std::max(1, GetNHStaveYL(staves, nStaves, P, wl, q, &readScan) - T);
        int wb = std::min(imageHeight - 2,
                          GetNHStaveYL(staves, nStaves, P, wl, q + 2, &readScan) + T);
        if (n.linePos < 12 || n.linePos > 21) wt -= int(h);
        if (n.linePos < 11 || n.linePos > 20) wb += int(h);
        // Looks up to three gaps to the right, or as far as the next head.
        int wr = x0 + 3 * G;
        restricttoNoteN(&wr, wt, wb, i, notes, nNotes, h);
        outline(wl, wt, wr, wb);
        bool found = false;
        for (int x = wl; x <= wr - G; x += xStep) {
          int bx0 = 0, bx1 = 0;
          // A dot may be three quarters of a gap wide, and taller by the line thickness: 15 by 18
          // pixels for a gap of 20 and lines of 3.
          if (!DotinArea(image, widthWordsMinus1, x, wt, x + G - SS, wb, 3 * G / 4, T + 3 * G / 4,
                         &bx0, &bx1))
            continue;
          if (withinNoteorSymbolorAppend(bx0, bx1, wt, wb, notes, nNotes, symbols, nSymbols,
                                         n.staveInGroup, staves, nStaves, P, n.linePos))
            continue;
          // A blob inside an engine object isn't taken, and the break below still ends the search
          // at this position.
          if (Vendrel_RectWithinVendrelObject(staves, nStaves, P, bx0, wt, bx1, wb, 0, 0) < 0) {
            n.dots = 1;
            appenditure& a = n.appenditures[slot];
            std::memset(&a, 0, sizeof a);
            a.type = kMarkDot;
            // The mark records the window that was tried, not the narrower limits of the blob
            // itself.
            a.left = int16_t(x);
            a.right = int16_t(x + G - SS);
            a.top = int16_t(wt);
            a.bottom = int16_t(wb);
            a.dodgy = -5;
            a.staveInGroup = n.staveInGroup;
            n.nAppend = int16_t(slot + 1);
            found = true;
          }
          break;
        }
        // Leaves only the loop over positions; the second pass can still run.
        if (found) break;
      }
    }
  }
  // Run again because the dots are new marks. The head clean-up needs the dot counts just made,
  // and the chords are evened out last so that false heads don't distort the average.
  removeSymbolAppendOverlaps(notes, *nNotes, symbols, nSymbols);
  removeNoteheadAppendOverlaps(notes, nNotes);
  APequalisechords(notes, nNotes, staves, nStaves, first, false);
  updateGreyBlocks(-1);
  return true;
}

bool FindNoteAppenditures(StaveGroup& g) {
  return FindNoteAppenditures(g.workCopy, g.widthWordsMinus1, g.staves,
                              *g.nStaves, g.notes, g.nNotes, g.symbols, g.nSymbols, g.first);
}
