/*
 * Turns the arcs and hairpins found by the recognition engine into page records and hangs them on
 * note heads as marks. The Vendrel_Find functions append to arrays the caller owns, storing a slur
 * as its chord plus a scaled bulge and a hairpin as two lines. slurtieOverlaps then clears dots
 * that lie on an arc, while jointoNotes and joinHairpins choose heads and add marks. A mark's link
 * is an index into the slur or hairpin array, so entries must keep their places once linked;
 * dropped or merged ones are flagged or left unmarked, not erased.
 */
#include "assembly/SlurLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "records/PageRecord.h"
#include "reading/NoteChords.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "assembly/NoteValues.h"

namespace {

// Heads with dodgy above 5 take no part in any search here, neither as targets nor as neighbours
// that limit a slur.
bool isHead(const note& n) { return n.dodgy <= 5; }

int gapOf(const stave* staves, int nStaves, int i) {
  return calcStaveGapInt(staves, nStaves, i, &readScan);
}

// An engine arc usable for geometry: positive width, a radius and a chord.
bool usableArc(const EngineSlur* s, ArcCentre* c) {
  if (!s || s->rightColumn - s->leftColumn <= 0) return false;
  return slurarccentre(s, c);
}

// Returns false and leaves the note alone when the mark array is full. The slot is zeroed first
// because removeMark leaves old contents behind the last mark in use.
bool addMark(note& n, int type, int link) {
  if (n.nAppend < 0 || n.nAppend >= kMaxAppenditures) return false;
  appenditure& a = n.appenditures[n.nAppend++];
  std::memset(&a, 0, sizeof a);
  a.type = int16_t(type);
  a.link = link;
  return true;
}

// Later marks move down one place, so index m then holds the next mark. m must be a mark in use,
// since the count drops in any case.
void removeMark(note& n, int m) {
  for (int i = m; i + 1 < MarksInUse(n); ++i) n.appenditures[i] = n.appenditures[i + 1];
  --n.nAppend;
}

// The stem length a head's box is lengthened by, in gaps, and whether it goes down.
int stemGaps(const note& n) {
  // Values above kValueMinim get no stem length. The result has no sign, so callers read stemDown
  // themselves to know which edge of the box to move.
  if (n.value > kValueMinim) return 0;
  if (n.stemDown) return n.stemRight ? n.stemDownRight : n.stemDownLeft;
  return n.stemRight ? n.stemUpRight : n.stemUpLeft;
}

}  // namespace

int SlurApexY(const slurtie& s) {
  // The low seven bits of bulge are the arc's height in 127ths of its width, and bit 128 means it
  // curves upwards. With width 254, both ends on row 300 and bulge 148, the height is 20 * 254 /
  // 127 = 40 and the apex row is 260; bulge 20 gives 340.
  const int h = (s.bulge & 127) * (s.x1 - s.x0) / 127;
  const int mid = (s.y0 + s.y1) / 2;
  return (s.bulge & 128) ? mid - h : mid + h;
}

// Steps from the chord's middle at right angles to it; the sign of the radius picks the side. Ends
// at row 100, columns 0 and 80, with radius 50 give d = 80, h = 30, k = 0.375 and a centre at row
// 70, column 40. Radius -50 puts it at row 130.
bool slurarccentre(const EngineSlur* s, ArcCentre* centre) {
  const double r0 = s->leftRow, c0 = s->leftColumn, r1 = s->rightRow, c1 = s->rightColumn;
  const double R = s->radius;
  const double d = std::sqrt((c0 - c1) * (c0 - c1) + (r1 - r0) * (r1 - r0));
  // Both values are divisors below. The centre is not written when this fails.
  if (R == 0 || d == 0) return false;
  // A chord longer than the diameter would give a negative root; clamped, the centre falls on the
  // chord's middle.
  const double h = std::sqrt(std::max(0.0, R * R - d * d / 4));
  const double k = R * h / (std::fabs(R) * d);
  centre->row = int((r0 + r1) / 2 + (c0 - c1) * k);
  centre->column = int((c0 + c1) / 2 + (r1 - r0) * k);
  return true;
}

// Appends from *count up to kMaxPageSlurs. The count rises only once a record is complete, so a
// skipped arc's slot is used again by the next one.
bool Vendrel_FindSlursTies(int system, slurtie* slurs, int* count) {
  const int n = engineview_nofslursinsystem(system);
  for (int i = 0; i < n && *count < kMaxPageSlurs; ++i) {
    const EngineSlur* e = engineview_getslur(system, i);
    ArcCentre c;
    if (!usableArc(e, &c)) continue;
    slurtie& s = slurs[*count];
    std::memset(&s, 0, sizeof s);
    s.x0 = int16_t(e->leftColumn);
    s.y0 = int16_t(e->leftRow);
    s.x1 = int16_t(e->rightColumn);
    s.y1 = int16_t(e->rightRow);
    const int w = s.x1 - s.x0;
    if (w <= 0) continue;  // the ends did not survive the page's 16-bit coordinates
    // The centre's column as a share of the chord, 0 to 127; a centre beyond either end is pinned
    // to that end.
    s.apex = uint8_t(std::clamp((c.column - s.x0) * 127 / w, 0, 127));
    const int mid = (s.y0 + s.y1) / 2, r = e->radius;
    // A negative radius means an upward arc whose top row is c.row + r. For the chord of 80 on row
    // 100 with radius -50, that is 130 - 50 = 80, a height of 20, stored as 20 * 127 / 80 = 31
    // plus 128. The clamp comes before the 128 so that the height cannot spill into the direction
    // bit.
    if (r < 0)
      s.bulge = uint8_t(std::clamp((mid - (c.row + r)) * 127 / w, 0, 127) + 128);
    else
      s.bulge = uint8_t(std::clamp((r + c.row - mid) * 127 / w, 0, 127));
    ++*count;
  }
  return true;
}

bool Vendrel_FindHairpins(int system, int staveInSystem, hairpin* lines, int* count, int) {
  const int n = engineview_nofdynamicsinstave(system, staveInSystem);
  // Each hairpin takes two neighbouring entries, so the loop stops unless both fit.
  for (int i = 0; i < n && *count <= kMaxPageHairpinLines - 2; ++i) {
    const EngineDynamic* d = engineview_getdynamic(system, staveInSystem, i);
    if (!d || d->type > kDynamicCrescendo) continue;
    const int m = (d->top + d->bottom) / 2;
    hairpin& a = lines[*count];
    hairpin& b = lines[*count + 1];
    std::memset(&a, 0, sizeof a);
    std::memset(&b, 0, sizeof b);
    a.x0 = b.x0 = int16_t(d->left);
    a.x1 = b.x1 = int16_t(d->right);
    if (d->type == kDynamicDiminuendo) {
      a.y0 = int16_t(d->top);
      b.y0 = int16_t(d->bottom);
      a.y1 = b.y1 = int16_t(m);
    } else {
      a.y0 = b.y0 = int16_t(m);
      a.y1 = int16_t(d->top);
      b.y1 = int16_t(d->bottom);
    }
    *count += 2;
  }
  return true;
}

// Tests the box, with x1 and y1 exclusive, against each arc of the system. The arc's rows at the
// two ends of the shared columns give the span compared with the box.
bool EngineRectWithinSlurTie(int system, int x0, int y0, int x1, int y1) {
  const int n = engineview_nofslursinsystem(system);
  for (int i = 0; i < n; ++i) {
    const EngineSlur* s = engineview_getslur(system, i);
    if (!s || s->leftColumn >= x1 || s->rightColumn < x0) continue;
    ArcCentre c;
    if (!usableArc(s, &c)) continue;
    const int xa = std::max(x0, s->leftColumn), xb = std::min(x1, s->rightColumn);
    // A column meets the circle in two rows. A centre below the chord means the arc is the upper
    // one.
    const bool centreBelow = c.row > (s->leftRow + s->rightRow) / 2;
    // Widened before multiplying: a radius of 50000 squares to 2500000000, beyond a 32-bit int.
    const long long R2 = (long long)s->radius * s->radius;
    auto rowAt = [&](int x) {
      const long long dx = (long long)x - c.column;
      // A chord longer than the arc's diameter leaves points outside the circle: they take the
      // circle's widest row.
      const double root = std::sqrt(double(std::max(0LL, R2 - dx * dx)));
      return int(centreBelow ? c.row - root : c.row + root);
    };
    const int ra = rowAt(xa), rb = rowAt(xb);
    if (std::min(ra, rb) < y1 && std::max(ra, rb) >= y0) return true;
  }
  return false;
}

// Arcs are looked up by system, so the slur array and its counts are not read. Only heads on stave
// k of the group are treated.
void slurtieOverlaps(slurtie*, int, int*, int k, const stave* staves, int nStaves, int firstStave,
                     note* notes, int* nNotes) {
  const int system = staves[firstStave].system;
  const int F = getStavefromGroup(staves, nStaves, firstStave, k);
  if (F < 0) return;
  const int G = gapOf(staves, nStaves, F);
  // x range of a head's dots: its dot mark, else a gap right of the head.
  auto dotX = [&](const note& n, int* l, int* r, const appenditure** mark) {
    *mark = nullptr;
    // The first mark of type 32 to 34 is taken as the dot mark, and it is handed back so that the
    // caller can use its rows too.
    for (int m = 0; m < MarksInUse(n); ++m)
      if (n.appenditures[m].type >= 32 && n.appenditures[m].type <= 34) {
        *mark = &n.appenditures[m];
        break;
      }
    if (*mark) {
      *l = (*mark)->left;
      *r = (*mark)->right;
    } else {
      *l = n.right;
      *r = n.right + G;
    }
  };
  // The two dot tests over a box; true when either fired.
  auto testDots = [&](note& n, int l, int t, int r, int b) {
    // An arc through the dot area costs one dot; one through its first half gap clears them all.
    // With two dots, an arc over the far part leaves one. Both callers pass heads with dots above
    // 0, so the count cannot go negative.
    bool fired = false;
    if (Vendrel_RectWithinVendrelSlurTie(system, l, t, r, b)) {
      n.dots = int16_t(n.dots - 1);
      fired = true;
    }
    if (Vendrel_RectWithinVendrelSlurTie(system, l, t, l + G / 2, b)) {
      n.dots = 0;
      fired = true;
    }
    return fired;
  };
  for (int i = 0; i < *nNotes; ++i) {
    note& n = notes[i];
    if (!isHead(n) || n.staveInGroup != k) continue;
    bool fired = false;
    int l = 0, r = 0, t = n.top, b = n.bottom;
    if (n.dots > 0) {
      const appenditure* mark;
      dotX(n, &l, &r, &mark);
      if (mark) {
        // Keeps only the rows shared by head and mark. These rows also serve for the chord's other
        // heads below.
        t = std::max<int>(n.top, mark->top);
        b = std::min<int>(n.bottom, mark->bottom);
      }
      fired = testDots(n, l, t, r, b);
    }
    // Only the first mark of type 149 is looked at, with a quarter gap added on each side. Leaving
    // the loop at once also avoids walking on over marks that have just shifted.
    for (int m = 0; m < MarksInUse(n); ++m) {
      const appenditure& a = n.appenditures[m];
      if (a.type != 149) continue;
      if (Vendrel_RectWithinVendrelSlurTie(system, a.left - G / 4, a.top, a.right + G / 4,
                                           a.bottom))
        removeMark(n, m);
      break;
    }
    if (!fired) continue;
    // Once an arc has touched this head's dots, the rest of its chord is tested too: columns from
    // each head's own dots, rows from head i, so heads at other heights can lose dots to the same
    // arc.
    for (int j = 0; j < *nNotes; ++j) {
      note& o = notes[j];
      if (j == i || !isHead(o) || o.staveInGroup != k || o.dots <= 0) continue;
      if (!sameChord(notes, staves, nStaves, firstStave, i, j)) continue;
      int ol, orr;
      const appenditure* mark;
      dotX(o, &ol, &orr, &mark);
      testDots(o, ol, t, orr, b);
    }
  }
}

void jointoNotes(note* notes, int* nNotes, slurtie* slurs, int first, int* count, int k,
                 int halfGap, const stave* staves, int nStaves, int firstStave) {
  const int G = 2 * halfGap;
  // How far outside the slur's ends a head may lie: with halfGap 8, 32 columns, or 64 when
  // g_ReadingUsingHNP is set.
  const int T = g_ReadingUsingHNP ? 4 * G : 2 * G;
  const int F = getStavefromGroup(staves, nStaves, firstStave, k);
  if (F < 0) return;
  auto staveOfNote = [&](const note& n) {
    return getStavefromGroup(staves, nStaves, firstStave, n.staveInGroup);
  };
  for (int s = first; s < *count; ++s) {
    slurtie& sl = slurs[s];
    if (sl.apex == kSlurDropped) continue;
    const int a = SlurApexY(sl);
    // A flat arc has its apex on the chord's middle and so counts as below.
    const bool above = a < (sl.y0 + sl.y1) / 2;
    // The slur must keep to one side of stave F and clear of its neighbour on that side.
    bool sideOk;
    if (!above) {
      const int top = staves[F].top;
      sideOk = sl.y0 >= top && sl.y1 >= top && a >= top;
      if (sideOk && F < nStaves - 1) {
        // Starts at the next stave's top line and moves up to the highest nearby head or stem tip.
        // A head top at row 380 with an upward stem of 3 gaps of 16 brings it to 332, and the
        // whole slur must stay above that.
        int limit = staves[F + 1].top;
        for (int j = 0; j < *nNotes; ++j) {
          const note& o = notes[j];
          if (!isHead(o) || staveOfNote(o) != F + 1) continue;
          if (o.right < sl.x0 - 2 * G || o.left > sl.x1 + 2 * G) continue;
          int ht = o.top;
          if (!o.stemDown && o.value <= kValueMinim)
            ht -= gapOf(staves, nStaves, F + 1) * (o.stemRight ? o.stemUpRight : o.stemUpLeft);
          limit = std::min(limit, ht);
        }
        sideOk = sl.y0 < limit && sl.y1 < limit && a < limit;
      }
    } else {
      const int bottom = staves[F].bottom;
      sideOk = sl.y0 <= bottom && sl.y1 <= bottom && a <= bottom;
      if (sideOk && F > 0) {
        // The mirror case: the limit moves down to the lowest nearby head, taken as one gap tall,
        // or to its stem tip.
        int limit = staves[F - 1].bottom;
        for (int j = 0; j < *nNotes; ++j) {
          const note& o = notes[j];
          if (!isHead(o) || staveOfNote(o) != F - 1) continue;
          if (o.right < sl.x0 - 2 * G || o.left > sl.x1 + 2 * G) continue;
          const int g = gapOf(staves, nStaves, F - 1);
          int hb = o.top + g;
          if (o.stemDown && o.value <= kValueMinim)
            hb += g * (o.stemRight ? o.stemDownRight : o.stemDownLeft);
          limit = std::max(limit, hb);
        }
        sideOk = sl.y0 > limit && sl.y1 > limit && a > limit;
      }
    }
    if (!sideOk) continue;
    // 65536 stands for no head yet; L and R stay -1 when none qualifies.
    int LD = 65536, LDy = 65536, L = -1;
    int RD = 65536, RDy = 65536, R = -1;
    for (int i = 0; i < *nNotes; ++i) {
      const note& n = notes[i];
      if (!isHead(n) || n.staveInGroup != k) continue;
      // The box covers head and stem, so a slur ending at a stem tip is at distance 0 from its
      // note.
      int bt = n.top, bb = n.top + G;
      const int sg = stemGaps(n);
      if (n.value <= kValueMinim) {
        if (n.stemDown) bb += G * sg;
        else bt -= G * sg;
      }
      auto consider = [&](int x, int y, int* D, int* Dy, int* who) {
        // An upper slur may not end below the box, nor a lower slur above it.
        if (above ? !(y <= bb) : !(bt <= y)) return;
        // Distance to the nearer edge, negative inside and then raised to 0. For a head at columns
        // 100 to 120, x = 130 gives 10 and x = 115 gives 0. At equal distance the earlier head
        // stays.
        int dx = 2 * x >= n.left + n.right ? x - n.right : n.left - x;
        int dy = 2 * y >= bt + bb ? y - bb : bt - y;
        dx = std::max(dx, 0);
        dy = std::max(dy, 0);
        const int d = int(std::floor(std::sqrt(double(dx) * dx + double(dy) * dy)));
        if ((dx == 0 && dy < *Dy) || d < *D) {
          *Dy = dy;
          *D = d;
          *who = i;
        }
      };
      if (n.right >= sl.x0 - T) consider(sl.x0, sl.y0, &LD, &LDy, &L);
      if (n.left <= sl.x1 + T) consider(sl.x1, sl.y1, &RD, &RDy, &R);
    }
    if (L < 0) continue;
    bool oneNote = false;
    if (R >= 0 && R != L) {
      if (notes[R].left <= notes[L].right) continue;
    } else {
      // With no separate right-hand head, the slur may run on past the last note. That is accepted
      // only if no head on the stave starts beyond half a head width to the right: for a head at
      // 100 to 120, one starting at 131 rules it out.
      const note& l = notes[L];
      const int reach = l.right + (l.right - l.left) / 2;
      bool other = false;
      for (int i = 0; i < *nNotes && !other; ++i)
        other = i != L && isHead(notes[i]) && notes[i].staveInGroup == k && notes[i].left > reach;
      if (other || sl.x1 <= l.right) continue;
      oneNote = true;
    }
    note& ln = notes[L];
    if (ln.nAppend >= kMaxAppenditures) continue;
    if (oneNote) {
      addMark(ln, kMarkSlurRunsOn, s);
      continue;
    }
    note& rn = notes[R];
    // Both heads are checked for room before either is marked, so a start is not left without its
    // end.
    if (rn.nAppend >= kMaxAppenditures) continue;
    // A link shared by both heads means an earlier slur already joins them; a second one gets no
    // marks.
    bool joined = false;
    for (int p = 0; p < MarksInUse(ln) && !joined; ++p) {
      const appenditure& x = ln.appenditures[p];
      if (x.type != kMarkSlurStart && x.type != kMarkSlurRunsOn) continue;
      for (int q = 0; q < MarksInUse(rn) && !joined; ++q) {
        const appenditure& y = rn.appenditures[q];
        joined = (y.type == kMarkSlurRunsOn || y.type == kMarkSlurEnd) && y.link == x.link;
      }
    }
    if (joined) continue;
    addMark(ln, kMarkSlurStart, s);
    addMark(rn, kMarkSlurEnd, s);
  }
}

// First merges broken pieces of a line, then pairs lines into wedges. Merged lines stay in the
// array, flagged as joined, so indices used as links remain valid. On success line i stands for
// the whole wedge: its centre line plus half the opening.
void joinHairpins(hairpin* h, int first, int e, int* count, int u, note* notes, int* nNotes,
                  const stave* staves, int nStaves, int firstStave) {
  const int n = *count;
  auto descends = [](const hairpin& l) { return l.y0 < l.y1; };
  auto ascends = [](const hairpin& l) { return l.y0 > l.y1; };
  // 1. Merging of overlapping and continuing lines.
  for (int i = first; i < n; ++i) {
    hairpin& a = h[i];
    if (HairpinJoined(a)) continue;
    for (int j = first; j < n; ++j) {
      hairpin& b = h[j];
      if (j == i || HairpinJoined(b)) continue;
      // Lines of opposite slope are the two edges of a wedge and must stay apart. A level line has
      // neither slope and may merge with either.
      if ((descends(a) && ascends(b)) || (ascends(a) && descends(b))) continue;
      if (a.x1 > b.x0 && a.x0 <= b.x1 && a.y1 > b.y0 && a.y0 <= b.y1) {
        // Two falling lines, (100,50) to (200,70) and (150,60) to (260,85), become (100,50) to
        // (260,85). Later lines are compared with the lengthened one.
        a.x0 = int16_t(std::min<int>(a.x0, b.x0));
        a.x1 = int16_t(std::max<int>(a.x1, b.x1));
        a.y0 = int16_t(descends(a) ? std::min<int>(a.y0, b.y0) : std::max<int>(a.y0, b.y0));
        a.y1 = int16_t(descends(a) ? std::max<int>(a.y1, b.y1) : std::min<int>(a.y1, b.y1));
        SetHairpinJoined(b);
      } else if (b.x0 >= a.x1 && b.x0 < a.x1 + 4 * u && std::abs(a.y1 - b.y0) < 4 * u) {
        // The gap is bridged by taking over b's far end. With u = 8, a line ending at column 200,
        // row 70 is continued by one starting at column 225, row 75, as both differences are under
        // 32.
        a.x1 = b.x1;
        a.y1 = b.y1;
        SetHairpinJoined(b);
      } else if (b.x1 < a.x0 && b.x1 >= a.x0 - 4 * u && std::abs(a.y0 - b.y1) < 4 * u) {
        a.x0 = b.x0;
        a.y0 = b.y0;
        SetHairpinJoined(b);
      }
    }
  }
  // 2. Pairing into wedges and attaching each to a head.
  auto onBeam = [&](int i) {
    // Only lines from index e on are checked against beams; earlier ones pass untested.
    const hairpin& l = h[i];
    return i >= e && overlappingNoteBeam(notes, *nNotes, l.x0, std::min<int>(l.y0, l.y1), l.x1,
                                         std::max<int>(l.y0, l.y1), 2, true);
  };
  const int system = staves[firstStave].system;
  const int openingLimit = readScan.scannedDpi / 50;
  for (int i = first; i < n; ++i) {
    hairpin& a = h[i];
    if (HairpinJoined(a) || onBeam(i)) continue;
    for (int j = first; j < n; ++j) {
      if (j == i || HairpinJoined(h[j]) || onBeam(j)) continue;
      const hairpin& b = h[j];
      // Ends may differ by a fifth of the line's length, but at least 2 * u is allowed: with u =
      // 8, 16 for a length of 60 and 40 for 200.
      const int H = std::max(2 * u, (a.x1 - a.x0) / 5);
      const bool A0 = std::abs(a.x0 - b.x0) <= H, A1 = std::abs(a.x1 - b.x1) <= H;
      const int d0 = std::abs(a.y0 - b.y0), d1 = std::abs(a.y1 - b.y1);
      if (!((A0 && d0 <= 6 * u) || (A1 && d1 <= 6 * u))) continue;
      int wedge = 0;
      // Left ends together and right ends apart. With u = 8, left rows 120 and 120 and right rows
      // 100 and 140 give d1 = 40, at least 32; the opening becomes 20 and a's right end moves to
      // row 120, the middle. The next test is the mirror, and the two cannot both hold.
      if (A0 && d0 <= 6 * u && A1 && d1 >= d0 + 4 * u && d1 <= 40 * u) {
        SetHairpinOpening(a, d1 / 2);
        a.y1 = int16_t((a.y1 + b.y1) / 2);
        wedge = kMarkCrescendoStart;
      }
      if (A0 && A1 && d1 <= 6 * u && d0 >= d1 + 4 * u && d0 <= 40 * u) {
        SetHairpinOpening(a, d0 / 2);
        a.y0 = int16_t((a.y0 + b.y0) / 2);
        wedge = kMarkDiminuendoStart;
      }
      if (HairpinOpening(a) <= openingLimit) continue;
      bool crossed = false;
      // Compares the wedge's box, centre line plus and minus the opening, with those of other
      // lines that have an opening. Touching rows count as crossing.
      for (int k = first; k < n && !crossed; ++k) {
        const hairpin& o = h[k];
        if (k == i || HairpinOpening(o) == 0) continue;
        if (!(o.x0 < a.x1 && o.x1 > a.x0)) continue;
        const int oa = HairpinOpening(a), oo = HairpinOpening(o);
        const int aTop = std::min<int>(a.y0, a.y1) - oa, aBottom = std::max<int>(a.y0, a.y1) + oa;
        const int oTop = std::min<int>(o.y0, o.y1) - oo, oBottom = std::max<int>(o.y0, o.y1) + oo;
        crossed = aTop <= oBottom && oTop <= aBottom;
      }
      // A partner that fits neither shape leaves wedge at 0, even if a still carries an opening
      // from an earlier partner.
      if (crossed || wedge == 0) continue;
      // Drops a centre line that falls by more than two thirds of its width: over 90 columns, 60
      // rows pass and 61 do not.
      if (2 * (a.x1 - a.x0) < 3 * (a.y1 - a.y0)) continue;
      // The stave whose centre is nearest the wedge's middle height, and its runner-up.
      const int t = (a.y0 + a.y1) / 2;
      int N = -1, W = -1, dN = 0, dW = 0;
      for (int s = 0; s < nStaves; ++s) {
        const int d = std::abs(t - (staves[s].top + staves[s].bottom) / 2);
        if (N < 0 || d <= dN) {
          W = N;
          dW = dN;
          N = s;
          dN = d;
        } else if (W < 0 || d <= dW) {
          W = s;
          dW = d;
        }
      }
      auto inGroup = [&](int s) { return s >= firstStave && staves[s].system == system; };
      if (N < 0 || !inGroup(N)) continue;
      bool useW = false;
      // Heads of the second stave also qualify when the wedge lies about midway. With W at rows
      // 100 to 164 and N at 300 to 364, t = 240 gives distances 92 and 108, and 8 * 16 = 128 is
      // under the centre spacing of 200. At t = 250 it is 288, so only N counts.
      if (W >= 0 && inGroup(W)) {
        const int cN = (staves[N].top + staves[N].bottom) / 2;
        const int cW = (staves[W].top + staves[W].bottom) / 2;
        const int between = (staves[W].bottom + staves[N].top) / 2;
        useW = std::abs(t - between) <= std::abs(t - cN) && 8 * std::abs(dN - dW) < std::abs(cN - cW);
      }
      int best = -1, bestD = 0;
      for (int q = 0; q < *nNotes; ++q) {
        const note& o = notes[q];
        if (!isHead(o) || o.nAppend > 9) continue;
        const int st = getStavefromGroup(staves, nStaves, firstStave, o.staveInGroup);
        if (st != N && !(useW && st == W)) continue;
        // A head wider than half the wedge is passed over. Among the rest, the left edge nearest
        // the wedge's left end wins, for both kinds of wedge.
        if (2 * (o.right - o.left) > a.x1 - a.x0) continue;
        const int d = std::abs(o.left - a.x0);
        if (best < 0 || d < bestD) {
          best = q;
          bestD = d;
        }
      }
      if (best < 0) continue;
      // Both lines are flagged so that neither is paired again, but only line i is linked. The
      // stored row is the centre of the chosen head's stave, which may be the runner-up.
      SetHairpinJoined(a);
      SetHairpinJoined(h[j]);
      const int st = getStavefromGroup(staves, nStaves, firstStave, notes[best].staveInGroup);
      a.reserved = (staves[st].top + staves[st].bottom) / 2;
      addMark(notes[best], wedge, i);
      break;
    }
  }
}
