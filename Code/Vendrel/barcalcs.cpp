/*
 * Finds the barlines of each system and cuts its staves into bars, adding chords, signatures,
 * clefs and closing barlines to the score. barcalcs_interp drives it: candidate lines are grouped
 * into sets per stave, the sets of one reference stave are put to a vote of the staves, and the
 * accepted ones divide every stave alike. The working arrays are shared by these steps and live
 * for one system, with systembars counting the accepted barlines. Columns in the per-stave sets
 * are image columns, while those in systembarsets are offsets from a stave's left edge.
 */
#include "barcalcs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "barchords.h"
#include "environ.h"
#include "findbarl.h"
#include "findskew.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "mocgcalc.h"
#include "onebpp.h"
#include "stavequery.h"
#include "tuplets.h"

int nofbarsinstave[barcalcs_maxstaves];
barlineset* barsinstave[barcalcs_maxstaves];
barlineset* systembarsets = nullptr;
MScriptBarline* systemmscriptbarlines = nullptr;
// Two ints, the outer left and right edge, for every bar and stave place; origposn does the
// indexing.
int* origbarlineposnsforsystem = nullptr;
int systembars = 0;

namespace {

int spacings(int n) { return findscal_percent(100 * n); }

// Needs a set with at least one line; findbarsinstave puts a line into each set as it opens it.
int midcolumn(const barlineset& set) { return (set.lines[0].column + set.lines[set.noflines - 1].column) / 2; }

int* origposn(int bar, int place) {
  // Each bar takes a full row of barcalcs_maxstaves places whatever the system's size, so bar 2,
  // place 3 starts at int (2 * barcalcs_maxstaves + 3) * 2.
  return origbarlineposnsforsystem + (static_cast<long long>(bar) * barcalcs_maxstaves + place) * 2;
}

// Goes over all places, not just those of the current system, and clears each count with its array
// so that no count outlives its data.
void freesystem() {
  for (int i = 0; i < barcalcs_maxstaves; ++i) {
    heapmem_free(&barsinstave[i]);
    nofbarsinstave[i] = 0;
  }
  heapmem_free(&systembarsets);
  heapmem_free(&systemmscriptbarlines);
  heapmem_free(&origbarlineposnsforsystem);
  systembars = 0;
}

// The system's barlines, left to right by their column, then by index.
void systembarlines(int system, barindexlist& list) {
  const findstav_corners c = findstav_systemposition(system);
  const int left = std::max(0, std::min(c.topleft.p2, c.bottomleft.p2) - spacings(1));
  const int right = std::max(c.topright.p2, c.bottomright.p2) + spacings(1);
  const int top = std::max(0, std::min(c.topleft.p1, c.topright.p1) - spacings(1));
  const int bottom = std::max(c.bottomleft.p1, c.bottomright.p1);
  list.n = lnheadpt_search(8, left, top, right + 1, bottom + 1, &list.items);
  // Falling back on the index makes the order definite for equal columns. findbarsinstave relies
  // on left to right order, since it compares a line only with the last set.
  std::sort(list.items, list.items + list.n, [](int a, int b) {
    const int ca = mocgcalc_positionofobject(6, a).p2, cb = mocgcalc_positionofobject(6, b).p2;
    return ca != cb ? ca < cb : a < b;
  });
}

}  // namespace

// s is the stave's number overall, place its position within the system, which indexes the arrays.
void findbarsinstave(int s, const int* barlines, int nofbarlines, int place) {
  barlineset* sets = barsinstave[place];
  int& n = nofbarsinstave[place];
  for (int k = 0; k < nofbarlines; ++k) {
    const int b = barlines[k];
    const geompoint top = findbarl_gettop(b), bottom = findbarl_getbottom(b);
    const int mrow = findstav_middleposn(s, (top.p2 + bottom.p2) / 2);
    // A line belongs to the stave only if it crosses the stave's middle row. This also keeps the
    // divisor below from being zero.
    if (!(top.p1 < mrow && mrow < bottom.p1)) continue;
    // The column where a slanting line meets the middle row: from row 100, column 500 to row 200,
    // column 510, with the middle at row 150, it is 500 + 50 * 10 / 100 = 505.
    const int col = top.p2 + idiv((mrow - top.p1) * (bottom.p2 - top.p2), bottom.p1 - top.p1);
    // Lines at the very start of the stave do not end a bar and are passed over.
    if (col < findstav_leftposn(s) + spacings(2)) continue;
    barlineset* set = nullptr;
    // Closeness is measured from the set's last line, so a set can grow line by line beyond two
    // spacings in all. A full set drops further lines instead of opening a new one.
    if (n > 0 && col < sets[n - 1].lines[sets[n - 1].noflines - 1].column + spacings(2)) {
      set = &sets[n - 1];
      if (set->noflines >= barcalcs_maxlinesinset) continue;
    } else {
      set = &sets[n++];
      set->noflines = 0;
    }
    auto& line = set->lines[set->noflines++];
    line.column = col;
    line.width = findbarl_getwidth(b);
    line.thick = findbarl_getcouldbethinbar(b) ? 0 : 1;
  }
}

// Takes the stave with the most sets, on ties the one nearest the middle, then the upper one.
// Counts of 6, 5, 5, 6 give the middle 2 and so stave 3. Without staves the result is -1.
int barcalcs_referencestave(int nofstaves) {
  int most = 0;
  for (int i = 0; i < nofstaves; ++i) most = std::max(most, nofbarsinstave[i]);
  const int middle = nofstaves / 2;
  int best = -1;
  for (int i = 0; i < nofstaves; ++i)
    if (nofbarsinstave[i] == most && (best < 0 || std::abs(i - middle) < std::abs(best - middle))) best = i;
  return best;
}

int typeofbarline(int s, const barlineset& set) {
  const int first = set.lines[0].column, last = set.lines[set.noflines - 1].column;
  const int toprow = findstav_toplineposn(s, first), botrow = findstav_botlineposn(s, first);
  const int sp = spacings(1);
  bool left = false, right = false;
  barindexlist dots;
  dots.n = fxdszsym_makelist(fxdszsym_isrepeatdot, &dots.items);
  for (int dot : dots) {
    int box[4];
    fxdszsym_getboxofsymbol(dot, box);
    if (!(box[1] > toprow && box[3] < botrow)) continue;
    // A repeat is named after the side its dots are on. The dot must start left of the first line
    // and reach within one spacing of it; the right side mirrors this from the last line.
    if (box[0] < first && box[2] > first - sp) left = true;
    if (box[2] > last && box[0] < last + sp) right = true;
  }
  if (left && right) return mbarline_Backtobackrepeat;
  if (left) return mbarline_Leftrepeat;
  if (right) return mbarline_Rightrepeat;
  if (set.noflines == 1) return mbarline_Single;
  // Reached only with two or more lines, so the second exists. Just the first two are compared,
  // and any pattern but thin then thick counts as double.
  return !set.lines[0].thick && set.lines[1].thick ? mbarline_ThinThick : mbarline_Double;
}

void barsfrombarlines(int system, int reference) {
  const int nofstaves = findstav_systemsize(system);
  const int refstave = findstav_stavefromsys(system, reference);
  const int reftoprow = findstav_staveposition(system, reference).topleft.p1;
  const int near = spacings(2);
  for (int k = 0; k < nofbarsinstave[reference]; ++k) {
    const barlineset& set = barsinstave[reference][k];
    // Columns are compared after removing the skew, since on a tilted page one barline has
    // different image columns on different staves.
    const int refcol = findskew_deskew(reftoprow, midcolumn(set)).p2;
    int votes[6] = {};
    int matches = 0;
    long long sumoffset = 0, sumwidth = 0;
    for (int j = 0; j < nofstaves; ++j) {
      const int stave = findstav_stavefromsys(system, j);
      const int toprow = findstav_staveposition(system, j).topleft.p1;
      for (int m = 0; m < nofbarsinstave[j]; ++m) {
        const barlineset& other = barsinstave[j][m];
        if (std::abs(findskew_deskew(toprow, midcolumn(other)).p2 - refcol) >= near) continue;
        const int type = typeofbarline(stave, other);
        // Guards the index into votes, and because zero is refused, a real type always collects
        // the votes.
        KT_INSIST(type >= mbarline_Single && type <= mbarline_ThinThick);
        ++votes[type];
        ++matches;
        sumoffset += midcolumn(other) - findstav_leftposn(stave);
        sumwidth += other.lines[other.noflines - 1].column - other.lines[0].column;
        // One vote a stave: the first set close enough counts and the rest are not looked at.
        break;
      }
    }
    // More than half of the staves must agree: of four, three are enough and two are not.
    if (matches * 2 <= nofstaves) continue;
    // On equal votes the type with the lower value wins.
    int type = 0;
    for (int t = 1; t < 6; ++t)
      if (votes[t] > votes[type]) type = t;
    const int offset = static_cast<int>(idiv64(sumoffset, matches));
    const int width = static_cast<int>(idiv64(sumwidth, matches));
    barlineset& kept = systembarsets[systembars];
    kept = set;
    // Turns image columns into offsets from the stave's left edge, centred on the mean of the
    // staves. Lines at 610 and 618 with a mean offset of 512 shift by -102 to 508 and 516.
    const int shift = offset - midcolumn(set);
    for (int l = 0; l < kept.noflines; ++l) kept.lines[l].column += shift;
    MScriptBarline& bl = systemmscriptbarlines[systembars];
    bl = MScriptBarline{};
    bl.type = static_cast<std::uint8_t>(type);
    bl.invented = 0;
    bl.origcentre.c = offset + findstav_leftposn(refstave);
    bl.leftlinex = offset - width / 2;
    // Derived from the left line rather than from the centre, so an odd width is kept whole:
    // offset 512 and width 9 give 508 and 517.
    bl.rightlinex = bl.leftlinex + width;
    bl.timeslice = impossibleniffrat();
    // Dividing by 2048 both halves the stored width and brings it to columns, so 6144 gives 3; the
    // edges then lie outside the line centres.
    const int halffirst = idiv(set.lines[0].width, 2048), halflast = idiv(set.lines[set.noflines - 1].width, 2048);
    for (int j = 0; j < nofstaves; ++j) {
      const int left = findstav_leftposn(findstav_stavefromsys(system, j));
      origposn(systembars, j)[0] = left + bl.leftlinex - halffirst;
      origposn(systembars, j)[1] = left + bl.rightlinex + halflast;
    }
    ++systembars;
  }
}

int barcalcs_systemlength(int system) {
  const int n = findstav_systemsize(system);
  long long sum = 0;
  for (int j = 0; j < n; ++j) {
    const int s = findstav_stavefromsys(system, j);
    sum += findstav_rightposn(s) - findstav_leftposn(s);
  }
  // The mean length of the staves; the system must have at least one, or the division has no
  // divisor.
  return static_cast<int>(idiv64(sum, n));
}

bool systemneedsfinalbarinventing(int system) {
  if (systembars == 0) return true;
  const barlineset& last = systembarsets[systembars - 1];
  // Both sides are measured from the stave's left edge. With no barline at all the whole system
  // becomes one invented bar.
  return last.lines[last.noflines - 1].column + spacings(2) < barcalcs_systemlength(system);
}

void addkeytimeclefs(int x0, int x1, int top, int bottom, int system, int place) {
  // The first chord's column: stems moved towards their heads.
  int firstchord = INT_MAX;
  const int towardsheads = findscal_percent(60);
  for (int i = 0; i < nofchordsinbar; ++i) {
    const MScriptChord& c = chordsinbar[i];
    int col = (c.stemtop.c + c.stembottom.c) / 2;
    // Heads sit left of a stem that goes up and right of one that goes down, so the stem's column
    // is moved to that side. Without chords firstchord stays at INT_MAX and holds no signature
    // back.
    if (!c.virtualstem) col += c.stemup ? -towardsheads : towardsheads;
    firstchord = std::min(firstchord, col);
  }
  barindexlist list;
  list.n = fxdszsym_makelist(fxdszsym_isakeytimeclef, &list.items);
  auto centrecol = [](int sym) {
    int box[4];
    fxdszsym_getboxofsymbol(sym, box);
    return (box[0] + box[2]) / 2;
  };
  // The order matters because the first key and the first time signature win, and clefs are added
  // left to right.
  std::stable_sort(list.items, list.items + list.n, [&](int a, int b) { return centrecol(a) < centrecol(b); });
  bool haskey = false, hastime = false;
  for (int sym : list) {
    int box[4];
    fxdszsym_getboxofsymbol(sym, box);
    const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    if (!(cx > x0 && cx < x1 && cy > top && cy < bottom)) continue;
    const int type = fxdszsym_gettypeofsymbol(sym);
    if (mocgcalc_typeiskeysig(type)) {
      // Signatures count only before the first chord, one of each a bar; clefs are taken anywhere
      // in it.
      if (cx >= firstchord || haskey) continue;
      MScriptKeySig key{};
      key.key = fxdszsym_keysigcode(type);
      key.imagerow = cy;
      key.imagecol = cx;
      key.moi = MusicObjectIndex{type, sym};
      mscript_addkeysig(system, place, &key);
      haskey = true;
    } else if (mocgcalc_typeistimesig(type)) {
      if (cx >= firstchord || hastime) continue;
      MScriptTimeSig time{};
      int num = 0, den = 0, issymbol = 0;
      fxdszsym_timesigvalues(type, &num, &den, &issymbol);
      time.showasalpha = static_cast<std::uint8_t>(issymbol);
      time.top = num;
      time.bottom = den;
      time.imagerow = cy;
      time.imagecol = cx;
      time.moi = MusicObjectIndex{type, sym};
      mscript_addtimesig(system, place, &time);
      hastime = true;
    } else if (mocgcalc_typeisclef(type)) {
      MScriptClef clef{};
      KT_INSIST(type >= 80 && type <= 82);
      clef.shape = static_cast<std::uint8_t>(type == 80 ? mclef_Treble
                                             : type == 81 ? mclef_Bass
                                                          : mclef_Alto);
      clef.imagerow = cy;
      clef.imagecol = cx;
      clef.moi = MusicObjectIndex{type, sym};
      clef.pitchposn = mocgcalc_noteposnofclef(sym).pitch;
      mscript_addclef(system, place, &clef);
    }
  }
}

void lookinbar(int x0, int x1, int system, int place) {
  const int s = findstav_stavefromsys(system, place);
  const int mid = (x0 + x1) / 2;
  int top = 0, bottom = 0;
  // The search band reaches to the neighbouring staves, which may belong to another system since s
  // counts all staves. The first and the last stave instead use ten spacings from their top line,
  // held within the image.
  if (s > 0) {
    top = findstav_botlineposn(s - 1, mid) + findscal_percent(50);
  } else {
    top = std::max(0, findstav_toplineposn(s, mid) - spacings(10));
  }
  if (s + 1 < findstav_nofstaves()) {
    bottom = findstav_toplineposn(s + 1, mid) - findscal_percent(50);
  } else {
    bottom = std::min(onebpp_getheight() - 1, findstav_toplineposn(s, mid) + spacings(10));
  }
  // Must come first: the tuplet search and the test for the first chord both read the chords it
  // leaves in chordsinbar.
  buildchordsinbar(x0, top, x1, bottom, s);
  lookfortupletsigns(x0, top, x1, bottom, s, chordsinbar, nofchordsinbar);
  addkeytimeclefs(x0, x1, findstav_toplineposn(s, mid) - spacings(1), findstav_botlineposn(s, mid) + spacings(1),
                  system, place);
  mscript_addbarchords(system, place, chordsinbar, nofchordsinbar);
  environ_mtask();
}

void analysebarsinstave(int system, int place, bool invent) {
  const int s = findstav_stavefromsys(system, place);
  const int left = findstav_leftposn(s);
  int start = left;
  for (int b = 0; b < systembars; ++b) {
    // Chords and tuplet numbering start afresh for each bar, so nothing carries over from the bar
    // before.
    barchords_clear();
    tupletIDinbar = 0;
    // The shared offset plus this stave's own left edge gives the image column, so staves that
    // start at different columns still get the same bars.
    const int right = midcolumn(systembarsets[b]) + left;
    mscript_addemptybar(system, place);
    lookinbar(start, right, system, place);
    mscript_addbarlineset(system, place, &systemmscriptbarlines[b], origposn(b, place)[0], origposn(b, place)[1]);
    mscript_barcomplete(system, place);
    start = right;
  }
  if (!invent) return;
  // The rest of the stave after the last barline becomes a bar of its own, ending at the mean
  // stave length.
  barchords_clear();
  tupletIDinbar = 0;
  const int length = barcalcs_systemlength(system);
  mscript_addemptybar(system, place);
  lookinbar(start, left + length, system, place);
  MScriptBarline closing{};
  closing.type = mbarline_Single;
  closing.invented = 1;
  closing.origcentre.c = left + length;
  closing.leftlinex = length;
  closing.rightlinex = length;
  closing.timeslice = impossibleniffrat();
  // An invented barline has no entry in origbarlineposnsforsystem, so -999 is passed for both
  // edges.
  mscript_addbarlineset(system, place, &closing, -999, -999);
  mscript_barcomplete(system, place);
}

void barcalcs_interp() {
  addaccidentalstonheads();
  addexpressions();
  addrhythmdots();
  for (int system = 0; system < findstav_nofsystems(); ++system) {
    environ_mtask();
    barindexlist barlines;
    systembarlines(system, barlines);
    const int n = barlines.n;
    const int nofstaves = findstav_systemsize(system);
    // Checked before the first use of a place as index, as the per-stave arrays have a fixed
    // number of places.
    KT_INSIST(nofstaves <= barcalcs_maxstaves);
    // Allocated as growing arrays from nothing: an exhausted heap unwinds here in any case.
    for (int j = 0; j < nofstaves; ++j) {
      // n entries are enough because each line opens at most one set, and the system cannot keep
      // more barlines than its reference stave has sets.
      heapmem_growarray(&barsinstave[j], 0, n);
      nofbarsinstave[j] = 0;
    }
    heapmem_growarray(&systembarsets, 0, n);
    heapmem_growarray(&systemmscriptbarlines, 0, n);
    systembars = 0;
    for (int j = 0; j < nofstaves; ++j) findbarsinstave(findstav_stavefromsys(system, j), barlines.items, n, j);
    // The largest count bounds the accepted barlines, so it sizes the edge array; it must be taken
    // before the counts are cleared below.
    int most = 0;
    for (int j = 0; j < nofstaves; ++j) most = std::max(most, nofbarsinstave[j]);
    heapmem_growarray(&origbarlineposnsforsystem, 0, 2 * barcalcs_maxstaves * most);
    const int reference = barcalcs_referencestave(nofstaves);
    barsfrombarlines(system, reference);
    for (int j = 0; j < nofstaves; ++j) {
      // The accepted sets were copied into systembarsets, so the per-stave ones are no longer
      // needed.
      heapmem_free(&barsinstave[j]);
      nofbarsinstave[j] = 0;
    }
    // Decided once for the system, so all its staves end up with the same number of bars.
    const bool invent = systemneedsfinalbarinventing(system);
    for (int j = 0; j < nofstaves; ++j) analysebarsinstave(system, j, invent);
    freesystem();
  }
}

void barcalcs_tidyup() {
  // Also releases what is left when an unwind ends barcalcs_interp partway through a system.
  freesystem();
  barchords_clear();
  tupletIDinbar = 0;
}
