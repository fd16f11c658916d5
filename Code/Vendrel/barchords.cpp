/*
 * Turns the recognised heads, stems, beams, flags and rests inside one bar rectangle into an
 * ordered set of chords. A separate attachment pass first hangs accidentals, expressions and dots
 * on heads and rests; the bar pass copies them from the heads, so it has to come second. For each
 * bar, heads lead to stems, stems to beams, and beams back to further stems and heads, until stems
 * linked by beams form groups and every stem listed gives one chord. Stemless notes and rests then
 * become chords of their own, and a last pass settles conflicts. All steps work through the shared
 * arrays below, which hold one bar at a time.
 */
#include "barchords.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "environ.h"
#include "findbeam.h"
#include "findhead.h"
#include "findskew.h"
#include "findstem.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "mocgcalc.h"
#include "mocgraph.h"
#include "mscrptio.h"
#include "stavequery.h"

// The heads found in the bar rectangle come first, in column order; heads reached only through a
// stem are appended after them.
int headindicesinbar[barchords_maxheads];
int nofheadindicesinbar = 0;
// Each entry holds a stem, its beam group (-1 until one is given) and the number of stems in that
// group.
stemofbar stemsinbar[barchords_maxstems];
int nofstemsinbar = 0;
int beamindicesinbar[barchords_maxbeams];
int nofbeamindicesinbar = 0;
// Chords made from stems stand first, sorted by group and column; stemless chords and then rests
// are appended behind them.
MScriptChord chordsinbar[barchords_maxchords];
int nofchordsinbar = 0;
// The next unused group number. Stem groups, stemless chords and rests all draw from it, so a
// chord outside any beamed group still has an id of its own.
int beamIDinbar = 0;

namespace {

// Stands for no object, since a real type or index is not negative.
constexpr MusicObjectIndex nomoi{-1, -1};

// The undeleted fixed-size symbols that pass the test, ascending.
template <class Visit>
void forsymbols(fxdszsym_predicate test, Visit visit) {
  barindexlist list;
  list.n = fxdszsym_makelist(test, &list.items);
  for (int sym : list) visit(sym);
}

int boxcentrecol(const int box[4]) { return (box[0] + box[2]) / 2; }
int boxcentrerow(const int box[4]) { return (box[1] + box[3]) / 2; }

int stemcolumn(const MScriptChord& c) { return (c.stemtop.c + c.stembottom.c) / 2; }

bool stemlisted(int stem) {
  for (int i = 0; i < nofstemsinbar; ++i)
    if (stemsinbar[i].stem == stem) return true;
  return false;
}

// Quietly ignores a negative stem, a repeat and anything beyond the array's capacity, so callers
// can pass the result of a failed lookup straight in.
void liststem(int stem) {
  if (stem < 0 || nofstemsinbar >= barchords_maxstems || stemlisted(stem)) return;
  stemsinbar[nofstemsinbar++] = stemofbar{stem, -1, 0};
}

// Does no bounds check: both callers stop at barchords_maxheads. The mark set here stays with the
// head after the bar's lists are cleared, which keeps a head from being listed again in a later
// bar.
void listhead(int head) {
  headindicesinbar[nofheadindicesinbar++] = head;
  findhead_markassignedtobar(head);
}

// The note shape of a head class.
int shapeofheadclass(int headclass) {
  switch (headclass) {
    case 0: return mshape_Solid;
    case 1: return mshape_Minim;
    case 2: return mshape_SBreve;
    case 3: return mshape_Breve;
    case 4: return mshape_Grace;
    default: break;
  }
  environ_kt_insist(__FILE__, __LINE__);
}

// Makes the head the chord's next note and adds its dots and expressions to the chord; a chord
// holding its ten notes takes no more.
void addheadtochord(MScriptChord& chord, int head, int staveoffset, bool normalside) {
  if (chord.nofnotes >= mscrptio_maxnotesinchord) return;
  MScriptNote& n = chord.notes[chord.nofnotes++];
  int row = 0, stave = 0, posn = 0;
  findhead_getvertposn(head, &row, &stave, &posn);
  int focus = 0;
  n.staveoffset = staveoffset;
  n.p = posn;
  n.head = MusicObjectIndex{2, head};
  n.accid = static_cast<std::uint8_t>(findhead_getaccidtype(head, &focus));
  n.accid_dc = focus;
  n.accidmoi = findhead_getaccidmoi(head);
  n.accidmoi2 = findhead_getaccidmoi2(head);
  n.shape = static_cast<std::uint8_t>(shapeofheadclass(findhead_getnotetype(head)));
  n.normalside = normalside ? 1 : 0;
  // This is a running sum over all heads, not yet the chord's dot count; sortoutchordsinbar
  // divides it by the number of notes.
  chord.naugdots += findhead_getnofrhythmdots(head);
  MusicObjectIndex expressions[mscrptio_maxexpressions];
  const int k = findhead_getexprmois(head, expressions);
  for (int e = 0; e < k && chord.nofexpressions < mscrptio_maxexpressions; ++e)
    chord.expressions[chord.nofexpressions++] = expressions[e];
}

// Returns null when the stem was not listed or its chord did not fit. The stem must not be
// negative, because stemless chords carry -1 as their stem index.
MScriptChord* chordofstem(int stem) {
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].stemindex == stem) return &chordsinbar[i];
  return nullptr;
}

// Removes note k of the chord, moving the later notes down and emptying the freed slot.
void removenote(MScriptChord& c, int k) {
  // The chord's naugdots is left as it is, so the dots must have been shared out among the notes
  // before any note is removed.
  for (int i = k; i + 1 < c.nofnotes; ++i) c.notes[i] = c.notes[i + 1];
  --c.nofnotes;
  c.notes[c.nofnotes] = MScriptNote{};
  c.notes[c.nofnotes].p = 100;
  c.notes[c.nofnotes].head = nomoi;
}

// Compacts in place and keeps the order, on which finding the first and last chord of a group
// depends. Indices and references to chords taken before the call may no longer fit.
void removeemptychords() {
  int kept = 0;
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].nofnotes > 0) chordsinbar[kept++] = chordsinbar[i];
  nofchordsinbar = kept;
}

// The shape most notes of the chord hold; on a tie solid, minim, semibreve, breve in that order.
// A grace shape counts only when it alone holds the most notes and only one note holds it;
// otherwise a solid shape stands in.
int majorityshape(const MScriptChord& c) {
  // Grace stands last because the search for the best shape covers just the first four entries and
  // treats grace separately.
  static constexpr int order[] = {mshape_Solid, mshape_Minim, mshape_SBreve,
                                  mshape_Breve, mshape_Grace};
  int counts[5] = {};
  for (int i = 0; i < c.nofnotes; ++i)
    for (int k = 0; k < 5; ++k)
      if (c.notes[i].shape == order[k]) ++counts[k];
  // The strict comparison lets the earlier shape win a tie: two solid and two minim notes give
  // solid, while one solid and two minims give minim.
  int best = -1;
  for (int k = 0; k < 4; ++k)
    if (best < 0 || counts[k] > counts[best]) best = k;
  if (counts[4] > counts[best]) return counts[4] == 1 ? mshape_Grace : mshape_Solid;
  return order[best];
}

void setexpressionflag(MScriptChord& c, int type) {
  // Every type that fxdszsym_isexpression lets through needs a case here, or the chord ends in
  // environ_kt_insist.
  switch (type) {
    case 100: c.accent = 1; return;
    case 101: c.staccato = 1; return;
    case 102:
    case 103: c.marcato = 1; return;
    case 104:
    case 105: c.staccatissimo = 1; return;
    case 106: c.tenuto = 1; return;
    case 107:
    case 108: c.pause = 1; return;
    case 109: c.upbow = 1; return;
    case 110: c.downbow = 1; return;
    case 120: c.trill = 1; return;
    case 121: c.mordent = 1; return;
    case 122: c.invmordent = 1; return;
    default: break;
  }
  environ_kt_insist(__FILE__, __LINE__);
}

// The first pair of notes holding one head in two chords with real stems that can be settled:
// deletes one copy and returns true; false when no pair is decided.
bool deleteonesharedhead() {
  // Each true result means one note fewer, so the caller's loop must end. The search stops after
  // one deletion because the note indices have shifted and a chord may now be empty. Chords with
  // virtual stems are passed over, which keeps rests out of the comparison.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& a = chordsinbar[i];
    if (a.virtualstem) continue;
    for (int na = 0; na < a.nofnotes; ++na)
      for (int k = i + 1; k < nofchordsinbar; ++k) {
        MScriptChord& b = chordsinbar[k];
        if (b.virtualstem) continue;
        for (int nb = 0; nb < b.nofnotes; ++nb) {
          if (a.notes[na].head.type != b.notes[nb].head.type || a.notes[na].head.index != b.notes[nb].head.index)
            continue;
          // Two stems in the same direction cannot both own the head, so the copy on the normal
          // side stays. When neither copy is normal the later chord loses it; when both are, the
          // pair is left undecided. This branch can take a chord's last note, hence the removal of
          // empty chords after each deletion.
          if (a.stemup == b.stemup) {
            const bool anormal = a.notes[na].normalside != 0, bnormal = b.notes[nb].normalside != 0;
            if (anormal && bnormal) continue;
            if (bnormal)
              removenote(a, na);
            else
              removenote(b, nb);
            return true;
          }
          // With opposite stems, a copy goes only if it lies at its chord's head end and the chord
          // has another note left. Two one-note chords, one stem up and one down, therefore both
          // keep the head they share.
          if (b.nofnotes >= 2 && b.notes[nb].p == mscrptio_headendofchord(&b)) {
            removenote(b, nb);
            return true;
          }
          if (a.nofnotes >= 2 && a.notes[na].p == mscrptio_headendofchord(&a)) {
            removenote(a, na);
            return true;
          }
        }
      }
  }
  return false;
}

int chordsingroup(int id) {
  int n = 0;
  for (int i = 0; i < nofchordsinbar; ++i)
    if (chordsinbar[i].beam.id == id) ++n;
  return n;
}

}  // namespace

// Decides the direction by which end of the stem reaches further past the heads. Rows grow
// downwards, so hmin is the highest head. With no real head to measure, the answer is up.
bool barchords_stemupfromheads(const MScriptChord& c) {
  int hmin = INT_MAX, hmax = INT_MIN;
  for (int i = 0; i < c.nofnotes; ++i) {
    if (c.notes[i].head.type != 2) continue;
    const int row = findhead_getrposn(c.notes[i].head.index);
    hmin = std::min(hmin, row);
    hmax = std::max(hmax, row);
  }
  if (hmin == INT_MAX) return true;
  // A stem that does not rise above the highest head cannot point up.
  if (c.stemtop.r >= hmin) return false;
  // For a stem from row 100 to 160 with heads at rows 150 and 155, 50 rows stand above and 5
  // below, so it points up. Equal lengths count as down.
  return hmin - c.stemtop.r > c.stembottom.r - hmax;
}

// Resets the counters alone: old array contents stay behind them, and the heads' assigned marks
// are not touched.
void barchords_clear() {
  nofheadindicesinbar = 0;
  nofstemsinbar = 0;
  nofbeamindicesinbar = 0;
  nofchordsinbar = 0;
  beamIDinbar = 0;
}

// ---- Attachment pass ----

void addaccidentalstonheads() {
  // Runs over all undeleted accidentals, not those of one bar. A symbol without a vertex in the
  // graph, or without a head as neighbour, is skipped.
  forsymbols(fxdszsym_isaccidental, [](int sym) {
    const int type = fxdszsym_gettypeofsymbol(sym);
    if (!mocgraph_hasvertex(type, sym)) return;
    const int head = mocgraph_closestmatchingnbr(type, sym, 2, mocgraph_anydirection);
    if (head < 0) return;
    int box[4];
    fxdszsym_getboxofsymbol(sym, box);
    // The last argument is the accidental's centre measured from the head's left edge, so it is
    // negative for an accidental on the left: centre 40 and head edge 52 give -12.
    findhead_setaccidtype(head, type, sym, type - 89, boxcentrecol(box) - findhead_getleftposn(head));
  });
}

void addexpressions() {
  forsymbols(fxdszsym_isexpression, [](int sym) {
    const int type = fxdszsym_gettypeofsymbol(sym);
    if (!mocgraph_hasvertex(type, sym)) return;
    int head = mocgraph_closestmatchingnbr(type, sym, 2, mocgraph_anydirection);
    // An expression may be linked to a stem instead of a head; it then goes to the head closest to
    // that stem, because chords collect their expressions from heads.
    if (head < 0) {
      const int stem = mocgraph_closestmatchingnbr(type, sym, 1, mocgraph_anydirection);
      if (stem >= 0) head = mocgraph_closestmatchingnbr(1, stem, 2, mocgraph_anydirection);
    }
    if (head >= 0) findhead_addexpression(head, type, sym);
  });
}

void addrhythmdots() {
  forsymbols(fxdszsym_isaugdot, [](int sym) {
    const int type = fxdszsym_gettypeofsymbol(sym);
    if (!mocgraph_hasvertex(type, sym)) return;
    const MusicObjectIndex owner = mocgcalc_audgowner(type, sym);
    if (owner.type < 0) return;
    // A head receives the dot's centre row along with the dot, whereas a rest records its dots in
    // its own symbol type.
    if (owner.type == 2) {
      int box[4];
      fxdszsym_getboxofsymbol(sym, box);
      findhead_addarhythmdot(owner.index, boxcentrerow(box));
      return;
    }
    // A rest's type moves to the next dotted series. A dot-owning symbol outside the rest series
    // (type 47) has no dotted form and keeps its type.
    const int resttype = fxdszsym_gettypeofsymbol(owner.index);
    // Types from 720 upwards take no further dot.
    if (fxdszsym_isarest(owner.index) && resttype < 720) fxdszsym_adddottorest(owner.index);
  });
}

// ---- Collecting the bar's objects ----

void findnoteheadsinbar(int x0, int top, int x1, int bottom, int s) {
  nofheadindicesinbar = 0;
  barindexlist found;
  found.n = lnheadpt_search(4, std::max(0, x0), std::max(0, top), x1, bottom, &found.items);
  auto centre = [](int h) { return (findhead_getleftposn(h) + findhead_getrightposn(h)) / 2; };
  // Column order decides which heads survive the cap below and lets addstemlesschords compare a
  // head with its left neighbour. Equal centres fall back on the index to keep the order fixed.
  std::sort(found.items, found.items + found.n, [&](int a, int b) {
    const int ca = centre(a), cb = centre(b);
    return ca != cb ? ca < cb : a < b;
  });
  const int n = std::min(found.n, barchords_maxheads);
  for (int k = 0; k < n; ++k) {
    const int h = found.items[k];
    int row = 0, stave = 0, posn = 0;
    findhead_getvertposn(h, &row, &stave, &posn);
    // Only heads of this stave start a bar. Heads on another stave can still come in later through
    // a stem they share.
    if (stave == s && !findhead_isassignedtobar(h)) listhead(h);
  }
}

// Asks for a stem on both sides, since a head can carry one on each.
void findstemsjoiningheads() {
  nofstemsinbar = 0;
  for (int k = 0; k < nofheadindicesinbar; ++k) {
    liststem(mocgcalc_stemofhead(headindicesinbar[k], true));
    liststem(mocgcalc_stemofhead(headindicesinbar[k], false));
  }
}

void findbeamsjoiningstems() {
  nofbeamindicesinbar = 0;
  for (int i = 0; i < nofstemsinbar; ++i) {
    int beams[mocgcalc_maxbeamsofstem];
    const int n = mocgcalc_beamsofstem(stemsinbar[i].stem, beams);
    for (int k = 0; k < n && nofbeamindicesinbar < barchords_maxbeams; ++k) {
      // A beam is normally reached from several stems, so it is listed just once.
      if (std::find(beamindicesinbar, beamindicesinbar + nofbeamindicesinbar, beams[k]) ==
          beamindicesinbar + nofbeamindicesinbar)
        beamindicesinbar[nofbeamindicesinbar++] = beams[k];
    }
  }
}

// A beam can run on past the bar, so its stems are filtered by middle column. The range includes
// x0 but not x1, so a stem exactly on the border of two adjoining ranges falls into one of them.
void findstemsjoiningbeams(int x0, int x1) {
  for (int b = 0; b < nofbeamindicesinbar; ++b) {
    int stems[mocgcalc_maxstemsofbeam];
    const int n = mocgcalc_stemsofbeam(beamindicesinbar[b], stems);
    for (int k = 0; k < n; ++k) {
      const int mid = (findstem_gettop(stems[k]).p2 + findstem_getbottom(stems[k]).p2) / 2;
      if (mid >= x0 && mid < x1) liststem(stems[k]);
    }
  }
}

// Has no stave test, which is how heads of a neighbouring stave enter a chord whose stem crosses
// over. Heads already given to a bar are left alone.
void findheadsjoiningstems() {
  for (int i = 0; i < nofstemsinbar; ++i) {
    int heads[mocgcalc_maxheadsofstem];
    const int n = mocgcalc_headsofstem(stemsinbar[i].stem, heads);
    for (int k = 0; k < n && nofheadindicesinbar < barchords_maxheads; ++k)
      if (!findhead_isassignedtobar(heads[k])) listhead(heads[k]);
  }
}

// ---- Stem groups and chords ----

void makestemgroups() {
  // A stem without a group starts a new one, which then spreads along shared beams to the other
  // listed stems. A stem without beams ends up in a group of one.
  for (int i = 0; i < nofstemsinbar; ++i) {
    if (stemsinbar[i].group >= 0) continue;
    const int g = beamIDinbar;
    stemsinbar[i].group = g;
    // Within a pass, a stem added at a higher index is visited in the same sweep, but one added at
    // a lower index has to wait for the next pass.
    for (int pass = 0; pass < 3; ++pass)
      for (int j = 0; j < nofstemsinbar; ++j) {
        if (stemsinbar[j].group != g) continue;
        int beams[mocgcalc_maxbeamsofstem];
        const int nb = mocgcalc_beamsofstem(stemsinbar[j].stem, beams);
        for (int b = 0; b < nb; ++b) {
          int stems[mocgcalc_maxstemsofbeam];
          const int ns = mocgcalc_stemsofbeam(beams[b], stems);
          for (int k = 0; k < ns; ++k)
            for (int t = 0; t < nofstemsinbar; ++t)
              if (stemsinbar[t].stem == stems[k]) stemsinbar[t].group = g;
        }
      }
    int size = 0;
    for (int j = 0; j < nofstemsinbar; ++j)
      if (stemsinbar[j].group == g) ++size;
    for (int j = 0; j < nofstemsinbar; ++j)
      if (stemsinbar[j].group == g) stemsinbar[j].groupsize = size;
    ++beamIDinbar;
  }
  // Chords start with a stem and no notes; a stem that gains no head is dropped again in
  // sortoutchordsinbar.
  for (int i = 0; i < nofstemsinbar && nofchordsinbar < barchords_maxchords; ++i) {
    MScriptChord c;
    mscrptio_fillemptychord(&c);
    const int stem = stemsinbar[i].stem;
    c.stemindex = stem;
    c.virtualstem = 0;
    c.beam.id = stemsinbar[i].group;
    c.beam.nofnodes = stemsinbar[i].groupsize;
    const geompoint top = findstem_gettop(stem), bottom = findstem_getbottom(stem);
    c.stemtop.r = top.p1;
    c.stemtop.c = top.p2;
    c.stembottom.r = bottom.p1;
    c.stembottom.c = bottom.p2;
    chordsinbar[nofchordsinbar++] = c;
  }
  // Puts each group in one run from left to right. Later code takes the first and last chord of a
  // group by array position, so this order must be kept.
  std::stable_sort(chordsinbar, chordsinbar + nofchordsinbar, [](const MScriptChord& a, const MScriptChord& b) {
    if (a.beam.id != b.beam.id) return a.beam.id < b.beam.id;
    return stemcolumn(a) < stemcolumn(b);
  });
}

// A head with listed stems on both sides goes into both chords, and the duplicate is settled later
// by deleteonesharedhead. Here normalside just records that the stem is on the head's right, which
// is normal for an upward stem; sortoutchordsinbar flips it for downward ones.
void addnoteheadstogroups(int s) {
  for (int k = 0; k < nofheadindicesinbar; ++k) {
    const int h = headindicesinbar[k];
    int row = 0, stave = 0, posn = 0;
    findhead_getvertposn(h, &row, &stave, &posn);
    for (bool rightside : {false, true}) {
      const int stem = mocgcalc_stemofhead(h, rightside);
      if (stem < 0) continue;
      MScriptChord* c = chordofstem(stem);
      if (c != nullptr) addheadtochord(*c, h, stave - s, rightside);
    }
  }
}

// ---- Beamed groups ----

bool beamrowatcolumn(geompoint leftend, geompoint rightend, int col, int* row) {
  // A beam of no length has no slope to follow and crosses no stem.
  if (rightend.p2 == leftend.p2) return false;
  *row = leftend.p1 + static_cast<int>(idiv64(static_cast<long long>(col - leftend.p2) * (rightend.p1 - leftend.p1),
                                              rightend.p2 - leftend.p2));
  // The line is followed beyond the beam's ends too, so callers must limit the column themselves.
  // For ends at row 100, column 50 and row 110, column 150, column 100 gives row 105.
  return true;
}

// Works in two stages, and the order matters: the stem ends are first moved to the beam's outer
// edge, because the count afterwards accepts a beam only if it lies strictly between a stem's two
// ends.
void straightenbeamscountbeamparts(int x0, int top, int x1, int bottom) {
  if (nofchordsinbar == 0) return;
  // Each group of three or more chords: the stem ends move onto the beam line.
  for (int first = 0; first < nofchordsinbar; ++first) {
    const MScriptChord& f = chordsinbar[first];
    if (f.beam.nofnodes < 3) continue;
    bool seen = false;
    for (int i = 0; i < first && !seen; ++i) seen = chordsinbar[i].beam.id == f.beam.id;
    if (seen) continue;
    int last = first;
    for (int i = first + 1; i < nofchordsinbar; ++i)
      if (chordsinbar[i].beam.id == f.beam.id) last = i;
    const MScriptChord& l = chordsinbar[last];
    const bool up = barchords_stemupfromheads(f);
    // If the outer stems point in different directions, no single side of the beam fits the group,
    // and its stem ends stay as found.
    if (up != barchords_stemupfromheads(l)) continue;
    const int span = l.stemtop.c - f.stemtop.c;
    // Stems in one column give no line to follow.
    if (span == 0) continue;
    int beams[mocgcalc_maxbeamsofstem];
    const int nb = mocgcalc_beamsofstem(f.stemindex, beams);
    int chosen = -1;
    for (int b = 0; b < nb; ++b) {
      const int row = findbeam_getleftend(beams[b]).p1;
      // Picks the outermost beam at the stem tips, judged by the left ends: the highest for upward
      // stems, the lowest for downward ones.
      if (chosen < 0 || (up ? row < findbeam_getleftend(chosen).p1 : row > findbeam_getleftend(chosen).p1))
        chosen = beams[b];
    }
    if (chosen < 0) continue;
    const geompoint le = findbeam_getleftend(chosen), re = findbeam_getrightend(chosen);
    const int half = idiv(findbeam_getthickness(chosen), 2048);
    const int firstcol = f.stemtop.c;
    for (int i = first; i <= last; ++i) {
      MScriptChord& c = chordsinbar[i];
      if (c.beam.id != chordsinbar[first].beam.id) continue;
      // Spreads the beam's rise over the distance between the first and last stem. With the beam
      // running from row 100 to 110, half thickness 4 and stems at columns 20, 70 and 120, the
      // middle upward stem gets 5 and ends at 100 - 4 + 5 = 101.
      const int interp = static_cast<int>(
          idiv64(static_cast<long long>(c.stemtop.c - firstcol) * (re.p1 - le.p1), span));
      if (up)
        c.stemtop.r = le.p1 - half + interp;
      else
        c.stembottom.r = le.p1 + half + interp;
    }
  }
  // Beam parts crossing each stem, counted on either side.
  barindexlist found;
  found.n = lnheadpt_search(0, std::max(0, x0), std::max(0, top), x1, bottom, &found.items);
  // With a spacing of 20 pixels these are 5 and 10. A beam from column 95 to 140 meets a stem at
  // 100 and counts on the right, as 140 lies beyond 110, but not on the left, as 95 is not before
  // 90.
  const int outside = findscal_percent(25), reach = findscal_percent(50);
  for (int beam : found) {
    const geompoint le = findbeam_getleftend(beam), re = findbeam_getrightend(beam);
    for (int i = 0; i < nofchordsinbar; ++i) {
      MScriptChord& c = chordsinbar[i];
      const int col = stemcolumn(c);
      int row = 0;
      if (!beamrowatcolumn(le, re, col, &row)) continue;
      if (row <= c.stemtop.r || row >= c.stembottom.r) continue;
      if (col < le.p2 - outside || col > re.p2 + outside) continue;
      if (le.p2 < col - reach) ++c.beam.nofleft;
      if (re.p2 > col + reach) ++c.beam.nofright;
    }
  }
}

// Has to run while chordsinbar holds only stem chords, since those added afterwards have no stem
// index to look up.
void addflagstostems() {
  for (int i = 0; i < nofchordsinbar; ++i) chordsinbar[i].nflags = mocgcalc_nofflagsonstem(chordsinbar[i].stemindex);
}

// ---- Stemless chords and rests ----

void addstemlesschords(int s) {
  // The head last put into a stemless chord; nothing else is appended during this loop, so its
  // chord is the last one in the array.
  int previous = -1;
  for (int k = 0; k < nofheadindicesinbar && nofchordsinbar < barchords_maxchords; ++k) {
    const int h = headindicesinbar[k];
    int row = 0, stave = 0, posn = 0;
    findhead_getvertposn(h, &row, &stave, &posn);
    const int cls = findhead_getnotetype(h);
    if (stave != s || (cls != 2 && cls != 3)) continue;
    const int left = findhead_getleftposn(h), right = findhead_getrightposn(h);
    // Heads of the same class that overlap in columns are stacked into one chord; a head starting
    // clear of the previous one opens a new chord.
    if (previous >= 0 && nofchordsinbar > 0 && left < findhead_getrightposn(previous) &&
        cls == findhead_getnotetype(previous)) {
      MScriptChord& c = chordsinbar[nofchordsinbar - 1];
      c.stemtop.r = std::min(c.stemtop.r, row);
      c.stembottom.r = std::max(c.stembottom.r, row);
      // Averages the new head's centre with the chord's present column, rounding to nearest: edges
      // 40 and 60 with column 54 give (100 + 108 + 2) / 4 = 52.
      const int col = (left + right + 2 * c.stemtop.c + 2) / 4;
      c.stemtop.c = col;
      c.stembottom.c = col;
    } else {
      MScriptChord c;
    mscrptio_fillemptychord(&c);
      c.stemindex = -1;
      c.virtualstem = 1;
      c.stemtop.r = row;
      c.stemtop.c = (left + right) / 2;
      c.stembottom.r = row;
      c.stembottom.c = (left + right) / 2;
      c.beam.nofnodes = 1;
      c.nofnotes = 0;
      c.beam.id = beamIDinbar++;
      chordsinbar[nofchordsinbar++] = c;
    }
    addheadtochord(chordsinbar[nofchordsinbar - 1], h, 0, true);
    previous = h;
  }
}

void addrestsinbar(int x0, int top, int x1, int bottom, int s) {
  const int nofstaves = findstav_nofstaves();
  forsymbols(fxdszsym_isarest, [&](int sym) {
    if (nofchordsinbar >= barchords_maxchords) return;
    int box[4];
    fxdszsym_getboxofsymbol(sym, box);
    // Distance from a stave's middle line to the nearer of the box's top and bottom rows.
    auto distance = [&](int stave) {
      // The middle line is read at the rest's own left column, so a sloping stave is measured
      // where the rest stands.
      const int mid = findstav_middleposn(stave, box[0]);
      return std::min(std::abs(box[1] - mid), std::abs(box[3] - mid));
    };
    // A rest is refused when it is more than six spacings away or when the stave directly above or
    // below is nearer.
    const int d = distance(s);
    if (d > findscal_percent(600)) return;
    if (s > 0 && distance(s - 1) < d) return;
    if (s + 1 < nofstaves && distance(s + 1) < d) return;
    // The whole box must lie inside the rectangle, so a rest that straddles the edge is not taken.
    if (box[0] < x0 || box[2] > x1 || box[1] < top || box[3] > bottom) return;
    const int type = fxdszsym_gettypeofsymbol(sym);
    int shape = 0;
    // The last digit gives the rest's value whichever dotted series the type is in; the dots are
    // read separately through fxdszsym_nofdotsonrest.
    switch (type % 10) {
      case 0: shape = mshape_BreveRest; break;
      case 1: shape = mshape_SBreveRest; break;
      case 2: shape = mshape_MinimRest; break;
      case 3: shape = mshape_CrotchetRest; break;
      case 4: shape = mshape_QuaverRest; break;
      case 5: shape = mshape_SQuaverRest; break;
      case 6: shape = mshape_DSQuaverRest; break;
      default: environ_kt_insist(__FILE__, __LINE__);
    }
    const int col = boxcentrecol(box);
    MScriptChord c;
    mscrptio_fillemptychord(&c);
    c.stemindex = -1;
    c.virtualstem = 1;
    // The box's top and bottom serve as a virtual stem, giving rests a column and row range like
    // other chords.
    c.stemtop.r = box[1];
    c.stemtop.c = col;
    c.stembottom.r = box[3];
    c.stembottom.c = col;
    c.beam.nofnodes = 1;
    c.beam.id = beamIDinbar++;
    c.naugdots = fxdszsym_nofdotsonrest(sym);
    c.nofnotes = 1;
    MScriptNote& n = c.notes[0];
    n.staveoffset = 0;
    n.head = MusicObjectIndex{type, sym};
    n.accidmoi = nomoi;
    n.accidmoi2 = nomoi;
    n.shape = static_cast<std::uint8_t>(shape);
    // A semibreve rest hangs from a stave line and a minim rest sits on one, so the edge touching
    // the line fixes the position; other rests use their centre.
    const int row = shape == mshape_SBreveRest ? box[1]
                    : shape == mshape_MinimRest ? box[3]
                                                       : boxcentrerow(box);
    n.p = findstav_nearestnoteposn(row, col, s);
    chordsinbar[nofchordsinbar++] = c;
  });
}

// ---- Sorting out ----

void sortoutchordsinbar() {
  // 1. Only the first expression of a chord stays; it sets its flag.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    if (c.nofexpressions == 0) continue;
    for (int e = 1; e < c.nofexpressions; ++e) c.expressions[e] = MusicObjectIndex{};
    c.nofexpressions = 1;
    setexpressionflag(c, c.expressions[0].type);
  }
  // 2. Dots: the heads' total shared out among the notes, rounded up, at most 3.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    // Must come before notes are removed, as the sum covers all of them. Three notes with two dots
    // found give (2 + 2) / 3 = 1, so one missed dot does not cost the chord its dot.
    if (c.nofnotes > 0) c.naugdots = std::min(3, (c.naugdots + c.nofnotes - 1) / c.nofnotes);
  }
  // 3.
  removeemptychords();
  // 4. Beams take the place of flags; one shape per chord.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    if (c.beam.nofleft > 0 || c.beam.nofright > 0) c.nflags = 0;
    c.beam.nofleft = std::min(c.beam.nofleft, 4);
    c.beam.nofright = std::min(c.beam.nofright, 4);
    c.nflags = std::min(c.nflags, 4);
    // The majority is worked out afresh after each removal. The loop ends because every turn
    // removes a note, and it never takes the last one.
    while (c.nofnotes > 1) {
      const int shape = majorityshape(c);
      int other = -1;
      for (int k = 0; k < c.nofnotes && other < 0; ++k)
        if (c.notes[k].shape != shape) other = k;
      if (other < 0) break;
      removenote(c, other);
    }
  }
  // 5.
  removeemptychords();
  // 6. Stem directions; a head left of a downward stem is on the abnormal side.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    if (c.virtualstem) {
      // Chords without a real stem have no direction to measure and count as up. Reading the first
      // note is allowed because empty chords have just been removed.
      c.stemup = 1;
      c.notes[0].normalside = 1;
      continue;
    }
    c.stemup = barchords_stemupfromheads(c) ? 1 : 0;
    // Up to here normalside meant the stem was on the head's right; for a downward stem the normal
    // side is the left, so the value is reversed. The shared-head step that follows relies on the
    // corrected value.
    if (!c.stemup)
      for (int k = 0; k < c.nofnotes; ++k) c.notes[k].normalside = c.notes[k].normalside ? 0 : 1;
  }
  // 7. A head held by two chords stays in one of them where that can be decided.
  while (deleteonesharedhead()) removeemptychords();
  // 8. A lone grace chord without beams or flags gets a flag.
  for (int i = 0; i < nofchordsinbar; ++i) {
    MScriptChord& c = chordsinbar[i];
    if (mscrptio_chordisgrace(&c) && c.beam.nofleft == 0 && c.beam.nofright == 0 && c.nflags == 0) c.nflags = 1;
  }
  // 9. Beam ends: a group of one turns its beam stubs into flags; a longer group has no beams
  //    outside its ends.
  for (int i = 0; i < nofchordsinbar; ++i) {
    // Goes by the chords actually left with this id rather than by nofnodes, since removals may
    // have shrunk the group. The work is done once, when i reaches the group's first chord.
    MScriptChord& c = chordsinbar[i];
    const int id = c.beam.id;
    int first = -1, last = -1;
    for (int k = 0; k < nofchordsinbar; ++k)
      if (chordsinbar[k].beam.id == id) {
        if (first < 0) first = k;
        last = k;
      }
    if (first != i) continue;
    if (first == last) {
      // Beam parts cleared the flags earlier, so a chord left alone with two parts on its right
      // and none on its left becomes a chord with two flags.
      if (c.nflags == 0) c.nflags = std::max(c.beam.nofleft, c.beam.nofright);
      c.beam.nofleft = 0;
      c.beam.nofright = 0;
    } else {
      chordsinbar[first].beam.nofleft = 0;
      chordsinbar[last].beam.nofright = 0;
    }
  }
  // 10.
  for (int i = 0; i < nofchordsinbar; ++i) chordsinbar[i].beam.nofnodes = chordsingroup(chordsinbar[i].beam.id);
}

// The order of the calls is fixed by what each step reads. Heads must be in their chords before
// beams are straightened, because stem direction is judged from them, and sorting out comes last
// because it needs the beam counts, flags and rests in place.
void buildchordsinbar(int x0, int top, int x1, int bottom, int s) {
  barchords_clear();
  findnoteheadsinbar(x0, top, x1, bottom, s);
  findstemsjoiningheads();
  findbeamsjoiningstems();
  findstemsjoiningbeams(x0, x1);
  findheadsjoiningstems();
  makestemgroups();
  addnoteheadstogroups(s);
  straightenbeamscountbeamparts(x0, top, x1, bottom);
  addflagstostems();
  addstemlesschords(s);
  addrestsinbar(x0, top, x1, bottom, s);
  sortoutchordsinbar();
}
