/*
 * Judges how alike a small grey grid and stored example shapes are by the dark and light runs
 * along each row and column. LoadNotationBytes checks a whole file before filling charArea, blocks
 * of items and example offsets, and nodeArea, the descriptions those offsets point to; the
 * comparisons then walk both relying on those checks. makeNTuples turns a grid into a description,
 * and compareChars passes it with each example of a block to compareShapes2, which costs it line
 * by line through compareLines2. comparetextChars does the same on the text areas, while
 * compareShapeBMP tests examples straight against the page bitmap.
 */
#include "reading/NTupleClassifier.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "reading/DataFiles.h"
#include "reading/SymbolTemplates.h"
#include "reading/KeptMessages.h"

namespace {

constexpr const char16_t* kNotationFile = u"Notation";
constexpr int kNotationFileType = 0xFFD;
constexpr int kIntensityBytes = 256 * 4;

// Pointers, sizes and counts are reset together because NotationFileBytes copies as many bytes
// from each area as its size says.
void FreeAreas() {
  Mem_Free(reinterpret_cast<void**>(&charArea));
  Mem_Free(reinterpret_cast<void**>(&nodeArea));
  charArea = nodeArea = nullptr;
  sizeofCharArea = sizeofNodeArea = nCharBlocks = nNodeBlocks = 0;
  std::memset(Intensity, 0, sizeof Intensity);
}

// A description at `offset` of a node area of `size` bytes: its length, grid size and every line
// inside it.
bool SoundDescription(const uint8_t* area, uint32_t size, uint32_t offset) {
  // Subtracting from size, rather than adding to offset, keeps a huge offset from wrapping round
  // and passing the check.
  if (offset > size || size - offset < 8) return false;
  const uint8_t* d = area + offset;
  const uint32_t length = Get32(d);
  if (length < 8 || length > size - offset) return false;
  const int lines = d[4] + d[5];
  uint32_t at = 8;
  for (int i = 0; i < lines; ++i) {
    if (at >= length) return false;
    const int n = d[at];
    // A line starts with its own length in bytes, a 4-byte head plus 4 bytes per run. The minimum
    // of 4 also keeps the walk moving, since a length of 0 would never advance.
    if (n < 4 || (n - 4) % 4 != 0 || n > int(length - at)) return false;
    at += uint32_t(n);
  }
  return true;
}

// A block at `at` of the character area: its items up to the end item, its example offsets and
// their descriptions. *next receives the following block's offset.
bool SoundBlock(const uint8_t* area, uint32_t size, uint32_t at, const uint8_t* nodes,
                uint32_t nodeSize, uint32_t* next) {
  // The caller starts at 0 and moves on only by lengths accepted here, so at never exceeds size
  // and the subtraction cannot wrap.
  if (size - at < 4) return false;
  const uint32_t length = Get16(area + at);
  // Twelve bytes make the smallest block: a 4-byte head, a 4-byte end item and a 4-byte count of
  // no examples.
  if (length < 12 || length > size - at) return false;
  const uint8_t* block = area + at;
  uint32_t i = 4;
  for (;;) {
    if (length - i < 4) return false;
    const int tag = block[i], n = block[i + 1];
    if (tag == kItemEnd) break;
    // The least length of each item covers the bytes its readers touch: ReadThresholds reads up to
    // byte 5 and InMovableBlock up to byte 7. The floor of 2 for other tags covers tag and length
    // and keeps the walk advancing.
    const int least = tag == kItemThreshold ? 6 : tag == kItemMusic ? 4 : tag == kItemMovable ? 8 : 2;
    if (n < least || uint32_t(n) > length - i) return false;
    i += uint32_t(n);
  }
  i += 4;
  if (length - i < 4) return false;
  const uint32_t examples = Get32(block + i);
  i += 4;
  // Dividing the space left avoids the overflow that 4 * examples could have.
  if (examples > (length - i) / 4) return false;
  for (uint32_t e = 0; e < examples; ++e)
    if (!SoundDescription(nodes, nodeSize, Get32(block + i + 4 * e))) return false;
  *next = at + length;
  return true;
}

// The item list and the example offsets of a block.
struct BlockView {
  const uint8_t* items;
  uint32_t examples;
  const uint8_t* offsets;
};

// Has no size to check against, so the block must already be known to hold an end item and sound
// item lengths, as SoundBlock ensures for charArea.
BlockView ViewBlock(const uint8_t* block) {
  const uint8_t* items = block + 4;
  const uint8_t* end = items;
  while (end[0] != kItemEnd) end += end[1];
  return {items, Get32(end + 4), end + 8};
}

// The first threshold item counts. Without one, low is 0, so no distance can fall below it and
// class 2 is out of reach.
void ReadThresholds(const uint8_t* items, int* low, int* high) {
  *low = 0;
  *high = kNoBound;
  for (const uint8_t* item = items; item[0] != kItemEnd; item += item[1])
    if (item[0] == kItemThreshold) {
      *low = Get16(item + 2);
      *high = Get16(item + 4);
      return;
    }
}

// Walks one line of cells (each `step` apart) into runs, appended at `out`; returns the bytes
// written.
int DescribeLine(const uint8_t* cells, int n, int step, int index, uint8_t* out) {
  // A cell above 7 is dark. When the first two cells differ, the third decides the starting
  // colour, so a lone odd cell at either place is absorbed.
  auto dark = [&](int i) { return cells[i * step] > 7; };
  bool colour = dark(0);
  if (n > 2 && dark(1) != dark(0)) colour = dark(2);
  int runs = 0, start = 0;
  // Centre and length are kept in eighths of a cell, so that a centre between two cells stays a
  // whole number. Both fit their byte for lines of up to 31 cells.
  auto write = [&](int end) {
    uint8_t* run = out + 4 + 4 * runs++;
    run[0] = colour ? 1 : 0;
    run[1] = uint8_t((start + end) * 4);
    run[2] = uint8_t((end - start) * 8);
    run[3] = uint8_t(index * 8);
  };
  // The colour changes only where two cells in a row differ from it, so single specks and a lone
  // last cell join the run around them. Cells 0 1 1 0 1 1 1 0 0 (1 dark) give a dark run of cells
  // 0 to 6 (centre 28, length 56) and a light one of 7 and 8 (centre 64, length 16).
  for (int i = 1; i < n; ++i)
    if (dark(i) != colour && i < n - 1 && dark(i + 1) != colour) {
      write(i);
      start = i;
      colour = !colour;
    }
  if (start != n) write(n);
  out[0] = uint8_t(4 + 4 * runs);
  out[1] = out[2] = out[3] = 0;
  return 4 + 4 * runs;
}

}  // namespace

NotationLoad LoadNotationBytes(const uint8_t* data, size_t size) {
  // The old areas go first, so after Damaged or NoMemory nothing is loaded and every count is 0.
  FreeAreas();
  ByteCursor in(data, size);
  const uint32_t blocks = in.u32();
  const uint32_t charSize = in.u32();
  const uint8_t* chars = in.take(charSize);
  const uint32_t nodeCount = in.u32();
  const uint32_t nodeSize = in.u32();
  const uint8_t* nodes = in.take(nodeSize);
  const uint8_t* intensity = in.take(kIntensityBytes);
  // The file must be used up exactly. The limit on blocks follows from their 12-byte minimum, and
  // the INT32_MAX limits from the signed globals the sizes are stored in.
  if (!in.ok() || in.left() != 0 || charSize > INT32_MAX || nodeSize > INT32_MAX ||
      blocks > charSize / 12 || nodeCount > INT32_MAX)
    return NotationLoad::Damaged;
  // The blocks are checked in the caller's bytes before anything is allocated, so damaged data
  // never reaches the areas.
  uint32_t at = 0;
  for (uint32_t b = 0; b < blocks; ++b)
    if (!SoundBlock(chars, charSize, at, nodes, nodeSize, &at)) return NotationLoad::Damaged;
  if (charSize > 0 &&
      !Mem_Alloc2(reinterpret_cast<void**>(&charArea), long(charSize), kMessageNoRecognitionMemory, 0))
    return NotationLoad::NoMemory;
  if (nodeSize > 0 &&
      !Mem_Alloc2(reinterpret_cast<void**>(&nodeArea), long(nodeSize), kMessageNoRecognitionMemory, 0)) {
    FreeAreas();
    return NotationLoad::NoMemory;
  }
  if (charSize > 0) std::memcpy(charArea, chars, charSize);
  if (nodeSize > 0) std::memcpy(nodeArea, nodes, nodeSize);
  sizeofCharArea = int32_t(charSize);
  sizeofNodeArea = int32_t(nodeSize);
  nCharBlocks = int32_t(blocks);
  nNodeBlocks = int32_t(nodeCount);
  for (int i = 0; i < 256; ++i) Intensity[i] = int32_t(Get32(intensity + 4 * i));
  return NotationLoad::Loaded;
}

// False means the file could not be opened or memory ran out. A missing file counts as success and
// leaves the present areas alone; a damaged one is reported and also returns true, but with the
// areas emptied.
bool loadNewDataFile() {
  std::vector<uint8_t> bytes;
  switch (ReadResourceFile(kNotationFile, bytes)) {
    case DataFileRead::Missing: return true;
    case DataFileRead::Unopenable: return false;
    case DataFileRead::Read: break;
  }
  switch (LoadNotationBytes(bytes.data(), bytes.size())) {
    case NotationLoad::Loaded: return true;
    case NotationLoad::NoMemory: return false;
    case NotationLoad::Damaged: break;
  }
  ReportDamagedDataFile(kNotationFile);
  return true;
}

bool createNewOMRSymbols() { return loadNewDataFile(); }

void freeNewOMRSymbols() { FreeAreas(); }

// Writes the fields in the order LoadNotationBytes reads them; a change to one needs the same
// change in the other.
std::vector<uint8_t> NotationFileBytes() {
  std::vector<uint8_t> out;
  Put32(out, uint32_t(nCharBlocks));
  Put32(out, uint32_t(sizeofCharArea));
  if (sizeofCharArea > 0) out.insert(out.end(), charArea, charArea + sizeofCharArea);
  Put32(out, uint32_t(nNodeBlocks));
  Put32(out, uint32_t(sizeofNodeArea));
  if (sizeofNodeArea > 0) out.insert(out.end(), nodeArea, nodeArea + sizeofNodeArea);
  for (int32_t v : Intensity) Put32(out, uint32_t(v));
  return out;
}

bool saveNewDataFile() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, kNotationFile);
  return WriteDataFile(path, NotationFileBytes(), kNotationFileType);
}

// With target -1 the grid's intensity is measured and stored; otherwise the grid itself is
// normalised to target first. For sides of two cells or more each run covers at least two cells,
// so out needs at most 8 + 4(w + h) + 4wh bytes, or 1160 for a 16 x 16 grid.
int makeNTuples(uint8_t* grey, int w, int h, int target, uint8_t* out) {
  int intensity = target;
  if (target == -1) intensity = getIntensity(grey, w, h);
  else normaliseIntensity(grey, w, h, target);
  out[4] = uint8_t(w);
  out[5] = uint8_t(h);
  out[6] = uint8_t(intensity);
  out[7] = 0;
  int at = 8;
  for (int row = 0; row < h; ++row) at += DescribeLine(grey + row * w, w, 1, row, out + at);
  // Columns follow the rows, with w as the step from one cell to the next. compareShapes2 and
  // compareShapeBMP2 count on this order.
  for (int col = 0; col < w; ++col) at += DescribeLine(grey + col, h, w, col, out + at);
  // The total length is known only now and goes in front, low byte first.
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(uint32_t(at) >> (8 * i));
  return 1;
}

// The returned pointer skips the item's tag and length. A block without a music item raises a
// message and gives null, which the caller must expect.
const uint8_t* GetMusicBlock(int blockOffset) {
  for (const uint8_t* item = charArea + blockOffset + 4; item[0] != kItemEnd; item += item[1])
    if (item[0] == kItemMusic) return item + 2;
  ReportReadingMessage(kMessageNoMusicItem);
  return nullptr;
}

int compareChars(int blockOffset, const uint8_t* description, int* cls, uint32_t* lineA,
                 uint32_t* lineB, uint32_t* lineC) {
  const BlockView b = ViewBlock(charArea + blockOffset);
  int low, high;
  ReadThresholds(b.items, &low, &high);
  int best = kNoBound, bestClass = 0;
  for (uint32_t e = 0; e < b.examples; ++e) {
    int c = 0;
    const int d = compareShapes2(nodeArea + Get32(b.offsets + 4 * e), description, b.items, &c, lineA,
                                 lineB, lineC);
    // A higher class beats any distance; within one class the smallest distance wins.
    if (c == bestClass) best = std::min(best, d);
    else if (c > bestClass) {
      bestClass = c;
      best = d;
    }
  }
  *cls = bestClass;
  // Class 1 scores 81 to 90 and class 2 scores 91 to 100, so the bands never overlap. With
  // thresholds 20 and 60, a distance of 30 gives 90 - 100 / 40 = 88 and one of 5 gives 100 - 50 /
  // 20 = 98. Equal thresholds or a low of 0 would divide by zero and get fixed scores.
  if (bestClass == 1) {
    if (low == high) return 85;
    return 90 - int(unsigned(best - low) * 10u / unsigned(high - low));
  }
  if (bestClass == 2) {
    if (low == 0) return 95;
    return 100 - int(unsigned(best) * 10u / unsigned(low));
  }
  return 0;
}

int compareShapes2(const uint8_t* example, const uint8_t* description, const uint8_t* items,
                   int* cls, uint32_t* lineA, uint32_t* lineB, uint32_t* lineC) {
  int low, high;
  ReadThresholds(items, &low, &high);
  *cls = 0;
  // Lines are compared pairwise by index, so grids of different size cannot be matched and stay in
  // class 0.
  if (example[4] != description[4] || example[5] != description[5]) return kNoBound;
  const int w = example[4], h = example[5];
  const uint8_t* p = example + 8;
  const uint8_t* q = description + 8;
  long total = 0, runs = 0;
  // The first pass takes the h row lines, the second the w column lines. Sides are single bytes,
  // so 256 entries are enough for the tables.
  for (int pass = 0; pass < 2; ++pass) {
    const int n = pass == 0 ? h : w;
    const uint8_t* pl[256];
    const uint8_t* ql[256];
    makeLineOffsets(p, pl, n);
    makeLineOffsets(q, ql, n);
    int shift[256], penalty[256], index[256];
    for (int m = 0; m < n; ++m) {
      int count = 0;
      shift[m] = compareLines2(pl[m], ql[m], &penalty[m], &count, lineA, lineB, lineC);
      runs += count;
      index[m] = m;
    }
    double slope, intercept;
    if (bestfitline(index, shift, n, &slope, &intercept)) {
      // Half of the drift the fitted line explains is taken out of each line's shift.
      for (int m = 0; m < n; ++m) {
        // Working on doubled values allows rounding the remainder away from zero to a whole shift.
        // If three lines are all shifted by 6, the fit is 6 throughout, the remainder 0, and each
        // line keeps a shift of 3.
        const int fitted = int(2 * (m * slope + intercept));
        int r = 2 * shift[m] - fitted;
        if (r % 2 != 0) r += r > 0 ? 1 : -1;
        shift[m] = (shift[m] + r / 2) / 2;
      }
    }
    for (int m = 0; m < n; ++m) total += std::abs(shift[m]) + penalty[m];
    if (n > 0) {
      // The column lines start right after the last row line, whose length byte leads there.
      p = pl[n - 1] + pl[n - 1][0];
      q = ql[n - 1] + ql[n - 1][0];
    }
  }
  // The distance is ten times the mean cost per run of the example: a total of 12 over 8 runs
  // gives 15. An example without runs gets kNoBound.
  const int d = runs == 0 ? kNoBound : int(unsigned(total * 10) / unsigned(runs));
  if (d < high) *cls = 1;
  if (d < low) *cls = 2;
  return d;
}

// Only the runs of lineP are charged, so extra runs in lineQ cost nothing and swapping the lines
// can change the result. The returned shift keeps its sign, because compareShapes2 fits a line
// through the shifts to find a common drift.
int compareLines2(const uint8_t* lineP, const uint8_t* lineQ, int* lengthPenalty, int* runCount,
                  uint32_t* lineA, uint32_t* lineB, uint32_t*) {
  makeLINEDATA(lineP, lineA);
  makeLINEDATA(lineQ, lineB);
  int shift = 0, penalty = 0;
  const int np = int(lineA[0]), nq = int(lineB[0]);
  for (int i = 0; i < np; ++i) {
    const uint32_t* pr = lineA + 1 + 4 * i;
    const int colour = int(pr[0] & 255), cp = int(pr[1]), lp = int(pr[3]);
    int best = kNoBound, cq = 0, lq = 0;
    bool any = false;
    for (int j = 0; j < nq; ++j) {
      const uint32_t* qr = lineB + 1 + 4 * j;
      if (int(qr[0] & 255) != colour) continue;
      any = true;
      const int c = int(qr[1]), l = int(qr[3]);
      const int dist = std::abs(cp - c) + std::abs(lp - l);
      if (dist < best) {
        best = dist;
        cq = c;
        lq = l;
        // A match within half a cell counts as perfect and ends the search.
        if (dist <= 4) {
          best = 0;
          if (std::abs(lp - l) <= 9) break;
        }
      }
    }
    if (!any) {
      // A colour absent from the other line costs the run's whole length, unless the run is no
      // longer than one cell.
      if (lp >= 9) penalty += lp;
    } else if (best > 16) {
      // Differences of up to two cells in all are free. Beyond that, a run with centre 40 and
      // length 24 against one with centre 60 and length 16 (distance 28) adds -20 to the shift and
      // 8 to the penalty.
      if (lp > 8 && std::abs(cp - cq) > 4) shift += cp - cq;
      if (std::abs(lp - lq) > 4) penalty += std::abs(lp - lq);
    }
  }
  *lengthPenalty = penalty;
  *runCount = np;
  return shift;
}

void makeLINEDATA(const uint8_t* line, uint32_t* lineData) {
  const int runs = std::min((line[0] - 4) / 4, kLineDataRuns);
  lineData[0] = uint32_t(std::max(runs, 0));
  for (int i = 0; i < runs; ++i) {
    const uint8_t* run = line + 4 + 4 * i;
    uint32_t* out = lineData + 1 + 4 * i;
    // The last two fields change places: word 2 is the line's position and word 3 the run's
    // length. Runs beyond kLineDataRuns are dropped.
    out[0] = run[0] != 0;
    out[1] = run[1];
    out[2] = run[3];
    out[3] = run[2];
  }
}

void makeLineOffsets(const uint8_t* first, const uint8_t** table, int n) {
  if (n < 1) return;
  table[0] = first;
  for (int i = 1; i < n; ++i) table[i] = table[i - 1] + table[i - 1][0];
}

// Least squares over whole-number sums. With fewer than two distinct x values e is 0 and no line
// is fitted.
bool bestfitline(const int* x, const int* y, int n, double* slope, double* intercept) {
  long long sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sxx += (long long)x[i] * x[i];
    sxy += (long long)x[i] * y[i];
  }
  const long long e = n * sxx - sx * sx;
  if (e == 0) {
    *slope = *intercept = 0;
    return false;
  }
  *slope = double(n * sxy - sx * sy) / double(e);
  *intercept = double(sy * sxx - sxy * sx) / double(e);
  // The slope is held to 0.095 either way, which limits the drift compareShapes2 can forgive; a
  // clamped line is laid through the first point.
  if (std::abs(*slope) > 0.095) {
    *slope = *slope > 0 ? 0.095 : -0.095;
    *intercept = y[0] - x[0] * *slope;
  }
  return true;
}

// Takes run k, counted from 1, out of a line in makeLINEDATA's form; any other k copies the line
// unchanged. Removing the light run from dark 0-24, light 24-32, dark 32-48 makes the neighbours
// meet at 28 and merge into one dark run with centre 24 and length 48, and half becomes 4.
int shortenLine(const uint32_t* from, uint32_t* to, int k, int* half) {
  const int runs = int(from[0]);
  *half = 0;
  if (k < 1 || k > runs) {
    std::memcpy(to, from, sizeof(uint32_t) * size_t(1 + 4 * runs));
    return runs;
  }
  // Runs as start and end in eighths of a cell (centre = (start + end) / 2, length = end - start).
  struct Run { uint32_t colour, position; int start, end; };
  std::vector<Run> kept;
  int cut = 0, cutStart = 0, cutEnd = 0;
  for (int i = 0; i < runs; ++i) {
    const uint32_t* r = from + 1 + 4 * i;
    const int start = int(r[1]) - int(r[3]) / 2, end = start + int(r[3]);
    if (i == k - 1) {
      // The index in kept at which the run after the removed one will land.
      cut = int(kept.size());
      cutStart = start;
      cutEnd = end;
      *half = int(r[3]) / 2;
      continue;
    }
    kept.push_back({r[0], r[2], start, end});
  }
  // The neighbours meet in the middle of the removed run (one neighbour takes all of it); two
  // neighbours of one colour become one run.
  const bool hasBefore = cut > 0, hasAfter = cut < int(kept.size());
  const int middle = hasBefore && hasAfter ? cutStart + (cutEnd - cutStart) / 2 : hasBefore ? cutEnd : cutStart;
  if (hasBefore) kept[size_t(cut - 1)].end = middle;
  if (hasAfter) kept[size_t(cut)].start = middle;
  if (hasBefore && hasAfter && kept[size_t(cut - 1)].colour == kept[size_t(cut)].colour) {
    kept[size_t(cut - 1)].end = kept[size_t(cut)].end;
    kept.erase(kept.begin() + cut);
  }
  to[0] = uint32_t(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    uint32_t* out = to + 1 + 4 * i;
    out[0] = kept[i].colour;
    out[1] = uint32_t((kept[i].start + kept[i].end) / 2);
    out[2] = kept[i].position;
    out[3] = uint32_t(kept[i].end - kept[i].start);
  }
  return int(kept.size());
}

// Looks for the movable item with this id whose line range, bytes 5 to 6, holds line. A return of
// 1 means only that the item exists: a description without a dark run of length byte 3 to byte 4
// leaves its bounds untouched.
int InMovableBlock(int line, int id, const uint8_t* items, const uint8_t* const* linesP,
                   const uint8_t* const* linesQ, int lines, MovableLines* out) {
  *out = MovableLines{};
  const uint8_t* item = items;
  while (item[0] != kItemEnd && !(item[0] == kItemMovable && item[2] == id && line >= item[5] && line <= item[6]))
    item += item[1];
  if (item[0] == kItemEnd) return 0;
  out->value = item[7];
  // The first and last line of the range in one description holding a dark run of the lengths.
  auto find = [&](const uint8_t* const* table, int* first, int* last) {
    for (int m = item[5]; m <= item[6] && m < lines; ++m) {
      const uint8_t* l = table[m];
      bool held = false;
      for (int r = 0; r < (l[0] - 4) / 4 && !held; ++r) {
        const uint8_t* run = l + 4 + 4 * r;
        held = run[0] != 0 && run[2] >= item[3] && run[2] <= item[4];
      }
      if (!held) continue;
      if (*first == kNoBound) *first = m;
      *last = m;
    }
  };
  find(linesP, &out->pFirst, &out->pLast);
  find(linesQ, &out->qFirst, &out->qLast);
  return 1;
}

int getBlockLine(int line, int limit, int fromFirst, int fromLast, int toFirst, int toLast) {
  if (fromFirst == kNoBound || fromLast == kNoBound || toFirst == kNoBound || toLast == kNoBound) return line;
  // One linear piece from [a, b] onto [c, d] (a single point maps to c).
  auto map = [](int x, int a, int b, int c, int d) { return b == a ? c : c + (x - a) * (d - c) / (b - a); };
  const int end = limit - 1;
  int mapped;
  if (line < fromFirst) mapped = map(line, 0, fromFirst, 0, toFirst);
  else if (line <= fromLast) mapped = map(line, fromFirst, fromLast, toFirst, toLast);
  else mapped = map(line, fromLast, std::max(end, fromLast), toLast, std::max(end, toLast));
  return std::clamp(mapped, 0, std::max(0, end));
}

int comparetextChars(int blockOffset, const uint8_t* description, int* cls) {
  *cls = 0;
  if (!textcharArea || !textnodeArea) return 0;
  uint32_t* lines = nullptr;
  // One allocation serves as the three line buffers compareShapes2 needs. Failure returns 0 with
  // class 0, as absent text areas do.
  if (!Mem_Alloc2(reinterpret_cast<void**>(&lines), long(sizeof(uint32_t)) * 3 * kLineDataWords, 458, 0)) return 0;
  const BlockView b = ViewBlock(textcharArea + blockOffset);
  int distance = kNoBound;
  for (uint32_t e = 0; e < b.examples; ++e) {
    int c = 0;
    const int d = compareShapes2(textnodeArea + Get32(b.offsets + 4 * e), description, b.items, &c, lines,
                                 lines + kLineDataWords, lines + 2 * kLineDataWords);
    *cls = std::max(*cls, c);
    distance = std::min(distance, d);
  }
  Mem_Free(reinterpret_cast<void**>(&lines));
  // Any distance under 1000 earns at least class 1, whatever the thresholds say. A distance of 250
  // returns 75; one above 1000 gives a negative result, 1200 giving -20.
  if (distance < 1000 && *cls == 0) *cls = 1;
  return (1000 - distance) / 10;
}

// Stretches the example's grid over the box and returns the percentage of its dark runs with at
// least one ink pixel in their rectangle. Light runs are skipped, so extra ink is not penalised.
int compareShapeBMP2(const char* bitmap, int rowWords, int x0, int y0, int x1, int y1,
                     const uint8_t* example, int* cls) {
  *cls = 2;
  const int w = example[4], h = example[5];
  if (w == 0 || h == 0) return 0;
  const int pageW = (rowWords + 1) * 32, pageH = readScan.imageInfo.height;
  const auto* bytes = reinterpret_cast<const uint8_t*>(bitmap);
  // Clips the rectangle to the page, then tests pixels with the lowest bit of each byte leftmost.
  // An empty rectangle has no ink.
  auto inked = [&](int ax, int ay, int bx, int by) {
    for (int y = std::max(ay, 0); y < std::min(by, pageH); ++y)
      for (int x = std::max(ax, 0); x < std::min(bx, pageW); ++x)
        if ((bytes[long(y) * (rowWords + 1) * 4 + (x >> 3)] >> (x & 7)) & 1) return true;
    return false;
  };
  const int aw = x1 - x0, ah = y1 - y0;
  int dark = 0, holding = 0;
  const uint8_t* line = example + 8;
  for (int i = 0; i < h + w; ++i, line += line[0]) {
    const bool row = i < h;
    for (int r = 0; r < (line[0] - 4) / 4; ++r) {
      const uint8_t* run = line + 4 + 4 * r;
      if (!run[0]) continue;
      // Run start and end in cells, and the line it lies on.
      const int start = (run[1] * 2 - run[2]) / 16, end = (run[1] * 2 + run[2]) / 16, at = run[3] / 8;
      ++dark;
      const bool ink = row ? inked(x0 + start * aw / w, y0 + at * ah / h, x0 + end * aw / w, y0 + (at + 1) * ah / h)
                           : inked(x0 + at * aw / w, y0 + start * ah / h, x0 + (at + 1) * aw / w, y0 + end * ah / h);
      holding += ink;
    }
  }
  return dark == 0 ? 0 : holding * 100 / dark;
}

// compareShapeBMP2 sets class 2 whatever it finds, so the class here shows only whether the block
// has examples; the returned percentage, the best of them, is the measure of likeness.
int compareShapeBMP(const char* bitmap, int rowWords, int x0, int y0, int x1, int y1, int blockOffset,
                    int* cls) {
  *cls = 0;
  const BlockView b = ViewBlock(charArea + blockOffset);
  int best = 0;
  for (uint32_t e = 0; e < b.examples; ++e) {
    int c = 0;
    best = std::max(best, compareShapeBMP2(bitmap, rowWords, x0, y0, x1, y1, nodeArea + Get32(b.offsets + 4 * e), &c));
    *cls = std::max(*cls, c);
  }
  return best;
}
