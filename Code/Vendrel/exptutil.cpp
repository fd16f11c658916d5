/*
 * Shared helpers that derive what an export needs from the score model. One group writes into the
 * model: sounding alterations, chord clefs and bar start times, which depend on chord times and
 * slur attachments being in place. Another numbers the parts and keeps the slot-to-part table in
 * file-level state, so the table must be built before parts are looked up. The rest answer
 * questions about ties, slurs, hairpins, endings and tuplets, or measure the scanned layout in
 * millimetres.
 */
#include "exptutil.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "attach.h"
#include "config.h"
#include "environ.h"
#include "intmath.h"
#include "mscrutil.h"
#include "timevoic.h"

namespace {

// The diatonic number of each clef code's middle line, 7 to the octave, octave 5 holding middle C.
constexpr int cleforigins[11] = {41, 48, 34, 29, 36, 22, 35, 33, 37, 39, 31};

// Indexed by output slot, each entry a half-open range of part numbers; filled by
// exptutil_makestavetopartmap and valid for the first nofslots entries.
exptutil_partrange partmap[exptutil_maxslots];
int nofslots = 0;

bool known(niffrat r) { return !niffratisimpossible(r); }

// A code outside 0 to 10 falls back to the origin of code 0, so the table is never read out of
// bounds.
int clefcodeorigin(int code) { return cleforigins[code >= 0 && code <= 10 ? code : 0]; }

// Position p grows downwards from the middle line, so it is subtracted from the clef's origin.
// With clef code 0 and p = 6, 41 - 6 = 35 gives octave 5, step 0, which is middle C. Clamping d at
// 0 and the octave at 9 keeps the results usable as indexes into octaverows.
void notestep(int clefcode, int p, int* octave, int* step) {
  const int d = std::max(0, clefcodeorigin(clefcode) - p);
  *octave = std::min(d / 7, 9);
  *step = d % 7;
}

// The running accidentals of one stave. keyrow holds the key's alteration for each step;
// octaverows holds what is in force per octave, so an accidental on one octave leaves the others
// alone.
struct pitchstate {
  int clefcode = 0;
  int keyrow[7] = {};
  int octaverows[10][7] = {};
  void resetoctaves() {
    for (auto& row : octaverows) std::memcpy(row, keyrow, sizeof keyrow);
  }
  // Positive keys count sharps, negative ones flats, at most 7. Key 2 raises steps 3 and 0 (F and
  // C); key -3 lowers 6, 2 and 5 (B, E and A). The old row is cleared first so that nothing of the
  // previous key survives.
  void setkey(int key) {
    // Steps from C: F 3, C 0, G 4, D 1, A 5, E 2, B 6.
    static const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};
    static const int flats[7] = {6, 2, 5, 1, 4, 0, 3};
    std::memset(keyrow, 0, sizeof keyrow);
    const int n = std::min(std::abs(key), 7);
    for (int i = 0; i < n; ++i) keyrow[key > 0 ? sharps[i] : flats[i]] = key > 0 ? 1 : -1;
    resetoctaves();
  }
};

// Compares down to the symbol and ignores the note, so any note of the chord matches.
bool samechord(const MScriptSymbolIndex& a, int page, int system, int stave, int bar, int symbol) {
  return a.page == page && a.system == system && a.stave == stave && a.bar == bar && a.symbol == symbol;
}

// A negative note accepts an attachment to any note of the chord.
bool attachmentis(const MScriptAttachment& a, int stave, int bar, int symbol, int note) {
  return a.stave == stave && a.bar == bar && a.symbol == symbol && (note < 0 || a.note == note);
}

// Walks one stave of one system in symbol order, carrying the clef and accidentals in state. The
// slot is an output position; outindex turns it into the index of the stave in the system, and an
// index out of range skips the stave.
void pitchinstave(MScriptScore* score, int page, int system, int slot, pitchstate& state) {
  MScriptSystem& sys = score->pages[page].systems[system];
  const int stave = sys.staves[slot].outindex;
  if (stave < 0 || stave >= sys.nofstaves) return;
  MScriptStave& st = sys.staves[stave];
  for (int b = 0; b < st.nofbars; ++b) {
    MScriptBar& bar = st.bars[b];
    for (int i = 0; i < bar.nofsymbols; ++i) {
      MScriptSymbol& y = bar.symbols[i];
      switch (y.tag) {
        case msym_clef:
          state.clefcode = mscrutil_cleftypefromshapeposn(&y.clef);
          state.resetoctaves();
          break;
        case msym_keysig: state.setkey(y.keysig.key); break;
        case msym_barline: state.resetoctaves(); break;
        case msym_chord: {
          MScriptChord& c = y.chord;
          // Stored before rests are filtered out, because exptutil_getnotepitch later works from
          // the chord's own clef code rather than from this walk.
          c.clefcode = state.clefcode;
          if (c.nofnotes < 1 || mscrptio_chordisarest(&c)) break;
          for (int n = 0; n < c.nofnotes && n < mscrptio_maxnotesinchord; ++n) {
            MScriptNote& note = c.notes[n];
            int octave, step;
            notestep(state.clefcode, note.p, &octave, &step);
            if (note.accid != maccid_None) state.octaverows[octave][step] = exptutil_accidentalchange(note.accid);
            note.alter = state.octaverows[octave][step];
            // A written accidental settles the note; otherwise a tie ending here can override the
            // alteration in force. Chords without a known time are not searched for ties.
            if (note.accid != maccid_None || !known(c.time)) continue;
            int ending, starting;
            exptutil_gettiesatnote(score, page, system, stave, b, i, n, &ending, &starting);
            if (ending < 0) continue;
            const MScriptSymbolIndex left = mscrutil_findleftofslur(score, page, system, ending);
            if (left.page < 0) continue;
            const MScriptSymbol* from = mscrutil_symbolfromindex(score, left);
            if (from->tag != msym_chord || left.note < 0 || left.note >= from->chord.nofnotes) continue;
            // The left note has its alteration already, as the walk follows the order of the
            // music. The value is not put into octaverows: an F sharp tied over a barline stays
            // sharp, while a later untied F in that bar follows the key.
            note.alter = from->chord.notes[left.note].alter;
          }
          break;
        }
        default: break;
      }
    }
  }
}

// A bar counts for time only when its last symbol is a barline and its time is known. Otherwise it
// yields 0/1, which keeps an impossible value out of the running sums.
niffrat actualorzero(const MScriptBar& bar) {
  if (bar.nofsymbols < 1 || bar.symbols[bar.nofsymbols - 1].tag != msym_barline) return makeniffrat(0, 1);
  const niffrat t = mscrptio_actualbartime(&bar);
  return known(t) ? t : makeniffrat(0, 1);
}

const MScriptSystem& firstsystem(const MScriptScore* score) {
  KT_INSIST(score->nofpages > 0 && score->pages[0].nofsystems > 0);
  return score->pages[0].systems[0];
}

// Collects the non-tie slurs whose left or right end lies on the given chord, at most 10 to fit
// the caller's array, and returns how many were stored.
int slurends(const MScriptScore* score, int page, int system, int stave, int bar, int symbol, int out[10],
             bool left) {
  const MScriptSystem& sys = score->pages[page].systems[system];
  int n = 0;
  for (int s = 0; s < sys.nofslurs && n < 10; ++s) {
    if (sys.slurs[s].istie || !attach_slurisattached(score, page, system, s)) continue;
    const MScriptSymbolIndex end =
        left ? mscrutil_findleftofslur(score, page, system, s) : mscrutil_findrightofslur(score, page, system, s);
    if (samechord(end, page, system, stave, bar, symbol)) out[n++] = s;
  }
  return n;
}

}  // namespace

int exptutil_accidentalchange(int accid) {
  switch (accid) {
    case maccid_Sharp:
    case maccid_NaturalSharp: return 1;
    case maccid_Flat:
    case maccid_NaturalFlat: return -1;
    case maccid_DoubleSharp: return 2;
    case maccid_DoubleFlat: return -2;
    default: return 0;
  }
}

// Handles one slot through the whole score before the next, so that the clef carries over from
// system to system. The number of slots comes from the first system; a later system with fewer
// staves is passed over for the missing slots.
void fillinpitchinfoforscore(MScriptScore* score) {
  if (score->nofpages < 1 || score->pages[0].nofsystems < 1) return;
  const int slots = score->pages[0].systems[0].nofstaves;
  for (int slot = 0; slot < slots; ++slot) {
    pitchstate state;
    for (int p = 0; p < score->nofpages; ++p)
      for (int y = 0; y < score->pages[p].nofsystems; ++y) {
        if (slot >= score->pages[p].systems[y].nofstaves) continue;
        // The key does not carry over: a system without a key signature of its own starts with no
        // alterations.
        std::memset(state.keyrow, 0, sizeof state.keyrow);
        state.resetoctaves();
        pitchinstave(score, p, y, slot, state);
      }
  }
}

// Every stave of a system starts at the same time and then adds up its own bars, while stave 0
// alone decides where the next system starts. If its bars last 1, 1 and 1/2, they start at 0, 1
// and 2, and the next system at 5/2.
void fillinbarstarttimes(MScriptScore* score) {
  niffrat running = makeniffrat(0, 1);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      for (int s = 0; s < sys.nofstaves; ++s) {
        niffrat at = running;
        for (int b = 0; b < sys.staves[s].nofbars; ++b) {
          sys.staves[s].bars[b].starttime = at;
          at = addniffrats(at, actualorzero(sys.staves[s].bars[b]));
        }
      }
      if (sys.nofstaves > 0)
        for (int b = 0; b < sys.staves[0].nofbars; ++b) running = addniffrats(running, actualorzero(sys.staves[0].bars[b]));
    }
}

void exptutil_augmentscore(MScriptScore* score) {
  fillinpitchinfoforscore(score);
  fillinbarstarttimes(score);
}

// The order matters: the pitch pass reads chord times and tie attachments, and the start times are
// summed from bar times, so both follow the timing and attachment passes.
void exptutil_preparescore(MScriptScore* score) {
  timevoic_doscore(score, score->preedit ? 1 : 0);
  attach_all(score);
  fillinpitchinfoforscore(score);
  fillinbarstarttimes(score);
}

// Needs the clef code and alteration that fillinpitchinfoforscore stored in the chord; the octave
// and step are worked out afresh from the position.
exptutil_notepitch exptutil_getnotepitch(const MScriptChord* chord, int note) {
  KT_INSIST(note >= 0 && note < chord->nofnotes && note < mscrptio_maxnotesinchord);
  exptutil_notepitch out{};
  notestep(chord->clefcode, chord->notes[note].p, &out.octave, &out.step);
  out.alter = chord->notes[note].alter;
  return out;
}

// A joined pair counts once, through its lower stave, and a stave with split voices counts twice.
// A plain stave, a joined pair and a split stave make 1 + 0 + 1 + 2 = 4 parts.
int exptutil_nofpartsinscore(const MScriptScore* score) {
  const MScriptSystem& sys = firstsystem(score);
  int n = 0;
  for (int s = 0; s < sys.nofstaves; ++s)
    if (!sys.staves[s].joinedtobelow) n += 1 + (sys.staves[s].voicessplit ? 1 : 0);
  return n;
}

// Numbers the parts in output order from the first system. A plain stave, a joined pair and a
// split stave give slots {0, 1}, {1, 2}, {1, 2} and {2, 4}: the pair shares part 1, and the split
// stave holds parts 2 and 3.
void exptutil_makestavetopartmap(const MScriptScore* score) {
  const MScriptSystem& sys = firstsystem(score);
  KT_INSIST(sys.nofstaves <= exptutil_maxslots);
  nofslots = sys.nofstaves;
  int n = 0;
  for (int i = 0; i < sys.nofstaves;) {
    const int s = sys.staves[i].outindex;
    KT_INSIST(s >= 0 && s < sys.nofstaves);
    const MScriptStave& st = sys.staves[s];
    if (st.joinedtobelow && i + 1 < sys.nofstaves) {
      partmap[i] = partmap[i + 1] = {n, n + 1};
      n += 1;
      i += 2;
    } else {
      const int parts = 1 + (st.voicessplit ? 1 : 0);
      partmap[i] = {n, n + parts};
      n += parts;
      i += 1;
    }
  }
  KT_INSIST(n == exptutil_nofpartsinscore(score));
}

// Returns the lowest slot holding the part, with shared set when more than one slot holds it, as
// for a joined pair. It reads the table last built, not the score passed in.
int exptutil_firststaveofpart(const MScriptScore* score, int part, bool* shared) {
  (void)score;
  int first = -1;
  int holders = 0;
  for (int i = 0; i < nofslots; ++i)
    if (part >= partmap[i].first && part < partmap[i].end) {
      if (first < 0) first = i;
      ++holders;
    }
  KT_INSIST(first >= 0);
  if (shared != nullptr) *shared = holders > 1;
  return first;
}

exptutil_partrange exptutil_partsofstave(int slot) {
  KT_INSIST(slot >= 0 && slot < nofslots);
  return partmap[slot];
}

// Gives the first attached tie ending at the note and the first starting there, as indexes into
// the system's slurs, or -1 for none. One note can have both, in the middle of a chain of ties.
void exptutil_gettiesatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                            int note, int* ending, int* starting) {
  *ending = *starting = -1;
  const MScriptSystem& sys = score->pages[page].systems[system];
  for (int s = 0; s < sys.nofslurs; ++s) {
    const MScriptSlurEtc& slur = sys.slurs[s];
    if (!slur.istie || !attach_slurisattached(score, page, system, s)) continue;
    if (*ending < 0 && attachmentis(slur.rightattach, stave, bar, symbol, note)) *ending = s;
    if (*starting < 0 && attachmentis(slur.leftattach, stave, bar, symbol, note)) *starting = s;
  }
}

int exptutil_getslurstartsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                                 int out[10]) {
  return slurends(score, page, system, stave, bar, symbol, out, true);
}

// Compares the right ends, found through mscrutil_findrightofslur, so a slur is reported at the
// chord where it finishes.
int exptutil_getslurendsatnote(const MScriptScore* score, int page, int system, int stave, int bar, int symbol,
                               int out[10]) {
  return slurends(score, page, system, stave, bar, symbol, out, false);
}

bool exptutil_dynamicishpin(const MScriptDynamic* d) { return d->type == mdyn_Hairpindim || d->type == mdyn_Hairpincres; }

// All four indexes must be set; a hairpin with just one end placed counts as unattached.
bool exptutil_hairpinisattached(const MScriptDynamic* d) {
  return d->startbar >= 0 && d->startsymbol >= 0 && d->endbar >= 0 && d->endsymbol >= 0;
}

bool exptutil_flowcontrolisending(const MScriptFlowControl* f) { return f->type >= mflow_Ending1 && f->type <= mflow_Ending4; }

bool exptutil_endingisattached(const MScriptFlowControl* f) { return f->startbar >= 0 && f->endbar >= 0; }

// True when some tuplet has chords with stems both up and down. The IDs are sorted out first
// because the loop relies on them running from 0 to n - 1.
bool exputil_barcontainssplituplets(MScriptBar* bar) {
  const int n = mscrutil_sortouttupletIDs(bar);
  for (int id = 0; id < n; ++id) {
    bool up = false, down = false;
    for (int i = 0; i < bar->nofsymbols; ++i) {
      const MScriptSymbol& y = bar->symbols[i];
      if (y.tag != msym_chord || y.chord.tupletID != id) continue;
      (y.chord.stemup ? up : down) = true;
    }
    if (up && down) return true;
  }
  return false;
}

int prefers_getexptscandpi() { return config_scandotsperinch(); }

// The size of one model unit on this page. A spacing of 16384 makes a unit one dot, which at 300
// dots per inch is 25.4 / 300, about 0.085 mm. Pages may differ in spacing, so lengths must be
// converted with their own page's factor.
double exptutil_mrounitinmm(const MScriptScore* score, int page) {
  KT_INSIST(page >= 0 && page < score->nofpages);
  const int dpi = prefers_getexptscandpi();
  KT_INSIST(dpi > 0);
  return score->pages[page].spacing / 1024.0 / 16.0 / dpi * 25.4;
}

exptutil_layoutinfo exptutil_findlayoutinfo(const MScriptScore* score) {
  exptutil_layoutinfo out{};
  // Stave sizes: a histogram in tenths of a millimetre, smoothed, its two highest peaks.
  std::vector<int> histogram(300, 0);
  for (int p = 0; p < score->nofpages; ++p) {
    const double mm = exptutil_mrounitinmm(score, p);
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& sys = score->pages[p].systems[y];
      for (int s = 0; s < sys.nofstaves; ++s) {
        // Invented staves would distort the count of sizes.
        if (sys.staves[s].invented) continue;
        const int bin = nearestint(sys.staves[s].size * mm * 10.0);
        if (bin >= 0 && bin < 300) ++histogram[static_cast<std::size_t>(bin)];
      }
    }
  }
  // Spreads each count over its neighbours, so that slightly varying measurements of one size form
  // one peak. Ten staves in bin 70 give 80 there, 30 in bins 69 and 71, and 20 in bins 68 and 72.
  // Bins below 30, that is under 3 mm, are left out.
  static const int weights[5] = {2, 3, 8, 3, 2};
  std::vector<int> smooth(300, 0);
  for (int i = 30; i < 300; ++i)
    for (int k = -2; k <= 2; ++k)
      if (i + k >= 30 && i + k < 300) smooth[static_cast<std::size_t>(i)] += weights[k + 2] * histogram[static_cast<std::size_t>(i + k)];
  std::vector<int> peaks(300, 0);
  for (int i = 30; i < 300; ++i) {
    bool maximum = smooth[static_cast<std::size_t>(i)] > 0;
    // A peak must not be exceeded within 5 bins (0.5 mm) on either side.
    for (int j = std::max(30, i - 5); j <= std::min(299, i + 5) && maximum; ++j)
      if (smooth[static_cast<std::size_t>(j)] > smooth[static_cast<std::size_t>(i)]) maximum = false;
    if (maximum) peaks[static_cast<std::size_t>(i)] = smooth[static_cast<std::size_t>(i)];
  }
  int first = -1, second = -1;
  // The >= lets the larger size win between equal peaks.
  for (int i = 30; i < 300; ++i)
    if (peaks[static_cast<std::size_t>(i)] > 0 && (first < 0 || peaks[static_cast<std::size_t>(i)] >= peaks[static_cast<std::size_t>(first)])) first = i;
  for (int i = 30; i < 300; ++i)
    if (i != first && peaks[static_cast<std::size_t>(i)] > 0 &&
        (second < 0 || peaks[static_cast<std::size_t>(i)] >= peaks[static_cast<std::size_t>(second)]))
      second = i;
  if (first >= 0) {
    out.mainstavesize = first * 0.1;
    // A second size counts only if its peak is more than a quarter of the highest. The main size
    // is then the larger one, not the more frequent: peaks of 80 at bin 50 and 24 at bin 70 give
    // 7.0 mm as main and 5.0 mm as second.
    if (second >= 0 && peaks[static_cast<std::size_t>(first)] < 4 * peaks[static_cast<std::size_t>(second)]) {
      out.mainstavesize = std::max(first, second) * 0.1;
      out.secondstavesize = std::min(first, second) * 0.1;
    }
  }
  // Page size and margins, each page in its own millimetres.
  double top = 9999, bottomgap = 9999, sumleft = 0, sumright = 0;
  std::vector<int> widths;
  double lastmm = 0;
  for (int p = 0; p < score->nofpages; ++p) {
    const MScriptPage& page = score->pages[p];
    const double mm = exptutil_mrounitinmm(score, p);
    lastmm = mm;
    const double width = page.width * mm;
    const double height = page.height * mm;
    out.pagewidth = std::max(out.pagewidth, width);
    out.pageheight = std::max(out.pageheight, height);
    // A page without systems still counts towards the page size but has no margins to offer.
    if (page.nofsystems < 1) continue;
    top = std::min(top, page.systems[0].top * mm);
    const MScriptSystem& last = page.systems[page.nofsystems - 1];
    bottomgap = std::min(bottomgap, height - last.top * mm - last.height * mm);
    for (int y = 0; y < page.nofsystems && widths.size() < 10000; ++y) {
      const MScriptSystem& sys = page.systems[y];
      widths.push_back(sys.width);
      sumleft += sys.left * mm;
      sumright += width - sys.left * mm - sys.width * mm;
    }
  }
  if (!widths.empty()) {
    const double n = static_cast<double>(widths.size());
    const double meanleft = sumleft / n;
    const double meanright = sumright / n;
    const std::size_t at = std::min(widths.size() - 1, widths.size() * 7 / 8);
    const double extra = (out.pagewidth - meanleft - meanright - widths[at] * lastmm) / 2;
    double left = meanleft + extra;
    double right = meanright + extra;
    // A negative margin is set to 0 and its deficit taken from the other side, which keeps their
    // sum: -3 and 10 become 0 and 7.
    if (left < 0) {
      right += left;
      left = 0;
    }
    if (right < 0) {
      left += right;
      right = 0;
    }
    out.leftmargin = std::max(left, 0.0);
    out.rightmargin = right;
  }
  // Splits the space above the highest first system into clearance, up to 2.5 stave sizes, and
  // margin. With 30 mm and a 7 mm stave that is 17.5 and 12.5 mm; if the space is smaller than the
  // clearance, the margin is 0.
  out.topclearance = std::min(top, 2.5 * out.mainstavesize);
  out.topmargin = top - out.topclearance;
  out.bottommargin = std::max(bottomgap - 2.5 * out.mainstavesize, 0.0);
  return out;
}
