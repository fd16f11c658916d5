/*
 * Corrects the rhythm of a bar by trying triplets and keeping the table whose voices fit the bar
 * length best. correctRhythm unpacks the bar's bytes into rows of cells, searchBar joins beams,
 * sets voices and times them, and the recursive makenewRhythm places the triplets canFitTuplet
 * allows and rates each table. The best table, its timing and its cost live in globals that hold a
 * single search, so two searches must not overlap. The second makenewRhythm hands out just the
 * timing, and the tests at the end judge single notes of a table.
 */
#include "assembly/RhythmCorrection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "assembly/VoiceSearch.h"
#include "document/Tuplets.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

// Length of the bar being searched, in the ticks of the cells, or -1 when the time signature is
// unknown. searchBar sets it and every level of the search reads it.
int32_t Gbarbeats = -1;
// Best table so far. It is allocated by the entry points and null outside a search; a null here
// makes searchBar skip the search.
EasyRow* Gbestnri = nullptr;
int* Gbestnnri = nullptr;
int Gbesttotnri = 0;
int32_t Gbestvoice[4] = {};
int Gbestscore = 0;
int Gbestnsinglevoicenotes = 0;
// Calls of the recursive search for the current bar. searchBar resets it, and kRhythmCallBudget
// bounds the work on bars with many possible triplets.
int nMNRCalls = 0;

namespace {

bool isNote(const noterestid& c) { return cellHas(c, kCellIsNote); }
bool inBeam(const noterestid& c) { return cellHas(c, kCellBeamed) || cellHas(c, kCellBeamJoined); }

// The added cost of a triplet in a solution: its score without the weak mark.
int tripletCost(int score) { return score < 0 ? score : (score & ~kWeakTriplet); }

bool allocateBest() {
  Gbestnri = new (std::nothrow) EasyRow[kRhythmRows];
  Gbestnnri = new (std::nothrow) int[kRhythmRows];
  // Both buffers or neither: after a failure both are null, so later code needs to test Gbestnri
  // alone.
  if (Gbestnri && Gbestnnri) return true;
  delete[] Gbestnri;
  delete[] Gbestnnri;
  Gbestnri = nullptr;
  Gbestnnri = nullptr;
  return false;
}

void freeBest() {
  delete[] Gbestnri;
  delete[] Gbestnnri;
  Gbestnri = nullptr;
  Gbestnnri = nullptr;
}

// Steps shared by the correction and the measuring driver: beams, voices, timing and the search.
// Returns the bar length (-1 unknown); the best solution is in the G* globals.
int32_t searchBar(EasyRow* table, int* counts, int& rows, int top, int code, int channel,
                  bool searchWithoutLength) {
  // The search reads the signature from these globals, canFitTuplet to recognise compound time, so
  // they must be set before the first triplet is tried.
  Gtsigtop = top;
  Gtsigbot = code;
  attachBeams(table, counts, rows);
  setVoicesMeat(table, counts, rows, top, code, channel);
  int32_t timing[4];
  int busiest = 0;
  barTiming(table, counts, rows, timing, busiest);
  int32_t barLength = -1;
  if (top != -1 && code != -1) {
    // Each step of code doubles the beat: top 3 with code 5 gives 3 * 32 * 8 = 768 ticks.
    barLength = (int32_t(top) << code) << 3;
    equaliseMissingRests(timing, barLength);
  }
  Gbarbeats = barLength;
  // The bar as it stands, at cost 0, is the first best, so a solution with triplets has to beat
  // it. This also leaves valid timing in the globals when the search is skipped.
  std::copy(timing, timing + 4, Gbestvoice);
  Gbestscore = 0;
  Gbestnsinglevoicenotes = busiest;
  if ((barLength != -1 || searchWithoutLength) && Gbestnri) {
    copyEasyRows(Gbestnri, Gbestnnri, table, counts, rows);
    Gbesttotnri = rows;
    nMNRCalls = 0;
    makenewRhythm(table, counts, rows, 0, 0, 0, 0, 0, channel, false);
  }
  return barLength;
}

}  // namespace

void addEasyTuplet(noterestid& cell, int count, int unit, int32_t total, int endRow, bool bracket) {
  cell.groupByteA = uint8_t(count);
  // The unit is stored less one in a byte; validateTuplets adds the one back when it compares.
  // endRow is the last row inside the tuplet, not the row after it.
  cell.groupByteB = uint8_t(unit - 1);
  cell.groupValue = total;
  cell.groupEnd = uint32_t(endRow);
  const int16_t none[4] = {0, 0, 0, 0};
  setCellTupletBox(cell, none);
  cell.groupFlag = bracket ? (cell.groupFlag | 0x10000u) : (cell.groupFlag & ~0x10000u);
}

bool tupletExistsAt(const EasyRow* table, const int* counts, int rows, int row, int cell) {
  if (row < 0 || row >= rows || cell < 0 || cell >= counts[row]) return false;
  const int voice = table[row][cell].voice;
  if (voice == kDroppedVoice) return false;
  // A tuplet starting at row 2 with groupEnd 4 covers rows 3 and 4 of its voice, and row 5 is
  // free. The cell asked about is skipped, so a tuplet does not count as covering its own start.
  for (int r = 0; r <= row; ++r)
    for (int k = 0; k < counts[r]; ++k) {
      if (r == row && k == cell) continue;
      const noterestid& c = table[r][k];
      if (c.voice == voice && cellTupletCount(c) > 0 && c.groupEnd >= uint32_t(row)) return true;
    }
  return false;
}

// Joins beam starts in pairs. The flag is set in place while the rows are walked, so of four
// beamed, compatible notes A, B, C and D in a row, A joins B, B is then skipped as already joined,
// and C joins D. The next note is the first one in any voice, and a mismatch there ends the
// attempt.
void attachBeams(EasyRow* table, const int* counts, int rows) {
  const int maxV = calcMaxVoices(table, counts, rows, true);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& s = table[r][k];
      if (s.voice == kDroppedVoice || !isNote(s) || !cellHas(s, kCellBeamed) || cellHas(s, kCellBeamJoined))
        continue;
      noterestid* next = nullptr;
      for (int rr = r + 1; rr < rows && !next; ++rr)
        for (int kk = 0; kk < counts[rr] && !next; ++kk)
          if (table[rr][kk].voice != kDroppedVoice && isNote(table[rr][kk])) next = &table[rr][kk];
      if (next && cellHas(*next, kCellBeamed) && !cellHas(*next, kCellBeamJoined) &&
          compatibleStems(*next, s, maxV))
        next->flags |= kCellBeamJoined;
    }
}

bool canFitTuplet(EasyRow* table, const int* counts, int rows, int r, int c, int& score, int& count,
                  int& unit, int32_t& total, int& endRow, bool checkExisting) {
  // Decides whether a triplet can start at this cell and fills in its cost, unit, total and last
  // row; the outputs are meaningful only when the result is true. Dotted, small and dropped cells
  // cannot start one, nor can a note inside a beam.
  if (r < 0 || r >= rows || c < 0 || c >= counts[r]) return false;
  const noterestid& f = table[r][c];
  const int fv = f.duration;
  if (f.dots || f.voice == kDroppedVoice || cellHas(f, kCellSmallNote) ||
      (cellHas(f, kCellBeamJoined) && !cellHas(f, kCellBeamed)) || fv > (isNote(f) ? 6 : 5))
    return false;
  const int maxV = calcMaxVoices(table, counts, rows, true);
  if (r > 0) {
    for (int k = 0; k < counts[r - 1]; ++k) {
      const noterestid& p = table[r - 1][k];
      if (p.voice != f.voice) continue;
      // A joined note of the same value as its predecessor continues that run, so a triplet
      // starting here would begin in the middle of it.
      if (isNote(f) && cellHas(f, kCellBeamJoined) && fv <= 4) {
        if ((!inBeam(p) || p.duration > 4 || compatibleStems(p, f, maxV)) && p.duration == fv &&
            !cellHas(p, kCellSmallNote))
          return false;
      } else if (!isNote(f)) {
        if (isNote(p) && !cellHas(p, kCellBeamJoined) && p.duration <= 4) return false;
      }
    }
  }
  // validateTuplets passes checkExisting as false: it tests triplets already in the table, and its
  // calls must not touch the fingering flags.
  if (checkExisting && tupletExistsAt(table, counts, rows, r, c)) return false;
  const int top = Gtsigtop;
  // Numerators such as 6, 9 and 12 are compound and accept no triplet, since their beat already
  // divides into three; 3 is not compound, nor is an unknown -1.
  const bool compound = top > 5 && top % 3 == 0;

  struct Record {
    int count;
    uint8_t bytes[5];
    noterestid* cell;
  };
  Record records[32];
  int nRecords = 0;
  int notes = 0, rests = 0;
  bool unbeamed = false;
  bool accepted = false;
  // The first pass tolerates values one step away from the start's, the second takes equal values
  // only. The second is needed where a neighbouring value was drawn into the run and spoiled the
  // count.
  for (int pass = 0; pass < 2 && !accepted; ++pass) {
    const bool strict = pass == 1;
    count = 1;
    endRow = r;
    const noterestid* last = &f;
    bool sawRest = !isNote(f);
    unbeamed = !isNote(f) || !inBeam(f);
    notes = rests = 0;
    bool halfPending = false, pairDone = false, doubleSeen = false;
    nRecords = 0;
    for (int l = r + 1; l < rows; ++l) {
      int taken = -1;
      for (int k = 0; k < counts[l] && taken < 0; ++k) {
        const noterestid& x = table[l][k];
        if (x.voice != f.voice) continue;
        if (isNote(x) && isNote(*last)) {
          if (inBeam(x) && x.duration <= 4 && !compatibleStems(x, *last, maxV)) continue;
          // A note that does not join the beam of the last one belongs to the next group, so six
          // notes beamed three and three give a run of three.
          if (!cellHas(x, kCellBeamJoined) && inBeam(*last)) continue;
        }
        if (!isNote(x)) {
          // Rests may form just one stretch of the group: rest, note, rest does not go on past the
          // note.
          if (x.duration > 5 || (sawRest && isNote(*last))) continue;
        } else if (x.duration > 6) {
          continue;
        }
        if (x.dots) continue;
        // For a start value of 4 the loose pass takes 3, 4 or 5, but after a single 3 just another
        // 3, which completes the pair.
        const bool valueOk = strict ? x.duration == fv
                             : halfPending ? x.duration == fv - 1
                                           : std::abs(x.duration - fv) <= 1;
        if (!valueOk) continue;
        if (isNote(x) && (cellHas(x, kCellArrhythmic) || cellHas(x, kCellSmallNote))) continue;
        taken = k;
      }
      // A row without a suitable cell of this voice ends the run, so the members stand in
      // consecutive rows.
      if (taken < 0) break;
      noterestid& x = table[l][taken];
      if (checkExisting && tupletExistsAt(table, counts, rows, l, taken)) return false;
      if (isNote(x)) {
        ++notes;
        if (inBeam(x)) unbeamed = false;
      } else {
        ++rests;
        sawRest = true;
      }
      // The count is in units of the start value: two cells one step shorter make one unit, a cell
      // one step longer makes two.
      if (x.duration == fv - 1) {
        if (!halfPending) {
          halfPending = true;
        } else {
          ++count;
          halfPending = false;
          pairDone = true;
        }
      } else if (x.duration == fv + 1) {
        count += 2;
        doubleSeen = true;
      } else {
        ++count;
      }
      if (cellFingeringPending(x) && nRecords < 32) {
        records[nRecords].count = count;
        std::memcpy(records[nRecords].bytes, x.textMarks, 5);
        records[nRecords].cell = &x;
        ++nRecords;
      }
      last = &x;
      endRow = l;
      // Long or unbeamed values have no beam to mark the group's end, so the run is cut at three.
      // A beamed run goes on to its natural end, which is why four beamed equal notes count 4 and
      // are no triplet.
      if ((fv > 4 || unbeamed) && count == 3) break;
    }
    if (compound) continue;
    if (count == 3) {
      if (!strict && (pairDone || doubleSeen)) continue;
      accepted = true;
    }
  }
  if (!accepted) return false;
  // The counters leave out the starting cell, so a start followed by rests alone is refused.
  if (notes == 0) return false;
  if ((fv > 4 || unbeamed) && (count > 3 || fv > 5)) return false;
  if (rests > 0 && notes * 100 / rests <= 39) return false;

  score = std::max(1, count / 2);
  // A digit printed at the group is evidence for the triplet and lowers its cost from 1. With a
  // count of 3, a matching digit on the second unit (3 / 2 + 1 = 2) gives -1, elsewhere it gives
  // 0. A digit used this way loses its keep flag as a fingering.
  for (int i = 0; i < nRecords; ++i) {
    const Record& rec = records[i];
    for (int b = 0; b < 5; ++b) {
      const int lo = rec.bytes[b] & 0x0F, hi = rec.bytes[b] >> 4;
      if (!(lo == count || hi == count || hi == 5 || (count == 3 && lo == 5))) continue;
      bool set = false;
      if (rec.count == count / 2 + 1 || (count % 2 == 0 && rec.count == count / 2)) {
        score = -1;
        set = true;
      } else if (count > 4 && rec.count != count / 2) {
      } else if (score > 0) {
        score = 0;
        set = true;
      }
      if (set && checkExisting) setCellFingeringKeep(*rec.cell, false);
    }
  }
  unit = f.ticks / 8;
  total = TupletDuration(count, unit * count);
  // The weak mark makes validateTuplets ask for a minimum number of tuplets in the bar before it
  // keeps this one.
  if ((fv > 4 || unbeamed) && score >= 0) score |= kWeakTriplet;
  return true;
}

// Fits each placed tuplet again and removes it, by zeroing its count, when it no longer fits or
// its count, unit or total differ. Needed because a new triplet or new voices can change what the
// earlier ones rest on. The number n is taken before any removal, so the outcome of the weak test
// does not depend on the order of the cells.
void validateTuplets(EasyRow* table, const int* counts, int rows, int minCount) {
  int n = 0;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k)
      if (table[r][k].voice != kDroppedVoice && cellTupletCount(table[r][k]) > 0) ++n;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k) {
      noterestid& c = table[r][k];
      if (c.voice == kDroppedVoice || cellTupletCount(c) == 0) continue;
      int score = 0, count = 0, unit = 0, endRow = 0;
      int32_t total = 0;
      const bool fits = canFitTuplet(table, counts, rows, r, k, score, count, unit, total, endRow, false);
      const bool weak = (score & kWeakTriplet) != 0;
      if (!fits || (weak && n < minCount) || count != cellTupletCount(c) || unit != c.groupByteB + 1 ||
          total != c.groupValue)
        c.groupByteA = 0;
    }
}

bool makenewRhythm(const EasyRow* table, const int* counts, int rows, int score, int, int fromRow,
                   int fromCell, int depth, int channel, bool flag) {
  // The budget is tested on entry only: once it is spent, deeper calls return at once, but the
  // levels already open still rate their own tables.
  if (++nMNRCalls > kRhythmCallBudget) return false;
  int starts = 0;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k)
      if (table[r][k].voice != kDroppedVoice && cellTupletCount(table[r][k]) > 0) ++starts;
  // Stops branches whose triplets keep being removed by validation: at depth 5 with 2 tuplets left
  // the limit is 4. Eight is the deepest level in any case.
  if (depth > std::min(8, starts + 2)) return false;

  // This level's copy, on the heap (rows in use only are copied).
  std::unique_ptr<EasyRow[]> copy(new (std::nothrow) EasyRow[kRhythmRows]);
  std::unique_ptr<int[]> copyCounts(new (std::nothrow) int[kRhythmRows]);
  if (!copy || !copyCounts) return false;
  copyEasyRows(copy.get(), copyCounts.get(), table, counts, rows);
  int copyRows = rows;

  // Starts behind the triplet placed by the level above, so a set of triplets is built in one
  // order instead of in every permutation.
  for (int r = fromRow; r < rows; ++r)
    for (int k = (r == fromRow ? fromCell : 0); k < counts[r]; ++k) {
      if (copy[r][k].voice == kDroppedVoice) continue;
      int s = 0, count = 0, unit = 0, endRow = 0;
      int32_t total = 0;
      if (!canFitTuplet(copy.get(), copyCounts.get(), rows, r, k, s, count, unit, total, endRow, true))
        continue;
      addEasyTuplet(copy[r][k], count, unit, total, endRow, readSession.BracketTuplets != 0);
      validateTuplets(copy.get(), copyCounts.get(), rows, depth + 1);
      makenewRhythm(copy.get(), copyCounts.get(), rows, score + tripletCost(s), 0, r, k + 1, depth + 1,
                    channel, flag);
      // Undoes the triplet and whatever validation removed, so the next cell is tried on this
      // level's own table. After the loop the copy again equals the table passed in, which is what
      // gets rated below.
      copyEasyRows(copy.get(), copyCounts.get(), table, counts, rows);
    }

  bool smallTimed = false;
  for (int r = 0; r < copyRows && !smallTimed; ++r)
    for (int k = 0; k < copyCounts[r]; ++k) {
      const noterestid& c = copy[r][k];
      if (c.voice != kDroppedVoice && cellHas(c, kCellSmallNote) && !cellHas(c, kCellArrhythmic)) smallTimed = true;
    }
  // Small notes that take time can shift the voices, so voices are set anew, and the tuplets have
  // to be checked against them.
  if (smallTimed) {
    setVoicesMeat(copy.get(), copyCounts.get(), copyRows, Gtsigtop, Gtsigbot, channel);
    validateTuplets(copy.get(), copyCounts.get(), copyRows, depth + 1);
  }
  int32_t timing[4];
  int busiest = 0;
  barTiming(copy.get(), copyCounts.get(), copyRows, timing, busiest);
  if (!timing[0] && !timing[1] && !timing[2] && !timing[3]) return true;
  for (int r = 0; r < copyRows; ++r) {
    bool small = false, plain = false;
    for (int k = 0; k < copyCounts[r]; ++k) {
      const noterestid& c = copy[r][k];
      if (c.voice == kDroppedVoice) continue;
      if (cellHas(c, kCellSmallNote)) small = small || !cellHas(c, kCellArrhythmic);
      else plain = true;
    }
    if (small && plain) ++busiest;
  }
  int32_t d, dBest;
  // With a known length the voices are measured against the bar, otherwise against each other. The
  // best so far is measured the same way, so the two numbers compare.
  if (Gbarbeats != -1) {
    equaliseMissingRests(timing, Gbarbeats);
    d = maxVoiceTimingDifference(timing, Gbarbeats);
    dBest = maxVoiceTimingDifference(Gbestvoice, Gbarbeats);
  } else {
    d = differenceInVoiceTiming(timing, -1);
    dBest = differenceInVoiceTiming(Gbestvoice, -1);
  }
  bool better;
  // At equal distance a different busiest count decides alone and the cost is ignored. Otherwise
  // distance plus twice the cost is compared: distance 0 with one triplet of cost 1 gives 2 and
  // beats an untouched bar that is 64 off. Equal sums fall back on the busiest count, then on the
  // larger total of the voices.
  if (d == dBest && busiest != Gbestnsinglevoicenotes) {
    better = busiest > Gbestnsinglevoicenotes;
  } else {
    const int64_t mine = int64_t(d) + 2 * int64_t(score), best = int64_t(dBest) + 2 * int64_t(Gbestscore);
    better = mine < best ||
             (mine == best && (busiest > Gbestnsinglevoicenotes ||
                               (busiest == Gbestnsinglevoicenotes && sumOfVoiceTiming(timing) > sumOfVoiceTiming(Gbestvoice))));
  }
  if (better && Gbestnri) {
    copyEasyRows(Gbestnri, Gbestnnri, copy.get(), copyCounts.get(), copyRows);
    Gbesttotnri = copyRows;
    std::copy(timing, timing + 4, Gbestvoice);
    Gbestscore = score;
    Gbestnsinglevoicenotes = busiest;
  }
  return true;
}

// Measures without adopting: the caller gets the best timing and busiest count, while its table
// receives the beams and voices but not the triplets. It searches even when the signature is
// unknown.
bool makenewRhythm(EasyRow* table, int* counts, int& rows, int top, int code, int32_t timing[4],
                   int& busiest, int channel, bool) {
  const bool buffers = allocateVoiceSearch();
  const bool best = allocateBest();
  searchBar(table, counts, rows, top, code, channel, true);
  std::copy(Gbestvoice, Gbestvoice + 4, timing);
  busiest = Gbestnsinglevoicenotes;
  if (best) freeBest();
  if (buffers) freeVoiceSearch();
  return true;
}

int32_t correctRhythm(uint8_t* bytes, int32_t from, int32_t to, int32_t room, int firstObject,
                      int top, int code, int channel) {
  // Bad input and a failed allocation return the old end, leaving the bar unchanged.
  if (!bytes || from < 0 || to <= from) return to;
  EasyTable table;
  if (!table.allocate()) return to;
  const bool buffers = allocateVoiceSearch();
  const bool best = allocateBest();
  makeEasyMusic(bytes, from, to, firstObject, table.cells, table.counts, table.rows);
  const int32_t barLength = searchBar(table.cells, table.counts, table.rows, top, code, channel, false);
  // The solution replaces the table only if its voices are accepted for a known bar length; a
  // merely better but still unequal one is discarded.
  if (barLength != -1 && Gbestnri && equalVoiceTiming(Gbestvoice, barLength) != -1) {
    copyEasyRows(table.cells, table.counts, Gbestnri, Gbestnnri, Gbesttotnri);
    table.rows = Gbesttotnri;
  }
  // Written back even without a solution, since searchBar may have changed beams and voices. The
  // bar's end can move, so the caller must go on from the returned offset.
  const int32_t end = setEasyMusic(bytes, from, to, room, table.cells, table.counts, table.rows,
                                   firstObject, nullptr, true);
  if (best) freeBest();
  if (buffers) freeVoiceSearch();
  return end;
}

// ---- tests kept with the search ----

namespace {

bool validCell(const int* counts, int rows, int row, int cell) {
  return row >= 0 && row < rows && cell >= 0 && cell < counts[row];
}

}  // namespace

bool oddBeam(const EasyRow* table, const int* counts, int rows, int row, int cell, int& value, int& kind) {
  if (!validCell(counts, rows, row, cell)) return false;
  const noterestid& n = table[row][cell];
  if (!isNote(n) || n.duration > 4) return false;
  const int maxV = calcMaxVoices(table, counts, rows, true);
  kind = inBeam(n) ? 2 : 4;
  // The note's beam: back while the notes are joined, forward over the notes that join it.
  int freq[16] = {};
  int neighbours = 0;
  auto noteOfVoice = [&](int r) -> const noterestid* {
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& c = table[r][k];
      if (isNote(c) && c.voice == n.voice && compatibleStems(c, n, maxV)) return &c;
    }
    return nullptr;
  };
  const noterestid* cur = &n;
  for (int r = row - 1; r >= 0 && cellHas(*cur, kCellBeamJoined); --r) {
    const noterestid* p = noteOfVoice(r);
    if (!p || !inBeam(*p)) break;
    ++freq[p->duration & 15];
    ++neighbours;
    cur = p;
  }
  for (int r = row + 1; r < rows; ++r) {
    const noterestid* p = noteOfVoice(r);
    if (!p || !cellHas(*p, kCellBeamJoined)) break;
    ++freq[p->duration & 15];
    ++neighbours;
  }
  // A note without beam neighbours gets value 5, whatever its own value.
  if (neighbours == 0) {
    value = 5;
    return true;
  }
  // The note counts itself, and another value within three steps must be at least as frequent. A 4
  // beamed with two 3s has own 1 against 2, so it is odd and value becomes 3. The value proposed
  // is the nearest one present, the lower on a tie.
  const int own = freq[n.duration & 15] + 1;
  int mostFrequent = -1;
  for (int v = 0; v < 16; ++v)
    if (v != n.duration && std::abs(v - n.duration) <= 3 && freq[v] > 0 &&
        (mostFrequent < 0 || freq[v] > freq[mostFrequent]))
      mostFrequent = v;
  if (mostFrequent < 0 || freq[mostFrequent] < own) return false;
  int below = -1, above = -1;
  for (int d = 1; d <= 3; ++d) {
    if (below < 0 && n.duration - d >= 0 && freq[n.duration - d] > 0) below = n.duration - d;
    if (above < 0 && n.duration + d <= 5 && freq[n.duration + d] > 0) above = n.duration + d;
  }
  value = below;
  if (above >= 0 && (below < 0 || above - n.duration < n.duration - below)) value = above;
  return value >= 0;
}

// True when no other stemmed note in the bar has this stem direction. kind is 4 by default, 2 when
// the row holds a note of the opposite direction, and -1 when in that case a note in this row or a
// neighbouring one lies on the stem's side. Bars of three rows or fewer are not judged.
bool solitaryNote(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind) {
  if (!validCell(counts, rows, row, cell) || rows <= 3) return false;
  const noterestid& n = table[row][cell];
  if (!isNote(n) || !cellHas(n, kCellStemmed) || n.highest - n.lowest > 1) return false;
  const bool down = cellHas(n, kCellStemDown);
  kind = 4;
  for (int k = 0; k < counts[row]; ++k) {
    const noterestid& o = table[row][k];
    if (k == cell || !isNote(o)) continue;
    if (o.duration != n.duration) return false;
    if (cellHas(o, kCellStemDown) != down) kind = 2;
  }
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& o = table[r][k];
      if ((r == row && k == cell) || !isNote(o) || !cellHas(o, kCellStemmed)) continue;
      if (cellHas(o, kCellStemDown) == down) return false;
    }
  if (kind == 2)
    for (int r = std::max(0, row - 1); r <= std::min(rows - 1, row + 1); ++r)
      for (int k = 0; k < counts[r]; ++k) {
        const noterestid& o = table[r][k];
        if ((r == row && k == cell) || !isNote(o)) continue;
        // Lines count upward: a stem up reaches above the note, a stem down below it.
        if ((!down && o.lowest > n.highest) || (down && o.highest < n.lowest)) kind = -1;
      }
  return true;
}

bool dotandaThirdA(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind) {
  if (!allowedTsig() || !validCell(counts, rows, row, cell) || row + 1 >= rows) return false;
  const noterestid& n = table[row][cell];
  if (!isNote(n) || n.dots || inBeam(n)) return false;
  const int maxV = calcMaxVoices(table, counts, rows, true);
  for (int k = 0; k < counts[row + 1]; ++k) {
    const noterestid& o = table[row + 1][k];
    if (!isNote(o) || o.dots || !compatibleStems(o, n, maxV)) continue;
    // Finds a plain note followed by one of at most half its length, with one tick allowed for
    // rounding: after 256 ticks, 128 or 129 gives kind 2 and 64 gives kind 3.
    if (o.ticks <= n.ticks / 2 + 1) {
      kind = (o.ticks == n.ticks / 2 || o.ticks == n.ticks / 2 + 1) ? 2 : 3;
      return true;
    }
  }
  return false;
}

bool dotandaThirdB(const EasyRow* table, const int* counts, int rows, int row, int cell, int& kind,
                   int& value) {
  if (!validCell(counts, rows, row, cell)) return false;
  const noterestid& n = table[row][cell];
  if (!isNote(n) || n.dots) return false;
  const int maxV = calcMaxVoices(table, counts, rows, true);
  if (allowedTsig() && n.duration > 0 && row > 0)
    for (int k = 0; k < counts[row - 1]; ++k) {
      const noterestid& p = table[row - 1][k];
      if (!isNote(p) || !p.dots || !compatibleStems(p, n, maxV)) continue;
      // Two thirds of a dotted note's ticks is its length without the dot: 384 gives 256. A
      // following note of 512 ticks is longer than that and at most about double, so the next
      // shorter value is proposed; one of 256 does not qualify.
      const int32_t twoThirds = p.ticks * 2 / 3;
      if (twoThirds >= n.ticks / 2 - 1 && twoThirds <= n.ticks - 1) {
        kind = (n.ticks == p.ticks / 2 || n.ticks == p.ticks / 2 + 1) ? 2 : 3;
        value = n.duration - 1;
        return true;
      }
    }
  // Failing that, a shorter beamed note in the row before, then in the row after, lends its value.
  for (int r : {row - 1, row + 1}) {
    if (r < 0 || r >= rows) continue;
    for (int k = 0; k < counts[r]; ++k) {
      const noterestid& o = table[r][k];
      if (isNote(o) && inBeam(o) && !o.dots && compatibleStems(o, n, maxV) && o.ticks < n.ticks) {
        kind = 3;
        value = o.duration;
        return true;
      }
    }
  }
  return false;
}
