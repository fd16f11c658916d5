/*
 * Gives every bar of a score its nominal time and works out start time, voice and time slice for
 * the chords. assignallbartimes walks the whole score first; then dobartimevoices takes one bar
 * number of a system at a time, copies the chords of each stave or joined pair into measure
 * records, lets the vendreltv functions solve them and copies the answers back. Grace chords,
 * clefs, signatures and barlines are timed from those answers, and the barok flags come last. The
 * opening time signature and the analysis switches are kept between calls: the update functions
 * reuse the switches of the last timevoic_dopages run, so a full run belongs before them.
 */
#include "timevoic.h"

#include <algorithm>

#include "config.h"
#include "environ.h"
#include "intmath.h"
#include "mscrutil.h"
#include "vendreltv.h"

namespace {

// The third value is true when the signature was read in the first bar of the score, and false
// when it was guessed from note durations or is the 4/4 default.
timevoic_timesig initialtsig{4, 4, false};
int analysisflags = 0;  // the vendreltv switches of the last full run

constexpr int voicelimit = 4;

niffrat zero() { return makeniffrat(0, 1); }
bool known(niffrat r) { return !niffratisimpossible(r); }

// A time signature that can give a bar its time: a bottom above 0 and values a rational holds.
bool usabletimesig(const MScriptTimeSig& t) {
  return t.bottom > 0 && t.bottom <= 0x7fff && t.top >= 0 && t.top <= 0x7fff;
}

// Callers loop over the bar count of the first stave, so a stave with fewer bars yields null here
// and has to be skipped.
MScriptBar* barof(MScriptStave& stave, int bar) { return bar >= 0 && bar < stave.nofbars ? &stave.bars[bar] : nullptr; }

// The last usable time signature of a bar, null when none.
const MScriptTimeSig* lasttimesig(const MScriptBar* bar) {
  const MScriptTimeSig* last = nullptr;
  if (bar == nullptr) return nullptr;
  for (int i = 0; i < bar->nofsymbols; ++i)
    if (bar->symbols[i].tag == msym_timesig && usabletimesig(bar->symbols[i].timesig)) last = &bar->symbols[i].timesig;
  return last;
}

// Chords outside this range are left alone throughout, which is what lets the code below read
// notes[0] without a further test.
bool analysable(const MScriptChord& c) { return c.nofnotes >= 1 && c.nofnotes <= mscrptio_maxnotesinchord; }
bool ischord(const MScriptSymbol& s) { return s.tag == msym_chord && analysable(s.chord); }
bool isgracechord(const MScriptSymbol& s) { return ischord(s) && mscrptio_chordisgrace(&s.chord); }
bool istimedchord(const MScriptSymbol& s) { return ischord(s) && !mscrptio_chordisgrace(&s.chord); }

// ---- Measure records ----

struct record {
  // buildrecord points measure.stems at this array, so a copied record would still refer to the
  // stems of the original.
  vendreltv_stem stems[vendreltv_maxstems];
  int symbol[vendreltv_maxstems];  // the bar's symbol each stem came from
  vendreltv_measure measure;
};

// The chords of the bar that are not grace chords, the first 100 of them.
void buildrecord(record& r, const MScriptBar* bar) {
  r.measure.count = 0;
  r.measure.stems = r.stems;
  for (int i = 0; i < bar->nofsymbols && r.measure.count < vendreltv_maxstems; ++i) {
    if (!istimedchord(bar->symbols[i])) continue;
    const MScriptChord& c = bar->symbols[i].chord;
    vendreltv_stem& s = r.stems[r.measure.count];
    s = vendreltv_stem{};
    s.rest = mscrptio_chordisarest(&c);
    s.timeindex = 0;
    // Stem ends and heads are both converted with 4 - position, which keeps them on one scale for
    // the analysis.
    s.stemstep = 4 - mscrptio_stavertonoteposn(c.flagposn.r);
    s.column = c.flagposn.c;
    s.beamid = c.beam.id;
    s.nofheads = std::min(c.nofnotes, vendreltv_maxheads);
    for (int h = 0; h < s.nofheads; ++h) s.headsteps[h] = 4 - c.notes[h].p;
    // A multi-bar rest has its shape's duration multiplied by the bar's time; when that time is
    // not known, the shape's duration stands.
    s.duration = mscrptio_shapetobasicduration(&c);
    if (c.notes[0].shape == mshape_MultiBarRest && known(bar->bartime))
      s.duration = mulniffrats(s.duration, bar->bartime);
    s.tupletid = c.tupletID;
    // An unknown transform counts as 1/1, and copyback then stores that 1/1 in the chord.
    s.tuplettransform = known(c.tuplettransform) ? c.tuplettransform : makeniffrat(1, 1);
    s.stemdir = c.virtualstem ? 0 : (c.stemup ? 1 : -1);
    s.starttime = impossibleniffrat();
    s.voice = -1;
    r.symbol[r.measure.count] = i;
    ++r.measure.count;
  }
}

// Relies on the stored symbol indices, so the bar's symbols must not be added, removed or
// reordered since buildrecord.
void copyback(const record& r, MScriptBar* bar) {
  for (int k = 0; k < r.measure.count; ++k) {
    const vendreltv_stem& s = r.stems[k];
    MScriptChord& c = bar->symbols[r.symbol[k]].chord;
    c.time = s.starttime;
    c.voiceID = s.voice;
    c.timesliceID = s.timeindex;
    c.tupletID = s.tupletid;
    c.tuplettransform = s.tuplettransform;
    // Only a chord with a virtual stem takes its direction from the analysis; a printed stem is
    // evidence and stays as it was read.
    if (c.virtualstem && !mscrptio_chordisarest(&c) && s.stemdir != 0) c.stemup = s.stemdir > 0 ? 1 : 0;
    // This rest can fill a bar of another length than a whole note, so its duration comes from the
    // analysis. initialisebar resets it to the shape's duration before the next run.
    if (c.notes[0].shape == mshape_SBreveRest) c.duration = s.duration;
  }
}

// ---- Opening time signature ----

void guessinitialtimesig(MScriptScore* score) {
  // A signature in the first bar of the first system wins outright. Otherwise the bars before the
  // first signature found anywhere vote with their guessed durations, and 4/4 remains when no bar
  // gives a usable guess.
  initialtsig = {4, 4, false};
  if (score->nofpages < 1 || score->pages[0].nofsystems < 1) return;
  MScriptSystem& first = score->pages[0].systems[0];
  for (int s = 0; s < first.nofstaves; ++s) {
    const MScriptTimeSig* t = lasttimesig(barof(first.staves[s], 0));
    if (t != nullptr) {
      initialtsig = {t->top, t->bottom, true};
      return;
    }
  }
  struct candidate {
    niffrat duration;
    int count;
  };
  candidate candidates[10];
  int nofcandidates = 0;
  static record r;
  bool stop = false;
  for (int p = 0; p < score->nofpages && !stop; ++p)
    for (int y = 0; y < score->pages[p].nofsystems && !stop; ++y) {
      MScriptSystem& system = score->pages[p].systems[y];
      if (system.nofstaves < 1) continue;
      for (int b = 0; b < system.staves[0].nofbars && !stop; ++b) {
        // All staves are searched before the bar votes, because from a new signature on the
        // durations say nothing about the opening one.
        for (int s = 0; s < system.nofstaves; ++s)
          if (lasttimesig(barof(system.staves[s], b)) != nullptr) stop = true;
        if (stop) break;
        for (int s = 0; s < system.nofstaves; ++s) {
          MScriptBar* bar = barof(system.staves[s], b);
          if (bar == nullptr) continue;
          buildrecord(r, bar);
          niffrat d;
          if (!vendreltv_guessmeasureduration(&r.measure, &d)) continue;
          // Reduction makes 2/4 and 1/2 the same candidate, since durations are compared for
          // equality below.
          d = niffratreduce(d);
          const int den = getniffratbottom(d);
          if (cmpniffrats(d, makeniffrat(1, 16)) < 0) continue;
          // Keeps only durations of at least 1/16 that a time signature could express; 5/12 is
          // dropped.
          if (den != 1 && den != 2 && den != 4 && den != 8 && den != 16 && den != 32) continue;
          int c = 0;
          while (c < nofcandidates && candidates[c].duration != d) ++c;
          // Once ten different durations are stored, further new ones are ignored, but the stored
          // ones keep collecting votes.
          if (c < nofcandidates) ++candidates[c].count;
          else if (nofcandidates < 10) candidates[nofcandidates++] = {d, 1};
        }
      }
    }
  int best = -1;
  // The strict comparison gives a tie to the duration met first.
  for (int c = 0; c < nofcandidates; ++c)
    if (best < 0 || candidates[c].count > candidates[best].count) best = c;
  if (best < 0) return;
  int top = getniffrattop(candidates[best].duration);
  int bottom = getniffratbottom(candidates[best].duration);
  // The reduced fraction no longer tells the printed form, so a bar of 6/8 ends up as 3/4. A whole
  // note goes from 1/1 to 2/2 and then to 4/4, while two whole notes become 4/2.
  if (bottom == 1) {
    top *= 2;
    bottom = 2;
  }
  if (top == 2 && bottom == 2) top = bottom = 4;
  initialtsig = {top, bottom, false};
}

// A signature in one stave holds for all staves of the system and for what follows, until the next
// one; if staves disagree within a bar, the lowest decides. The walk starts at the beginning of
// the score each time because the time of a bar depends on everything before it.
void assignallbartimes(MScriptScore* score) {
  guessinitialtimesig(score);
  niffrat running = makeniffrat(initialtsig.top, initialtsig.bottom);
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& system = score->pages[p].systems[y];
      if (system.nofstaves < 1) continue;
      for (int b = 0; b < system.staves[0].nofbars; ++b) {
        for (int s = 0; s < system.nofstaves; ++s) {
          const MScriptTimeSig* t = lasttimesig(barof(system.staves[s], b));
          if (t != nullptr) running = makeniffrat(t->top, t->bottom);
        }
        for (int s = 0; s < system.nofstaves; ++s)
          if (MScriptBar* bar = barof(system.staves[s], b)) bar->bartime = running;
      }
    }
}

// ---- One bar number of a system ----

struct baraddress {
  MScriptScore* score;
  int page, system, bar;
  MScriptSystem& sys() const { return score->pages[page].systems[system]; }
};

// A bar without symbols, or whose last symbol is not a barline, counts as not closed normally.
bool closingbarlinenormal(const MScriptBar* bar) {
  return bar->nofsymbols > 0 && bar->symbols[bar->nofsymbols - 1].tag == msym_barline && mscrptio_barlinenormal(bar);
}

// A bar may begin in mid-measure when the one before it did not close normally, looking back
// across system and page breaks if needed. The very first bar qualifies as well, since it may be a
// pickup. Only the top stave's barlines are consulted.
bool haspartialstart(const MScriptScore* score, int page, int system, int bar) {
  const MScriptSystem& sys = score->pages[page].systems[system];
  if (bar > 0) return !closingbarlinenormal(&sys.staves[0].bars[bar - 1]);
  const MScriptSystemIndex prev = mscrutil_prevsystem(score, {page, system});
  if (prev.page < 0) return true;
  const MScriptSystem& p = score->pages[prev.page].systems[prev.system];
  if (p.nofstaves < 1 || p.staves[0].nofbars < 1) return true;
  return !closingbarlinenormal(&p.staves[0].bars[p.staves[0].nofbars - 1]);
}

// Clears the results of an earlier run, so that a chord the analysis does not reach shows as
// untimed and unvoiced instead of keeping old values.
void initialisebar(MScriptBar* bar, int mode) {
  for (int i = 0; i < bar->nofsymbols; ++i) {
    MScriptSymbol& y = bar->symbols[i];
    switch (y.tag) {
      case msym_chord:
        if (!analysable(y.chord)) break;
        y.chord.time = impossibleniffrat();
        y.chord.duration = mscrptio_shapetobasicduration(&y.chord);
        y.chord.voiceID = -1;
        y.chord.timesliceID = -1;
        // Mode 2 forgets the triplets found or marked before, so that they are searched again from
        // scratch; tuplets with another ratio keep their transform.
        if (mode == 2 && y.chord.tuplettransform == maketwothirdsniffrat()) {
          y.chord.tuplettransform = makeniffrat(1, 1);
          y.chord.tupletID = -1;
        }
        break;
      case msym_clef: y.clef.timeslice = impossibleniffrat(); break;
      case msym_keysig: y.keysig.timeslice = impossibleniffrat(); break;
      case msym_timesig: y.timesig.timeslice = impossibleniffrat(); break;
      case msym_barline: y.barline.timeslice = impossibleniffrat(); break;
      default: break;
    }
  }
}

// The range test makes a last stave marked as joined count as single, so callers can use stave s +
// 1 whenever this returns 2.
int groupsize(const MScriptSystem& sys, int s) {
  return sys.staves[s].joinedtobelow && s + 1 < sys.nofstaves ? 2 : 1;
}

// The time that passes in this bar number: a multi-bar rest of 5 bars in 3/4 gives 15/4. Otherwise
// the longest candidate of the stave groups counts, capped at the nominal time. With guesses of
// 1/4 and 1/8 in a 4/4 pickup the bar lasts 1/4, whereas one group with normal barlines on both
// sides is enough for the full 4/4.
niffrat findactualbartime(const baraddress& at, niffrat bartime) {
  MScriptSystem& sys = at.sys();
  const int mm = mscrutil_mmrestnofbars(&sys, at.bar);
  if (mm > 0) return mulniffrats(makeniffrat(mm, 1), bartime);
  const bool partialstart = haspartialstart(at.score, at.page, at.system, at.bar);
  niffrat best = zero();
  static record upper, lower;
  for (int s = 0; s < sys.nofstaves; s += groupsize(sys, s)) {
    MScriptBar* first = barof(sys.staves[s], at.bar);
    if (first == nullptr) continue;
    niffrat candidate = bartime;
    if (partialstart || !closingbarlinenormal(first)) {
      buildrecord(upper, first);
      MScriptBar* second = groupsize(sys, s) == 2 ? barof(sys.staves[s + 1], at.bar) : nullptr;
      if (second != nullptr) {
        buildrecord(lower, second);
        vendreltv_gs_guesspartialtime(&upper.measure, &lower.measure, bartime, &candidate);
      } else {
        vendreltv_guesspartialtime(&upper.measure, bartime, &candidate);
      }
    }
    if (cmpniffrats(candidate, best) > 0) best = candidate;
  }
  return cmpniffrats(best, bartime) < 0 ? best : bartime;
}

// The voice of a grace chord: that of the chord after it (or of the one starting with it whose
// stem goes its way), else of the nearest chord before it.
int voiceIDforgrace(const MScriptBar* bar, int grace) {
  // Looks at finished results, so copyback must have run for the bar.
  auto usable = [&](int i) {
    const MScriptSymbol& y = bar->symbols[i];
    return istimedchord(y) && !mscrptio_chordisarest(&y.chord) && y.chord.voiceID >= 0 && known(y.chord.time);
  };
  int first = -1, second = -1;
  for (int i = grace + 1; i < bar->nofsymbols; ++i) {
    if (!usable(i)) continue;
    if (first < 0) first = i;
    else if (bar->symbols[i].chord.time == bar->symbols[first].chord.time) {
      second = i;
      break;
    }
  }
  const MScriptChord& g = bar->symbols[grace].chord;
  if (first >= 0) {
    // With two chords starting together, one stem up and one down, a grace chord with its stem
    // down takes the voice of the second chord if that is the one pointing down.
    if (second >= 0 && g.stemup != bar->symbols[first].chord.stemup && g.stemup == bar->symbols[second].chord.stemup)
      return bar->symbols[second].chord.voiceID;
    return bar->symbols[first].chord.voiceID;
  }
  for (int i = grace - 1; i >= 0; --i)
    if (usable(i)) return bar->symbols[i].chord.voiceID;
  return -1;
}

// The time at a column: the latest end of the timed chords left of it, unless a timed chord
// right of it starts earlier.
niffrat timeatcolumn(const MScriptBar* bar, int column) {
  // If a quarter and a half note both start at 0 left of the column and the next chord to the
  // right starts at 1/4, the answer is 1/4 although the half note lasts until 1/2. A chord exactly
  // at the column counts for neither side.
  niffrat left = zero();
  niffrat right = bar->bartime;
  for (int i = 0; i < bar->nofsymbols; ++i) {
    const MScriptSymbol& y = bar->symbols[i];
    if (!istimedchord(y) || !known(y.chord.time)) continue;
    const int x = mscrptio_xposnofchordforcmp(&y.chord);
    if (x < column) {
      const niffrat end = addniffrats(y.chord.time, mscrptio_chordduration(&y.chord));
      if (cmpniffrats(end, left) > 0) left = end;
    } else if (x > column && cmpniffrats(y.chord.time, right) < 0) {
      right = y.chord.time;
    }
  }
  return cmpniffrats(right, left) < 0 ? right : left;
}

// Needs the ordinary chords timed first. The order among the other symbols does not matter,
// because timeatcolumn ignores grace chords and the rest. A barline inside the bar keeps its
// unknown time; only the closing one gets the bar's end.
void timeothersymbols(MScriptBar* bar, niffrat actual) {
  for (int i = 0; i < bar->nofsymbols; ++i) {
    MScriptSymbol& y = bar->symbols[i];
    const bool last = i == bar->nofsymbols - 1;
    switch (y.tag) {
      case msym_chord:
        if (isgracechord(y)) y.chord.time = timeatcolumn(bar, mscrptio_xposnofsymbol(&y));
        break;
      case msym_clef: y.clef.timeslice = timeatcolumn(bar, mscrptio_xposnofsymbol(&y)); break;
      case msym_keysig: y.keysig.timeslice = timeatcolumn(bar, mscrptio_xposnofsymbol(&y)); break;
      case msym_timesig: y.timesig.timeslice = timeatcolumn(bar, mscrptio_xposnofsymbol(&y)); break;
      case msym_barline:
        if (last) y.barline.timeslice = actual;
        break;
      default: break;
    }
  }
}

void fillinbarokflags(const baraddress& at, niffrat actual) {
  MScriptSystem& sys = at.sys();
  if (mscrutil_mmrestnofbars(&sys, at.bar) > 0) {
    for (int s = 0; s < sys.nofstaves; ++s)
      if (MScriptBar* bar = barof(sys.staves[s], at.bar)) bar->barok = 1;
    return;
  }
  // The bar is partial when its actual time is shorter than the nominal time.
  bool partial = false;
  for (int s = 0; s < sys.nofstaves; ++s)
    if (MScriptBar* bar = barof(sys.staves[s], at.bar))
      partial = partial || cmpniffrats(bar->bartime, actual) > 0;
  bool mismatch = false;
  for (int s = 0; s < sys.nofstaves; ++s) {
    MScriptBar* bar = barof(sys.staves[s], at.bar);
    if (bar == nullptr) continue;
    bool allvoiced = true;
    niffrat latest = zero();
    for (int i = 0; i < bar->nofsymbols; ++i) {
      const MScriptSymbol& y = bar->symbols[i];
      if (!istimedchord(y)) continue;
      if (y.chord.voiceID < 0) allvoiced = false;
      if (!known(y.chord.time)) continue;
      const niffrat end = addniffrats(y.chord.time, mscrptio_chordduration(&y.chord));
      if (cmpniffrats(end, latest) > 0) latest = end;
    }
    // In a partial bar the length itself is a guess, so each stave that was not invented must end
    // exactly there. One that does not clears the flag for the whole system below. In a full bar
    // each stave is judged alone and may run past the end.
    if (partial) {
      bar->barok = allvoiced;
      if (!sys.staves[s].invented && cmpniffrats(latest, actual) != 0) mismatch = true;
    } else {
      bar->barok = allvoiced && cmpniffrats(latest, actual) >= 0;
    }
  }
  if (partial && mismatch)
    for (int s = 0; s < sys.nofstaves; ++s)
      if (MScriptBar* bar = barof(sys.staves[s], at.bar)) bar->barok = 0;
}

// Resetting comes before the early return, so a bar with an unknown time is left without stale
// results. Both staves of a joined pair are solved together because voices may cross between them.
void dobartimevoices(const baraddress& at, int mode, int flags) {
  MScriptSystem& sys = at.sys();
  if (sys.nofstaves < 1 || barof(sys.staves[0], at.bar) == nullptr) return;
  for (int s = 0; s < sys.nofstaves; ++s)
    if (MScriptBar* bar = barof(sys.staves[s], at.bar)) initialisebar(bar, mode);
  // The top stave can speak for all, since assignallbartimes gives every stave of a bar number the
  // same time.
  const niffrat bartime = sys.staves[0].bars[at.bar].bartime;
  if (!known(bartime)) return;
  const niffrat actual = findactualbartime(at, bartime);
  static record upper, lower;
  for (int s = 0; s < sys.nofstaves; s += groupsize(sys, s)) {
    MScriptBar* first = barof(sys.staves[s], at.bar);
    MScriptBar* second = groupsize(sys, s) == 2 ? barof(sys.staves[s + 1], at.bar) : nullptr;
    if (first == nullptr) continue;
    buildrecord(upper, first);
    if (second != nullptr) {
      buildrecord(lower, second);
      vendreltv_dograndstaffmeasure(&upper.measure, &lower.measure, actual, voicelimit, flags);
      copyback(lower, second);
    } else {
      vendreltv_dosinglemeasure(&upper.measure, actual, voicelimit, flags);
    }
    copyback(upper, first);
    for (MScriptBar* bar : {first, second}) {
      if (bar == nullptr) continue;
      for (int i = 0; i < bar->nofsymbols; ++i)
        if (isgracechord(bar->symbols[i])) bar->symbols[i].chord.voiceID = voiceIDforgrace(bar, i);
      timeothersymbols(bar, actual);
    }
  }
  // Has to wait until all staves are done, because one mismatching stave decides for the others in
  // a partial bar.
  fillinbarokflags(at, actual);
}

// Triplets are searched from mode 1 on; the other switches follow the configuration at the time of
// the call.
int flagsfor(int mode) {
  int flags = mode >= 1 ? vendreltv_triplets : 0;
  if (config_partialvoices()) flags |= vendreltv_partialvoices;
  if (config_optimistic()) flags |= vendreltv_optimistic;
  if (config_allowoverspill()) flags |= vendreltv_overspill;
  return flags;
}

// Every bar from the address on (page -1: from the start) up to the end of page `to` - 1.
void runfrom(MScriptScore* score, int page, int system, int bar, int to, int mode, int flags) {
  // The system and bar offsets apply only to the starting page and system; everything after them
  // is run from its first bar.
  for (int p = page; p < to && p < score->nofpages; ++p)
    for (int y = p == page ? system : 0; y < score->pages[p].nofsystems; ++y) {
      MScriptSystem& sys = score->pages[p].systems[y];
      if (sys.nofstaves < 1) continue;
      for (int b = (p == page && y == system) ? bar : 0; b < sys.staves[0].nofbars; ++b)
        dobartimevoices({score, p, y, b}, mode, flags);
    }
}

}  // namespace

void timevoic_doscore(MScriptScore* score, int mode) { timevoic_dopages(score, 0, score->nofpages, mode); }

void timevoic_dopages(MScriptScore* score, int from, int to, int mode) {
  assignallbartimes(score);
  // The triplet switch is left out of the stored flags because each update decides about it by its
  // own mode.
  analysisflags = flagsfor(mode) & ~vendreltv_triplets;
  runfrom(score, std::max(0, from), 0, 0, to, mode, flagsfor(mode));
}

// Runs on to the end of the score, since a change in this bar can alter the running time signature
// of those after it. A configuration change since the last full run has no effect here.
void timevoic_updatefrombar(MScriptScore* score, int page, int system, int bar, int mode) {
  assignallbartimes(score);
  runfrom(score, page, system, bar, score->nofpages, mode, analysisflags | (mode >= 1 ? vendreltv_triplets : 0));
}

// Mode 0 leaves existing triplets as they are and searches for no new ones. Bar times are still
// renewed for the whole score, but only this bar number is analysed again.
void timevoic_updatebar(MScriptScore* score, int page, int system, int bar) {
  assignallbartimes(score);
  KT_INSIST(page >= 0 && page < score->nofpages && system >= 0 && system < score->pages[page].nofsystems);
  dobartimevoices({score, page, system, bar}, 0, analysisflags);
}

timevoic_timesig timevoic_getinitialtsig() { return initialtsig; }

// Tests the same barline conditions that make findactualbartime look for a shorter time, but on
// the top stave alone and without estimating a duration.
bool timevoic_barmaybepartial(const MScriptScore* score, int page, int system, int bar) {
  KT_INSIST(page >= 0 && page < score->nofpages && system >= 0 && system < score->pages[page].nofsystems);
  const MScriptSystem& sys = score->pages[page].systems[system];
  KT_INSIST(sys.nofstaves > 0 && bar >= 0 && bar < sys.staves[0].nofbars);
  return !closingbarlinenormal(&sys.staves[0].bars[bar]) || haspartialstart(score, page, system, bar);
}

void timevoic_tidyup() {}
