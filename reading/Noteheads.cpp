/*
 * Finds the heads of one stave in two stages that append to one note array: heads copied from the
 * engine's model first, then the classifier's own heads from index u on. The own search makes two
 * passes over the ledger lines and the inside of the stave, the first supplying the head widths
 * from which the second sets its minimum. Grading and clean-up follow the passes. Both stages take
 * distances from the global SlightShift, so setSlightShift is called before each. The remaining
 * functions attach engine marks, turn cross-staff copies into rests and prune lists of heads.
 */
#include "reading/Noteheads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "platform/Choices.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "reading/NoteClassifier.h"
#include "reading/NoteCleanup.h"
#include "reading/NoteLines.h"
#include "reading/NoteStore.h"
#include "reading/ReadingArrays.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "reading/StemLines.h"
#include "reading/SymbolStore.h"
#include "reading/KeptMessages.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"

namespace {

// The model's page the reading works on.
constexpr int kPage = 0;

// The note array holds at most this many records before the search compacts it.
constexpr int kNoteFull = 4095;

// Sizes of the classifier's three line-data work areas.
constexpr long kWorkSmall = 8196;
constexpr long kWorkLarge = 16392;

constexpr int kMessageNoFinderMemory = 458;

NoteheadWorkAllocator g_allocate = nullptr;
NoteheadObserver g_observer = nullptr;

bool Allocate(void** anchor, long size) {
  return g_allocate != nullptr ? g_allocate(anchor, size) : Mem_Alloc(anchor, size);
}

// The stave finder's page-wide number of stave k of system y, or -1.
int EngineStave(int system, int k) {
  if (k < 0) return -1;
  // k drops only at staves of this system, because the && stops before it elsewhere. With k = 1
  // the first match lowers it to 0 and the second match is returned.
  for (int i = 0; i < findstav_nofstaves(); ++i)
    if (findstav_systemnum(i) == system && k-- == 0) return i;
  return -1;
}

// Percussion staves of one to three lines: the window indices with a line through their
// middle, along their top and along their bottom.
bool PercussionIndex(int k, int lines, int first) {
  // Lines lie four windows apart here, so three lines with first = 10 give 10, 14 and 18. Lines
  // past the third are not considered.
  for (int j = 0; j < lines && j < 3; ++j)
    if (k == first + 4 * j) return true;
  return false;
}

// One own head stored from a classifier slot.
struct HeadPlace {
  const stave* staves;
  int staveIndex;
  int staveInGroup;
  int gap;  // J
};

// Slots 0 to 3 become values 5 to 8, while slot 4 becomes a value 5 head told apart by special =
// 1. Own heads get trust 6 where engine heads get 100. A full array drops the head silently.
void StoreHead(note* notes, int32_t& nNotes, const NoteResult& r, int slot, int linePos,
               int ledgerStep, const HeadPlace& p) {
  note* n = newNote(notes, &nNotes);
  if (n == nullptr) return;
  n->top = int16_t(r.top);
  n->bottom = int16_t(r.bottom);
  n->left = int16_t(r.left);
  n->right = r.right;
  n->certainty = int16_t(r.certainty);
  n->linePos = int16_t(linePos);
  n->value = slot < 4 ? slot + 5 : 5;
  n->trust = 6;
  n->staveInGroup = int16_t(p.staveInGroup);
  n->staveTop = int16_t(p.staves[p.staveIndex].top + GetStaveY(p.staves, p.staveIndex, r.left, &readScan));
  n->gap = int16_t(p.gap);
  n->ledgerStep = int16_t(ledgerStep);
  n->special = slot == 4 ? 1 : 0;
}

// The own search of one stave: its sizes, work areas and the state the passes share.
struct Search {
  HeadImage img;
  const uint8_t* image;
  int rowBytes;
  stave* staves;
  int nStaves;
  int k;
  note* notes;
  int32_t* nNotes;
  int staveInGroup;
  int first;
  int u;  // first own head
  uint8_t* work[3];

  float N;
  // J is N cut to whole pixels, s the coarse and m the fine sampling step, and extraStep the shift
  // between repeated reads. leadIn is how far left of the start column a ledger window begins,
  // reach the tolerance around an expected ledger line, and half3 one and a half gaps.
  int J, s, m, extraStep, leadIn, reach, half3;
  int t;  // the stave's line thickness
  // stopped means MTcheck returned false, full that the array stayed at its limit even after
  // overlaps were removed. Both end the search, but only stopped makes FindNoteheads return false.
  bool stopped = false;
  bool full = false;

  HeadPlace Place() const { return {staves, k, staveInGroup, J}; }

  int TopLineY(int x) { return staves[k].top + GetStaveY(staves, k, x, &readScan); }
  int BottomLineY(int x) {
    return staves[k].top + GetStaveYL(staves, k, staves[k].lines - 1, x, &readScan);
  }

  // Share (percent) of black samples over columns x0..x1 of a row, every m columns.
  int RowBlack(int row, int x0, int x1) const {
    int black = 0, all = 0;
    for (int x = x0; x <= x1; x += m) {
      ++all;
      black += img.ink(x, row);
    }
    return all == 0 ? 0 : black * 100 / all;
  }

  // The black run starting at column c going right, bridging at most s white pixels in all; 0
  // when the column itself is white.
  int RunFrom(int c, int row) const {
    if (!img.ink(c, row)) return 0;
    // The allowance of s white pixels is for the whole run, not for each break, and trailing white
    // is not counted. With s = 2, the pixels black, black, white, black, white, white stop at the
    // third white and give length 4.
    int whites = 0, last = -1;
    for (int x = c; x < c + 8 * J + 64; ++x) {
      if (img.ink(x, row)) {
        last = x;
      } else if (++whites > s) {
        break;
      }
    }
    return last < 0 ? 0 : last - c + 1;
  }

  // Stores the slots above 89 as heads; true when the array is still not full.
  bool StoreSlots(const NoteResult* slots, int linePosOf, int ledgerStep, int* startCol,
                  int* smallestRight, bool* stored) {
    for (int slot = 0; slot < kNoteResultSlots; ++slot) {
      if (slots[slot].certainty <= 89) continue;
      StoreHead(notes, *nNotes, slots[slot], slot, linePosOf, ledgerStep, Place());
      if (stored) *stored = true;
      // The start column only moves right, to half a gap before the rightmost head stored, so the
      // next window out is searched near that head. smallestRight later keeps the column walk from
      // jumping over the narrowest reach of a head.
      if (startCol) *startCol = std::max(*startCol, slots[slot].left - int(N / 2));
      if (smallestRight) *smallestRight = std::min(*smallestRight, int(slots[slot].right));
      if (*nNotes >= kNoteFull) {
        // Compacting begins at u, so the engine's heads and those of earlier staves are not
        // candidates for removal. Only if this frees no place does the search give up.
        removeNoteNoteOverlaps(staves, nStaves, first, notes, *nNotes, u);
        if (*nNotes >= kNoteFull) {
          full = true;
          return false;
        }
      }
    }
    return true;
  }

  void LedgerColumn(int x, bool above, int limit, int* nextX);
  void Ledgers(bool above);
  void Inside();
  void Pass(int pass);
};

// One column of the ledger-line search above (or below) the stave.
void Search::LedgerColumn(int x, bool above, int limit, int* nextX) {
  const int dir = above ? -1 : 1;
  const int lines = staves[k].lines;
  // Starts s outside the outer line, so that the first step of one gap lands near the first ledger
  // line. P starts at 8 or 20, the windows just outside the five-line range of 9 to 19, and moves
  // by 2 for each further ledger line.
  int y = above ? TopLineY(x) - s : BottomLineY(x) + s;
  int P = above ? 8 : 20;
  int step = J;
  bool both = false, ledgerFound = false;
  int startCol = x, smallestRight = INT_MAX, leadin = leadIn;
  NoteResult slots[kNoteResultSlots];
  for (;;) {
    if (!above && P >= 31) break;
    // 2. The first black pixel near the expected line.
    y += dir * step;
    if (above && y - reach < 0) break;
    if (!above && y + 2 * reach >= img.height) break;
    int found = -1;
    // Scans outward from reach inside the expected row to twice reach beyond it, so a line drawn
    // slightly too near or too far is still met. Once one ledger line has been accepted, a second
    // column 2 * s to the right may supply the ink instead.
    for (int i = 0; i <= 3 * reach; ++i) {
      const int row = y - dir * reach + dir * i;
      if (row < 1 || row >= img.height) break;
      if (img.ink(x, row) || (both && img.ink(x + 2 * s, row))) {
        found = row;
        break;
      }
    }
    if (found < 0) break;
    // 3. The longest horizontal run from there on over the same reach.
    int best = 0, r = found;
    const int end = y + dir * 2 * reach;
    // The first ink may belong to a head or a blot, so the row with the longest run is taken as
    // the line. On a tie the row nearer the stave stays, because only a longer run replaces it.
    for (int row = found; above ? row >= std::max(end, 1) : row <= std::min(end, img.height - 1);
         row += dir) {
      int run = RunFrom(x, row);
      if (both) run = std::max(run, RunFrom(x + 2 * s, row));
      if (run > best) {
        best = run;
        r = row;
      }
    }
    // A ledger line must reach at least a quarter beyond a head's gap: with N = 20 a run of 24
    // pixels ends the walk and one of 25 goes on.
    if (best < 1.25f * N) break;
    // 4. A ledger line at row r.
    if (above ? (r < limit || P < 0) : (r > limit || P > 28)) break;
    // Keeps one gap free on both sides of the line, since the measurements below look at rows a
    // whole gap away from r.
    if (r - J < 1 || r >= img.height || r + J >= img.height) break;
    ledgerFound = true;
    // 5. The rows of the next line one gap further out and of this line.
    const int span2 = int(2 * N), span15 = int(1.5f * N);
    // Looks for rows more than 90 percent black within s of the centre, first over two gaps' width
    // and, if none qualifies, over one and a half, which lets a shorter line pass. top and bottom
    // are written only when it returns true.
    auto measure = [&](int centre, int* top, int* bottom) {
      bool any = false;
      for (int pass = 0; pass < 2 && !any; ++pass) {
        const int x1 = x + (pass == 0 ? span2 : span15);
        for (int row = centre - s; row <= centre + s; row += m) {
          if (RowBlack(row, x, x1) <= 90) continue;
          if (!any) *top = row;
          *bottom = row;
          any = true;
        }
      }
      return any;
    };
    int nextTop = 0, nextBottom = 0, lineTop = 0, lineBottom = 0;
    const bool nextFound = measure(r + dir * J, &nextTop, &nextBottom);
    const int nextOwnMid = (nextTop + nextBottom) / 2;
    const bool ownFound = measure(r, &lineTop, &lineBottom);
    // The line's middle comes from its own rows if they were measured, else from the next line
    // moved back by one gap, else from the run's row r. The thickness likewise falls back to the
    // stave's.
    const int mid = ownFound ? (lineTop + lineBottom) / 2 : nextFound ? nextOwnMid - dir * J : r;
    const int thick = ownFound ? lineBottom - lineTop : t;
    int rest = -1;
    if (!nextFound) {
      // Where the ink thins out beyond the line: the rest point of the next step.
      const int from = r + dir * J - dir * int(N / 4), to = r + dir * J + dir * int(N / 3);
      int lowest = INT_MAX;
      // Follows the ink count outward and stops where it climbs more than m above the lowest seen,
      // or at the last row. With m = 2, counts 12, 5, 3, 9 stop at the 9. The INT_MAX test comes
      // first so that lowest + m cannot overflow on the first row.
      for (int row = from;; row += dir) {
        int count = 0;
        for (int c = x; c <= x + span15; ++c) count += img.ink(c, row);
        if (lowest != INT_MAX && count > lowest + m) {
          rest = row;
          break;
        }
        lowest = std::min(lowest, count);
        if (row == to) {
          rest = row;
          break;
        }
      }
    }
    // 6. The window on the line and the window one step further out.
    const int nextMid = nextFound ? nextOwnMid : mid + dir * J;
    const int halfN = int(N / 2);
    int top, bottom;
    // The first window is about one gap tall and centred on the line. Above the stave with N = 20,
    // mid = 100, thick = 4 and no next line, nextMid is 80 and the window runs from 90 to 112; the
    // second window is shifted by 12, to 78 to 100, and covers the space beyond.
    if (above) {
      top = nextMid + halfN + (nextFound ? thick / 2 : 0);
      bottom = mid + halfN + (ownFound ? thick / 2 : 0);
    } else {
      top = mid - halfN - (ownFound ? thick / 2 : 0);
      bottom = nextMid - halfN - (nextFound ? thick / 2 : 0);
    }
    bool storedHere = false;
    for (int w = 0; w < 2 && !full; ++w) {
      if (w == 1) {
        const int shift = halfN + thick / 2;
        top += dir * shift;
        bottom += dir * shift;
      }
      if (top <= 0 || bottom >= img.height - 1) break;
      const int index = above ? P - w : P + w;
      for (auto& r0 : slots) r0 = NoteResult{};
      // startCol may have been moved right by a head stored in the first window, so the second
      // window can begin further along. leadin is 0 from then on, which keeps the scan from
      // backing over that head.
      for (int c = std::max(startCol - leadin, 1); c <= startCol + N; c += m) {
        int black = 0, samples = 0;
        for (int row = top; row <= bottom; row += s) {
          ++samples;
          black += img.ink(c, row);
        }
        if (samples == 0) {
          if (c > startCol) break;
          continue;
        }
        // Takes the line's own thickness off the ink and skips the column if less than a tenth of
        // the window is left. With s = 2, thick = 4 and 11 samples, 3 black ones give (6 - 4) *
        // 100 / 22 = 9 and are skipped, 4 give 18 and are read.
        if ((black * s - thick) * 100 / (samples * s) < 10) continue;
        ReadNote(image, c, top, bottom, J, rowBytes, t, index, extraStep, slots, work[0], work[1],
                 work[2], staves, nStaves, k, false);
      }
      // 7. Store the heads of this window.
      const int linePos = lines - P + 25 + (above ? w : -w);
      bool stored = false;
      if (!StoreSlots(slots, linePos, 1, &startCol, &smallestRight, &stored)) break;
      if (stored) {
        storedHere = true;
        leadin = 0;
      }
    }
    if (full) return;
    const int restDistance = rest >= 0 ? std::abs(mid - rest) : 0;
    // When heads were stored but no further line was measured, the distance to the rest row
    // replaces the gap, provided it is no shorter than one gap. It is counted from mid, to which y
    // is set next.
    step = storedHere && !nextFound && restDistance >= N ? restDistance : J;
    // 8. On to the next line out, searching both columns from now on.
    y = mid;
    P += above ? -2 : 2;
    both = true;
  }
  // After a ledger line the walk moves half a gap, but not past the nearest right edge of a stored
  // head, and at least one pixel so that it ends. Without one it moves by the fine step m.
  if (ledgerFound)
    *nextX = std::max(x + 1, std::min(x + int(N / 2), smallestRight));
  else
    *nextX = x + m;
}

void Search::Ledgers(bool above) {
  const stave& st = staves[k];
  int limit;
  if (above) {
    if (k == 0) {
      limit = 0;
    } else {
      const stave& p = staves[k - 1];
      // Rows grow downward, so the largest of the three tops is where the stave above hangs
      // lowest, and that sag is added to its bottom. With tops 100, 106 and 103 and bottom 180 the
      // limit is 186 plus half3. Ledger lines beyond it are left to the neighbour.
      const int highest = std::max({p.top, p.centreTop, p.rightTop});
      limit = p.bottom + (highest - p.top) + half3;
    }
  } else {
    if (k == nStaves - 1) {
      limit = 65536;
    } else {
      const stave& q = staves[k + 1];
      limit = std::min({q.top, q.centreTop, q.rightTop}) - half3;
    }
  }
  for (int x = st.left + J; x < st.right - J && !full;) {
    // Asked at each column so that a long search can be broken off. The heads stored so far stay
    // in the array and still go through the clean-up.
    if (!MTcheck(1)) {
      stopped = true;
      return;
    }
    int next = x + m;
    LedgerColumn(x, above, limit, &next);
    x = next;
  }
}

// Slides each window of the stave from left to right. A cheap paper test drops most empty columns
// before the costly read, and a certain reading moves x past the head so that it is not read again
// at each column.
void Search::Inside() {
  const stave& st = staves[k];
  int low = 0, high = 0;
  GetStaveLineRange(st.lines, &low, &high);
  const bool percussion = st.kind == kStaveFewLines;
  const int halfT = (t + 1) / 2;
  NoteResult slots[kNoteResultSlots];
  for (int index = low; index <= high && !full; ++index) {
    for (int x = st.left + J; x < st.right - J; x += m) {
      if (x < 0 || x >= img.width) continue;
      if (!MTcheck(1)) {
        stopped = true;
        return;
      }
      // 1. The odd window the column test walks.
      const int odd = index | 1;
      const int oddTop = GetNHStaveYL(staves, nStaves, k, x, odd, &readScan);
      const int oddBottom = GetNHStaveYL(staves, nStaves, k, x, odd + 2, &readScan);
      if (oddBottom >= img.height - 1 || oddTop < 0) break;
      // 2. A column that is mostly paper holds no head.
      const int height = oddBottom - oddTop;
      // The white run must cover almost the whole window before the column is dropped. With height
      // 24 and t = 3 the limit is 24 - 3 - 2 = 19, or 24 - 4 = 20 on percussion staves and in the
      // outermost windows 9 and 19. Only each s-th row is sampled, so the run is multiplied by s.
      const int limit = percussion || index == 9 || index == 19 ? height - (3 * t) / 2
                                                                 : height - t - halfT;
      bool rejected = false;
      int run = 0;
      for (int row = oddTop; row <= oddBottom; row += s) {
        run = img.ink(x, row) ? 0 : run + 1;
        if (run * s >= limit) {
          rejected = true;
          break;
        }
      }
      if (rejected) continue;
      // 3. Read the window of this index.
      const int top = GetNHStaveYL(staves, nStaves, k, x, index, &readScan);
      const int bottom = GetNHStaveYL(staves, nStaves, k, x, index + 2, &readScan);
      for (auto& r0 : slots) r0 = NoteResult{};
      if (!ReadNote(image, x, top, bottom, J, rowBytes, t, index, extraStep, slots, work[0], work[1],
                    work[2], staves, nStaves, k, percussion))
        continue;
      auto bestOf = [&] {
        int b = 0;
        for (const NoteResult& r0 : slots) b = std::max(b, int(r0.certainty));
        return b;
      };
      // 4. Read again a little further right while no reading is certain.
      if (bestOf() <= 99) {
        // Repeats the read at shifts of less than half a gap. The slots are not cleared in
        // between, so the shifted reads add to the first one's results and a head entered too
        // early can still reach a certain reading.
        for (int e = extraStep; e < N / 2; e += extraStep) {
          if (x + e >= img.width) continue;
          ReadNote(image, x + e, top, bottom, J, rowBytes, t, index, extraStep, slots, work[0],
                   work[1], work[2], staves, nStaves, k, percussion);
        }
      }
      // 5. Store.
      if (!StoreSlots(slots, st.lines - index + 25, 0, nullptr, nullptr, nullptr)) return;
      // 6. Advance past what was read.
      const int best = bestOf();
      // Without a certain reading the walk goes on by the loop's own m, or by 2 * m when a line
      // runs through the window.
      if (best < 100) {
        if (lineThroughNotePos(index, st)) x += m;
      } else {
        const int at = x;
        x += int(N / 2);
        // Taking off m makes up for the loop's own step, so a filled head ending at column 224
        // resumes the walk at 224. The max keeps x from moving back when the head ends left of
        // this column.
        if (slots[0].certainty > 99) x = std::max(at, slots[0].right - m);
      }
    }
  }
}

// The first pass accepts heads from 0.8 of a gap wide; the second uses a minimum drawn from the
// heads found. Those widths must be read before the count is set back to u, because that discards
// the first pass's heads.
void Search::Pass(int pass) {
  if (pass == 0) {
    minNoteWidth = int(0.8f * N);
  } else {
    // The typical width of the sure filled and open heads of the first pass.
    const int tolerance = int(N / 5);
    // Counts, for each sure head, the sure heads whose width differs by at most a fifth of a gap,
    // and keeps the largest such group. With N = 20 and widths 24, 25, 26 and 35 the first three
    // form it, and their mean is 25. The outlier has no influence.
    int bestCount = 0, bestSum = 0;
    for (int r = u; r < *nNotes; ++r) {
      const note& a = notes[r];
      if (a.certainty <= 97 || (a.value != 5 && a.value != 6)) continue;
      int count = 0, sum = 0;
      for (int q = u; q < *nNotes; ++q) {
        const note& b = notes[q];
        if (b.certainty <= 97 || (b.value != 5 && b.value != 6)) continue;
        const int wb = b.right - b.left;
        if (std::abs(wb - (a.right - a.left)) > tolerance) continue;
        ++count;
        sum += wb;
      }
      if (count > bestCount) {
        bestCount = count;
        bestSum = sum;
      }
    }
    const int mean = bestCount > 0 ? bestSum / bestCount : 0;
    // The mean is capped at 1.25 gaps before smSlightShift is added, and the result is at least
    // 0.8 of a gap. With no sure head the minimum is one whole gap.
    if (mean != 0)
      minNoteWidth = int(std::max(0.8f * N, float(smSlightShift) + std::min(1.25f * N, float(mean))));
    else
      minNoteWidth = J;
  }
  *nNotes = u;
  // Percussion staves are searched on the inside only; their window ranges already extend beyond
  // the lines.
  if (staves[k].kind == kStaveNormal) {
    Ledgers(true);
    if (stopped || full) return;
    Ledgers(false);
    if (stopped || full) return;
  }
  Inside();
}

// Adds a mark the engine read to a note: its box, type and doubt from the engine's cost.
bool addEngineMark(note& n, int type, const geombox& box, int cost) {
  appenditure a{};
  // INT_MIN on the left means the engine has no box. The mark is still added, with its four edges
  // left at 0.
  if (box.left != INT_MIN) {
    a.left = int16_t(box.left);
    a.right = int16_t(box.right);
    a.top = int16_t(box.top);
    a.bottom = int16_t(box.bottom);
  }
  a.type = int16_t(type);
  a.dodgy = int16_t(engineDodgy(vendrelcost_to_kantelopercentagecertainty(cost)));
  a.staveInGroup = n.staveInGroup;
  a.source = 100;
  a.link = 0;
  return addAppenditure(n, a);
}

// The mark type of one of the engine's expression symbols; 0 for the ornaments, which are no
// note marks.
int expressionMark(int type) {
  switch (type) {
    case 100: return kMarkAccent;
    case 101: return kMarkStaccato;
    case 102: case 103: return kMarkStrongAccent;
    case 104: case 105: return kMarkStaccatissimo;
    case 106: return kMarkTenuto;
    case 107: case 108: return kMarkFermata;
    case 109: return kMarkUpBow;
    case 110: return kMarkDownBow;
    default: return 0;
  }
}

// Adds one of the engine's expression symbols of a chord to a note as its mark.
void addEngineExpression(note& n, const MusicObjectIndex& expression) {
  const int type = expressionMark(expression.type);
  if (type == 0) return;
  addEngineMark(n, type, mscript_getbboxfrommoi(expression.type, expression.index),
                mscript_getcostfrommoi(expression.type, expression.index));
}

}  // namespace

void SetNoteheadWorkAllocator(NoteheadWorkAllocator allocate) { g_allocate = allocate; }
// The observer sees the own heads, from index u to the count, after the passes and before grading
// and clean-up change them.
void SetNoteheadObserver(NoteheadObserver observer) { g_observer = observer; }

bool lineThroughNotePos(int k, const stave& s) {
  if (s.kind == kStaveNormal) return k % 2 == 0;
  if (s.kind == kStaveFewLines) return PercussionIndex(k, s.lines, 10);
  return false;
}

bool lineAboveNotePos(int k, const stave& s) {
  // An odd window of a normal stave is a space with a line on both sides, so this and
  // lineBelowNotePos agree there. On a two-line percussion stave they differ: 11 and 15 here, 9
  // and 13 there.
  if (s.kind == kStaveNormal) return k % 2 != 0;
  if (s.kind == kStaveFewLines) return PercussionIndex(k, s.lines, 11);
  return false;
}

bool lineBelowNotePos(int k, const stave& s) {
  if (s.kind == kStaveNormal) return k % 2 != 0;
  if (s.kind == kStaveFewLines) return PercussionIndex(k, s.lines, 9);
  return false;
}

// Returns false when a work area cannot be had or the search was stopped, and true when it ended
// because the array was full. A percussion stave handed to the engine returns the engine stage's
// result and skips the own search.
bool FindNoteheads(const uint8_t* image, int rowWordsMinus1, int lastRow, stave* staves,
                   int32_t& nStaves, int k, note* notes, int32_t& nNotes, int staveInGroup,
                   int first) {
  // 1. Only ordinary and percussion staves carry heads.
  const stave& st = staves[k];
  if (st.kind != kStaveNormal && st.kind != kStaveFewLines) return true;
  int u = nNotes;
  const float halfGap = float(calcStaveGapDbl(staves, nStaves, k, &readScan) / 2);

  // 2. The engine's heads, with their stems measured.
  if (st.kind == kStaveNormal || readSession.UseVendrelForPercussionStaves) {
    setSlightShift(staves, k);
    const int inSystem = getStaveInSystemFromAbsoluteStave(staves, nStaves, unsigned(k));
    const bool bridged =
        Vendrel_FindNoteheads(staves, inSystem, nStaves, notes, nNotes, staveInGroup, k);
    setTailData(image, rowWordsMinus1, notes, nNotes, first, staves, nStaves, k, u, halfGap);
    if (st.kind == kStaveFewLines) return bridged;
    // Moved past the engine's heads, so that the passes, which set the count back to u, do not
    // erase them.
    u = nNotes;
  }

  // 3. The classifier's work areas.
  Search search;
  search.work[0] = search.work[1] = search.work[2] = nullptr;
  const long sizes[3] = {kWorkSmall, kWorkSmall, kWorkLarge};
  for (int i = 0; i < 3; ++i) {
    if (!Allocate(reinterpret_cast<void**>(&search.work[i]), sizes[i])) {
      // Gives back the areas already obtained, since this return skips the release at the end.
      for (int j = 0; j < i; ++j) Mem_Free(reinterpret_cast<void**>(&search.work[j]));
      ReportReadingMessage(kMessageNoFinderMemory);
      return false;
    }
  }

  // 4. Sizes of this stave.
  setSlightShift(staves, k);
  search.img = HeadImageOf(image, (rowWordsMinus1 + 1) * 4, lastRow);
  search.image = image;
  search.rowBytes = (rowWordsMinus1 + 1) * 4;
  search.staves = staves;
  search.nStaves = nStaves;
  search.k = k;
  search.notes = notes;
  search.nNotes = &nNotes;
  search.staveInGroup = staveInGroup;
  search.first = first;
  search.u = u;
  search.N = float(calcStaveGapDbl(staves, nStaves, k, &readScan));
  search.J = int(search.N);
  search.s = SlightShift;
  // At least 1, because column loops advance by m and would not end with a step of 0. extraStep is
  // held up for the same reason.
  search.m = std::max(1, int(smSlightShift));
  // Accuracy 1 trades thoroughness for speed: repeated reads lie further apart and ledger windows
  // have no lead-in.
  search.extraStep = std::max(1, int(readSession.Accuracy == 1 ? SlightShift : smSlightShift));
  search.leadIn = readSession.Accuracy == 1 ? 0 : smSlightShift;
  search.reach = SlightShift * 3 / 2;
  search.half3 = int(search.N / 2 * 3);
  search.t = st.thickness;

  // 5.-9. The two passes: the first measures the head width, the second searches with it.
  for (int pass = 0; pass < 2 && !search.stopped && !search.full; ++pass) search.Pass(pass);

  if (g_observer != nullptr) g_observer(notes, u, nNotes);
  // 10. Grade the own heads.
  if (!search.full) {
    calcDodgys(notes, u, nNotes, 86, 90);
    calcDisps(notes, u, nNotes);
  }
  // 11. Clean up the stave's heads.
  sortoutNotes(image, rowWordsMinus1, notes, nNotes, staves, nStaves, k, first, halfGap, u);
  for (auto& w : search.work) Mem_Free(reinterpret_cast<void**>(&w));
  if (!g_ReadingUsingHNP) updateGreyBlocks(-1);
  return !search.stopped;
}

bool Vendrel_FindNoteheads(const stave* staves, int staveInSystem, int32_t nStaves, note* notes,
                           int32_t& nNotes, int staveInGroup, int staveIndex) {
  const stave& st = staves[staveIndex];
  const int system = st.system;
  // False here means the model has no such system or stave. A full array further down returns
  // true, with the heads taken so far kept.
  if (system < 0 || staveInSystem < 0 || system >= mscript_nofsystems(kPage) ||
      staveInSystem >= mscript_nofstavesinsystem(kPage, system))
    return false;
  const int engineStave = EngineStave(system, staveInSystem);
  const int s = SlightShift;
  for (int bar = 0; bar < mscript_nofbarsinstave(kPage, system, staveInSystem); ++bar) {
    int nChords = 0;
    const MScriptChord* chords = mscript_getchordsinbar(kPage, system, staveInSystem, bar, &nChords);
    for (int c = 0; c < nChords; ++c) {
      const MScriptChord& chord = chords[c];
      bool copied = false, marked = false;
      for (int j = 0; j < chord.nofnotes && j < mscrptio_maxnotesinchord; ++j) {
        if (nNotes > kNoteFull) return true;
        const MScriptNote& en = chord.notes[j];
        // 1. Breve, semibreve, minim and solid heads only.
        if (en.shape >= mshape_Grace) continue;
        if (en.staveoffset != 0 && !readSession.ReadCrossStaffNotes) continue;
        // 2. The record.
        const int index = nNotes;
        note* n = newNote(notes, &nNotes);
        if (n == nullptr) return true;
        const int certainty =
            vendrelcost_to_kantelopercentagecertainty(mscript_getcostfrommoi(en.head.type, en.head.index));
        n->certainty = int16_t(certainty);
        n->dodgy = int16_t(engineDodgy(certainty));
        geombox box = mscript_getbboxfrommoi(en.head.type, en.head.index);
        if (box.left == INT_MIN) box = {0, 0, 0, 0};
        n->left = int16_t(box.left);
        n->right = int16_t(box.right);
        n->top = int16_t(box.top);
        n->bottom = int16_t(box.bottom);
        // p counts downward from the middle line. On five lines p = 0 gives 16, the position of
        // window 14, and p = -4 gives 20, the top line. On three lines the middle is 14, hence the
        // 2 taken off.
        int linePos = 16 - en.p;
        if (st.lines == 2) linePos += 1;
        if (st.lines == 3) linePos -= 2;
        n->linePos = int16_t(linePos);
        n->value = en.shape == mshape_Breve ? 8 : en.shape == mshape_SBreve ? 7 : en.shape == mshape_Minim ? 6 : 5;
        n->dots = int16_t(std::min(chord.naugdots, 1));
        n->small = 0;
        n->staveInGroup = int16_t(staveInGroup);
        n->trust = 100;
        // Without an engine stave both fields keep the 0 from newNote, and the stem lengths below
        // then use a gap of 1.
        if (engineStave >= 0) {
          n->staveTop = int16_t(findstav_lineposn(engineStave, 0, n->left));
          n->gap = int16_t(fxdpttoint(findstav_spacingforstave(engineStave)));
        }
        n->staveOffset = uint8_t(int8_t(en.staveoffset));
        n->stemDown = chord.stemup ? 0 : 1;
        // A head on its normal side has an upward stem at its right and a downward stem at its
        // left; a head pushed to the other side has it the other way round.
        n->stemRight = uint8_t(chord.stemup ? (en.normalside ? 1 : 0) : (en.normalside ? 0 : 1));
        // 3. The stem the engine saw.
        if (!chord.virtualstem) {
          const MScriptPoint end = chord.stemup ? chord.stemtop : chord.stembottom;
          const double gap = n->gap > 0 ? n->gap : 1;
          const int reach = Tailstart * s;
          if (chord.stemup) {
            // Lengths are in whole gaps: a head top at 200, a stem tip at 130 and a gap of 20 give
            // 3.5, rounded to 4. The Info fields hold the tip's distance inward from the head's
            // edge plus reach, so a stem up to reach outside the edge does not go negative in the
            // unsigned field.
            const int16_t length = int16_t(std::lround((n->top - end.r) / gap));
            if (en.normalside) {
              n->stemUpRight = length;
              n->stemUpRightInfo = uint16_t(n->right + reach - end.c);
            } else {
              n->stemUpLeft = length;
              n->stemUpLeftInfo = uint16_t(end.c + reach - n->left);
            }
          } else {
            const int16_t length = int16_t(std::lround((end.r - n->bottom) / gap));
            if (en.normalside) {
              n->stemDownLeft = length;
              n->stemDownLeftInfo = uint16_t(end.c + reach - n->left);
            } else {
              n->stemDownRight = length;
              n->stemDownRightInfo = uint16_t(n->right + reach - end.c);
            }
          }
        }
        // 4. A solid head's value from its flags or beams.
        if (en.shape == mshape_Solid) {
          // Flags take precedence over beams, and of the two beam counts the larger decides, the
          // left one on a tie. One beam to the left and two to the right give value 5 - 2 = 3 with
          // both beamed and flagOrRightBeam set. Results below 3 are raised to 3, so three flags
          // also end at 3.
          if (chord.nflags > 0) {
            n->value = std::max(0, 5 - chord.nflags);
            n->flagOrRightBeam = 1;
          } else if (chord.beam.nofleft >= chord.beam.nofright && chord.beam.nofleft > 0) {
            n->value = 5 - chord.beam.nofleft;
            n->beamed = 1;
          } else if (chord.beam.nofright > 0) {
            n->value = 5 - chord.beam.nofright;
            n->beamed = 1;
            n->flagOrRightBeam = 1;
          }
          if (n->value <= 2) n->value = 3;
        }
        // 5. Its accidental. A double sharp or flat, or a natural before a sharp or flat, is
        // kept as what it is: dropped, its note would sound a semitone or a tone off the
        // engine's reading.
        if (g_UseVendrelAccidentals) {
          const int type = en.accid == maccid_Sharp          ? kMarkSharp
                         : en.accid == maccid_Flat           ? kMarkFlat
                         : en.accid == maccid_Natural        ? kMarkNatural
                         : en.accid == maccid_DoubleSharp    ? kMarkDoubleSharp
                         : en.accid == maccid_DoubleFlat     ? kMarkDoubleFlat
                         : en.accid == maccid_NaturalSharp   ? kMarkNaturalSharp
                         : en.accid == maccid_NaturalFlat    ? kMarkNaturalFlat
                                                             : 0;
          if (type != 0) addVendrelAppenditureToNotes(type, notes, index, &chord, j);
        }
        // The chord's articulations, on its first note taken: the engine reads them, and dropped
        // here they would reach neither the score nor its playback.
        if (!marked) {
          // Set by the first head that passes the filters, so the chord's marks are attached once
          // and not repeated on its other heads.
          marked = true;
          for (int e = 0; e < chord.nofexpressions && e < mscrptio_maxexpressions; ++e)
            addEngineExpression(notes[index], chord.expressions[e]);
        }
        // 6. An invisible copy on the other stave of a cross-staff note, once per chord.
        const int other = staveIndex + en.staveoffset;
        // The copy is made last so that it carries the value, stem and marks set above. Its stave
        // must exist and belong to the same system. special = 4 is what
        // activateCrossStaffInvisibleRests later looks for.
        if (en.staveoffset != 0 && nNotes <= kNoteFull && !copied && other >= 0 && other < nStaves &&
            staves[other].system == system) {
          note* copy = newNote(notes, &nNotes);
          if (copy != nullptr) {
            *copy = notes[index];
            copy->staveInGroup = int16_t(staveInGroup + en.staveoffset);
            copy->staveOffset = 0;
            copy->special = 4;
            copied = true;
          }
        }
      }
    }
  }
  return true;
}

bool addVendrelAppenditureToNotes(int type, note* notes, int i, const MScriptChord* chord,
                                  int chordNote) {
  note& n = notes[i];
  if (chord == nullptr || n.nAppend < 0 || n.nAppend >= kMaxAppenditures) return false;
  geombox box{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
  int cost = 0;
  if (type >= kMarkNatural && type <= kMarkNaturalFlat) {
    if (chordNote < 0 || chordNote >= mscrptio_maxnotesinchord) return false;
    const MScriptNote& en = chord->notes[chordNote];
    if (en.accidmoi.type < 0) return false;
    // Some accidentals are made of two symbols; the box and the cost are then taken over both
    // together.
    if (en.accidmoi2.type >= 0) {
      const MusicObjectIndex both[2] = {en.accidmoi, en.accidmoi2};
      box = mscript_getbboxfrommultiplemois(both, 2);
      cost = mscript_getcostfrommultiplemois(both, 2);
    } else {
      box = mscript_getbboxfrommoi(en.accidmoi.type, en.accidmoi.index);
      cost = mscript_getcostfrommoi(en.accidmoi.type, en.accidmoi.index);
    }
  } else if (type >= 144 && type <= 159) {
    // The note's current number of marks selects the expression: with none attached the first is
    // read, with two the third. False is returned once the chord has no expression at that place.
    if (n.nAppend >= chord->nofexpressions || n.nAppend >= mscrptio_maxexpressions) return false;
    const MusicObjectIndex& moi = chord->expressions[n.nAppend];
    if (moi.type < 0) return false;
    box = mscript_getbboxfrommoi(moi.type, moi.index);
    cost = mscript_getcostfrommoi(moi.type, moi.index);
  } else {
    return false;
  }
  return addEngineMark(n, type, box, cost);
}

// Replaces each head with special = 4 by a rest symbol of the same value, type 64 + value, at the
// same columns. When the symbol array is full or the value is above 8, the head is removed without
// a rest.
void activateCrossStaffInvisibleRests(const stave* staves, int32_t nStaves, int first,
                                      note* notes, int32_t& nNotes, symbol* symbols,
                                      int32_t& nSymbols) {
  for (int i = 0; i < nNotes; ++i) {
    const note n = notes[i];
    if (n.special != 4) continue;
    if (nSymbols <= kSymbolLimit - 1 && n.value <= 8) {
      symbol& y = symbols[nSymbols];
      std::memset(static_cast<void*>(&y), 0, sizeof y);
      y.type = int16_t(64 + n.value);
      y.gap = n.gap;
      y.certainty = n.certainty;
      y.dodgy = n.dodgy;
      y.left = n.left;
      y.right = n.right;
      y.staveInGroup = n.staveInGroup;
      y.value = n.dots;
      y.baseBonus = n.trust;
      y.staveTop = n.top;
      y.voice = n.displacement;
      y.sameTime = 1;
      // The rest spans the stave positions of the lines the head reaches, virtual lines one gap
      // apart continuing the stave above and below.
      const int at = getStavefromGroup(staves, nStaves, first, n.staveInGroup);
      const int lines = at >= 0 ? staves[at].lines : 5;
      const int e = lines == 1 ? 4 : lines == 2 ? 2 : 0;
      int top = e, bottom = 15;
      if (at >= 0) {
        const stave* st = staves;
        const double gap = calcStaveGapDbl(st, nStaves, at, &readScan);
        auto lineY = [&](int j) {
          const int last = std::max(lines - 1, 0);
          if (j < 0) return staves[at].top + GetStaveYL(st, at, 0, n.left, &readScan) + int(j * gap);
          if (j > last)
            return staves[at].top + GetStaveYL(st, at, last, n.left, &readScan) + int((j - last) * gap);
          return staves[at].top + GetStaveYL(st, at, j, n.left, &readScan);
        };
        for (int j = -1; j <= 6; ++j)
          if (lineY(j) <= n.top + 2) top = e + 2 * j + 4;
        for (int j = 5; j >= -2; --j)
          if (lineY(j) >= n.bottom - 2) bottom = e + 2 * j + 4;
      }
      y.top = int16_t(std::clamp(top, 0, 15));
      y.bottom = int16_t(std::clamp(bottom, 0, 15));
      ++nSymbols;
    }
    removeNote(notes, &nNotes, i);
    // The next head has moved into place i, so the index steps back to visit it.
    --i;
  }
  // The rests were appended at the end, out of order, so the symbols are sorted once after the
  // loop.
  sortSymbols2(symbols, &nSymbols);
}

// Looks for the leftmost sure small head of the engine that x has not yet passed, and moves x to
// SlightShift before it. x does not move back: with SlightShift 3 and x = 100, a head at 98 still
// counts, x stays at 100 and the result is true.
bool moveXToNextVendrelSmallhead(const note* notes, int32_t count, int from, int to, int& x) {
  int best = INT_MAX;
  for (int i = std::max(from, 0); i < to && i < count; ++i) {
    const note& n = notes[i];
    if (!n.small || n.dodgy > 5 || n.trust <= 99) continue;
    if (n.left + SlightShift > x) best = std::min(best, n.left - SlightShift);
  }
  if (best == INT_MAX) return false;
  x = std::max(x, best);
  return true;
}

// Cuts a run of heads at its widest vertical jump and deletes those after it. ys and indices must
// both hold n + 1 entries. Heights 10, 30, 50, 110, 130 with n = 4 jump most between the third and
// fourth, so the last two go; on a tie the first jump counts.
void setLedgerLimit(note* notes, int32_t& count, const int* ys, int* indices, int n) {
  if (n <= 0) return;
  int widest = -1, at = 0;
  for (int i = 0; i < n; ++i) {
    const int d = std::abs(ys[i] - ys[i + 1]);
    if (d > widest) {
      widest = d;
      at = i;
    }
  }
  for (int i = at + 1; i <= n; ++i) {
    const int gone = indices[i];
    // A negative index marks an entry without a note. After a deletion, the later indices above
    // the deleted one drop by one to follow their moved records.
    if (gone < 0) continue;
    removeNote(notes, &count, gone);
    for (int j = i + 1; j <= n; ++j)
      if (indices[j] > gone) --indices[j];
  }
}
