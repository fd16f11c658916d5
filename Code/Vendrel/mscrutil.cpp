/*
 * Supplies the shared operations on a score held as pages, systems, staves, bars and symbols:
 * walking it, asking questions about it, regrouping beams and tuplets, inserting and deleting
 * symbols, shaping slurs, and copying or joining scores. Searches that find nothing return indexes
 * of -1, while the checked accessors insist that an index is in range. Staves of neighbouring
 * systems are joined through stavelink, which bar navigation, repeated clefs and keys, and ties
 * across systems follow. Inserting and deleting re-sort or renumber a bar, so symbol indexes and
 * pointers taken earlier may no longer hold.
 */
#include "mscrutil.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "environ.h"
#include "heapmem.h"
#include "intmath.h"

namespace {

// Head of a chain of checked accessors: systemat, staveat and barat build on it, so an index is
// validated from the page down before the next array is read.
const MScriptPage& pageat(const MScriptScore* score, int page) {
  KT_INSIST(page >= 0 && page < score->nofpages);
  return score->pages[page];
}

const MScriptSystem& systemat(const MScriptScore* score, int page, int system) {
  const MScriptPage& p = pageat(score, page);
  KT_INSIST(system >= 0 && system < p.nofsystems);
  return p.systems[system];
}

const MScriptStave& staveat(const MScriptScore* score, int page, int system, int stave) {
  const MScriptSystem& y = systemat(score, page, system);
  KT_INSIST(stave >= 0 && stave < y.nofstaves);
  return y.staves[stave];
}

// The bar comes back writable from a const score, because const covers the score struct and not
// the arrays its pointers lead to.
MScriptBar& barat(const MScriptScore* score, MScriptBarIndex at) {
  const MScriptStave& s = staveat(score, at.page, at.system, at.stave);
  KT_INSIST(at.bar >= 0 && at.bar < s.nofbars);
  return s.bars[at.bar];
}

// A bar must end in a barline symbol; an empty bar or another last symbol fails the insist.
const MScriptBarline& closingbarline(const MScriptBar& bar) {
  KT_INSIST(bar.nofsymbols > 0 && bar.symbols[bar.nofsymbols - 1].tag == msym_barline);
  return bar.symbols[bar.nofsymbols - 1].barline;
}

// The bar of that number on a stave, or null when the stave has fewer bars.
const MScriptBar* barofstave(const MScriptStave& stave, int bar) {
  return bar >= 0 && bar < stave.nofbars ? &stave.bars[bar] : nullptr;
}

bool iszerotime(const MScriptBar& bar) {
  // An impossible time means the length is not known, and such a bar does not count as zero.
  niffrat t = mscrptio_actualbartime(&bar);
  return !niffratisimpossible(t) && getniffrattop(t) == 0;
}

// The beam level of a chord: its largest count of beams or flags.
int beamlevel(const MScriptChord& c) { return imax(imax(c.beam.nofleft, c.beam.nofright), c.nflags); }

}  // namespace

// ---- Navigation ----

MScriptSystemIndex mscrutil_nextsystem(const MScriptScore* score, MScriptSystemIndex at) {
  // Pages without systems are stepped over. Passing {0, -1} yields the first system of the score;
  // {-1, -1} comes back when no later system exists.
  int page = at.page;
  int system = at.system + 1;
  while (page < score->nofpages) {
    if (system < score->pages[page].nofsystems) return {page, system};
    ++page;
    system = 0;
  }
  return {-1, -1};
}

MScriptSystemIndex mscrutil_prevsystem(const MScriptScore* score, MScriptSystemIndex at) {
  // An empty page gives system -1, which sends the loop to the page before. Starting from page
  // nofpages and system 0 finds the last system, since the starting page's own entry is not read.
  int page = at.page;
  int system = at.system - 1;
  while (page >= 0) {
    if (system >= 0) return {page, system};
    --page;
    if (page >= 0) system = score->pages[page].nofsystems - 1;
  }
  return {-1, -1};
}

bool mscrutil_systemislastone(const MScriptScore* score, int page, int system) {
  return mscrutil_nextsystem(score, {page, system}).page < 0;
}

// A stave's number can change from system to system, so the successor comes from stavelink, which
// holds a stave number in the next system. In the last system the link is not looked at.
MScriptStaveIndex mscrutil_nextstave(const MScriptScore* score, int page, int system, int stave) {
  const MScriptStave& s = staveat(score, page, system, stave);
  MScriptSystemIndex next = mscrutil_nextsystem(score, {page, system});
  if (next.page < 0) return {-1, -1, -1};
  const MScriptSystem& y = systemat(score, next.page, next.system);
  KT_INSIST(s.stavelink >= 0 && s.stavelink < y.nofstaves);
  return {next.page, next.system, s.stavelink};
}

// Links point forwards, so the predecessor is searched for: if stave 2 of the previous system
// links to 1, asking for stave 1 gives 2.
MScriptStaveIndex mscrutil_prevstave(const MScriptScore* score, int page, int system, int stave) {
  // Called for its range checks; the returned reference is not needed.
  staveat(score, page, system, stave);
  MScriptSystemIndex prev = mscrutil_prevsystem(score, {page, system});
  if (prev.page < 0) return {-1, -1, -1};
  const MScriptSystem& y = systemat(score, prev.page, prev.system);
  for (int k = 0; k < y.nofstaves; ++k)
    if (y.staves[k].stavelink == stave) return {prev.page, prev.system, k};
  // A stave that nothing links to, although an earlier system exists, breaks the linking rule, so
  // it is a failed insist and not the -1 result used at the start of the score.
  environ_kt_insist(__FILE__, __LINE__);
}

// Past the last bar the walk follows stavelink to bar 0 of the linked stave. If that stave has no
// bars the answer is -1; the search does not go on to later systems.
MScriptBarIndex mscrutil_nextbar(const MScriptScore* score, MScriptBarIndex at) {
  const MScriptStave& s = staveat(score, at.page, at.system, at.stave);
  if (at.bar + 1 < s.nofbars) return {at.page, at.system, at.stave, at.bar + 1};
  MScriptStaveIndex n = mscrutil_nextstave(score, at.page, at.system, at.stave);
  if (n.page < 0 || staveat(score, n.page, n.system, n.stave).nofbars == 0) return {-1, -1, -1, -1};
  return {n.page, n.system, n.stave, 0};
}

MScriptBarIndex mscrutil_prevbar(const MScriptScore* score, MScriptBarIndex at) {
  staveat(score, at.page, at.system, at.stave);
  if (at.bar > 0) return {at.page, at.system, at.stave, at.bar - 1};
  MScriptStaveIndex p = mscrutil_prevstave(score, at.page, at.system, at.stave);
  if (p.page < 0) return {-1, -1, -1, -1};
  int n = staveat(score, p.page, p.system, p.stave).nofbars;
  if (n == 0) return {-1, -1, -1, -1};
  return {p.page, p.system, p.stave, n - 1};
}

// The pointer leads into the bar's own array, so inserting, sorting or deleting can make it stale
// or leave it on another symbol. The note member of the index is not examined.
MScriptSymbol* mscrutil_symbolfromindex(const MScriptScore* score, MScriptSymbolIndex at) {
  MScriptBar& bar = barat(score, {at.page, at.system, at.stave, at.bar});
  KT_INSIST(at.symbol >= 0 && at.symbol < bar.nofsymbols);
  return &bar.symbols[at.symbol];
}

// Counts on past room while storing just the first hits, so a result above room tells the caller
// the list was cut short, and room 0 gives a plain count. Hits come stave by stave, in symbol
// order; staves lacking the bar are skipped.
int mscrutil_findsymbolsinsamebar(MScriptStaveSymbol* out, int room, const MScriptSystem* system, int bar,
                                  int tag) {
  int n = 0;
  for (int s = 0; s < system->nofstaves; ++s) {
    const MScriptBar* b = barofstave(system->staves[s], bar);
    if (b == nullptr) continue;
    for (int i = 0; i < b->nofsymbols; ++i)
      if (b->symbols[i].tag == tag) {
        if (n < room) out[n] = {s, bar, i};
        ++n;
      }
  }
  return n;
}

// Returns the symbol index or -1; without a clef *out keeps what it held. Null is allowed for out
// when the index is enough.
int mscrutil_firstclefinbar(const MScriptBar* bar, MScriptClef** out) {
  for (int i = 0; i < bar->nofsymbols; ++i)
    if (bar->symbols[i].tag == msym_clef) {
      if (out != nullptr) *out = &bar->symbols[i].clef;
      return i;
    }
  return -1;
}

int mscrutil_firstksiginbar(const MScriptBar* bar, MScriptKeySig** out) {
  for (int i = 0; i < bar->nofsymbols; ++i)
    if (bar->symbols[i].tag == msym_keysig) {
      if (out != nullptr) *out = &bar->symbols[i].keysig;
      return i;
    }
  return -1;
}

// ---- Questions about bars ----

bool mscrutil_bariszerotime(const MScriptSystem* system, int bar) {
  // The first stave with other than zero time settles the answer, so later staves are then not
  // checked for having the bar. A system without staves gives true.
  for (int s = 0; s < system->nofstaves; ++s) {
    const MScriptBar* b = barofstave(system->staves[s], bar);
    KT_INSIST(b != nullptr);
    if (!iszerotime(*b)) return false;
  }
  return true;
}

bool mscrutil_barhasinventedbarline(const MScriptBar* bar) { return closingbarline(*bar).invented != 0; }

bool mscrutil_barisfictitious(const MScriptSystem* system, int bar) {
  // The stave count is tested first because the zero-time test is true for a system without
  // staves, and staves[0] would then not exist. The invented barline is read from stave 0 alone.
  if (system->nofstaves == 0 || !mscrutil_bariszerotime(system, bar)) return false;
  return mscrutil_barhasinventedbarline(&system->staves[0].bars[bar]);
}

int mscrutil_mmrestnofbars(const MScriptSystem* system, int bar) {
  // Zero means no multi-bar rest was found; if several staves have one, the last found wins.
  int n = 0;
  for (int s = 0; s < system->nofstaves; ++s) {
    const MScriptBar* b = barofstave(system->staves[s], bar);
    if (b == nullptr) continue;
    for (int i = 0; i < b->nofsymbols; ++i) {
      const MScriptSymbol& y = b->symbols[i];
      if (y.tag == msym_chord && y.chord.nofnotes > 0 && y.chord.notes[0].shape == mshape_MultiBarRest)
        n = y.chord.nofmmrestbars;
    }
  }
  return n;
}

// The linked stave of the previous system and that system; page -1 without one.
static MScriptStaveIndex previouslinked(const MScriptScore* score, int page, int system, int stave) {
  return mscrutil_prevstave(score, page, system, stave);
}

bool mscrutil_keyisrepeat(const MScriptScore* score, int page, int system, int stave, int key) {
  MScriptStaveIndex p = previouslinked(score, page, system, stave);
  if (p.page < 0) return false;
  const MScriptSystem& y = systemat(score, p.page, p.system);
  const MScriptStave& s = y.staves[p.stave];
  // Later key signatures overwrite earlier ones, leaving the key in force at the end of the linked
  // stave. Without a signature that is key 0, so 0 then counts as a repeat.
  int last = 0;
  for (int b = 0; b < s.nofbars; ++b) {
    // A signature in a fictitious bar must not count as the key in force.
    if (mscrutil_barisfictitious(&y, b)) continue;
    for (int i = 0; i < s.bars[b].nofsymbols; ++i)
      if (s.bars[b].symbols[i].tag == msym_keysig) last = s.bars[b].symbols[i].keysig.key;
  }
  return last == key;
}

bool mscrutil_clefisrepeat(const MScriptScore* score, int page, int system, int stave, int code) {
  MScriptStaveIndex p = previouslinked(score, page, system, stave);
  if (p.page < 0) return false;
  const MScriptSystem& y = systemat(score, p.page, p.system);
  const MScriptStave& s = y.staves[p.stave];
  // Unlike the key test there is no default: a previous stave without a clef makes nothing a
  // repeat. Codes are compared, so an Alto shape at position 0 and one at 2 are different clefs.
  int last = -1;
  for (int b = 0; b < s.nofbars; ++b) {
    if (mscrutil_barisfictitious(&y, b)) continue;
    for (int i = 0; i < s.bars[b].nofsymbols; ++i)
      if (s.bars[b].symbols[i].tag == msym_clef) last = mscrutil_cleftypefromshapeposn(&s.bars[b].symbols[i].clef);
  }
  return last >= 0 && last == code;
}

// The Alto shape needs its pitch position to tell the C clefs apart; for other shapes the position
// is ignored. Unlisted shapes and Alto positions fall back to treble.
int mscrutil_cleftypefromshapeposn(const MScriptClef* clef) {
  switch (clef->shape) {
    case mclef_Treble: return mclefcode_treble;
    case mclef_Bass: return mclefcode_bass;
    case mclef_TrebleUp8: return mclefcode_trebleup8;
    case mclef_TrebleDown8: return mclefcode_trebledown8;
    case mclef_BassUp8: return mclefcode_bassup8;
    case mclef_BassDown8: return mclefcode_bassdown8;
    case mclef_Alto:
      switch (clef->pitchposn) {
        case 0: return mclefcode_alto;
        case -2: return mclefcode_cminus2;
        case 2: return mclefcode_cplus2;
        case 4: return mclefcode_cplus4;
        case -4: return mclefcode_cminus4;
        default: return mclefcode_treble;
      }
    default: return mclefcode_treble;
  }
}

void mscrutil_clefshapeposnfromtype(MScriptClef* clef, int code) {
  // Indexed by code minus mclefcode_alto, so the five Alto codes must stay consecutive in the
  // order alto, cminus2, cplus2, cplus4, cminus4. For cminus2 the index is 1 and the position -2.
  static const int cposns[] = {0, -2, 2, 4, -4};
  switch (code) {
    case mclefcode_trebleup8: clef->shape = mclef_TrebleUp8; clef->pitchposn = 2; break;
    case mclefcode_trebledown8: clef->shape = mclef_TrebleDown8; clef->pitchposn = 2; break;
    case mclefcode_bass: clef->shape = mclef_Bass; clef->pitchposn = -2; break;
    case mclefcode_bassup8: clef->shape = mclef_BassUp8; clef->pitchposn = -2; break;
    case mclefcode_bassdown8: clef->shape = mclef_BassDown8; clef->pitchposn = -2; break;
    case mclefcode_alto:
    case mclefcode_cminus2:
    case mclefcode_cplus2:
    case mclefcode_cplus4:
    case mclefcode_cminus4:
      clef->shape = mclef_Alto;
      clef->pitchposn = cposns[code - mclefcode_alto];
      break;
    default: clef->shape = mclef_Treble; clef->pitchposn = 2; break;
  }
  // The row depends on shape and position, so it is refreshed with them; the column is left as it
  // was.
  clef->centre.r = mscrutil_clefrposn(clef->shape, clef->pitchposn);
}

int mscrutil_clefrposn(int shape, int pitchposn) {
  return shape == mclef_Alto ? mscrptio_noteposntostaver(pitchposn) : mscrptio_noteposntostaver(0);
}

// ---- Beams, stems and tuplets ----

bool mscrutil_isabeamedchord(const MScriptSymbol* symbol) {
  // nofnodes is the size of the chord's beamed group, so a lone chord has 1 and is not beamed.
  return symbol->tag == msym_chord && symbol->chord.beam.nofnodes > 1;
}

// The smallest number from 0 that no chord of the bar uses in the field.
template <class F>
static int firstfree(const MScriptBar* bar, F&& field) {
  // Ends because each chord can occupy just one number. With 0, 1 and 3 in use the result is 2.
  for (int id = 0;; ++id) {
    bool used = false;
    for (int i = 0; i < bar->nofsymbols && !used; ++i)
      used = bar->symbols[i].tag == msym_chord && field(bar->symbols[i].chord) == id;
    if (!used) return id;
  }
}

int mscrutil_firstfreebeamid(const MScriptBar* bar) {
  return firstfree(bar, [](const MScriptChord& c) { return c.beam.id; });
}

int mscrutil_firstfreetupletID(const MScriptBar* bar) {
  return firstfree(bar, [](const MScriptChord& c) { return c.tupletID; });
}

// There is no limit argument, so out needs room for each chord that can match; nofsymbols entries
// are enough.
int mscrutil_findbeamedgroup(const MScriptBar* bar, int id, int* out) {
  int n = 0;
  for (int i = 0; i < bar->nofsymbols; ++i)
    if (bar->symbols[i].tag == msym_chord && bar->symbols[i].chord.beam.id == id) out[n++] = i;
  return n;
}

// Rebuilds flags and beam counts after a group's membership has changed. Levels are saved first
// because they come from the very fields rewritten below, and a middle chord also needs the levels
// of both neighbours.
void mscrutil_sortoutbeamedgroup(MScriptBar* bar, int id) {
  constexpr int most = 32;
  MScriptChord* group[most];
  int level[most];
  int n = 0;
  for (int i = 0; i < bar->nofsymbols && n < most; ++i)
    if (bar->symbols[i].tag == msym_chord && bar->symbols[i].chord.beam.id == id) {
      group[n] = &bar->symbols[i].chord;
      level[n] = beamlevel(*group[n]);
      ++n;
    }
  if (n == 0) return;
  // A single chord cannot carry a beam, so its level turns back into flags: 2 beams become nflags
  // 2.
  if (n == 1) {
    group[0]->beam.nofnodes = 1;
    group[0]->beam.nofleft = 0;
    group[0]->beam.nofright = 0;
    group[0]->nflags = level[0];
    return;
  }
  for (int k = 0; k < n; ++k) {
    group[k]->nflags = 0;
    group[k]->beam.nofnodes = n;
  }
  // No beam points out of the group, so the end chords put their whole level on the inner side.
  group[0]->beam.nofleft = 0;
  group[0]->beam.nofright = level[0];
  group[n - 1]->beam.nofleft = level[n - 1];
  group[n - 1]->beam.nofright = 0;
  for (int k = 1; k + 1 < n; ++k) {
    int l = level[k], lp = level[k - 1], ln = level[k + 1];
    MScriptBeamInfo& b = group[k]->beam;
    // Both neighbours have at least this many beams, so they run through on both sides.
    if (lp >= l && ln >= l) {
      b.nofleft = b.nofright = l;
      continue;
    }
    // A neighbour has fewer beams, so the full level goes to the side of the stronger one and the
    // other side gets its neighbour's count. On a tie the side with more augmentation dots wins,
    // or the left if those are equal: levels 1, 2, 1 without dots give nofleft 2 and nofright 1.
    bool right = ln > lp ? true : lp > ln ? false : group[k - 1]->naugdots < group[k + 1]->naugdots;
    if (right) {
      b.nofleft = lp;
      b.nofright = l;
    } else {
      b.nofleft = l;
      b.nofright = ln;
    }
  }
}

int mscrutil_sortouttupletIDs(MScriptBar* bar) {
  constexpr int most = 100;
  // Lists the ids in order of first appearance, then replaces each by its place in the list, so 5,
  // 5, 2 become 0, 0, 1. Negative ids mean no tuplet and stay as they are.
  int ids[most];
  int n = 0;
  for (int i = 0; i < bar->nofsymbols; ++i) {
    if (bar->symbols[i].tag != msym_chord) continue;
    int id = bar->symbols[i].chord.tupletID;
    if (id < 0) continue;
    bool listed = false;
    for (int k = 0; k < n && !listed; ++k) listed = ids[k] == id;
    if (!listed && n < most) ids[n++] = id;
  }
  for (int i = 0; i < bar->nofsymbols; ++i) {
    if (bar->symbols[i].tag != msym_chord) continue;
    MScriptChord& c = bar->symbols[i].chord;
    for (int k = 0; k < n; ++k)
      if (ids[k] == c.tupletID) {
        c.tupletID = k;
        // Without the break a new number could match a later entry: with the list 1, 0 a chord
        // changed from 1 to 0 would be changed back to 1.
        break;
      }
  }
  return n;
}

// Beamed chords and chords with a virtual stem are left alone. The stem reaches 7 positions beyond
// the outermost note on its side, and is lengthened to row 32 if it would stop short of that.
void mscrutil_makestemofchordok(MScriptChord* chord) {
  if (chord->virtualstem || chord->beam.nofnodes != 1 || chord->nofnotes < 1) return;
  int lo = chord->notes[0].p, hi = chord->notes[0].p;
  for (int i = 1; i < chord->nofnotes; ++i) {
    lo = imin(lo, chord->notes[i].p);
    hi = imax(hi, chord->notes[i].p);
  }
  // The highest note has the smallest position.
  if (chord->stemup)
    chord->flagposn.r = imin(32, mscrptio_noteposntostaver(lo - 7));
  else
    chord->flagposn.r = imax(32, mscrptio_noteposntostaver(hi + 7));
}

// The beam clears the outermost note on its side by two positions plus two for each level: a
// highest note at -3 with 2 levels gives -3 - 4 - 2 = -9, which is then turned into a row. INT_MIN
// means that no chord with a real stem has the id, and *side is then untouched.
int mscrutil_newbeamposition(const MScriptBar* bar, int id, int* side) {
  int up = 0, down = 0, levels = 0;
  int highest = INT_MAX, lowest = INT_MIN;
  bool any = false;
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptSymbol& s = bar->symbols[i];
    if (s.tag != msym_chord || s.chord.beam.id != id || s.chord.virtualstem) continue;
    const MScriptChord& c = s.chord;
    any = true;
    (c.stemup ? up : down)++;
    levels = imax(levels, beamlevel(c));
    for (int k = 0; k < c.nofnotes; ++k) {
      highest = imin(highest, c.notes[k].p);
      lowest = imax(lowest, c.notes[k].p);
    }
  }
  if (!any) return INT_MIN;
  // A negative side asks for a choice, which is passed back to the caller. The majority of stem
  // directions decides, and note positions are consulted on a tie.
  if (*side < 0) {
    if (up > down) *side = mscrutil_beamabove;
    else if (down > up) *side = mscrutil_beambelow;
    else
      *side = lowest <= 0 || -highest < lowest ? mscrutil_beamabove : mscrutil_beambelow;
  }
  if (*side == mscrutil_beamabove) return mscrptio_noteposntostaver(highest - 2 * levels - 2);
  return mscrptio_noteposntostaver(lowest + 2 * levels + 2);
}

// Gives the note type as a fraction of a whole note, with 0 for a breve and -1 for what the table
// does not cover. A solid head at level 0 gives 4, at level 1 gives 8, at level 6 gives 256. The
// chord needs a first note.
int mscrutil_typeofnoteofchord(const MScriptChord* chord) {
  switch (chord->notes[0].shape) {
    case mshape_SBreve:
    case mshape_SBreveRest: return 1;
    case mshape_Minim:
    case mshape_MinimRest: return 2;
    case mshape_Solid:
    case mshape_Grace: {
      // Regrouping sets nflags to 0 inside a real group, so there the level has to come from the
      // beam counts.
      int level = chord->beam.nofnodes < 2 ? chord->nflags : imax(chord->beam.nofleft, chord->beam.nofright);
      if (level < 0 || level > 6) return -1;
      return 4 << level;
    }
    case mshape_CrotchetRest: return 4;
    case mshape_QuaverRest: return 8;
    case mshape_SQuaverRest: return 16;
    case mshape_DSQuaverRest: return 32;
    case mshape_HDSQuaverRest: return 64;
    case mshape_Breve:
    case mshape_BreveRest: return 0;
    default: return -1;
  }
}

// Divides the tuplet's total duration by the numerator of its transform. If the durations add up
// to 1/4 and the numerator is 2, the unit is 1/8 and the result 8.
int mscrutil_normaltypenoteoftuplet(const MScriptBar* bar, int id) {
  niffrat sum = makeniffrat(0, 1);
  int n = 0;
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptSymbol& s = bar->symbols[i];
    if (s.tag != msym_chord || s.chord.tupletID != id) continue;
    if (n == 0) n = getniffrattop(s.chord.tuplettransform);
    // Chords of unknown length add nothing; if the remaining sum gives no unit fraction, the
    // answer is -1.
    if (niffratisimpossible(s.chord.duration) || niffratisimpossible(s.chord.tuplettransform)) continue;
    sum = addniffrats(sum, mscrptio_chordduration(&s.chord));
  }
  if (n <= 0) return -1;
  niffrat r = mulniffrats(sum, makeniffrat(1, n));
  if (getniffrattop(r) != 1) return -1;
  int d = getniffratbottom(r);
  // A note type must be a power of two up to 128, so a unit such as 1/12 gives -1.
  for (int t = 1; t <= 128; t *= 2)
    if (d == t) return d;
  return -1;
}

// Smaller positions lie higher, so the subtractions leave clearance above the chord, more of it
// when an accent, tenuto or staccatissimo is set. The last step raises the result to at least -5:
// a stem end and head end at 3 give 1, which becomes -5.
int mscrutil_pitchposnforexpr(const MScriptChord* chord) {
  int stemend = mscrptio_stavertonoteposn(chord->flagposn.r);
  int p;
  if (mscrptio_chordisarest(chord)) {
    int shape = chord->notes[0].shape;
    // The range test relies on the rest shapes from CrotchetRest to HDSQuaverRest being
    // consecutive.
    p = stemend - (shape >= mshape_CrotchetRest && shape <= mshape_HDSQuaverRest ? 4 : 1);
  } else {
    p = imin(stemend, chord->headend) - (chord->accent || chord->tenuto || chord->staccatissimo ? 4 : 2);
  }
  return imin(p, -5);
}

// ---- Editing ----

bool mscrutil_extendbarforinsert(MScriptBar* bar) {
  // Grows by one slot when the array is full or missing, otherwise uses spare room such as a
  // deletion leaves. On failure the count and the room stay as they were.
  if (bar->nofsymbols >= bar->nofsymbolstheresroomfor || bar->symbols == nullptr) {
    int room = bar->nofsymbols + 1;
    bool ok = bar->symbols == nullptr ? heapmem_zalloc(&bar->symbols, sizeof(MScriptSymbol) * room)
                                      : heapmem_extendarray(&bar->symbols, sizeof(MScriptSymbol), bar->nofsymbols, room);
    if (!ok) return false;
    bar->nofsymbolstheresroomfor = room;
  }
  // A spare slot can still hold an old symbol, since deletion shifts the array without clearing
  // its end.
  bar->symbols[bar->nofsymbols] = MScriptSymbol{};
  ++bar->nofsymbols;
  return true;
}

bool mscrutil_extendlyriclineforinsert(MScriptLyricLine* line) {
  // A lyric line records no spare room, so its array is resized on each call, and the count rises
  // once the memory is there.
  int n = line->nofelements + 1;
  bool ok = line->elements == nullptr ? heapmem_zalloc(&line->elements, sizeof(MScriptLyricElement) * n)
                                      : heapmem_extendarray(&line->elements, sizeof(MScriptLyricElement), n - 1, n);
  if (!ok) return false;
  line->nofelements = n;
  return true;
}

bool mscrutil_insertsymbol(MScriptBar* bar, const MScriptSymbol* symbol) {
  MScriptSymbol copy = *symbol;  // the symbol may lie in the bar's own array
  if (!mscrutil_extendbarforinsert(bar)) return false;
  bar->symbols[bar->nofsymbols - 1] = copy;
  // The symbol goes in at the end and is then sorted into place, so its final index is not
  // reported and others may shift.
  mscrptio_sortbarleftright(bar);
  return true;
}

// The chord must enter unbeamed, and it gets a beam id unused in the bar so that a search by id
// does not pull it into an existing group. Its tuplet id is taken over unchanged.
bool mscrutil_insertchord(MScriptBar* bar, const MScriptChord* chord) {
  KT_INSIST(chord->beam.nofnodes == 1);
  MScriptSymbol s{};
  s.tag = msym_chord;
  s.chord = *chord;
  s.chord.beam.id = mscrutil_firstfreebeamid(bar);
  return mscrutil_insertsymbol(bar, &s);
}

bool mscrutil_insertclef(MScriptBar* bar, int shape, int row, int column, niffrat timeslice, int pitchposn) {
  MScriptSymbol s{};
  s.tag = msym_clef;
  s.clef.shape = static_cast<unsigned char>(shape);
  s.clef.moi = {-1, -1};
  s.clef.centre = {row, column};
  s.clef.timeslice = timeslice;
  s.clef.pitchposn = pitchposn;
  return mscrutil_insertsymbol(bar, &s);
}

bool mscrutil_insertkeysig(MScriptBar* bar, int key, int row, int column, niffrat timeslice) {
  MScriptSymbol s{};
  s.tag = msym_keysig;
  s.keysig.key = key;
  s.keysig.moi = {-1, -1};
  s.keysig.centre = {row, column};
  s.keysig.timeslice = timeslice;
  return mscrutil_insertsymbol(bar, &s);
}

int mscrutil_deletesymbol(MScriptBar* bar, int i) {
  KT_INSIST(i >= 0 && i < bar->nofsymbols);
  // Read before the shift overwrites slot i. For a symbol that is not a chord the id has no
  // meaning, and beamed keeps it from being used.
  bool beamed = mscrutil_isabeamedchord(&bar->symbols[i]);
  int id = bar->symbols[i].chord.beam.id;
  for (int k = i; k + 1 < bar->nofsymbols; ++k) bar->symbols[k] = bar->symbols[k + 1];
  --bar->nofsymbols;
  // The remaining chords are regrouped while they still carry the saved id, so this has to precede
  // the call that deals with the bar's beam ids. The function's result is the tuplet count and not
  // a success flag.
  if (beamed) mscrutil_sortoutbeamedgroup(bar, id);
  mscrptio_sortoutbeamidsinbar(bar);
  return mscrutil_sortouttupletIDs(bar);
}

// Moves one item to its place in an array that is otherwise sorted, and returns its new index so
// the caller can keep hold of it. Equal items are not swapped.
template <class T>
static int tracksort(T* items, int count, int i, int (*cmp)(const void*, const void*)) {
  KT_INSIST(i >= 0 && i < count);
  while (i + 1 < count && cmp(&items[i], &items[i + 1]) > 0) {
    T t = items[i];
    items[i] = items[i + 1];
    items[i + 1] = t;
    ++i;
  }
  while (i > 0 && cmp(&items[i], &items[i - 1]) < 0) {
    T t = items[i];
    items[i] = items[i - 1];
    items[i - 1] = t;
    --i;
  }
  return i;
}

int mscrutil_bartracksort(MScriptBar* bar, int i) {
  return tracksort(bar->symbols, bar->nofsymbols, i, mscrptio_cmp_symbolsleftright);
}

int mscrutil_lyriclinetracksort(MScriptLyricLine* line, int i) {
  return tracksort(line->elements, line->nofelements, i, mscrptio_cmp_lyricelementsleftright);
}

// Changes the first clef of the stave's first bar, or inserts one at column 24 when there is none.
// An existing clef keeps its column, and in both cases the time slice becomes unknown.
bool mscrutil_putclefinstave(MScriptStave* stave, int shape, int pitchposn) {
  KT_INSIST(stave->nofbars > 0);
  MScriptBar* bar = &stave->bars[0];
  MScriptClef* clef = nullptr;
  int i = mscrutil_firstclefinbar(bar, &clef);
  int row = mscrutil_clefrposn(shape, pitchposn);
  if (i < 0) return mscrutil_insertclef(bar, shape, row, 24, impossibleniffrat(), pitchposn);
  clef->shape = static_cast<unsigned char>(shape);
  clef->pitchposn = pitchposn;
  clef->centre.r = row;
  clef->timeslice = impossibleniffrat();
  clef->imagerow = clef->imagecol = 0;
  clef->moi = {0, 0};
  return true;
}

bool mscrutil_putkeyinstave(MScriptStave* stave, int key) {
  KT_INSIST(stave->nofbars > 0);
  MScriptBar* bar = &stave->bars[0];
  bool found = false;
  // Each key signature in the first bar is changed, not just the first; one is inserted only when
  // there was none.
  for (int i = 0; i < bar->nofsymbols; ++i)
    if (bar->symbols[i].tag == msym_keysig) {
      bar->symbols[i].keysig.key = key;
      found = true;
    }
  if (found) return true;
  MScriptClef* clef = nullptr;
  // Starts 16 columns after the clef, or at 48 without one, and adds 8 for each step of the key: a
  // clef at 24 and key -3 give 24 + 16 + 24 = 64.
  int column = mscrutil_firstclefinbar(bar, &clef) >= 0 ? clef->centre.c + 16 : 48;
  return mscrutil_insertkeysig(bar, key, 32, column + 8 * std::abs(key), impossibleniffrat());
}

bool mscrutil_copykeysigorclef(MScriptScore* score, MScriptSymbolIndex at, bool allstaves, bool onwards) {
  // Taken by value, because put may insert into the bar that holds this symbol and so move or
  // reorder its array.
  const MScriptSymbol symbol = *mscrutil_symbolfromindex(score, at);
  KT_INSIST(symbol.tag == msym_clef || symbol.tag == msym_keysig);
  auto put = [&](MScriptStave* s) {
    // The helpers insist on a first bar, so a stave without bars is skipped and counts as success.
    if (s->nofbars == 0) return true;
    return symbol.tag == msym_clef ? mscrutil_putclefinstave(s, symbol.clef.shape, symbol.clef.pitchposn)
                                   : mscrutil_putkeyinstave(s, symbol.keysig.key);
  };
  MScriptSystemIndex y{at.page, at.system};
  int stave = at.stave;
  // Starts with the symbol's own system and goes on to later ones if onwards is set. A failure
  // stops at once, leaving the staves done so far changed.
  for (;;) {
    MScriptSystem& system = score->pages[y.page].systems[y.system];
    if (allstaves) {
      for (int s = 0; s < system.nofstaves; ++s)
        if (!put(&system.staves[s])) return false;
    } else if (!put(&system.staves[stave])) {
      return false;
    }
    if (!onwards) return true;
    MScriptSystemIndex next = mscrutil_nextsystem(score, y);
    if (next.page < 0) return true;
    // The link is read from the current system, so this must happen before y moves on.
    if (!allstaves) stave = mscrutil_nextstave(score, y.page, y.system, stave).stave;
    y = next;
  }
}

// Symbols other than two-note chords are left alone and count as success. The final insertion can
// move the symbol array, so symbol and chord must not be used after it.
bool mscrutil_splittwonotechord(MScriptScore* score, MScriptSymbolIndex at) {
  MScriptBar& bar = barat(score, {at.page, at.system, at.stave, at.bar});
  MScriptSymbol* symbol = mscrutil_symbolfromindex(score, at);
  if (symbol->tag != msym_chord) return true;
  MScriptChord& chord = symbol->chord;
  if (chord.nofnotes != 2 || mscrptio_chordisarest(&chord)) return true;
  bool realup = !chord.virtualstem && chord.stemup;
  MScriptChord added = chord;
  added.nofnotes = 1;
  // A chord with a real upward stem keeps notes[0], otherwise it keeps notes[1]. With the notes
  // ordered from the highest down, an upward stem thus keeps the upper note and a downward one the
  // lower.
  added.notes[0] = chord.notes[realup ? 1 : 0];
  chord.nofnotes = 1;
  if (!realup) chord.notes[0] = chord.notes[1];
  chord.notes[1] = MScriptNote{};
  chord.headend = mscrptio_headendofchord(&chord);
  // The original stays in its group, while the new chord must have nofnodes 1 to be inserted. Its
  // beams become flags so that it keeps its note type: 2 beams give nflags 2.
  bool wasbeamed = chord.beam.nofnodes > 1;
  added.beam.nofnodes = 1;
  if (wasbeamed) added.nflags = imax(chord.beam.nofleft, chord.beam.nofright);
  added.beam.nofleft = added.beam.nofright = 0;
  added.tupletID = -1;
  // The new stem points the other way, so it moves 20 columns to the other side and ends 48 rows
  // from its own note.
  if (!added.virtualstem) {
    added.flagposn.c += chord.stemup ? -20 : 20;
    added.stemup = !chord.stemup;
    int headrow = mscrptio_noteposntostaver(added.notes[0].p);
    added.flagposn.r = added.stemup ? headrow - 48 : headrow + 48;
  }
  added.headend = mscrptio_headendofchord(&added);
  return mscrutil_insertchord(&bar, &added);
}

bool mscrutil_splitchordsinstave(MScriptScore* score, int page, int system, int stave) {
  const MScriptStave& s = staveat(score, page, system, stave);
  // The symbol count is read afresh on each pass because a split raises it. If sorting puts the
  // new chord first, the old one moves up a place and is passed over too, having one note by then.
  for (int b = 0; b < s.nofbars; ++b)
    // Each split adds a chord to the bar; the new one holds one note and is passed over.
    for (int i = 0; i < s.bars[b].nofsymbols; ++i)
      if (!mscrutil_splittwonotechord(score, {page, system, stave, b, i, 0})) return false;
  return true;
}

// ---- Slurs and ties ----

void mscrutil_makebezierfromslurpoints(MScriptPoint out[4], int r0, int c0, int r1, int c1, int radius) {
  // The ends must run strictly left to right, since dc is a divisor below.
  KT_INSIST(c1 > c0);
  double dc = c1 - c0, dr = r1 - r0;
  // Horizontal distance of the inner points from the ends; it grows with the span towards 32, and
  // a span of 96 gives about 20.2.
  double f = 32.0 * (1.0 - std::exp(-std::fabs(dc) / 96.0));
  double g = dr * f / dc;
  double rad = std::fabs(static_cast<double>(radius));
  // Capped at the radius so that the square root below gets no negative argument.
  double h = std::fmin(std::sqrt(dr * dr + dc * dc) / 2.0, rad);
  // The bulge is 1.3 times the height of the circular arc. For a level span of 120 and radius 100,
  // h is 60, the root 80 and l 26; f is about 22.8, so the inner points lie 26 rows further down
  // and 22 columns in. A negative radius bows upwards.
  double l = 1.3 * (rad - std::sqrt(rad * rad - h * h));
  if (radius < 0) l = -l;
  out[0] = {r0, c0};
  out[1] = {r0 + static_cast<int>(std::trunc(l + g)), c0 + static_cast<int>(std::trunc(f))};
  out[2] = {r1 + static_cast<int>(std::trunc(l - g)), c1 - static_cast<int>(std::trunc(f))};
  out[3] = {r1, c1};
}

void mscrutil_makebezierforslur(MScriptPoint out[4], const MScriptSlurEtc* slur) {
  mscrutil_makebezierfromslurpoints(out, slur->leftpt.r, slur->leftpt.c, slur->rightpt.r, slur->rightpt.c,
                                    slur->radius);
}

static const MScriptSlurEtc& slurat(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSystem& y = systemat(score, page, system);
  KT_INSIST(slur >= 0 && slur < y.nofslurs);
  return y.slurs[slur];
}

// The slur of the neighbouring system a partner index names, when there is one.
static MScriptSlurIndex partnerin(const MScriptScore* score, MScriptSystemIndex y, int index) {
  // A partner number out of range means no partner here, whereas slurat treats a bad slur number
  // as a failed insist.
  if (y.page < 0 || index < 0 || index >= systemat(score, y.page, y.system).nofslurs) return {-1, -1, -1};
  return {y.page, y.system, index};
}

MScriptSlurIndex mscrutil_findslurpartner(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSlurEtc& s = slurat(score, page, system, slur);
  // The earlier system is tried first, so a slur with partners on both sides reports the earlier
  // one.
  MScriptSlurIndex p = partnerin(score, mscrutil_prevsystem(score, {page, system}), s.prevpartner);
  if (p.page >= 0) return p;
  return partnerin(score, mscrutil_nextsystem(score, {page, system}), s.nextpartner);
}

static MScriptSymbolIndex attachedend(int page, int system, const MScriptAttachment& a) {
  if (a.stave < 0) return {-1, -1, -1, -1, -1, -1};
  return {page, system, a.stave, a.bar, a.symbol, a.note};
}

MScriptSymbolIndex mscrutil_findleftofslur(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSlurEtc& s = slurat(score, page, system, slur);
  // An end attached in this system wins; otherwise the partner one system back supplies it. The
  // search takes a single step, so a partner unattached on the left gives -1s.
  if (s.leftattach.stave >= 0) return attachedend(page, system, s.leftattach);
  MScriptSlurIndex p = partnerin(score, mscrutil_prevsystem(score, {page, system}), s.prevpartner);
  if (p.page < 0) return {-1, -1, -1, -1, -1, -1};
  return attachedend(p.page, p.system, slurat(score, p.page, p.system, p.slur).leftattach);
}

MScriptSymbolIndex mscrutil_findrightofslur(const MScriptScore* score, int page, int system, int slur) {
  const MScriptSlurEtc& s = slurat(score, page, system, slur);
  if (s.rightattach.stave >= 0) return attachedend(page, system, s.rightattach);
  MScriptSlurIndex p = partnerin(score, mscrutil_nextsystem(score, {page, system}), s.nextpartner);
  if (p.page < 0) return {-1, -1, -1, -1, -1, -1};
  return attachedend(p.page, p.system, slurat(score, p.page, p.system, p.slur).rightattach);
}

// A chord symbol that is not a rest, not a grace chord, with a known time.
static bool istimednotechord(const MScriptSymbol& s) {
  return s.tag == msym_chord && s.chord.nofnotes > 0 && !mscrptio_chordisarest(&s.chord) &&
         !mscrptio_chordisgrace(&s.chord) && !niffratisimpossible(s.chord.time);
}

// The second chord starts where the first ends: in the same bar, or at 0 in the next bar of the
// stave (bars of zero actual time passed over) when the first ends at its bar's actual time.
static bool chordsareadjacent(const MScriptScore* score, MScriptSymbolIndex a, MScriptSymbolIndex b) {
  const MScriptChord& ca = mscrutil_symbolfromindex(score, a)->chord;
  const MScriptChord& cb = mscrutil_symbolfromindex(score, b)->chord;
  // Without a known length the end of the first chord cannot be worked out, so the two do not
  // count as adjacent.
  if (niffratisimpossible(ca.duration) || niffratisimpossible(ca.tuplettransform)) return false;
  niffrat end = addniffrats(ca.time, mscrptio_chordduration(&ca));
  if (a.page == b.page && a.system == b.system && a.stave == b.stave && a.bar == b.bar)
    return cmpniffrats(end, cb.time) == 0;
  niffrat bartime = mscrptio_actualbartime(&barat(score, {a.page, a.system, a.stave, a.bar}));
  if (niffratisimpossible(bartime) || cmpniffrats(end, bartime) != 0 || getniffrattop(cb.time) != 0) return false;
  MScriptBarIndex next = mscrutil_nextbar(score, {a.page, a.system, a.stave, a.bar});
  while (next.page >= 0) {
    // The target is tested before the zero-time check, because a target bar with time of its own
    // would otherwise end the walk.
    if (next.page == b.page && next.system == b.system && next.stave == b.stave && next.bar == b.bar) return true;
    if (!iszerotime(barat(score, next))) return false;
    next = mscrutil_nextbar(score, next);
  }
  return false;
}

bool mscrutil_headsaretieable(const MScriptScore* score, MScriptSymbolIndex a, MScriptSymbolIndex b) {
  const MScriptSymbol& sa = *mscrutil_symbolfromindex(score, a);
  const MScriptSymbol& sb = *mscrutil_symbolfromindex(score, b);
  if (!istimednotechord(sa) || !istimednotechord(sb)) return false;
  // Note numbers are checked once both symbols are known to be note chords; for other symbols they
  // are not looked at.
  KT_INSIST(a.note >= 0 && a.note < sa.chord.nofnotes && b.note >= 0 && b.note < sb.chord.nofnotes);
  if (!chordsareadjacent(score, a, b)) return false;
  const MScriptNote& na = sa.chord.notes[a.note];
  const MScriptNote& nb = sb.chord.notes[b.note];
  if (na.p != nb.p) return false;
  // Staccato or tenuto on one of the chords is allowed, on both it rules the tie out.
  if ((sa.chord.staccato || sa.chord.tenuto) && (sb.chord.staccato || sb.chord.tenuto)) return false;
  // The second note may have no accidental or repeat the first one's; a different one prevents the
  // tie.
  return nb.accid == maccid_None || nb.accid == na.accid;
}

bool mscrutil_chordsaretieable(const MScriptScore* score, MScriptSymbolIndex a, MScriptSymbolIndex b) {
  const MScriptSymbol& sa = *mscrutil_symbolfromindex(score, a);
  const MScriptSymbol& sb = *mscrutil_symbolfromindex(score, b);
  if (sa.tag != msym_chord || sb.tag != msym_chord) return false;
  // One tieable pair is enough. The indexes are the function's own copies, so setting their note
  // members does not reach the caller.
  for (int i = 0; i < sa.chord.nofnotes; ++i)
    for (int k = 0; k < sb.chord.nofnotes; ++k) {
      a.note = i;
      b.note = k;
      if (mscrutil_headsaretieable(score, a, b)) return true;
    }
  return false;
}

// ---- Copying, appending ----

namespace {

// Thrown when a copy cannot allocate.
struct copyfailure {};

template <class T>
void copyarray(T** dst, const T* src, int count) {
  *dst = nullptr;
  // The target is already null at this point. In the bar and lyric loops it had just received the
  // source's pointer, and clean-up after a failed allocation would otherwise free the source's
  // array.
  if (src == nullptr || count <= 0) return;
  if (!heapmem_alloc(dst, sizeof(T) * static_cast<std::size_t>(count))) throw copyfailure{};
  std::memcpy(static_cast<void*>(*dst), src, sizeof(T) * static_cast<std::size_t>(count));
}

void copystave(MScriptStave& d, const MScriptStave& s) {
  // The struct copy brings the plain fields over but also the source's pointers, so those and
  // their counts are cleared before anything can throw.
  d = s;
  d.bars = nullptr;
  d.lyriclines = nullptr;
  d.texts = nullptr;
  d.dynamics = nullptr;
  d.flowcontrols = nullptr;
  d.floatingsymbols = nullptr;
  d.nofbars = d.nofbarstheresroomfor = d.noflyriclines = d.noftexts = d.nofdynamics = d.nofflowcontrols =
      d.noffloatingsymbols = 0;
  if (s.nofbars > 0) {
    // Zeroed memory lets the count be set before the bars are filled: bars not reached when a copy
    // fails are empty for the clean-up.
    if (!heapmem_zalloc(&d.bars, sizeof(MScriptBar) * static_cast<std::size_t>(s.nofbars))) throw copyfailure{};
    d.nofbars = d.nofbarstheresroomfor = s.nofbars;
    for (int b = 0; b < s.nofbars; ++b) {
      d.bars[b] = s.bars[b];
      copyarray(&d.bars[b].symbols, s.bars[b].symbols, s.bars[b].nofsymbols);
      // Spare slots of the source are not carried over, and without an array both room and count
      // become 0 so that they agree with the pointer.
      d.bars[b].nofsymbolstheresroomfor = d.bars[b].symbols != nullptr ? s.bars[b].nofsymbols : 0;
      if (d.bars[b].symbols == nullptr) d.bars[b].nofsymbols = 0;
    }
  }
  if (s.noflyriclines > 0) {
    if (!heapmem_zalloc(&d.lyriclines, sizeof(MScriptLyricLine) * static_cast<std::size_t>(s.noflyriclines)))
      throw copyfailure{};
    d.noflyriclines = s.noflyriclines;
    for (int l = 0; l < s.noflyriclines; ++l) {
      d.lyriclines[l] = s.lyriclines[l];
      copyarray(&d.lyriclines[l].elements, s.lyriclines[l].elements, s.lyriclines[l].nofelements);
      if (d.lyriclines[l].elements == nullptr) d.lyriclines[l].nofelements = 0;
    }
  }
  copyarray(&d.texts, s.texts, s.noftexts);
  d.noftexts = d.texts != nullptr ? s.noftexts : 0;
  copyarray(&d.dynamics, s.dynamics, s.nofdynamics);
  d.nofdynamics = d.dynamics != nullptr ? s.nofdynamics : 0;
  copyarray(&d.flowcontrols, s.flowcontrols, s.nofflowcontrols);
  d.nofflowcontrols = d.flowcontrols != nullptr ? s.nofflowcontrols : 0;
  copyarray(&d.floatingsymbols, s.floatingsymbols, s.noffloatingsymbols);
  d.noffloatingsymbols = d.floatingsymbols != nullptr ? s.noffloatingsymbols : 0;
}

void copysystem(MScriptSystem& d, const MScriptSystem& s) {
  // Follows the scheme used for staves: owned pointers and counts are cleared first, then rebuilt
  // from zeroed memory.
  d = s;
  d.staves = nullptr;
  d.slurs = nullptr;
  d.nofstaves = d.nofslurs = d.nofslurstheresroomfor = 0;
  if (s.nofstaves > 0) {
    if (!heapmem_zalloc(&d.staves, sizeof(MScriptStave) * static_cast<std::size_t>(s.nofstaves))) throw copyfailure{};
    d.nofstaves = s.nofstaves;
    for (int k = 0; k < s.nofstaves; ++k) copystave(d.staves[k], s.staves[k]);
  }
  copyarray(&d.slurs, s.slurs, s.nofslurs);
  d.nofslurs = d.nofslurstheresroomfor = d.slurs != nullptr ? s.nofslurs : 0;
}

void copypage(MScriptPage& d, const MScriptPage& s) {
  d = s;
  d.systems = nullptr;
  d.imagefpath = nullptr;
  d.nofsystems = 0;
  if (s.imagefpath != nullptr) {
    std::size_t n = std::strlen(s.imagefpath) + 1;
    if (!heapmem_alloc(&d.imagefpath, n)) throw copyfailure{};
    std::memcpy(d.imagefpath, s.imagefpath, n);
  }
  if (s.nofsystems > 0) {
    if (!heapmem_zalloc(&d.systems, sizeof(MScriptSystem) * static_cast<std::size_t>(s.nofsystems)))
      throw copyfailure{};
    d.nofsystems = s.nofsystems;
    for (int y = 0; y < s.nofsystems; ++y) copysystem(d.systems[y], s.systems[y]);
  }
}

}  // namespace

bool mscrutil_copyscore(MScriptScore* dst, const MScriptScore* src) {
  KT_INSIST(dst != src);
  // The destination must already hold a valid or zeroed score, and its old content is gone even if
  // the copy fails. Copying a score onto itself would clear the source, hence the insist.
  mscrptio_tidyup(dst);
  *dst = *src;
  dst->pages = nullptr;
  dst->nofpages = 0;
  if (src->pages == nullptr) return true;
  try {
    int room = imax(src->nofpages, 1);
    if (!heapmem_zalloc(&dst->pages, sizeof(MScriptPage) * static_cast<std::size_t>(room))) throw copyfailure{};
    for (int p = 0; p < src->nofpages; ++p) {
      // The page is counted before it is filled, so that clean-up covers a half-copied one.
      dst->nofpages = p + 1;
      copypage(dst->pages[p], src->pages[p]);
    }
  } catch (const copyfailure&) {
    mscrptio_tidyup(dst);
    return false;
  } catch (const environ_unwind&) {
    // An unwind is not turned into false: the partial copy is released and the exception travels
    // on.
    mscrptio_tidyup(dst);
    throw;
  }
  return true;
}

errortag mscrutil_movepages(MScriptScore* dst, MScriptScore* src) {
  KT_INSIST(dst != src);
  if (src->nofpages == 0) {
    mscrptio_tidyup(src);
    return nullptr;
  }
  int old = dst->nofpages;
  int room = old + src->nofpages;
  // A score without pages can still own an array of one slot, as mscrutil_copyscore allocates at
  // least one, hence imax(old, 1).
  bool ok = dst->pages == nullptr ? heapmem_zalloc(&dst->pages, sizeof(MScriptPage) * static_cast<std::size_t>(room))
                                  : heapmem_extendarray(&dst->pages, sizeof(MScriptPage), imax(old, 1), room);
  // No page has moved yet, so the source still holds its pages and dst its old count. A null tag
  // means success.
  if (!ok) return "Xmsrdmem";
  for (int p = 0; p < src->nofpages; ++p) {
    // Ownership moves with the struct; blanking the source slot keeps the clean-up below from
    // freeing what dst now holds.
    dst->pages[old + p] = src->pages[p];
    src->pages[p] = MScriptPage{};
  }
  dst->nofpages = room;
  mscrptio_tidyup(src);
  return nullptr;
}

errortag mscrutil_appendtoscore(MScriptScore* score, const char* path, bool* preedit) {
  MScriptScore read{};
  errortag tag = mscrptio_inputscore(&read, path);
  if (tag != nullptr) return tag;
  // Set once the file has been read, so the caller gets it even if moving the pages then fails.
  if (preedit != nullptr) *preedit = read.preedit != 0;
  try {
    tag = mscrutil_movepages(score, &read);
  } catch (const environ_unwind&) {
    mscrptio_tidyup(&read);
    throw;
  }
  // After a failed move read still holds its pages, and they are released here.
  mscrptio_tidyup(&read);
  return tag;
}

bool mscrutil_printingstavesareordered(const MScriptScore* score) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& system = score->pages[p].systems[y];
      int last = INT_MIN;
      for (int i = 0; i < system.nofstaves; ++i) {
        // The staves named by outindex must not go backwards, with invented ones ignored. Values
        // 0, 2, 1 give false, but true if stave 2 is invented.
        int k = system.staves[i].outindex;
        KT_INSIST(k >= 0 && k < system.nofstaves);
        if (system.staves[k].invented) continue;
        if (k < last) return false;
        last = k;
      }
    }
  return true;
}

// Puts smaller positions, and so higher notes, first. Comparing instead of subtracting avoids
// overflow.
int cmp_noteheadposns(const void* a, const void* b) {
  int pa = static_cast<const MScriptNote*>(a)->p;
  int pb = static_cast<const MScriptNote*>(b)->p;
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}
