/*
 * Decides whether two heads of a stave belong to one chord, scores a head by its chord partners,
 * and thins out the heads of a stave group. The chord tests order the pair by left edge and
 * measure it in SlightShift, a shared value they reset for the heads' stave before using it. The
 * clean-up is a fixed sequence of passes over one array that shrinks as it goes, so a later pass
 * judges the survivors of the earlier ones. It removes heads with trust up to 99; heads of higher
 * trust stay and serve as evidence in the first two passes.
 */
#include "reading/NoteChords.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "reading/NoteLines.h"
#include "reading/NoteStore.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

using namespace heads;

namespace {

int StaveOf(const stave* staves, int nStaves, int first, const note& n) {
  return getStavefromGroup(staves, nStaves, first, n.staveInGroup);
}

// A stem shorter than MinTailLen counts as missing in the chord test, even when its length is
// above zero.
bool Present(int length) { return length >= MinTailLen; }

// The four stems of a head, up-left, up-right, down-left, down-right; a stemless semibreve has
// them all.
void Stems(const note& n, bool out[4]) {
  out[0] = Present(n.stemUpLeft);
  out[1] = Present(n.stemUpRight);
  out[2] = Present(n.stemDownLeft);
  out[3] = Present(n.stemDownRight);
  if (n.value == kValueSemibreve && !out[0] && !out[1] && !out[2] && !out[3])
    out[0] = out[1] = out[2] = out[3] = true;
}

}  // namespace

// Goes by the stemRight flags alone, so a head without a measured stem can still match; sameChord2
// compares the stem lengths instead.
bool sameChord(const note* notes, const stave* staves, int nStaves, int first, int i, int j) {
  const note& a0 = notes[i];
  const note& b0 = notes[j];
  if (a0.staveInGroup != b0.staveInGroup) return false;
  const int s = StaveOf(staves, nStaves, first, a0);
  // SlightShift must fit this stave before the distances below are compared. When no stave is
  // found it keeps the value of an earlier call.
  if (s >= 0) setSlightShift(staves, s);
  const note& l = a0.left <= b0.left ? a0 : b0;
  const note& r = a0.left <= b0.left ? b0 : a0;
  if (std::abs(l.left - r.left) <= 2 * SlightShift && l.stemRight == r.stemRight) return true;
  return std::abs(r.left - l.right) <= 2 * SlightShift && l.stemRight == 1 && r.stemRight == 0;
}

int sameChord2(const note* notes, const stave* staves, int nStaves, int first, int i, int j) {
  const note& a0 = notes[i];
  const note& b0 = notes[j];
  if (a0.staveInGroup != b0.staveInGroup) return 0;
  const int s = StaveOf(staves, nStaves, first, a0);
  if (s >= 0) setSlightShift(staves, s);
  const bool leftIsI = a0.left <= b0.left;
  const note& l = leftIsI ? a0 : b0;
  const note& r = leftIsI ? b0 : a0;
  bool ls[4], rs[4];
  Stems(l, ls);
  Stems(r, rs);
  bool column = false;
  for (int k = 0; k < 4; ++k) column = column || (ls[k] && rs[k]);
  // A second shares a stem that is on the right of the left head and on the left of the right
  // head, both up (1 with 0) or both down (3 with 2).
  const bool shared = (ls[1] && rs[0]) || (ls[3] && rs[2]);
  // The column is tested first, so a pair that meets both conditions returns 1. The bound is
  // strict: with SlightShift 4, left edges 11 apart pass and 12 apart do not.
  if (std::abs(l.left - r.left) < 3 * SlightShift && column) return 1;
  // The result is given in the caller's order of i and j, not in the sorted order of l and r;
  // equal left edges give 3.
  if (std::abs(r.left - l.right) <= 2 * SlightShift && shared) return b0.left >= a0.left ? 3 : 2;
  return 0;
}

int dodgyNoteBonus(const note* notes, const int32_t* count, int i, const stave* staves,
                   int nStaves, int first) {
  const note& n = notes[i];
  if (n.value == kValueSemibreve) return 0;
  // Each further chord partner is worth twice the one before. A head with dozens of partners
  // (a cluster of misread specks) would run the doubling past the range of an int: the bonus
  // stops growing at a ceiling that still leaves room to subtract it from a head's dodginess.
  constexpr std::int64_t ceiling = std::numeric_limits<int>::max() / 2;
  // A head with trust 10 and three partners gets 10 + 1 + 2 + 4 = 17. The sum is kept in 64 bits,
  // so the step that passes the ceiling cannot overflow before the final clamp.
  std::int64_t bonus = n.trust, step = 1;
  for (int j = 0; j < *count && bonus < ceiling; ++j) {
    const note& m = notes[j];
    if (j == i || !Live(m) || m.staveInGroup != n.staveInGroup || m.value != n.value) continue;
    if (sameChord2(notes, staves, nStaves, first, i, j) != 0) {
      bonus += step;
      step *= 2;
    }
  }
  return int(std::min(bonus, ceiling));
}

// SlightShift is used as it stands, so it must already have been set for the stave the samples
// come from.
int getBlockLength(const int* values, int n) { return CommonAverage(values, n, 2) * SlightShift; }

void sortoutNotes2(note* notes, int32_t* count, const stave* staves, int32_t* nStaves, int first) {
  const int ns = *nStaves;
  auto staveOf = [&](const note& n) { return StaveOf(staves, ns, first, n); };
  // A head without a stave gets gap 0, which makes the tolerances built on the gap exact instead
  // of failing.
  auto gapOf = [&](const note& n) { return GapDbl(staves, ns, staveOf(n)); };
  auto liveOwn = [](const note& n) { return Live(n) && Own(n); };

  // 1. Own heads off the stave stay only with a stem reaching it (or, for whole notes and
  // breves, beside an engine head of the same kind).
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    const int s = staveOf(n);
    if (!liveOwn(n) || s < 0 || staves[s].kind == kStaveTablature) continue;
    const int lines = staves[s].lines;
    if (NoteLineWithinStave(n.linePos, lines)) continue;
    const bool above = NoteLineAboveStave(n.linePos, lines);
    const bool below = NoteLineBelowStave(n.linePos, lines);
    bool stays = false;
    if (n.value <= kValueMinim) {
      const double g = gapOf(n);
      // Only the stem on the side and in the direction the head's flags name is considered; its
      // length is in stave gaps, hence the products with g below.
      const int lenUp = n.stemRight ? n.stemUpRight : n.stemUpLeft;
      const int lenDown = n.stemRight ? n.stemDownRight : n.stemDownLeft;
      // The outer stave lines are taken at the head's own left edge, because their height can vary
      // along the stave.
      const int topY = staves[s].top + GetStaveY(staves, s, n.left, &readScan);
      const int bottomY = staves[s].top + GetStaveYL(staves, s, lines - 1, n.left, &readScan);
      if (!n.stemDown && lenUp > 0) {
        // y grows downwards, so a stem reaches the stave from below when its tip is above the
        // bottom line. With g 20, top 300 and length 3 the tip is 300 - 60 - 10 = 230, which
        // reaches a bottom line at 250. A filled head above the stave with its stem up needs no
        // reach.
        stays = (above && Filled(n)) || (below && n.top - lenUp * g - g / 2 < bottomY);
      } else if (n.stemDown && lenDown > 0) {
        stays = (below && Filled(n)) || (above && n.top + g + lenDown * g + g / 2 > topY);
      }
    } else if (n.value != kValueStemAccepted) {
      for (int j = 0; j < *count && !stays; ++j) {
        const note& m = notes[j];
        stays = j != i && Live(m) && !Own(m) && m.value == n.value &&
                m.staveInGroup == n.staveInGroup && m.small == n.small && OverlapX(m, n);
      }
    } else {
      stays = false;
    }
    // The index steps back after a removal so that the head now in this slot is examined too; n
    // must not be used after removeNote.
    if (!stays) {
      removeNote(notes, count, i);
      --i;
    }
  }

  // 2. A filled head with its stem down on the left, not beamed, just left of another head.
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (!liveOwn(n) || !Filled(n) || n.beamed || !n.stemDown || n.stemRight) continue;
    const double g = gapOf(n);
    bool remove = false;
    for (int j = 0; j < *count && !remove; ++j) {
      const note& m = notes[j];
      // The neighbour may be of either origin. For a head from 100 to 130 and gap 20, its left
      // edge must lie from 120 to 150.
      remove = j != i && Live(m) && m.staveInGroup == n.staveInGroup &&
               std::abs(m.linePos - n.linePos) <= 1 && m.left >= n.left + 2 * Width(n) / 3.0 &&
               m.left <= n.right + g;
    }
    if (remove) {
      removeNote(notes, count, i);
      --i;
    }
  }

  // 3. Small heads under normal heads; 4. small heads under small heads.
  Pairs(notes, count, [&](int i, int j) {
    const note& n = notes[i];
    const note& m = notes[j];
    if (!liveOwn(n) || !liveOwn(m) || !m.small || m.staveInGroup != n.staveInGroup) return 0;
    if (!OverlapX(n, m) || !InsideV(n, m, gapOf(n) / 3)) return 0;
    if (!n.small && n.value <= kValueMinim) return 2;
    return 0;
  });
  Pairs(notes, count, [&](int i, int j) {
    const note& n = notes[i];
    const note& m = notes[j];
    if (!liveOwn(n) || !liveOwn(m) || !n.small || !m.small || m.staveInGroup != n.staveInGroup)
      return 0;
    // The head with the higher dodgy value goes; on a tie the earlier one stays, because the walk
    // meets it first as i.
    if (m.dodgy < n.dodgy || !OverlapX(n, m) || !InsideV(n, m, gapOf(n) / 3)) return 0;
    return 2;
  });

  // 5. Filled heads outside the stave at one position: by certainty, then by width.
  for (int pass = 0; pass < 2; ++pass)
    Pairs(notes, count, [&](int i, int j) {
      const note& a = notes[i];
      const note& b = notes[j];
      if (!liveOwn(a) || !liveOwn(b) || !Filled(a) || !Filled(b)) return 0;
      if ((a.linePos >= 11 && a.linePos <= 21) || a.linePos != b.linePos) return 0;
      if (a.staveInGroup != b.staveInGroup || a.small != b.small) return 0;
      // The midpoint test lets a start up to about one width of b to the left of b, or anywhere
      // along it. With b from 110 to 140, a from 100 gives 120 and passes, while a from 70 gives
      // 105 and fails.
      const int mid = (a.left + b.right) / 2;
      if (mid < b.left || mid > b.right) return 0;
      if (pass == 0 ? b.certainty < a.certainty : Width(b) < Width(a)) return 2;
      return 0;
    });

  // 6. Open, whole and breve heads at the place of a shorter head.
  Pairs(notes, count, [&](int i, int j) {
    const note& n = notes[i];
    const note& m = notes[j];
    if (!liveOwn(n) || !liveOwn(m) || n.value > kValueMinim || m.value <= kValueCrotchet ||
        m.value == n.value || m.staveInGroup != n.staveInGroup ||
        std::abs(m.linePos - n.linePos) > 1)
      return 0;
    // Certainty plays no part here: the shorter value wins whenever one box holds the other within
    // half a gap.
    return Contains(n, m, gapOf(n) / 2) ? 2 : 0;
  });

  // 7. Small short heads over long heads.
  Pairs(notes, count, [&](int i, int j) {
    const note& n = notes[i];
    const note& m = notes[j];
    if (!liveOwn(n) || !liveOwn(m) || !n.small || n.value > kValueQuaver) return 0;
    if (m.value <= kValueMinim || m.small || m.staveInGroup != n.staveInGroup ||
        std::abs(m.linePos - n.linePos) > 1 || !OverlapX(n, m))
      return 0;
    return 2;
  });

  // 8 and 9. Different values at one place.
  auto settle = [&](int i, int j, bool adjacent) {
    const note& a = notes[i];
    const note& b = notes[j];
    if (!liveOwn(a) || !liveOwn(b) || a.value == b.value || a.staveInGroup != b.staveInGroup)
      return 0;
    const bool inside = a.linePos >= 11 && a.linePos <= 21 && b.linePos >= 11 && b.linePos <= 21;
    if (adjacent ? (std::abs(a.linePos - b.linePos) != 1 || !inside) : a.linePos != b.linePos)
      return 0;
    auto longHead = [&](const note& n) {
      return n.value >= kValueSemibreve || (n.value == kValueMinim && (adjacent || inside));
    };
    if (!longHead(a) && !longHead(b)) return 0;
    const double g = gapOf(a);
    // With gap 18 and widths 24 and 20 the tolerance is max(12, 11) = 12.
    const double E = std::max(2 * g / 3, (Width(a) + Width(b)) / 4.0);
    const bool lefts = std::abs(a.left - b.left) < E, rights = std::abs(a.right - b.right) < E;
    if (adjacent ? !(lefts && rights) : !(lefts || rights)) return 0;
    const bool aWhole = a.value >= kValueSemibreve && a.value != kValueStemAccepted;
    const bool bWhole = b.value >= kValueSemibreve && b.value != kValueStemAccepted;
    // A filled head beats a whole or longer one whatever the certainties; other pairs are settled
    // by certainty, then width.
    if (aWhole && Filled(b)) return 1;
    if (bWhole && Filled(a)) return 2;
    return FirstLoses(a, b) ? 1 : 2;
  };
  Pairs(notes, count, [&](int i, int j) { return settle(i, j, false); }, false);
  Pairs(notes, count, [&](int i, int j) { return settle(i, j, true); }, false);

  // 10. Doubled open heads.
  for (int i = 0; i < *count; ++i) {
    const note& n = notes[i];
    if (!Own(n) || n.value < kValueMinim) continue;
    // A head goes when two others, each at least as certain, agree with one another in both edges.
    // Of three equal heads the first goes, and the remaining two stay because each has just one
    // peer left.
    auto peer = [&](int k) {
      const note& m = notes[k];
      return k != i && Own(m) && m.value > kValueCrotchet && m.linePos == n.linePos &&
             m.staveInGroup == n.staveInGroup && m.certainty >= n.certainty;
    };
    bool remove = false;
    for (int j = 0; j < *count && !remove; ++j) {
      if (!peer(j) || !OverlapX(notes[j], n)) continue;
      const note& second = notes[j];
      const double q = Width(second) / 4.0;
      for (int k = 0; k < *count && !remove; ++k)
        remove = k != j && peer(k) && std::abs(notes[k].left - second.left) <= q &&
                 std::abs(notes[k].right - second.right) <= q;
    }
    if (remove) {
      removeNote(notes, count, i);
      --i;
    }
  }

  // 11. Heads on one stem.
  auto offset = [](const note& n) {
    const uint16_t info = n.stemDown ? (n.stemRight ? n.stemDownRightInfo : n.stemDownLeftInfo)
                                     : (n.stemRight ? n.stemUpRightInfo : n.stemUpLeftInfo);
    return info & 0xFF;
  };
  Pairs(notes, count, [&](int i, int j) {
    const note& J = notes[i];
    const note& K = notes[j];
    if (!liveOwn(J) || !liveOwn(K) || !Filled(J) || !Filled(K) ||
        K.staveInGroup != J.staveInGroup || std::abs(K.linePos - J.linePos) > 1)
      return 0;
    if (J.stemDown != K.stemDown || J.stemRight != K.stemRight) return 0;
    if (!Contains(J, K, gapOf(J) / 2)) return 0;
    // K goes when its stem offset is the larger or its width is at most three quarters of J's,
    // such as 18 against 24. The ordered walk gives each head a turn as J.
    return offset(J) < offset(K) || 4 * Width(K) <= 3 * Width(J) ? 2 : 0;
  });

  // 12. Filled heads at one position.
  Pairs(notes, count, [&](int i, int j) {
    const note& a = notes[i];
    const note& b = notes[j];
    if (!liveOwn(a) || !liveOwn(b) || !Filled(a) || !Filled(b) ||
        a.staveInGroup != b.staveInGroup || a.linePos != b.linePos || !OverlapX(a, b))
      return 0;
    // The rule always picks a loser, so overlapping filled heads on one line cannot both survive.
    // Of two identical heads the later one stays.
    return FirstLoses(a, b) ? 1 : 2;
  }, false);
}
