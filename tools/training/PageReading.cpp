// Reading a whole page with the engine and scoring the manuscript model it builds.
#include "training/PageReading.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <sstream>
#include <tuple>

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/exptmxml.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/sdkoutput.h"
#include "Code/Vendrel/timevoic.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "training/ScoreFigures.h"

namespace pagereading {

namespace {

// Steps count from C as 0, so a step indexes this string directly. Callers clamp to 0..6 first,
// which keeps an out-of-range step from reading past the letters.
const char* const kStepNames = "CDEFGAB";

// Cross-multiplies over the product of the two denominators: 1/4 + 1/8 hands 12/32 to
// MakeRational. Onsets uses it to step from one group of chords to the next.
Rational Add(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den + b.num * a.den, a.den * b.den);
}
// The result is negative when b is the later time. ScoreReading uses it to turn an onset in the
// piece into an onset within its bar.
Rational Sub(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den - b.num * a.den, a.den * b.den);
}

// A denominator of 1 is dropped, so 3/1 prints as "3" while 3/8 prints in full.
std::string RationalText(const Rational& r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

// At most one of the two loops runs, because alter has a single sign. Step 3 with alter 1 and
// octave 4 gives "F#4"; alter -2 would add "bb".
std::string Note::Name() const {
  std::string name(1, kStepNames[std::clamp(step, 0, 6)]);
  for (int a = alter; a > 0; --a) name += '#';
  for (int a = alter; a < 0; ++a) name += 'b';
  return name + std::to_string(octave);
}

Rational Chord::Length() const {
  // 99 is DurationLog's mark for a chord without a usable duration. Its length is zero, and Onsets
  // passes over zero lengths when it looks for the shortest chord of a group.
  if (log == 99) return groundtruth::MakeRational(0, 1);
  // The basic value is 1 / 2^log whole notes; with d dots it is (2^(d+1) - 1) / 2^(log + d).
  const int exponent = log + dots;
  // One dot gives 3, two give 7. A dotted quarter has log 2 and one dot: num is 3, exponent is 3,
  // den is 8, so the length is 3/8 before the tuplet ratio is applied.
  int64_t num = (int64_t(1) << (dots + 1)) - 1;
  int64_t den = int64_t(1) << std::max(0, exponent);
  // Values longer than a whole note have a negative log, and a negative shift of den would be
  // undefined, so the power of two moves to the numerator. An undotted breve (log -1) becomes 2/1;
  // a dotted one has exponent 0 and gives 3/1 without this step.
  if (exponent < 0) num <<= -exponent;
  return groundtruth::MakeRational(num * tupletnum, den * tupletden);
}

// The numbers are the ones ClefType hands out, and ScoreReading compares against the same three.
// Another type prints as its number so that it still shows in a description.
std::string Clef::Name() const {
  switch (type) {
    case 80: return "G";
    case 81: return "F";
    case 82: return "C";
    default: return "clef " + std::to_string(type);
  }
}

// Staves the engine invented are counted too, since CopyModel copies them like the others.
int Reading::StaveCount() const {
  int n = 0;
  for (const System& s : systems) n += int(s.staves.size());
  return n;
}

// ---------------------------------------------------------------------------------------------
// Onsets: the engine leaves the chords' times to a later time analysis, so the scoring takes
// them from the durations: the chords of a bar in column order, those whose columns overlap
// sounding together, each group starting when the shortest chord of the group before it ends.

static void Onsets(Bar& bar, double spacing) {
  // The bar's chords are reordered in place, so an unprepared reading keeps them in column order
  // from here on. The grouping below needs this order, because it looks only at the chords that
  // follow.
  std::sort(bar.chords.begin(), bar.chords.end(),
            [](const Chord& a, const Chord& b) { return a.Centre() < b.Centre(); });
  Rational now = groundtruth::MakeRational(0, 1);
  size_t i = 0;
  while (i < bar.chords.size()) {
    size_t j = i + 1;
    int right = bar.chords[i].right;
    // The right edge grows as chords join, so a chain of chords can form one group although its
    // first and last do not overlap. The tolerance is a quarter of a spacing: with a spacing of
    // 20, a chord starting 5 columns past the edge still joins, one starting 6 past it begins a
    // new group.
    while (j < bar.chords.size() && bar.chords[j].left <= right + int(spacing * 0.25)) {
      right = std::max(right, bar.chords[j].right);
      ++j;
    }
    Rational shortest = bar.chords[i].Length();
    for (size_t k = i; k < j; ++k) {
      bar.chords[k].onset = now;
      Rational l = bar.chords[k].Length();
      // The first chord may have no duration, so any positive length replaces a zero one. The
      // shortest stays zero only when no chord of the group has a length, and the next group then
      // gets the same onset.
      if (l.num > 0 && (shortest.num == 0 || l < shortest)) shortest = l;
    }
    // A half note and a quarter in one column advance the time by 1/4, so the next group sounds
    // while the half note is still held.
    now = Add(now, shortest);
    i = j;
  }
}

// ---------------------------------------------------------------------------------------------
// Copying the model out

namespace {

// The pitch of the clef's reference line: G4, F3 or C4, an octave up or down for the clefs with
// an 8; as a diatonic number, octave x 7 + step.
int ClefReference(int shape) {
  // Numbers count steps from C of octave 0: F3 is 3 * 7 + 3 = 24 and G4 is 4 * 7 + 4 = 32. A shape
  // not listed here is taken as a treble clef, as ClefType does, so the two must be extended
  // together.
  switch (shape) {
    case mclef_Bass: return 3 * 7 + 3;
    case mclef_Alto: return 4 * 7 + 0;
    case mclef_TrebleUp8: return 5 * 7 + 4;
    case mclef_TrebleDown8: return 3 * 7 + 4;
    case mclef_BassUp8: return 4 * 7 + 3;
    case mclef_BassDown8: return 2 * 7 + 3;
    default: return 4 * 7 + 4;
  }
}

int ClefType(int shape) {
  // Octave clefs fall together with their plain form, so the clef figure does not notice a missed
  // 8. The octave still matters for pitch, which goes through ClefReference.
  switch (shape) {
    case mclef_Bass:
    case mclef_BassUp8:
    case mclef_BassDown8: return 81;
    case mclef_Alto: return 82;
    default: return 80;
  }
}

// The alteration a key signature gives a step.
int KeyAlter(int key, int step) {
  // The steps in the order a signature adds them: F C G D A E B for sharps and the reverse for
  // flats. Key 2 covers entries 0 and 1, so steps 3 and 0 (F and C) are raised; key -1 lowers step
  // 6 (B).
  static const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};
  static const int flats[7] = {6, 2, 5, 1, 4, 0, 3};
  // The cap at 7 keeps the index inside the tables for a larger count. With key 0 the loop does
  // not run and the step stays natural.
  for (int i = 0; i < std::min(std::abs(key), 7); ++i)
    if ((key > 0 ? sharps[i] : flats[i]) == step) return key > 0 ? 1 : -1;
  return 0;
}

// The note value of a chord's basic duration (dots included): log and whether it is one.
int DurationLog(niffrat duration, int dots) {
  // The logarithm below needs a positive value, so an impossible or non-positive duration returns
  // the mark 99, which Chord::Length and Describe test for.
  if (niffratisimpossible(duration) || getniffrattop(duration) <= 0) return 99;
  // duration = (2^(d+1) - 1) / 2^(log + d)
  const double value = double(getniffrattop(duration)) / getniffratbottom(duration);
  // Takes the dots out again: 3/8 with one dot is 0.375 * 2 / 3 = 0.25, whose log is 2. The casts
  // to double keep the divisions from truncating.
  const double base = value * double(1 << dots) / double((1 << (dots + 1)) - 1);
  // Rounding picks the nearest note value when the duration does not fit its dots: an undotted
  // 5/16 has a log of about 1.68 and becomes 2, a quarter. A breve comes out as -1.
  return int(std::lround(-std::log2(base)));
}

// What the engine knows of a page beside its model: each stave's ends, line rows and spacing
// (page-wide stave numbers) and each notehead's columns; kept so that a model can be copied out
// after the engine has left the page.
struct PageGeometry {
  struct Lines {
    int left = 0, right = 0;
    double top = 0, bottom = 0, spacing = 0;
  };
  std::vector<Lines> staves;
  // In the engine's own notehead order, because the model's notes refer to heads by that index.
  std::vector<std::pair<int, int>> heads;  // left and right column of each notehead
};

// The geometry of the page the engine holds.
PageGeometry EngineGeometry() {
  // Has to run before the engine is tidied up, while the finders still hold the page.
  PageGeometry g;
  for (int k = 0; k < findstav_nofstaves(); ++k) {
    PageGeometry::Lines l;
    l.left = findstav_leftposn(k);
    l.right = findstav_rightposn(k);
    // A stave may slope, so its rows are taken at the middle column. ModelStaveOf compares them
    // with the printed line at this same column.
    const int mid = (l.left + l.right) / 2;
    l.top = findstav_toplineposn(k, mid);
    l.bottom = findstav_botlineposn(k, mid);
    // The engine's spacing is in 1024ths of a pixel. Dividing by 1024.0 keeps the fraction: 20992
    // gives 20.5.
    l.spacing = findstav_spacingforstave(k) / 1024.0;
    g.staves.push_back(l);
  }
  for (int i = 0; i < findhead_nofnoteheads(); ++i) g.heads.push_back({findhead_getleftposn(i), findhead_getrightposn(i)});
  return g;
}

// The image column of a note's head (the stem's column when it has no head of the page).
int HeadColumn(const PageGeometry& g, const MScriptChord& mc, int n) {
  const MScriptNote& mn = mc.notes[n];
  // The index counts the heads of one page, so g must be the geometry of the page this chord was
  // read from. With the geometry of another page the index could still be in range and give the
  // wrong column.
  if (mn.head.type == 2 && mn.head.index >= 0 && mn.head.index < int(g.heads.size()))
    return (g.heads[mn.head.index].first + g.heads[mn.head.index].second) / 2;
  return mc.stemtop.c;
}

// The chord a symbol of a stave bar holds, or null.
const MScriptChord* ChordAt(const MScriptStave& st, int bar, int symbol) {
  // The symbol index counts every symbol of the bar, clefs and barlines included, not just its
  // chords. The pointer returned points into the model, so it must not outlive the score.
  if (bar < 0 || bar >= st.nofbars || symbol < 0 || symbol >= st.bars[bar].nofsymbols) return nullptr;
  const MScriptSymbol& sym = st.bars[bar].symbols[symbol];
  return sym.tag == msym_chord ? &sym.chord : nullptr;
}

// Copies page `page` of a model. Staves the rationalisation invented take no stave of the page.
// Unprepared (`timed` false), the onsets come from the durations in column order; prepared, each
// chord's onset is the start in its bar the time analysis gave it (-1 when it gave none), and the
// syllables and slurs carry what the attachment tied them to.
void CopyModel(const MScriptScore& score, int pageindex, const PageGeometry& g, bool timed, Reading& r) {
  // A page the model lacks leaves r without systems and raises no error, so a caller that needs
  // the page has to count what it gets.
  if (pageindex >= score.nofpages) return;
  const MScriptPage& page = score.pages[pageindex];
  const int nofstaves = int(g.staves.size());
  // Two counters run side by side: this one advances only on staves that exist on the page,
  // modelstave on every stave. If the second of three staves is invented, the model staves are 0,
  // 1, 2 and the third takes line rows from page stave 1.
  int pagestave = 0;   // the next stave of the page
  int modelstave = 0;  // page-wide number of the model's stave
  for (int s = 0; s < page.nofsystems; ++s) {
    const MScriptSystem& msys = page.systems[s];
    System sys;
    // Attachments number staves within their system, so this offset turns them into page-wide
    // numbers. It is taken before the stave loop advances modelstave.
    const int first = modelstave;
    for (int t = 0; t < msys.nofstaves; ++t, ++modelstave) {
      const MScriptStave& mst = msys.staves[t];
      Stave st;
      if (!mst.invented) {
        // When the model has more real staves than the geometry, the extra ones keep the default
        // rows and columns instead of reading past the list.
        if (pagestave < nofstaves) {
          const PageGeometry::Lines& l = g.staves[pagestave];
          st.left = l.left;
          st.right = l.right;
          st.top = l.top;
          st.bottom = l.bottom;
          st.spacing = l.spacing;
        }
        ++pagestave;
      }
      // Clef and key carry over from bar to bar but start afresh for each stave of each system, as
      // treble on position 2 with no key. A later system gets its clef and key only from symbols
      // the model holds there.
      int clefshape = mclef_Treble, clefposn = 2, key = 0;
      int left = st.left;
      for (int b = 0; b < mst.nofbars; ++b) {
        Bar bar;
        bar.left = left;
        const MScriptBar* mb = &mst.bars[b];
        const MScriptSymbol* last = mb->nofsymbols > 0 ? &mb->symbols[mb->nofsymbols - 1] : nullptr;
        // Only a barline that is the bar's last symbol and was really seen can close the bar at a
        // printed column.
        const bool closed = last != nullptr && last->tag == msym_barline && !last->barline.invented;
        // -999 marks a barline without an image column. Such a bar, like one with no barline,
        // reaches to the stave's right end, and the bar after it then starts there as well.
        bar.right = closed && last->barline.rightimagecol != -999 ? last->barline.origcentre.c : st.right;
        left = bar.right;
        // The bar's symbols left to right: clefs, keys and times change what follows them.
        std::map<int, int> accidentals;  // diatonic number -> alteration, within the bar
        for (int i = 0; i < mb->nofsymbols; ++i) {
          const MScriptSymbol& sym = mb->symbols[i];
          if (sym.tag == msym_clef) {
            clefshape = sym.clef.shape;
            clefposn = sym.clef.pitchposn;
            bar.clefs.push_back({ClefType(clefshape), clefposn, sym.clef.imagecol});
          } else if (sym.tag == msym_keysig) {
            key = sym.keysig.key;
            bar.keys.push_back({key, sym.keysig.imagecol});
          } else if (sym.tag == msym_timesig) {
            bar.times.push_back({sym.timesig.top, sym.timesig.bottom, sym.timesig.imagecol});
          } else if (sym.tag == msym_chord) {
            const MScriptChord& mc = sym.chord;
            Chord c;
            c.rest = mscrptio_chordisarest(&mc);
            c.dots = mc.naugdots;
            // A chord the engine gave no duration takes one from its shape, so that it still gets
            // a length when the onsets are worked out from columns.
            niffrat basic = niffratisimpossible(mc.duration) ? mscrptio_shapetobasicduration(&mc) : mc.duration;
            c.log = DurationLog(basic, c.dots);
            // Without a usable ratio the chord keeps the default one. The denominator check
            // matters because Chord::Length multiplies by it.
            if (!niffratisimpossible(mc.tuplettransform) && getniffratbottom(mc.tuplettransform) > 0) {
              c.tupletnum = getniffrattop(mc.tuplettransform);
              c.tupletden = getniffratbottom(mc.tuplettransform);
            }
            c.tuplet = mc.tupletID;
            c.mmrestbars = mc.nofmmrestbars;
            // The test for a rest comes first, so notes[0] is looked at only for rests, where its
            // shape tells a rest of several bars from an ordinary one.
            c.multibar = c.rest && mc.notes[0].shape == mshape_MultiBarRest;
            c.stemup = mc.stemup != 0;
            // An onset of -1 cannot be confused with 0, the start of the bar, so a chord the time
            // analysis passed over does not pass for one on the first beat. Unprepared chords get
            // their onset from Onsets once the bar is complete.
            if (timed)
              c.onset = niffratisimpossible(mc.time) || getniffratbottom(mc.time) <= 0
                            ? groundtruth::MakeRational(-1, 1)
                            : groundtruth::MakeRational(getniffrattop(mc.time), getniffratbottom(mc.time));
            const int half = int(st.spacing / 2);
            // The stem's column stands in until a head gives real edges. A rest has no head and is
            // made one spacing wide: column 500 with a spacing of 20 becomes 490 to 510.
            c.left = c.right = mc.stemtop.c;
            if (c.rest) {
              c.left -= half;
              c.right += half;
            }
            for (int n = 0; n < mc.nofnotes && !c.rest; ++n) {
              const MScriptNote& mn = mc.notes[n];
              Note note;
              note.position = mn.p;
              note.accidental = mn.accid;
              // A chord can have notes on a neighbouring stave. The offset moves this note's
              // number there, while the chord itself stays in the bars of its own stave.
              note.stave = modelstave + mn.staveoffset;
              note.column = HeadColumn(g, mc, n);
              if (mn.head.type == 2 && mn.head.index >= 0 && mn.head.index < int(g.heads.size())) {
                const int l = g.heads[mn.head.index].first, rt = g.heads[mn.head.index].second;
                // The first note's head replaces the stem column and later heads widen the range:
                // heads at 480-500 and 500-520 give 480-520. Onsets uses these edges to decide
                // which chords sound together.
                c.left = n == 0 ? l : std::min(c.left, l);
                c.right = n == 0 ? rt : std::max(c.right, rt);
              }
              // Positions grow downwards in steps of a line or space, hence the subtraction. With
              // a treble clef on position 2, a note at 0 gives 32 + 2 = 34, which is octave 4,
              // step 6: B4 on the middle line. A note at -4 gives 38, F5 on the top line.
              const int diatonic = ClefReference(clefshape) + (clefposn - mn.p);
              // Rounds down for negative numbers too, where plain division would round towards
              // zero and leave a negative step. For -1 the octave is -1 and the step is -1 + 7 =
              // 6.
              note.octave = diatonic >= 0 ? diatonic / 7 : -((6 - diatonic) / 7);
              note.step = diatonic - note.octave * 7;
              // Stored before the lookup, so the accidental counts for its own note and for later
              // ones at this pitch in the bar. The key includes the octave: a sharp on F4 leaves
              // F5 alone. A stored 0 still overrides the key signature, because the lookup asks
              // whether an entry exists, not whether it is nonzero.
              if (mn.accid != maccid_None) accidentals[diatonic] = exptutil_accidentalchange(mn.accid);
              auto a = accidentals.find(diatonic);
              note.alter = a != accidentals.end() ? a->second : KeyAlter(key, note.step);
              c.notes.push_back(note);
            }
            bar.chords.push_back(c);
          }
        }
        // Must wait until the bar's chords are complete, because grouping needs them all. Prepared
        // bars keep the model's order and the engine's times.
        if (!timed) Onsets(bar, st.spacing);
        st.bars.push_back(std::move(bar));
      }
      for (int l = 0; l < mst.noflyriclines; ++l) {
        std::vector<Word> line;
        for (int e = 0; e < mst.lyriclines[l].nofelements; ++e) {
          const MScriptLyricElement& el = mst.lyriclines[l].elements[e];
          Word w;
          w.text = el.text;
          w.column = (el.box.left + el.box.right) / 2;
          // The row separates verses printed under one another when ScoreAttachments pairs words
          // with printed syllables; the unprepared scoring goes by column and text and does
          // without it.
          if (timed) {
            w.row = (el.box.top + el.box.bottom) / 2;
            // The attachment names a bar and symbol of this same stave. A word tied to a rest
            // counts as attached but gets no head columns, so it can never be scored as being on
            // the right note.
            if (const MScriptChord* mc = el.attachsymbol >= 0 ? ChordAt(mst, el.attachbar, el.attachsymbol) : nullptr) {
              w.attached = true;
              for (int n = 0; n < mc->nofnotes && !mscrptio_chordisarest(mc); ++n)
                w.chordheads.push_back(HeadColumn(g, *mc, n));
            }
          }
          line.push_back(w);
        }
        st.lyrics.push_back(std::move(line));
      }
      for (int n = 0; n < mst.noftexts; ++n) {
        const MScriptStaveText& text = mst.texts[n];
        Word w;
        w.text = text.text;
        w.column = (text.leftimagept.c + text.rightimagept.c) / 2;
        st.texts.push_back(w);
      }
      sys.staves.push_back(std::move(st));
    }
    // A slur belongs to the stave of the system nearest its left end.
    for (int n = 0; n < msys.nofslurs; ++n) {
      const MScriptSlurEtc& m = msys.slurs[n];
      Slur slur;
      slur.left = m.leftimagept.c;
      slur.right = m.rightimagept.c;
      slur.stave = first;
      double best = 1e18;
      for (size_t t = 0; t < sys.staves.size(); ++t) {
        const Stave& st = sys.staves[t];
        // The distance is 0 inside the stave and otherwise counts rows to its nearer outer line. A
        // left end at row 95 between a stave ending at 60 and one starting at 110 is 35 and 15
        // rows away, so it goes to the lower stave. On a tie the upper stave stays, because the
        // test below is strict.
        double d = m.leftimagept.r < st.top ? st.top - m.leftimagept.r
                                             : (m.leftimagept.r > st.bottom ? m.leftimagept.r - st.bottom : 0);
        if (d < best) {
          best = d;
          slur.stave = first + int(t);
        }
      }
      if (timed) {
        slur.tie = m.istie != 0;
        // An attachment that points at no chord or note leaves stave and column as they were.
        // ScoreAttachments passes over slurs with a negative stave at either end.
        auto end = [&](const MScriptAttachment& a, int& stave, int& column) {
          if (a.stave < 0 || a.stave >= msys.nofstaves) return;
          const MScriptChord* mc = ChordAt(msys.staves[a.stave], a.bar, a.symbol);
          if (mc == nullptr || a.note < 0 || a.note >= mc->nofnotes) return;
          // Three parts: the system's first stave, the chord's stave within the system, and the
          // note's own shift to a neighbouring stave.
          stave = first + a.stave + mc->notes[a.note].staveoffset;
          column = HeadColumn(g, *mc, a.note);
        };
        end(m.leftattach, slur.leftstave, slur.leftcolumn);
        end(m.rightattach, slur.rightstave, slur.rightcolumn);
      }
      sys.slurs.push_back(slur);
    }
    r.systems.push_back(std::move(sys));
  }
}

}  // namespace

// Runs the engine once over one page: start, hand over, find staves, read, copy the model out.
// Each way out tidies the engine up, so nothing in the returned Reading may point into it.
// whileValid is the one chance to use the engine's score and finders, and it runs only after a
// successful read.
Reading ReadPage(const objectpipeline::EnginePage& page, void (*progress)(int), int (*cancel)(int),
                 const std::function<void(Reading&)>& whileValid) {
  Reading r;
  // Has to come before InitialiseVendrel, which loads the learned patterns from this folder.
  getfpath_setappfolder(objectpipeline::LearnedAppFolder().c_str());
  r.initResult = InitialiseVendrel();
  // The tag is read before the tidy-up, and the engine is tidied up even though it did not start
  // fully, since part of the start-up may have run.
  if (r.initResult != 0) {
    r.tag = environ_lasterror().tag;
    DeinitialiseVendrel();
    return r;
  }
  // The clock starts after the start-up, so the seconds cover the hand-over, the reading and
  // whatever whileValid does, but not the loading of the tables.
  const auto start = std::chrono::steady_clock::now();
  errortag tag = objectpipeline::HandOverPage(page);
  if (tag != nullptr) {
    r.tag = tag;
    DeinitialiseVendrel();
    return r;
  }
  r.staveResult = VendrelFindFiveLineStaves(true, nullptr, nullptr);
  // A failed stave search skips the reading but still falls through to the error details and the
  // tidy-up below.
  if (r.staveResult == 0) {
    r.readResult = VendrelReadAfterStaves(0.8f, progress, cancel);
    if (r.readResult == 0) {
      // Copied before whileValid runs, because the callback may move the pages out of thescore, as
      // the one in ReadPrepared does. A read that produced no model page is still a success, with
      // no systems.
      if (mscript_nofpages() >= 1) CopyModel(thescore, 0, EngineGeometry(), false, r);
      if (whileValid) whileValid(r);
    }
  }
  // The error details are fetched before the tidy-up, so they describe the reading and not
  // anything the tidy-up does.
  r.tag = environ_lasterror().tag;
  r.sourcefile = environ_lasterror().sourcefile;
  r.line = environ_lasterror().line;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  DeinitialiseVendrel();
  return r;
}

// Reads the pages one at a time, moves their models into one score and prepares that score as a
// whole. out.pages gets one unprepared reading per page even after a failure; the preparation and
// out.prepared need every page to have been read and moved. The first error is the one kept in
// out.tag.
PreparedReading ReadPrepared(const std::vector<objectpipeline::EnginePage>& pages,
                             const std::function<const char*(MScriptScore*)>& whilePrepared) {
  PreparedReading out;
  MScriptScore gathered{};
  // Runs parallel to gathered.pages: geometry[p] belongs to the page gathered as number p.
  std::vector<PageGeometry> geometry;
  for (const objectpipeline::EnginePage& page : pages) {
    errortag movetag = nullptr;
    Reading r = ReadPage(page, nullptr, nullptr, [&](Reading&) {
      // Taken while the engine still holds the page; once ReadPage returns, the stave rows and
      // head columns are gone.
      const PageGeometry g = EngineGeometry();
      movetag = environ_guard([&] {
        if (gathered.nofpages == 0) {
          // The title and settings of the first page; its pages are moved below.
          MScriptScore scalars = thescore;
          // The struct copy also copies the pointer to the pages. Without clearing it, gathered
          // and thescore would refer to the same pages, and the move below would start from a
          // wrong count.
          scalars.nofpages = 0;
          scalars.pages = nullptr;
          gathered = scalars;
        }
        const int before = gathered.nofpages;
        errortag tag = mscrutil_movepages(&gathered, &thescore);
        // Adds one entry for each page that really moved, so the two lists stay in step even if a
        // read adds no page or several.
        for (int p = before; p < gathered.nofpages; ++p) geometry.push_back(g);
        return tag;
      });
    });
    const bool read = r.Read();
    // A page can fail without a tag, for instance when the reading was cancelled, so a text stands
    // in to keep the preparation from running on an incomplete piece.
    if (!read && out.tag == nullptr) out.tag = r.tag != nullptr ? r.tag : "not read";
    if (movetag != nullptr && out.tag == nullptr) out.tag = movetag;
    out.pages.push_back(std::move(r));
  }
  // The preparation gets the pages together, so its time analysis and attachments can work across
  // page breaks.
  if (out.tag == nullptr) out.tag = environ_guard([&] { return preparescoreforsdkoutput(&gathered); });
  // Runs before the pages are copied out, so a change the callback makes to the score shows in
  // out.prepared. A tag it returns also stops the copying.
  if (out.tag == nullptr && whilePrepared) out.tag = environ_guard([&] { return whilePrepared(&gathered); });
  if (out.tag == nullptr) {
    // Asked for after the preparation, whose time analysis settles the opening time signature.
    const timevoic_timesig opening = timevoic_getinitialtsig();
    out.openingtop = opening.top;
    out.openingbottom = opening.bottom;
    out.openingread = opening.read;
    for (int p = 0; p < gathered.nofpages; ++p) {
      Reading r;
      // These readings do not come from ReadPage, so their results are set to 0 by hand to make
      // them count as read.
      r.initResult = r.staveResult = r.readResult = 0;
      CopyModel(gathered, p, geometry[p], true, r);
      out.prepared.push_back(std::move(r));
      const MScriptPage& page = gathered.pages[p];
      for (int y = 0; y < page.nofsystems; ++y)
        for (int t = 0; t < page.systems[y].nofstaves; ++t) {
          const MScriptStave& st = page.systems[y].staves[t];
          // Invented staves match nothing on the page, so their bars would distort the share of
          // bars that add up.
          if (st.invented) continue;
          out.bars += st.nofbars;
          for (int b = 0; b < st.nofbars; ++b) out.barsok += st.bars[b].barok ? 1 : 0;
        }
    }
  }
  // The moved pages belong to gathered and are freed here after a failure as well. Everything
  // returned was copied out above, so nothing in out depends on them.
  environ_guard([&] { mscrptio_tidyup(&gathered); });
  return out;
}

// ---------------------------------------------------------------------------------------------
// Printing

std::string Describe(const Reading& reading) {
  std::ostringstream o;
  // A failed reading gets a line with its three results and its error. The loops below then print
  // whatever was copied, which is nothing if the engine stopped early.
  if (!reading.Read()) {
    o << "start-up " << reading.initResult << ", staves " << reading.staveResult << ", reading "
      << reading.readResult;
    if (reading.tag != nullptr) o << ", ended by " << reading.tag;
    if (reading.sourcefile != nullptr) o << " at " << reading.sourcefile << ":" << reading.line;
    o << "\n";
  }
  int stavenumber = 0;
  for (size_t s = 0; s < reading.systems.size(); ++s) {
    const System& sys = reading.systems[s];
    o << "system " << s + 1 << ": " << sys.staves.size() << " staves\n";
    for (size_t t = 0; t < sys.staves.size(); ++t, ++stavenumber) {
      const Stave& st = sys.staves[t];
      o << "  stave " << t + 1 << " (rows " << int(st.top) << "-" << int(st.bottom) << ", columns " << st.left << "-"
        << st.right << "): " << st.bars.size() << " bars\n";
      for (size_t b = 0; b < st.bars.size(); ++b) {
        const Bar& bar = st.bars[b];
        o << "    bar " << b + 1 << " [" << bar.left << "-" << bar.right << "]";
        for (const Clef& c : bar.clefs) o << " clef " << c.Name() << "@" << c.position;
        for (const Key& k : bar.keys)
          o << " key " << std::abs(k.count) << (k.count < 0 ? " flats" : " sharps");
        for (const Time& t : bar.times) o << " time " << t.num << "/" << t.den;
        o << "\n";
        for (const Chord& c : bar.chords) {
          o << "      " << RationalText(c.onset) << ": ";
          if (c.rest) {
            o << "rest";
          } else {
            for (size_t n = 0; n < c.notes.size(); ++n) o << (n ? "+" : "") << c.notes[n].Name();
          }
          // Logs map to 1/2^log, so 3 prints as 1/8. The cap at 10 limits the shift, and anything
          // shorter prints as 1/1024.
          if (c.log == 99)
            o << " no duration";
          else if (c.log < 0)
            o << " breve";
          else
            o << " 1/" << (1 << std::min(c.log, 10));
          for (int d = 0; d < c.dots; ++d) o << '.';
          if (c.tuplet >= 0) o << " tuplet " << c.tuplet << " x" << c.tupletnum << "/" << c.tupletden;
          if (c.multibar) o << " of " << c.mmrestbars << " bars";
          o << "\n";
        }
      }
      for (const std::vector<Word>& line : st.lyrics) {
        o << "    lyrics:";
        for (const Word& w : line) o << " " << w.text;
        o << "\n";
      }
      if (!st.texts.empty()) {
        o << "    texts:";
        for (const Word& w : st.texts) o << " \"" << w.text << "\"";
        o << "\n";
      }
    }
    // This stave number runs through the page, while the headings above restart in each system:
    // with two staves per system, the first stave of system 2 is headed "stave 1" but named as
    // stave 3 here.
    for (const Slur& sl : sys.slurs) o << "  slur on stave " << sl.stave + 1 << ", columns " << sl.left << "-" << sl.right << "\n";
  }
  return o.str();
}

// ---------------------------------------------------------------------------------------------
// Scoring

std::string PageKind(const groundtruth::PageTruth& truth) {
  // Resolution decides first; the variant matters only at exactly 300 dpi. A clean page at 200 dpi
  // is therefore "low", not "clean".
  if (truth.dpi < 300) return "low";
  if (truth.dpi > 300) return "high";
  return truth.variant == "clean" ? "clean" : "degraded";
}

const baseline::Figure* Score::Find(const std::string& kind) const {
  // The pointer refers into figures, so adding another figure can leave it dangling. Null means
  // that the kind was not scored.
  for (const baseline::Figure& f : figures)
    if (f.kind == kind) return &f;
  return nullptr;
}

double F1(const baseline::Figure& f) {
  double p = f.Precision(), r = f.Recall();
  // The harmonic mean of precision and recall: 0.5 and 1 give about 0.67. The test avoids dividing
  // by zero when both are 0.
  return p + r == 0 ? 0 : 2 * p * r / (p + r);
}

namespace {

double CentreX(const groundtruth::Box& b) { return (b.x0 + b.x1) / 2; }
double CentreY(const groundtruth::Box& b) { return (b.y0 + b.y1) / 2; }

// A page-wide view of the model's staves, in reading order.
struct StaveRef {
  int system = 0;
  const Stave* stave = nullptr;
};

// The index in this list equals the page-wide stave number CopyModel assigns, so it can be
// compared with Slur::stave directly. The entries point into r, which must stay unchanged while
// they are used.
std::vector<StaveRef> AllStaves(const Reading& r) {
  std::vector<StaveRef> all;
  for (size_t s = 0; s < r.systems.size(); ++s)
    for (const Stave& st : r.systems[s].staves) all.push_back({int(s), &st});
  return all;
}

// For each ground-truth stave, the model stave whose top line lies within half a spacing of its
// top line, or -1.
std::vector<int> ModelStaveOf(const groundtruth::PageTruth& truth, const std::vector<StaveRef>& staves) {
  std::vector<int> of(truth.staves.size(), -1);
  for (size_t i = 0; i < truth.staves.size(); ++i) {
    const groundtruth::Stave& s = truth.staves[i];
    if (s.lines.empty()) continue;
    double best = s.spacing / 2;
    for (size_t m = 0; m < staves.size(); ++m) {
      const Stave& st = *staves[m].stave;
      double mid = (st.left + st.right) / 2.0;
      // The printed line is evaluated at the model stave's middle column, where EngineGeometry
      // took the row, so a sloping stave does not shift the comparison.
      double d = std::fabs(st.top - objectpipeline::LineY(s.lines.front(), mid));
      if (d < best) {
        best = d;
        of[i] = int(m);
      }
    }
  }
  return of;
}

// The ground-truth stave above a syllable: the nearest stave of its system whose bottom line
// lies above it; -1 when none.
int StaveAbove(const groundtruth::PageTruth& truth, const groundtruth::Symbol& sym) {
  int above = -1;
  double best = 1e18;
  for (size_t t = 0; t < truth.staves.size(); ++t) {
    const groundtruth::Stave& s = truth.staves[t];
    if (s.system != sym.system || s.lines.empty()) continue;
    // The bottom line is taken at the syllable's own column, since on a sloping stave its row
    // changes across the page.
    double bottom = objectpipeline::LineY(s.lines.back(), CentreX(sym.box));
    if (bottom < CentreY(sym.box) && CentreY(sym.box) - bottom < best) {
      best = CentreY(sym.box) - bottom;
      above = int(t);
    }
  }
  return above;
}

// Collects found/right/expected/matched into a figure.
struct Counter {
  int found = 0, right = 0, expected = 0, matched = 0;
  // Field order matters here: found, right, expected, matched. The "read." prefix sets these kinds
  // apart from the "prepared." ones.
  baseline::Figure Figure(const std::string& name) const { return {"read." + name, found, right, expected, matched}; }
};

// The model bar of a stave that holds a column, or null.
const Bar* BarAt(const Stave& st, double x) {
  // Both edges count as inside. Neighbouring bars share a column, so a point exactly on the
  // barline goes to the earlier bar.
  for (const Bar& b : st.bars)
    if (x >= b.left && x <= b.right) return &b;
  return nullptr;
}

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values, which plain char can hold
  // for bytes outside ASCII.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A syllable without the hyphens and extenders that join it to its neighbours.
std::string Syllable(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == '-' || s[a] == '_')) ++a;
  while (b > a && (s[b - 1] == '-' || s[b - 1] == '_')) --b;
  // Only the ends are trimmed, so "-la_" becomes "la" and a hyphen inside the word stays. Text
  // made up of nothing but joiners becomes empty.
  return s.substr(a, b - a);
}

// Matches found things against expected ones one to one: for each expected thing the nearest
// found thing that `near` accepts; right when `same` holds too.
template <class F, class E, class Near, class Same>
void MatchOneToOne(const std::vector<F>& found, const std::vector<E>& expected, Near near, Same same, Counter& c) {
  // The counts are added to c, so one counter can collect several calls.
  c.found += int(found.size());
  c.expected += int(expected.size());
  std::vector<bool> used(found.size(), false);
  // Expected things choose in list order and keep what they take, so an earlier one can claim a
  // found thing that lies closer to a later one.
  for (const E& e : expected) {
    int best = -1;
    double bestd = 1e18;
    for (size_t f = 0; f < found.size(); ++f) {
      if (used[f]) continue;
      double d = near(found[f], e);
      // A negative distance means out of reach. Since `same` is tested here and not after the
      // search, a nearer thing with the wrong value does not block: with a wrong clef 3 columns
      // away and the right one 8 away, the right one is taken and the wrong one stays free for
      // another match.
      if (d >= 0 && d < bestd && same(found[f], e)) {
        bestd = d;
        best = int(f);
      }
    }
    if (best >= 0) {
      used[best] = true;
      ++c.right;
      ++c.matched;
    }
  }
}

}  // namespace

// Works out one figure per kind, block by block. Staves are paired first through modelOf, and
// later blocks compare things only on paired staves; what is printed on an unpaired stave still
// counts as expected and so lowers recall. MeasurePrepared relies on the "notes" figure being
// present, even when its counts are zero.
Score ScoreReading(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music, const Reading& reading) {
  Score score;
  const std::vector<StaveRef> staves = AllStaves(reading);
  const std::vector<int> modelOf = ModelStaveOf(truth, staves);
  const double sp = objectpipeline::TruthSpacing(truth);
  std::map<int, const groundtruth::Note*> notes;
  for (const groundtruth::Note& n : music.notes) notes[n.id] = &n;
  std::map<int, const groundtruth::Rest*> rests;
  for (const groundtruth::Rest& r : music.rests) rests[r.id] = &r;

  // Systems: a model system is right when its staves are those of one system of the page.
  {
    Counter c;
    c.found = int(reading.systems.size());
    c.expected = truth.SystemCount();
    for (int sys = 1; sys <= truth.SystemCount(); ++sys) {
      std::vector<int> of;
      for (size_t i = 0; i < truth.staves.size(); ++i)
        if (truth.staves[i].system == sys) of.push_back(modelOf[i]);
      // The first stave decides which model system is compared. If it was not found, the system
      // counts as missed.
      if (of.empty() || of.front() < 0) continue;
      const int msys = staves[of.front()].system;
      // The sizes must agree as well as the members. A printed system of two staves that the model
      // split in two fails on size, and one merged with its neighbour fails because the model
      // system has too many staves.
      bool same = int(reading.systems[msys].staves.size()) == int(of.size());
      for (int m : of) same = same && m >= 0 && staves[m].system == msys;
      if (same) {
        ++c.right;
        ++c.matched;
      }
    }
    score.figures.push_back(c.Figure("systems"));
  }

  // Per ground-truth stave: the columns of its barlines, each closing a bar.
  std::vector<std::vector<double>> barlines(truth.staves.size());
  for (const groundtruth::Barline& b : truth.bars) {
    if (b.kind != "BarLine") continue;
    int t = objectpipeline::TruthStave(truth, b.system, b.staff);
    if (t >= 0) barlines[t].push_back(CentreX(b.box));
  }
  // barOf does a binary search on these columns, which is only valid when they are sorted.
  for (auto& v : barlines) std::sort(v.begin(), v.end());

  // Bars: a model bar is right when its closing barline lies within a spacing of one of the stave's.
  {
    Counter c;
    for (size_t t = 0; t < truth.staves.size(); ++t) {
      // Expected barlines count even on a stave that was not read, while found bars count only on
      // paired staves. A surplus model stave therefore does not lower this precision.
      c.expected += int(barlines[t].size());
      if (modelOf[t] < 0) continue;
      const Stave& st = *staves[modelOf[t]].stave;
      std::vector<int> closes;
      // A bar without a printed barline closes at the stave's right end, so it can still match a
      // final barline that stands there.
      for (const Bar& b : st.bars) closes.push_back(b.right);
      auto near = [&](int f, double e) { return std::fabs(f - e) <= sp ? std::fabs(f - e) : -1.0; };
      Counter one;
      MatchOneToOne(closes, barlines[t], near, [](int, double) { return true; }, one);
      c.found += one.found;
      c.right += one.right;
      c.matched += one.matched;
    }
    score.figures.push_back(c.Figure("bars"));
  }

  // The bar of the page's system in which each ground-truth event lies, and when each bar
  // starts: the earliest onset of the notes and rests printed in it.
  auto barOf = [&](int t, double x) {
    // Counts the barlines left of x, which is the bar number from 0: with barlines at 100, 200 and
    // 300, column 150 gives 1. A column past the last barline gives the number of barlines.
    return int(std::lower_bound(barlines[t].begin(), barlines[t].end(), x) - barlines[t].begin());
  };
  std::map<std::pair<int, int>, Rational> barStart;  // (system, bar) -> onset
  auto noteStart = [&](int system, int bar, const Rational& onset) {
    auto key = std::make_pair(system, bar);
    auto it = barStart.find(key);
    // Keeps the earliest onset over every stave of the system, so a stave whose first note enters
    // late does not shift the start of the bar.
    if (it == barStart.end() || onset < it->second) barStart[key] = onset;
  };
  for (const groundtruth::Symbol& sym : truth.symbols) {
    int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    if (t < 0) continue;
    // count comes before the lookup because operator[] would insert a null pointer for an unknown
    // event. Grace notes are left out so that they cannot set the start of a bar.
    if (sym.kind == "NoteHead" && notes.count(sym.event) && notes[sym.event]->grace.num == 0)
      noteStart(sym.system, barOf(t, CentreX(sym.box)), notes[sym.event]->onset);
    // A rest of several bars is printed in the middle of its bars and starts with the first.
    if (sym.kind == "Rest" && rests.count(sym.event))
      noteStart(sym.system, barOf(t, CentreX(sym.box)), rests[sym.event]->onset);
  }

  // Notes: right when read on the stave, in the bar, at the pitch and at the onset within the bar
  // that the ground truth gives. The right notes are matched first; then each note left over is
  // put down to the nearest thing that went wrong among the notes read and not matched.
  {
    Counter c, dur;
    struct Place {
      const Note* note;
      const Chord* chord;
      const Bar* bar;
    };
    std::vector<std::vector<Place>> placed(staves.size());
    for (size_t m = 0; m < staves.size(); ++m)
      for (const Bar& b : staves[m].stave->bars)
        for (const Chord& ch : b.chords)
          if (!ch.rest)
            for (const Note& n : ch.notes) placed[m].push_back({&n, &ch, &b});
    for (const auto& p : placed) c.found += int(p.size());
    std::vector<std::vector<bool>> taken(staves.size());
    for (size_t m = 0; m < staves.size(); ++m) taken[m].assign(placed[m].size(), false);
    std::vector<bool> done(truth.symbols.size(), false);
    // The first pass accepts only fully right notes, so a misread neighbour cannot claim a head
    // that a right note needs. The second gives each note left over one cause.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < truth.symbols.size(); ++i) {
        const groundtruth::Symbol& sym = truth.symbols[i];
        if (done[i] || sym.kind != "NoteHead" || !notes.count(sym.event)) continue;
        const groundtruth::Note& n = *notes[sym.event];
        if (n.grace.num != 0) continue;  // grace notes sit before the beat; not counted
        // Counted in the first pass only, and before any test that can skip the note, so a note on
        // a lost stave is still expected.
        if (pass == 0) ++c.expected;
        const int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
        const int bar = t >= 0 ? barOf(t, CentreX(sym.box)) : 0;
        char where[200];
        std::snprintf(where, sizeof where, "system %d staff %d bar %d %c%s%d at x %.0f", sym.system, sym.staff,
                      bar + 1, kStepNames[std::clamp(n.step, 0, 6)],
                      n.alter.num > 0 ? "#" : (n.alter.num < 0 ? "b" : ""), n.octave, CentreX(sym.box));
        auto lose = [&](const char* cause) {
          // Both passes reach the same failures; recording them in the second alone keeps each
          // loss from being listed twice.
          if (pass == 1) score.losses.push_back({cause, where});
        };
        if (t < 0 || modelOf[t] < 0) {
          lose("no stave");
          continue;
        }
        const int m = modelOf[t];
        const Bar* mbar = BarAt(*staves[m].stave, CentreX(sym.box));
        if (mbar == nullptr) {
          lose("no bar");
          continue;
        }
        // Chord onsets count from the start of the bar, ground-truth onsets from the start of the
        // piece. If the bar starts at 3 and the note at 13/4, the note is expected at 1/4. The bar
        // has an entry because this very note was offered to noteStart above.
        const Rational onset = Sub(n.onset, barStart[{sym.system, bar}]);
        int best = -1, bestrank = 4;
        double bestd = 1e18;
        for (size_t k = 0; k < placed[m].size(); ++k) {
          const Place& p = placed[m][k];
          if (taken[m][k] || p.bar != mbar) continue;
          double d = std::fabs(p.note->column - CentreX(sym.box));
          // The model bar was already matched, so this only has to tell neighbouring columns
          // apart: with a spacing of 20, a head may lie up to 15 columns off.
          if (d > 0.75 * sp) continue;
          // 0 right; 1 right but for the onset; 2 right but for the alteration; 3 a wrong pitch.
          bool pitch = n.pitched ? (p.note->step == n.step && p.note->octave == n.octave)
                                 : (-p.note->position == std::atoi(sym.detail.c_str()));
          bool alter = !n.pitched || p.note->alter == int(n.alter.num / n.alter.den);
          // An unpitched note is compared by stave position, negated because the model counts
          // positions downwards, and its alteration is ignored.
          int rank = !pitch ? 3 : (!alter ? 2 : (p.chord->onset == onset ? 0 : 1));
          // Rank comes before distance: a right note 12 columns away beats a wrong pitch 2 columns
          // away, and distance decides only between equal ranks.
          if (rank < bestrank || (rank == bestrank && d < bestd)) {
            best = int(k);
            bestrank = rank;
            bestd = d;
          }
        }
        // Leaves the note undone, so the second pass comes back to it.
        if (pass == 0 && bestrank != 0) continue;
        done[i] = true;
        if (best < 0) {
          lose("no head");
          continue;
        }
        if (bestrank > 0) {
          // The misread note is not marked as taken, so one wrong head can be named as the cause
          // for more than one printed note.
          lose(bestrank == 3 ? "wrong pitch" : bestrank == 2 ? "wrong alteration" : "wrong onset");
          continue;
        }
        taken[m][best] = true;
        ++c.right;
        ++c.matched;
        const Chord& ch = *placed[m][best].chord;
        // Durations are judged only for notes that were right above, so a missed note lowers the
        // notes figure but not this one.
        ++dur.found;
        ++dur.expected;
        // All three parts must agree, so a plain eighth does not pass for a triplet eighth
        // although both have log 3.
        if (ch.log == n.duration.log && ch.dots == n.duration.dots &&
            groundtruth::MakeRational(ch.tupletnum, ch.tupletden) == n.duration.scale) {
          ++dur.right;
          ++dur.matched;
        }
      }
    }
    score.figures.push_back(c.Figure("notes"));
    score.figures.push_back(dur.Figure("durations"));
  }

  // The things of each stave that are matched by column: rests, clefs, keys, times, tuplets.
  struct Item {
    int stave;   // model stave
    double x0, x1;
    int value;   // what must agree
  };
  auto expectedItems = [&](const char* kind, auto value) {
    std::vector<Item> items;
    for (const groundtruth::Symbol& sym : truth.symbols) {
      if (sym.kind != kind) continue;
      int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
      int v = 0;
      // The value function returns false for a symbol that should not be scored and otherwise sets
      // v, the number the found item has to equal.
      if (!value(sym, v)) continue;
      // An item on an unread stave is kept with stave -1. It matches nothing but still counts as
      // expected.
      items.push_back({t >= 0 ? modelOf[t] : -1, sym.box.x0, sym.box.x1, v});
    }
    return items;
  };
  auto modelItems = [&](auto each) {
    std::vector<Item> items;
    for (size_t m = 0; m < staves.size(); ++m)
      for (const Bar& b : staves[m].stave->bars) each(int(m), b, items);
    return items;
  };
  auto scoreItems = [&](const std::string& name, const std::vector<Item>& found, const std::vector<Item>& expected) {
    Counter c;
    auto near = [&](const Item& f, const Item& e) {
      if (f.stave != e.stave || e.stave < 0) return -1.0;
      // The gap between the two column ranges, 0 when they touch or overlap: 100-110 against
      // 115-130 gives 5. Up to one spacing is accepted.
      double d = std::max({0.0, e.x0 - f.x1, f.x0 - e.x1});
      return d <= sp ? d : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const Item& f, const Item& e) { return f.value == e.value; }, c);
    score.figures.push_back(c.Figure(name));
  };

  // Rests by their value; a rest of several bars by that alone.
  constexpr int kMultiBar = -100;
  std::vector<Item> expectedRests = expectedItems("Rest", [&](const groundtruth::Symbol& s, int& v) {
    if (!rests.count(s.event)) return false;
    // Only the basic value is compared, so a missing dot does not make a rest wrong.
    v = rests[s.event]->duration.log;
    return true;
  });
  for (const Item& i : expectedItems("MultiMeasureRest", [&](const groundtruth::Symbol& s, int& v) {
         // The number lies outside the range of note logs, so a rest of several bars can match
         // only another such rest. Its count of bars is not compared.
         v = kMultiBar;
         return rests.count(s.event) > 0;
       }))
    expectedRests.push_back(i);
  scoreItems("rests",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
               for (const Chord& ch : b.chords)
                 if (ch.rest) out.push_back({m, double(ch.left), double(ch.right), ch.multibar ? kMultiBar : ch.log});
             }),
             expectedRests);
  scoreItems("clefs",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
               for (const Clef& c : b.clefs) out.push_back({m, double(c.column), double(c.column), c.type});
             }),
             expectedItems("Clef", [](const groundtruth::Symbol& s, int& v) {
               // Cuts the name at the first underscore, so a variant such as "clefs.G_change"
               // counts as "clefs.G". Names other than the three give 0 and are left out.
               const std::string g = s.detail.substr(0, s.detail.find('_'));
               v = g == "clefs.G" ? 80 : g == "clefs.F" ? 81 : g == "clefs.C" ? 82 : 0;
               return v != 0;
             }));
  scoreItems("keys",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
               for (const Key& k : b.keys) out.push_back({m, double(k.column), double(k.column), k.count});
             }),
             expectedItems("KeySignature", [](const groundtruth::Symbol& s, int& v) {
               if (s.detail.empty()) return false;
               // The detail lists one alteration per step, so the count is the commas plus one,
               // and the sign of the first tells flats from sharps. A detail of "-1/1,-1/1,-1/1"
               // gives -3, the same form as the model's key count.
               int n = int(std::count(s.detail.begin(), s.detail.end(), ',')) + 1;
               v = s.detail[0] == '-' ? -n : n;
               return s.detail.rfind("0/1", 0) != 0;  // a cancelling key of naturals is not counted
             }));
  scoreItems("times",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
               // Packs both numbers into one value to compare: 3/4 becomes 304 and 6/8 becomes
               // 608, so times of equal length stay distinct.
               for (const Time& t : b.times) out.push_back({m, double(t.column), double(t.column), t.num * 100 + t.den});
             }),
             expectedItems("TimeSignature", [](const groundtruth::Symbol& s, int& v) {
               int num = 0, den = 0;
               if (std::sscanf(s.detail.c_str(), "%d/%d", &num, &den) != 2) return false;
               v = num * 100 + den;
               return true;
             }));
  scoreItems("tuplets",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
               std::map<int, Item> groups;
               for (const Chord& ch : b.chords) {
                 if (ch.tuplet < 0) continue;
                 // Chords with the same tuplet number within one bar form one item spanning their
                 // columns. The printed number stands somewhere over that span, so the gap is
                 // normally 0, and since the values are all 0 only the place is compared.
                 auto it = groups.find(ch.tuplet);
                 if (it == groups.end())
                   groups[ch.tuplet] = {m, double(ch.left), double(ch.right), 0};
                 else {
                   it->second.x0 = std::min(it->second.x0, double(ch.left));
                   it->second.x1 = std::max(it->second.x1, double(ch.right));
                 }
               }
               for (const auto& g : groups) out.push_back(g.second);
             }),
             expectedItems("TupletNumber", [](const groundtruth::Symbol&, int& v) {
               v = 0;
               return true;
             }));

  // Slurs and ties: on the stave, with both ends within two spacings of the printed ends.
  {
    Counter c;
    std::vector<Item> found, expected;
    for (const System& sys : reading.systems)
      for (const Slur& s : sys.slurs) found.push_back({s.stave, double(s.left), double(s.right), 0});
    for (const groundtruth::Symbol& sym : truth.symbols) {
      if (sym.kind != "Slur" && sym.kind != "Tie") continue;
      int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
      expected.push_back({t >= 0 ? modelOf[t] : -1, sym.box.x0, sym.box.x1, 0});
    }
    auto near = [&](const Item& f, const Item& e) {
      if (e.stave < 0 || f.stave != e.stave) return -1.0;
      // The worse of the two ends decides: with a spacing of 20, ends that are 10 and 45 columns
      // off give 45, more than the 40 allowed. A slur read only in part therefore does not count.
      double d = std::max(std::fabs(f.x0 - e.x0), std::fabs(f.x1 - e.x1));
      return d <= 2 * sp ? d : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const Item&, const Item&) { return true; }, c);
    score.figures.push_back(c.Figure("slurs"));
  }

  // Lyrics: a syllable is right when a word read below the same stave, over its columns, has its
  // text (letter case and joining hyphens aside).
  {
    Counter c;
    struct W {
      int stave;
      double x;
      std::string text;
    };
    std::vector<W> found, expected;
    for (size_t m = 0; m < staves.size(); ++m)
      for (const auto& line : staves[m].stave->lyrics)
        for (const Word& w : line) found.push_back({int(m), double(w.column), Lower(Syllable(w.text))});
    for (const groundtruth::Symbol& sym : truth.symbols) {
      if (sym.kind != "LyricText") continue;
      // The stave is found from the syllable's place on the page, because the model files a word
      // under the stave it was read below.
      const int above = StaveAbove(truth, sym);
      expected.push_back({above >= 0 ? modelOf[above] : -1, CentreX(sym.box), Lower(Syllable(sym.detail))});
    }
    auto near = [&](const W& f, const W& e) {
      if (e.stave < 0 || f.stave != e.stave) return -1.0;
      // Rows are not compared, so verses in one column are told apart by their text alone.
      double d = std::fabs(f.x - e.x);
      return d <= 1.5 * sp ? d : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const W& f, const W& e) { return f.text == e.text; }, c);
    score.figures.push_back(c.Figure("lyrics"));
  }
  return score;
}

// Needs a reading copied from the prepared score, because attachments, tie flags and head columns
// are filled in only there. Positions on the page decide what is expected, and the notes' staff,
// voice and onset decide which heads belong to it.
baseline::Figures ScoreAttachments(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                                   const Reading& prepared) {
  baseline::Figures figures;
  const std::vector<StaveRef> staves = AllStaves(prepared);
  const std::vector<int> modelOf = ModelStaveOf(truth, staves);
  const double sp = objectpipeline::TruthSpacing(truth);

  // The printed heads of each note of the page: model stave (-1 when none) and column.
  struct Head {
    int system = 0, stave = -1;
    double x = 0;
  };
  std::map<int, std::vector<Head>> heads;  // note event -> its heads
  for (const groundtruth::Symbol& sym : truth.symbols) {
    if (sym.kind != "NoteHead") continue;
    const int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    // Heads on unread staves are kept with stave -1. hits refuses them, but their syllables and
    // slurs remain expected.
    heads[sym.event].push_back({sym.system, t >= 0 ? modelOf[t] : -1, CentreX(sym.box)});
  }
  // The heads of the notes sounding together at an event: of one staff and voice (any when
  // voice is 0), with its onset and grace time.
  auto chordHeads = [&](int staff, int voice, const Rational& onset, const Rational& grace) {
    std::vector<Head> out;
    for (const groundtruth::Note& n : music.notes) {
      // A staff of 0 matches any staff, as a voice of 0 matches any voice. Times are compared
      // exactly, which works because they are rationals and not floating-point numbers.
      if ((staff != 0 && n.staff != staff) || (voice != 0 && n.voice != voice) || !(n.onset == onset) ||
          !(n.grace == grace))
        continue;
      auto it = heads.find(n.id);
      if (it != heads.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
  };
  auto hits = [&](const std::vector<Head>& hs, int stave, double column) {
    // One head of the chord on the right stave and within three quarters of a spacing is enough,
    // so it does not matter which note of a chord the engine attached to.
    for (const Head& h : hs)
      if (h.stave >= 0 && h.stave == stave && std::fabs(h.x - column) <= 0.75 * sp) return true;
    return false;
  };

  // Syllables on the chord of their note.
  {
    Counter c;
    struct Expected {
      int stave;
      double x, y;
      std::vector<Head> heads;
    };
    struct Found {
      int stave;
      const Word* word;
    };
    std::vector<Found> found;
    for (size_t m = 0; m < staves.size(); ++m)
      for (const auto& line : staves[m].stave->lyrics)
        for (const Word& w : line)
          if (w.attached) found.push_back({int(m), &w});
    std::map<int, const groundtruth::Syllable*> syllables;
    for (const groundtruth::Syllable& y : music.syllables) syllables[y.id] = &y;
    std::vector<Expected> expected;
    for (const groundtruth::Symbol& sym : truth.symbols) {
      if (sym.kind != "LyricText" || !syllables.count(sym.event)) continue;
      const groundtruth::Syllable& y = *syllables[sym.event];
      const int above = StaveAbove(truth, sym);
      // Syllables on grace notes and those with no stave above are not expected at all, unlike
      // those on a printed stave the engine missed.
      if (above < 0 || y.grace.num != 0) continue;
      std::vector<Head> hs;
      // The voice is left open, so a syllable may sit on any chord of its staff at that time.
      // chordHeads knows nothing of systems, hence the filter that follows.
      for (const Head& h : chordHeads(truth.staves[above].staff, 0, y.onset, y.grace))
        if (h.system == sym.system) hs.push_back(h);
      if (hs.empty()) continue;  // its note is not printed here
      expected.push_back({modelOf[above], CentreX(sym.box), CentreY(sym.box), hs});
    }
    auto near = [&](const Found& f, const Expected& e) {
      if (e.stave < 0 || f.stave != e.stave) return -1.0;
      double dx = std::fabs(f.word->column - e.x);
      // The column decides whether a word can match, the row which one does. For a syllable at row
      // 302, words in the same column at rows 300 and 330 score 2 and 28, so the verse on its own
      // line is chosen.
      return dx <= 1.5 * sp ? dx + std::fabs(f.word->row - e.y) : -1.0;
    };
    auto same = [&](const Found& f, const Expected& e) {
      // The text is not compared here; what counts is the chord the word was tied to.
      for (int column : f.word->chordheads)
        if (hits(e.heads, f.stave, column)) return true;
      return false;
    };
    MatchOneToOne(found, expected, near, same, c);
    figures.push_back({"prepared.syllables", c.found, c.right, c.expected, c.matched});
  }

  // Slurs with both ends on the right notes: the printed slurs paired from their start and stop
  // marks, per staff, voice and kind, innermost first.
  {
    Counter c;
    struct Expected {
      std::vector<Head> start, stop;
    };
    std::vector<Expected> expected;
    std::map<std::tuple<int, int, std::string>, std::vector<const groundtruth::Mark*>> open;
    for (const groundtruth::Mark& m : music.marks) {
      if ((m.kind != "slur" && m.kind != "phrasing-slur") || m.details.empty()) continue;
      // One stack for each staff, voice and kind, so slurs in other voices do not disturb the
      // pairing. With start A, start B, stop, stop, the first stop closes B and the second A. This
      // depends on the marks being listed in time order.
      auto& stack = open[{m.staff, m.voice, m.kind}];
      if (m.details[0] == "start") {
        stack.push_back(&m);
        continue;
      }
      // A stop without an open start is dropped, and a start that gets no stop adds nothing
      // either.
      if (m.details[0] != "stop" || stack.empty()) continue;
      const groundtruth::Mark* start = stack.back();
      stack.pop_back();
      Expected e{chordHeads(start->staff, start->voice, start->onset, start->grace),
                 chordHeads(m.staff, m.voice, m.onset, m.grace)};
      // Drops slurs with an end that has no head on this page, and slurs over a system break,
      // which are printed in two pieces and cannot match a single curve.
      if (e.start.empty() || e.stop.empty() || e.start.front().system != e.stop.front().system) continue;
      expected.push_back(std::move(e));
    }
    std::vector<const Slur*> found;
    for (const System& sys : prepared.systems)
      for (const Slur& s : sys.slurs)
        if (!s.tie && s.leftstave >= 0 && s.rightstave >= 0) found.push_back(&s);
    auto near = [&](const Slur* f, const Expected& e) {
      // The distance is 0 or out of reach, so among several curves that fit, the first in the list
      // is taken.
      return hits(e.start, f->leftstave, f->leftcolumn) && hits(e.stop, f->rightstave, f->rightcolumn) ? 0.0 : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const Slur*, const Expected&) { return true; }, c);
    figures.push_back({"prepared.slurs", c.found, c.right, c.expected, c.matched});
  }

  // Ties flagged as ties: a curve over each printed tie, on its stave, ends within two spacings.
  {
    Counter c;
    struct Item {
      int stave;
      double x0, x1;
    };
    std::vector<Item> found, expected;
    for (const System& sys : prepared.systems)
      for (const Slur& s : sys.slurs)
        if (s.tie) found.push_back({s.stave, double(s.left), double(s.right)});
    for (const groundtruth::Symbol& sym : truth.symbols) {
      if (sym.kind != "Tie") continue;
      const int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
      expected.push_back({t >= 0 ? modelOf[t] : -1, sym.box.x0, sym.box.x1});
    }
    auto near = [&](const Item& f, const Item& e) {
      if (e.stave < 0 || f.stave != e.stave) return -1.0;
      double d = std::max(std::fabs(f.x0 - e.x0), std::fabs(f.x1 - e.x1));
      return d <= 2 * sp ? d : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const Item&, const Item&) { return true; }, c);
    figures.push_back({"prepared.ties", c.found, c.right, c.expected, c.matched});
  }
  return figures;
}

void AddFigures(baseline::Figures& sum, const baseline::Figures& more) {
  for (const baseline::Figure& f : more) {
    // Counts are summed and not averaged, so precision and recall over several pages weigh each
    // page by how much is printed on it. A kind not seen before is appended.
    auto it = std::find_if(sum.begin(), sum.end(), [&](const baseline::Figure& s) { return s.kind == f.kind; });
    if (it == sum.end()) {
      sum.push_back(f);
    } else {
      it->found += f.found;
      it->right += f.right;
      it->expected += f.expected;
      it->matched += f.matched;
    }
  }
}

// Scores one piece whose pages are given in order, before and after the preparation. The figures
// gather in a local sum and reach out only at the very end, so a failure at any step leaves out as
// it was.
bool MeasurePrepared(const std::vector<std::filesystem::path>& truthFiles, baseline::Figures& out, std::string& error,
                     const std::filesystem::path& xmlFolder) {
  if (truthFiles.empty()) {
    error = "no pages";
    return false;
  }
  std::vector<groundtruth::PageTruth> truths(truthFiles.size());
  std::vector<objectpipeline::EnginePage> pages(truthFiles.size());
  groundtruth::MusicTruth music;
  // The events come from the first page's folder, so the pages must belong to one piece. The notes
  // are shared by the pages, and each page's own symbols select what is printed on it.
  if (!groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthFiles.front().parent_path()), music, error))
    return false;
  for (size_t i = 0; i < truthFiles.size(); ++i)
    if (!groundtruth::ReadPageTruth(truthFiles[i], truths[i], error) ||
        !objectpipeline::LoadTruthPage(truthFiles[i], truths[i], pages[i], error))
      return false;
  // One page: its prepared score written by both MusicXML writers.
  const bool xml = !xmlFolder.empty() && truthFiles.size() == 1;
  const std::filesystem::path stem = xmlFolder / truthFiles.front().stem();
  // concat appends to the name, while replace_extension would cut a stem that contains a dot:
  // "page.1" becomes "page.1.xml". The two endings differ so that the second writer does not
  // overwrite the first one's file.
  const std::filesystem::path xml10 = std::filesystem::path(stem).concat(".xml");
  const std::filesystem::path xml11 = std::filesystem::path(stem).concat(".musicxml");
  auto write = [&](MScriptScore* score) -> const char* {
    if (!xml) return nullptr;
    filelocation location{};
    std::snprintf(location.path, sizeof location.path, "%s", xml10.c_str());
    // The second writer runs only if the first returns no tag. Any tag travels back through
    // ReadPrepared and makes the whole measurement fail.
    if (const char* tag = exptMXML_mscripttofile(score, &location)) return tag;
    std::snprintf(location.path, sizeof location.path, "%s", xml11.c_str());
    return exptMXML11_mscripttofile(score, &location);
  };
  const PreparedReading r = ReadPrepared(pages, write);
  // The loops below pair prepared[i] with truths[i], so the number of model pages must equal the
  // number of files.
  if (!r.Prepared() || r.prepared.size() != truthFiles.size()) {
    error = std::string("not prepared: ") + (r.tag != nullptr ? r.tag : "a page gave no model page");
    return false;
  }
  baseline::Figures sum;
  auto notes = [](const baseline::Figures& f, const char* name) {
    // The result of the search is used without a test, which holds because ScoreReading adds a
    // "read.notes" figure on each call.
    baseline::Figure n = *std::find_if(f.begin(), f.end(), [](const baseline::Figure& x) { return x.kind == "read.notes"; });
    n.kind = name;
    return n;
  };
  for (size_t i = 0; i < truthFiles.size(); ++i) {
    // The same notes are scored twice: with onsets taken from the columns and with those of the
    // time analysis. Comparing the two figures shows what the preparation gained or lost.
    AddFigures(sum, {notes(ScoreReading(truths[i], music, r.pages[i]).figures, "column.notes"),
                     notes(ScoreReading(truths[i], music, r.prepared[i]).figures, "prepared.notes")});
    AddFigures(sum, ScoreAttachments(truths[i], music, r.prepared[i]));
  }
  // The opening time always counts as found. It becomes expected only if the first page prints a
  // time signature in figures; the first such symbol decides and the loop ends there.
  baseline::Figure opening{"prepared.opening", 1, 0, 0, 0};
  for (const groundtruth::Symbol& y : truths.front().symbols) {
    int num = 0, den = 0;
    if (y.kind != "TimeSignature" || std::sscanf(y.detail.c_str(), "%d/%d", &num, &den) != 2) continue;
    opening.expected = 1;
    opening.right = opening.matched = num == r.openingtop && den == r.openingbottom ? 1 : 0;
    break;
  }
  sum.push_back(opening);
  // Every bar counts as both found and expected, so precision and recall are the same number: the
  // share of bars that add up.
  sum.push_back({"prepared.barok", r.bars, r.barsok, r.bars, r.barsok});
  for (const auto& [file, name] : {std::pair{xml10, "mxml10.notes"}, std::pair{xml11, "mxml11.notes"}}) {
    if (!xml) break;
    scorefigures::ReadScore read;
    if (!scorefigures::ReadMusicXML(file, read, error)) {
      error = file.string() + ": " + error;
      return false;
    }
    const scorefigures::Score s = scorefigures::ScoreAgainstTruth(truths.front(), music, read);
    for (baseline::Figure f : s.figures)
      if (f.kind == "score.bar-notes") {
        f.kind = name;
        sum.push_back(f);
      }
  }
  AddFigures(out, sum);
  return true;
}

// Scores a single page without preparing it. The figures are appended, not merged, so a caller
// that measures several pages gets each kind once per page.
bool MeasureRead(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error))
    return false;
  const Reading reading = ReadPage(page);
  // Only a failed start-up is an error here. A page whose staves or reading failed is scored as it
  // stands, so it lowers the figures instead of dropping out of them.
  if (reading.initResult != 0) {
    error = "the engine could not start";
    return false;
  }
  const Score score = ScoreReading(truth, music, reading);
  out.insert(out.end(), score.figures.begin(), score.figures.end());
  return true;
}

}  // namespace pagereading
