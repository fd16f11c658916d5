/*
 * Splits the cells of a stretch of music into voices so that the voices' timings fit the bar.
 * setVoices turns the bytes into a table of rows, has setVoicesMeat assign the voices and writes
 * the table back. setVoicesMeat guesses each row by itself, then lets recurseVoices move whole
 * segments found by findVoiceSegment between voices 0 and 1, keeping the best-scoring table in the
 * GVbest globals. A lower score is better and 0 is an exact fit. The buffers must be allocated
 * before a search, and since they are global, two searches must not overlap.
 */
#include "assembly/VoiceSearch.h"

#include <algorithm>
#include <new>

#include "records/ScoreDocument.h"
#include "platform/Choices.h"
#include "records/ReadingSession.h"

// setVoicesMeat sets both before the search, and recurseVoices reads them here instead of passing
// them down each level. A top of -1 makes scoreOf use a bar length of -1.
int GVtsigtop = -1;
int GVtsigbot = -1;
EasyRow* GVbestnri = nullptr;
int* GVbestnnri = nullptr;
int GVbesttotnri = 0;
int32_t GVbestscore = 0;
int GVbestsecondscore = 0;
int g_nRecursionCalls = 0;
EasyRow* g_noterestid = nullptr;
int* g_nnri = nullptr;

// Old buffers are freed first, so a repeated call does not leak. It is all or nothing: if one of
// the four allocations fails, the others are released too.
bool allocateVoiceSearch() {
  freeVoiceSearch();
  g_noterestid = new (std::nothrow) EasyRow[size_t(kVoiceSearchLevels) * kRhythmRows];
  g_nnri = new (std::nothrow) int[size_t(kVoiceSearchLevels) * kRhythmRows];
  GVbestnri = new (std::nothrow) EasyRow[kRhythmRows];
  GVbestnnri = new (std::nothrow) int[kRhythmRows];
  if (!g_noterestid || !g_nnri || !GVbestnri || !GVbestnnri) {
    freeVoiceSearch();
    return false;
  }
  return true;
}

// The pointers are cleared as well as freed, so a second call does no harm and recurseVoices
// returns at once when it finds them null.
void freeVoiceSearch() {
  delete[] g_noterestid;
  delete[] g_nnri;
  delete[] GVbestnri;
  delete[] GVbestnnri;
  g_noterestid = nullptr;
  g_nnri = nullptr;
  GVbestnri = nullptr;
  GVbestnnri = nullptr;
}

namespace {

// The cells are packed records: their voices are exchanged by value, never through references.
void SwapVoices(noterestid& a, noterestid& b) {
  const int16_t voice = a.voice;
  a.voice = b.voice;
  b.voice = voice;
}

// The range is checked before the lookup, so a channel outside the table counts as no tab stave.
bool tabStave(int channel) { return channel >= 0 && channel < kChannelSlots && TabStave[channel]; }

bool stemmedNote(const noterestid& c) { return cellHas(c, kCellIsNote) && cellHas(c, kCellStemmed); }
int stemBit(const noterestid& c) { return cellHas(c, kCellStemDown) ? 1 : 0; }

int32_t scoreOf(const EasyRow* table, const int* counts, int rows, int top, int code, int& busiest) {
  int32_t timing[4];
  barTiming(table, counts, rows, timing, busiest);
  // A top of 3 with code 2 gives 3 << 2 = 12, then 12 << 3 = 96. The rests are evened out against
  // this length before the difference is measured.
  const int32_t barLength = top == -1 ? -1 : (int32_t(top) << code) << 3;
  equaliseMissingRests(timing, barLength);
  return differenceInVoiceTiming(timing, barLength);
}

// The rows are copied because the search goes on overwriting its working tables. The second value
// only decides between tables of equal score.
void recordBest(const EasyRow* table, const int* counts, int rows, int32_t score, int second) {
  copyEasyRows(GVbestnri, GVbestnnri, table, counts, rows);
  GVbesttotnri = rows;
  GVbestscore = score;
  GVbestsecondscore = second;
}

}  // namespace

// Uses voices 0 to 3, where 2 and 3 are the second voices of stem directions up and down;
// setVoicesMeat later folds them into 0 and 1. With maxVoices at 1 or less, every cell that is not
// dropped gets voice 0. Later steps correct the first guess, so their order matters.
void firstGuessRow(noterestid* row, int n, int maxVoices) {
  for (int i = 0; i < n; ++i) {
    noterestid& c = row[i];
    if (c.voice == kDroppedVoice) continue;
    if (maxVoices <= 1 || c.duration == 15) {
      c.voice = 0;
    } else if (cellHas(c, kCellArrhythmic)) {
      c.voice = int16_t(cellHas(c, kCellIsNote) ? stemBit(c) : 0);
    } else if (stemmedNote(c)) {
      // The sign of stem outranks the drawn stem direction, which decides only when stem is 0.
      c.voice = int16_t(c.stem > 0 ? 1 : c.stem < 0 ? 0 : stemBit(c));
      for (int j = 0; j < n; ++j) {
        noterestid& o = row[j];
        if (j == i || !stemmedNote(o) || cellHas(o, kCellArrhythmic) || o.voice == kDroppedVoice ||
            stemBit(o) != stemBit(c))
          continue;
        if (c.stem > o.stem) {
          if (o.voice == c.voice) {
            c.voice = int16_t(o.voice + 2);
            break;
          }
        } else if (c.stem < o.stem) {
          if (o.voice == c.voice && o.voice <= 1) o.voice = int16_t(o.voice + 2);
        } else {
          const int midC = (c.lowest + c.highest) / 2, midO = (o.lowest + o.highest) / 2;
          // At equal stem values the cell with the smaller middle takes the second voice: lowest
          // and highest of 2 and 6 give 4, which yields to a cell at 6. On a tie the later cell
          // yields, so exactly one of the two moves.
          if (midO > midC || (midO == midC && i > j)) {
            c.voice = int16_t(c.voice + 2);
            break;
          }
          // If o comes later in the row, its own turn sets its voice afresh, so this move lasts
          // only for cells already handled.
          if (o.voice <= 1) o.voice = int16_t(o.voice + 2);
        }
      }
    } else {
      c.voice = 0;
      // Rests and stemless notes are ranked by position: the voice is the number of cells with a
      // smaller value, plus earlier cells on a tie. A rest also counts each up-stemmed note beside
      // it. The count stops at 3.
      const int y = (c.position[0] + c.position[1]) / 2 + stemBit(c);
      for (int j = 0; j < n; ++j) {
        const noterestid& o = row[j];
        if (j == i || o.voice == kDroppedVoice || cellHas(o, kCellArrhythmic)) continue;
        if (c.voice > 2) break;
        const int oy = (o.position[0] + o.position[1]) / 2 + stemBit(o);
        const bool restBesideUpStem = !cellHas(c, kCellIsNote) && stemmedNote(o) && !stemBit(o);
        if (y > oy || restBesideUpStem || (y == oy && i > j)) c.voice = int16_t(c.voice + 1);
      }
    }
  }
  // A second voice of a stem direction gives way to a rest in the voice that direction calls for.
  for (int i = 0; i < n; ++i) {
    noterestid& c = row[i];
    if (!cellHas(c, kCellIsNote) || (c.voice != 2 && c.voice != 3) || c.duration > 6) continue;
    const int wanted = stemBit(c);
    for (int j = 0; j < n; ++j) {
      noterestid& o = row[j];
      if (!cellHas(o, kCellIsNote) && o.voice == wanted) {
        SwapVoices(c, o);
        break;
      }
    }
  }
  if (maxVoices <= 1) return;
  for (int i = 0; i < n; ++i) {
    noterestid& c = row[i];
    if (cellHas(c, kCellIsNote) || cellHas(c, kCellArrhythmic) || c.voice == kDroppedVoice) continue;
    bool shared = false;
    bool used[4] = {};
    for (int j = 0; j < n; ++j) {
      const noterestid& o = row[j];
      if (o.voice >= 0 && o.voice <= 3) used[o.voice] = true;
      if (j != i && o.voice == c.voice && !cellHas(o, kCellArrhythmic)) shared = true;
    }
    // A rest that shares its voice with another rhythmic cell moves to the lowest voice free in
    // the row; if all four are taken it stays.
    if (!shared) continue;
    for (int v = 0; v < 4; ++v)
      if (!used[v]) {
        c.voice = int16_t(v);
        break;
      }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      noterestid& a = row[i];
      noterestid& b = row[j];
      if (i == j || !stemmedNote(a) || !stemmedNote(b) || cellHas(a, kCellArrhythmic) ||
          cellHas(b, kCellArrhythmic) || a.voice == kDroppedVoice || b.voice == kDroppedVoice)
        continue;
      // a stem up, b stem down.
      if (stemBit(a) != 0 || stemBit(b) != 1 || a.stem != b.stem) continue;
      // Of two notes with equal stem values, the up stem must not have the higher voice number.
      if (a.voice > b.voice) SwapVoices(a, b);
    }
}

// Walks the rows with upOpen and downOpen telling which stem directions have a beam group running.
// A beamed note at row 0, joined notes at 1 and 2 and a plain note of the same direction at 3 give
// start 0 and end 2. A plain note or a rest alone in its row is a segment by itself. A row with
// several live cells discards what was found so far.
bool findVoiceSegment(const EasyRow* table, const int* counts, int rows, int fromRow, int maxV,
                      int& start, int& end) {
  start = end = -1;
  bool upOpen = false, downOpen = false;
  for (int i = fromRow; i < rows; ++i) {
    int k = 0;
    for (int j = 0; j < counts[i]; ++j)
      if (table[i][j].voice != kDroppedVoice) ++k;
    if (k == 0) continue;
    const bool multi = k > 1;
    bool anyUp = false, anyDown = false, groupNote = false, ended = false;
    // The segment ends on the row before this one. Stepping i back makes the loop read this row
    // again if the segment is then discarded, so the row can still start a new one.
    auto endSegment = [&]() {
      end = i - 1;
      --i;
      upOpen = downOpen = false;
      ended = true;
    };
    for (int j = 0; j < counts[i] && !ended; ++j) {
      const noterestid& c = table[i][j];
      if (c.voice == kDroppedVoice) continue;
      if (cellHas(c, kCellIsNote)) {
        bool up = false, down = false;
        if (c.duration <= 6) {
          if (c.stem != 0) {
            up = maxV <= 1 || c.stem < 0;
            down = maxV <= 1 || c.stem > 0;
          } else {
            down = cellHas(c, kCellStemDown);
            up = !down;
          }
        }
        anyUp = anyUp || up;
        anyDown = anyDown || down;
        if (upOpen || downOpen) {
          if (cellHas(c, kCellBeamJoined) || c.duration > 6) continue;
          if (up) upOpen = false;
          if (down) downOpen = false;
          if (start >= i || upOpen || downOpen) {
            groupNote = true;
            continue;
          }
          endSegment();
        } else {
          if (cellHas(c, kCellBeamJoined)) continue;
          if (cellHas(c, kCellBeamed)) {
            start = i;
            upOpen = up;
            downOpen = down;
          } else {
            start = end = i;
          }
        }
      } else if (k == 1 && start < i && (upOpen || downOpen)) {
        endSegment();
      } else {
        start = end = i;
      }
    }
    // An open direction with no note in this row has lost its group, which is given up unless a
    // lone note here has just closed the other direction.
    if (!ended && ((upOpen && !anyUp) || (downOpen && !anyDown))) {
      if (start < i && k == 1 && groupNote) {
        endSegment();
      } else {
        start = end = -1;
        upOpen = downOpen = false;
        continue;
      }
    }
    if (multi) {
      start = end = -1;
      continue;
    }
    if (start >= 0 && end >= 0 && !upOpen && !downOpen) return true;
  }
  // A group still open after the last row ends there.
  if ((upOpen || downOpen) && start >= 0 && start < rows) end = rows - 1;
  return start >= 0 && end >= 0;
}

// Each level works on its own copy, so the caller's table stays as it was. It first searches the
// later rows with this segment unchanged, then with the segment in voice 0 and in voice 1. Level
// 15 is the last that has a table.
void recurseVoices(const EasyRow* table, const int* counts, int rows, int fromRow, int level) {
  if (!g_noterestid || !g_nnri || !GVbestnri || fromRow >= rows || level > 15) return;
  ++g_nRecursionCalls;
  // The quota counts calls over the whole search: 2048 up to level 7, 1024 for levels 8 to 11 and
  // 682 for 12 to 15. This bounds a search that branches up to three ways per segment.
  if (g_nRecursionCalls > 2048 / std::max(1, level / 4)) return;
  EasyRow* mine = g_noterestid + size_t(level) * kRhythmRows;
  int* myCounts = g_nnri + size_t(level) * kRhythmRows;
  copyEasyRows(mine, myCounts, table, counts, rows);
  const int maxV = calcMaxVoices(mine, myCounts, rows, true);
  int start, end;
  if (!findVoiceSegment(mine, myCounts, rows, fromRow, maxV, start, end)) return;
  const int next = end + 1;
  recurseVoices(mine, myCounts, rows, next, level + 1);
  for (int v = 0; v <= 1; ++v) {
    bool changed = false;
    for (int r = start; r <= end; ++r) {
      if (concurrentVoices(mine[r], myCounts[r]) > 1) continue;
      for (int k = 0; k < myCounts[r]; ++k) {
        noterestid& c = mine[r][k];
        if (c.voice == kDroppedVoice) continue;
        if (c.voice != v) changed = true;
        c.voice = int16_t(v);
        // Linked rests move together, even those outside the segment, so that they never end up in
        // different voices.
        if (!cellHas(c, kCellIsNote) && cellHas(c, kCellLinkedRest))
          for (int rr = 0; rr < rows; ++rr)
            for (int kk = 0; kk < myCounts[rr]; ++kk) {
              noterestid& o = mine[rr][kk];
              if (o.voice != kDroppedVoice && !cellHas(o, kCellIsNote) && cellHas(o, kCellLinkedRest))
                o.voice = int16_t(v);
            }
      }
    }
    if (!changed) continue;
    int busiest = 0;
    const int32_t score = scoreOf(mine, myCounts, rows, GVtsigtop, GVtsigbot, busiest);
    // On equal scores the busier table wins, and subtracting v favours voice 0: a busiest value of
    // 5 counts as 5 for voice 0 but 4 for voice 1.
    if (score < GVbestscore || (score == GVbestscore && busiest - v > GVbestsecondscore))
      recordBest(mine, myCounts, rows, score, busiest - v);
    recurseVoices(mine, myCounts, rows, next, level + 1);
  }
}

void setVoicesMeat(EasyRow* table, int* counts, int& rows, int top, int code, int channel) {
  GVtsigtop = top;
  GVtsigbot = code;
  EasyTable work, untouched;
  if (!work.allocate() || !untouched.allocate()) return;
  rows = std::clamp(rows, 0, kRhythmRows);
  // Pass 0 overwrites the caller's table, and pass 1 must start again from the original rows.
  copyEasyRows(untouched.cells, untouched.counts, table, counts, rows);
  untouched.rows = rows;

  for (int pass = 0; pass <= 1; ++pass) {
    int maxVoices = calcMaxVoices(table, counts, rows, pass == 1);
    if (tabStave(channel)) maxVoices = 1;
    // The working table from the untouched copy; pass 0 splits rows before detachable cells.
    work.rows = 0;
    for (int r = 0; r < untouched.rows; ++r) {
      if (work.rows >= kRhythmRows) break;
      int at = work.rows++;
      work.counts[at] = 0;
      for (int k = 0; k < untouched.counts[r]; ++k) {
        const noterestid& c = untouched.cells[r][k];
        if (pass == 0 && k > 0 && cellHas(c, kCellDetachable) && work.counts[at] > 0 &&
            work.rows < kRhythmRows) {
          at = work.rows++;
          work.counts[at] = 0;
        }
        work.cells[at][work.counts[at]++] = c;
      }
    }
    for (int r = 0; r < work.rows; ++r) firstGuessRow(work.cells[r], work.counts[r], maxVoices);
    for (int r = 0; r < work.rows; ++r)
      for (int k = 0; k < work.counts[r]; ++k) {
        int16_t& v = work.cells[r][k].voice;
        if (v == 2) v = 0;
        else if (v == 3) v = 1;
      }
    if (pass == 0) {
      // This first guess is what the caller keeps unless a search reaches score 0; a better but
      // inexact table is not taken over.
      copyEasyRows(table, counts, work.cells, work.counts, work.rows);
      rows = work.rows;
    }
    if (maxVoices > 1 && GVbestnri) {
      int busiest = 0;
      const int32_t score = scoreOf(work.cells, work.counts, work.rows, top, code, busiest);
      recordBest(work.cells, work.counts, work.rows, score, busiest);
      g_nRecursionCalls = 0;
      // A guess that already scores 0 is searched further only when top and code are both
      // positive, where a busier exact fit may still win.
      if (score != 0 || (top > 0 && code > 0)) recurseVoices(work.cells, work.counts, work.rows, 0, 0);
      if (GVbestscore == 0) {
        copyEasyRows(table, counts, GVbestnri, GVbestnnri, GVbesttotnri);
        rows = GVbesttotnri;
        break;
      }
    }
  }
}

// Returns the old end with the bytes untouched when the range is empty or invalid or memory runs
// out.
int32_t setVoices(uint8_t* bytes, int32_t from, int32_t to, int firstObject, int top, int code,
                  int channel) {
  if (!bytes || from < 0 || to <= from) return to;
  EasyTable table;
  if (!table.allocate()) return to;
  if (!allocateVoiceSearch()) return to;
  makeEasyMusic(bytes, from, to, firstObject, table.cells, table.counts, table.rows);
  setVoicesMeat(table.cells, table.counts, table.rows, top, code, channel);
  // The voice pass adds no objects, so no room beyond the stretch is needed.
  const int32_t end = setEasyMusic(bytes, from, to, 0, table.cells, table.counts, table.rows,
                                   firstObject, nullptr, !readSession.AdvancedCorrection);
  freeVoiceSearch();
  return end;
}
