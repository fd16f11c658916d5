// Turning the samples of one stem side into beams or flags: how many, where they lie and at what
// slope.
#include <algorithm>
#include <cstring>

#include "assembly/NoteValues.h"
#include "reading/StaveGeometry.h"

namespace {

// Top and bottom are page rows with top the smaller; thickness is the extent of the measured line,
// which several beams may share.
struct Beam {
  int top, bottom, length, thickness;
};

}  // namespace

// Fills one side of the note's record from lines sampled at many angles. Each stage picks a best
// angle of its own; long beams with their added stubs take precedence, and flags are used only
// when there are none.
void FNVanalysedata(const beamflagdata* bf, int side, notebfdata* rec, float h, note* n) {
  const int S = bf->startRow;
  const bool down = bf->downward != 0;
  const bool small = n->small != 0;
  // Samples count away from startRow along the stem. With startRow 100, a line from 10 to 14
  // covers rows 110 to 114 downwards and 86 to 90 upwards.
  auto upper = [&](int start, int end) { return down ? S + start : S - end; };
  auto lower = [&](int start, int end) { return down ? S + end : S - start; };
  auto nb = [&](int t) { return calcnbeams(t, h, small); };
  bfside& out = rec->side[side];

  // Stage 1: beam stubs next to the stem on their own.
  {
    int bestThick = 0, bestBeams = 0, bestG = -1;
    for (int g = 0; g < kBeamAngles; ++g) {
      if (bf->lineCount[g] <= 0) continue;
      int beams = 0, thick = 0;
      for (int r = 0; r < bf->lineCount[g]; ++r) {
        const int t = bf->lineEnd[g][r] - bf->lineStart[g][r];
        beams = std::min(10, beams + nb(t));
        thick = std::max(thick, t);
      }
      // The angle with the thickest single line wins and the number of beams only breaks ties; on
      // a full tie the earlier angle stays.
      if (thick > bestThick || (thick == bestThick && beams > bestBeams)) {
        bestThick = thick;
        bestBeams = beams;
        bestG = g;
      }
    }
    out.lineBeams = 0;
    if (bestG >= 0) {
      int k = 0;
      for (int r = 0; r < bf->lineCount[bestG] && k < 10; ++r) {
        const int s0 = bf->lineStart[bestG][r], e0 = bf->lineEnd[bestG][r];
        // A line thick enough for several beams is entered once for each, with the same rows.
        for (int b = nb(e0 - s0); b > 0 && k < 10; --b, ++k) {
          out.lineTop[k] = int16_t(upper(s0, e0));
          out.lineBottom[k] = int16_t(lower(s0, e0));
        }
      }
      out.lineBeams = uint8_t(k);
    }
  }

  // Stage 2: long beams.
  double least = int(2 * h);
  int bestG = -1, bestLen = 0, bestThick = 0, bestCount = 0, bestFirstStart = 0;
  Beam best[5];
  for (int g = 0; g < kBeamAngles; ++g) {
    if (bf->lbCount[g] <= 0) continue;
    Beam got[5];
    int nGot = 0, len = 0, thick = 0, firstStart = 0;
    // Drops the lines gathered so far and begins a new series at line i.
    auto startWith = [&](int i) {
      const int t = bf->lbEnd[g][i] - bf->lbStart[g][i];
      nGot = 0;
      for (int b = nb(t); b > 0 && nGot < 5; --b)
        got[nGot++] = {upper(bf->lbStart[g][i], bf->lbEnd[g][i]),
                       lower(bf->lbStart[g][i], bf->lbEnd[g][i]), bf->lbLength[g][i], t};
      len = bf->lbLength[g][i];
      thick = t;
      firstStart = bf->lbStart[g][i];
    };
    startWith(0);
    for (int i = 1; i < bf->lbCount[g]; ++i) {
      const int spacing = bf->lbStart[g][i] - bf->lbEnd[g][i - 1];
      const int t = bf->lbEnd[g][i] - bf->lbStart[g][i];
      // The smallest spacing is carried over from one angle to the next, so earlier angles tighten
      // the test for later ones.
      least = std::min<double>(least, spacing);
      // A clearly wider gap than the smallest seen starts the series again. With h = 20 and a
      // smallest spacing of 12, a spacing of 18 exceeds 12 + 5 and restarts it.
      if ((spacing > least + 0.25 * h && t > 0) || (spacing >= 1.25 * h && t >= 0.6 * h)) {
        startWith(i);
        continue;
      }
      if (spacing >= 2 * h && nGot > 0) break;
      for (int b = nb(t); b > 0 && nGot < 5; --b)
        got[nGot++] = {upper(bf->lbStart[g][i], bf->lbEnd[g][i]),
                       lower(bf->lbStart[g][i], bf->lbEnd[g][i]), bf->lbLength[g][i], t};
      len = std::max(len, bf->lbLength[g][i]);
      thick = std::max(thick, t);
    }
    Beam counting[5];
    int nCount = 0;
    // In a series at least 6 h long, lines under two thirds of the thickest are dropped: with a
    // thickest of 12, a line needs 8.
    for (int b = 0; b < nGot; ++b)
      if (len < 6 * h || got[b].thickness * 3 >= thick * 2) counting[nCount++] = got[b];
    bool wins;
    // Up to a best length of 6 h the longer series wins; beyond that more beams win, and then
    // thickness.
    if (bestG < 0) wins = true;
    else if (bestLen <= 6 * h) wins = len > bestLen || (len == bestLen && thick > bestThick);
    else wins = nCount > bestCount || (nCount == bestCount && len >= 6 * h && thick > bestThick);
    if (wins) {
      bestG = g;
      bestLen = len;
      bestThick = thick;
      bestCount = nCount;
      bestFirstStart = firstStart;
      std::copy(counting, counting + nCount, best);
    }
  }

  // Stage 3: stubs next to the stem added to the long beams.
  int total = 0;
  int flagLimit = 65536;
  Beam all[5];
  if (bestG >= 0 && bestCount > 0) {
    flagLimit = bestFirstStart;
    std::copy(best, best + bestCount, all);
    total = bestCount;
    const int SS = SlightShift, sm = smSlightShift;
    for (int g = 0; g < kBeamAngles; ++g) {
      // Every angle starts again from the long beams alone, and the total keeps the highest count
      // reached.
      int count = bestCount, limit = bestFirstStart;
      // Goes from the last line back towards startRow; each accepted line becomes the limit for
      // the next.
      for (int r = bf->lineCount[g] - 1; r >= 0; --r) {
        const int s0 = bf->lineStart[g][r], e0 = bf->lineEnd[g][r];
        if (e0 >= limit && !(s0 < limit - 1.5 * h)) continue;
        // A stub needs three quarters of the long beams' thickness: 9 for 12.
        if ((e0 - s0) * 4 < bestThick * 3) continue;
        if (e0 < limit - 1.5 * h) break;
        int e = e0;
        // A stub almost touching the limit is measured as if it ran up to just short of it.
        if (limit - e0 <= sm) e = limit - SS;
        if (e - s0 < 2 * SS) e = s0;
        for (int b = nb(e - s0); b > 0 && count < 5; --b)
          all[count++] = {upper(s0, e0), lower(s0, e0), 4 * SS, e0 - s0};
        limit = s0;
      }
      total = std::max(total, count);
    }
  }

  // Stage 4: flags, right sides only.
  int bestAngle = -1, bestLongest = 0, bestFlags = 0, flagStartIdx = 0;
  int flagRuns[kBlockSlots];
  int nFlagRuns = 0;
  for (int a = 0; a < kFlagAngles; ++a) {
    int idx[kBlockSlots], nIdx = 0;
    for (int r = 0; r < bf->flagCount[a]; ++r)
      if (bf->flagEnd[a][r] <= flagLimit) idx[nIdx++] = r;
    if (nIdx == 0) continue;
    int count = 1, seriesStart = 0;
    int longest = bf->flagEnd[a][idx[0]] - bf->flagStart[a][idx[0]];
    for (int k = 1; k < nIdx; ++k) {
      const int s0 = bf->flagStart[a][idx[k]], e0 = bf->flagEnd[a][idx[k]];
      const int ps = bf->flagStart[a][idx[k - 1]], pe = bf->flagEnd[a][idx[k - 1]];
      // A large jump starts the series afresh, so the last series of an angle is the one judged.
      if (s0 > pe + 2 * h || s0 > ps + 3 * h) {
        count = 1;
        seriesStart = k;
        longest = e0 - s0;
        continue;
      }
      // A run counts as a further flag only when its start has moved on by h and its end by half
      // of that.
      if (e0 >= pe + 0.5 * h && s0 >= ps + h) ++count;
      longest = std::max(longest, e0 - s0);
    }
    int counting[kBlockSlots], nCounting = 0;
    for (int k = seriesStart; k < seriesStart + count && k < nIdx; ++k) {
      const int t = bf->flagEnd[a][idx[k]] - bf->flagStart[a][idx[k]];
      if (t * 3 >= longest * 2) counting[nCounting++] = idx[k];
    }
    // Against a best of 30, a longest run of 41 wins outright, and one of 23 wins only with more
    // flags.
    const bool wins = bestAngle < 0 || longest * 3 > bestLongest * 4 ||
                      (nCounting > bestFlags && longest * 4 >= bestLongest * 3);
    if (wins) {
      bestAngle = a;
      bestLongest = longest;
      bestFlags = nCounting;
      nFlagRuns = nCounting;
      std::copy(counting, counting + nCounting, flagRuns);
      flagStartIdx = seriesStart;
    }
  }
  (void)flagStartIdx;

  const uint32_t beamBit = side == 0 ? kLeftBeams : kRightBeams;
  const uint32_t crossBit = side == 0 ? kLeftCrossStave : kRightCrossStave;
  out.longBeams = uint8_t(bestG >= 0 ? bestCount : 0);
  if (total > 0) {
    rec->recordFlags |= beamBit;
    // A total above 0 implies that long beams were found, so bestG is a valid index here.
    if (bf->crossStaveMark[bestG]) rec->recordFlags |= crossBit;
    else rec->recordFlags &= ~crossBit;
    out.count = uint8_t(total);
    for (int b = 0; b < total; ++b) {
      out.top[b] = int16_t(all[b].top);
      out.bottom[b] = int16_t(all[b].bottom);
      out.length[b] = int16_t(all[b].length);
    }
    out.gradient = beamGradient[bestG];
    // Which of the two rows is higher depends on the stem's direction, hence the min and max
    // below.
    const int a = out.top[0], z = out.bottom[total - 1];
    n->extentTop = int16_t(int(std::min(a, z) - h));
    n->extentBottom = int16_t(int(std::max(a, z) + h));
  } else if (bestAngle >= 0 && nFlagRuns > 0) {
    rec->recordFlags &= ~(beamBit | crossBit);
    const int a = bestAngle;
    int hiUpper = 1 << 30, loLower = -(1 << 30);
    for (int k = 0; k < nFlagRuns; ++k) {
      const int r = flagRuns[k];
      hiUpper = std::min(hiUpper, upper(bf->flagStart[a][r], bf->flagEnd[a][r]));
      loLower = std::max(loLower, lower(bf->flagStart[a][r], bf->flagEnd[a][r]));
    }
    int top, bottom, narrowTop, narrowBottom;
    if (!down) {
      top = narrowTop = hiUpper;
      // The box is stretched back towards startRow by 3 h, the narrow one by h. For an upward stem
      // with h = 10 and runs over rows 100 to 120, it covers 100 to 150 and the narrow one 100 to
      // 130.
      bottom = int(loLower + 3 * h);
      narrowBottom = int(loLower + h);
    } else {
      top = int(hiUpper - 3 * h);
      narrowTop = int(hiUpper - h);
      bottom = narrowBottom = loLower;
    }
    // The count is the number of flags, but they share one box in slot 0.
    out.count = uint8_t(nFlagRuns);
    out.top[0] = int16_t(top);
    out.bottom[0] = int16_t(bottom);
    out.flagTop = int16_t(narrowTop);
    out.flagBottom = int16_t(narrowBottom);
    out.length[0] = int16_t(7 * SlightShift);
    n->extentTop = int16_t(int(top - h));
    n->extentBottom = int16_t(int(bottom + h));
  } else {
    out.count = 0;
    rec->recordFlags &= ~(beamBit | crossBit);
    n->extentTop = 0;
    n->extentBottom = 0;
  }
}
