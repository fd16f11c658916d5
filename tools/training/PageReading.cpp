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

#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"

namespace pagereading {

namespace {

const char* const kStepNames = "CDEFGAB";

Rational Add(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den + b.num * a.den, a.den * b.den);
}
Rational Sub(const Rational& a, const Rational& b) {
  return groundtruth::MakeRational(a.num * b.den - b.num * a.den, a.den * b.den);
}

std::string RationalText(const Rational& r) {
  return r.den == 1 ? std::to_string(r.num) : std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

std::string Note::Name() const {
  std::string name(1, kStepNames[std::clamp(step, 0, 6)]);
  for (int a = alter; a > 0; --a) name += '#';
  for (int a = alter; a < 0; ++a) name += 'b';
  return name + std::to_string(octave);
}

Rational Chord::Length() const {
  if (log == 99) return groundtruth::MakeRational(0, 1);
  // The basic value is 1 / 2^log whole notes; with d dots it is (2^(d+1) - 1) / 2^(log + d).
  const int exponent = log + dots;
  int64_t num = (int64_t(1) << (dots + 1)) - 1;
  int64_t den = int64_t(1) << std::max(0, exponent);
  if (exponent < 0) num <<= -exponent;
  return groundtruth::MakeRational(num * tupletnum, den * tupletden);
}

std::string Clef::Name() const {
  switch (type) {
    case 80: return "G";
    case 81: return "F";
    case 82: return "C";
    default: return "clef " + std::to_string(type);
  }
}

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
  std::sort(bar.chords.begin(), bar.chords.end(),
            [](const Chord& a, const Chord& b) { return a.Centre() < b.Centre(); });
  Rational now = groundtruth::MakeRational(0, 1);
  size_t i = 0;
  while (i < bar.chords.size()) {
    size_t j = i + 1;
    int right = bar.chords[i].right;
    while (j < bar.chords.size() && bar.chords[j].left <= right + int(spacing * 0.25)) {
      right = std::max(right, bar.chords[j].right);
      ++j;
    }
    Rational shortest = bar.chords[i].Length();
    for (size_t k = i; k < j; ++k) {
      bar.chords[k].onset = now;
      Rational l = bar.chords[k].Length();
      if (l.num > 0 && (shortest.num == 0 || l < shortest)) shortest = l;
    }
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
  static const int sharps[7] = {3, 0, 4, 1, 5, 2, 6};
  static const int flats[7] = {6, 2, 5, 1, 4, 0, 3};
  for (int i = 0; i < std::min(std::abs(key), 7); ++i)
    if ((key > 0 ? sharps[i] : flats[i]) == step) return key > 0 ? 1 : -1;
  return 0;
}

// The note value of a chord's basic duration (dots included): log and whether it is one.
int DurationLog(niffrat duration, int dots) {
  if (niffratisimpossible(duration) || getniffrattop(duration) <= 0) return 99;
  // duration = (2^(d+1) - 1) / 2^(log + d)
  const double value = double(getniffrattop(duration)) / getniffratbottom(duration);
  const double base = value * double(1 << dots) / double((1 << (dots + 1)) - 1);
  return int(std::lround(-std::log2(base)));
}

// Copies the model while the staves and heads it points at are still there.
void CopyModel(Reading& r) {
  if (mscript_nofpages() < 1) return;
  const int nofstaves = findstav_nofstaves();
  int pagestave = 0;
  for (int s = 0; s < mscript_nofsystems(0); ++s) {
    System sys;
    const int first = pagestave;
    for (int t = 0; t < mscript_nofstavesinsystem(0, s); ++t, ++pagestave) {
      Stave st;
      if (pagestave < nofstaves) {
        const int k = pagestave;
        st.left = findstav_leftposn(k);
        st.right = findstav_rightposn(k);
        const int mid = (st.left + st.right) / 2;
        st.top = findstav_toplineposn(k, mid);
        st.bottom = findstav_botlineposn(k, mid);
        st.spacing = findstav_spacingforstave(k) / 1024.0;
      }
      int clefshape = mclef_Treble, clefposn = 2, key = 0;
      int left = st.left;
      for (int b = 0; b < mscript_nofbarsinstave(0, s, t); ++b) {
        Bar bar;
        bar.left = left;
        bool closed = false;
        MScriptBarline line = mscript_getbarlineatendofbar(0, s, t, b, &closed);
        bar.right = closed && line.rightimagecol != -999 ? line.origcentre.c : st.right;
        left = bar.right;
        // The bar's symbols left to right: clefs, keys and times change what follows them.
        std::map<int, int> accidentals;  // diatonic number -> alteration, within the bar
        const MScriptBar* mb = mscript_getbar(0, s, t, b);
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
            niffrat basic = niffratisimpossible(mc.duration) ? mscrptio_shapetobasicduration(&mc) : mc.duration;
            c.log = DurationLog(basic, c.dots);
            if (!niffratisimpossible(mc.tuplettransform) && getniffratbottom(mc.tuplettransform) > 0) {
              c.tupletnum = getniffrattop(mc.tuplettransform);
              c.tupletden = getniffratbottom(mc.tuplettransform);
            }
            c.tuplet = mc.tupletID;
            c.mmrestbars = mc.nofmmrestbars;
            c.multibar = c.rest && mc.notes[0].shape == mshape_MultiBarRest;
            c.stemup = mc.stemup != 0;
            const int half = int(st.spacing / 2);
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
              note.stave = pagestave + mn.staveoffset;
              if (mn.head.type == 2 && mn.head.index >= 0 && mn.head.index < findhead_nofnoteheads()) {
                const int l = findhead_getleftposn(mn.head.index), rt = findhead_getrightposn(mn.head.index);
                note.column = (l + rt) / 2;
                c.left = n == 0 ? l : std::min(c.left, l);
                c.right = n == 0 ? rt : std::max(c.right, rt);
              } else {
                note.column = mc.stemtop.c;
              }
              const int diatonic = ClefReference(clefshape) + (clefposn - mn.p);
              note.octave = diatonic >= 0 ? diatonic / 7 : -((6 - diatonic) / 7);
              note.step = diatonic - note.octave * 7;
              if (mn.accid != maccid_None) accidentals[diatonic] = exptutil_accidentalchange(mn.accid);
              auto a = accidentals.find(diatonic);
              note.alter = a != accidentals.end() ? a->second : KeyAlter(key, note.step);
              c.notes.push_back(note);
            }
            bar.chords.push_back(c);
          }
        }
        Onsets(bar, st.spacing);
        st.bars.push_back(std::move(bar));
      }
      for (int l = 0; l < mscript_noflyriclines(0, s, t); ++l) {
        std::vector<Word> line;
        for (int e = 0; e < mscript_noflyricelements(0, s, t, l); ++e) {
          MScriptLyricElement el = mscript_getlyricelement(0, s, t, l, e);
          line.push_back({el.text, (el.box.left + el.box.right) / 2});
        }
        st.lyrics.push_back(std::move(line));
      }
      for (int n = 0; n < mscript_nofstavetexts(0, s, t); ++n) {
        MScriptStaveText text = mscript_getstavetext(0, s, t, n);
        st.texts.push_back({text.text, (text.leftimagept.c + text.rightimagept.c) / 2});
      }
      sys.staves.push_back(std::move(st));
    }
    // A slur belongs to the stave of the system nearest its left end.
    for (int n = 0; n < mscript_nofslursinsystem(0, s); ++n) {
      MScriptSlurEtc m = mscript_getslur(0, s, n);
      Slur slur;
      slur.left = m.leftimagept.c;
      slur.right = m.rightimagept.c;
      slur.stave = first;
      double best = 1e18;
      for (size_t t = 0; t < sys.staves.size(); ++t) {
        const Stave& st = sys.staves[t];
        double d = m.leftimagept.r < st.top ? st.top - m.leftimagept.r
                                             : (m.leftimagept.r > st.bottom ? m.leftimagept.r - st.bottom : 0);
        if (d < best) {
          best = d;
          slur.stave = first + int(t);
        }
      }
      sys.slurs.push_back(slur);
    }
    r.systems.push_back(std::move(sys));
  }
}

}  // namespace

Reading ReadPage(const objectpipeline::EnginePage& page, void (*progress)(int), int (*cancel)(int),
                 const std::function<void(Reading&)>& whileValid) {
  Reading r;
  getfpath_setappfolder(objectpipeline::LearnedAppFolder().c_str());
  r.initResult = InitialiseVendrel();
  if (r.initResult != 0) {
    r.tag = environ_lasterror().tag;
    DeinitialiseVendrel();
    return r;
  }
  const auto start = std::chrono::steady_clock::now();
  errortag tag = objectpipeline::HandOverPage(page);
  if (tag != nullptr) {
    r.tag = tag;
    DeinitialiseVendrel();
    return r;
  }
  r.staveResult = VendrelFindFiveLineStaves(true, nullptr, nullptr);
  if (r.staveResult == 0) {
    r.readResult = VendrelReadAfterStaves(0.8f, progress, cancel);
    if (r.readResult == 0) {
      CopyModel(r);
      if (whileValid) whileValid(r);
    }
  }
  r.tag = environ_lasterror().tag;
  r.sourcefile = environ_lasterror().sourcefile;
  r.line = environ_lasterror().line;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  DeinitialiseVendrel();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Printing

std::string Describe(const Reading& reading) {
  std::ostringstream o;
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
    for (const Slur& sl : sys.slurs) o << "  slur on stave " << sl.stave + 1 << ", columns " << sl.left << "-" << sl.right << "\n";
  }
  return o.str();
}

// ---------------------------------------------------------------------------------------------
// Scoring

std::string PageKind(const groundtruth::PageTruth& truth) {
  if (truth.dpi < 300) return "low";
  if (truth.dpi > 300) return "high";
  return truth.variant == "clean" ? "clean" : "degraded";
}

const baseline::Figure* Score::Find(const std::string& kind) const {
  for (const baseline::Figure& f : figures)
    if (f.kind == kind) return &f;
  return nullptr;
}

double F1(const baseline::Figure& f) {
  double p = f.Precision(), r = f.Recall();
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
      double d = std::fabs(st.top - objectpipeline::LineY(s.lines.front(), mid));
      if (d < best) {
        best = d;
        of[i] = int(m);
      }
    }
  }
  return of;
}

// Collects found/right/expected/matched into a figure.
struct Counter {
  int found = 0, right = 0, expected = 0, matched = 0;
  baseline::Figure Figure(const std::string& name) const { return {"read." + name, found, right, expected, matched}; }
};

// The model bar of a stave that holds a column, or null.
const Bar* BarAt(const Stave& st, double x) {
  for (const Bar& b : st.bars)
    if (x >= b.left && x <= b.right) return &b;
  return nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A syllable without the hyphens and extenders that join it to its neighbours.
std::string Syllable(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == '-' || s[a] == '_')) ++a;
  while (b > a && (s[b - 1] == '-' || s[b - 1] == '_')) --b;
  return s.substr(a, b - a);
}

// Matches found things against expected ones one to one: for each expected thing the nearest
// found thing that `near` accepts; right when `same` holds too.
template <class F, class E, class Near, class Same>
void MatchOneToOne(const std::vector<F>& found, const std::vector<E>& expected, Near near, Same same, Counter& c) {
  c.found += int(found.size());
  c.expected += int(expected.size());
  std::vector<bool> used(found.size(), false);
  for (const E& e : expected) {
    int best = -1;
    double bestd = 1e18;
    for (size_t f = 0; f < found.size(); ++f) {
      if (used[f]) continue;
      double d = near(found[f], e);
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
      if (of.empty() || of.front() < 0) continue;
      const int msys = staves[of.front()].system;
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
  for (auto& v : barlines) std::sort(v.begin(), v.end());

  // Bars: a model bar is right when its closing barline lies within a spacing of one of the stave's.
  {
    Counter c;
    for (size_t t = 0; t < truth.staves.size(); ++t) {
      c.expected += int(barlines[t].size());
      if (modelOf[t] < 0) continue;
      const Stave& st = *staves[modelOf[t]].stave;
      std::vector<int> closes;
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
    return int(std::lower_bound(barlines[t].begin(), barlines[t].end(), x) - barlines[t].begin());
  };
  std::map<std::pair<int, int>, Rational> barStart;  // (system, bar) -> onset
  auto noteStart = [&](int system, int bar, const Rational& onset) {
    auto key = std::make_pair(system, bar);
    auto it = barStart.find(key);
    if (it == barStart.end() || onset < it->second) barStart[key] = onset;
  };
  for (const groundtruth::Symbol& sym : truth.symbols) {
    int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
    if (t < 0) continue;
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
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < truth.symbols.size(); ++i) {
        const groundtruth::Symbol& sym = truth.symbols[i];
        if (done[i] || sym.kind != "NoteHead" || !notes.count(sym.event)) continue;
        const groundtruth::Note& n = *notes[sym.event];
        if (n.grace.num != 0) continue;  // grace notes sit before the beat; not counted
        if (pass == 0) ++c.expected;
        const int t = objectpipeline::TruthStave(truth, sym.system, sym.staff);
        const int bar = t >= 0 ? barOf(t, CentreX(sym.box)) : 0;
        char where[200];
        std::snprintf(where, sizeof where, "system %d staff %d bar %d %c%s%d at x %.0f", sym.system, sym.staff,
                      bar + 1, kStepNames[std::clamp(n.step, 0, 6)],
                      n.alter.num > 0 ? "#" : (n.alter.num < 0 ? "b" : ""), n.octave, CentreX(sym.box));
        auto lose = [&](const char* cause) {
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
        const Rational onset = Sub(n.onset, barStart[{sym.system, bar}]);
        int best = -1, bestrank = 4;
        double bestd = 1e18;
        for (size_t k = 0; k < placed[m].size(); ++k) {
          const Place& p = placed[m][k];
          if (taken[m][k] || p.bar != mbar) continue;
          double d = std::fabs(p.note->column - CentreX(sym.box));
          if (d > 0.75 * sp) continue;
          // 0 right; 1 right but for the onset; 2 right but for the alteration; 3 a wrong pitch.
          bool pitch = n.pitched ? (p.note->step == n.step && p.note->octave == n.octave)
                                 : (-p.note->position == std::atoi(sym.detail.c_str()));
          bool alter = !n.pitched || p.note->alter == int(n.alter.num / n.alter.den);
          int rank = !pitch ? 3 : (!alter ? 2 : (p.chord->onset == onset ? 0 : 1));
          if (rank < bestrank || (rank == bestrank && d < bestd)) {
            best = int(k);
            bestrank = rank;
            bestd = d;
          }
        }
        if (pass == 0 && bestrank != 0) continue;
        done[i] = true;
        if (best < 0) {
          lose("no head");
          continue;
        }
        if (bestrank > 0) {
          lose(bestrank == 3 ? "wrong pitch" : bestrank == 2 ? "wrong alteration" : "wrong onset");
          continue;
        }
        taken[m][best] = true;
        ++c.right;
        ++c.matched;
        const Chord& ch = *placed[m][best].chord;
        ++dur.found;
        ++dur.expected;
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
      if (!value(sym, v)) continue;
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
    v = rests[s.event]->duration.log;
    return true;
  });
  for (const Item& i : expectedItems("MultiMeasureRest", [&](const groundtruth::Symbol& s, int& v) {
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
               int n = int(std::count(s.detail.begin(), s.detail.end(), ',')) + 1;
               v = s.detail[0] == '-' ? -n : n;
               return s.detail.rfind("0/1", 0) != 0;  // a cancelling key of naturals is not counted
             }));
  scoreItems("times",
             modelItems([](int m, const Bar& b, std::vector<Item>& out) {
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
      // The stave above the syllable: the nearest ground-truth stave of its system whose bottom
      // line lies above it.
      int above = -1;
      double best = 1e18;
      for (size_t t = 0; t < truth.staves.size(); ++t) {
        const groundtruth::Stave& s = truth.staves[t];
        if (s.system != sym.system || s.lines.empty()) continue;
        double bottom = objectpipeline::LineY(s.lines.back(), CentreX(sym.box));
        if (bottom < CentreY(sym.box) && CentreY(sym.box) - bottom < best) {
          best = CentreY(sym.box) - bottom;
          above = int(t);
        }
      }
      expected.push_back({above >= 0 ? modelOf[above] : -1, CentreX(sym.box), Lower(Syllable(sym.detail))});
    }
    auto near = [&](const W& f, const W& e) {
      if (e.stave < 0 || f.stave != e.stave) return -1.0;
      double d = std::fabs(f.x - e.x);
      return d <= 1.5 * sp ? d : -1.0;
    };
    MatchOneToOne(found, expected, near, [](const W& f, const W& e) { return f.text == e.text; }, c);
    score.figures.push_back(c.Figure("lyrics"));
  }
  return score;
}

bool MeasureRead(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error))
    return false;
  const Reading reading = ReadPage(page);
  if (reading.initResult != 0) {
    error = "the engine could not start";
    return false;
  }
  const Score score = ScoreReading(truth, music, reading);
  out.insert(out.end(), score.figures.begin(), score.figures.end());
  return true;
}

}  // namespace pagereading
