// Tuplets in a bar: tuplet numbers tied to the bar's chords through brackets or beams.
#include "tuplets.h"

#include <cstdlib>
#include <vector>

#include "environ.h"
#include "findskew.h"
#include "findtupb.h"
#include "fxdszsym.h"
#include "intmath.h"
#include "mscrptio.h"

int tupletIDinbar = 0;

namespace {

// ---- What the recogniser reads of a chord (image positions while the bar is built) ----

int stemtoprow(const MScriptChord& c) { return c.stemtop.r; }
int stemtopcol(const MScriptChord& c) { return c.stemtop.c; }
int stembotrow(const MScriptChord& c) { return c.stembottom.r; }
int stembotcol(const MScriptChord& c) { return c.stembottom.c; }

int stemcolumn(const MScriptChord& c) { return (stemtopcol(c) + stembotcol(c)) / 2; }
int stemmiddlerow(const MScriptChord& c) { return (stemtoprow(c) + stembotrow(c)) / 2; }

// The column of the chord's heads: the stem column, moved 62% of a spacing towards the heads
// (left of an up stem, right of a down stem) when the stem is real.
int headcolumn(const MScriptChord& c) {
  const int col = stemcolumn(c);
  if (c.virtualstem) return col;
  return c.stemup ? col - findscal_percent(62) : col + findscal_percent(62);
}

// The stem end on the beam's side (the top of an up stem) and on the heads' side.
int beamsiderow(const MScriptChord& c) { return c.stemup ? stemtoprow(c) : stembotrow(c); }
int beamsidecol(const MScriptChord& c) { return c.stemup ? stemtopcol(c) : stembotcol(c); }
int headsiderow(const MScriptChord& c) { return c.stemup ? stembotrow(c) : stemtoprow(c); }

// The largest separations, in percent of the page's spacing, at which two chords can still
// sound together, by the basic duration of the first: heads, then stems.
struct separation {
  int num, den;  // the row applies from this duration up
  int head, stem;
};
constexpr separation separations[] = {
    {1, 1, 156, 88}, {1, 2, 120, 88}, {1, 4, 88, 56}, {1, 8, 75, 50}, {1, 16, 69, 44}, {0, 1, 62, 38},
};

const separation& separationfor(niffrat d) {
  for (const separation& s : separations)
    if (cmpniffrats(d, makeniffrat(s.num, s.den)) >= 0) return s;
  return separations[std::size(separations) - 1];
}

bool isbelowwhole(niffrat d) { return cmpniffrats(d, makeniffrat(1, 1)) < 0; }

}  // namespace

// Whether chord b follows chord a in time (rather than sounding with it in another voice).
bool chordisaheadofprevious(const MScriptChord& a, const MScriptChord& b) {
  if (a.beam.id == b.beam.id) return true;
  const niffrat da = mscrptio_shapetobasicduration(&a);
  const niffrat db = mscrptio_shapetobasicduration(&b);
  const separation& sep = separationfor(da);
  const int headgap = std::abs(headcolumn(a) - headcolumn(b));
  if (headgap <= findscal_percent(sep.head)) return false;
  int lo = b.notes[0].p, hi = b.notes[0].p;
  for (int i = 1; i < b.nofnotes; ++i) {
    lo = imin(lo, b.notes[i].p);
    hi = imax(hi, b.notes[i].p);
  }
  bool near = false;
  for (int i = 0; i < a.nofnotes; ++i)
    if (a.notes[i].p >= lo - 1 && a.notes[i].p <= hi + 1) near = true;
  if (!near) return true;
  if (isbelowwhole(da) || isbelowwhole(db))
    return std::abs(stemcolumn(a) - stemcolumn(b)) > findscal_percent(sep.stem);
  return headgap > findscal_percent(150);
}

// Gives the group its tuplet transformation when the basic durations of its chords add up to a
// value the number n makes plausible; true when it did.
bool checktupletdurationofchords(MScriptChord* const* group, int k, int n) {
  if (k < 2) return false;
  niffrat sum = makeniffrat(0, 1);
  for (int i = 0; i < k; ++i) sum = addniffrats(sum, mscrptio_shapetobasicduration(group[i]));
  const int t = getniffrattop(niffratreduce(sum));
  niffrat transform;
  if (n == 2 && t == 1)
    transform = makeniffrat(3, 2);
  else if (n == 3 && t == 3)
    transform = makeniffrat(2, 3);
  else if (n == 5 && t == 5)
    transform = makeniffrat(4, 5);
  else if (n == 6 && t == 3)
    transform = makeniffrat(4, 6);
  else
    return false;
  for (int i = 0; i < k; ++i) {
    group[i]->tuplettransform = transform;
    group[i]->tupletID = tupletIDinbar;
  }
  ++tupletIDinbar;
  return true;
}

namespace {

// The bracket a number belongs to: a complete one around it, or the two halves of one broken by
// it. False when there is none.
bool bracketfornumber(const int box[4], int stave, tupletbracketrec* found) {
  const int left = box[0], top = box[1], right = box[2], bottom = box[3];
  const int centrerow = (top + bottom) / 2;
  const int nb = findtupb_noftupletbrackets();
  int complete = -1, lefthalf = -1, righthalf = -1;
  for (int i = 0; i < nb; ++i) {
    const tupletbracketrec b = findtupb_gettupletbracket(i);
    KT_INSIST(b.lefthook || b.righthook);
    if (b.lefthook && b.righthook) {
      const int meanrow = (b.leftrow + b.rightrow) / 2;
      const int reach = findscal_forstavepercent(stave, 100);
      if (b.leftcol < left && b.rightcol > right &&
          (std::abs(meanrow - top) < reach || std::abs(meanrow - bottom) < reach))
        complete = i;
    } else if (b.lefthook) {
      if (b.rightcol < left && left - b.rightcol < findscal_forstavepercent(stave, 150) &&
          std::abs(b.rightrow - centrerow) < findscal_forstavepercent(stave, 50))
        lefthalf = i;
    } else {
      if (b.leftcol > right && b.leftcol - right < findscal_forstavepercent(stave, 150) &&
          std::abs(b.leftrow - centrerow) < findscal_forstavepercent(stave, 50))
        righthalf = i;
    }
  }
  if (complete >= 0) {
    *found = findtupb_gettupletbracket(complete);
    return true;
  }
  if (lefthalf < 0 || righthalf < 0) return false;
  const tupletbracketrec l = findtupb_gettupletbracket(lefthalf);
  const tupletbracketrec r = findtupb_gettupletbracket(righthalf);
  if (l.hooksup != r.hooksup) return false;
  *found = l;
  found->rightrow = r.rightrow;
  found->rightcol = r.rightcol;
  found->righthook = r.righthook;
  return true;
}

// Row of the bracket's line at a column, linear between its ends.
int bracketrowat(const tupletbracketrec& b, int col) {
  if (b.rightcol == b.leftcol) return b.leftrow;
  return b.leftrow + idiv((b.rightrow - b.leftrow) * (col - b.leftcol), b.rightcol - b.leftcol);
}

}  // namespace

bool checktupnumforbracket(const int box[4], int n, int stave, MScriptChord* chords, int nofchords) {
  tupletbracketrec b;
  if (!bracketfornumber(box, stave, &b)) return false;
  const int centrecol = (box[0] + box[2]) / 2;
  if (std::abs(centrecol - (b.leftcol + b.rightcol) / 2) > findscal_forstavepercent(stave, 100)) return false;

  // The chords under (or over) the bracket, in bar order.
  const int margin = findscal_forstavepercent(stave, 75);
  std::vector<MScriptChord*> group;
  for (int i = 0; i < nofchords; ++i) {
    const MScriptChord& c = chords[i];
    const int col = stemcolumn(c);
    if (col <= b.leftcol - margin || col >= b.rightcol + margin) continue;
    const int line = bracketrowat(b, col);
    const bool above = stemmiddlerow(c) < line;
    const bool below = stemmiddlerow(c) > line;
    if (b.hooksup ? above : below) group.push_back(&chords[i]);
  }

  // Two voices under one bracket: keep the voice whose stems point towards the bracket.
  bool twovoices = false;
  for (std::size_t i = 1; i < group.size(); ++i)
    if (!chordisaheadofprevious(*group[i - 1], *group[i])) twovoices = true;
  if (twovoices) {
    std::vector<MScriptChord*> kept;
    for (MScriptChord* c : group)
      if (bool(c->stemup) != bool(b.hooksup)) kept.push_back(c);
    group.swap(kept);
  }
  return checktupletdurationofchords(group.data(), static_cast<int>(group.size()), n);
}

namespace {

// Whether the sub-beam group[0 .. k - 1] carries the number.
bool subbeamfitsnumber(MScriptChord* const* group, int k, const int box[4], int n, int stave) {
  if (k < 2 || k > n) return false;
  const MScriptChord& first = *group[0];
  const MScriptChord& last = *group[k - 1];
  const int c0 = beamsidecol(first), c1 = beamsidecol(last);
  if (box[0] < c0 || box[2] > c1) return false;
  const int centrecol = (box[0] + box[2]) / 2;
  const int centrerow = (box[1] + box[3]) / 2;
  if (std::abs(centrecol - (c0 + c1) / 2) > findscal_forstavepercent(stave, 200)) return false;
  const int meanrow = (beamsiderow(first) + beamsiderow(last)) / 2;
  const int reach = findscal_forstavepercent(stave, 150);
  if (std::abs(box[1] - meanrow) < reach || std::abs(box[3] - meanrow) < reach) return true;
  for (int i = 0; i < k; ++i)
    if (std::abs(centrerow - headsiderow(*group[i])) < findscal_forstavepercent(stave, 400) &&
        std::abs(centrecol - headcolumn(*group[i])) < findscal_forstavepercent(stave, 200))
      return true;
  return false;
}

}  // namespace

bool checktupnumagainstbeams(const int box[4], int n, int stave, MScriptChord* chords, int nofchords) {
  // The beam groups in the order of their first chord.
  std::vector<int> ids;
  for (int i = 0; i < nofchords; ++i) {
    bool seen = false;
    for (int id : ids) seen = seen || id == chords[i].beam.id;
    if (!seen) ids.push_back(chords[i].beam.id);
  }
  for (int level = 1; level <= 5; ++level)
    for (int id : ids) {
      std::vector<MScriptChord*> sub;
      bool open = false;
      for (int i = 0; i < nofchords; ++i) {
        MScriptChord& c = chords[i];
        if (c.beam.id != id) continue;
        if (!open) {
          if (c.beam.nofright == level && c.beam.nofleft < level) {
            sub.assign(1, &c);
            open = true;
          }
          continue;
        }
        if (c.beam.nofleft >= level || c.beam.nofright >= level) sub.push_back(&c);
        if (c.beam.nofright < level) {
          open = false;
          if (subbeamfitsnumber(sub.data(), static_cast<int>(sub.size()), box, n, stave) &&
              checktupletdurationofchords(sub.data(), static_cast<int>(sub.size()), n))
            return true;
        }
      }
    }
  return false;
}

void lookfortupletsigns(int x0, int top, int x1, int bottom, int stave, MScriptChord* chords, int nofchords) {
  const int nsymbols = fxdszsym_nofsymbols();
  for (int i = 0; i < nsymbols; ++i) {
    if (!fxdszsym_istupletnumber(i)) continue;
    int box[4];
    fxdszsym_getboxofsymbol(i, box);
    if (box[0] <= x0 || box[1] <= top || box[2] >= x1 || box[3] >= bottom) continue;
    const int n = fxdszsym_numberoftuplet(i);
    if (!checktupnumforbracket(box, n, stave, chords, nofchords))
      checktupnumagainstbeams(box, n, stave, chords, nofchords);
  }
}
