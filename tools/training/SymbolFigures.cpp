/*
 * Runs the symbol search over a page one stave at a time, keeps the records both before and after
 * the passes over each group of staves, and scores them against the ground truth. RunSymbols fills
 * a SymbolRun through a step that the road calls for each stave; MatchSymbols turns records and
 * truth into comparable items and pairs them; ScoreSymbols counts the pairs and Describe prints
 * them. MeasureBigSymbols chains these for one page. The run writes to the globals
 * g_BigSymbolSlurTie and readScan, so RunSymbols saves both and puts them back once the road has
 * ended.
 */
#include "training/SymbolFigures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "assembly/StaveGroup.h"
#include "reading/Barlines.h"
#include "reading/BigSymbols.h"
#include "reading/EngineView.h"
#include "reading/StaveGeometry.h"
#include "reading/SymbolCleanup.h"
#include "training/ClassifierSamples.h"
#include "training/ObjectPipeline.h"
#include "training/ReadingRoad.h"
#include "training/StaveFigures.h"

namespace fs = std::filesystem;

namespace symbolfigures {

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

// The names stand in the order of the source values, so a new source needs its name at the same
// place.
const char* SourceName(int source) {
  static const char* const kNames[kSources] = {"template", "scan", "keyreader", "engine", "group"};
  return source >= 0 && source < kSources ? kNames[source] : "?";
}

// The order of the tests matters: a multirest with a base bonus of 7 comes from the scan, any
// other below 100 from the group passes, and a record that no test claims counts as a template
// hit.
int SourceOf(const symbol& s) {
  if (s.baseBonus >= 100) return kFromEngine;
  if (isBarline(s.type) && s.baseBonus == 7) return kFromScan;
  if (s.type == kSymMultirest && s.baseBonus == 7) return kFromScan;
  if (s.type == kSymKeyFlats || s.type == kSymKeySharps) return kFromKeyReader;
  if (s.type == kSymClefRepeat || (s.type >= 9 && s.type <= 11) || s.type == kSymMultirest ||
      s.type == kSymFourBarRest)
    return kFromGroup;
  return kFromTemplate;
}

// Results are appended to run, so it has to start out empty. A road that fails part way can leave
// the records of its first staves in it.
bool RunSymbols(const fs::path& truthPath, SymbolRun& run, std::string& error, groundtruth::PageTruth* laidTruth) {
  // The templates the search compares with, and the classifiers' data the road's finders use.
  if (!classifiersamples::LoadCommittedClassifierData(error)) return false;
  readingroad::Road road;
  const BigSymbolSlurTieQuery savedSlurs = g_BigSymbolSlurTie;
  installBigSymbolSlurTieQuery();
  // k is the stave's index on the page and first that of its group's first stave, so first +
  // staveInGroup names a record's stave on the page: with first 4, staveInGroup 1 is stave 5.
  auto step = [&](readingroad::Road& r, int k, int staveInGroup, int first) {
    int32_t nStaves = int32_t(r.staves.size());
    const auto start = Clock::now();
    const bool ok = FindBigSymbols(r.work.data(), r.rowWordsMinus1, r.staves.data(), nStaves, k, r.arrays.symbols,
                                   r.arrays.nSymbols, staveInGroup, r.arrays.notes, r.arrays.nNotes, first);
    const double seconds = Since(start);
    run.findSeconds += seconds;
    run.staveSeconds.push_back(seconds);
    run.staveResults.push_back(ok);
    // The template hits of this stave, each tested against the engine's objects.
    for (int i = 0; i < r.arrays.nSymbols; ++i) {
      const symbol& s = r.arrays.symbols[i];
      // The array still holds the records of the group's earlier staves, so the staveInGroup test
      // keeps a hit from being counted again at each later stave.
      if (s.staveInGroup != staveInGroup || s.dodgy > 5 || SourceOf(s) != kFromTemplate) continue;
      ++run.templateHits;
      // A record's top and bottom are stave positions; both are turned into page rows at its left
      // edge before the rectangle is compared with the engine's objects.
      const int y0 = GetBSStaveYL(r.staves.data(), nStaves, k, s.left, s.top, &readScan);
      const int y1 = GetBSStaveYL(r.staves.data(), nStaves, k, s.left, s.bottom, &readScan);
      if (Vendrel_RectWithinVendrelObject(r.staves.data(), nStaves, k, s.left, y0, s.right, y1, 0, 0) != -1)
        ++run.templateOnEngine;
    }
    // The group passes need the records of all the group's staves, so they wait until the next
    // stave belongs to another system or there is none.
    const bool lastOfGroup = k + 1 >= nStaves || r.staves[size_t(k + 1)].system != r.staves[size_t(k)].system;
    if (lastOfGroup) {
      // The score's stave positions, as the instrument pass sets them: the largest system's staves
      // (the page record counts one more).
      int positions = 0;
      for (int i = 0; i < nStaves; ++i) positions = std::max<int>(positions, r.staves[size_t(i)].inSystem);
      readScan.scoreStaves = positions + 1;
      // Copied here because the passes below work on the array in place; this copy shows what the
      // finder alone delivered.
      for (int i = 0; i < r.arrays.nSymbols; ++i) {
        run.staveSymbols.push_back(r.arrays.symbols[i]);
        run.staveSymbolStave.push_back(first + r.arrays.symbols[i].staveInGroup);
      }
      const auto groupStart = Clock::now();
      removeNotesOverlappingMultirests(r.arrays.notes, r.arrays.nNotes, r.arrays.symbols, r.arrays.nSymbols);
      sortoutBarlines(r.work.data(), r.rowWordsMinus1, r.arrays.symbols, r.arrays.nSymbols, r.staves.data(), first,
                      nStaves, r.arrays.notes, r.arrays.nNotes);
      setLowHighNotes(r.arrays.notes, r.arrays.nNotes, 0);
      convertLongRests(r.staves.data(), first, nStaves, r.arrays.symbols, r.arrays.nSymbols, r.arrays.notes,
                       r.arrays.nNotes);
      run.groupSeconds += Since(groupStart);
      // The group is done: its records leave the array, as score assembly takes them.
      for (int i = 0; i < r.arrays.nSymbols; ++i) {
        run.symbols.push_back(r.arrays.symbols[i]);
        run.symbolStave.push_back(first + r.arrays.symbols[i].staveInGroup);
      }
      // Without this the next group would copy these records again and place them on its own
      // staves through its own first.
      r.arrays.nSymbols = 0;
      r.arrays.nNotes = 0;
    }
    // A finder that returned false does not stop the road; staveResults keeps the failure for
    // Describe.
    return true;
  };
  // Saved outside the step, which overwrites the value at the end of each group.
  const int32_t savedPositions = readScan.scoreStaves;
  const bool ok = readingroad::RunRoad(truthPath, road, error, step);
  // Both globals are restored before ok is looked at, so a failed page does not change how the
  // next one is read.
  g_BigSymbolSlurTie = savedSlurs;
  readScan.scoreStaves = savedPositions;
  if (!ok) return false;
  run.width = road.width;
  run.height = road.height;
  run.dpi = road.dpi;
  run.staves = road.staves;
  for (size_t i = 0; i < road.staves.size(); ++i) {
    const stave& s = road.staves[i];
    // Five lines from row 100 to row 180 give 80 / 4 = 20. A stave of one line has no distance to
    // divide and uses its own gap.
    const double gap = s.lines > 1 ? double(s.bottom - s.top) / (s.lines - 1) : s.gap;
    run.staveTops.push_back(s.top);
    run.staveGaps.push_back(gap);
  }
  // Done only after a successful road, so a failed run leaves the caller's truth as it was read.
  if (laidTruth) stavefigures::LayTruth(*laidTruth, road.found);
  return true;
}

namespace {

// The records each kind scores, with the value that must agree.
bool RecordItem(const std::string& kind, const symbol& s, int* value) {
  // The value packs everything that must agree into one number. MatchSymbols builds the expected
  // values by the same sums, so the two have to be changed together; a key, for example, is its
  // type times ten plus its number of accidentals.
  const int t = s.type;
  if (s.dodgy > 5) return false;
  if (kind == "clefs" && (t == kSymTrebleClef || t == kSymBassClef)) return *value = t, true;
  // A key record of 8 accidentals is the group passes' mark of a key looked for and not found.
  if (kind == "keys" && (t == kSymKeyFlats || t == kSymKeySharps) && s.value >= 1 && s.value <= 7)
    return *value = t * 10 + s.value, true;
  if (kind == "times" && (t == kSymCommonTime || t == kSymCutTime)) return *value = t, true;
  // The 100 keeps the lower digits apart from the upper ones: 3 over 4 gives kSymTimeDigit0 + 3
  // and kSymTimeDigit0 + 104, so a digit read in the wrong half does not match.
  if (kind == "times" && t >= kSymTimeDigit0 && t <= kSymTimeDigit9) return *value = t + (s.top >= 8 ? 100 : 0), true;
  if (kind == "rests" && t >= kSymRestFirst && t <= kSymRestBreve) return *value = t, true;
  if (kind == "barlines" && isBarline(t)) return *value = t, true;
  if (kind == "multirests" && t == kSymMultirest) return *value = 1000 + s.value, true;
  return false;
}

// Three spellings of the back-to-back repeat share one type. A glyph without a type gives -1, and
// the caller then expects nothing for it.
int BarlineCode(const std::string& glyph) {
  if (glyph == "|") return kSymSingleBarline;
  if (glyph == "||") return kSymDoubleBarline;
  if (glyph == "|.") return kSymFinalBarline;
  if (glyph == ".|:") return kSymStartRepeat;
  if (glyph == ":|.") return kSymEndRepeat;
  if (glyph == ":..:" || glyph == ":|.|:" || glyph == ":|.:") return kSymBackToBackRepeat;
  return -1;
}

// The bars of a multi-bar rest: its length over the bar of the last time signature printed
// before it on its staff (4/4 when none is).
int MultirestBars(const groundtruth::PageTruth& truth, const groundtruth::MusicTruth& music,
                  const groundtruth::Symbol& sym) {
  const groundtruth::Rest* rest = nullptr;
  for (const groundtruth::Rest& r : music.rests)
    if (r.id == sym.event) rest = &r;
  if (!rest) return 0;
  // Each earlier time signature of the staff overwrites the one before, so the last in list order
  // counts.
  int num = 4, den = 4;
  for (const groundtruth::Symbol& t : truth.symbols)
    if (t.kind == "TimeSignature" && t.staff == sym.staff &&
        (t.system < sym.system || (t.system == sym.system && t.box.x0 < sym.box.x0)))
      std::sscanf(t.detail.c_str(), "%d/%d", &num, &den);
  // One rest may be printed as several signs, which share its bars equally. A length of 6 in 3/4
  // is 6 * 4 / 3 = 8 bars, so two signs stand for 4 each. The result is rounded and is at least 1.
  int pieces = 0;
  for (const groundtruth::Symbol& o : truth.symbols) pieces += o.kind == "MultiMeasureRest" && o.event == sym.event;
  const double bars = rest->duration.length.value() * den / std::max(1, num);
  return std::max(1, int(bars / std::max(1, pieces) + 0.5));
}

// 4/4 and 2/2 are expected as one sign, anything else digit by digit: 12/8 gives the digits 1 and
// 2, then 8 with 100 added for the lower half.
std::vector<int> TimeValues(int num, int den) {
  if ((num == 4 && den == 4) || (num == 2 && den == 2)) return {num == 2 ? kSymCutTime : kSymCommonTime};
  std::vector<int> out;
  for (char c : std::to_string(num)) out.push_back(kSymTimeDigit0 + (c - '0'));
  for (char c : std::to_string(den)) out.push_back(kSymTimeDigit0 + (c - '0') + 100);
  return out;
}

// Pairs greedily in the order of the expected items, and a found item is used once at most, so a
// duplicate record stays unmatched and counts as wrong. Stave and value must be equal; an expected
// item on no stave is never paired.
void Match(KindItems& k, double spacing) {
  for (Item& e : k.expected) {
    int best = -1;
    double bestDistance = spacing;
    for (size_t j = 0; j < k.found.size(); ++j) {
      const Item& c = k.found[j];
      if (c.matched || e.stave < 0 || c.stave != e.stave || c.value != e.value) continue;
      // The horizontal gap between the two boxes, 0 when they overlap: 100-120 against 130-150
      // gives 10.
      const double d = std::max({0.0, e.x0 - c.x1, c.x0 - e.x1});
      // Equality lets a gap of exactly one spacing through, and gives a tie to the later record.
      if (d <= bestDistance) {
        bestDistance = d;
        best = int(j);
      }
    }
    if (best >= 0) {
      k.found[size_t(best)].matched = true;
      e.matched = true;
    }
  }
}

}  // namespace

// The record index in each found item points into the list chosen by beforeGroups, so it must be
// used with that same list.
std::vector<KindItems> MatchSymbols(const groundtruth::PageTruth& truth, const SymbolRun& run, bool beforeGroups) {
  const std::vector<symbol>& records = beforeGroups ? run.staveSymbols : run.symbols;
  const std::vector<int>& recordStave = beforeGroups ? run.staveSymbolStave : run.symbolStave;
  static const char* const kKinds[] = {"clefs", "keys", "times", "rests", "barlines", "multirests"};
  std::vector<KindItems> kinds;
  for (const char* name : kKinds) kinds.push_back({name, {}, {}});
  // The name has to be one of kKinds, as an unknown one ends up in the first kind.
  auto kind = [&](const std::string& name) -> KindItems& {
    for (KindItems& k : kinds)
      if (k.name == name) return k;
    return kinds.front();
  };

  for (size_t i = 0; i < records.size(); ++i) {
    const symbol& s = records[i];
    for (KindItems& k : kinds) {
      int value = 0;
      if (RecordItem(k.name, s, &value))
        k.found.push_back({recordStave[i], double(s.left), double(s.right), value, SourceOf(s), int(i), false});
    }
  }

  // The truth's staves on the road's staves.
  objectpipeline::Found rows;
  for (size_t i = 0; i < run.staves.size(); ++i) {
    const stave& s = run.staves[i];
    rows.staves.push_back({double(s.top), double(s.bottom), run.staveGaps[i], s.left, s.right});
  }
  const std::vector<int> pageStaveOf = objectpipeline::EngineStaveOf(truth, rows);
  // Gives -1 for a truth stave that has no stave of the road; its symbols stay expected and count
  // as missed.
  auto staveOf = [&](int system, int staff) {
    const int t = objectpipeline::TruthStave(truth, system, staff);
    return t >= 0 && size_t(t) < pageStaveOf.size() ? pageStaveOf[size_t(t)] : -1;
  };
  groundtruth::MusicTruth music;
  std::string error;
  const fs::path pieceFolder = groundtruth::PagesFolder() / truth.piece;
  // When the events cannot be read, only the multirests drop out of the expected items; the other
  // kinds are still scored.
  const bool haveMusic = groundtruth::ReadMusicTruth(groundtruth::EventsFile(pieceFolder), music, error);

  for (const groundtruth::Symbol& sym : truth.symbols) {
    const int st = staveOf(sym.system, sym.staff);
    const Item base{st, sym.box.x0, sym.box.x1, 0, -1, -1, false};
    auto add = [&](const char* name, int value) {
      Item e = base;
      e.value = value;
      kind(name).expected.push_back(e);
    };
    if (sym.kind == "Clef") {
      // Cuts off a suffix, so "clefs.G_change" is compared as "clefs.G"; a name without an
      // underscore stays whole.
      const std::string glyph = sym.detail.substr(0, sym.detail.find('_'));
      if (glyph == "clefs.G") add("clefs", kSymTrebleClef);
      if (glyph == "clefs.F" && groundtruth::IsBassClef(truth, sym)) add("clefs", kSymBassClef);
    } else if (sym.kind == "KeySignature") {
      if (sym.detail.empty()) continue;
      // The accidentals are separated by commas, so two commas mean three of them, and the first
      // character tells flats from sharps.
      const int count = int(std::count(sym.detail.begin(), sym.detail.end(), ',')) + 1;
      add("keys", (sym.detail[0] == '-' ? kSymKeyFlats : kSymKeySharps) * 10 + count);
    } else if (sym.kind == "TimeSignature") {
      int num = 0, den = 0;
      if (std::sscanf(sym.detail.c_str(), "%d/%d", &num, &den) == 2)
        for (int v : TimeValues(num, den)) add("times", v);
    } else if (sym.kind == "Rest") {
      int log = 99;
      // Rest types run downwards as the log grows: -1 gives 72, 0 gives 71 and 7 gives 64. The
      // starting value 99 lies outside the accepted range.
      if (std::sscanf(sym.detail.c_str(), "%d", &log) == 1 && log >= -1 && log <= 7) add("rests", 71 - log);
    } else if (sym.kind == "MultiMeasureRest" && haveMusic) {
      add("multirests", 1000 + MultirestBars(truth, music, sym));
    }
  }
  for (const groundtruth::Barline& b : truth.bars) {
    const int code = BarlineCode(b.glyph);
    if (b.kind == "BarLine" && code >= 0)
      kind("barlines").expected.push_back({staveOf(b.system, b.staff), b.box.x0, b.box.x1, code, -1, -1, false});
  }

  // Truth and record columns are compared directly, so the truth must already be laid on the
  // page's staves.
  const double spacing = objectpipeline::TruthSpacing(truth);
  for (KindItems& k : kinds) Match(k, spacing);
  return kinds;
}

baseline::Figures ScoreSymbols(const std::vector<KindItems>& kinds, const std::vector<KindItems>& staveKinds,
                               const SymbolRun& run) {
  baseline::Figures out;
  for (const KindItems& k : kinds) {
    baseline::Figure f;
    f.kind = "bigsymbols." + k.name;
    f.found = int(k.found.size());
    f.expected = int(k.expected.size());
    for (const Item& i : k.found) f.right += i.matched;
    for (const Item& e : k.expected) f.matched += e.matched;
    out.push_back(f);
  }
  // The sources are scored on the records from before the group passes. They have no expected
  // count, because the truth does not say which finder should deliver a symbol.
  int found[kSources] = {}, right[kSources] = {};
  for (const KindItems& k : staveKinds)
    for (const Item& i : k.found)
      if (i.source >= 0 && i.source < kSources) {
        ++found[i.source];
        right[i.source] += i.matched;
      }
  for (int s = 0; s < kSources; ++s) {
    baseline::Figure f;
    f.kind = std::string("bigsymbols.from-") + SourceName(s);
    f.found = found[s];
    f.right = right[s];
    out.push_back(f);
  }
  // Here right means clear of the engine's objects, not confirmed by the truth: 40 hits with 3 on
  // objects give 37.
  baseline::Figure clear;
  clear.kind = "bigsymbols.template-clear";
  clear.found = run.templateHits;
  clear.right = run.templateHits - run.templateOnEngine;
  out.push_back(clear);
  return out;
}

std::string Describe(const std::vector<KindItems>& kinds, const std::vector<KindItems>& staveKinds,
                     const SymbolRun& run) {
  std::ostringstream out;
  // The records of each stave, with whether the truth confirms them.
  std::map<int, bool> confirmed;
  // The indices are looked up in run.symbols below, so kinds must come from MatchSymbols with
  // beforeGroups false. A record missing from the map belongs to no scored kind and is printed
  // without a verdict.
  for (const KindItems& k : kinds)
    for (const Item& i : k.found) confirmed[i.record] = i.matched;
  int group = -1;
  for (size_t k = 0; k < run.staves.size(); ++k) {
    const stave& st = run.staves[k];
    if (st.system != group) {
      group = st.system;
      out << "group " << group << ":\n";
    }
    out << "  stave " << k << " (in group " << st.inSystem - 1 << ", kind " << st.kind << ", " << st.lines
        << " lines)" << (k < run.staveResults.size() && !run.staveResults[k] ? " finder false" : "") << ":\n";
    for (size_t i = 0; i < run.symbols.size(); ++i) {
      if (run.symbolStave[i] != int(k)) continue;
      const symbol& s = run.symbols[i];
      const auto c = confirmed.find(int(i));
      char line[200];
      std::snprintf(line, sizeof line, "    %3d value %d x %d-%d pos %d-%d cert %d dodgy %d from %s%s\n", s.type,
                    s.value, s.left, s.right, s.top, s.bottom, s.certainty, s.dodgy, SourceName(SourceOf(s)),
                    c == confirmed.end() ? "" : c->second ? "  right" : "  WRONG");
      out << line;
    }
    for (const KindItems& kind : kinds)
      for (const Item& e : kind.expected)
        if (e.stave == int(k) && !e.matched)
          out << "    missed " << kind.name << " " << e.value << " at x " << int(e.x0) << "-" << int(e.x1) << "\n";
  }
  // These belong to no stave's listing above, so they are printed separately.
  for (const KindItems& kind : kinds)
    for (const Item& e : kind.expected)
      if (e.stave < 0) out << "  truth " << kind.name << " " << e.value << " on no stave found\n";
  for (const baseline::Figure& f : ScoreSymbols(kinds, staveKinds, run)) {
    char line[160];
    std::snprintf(line, sizeof line, "%-28s found %4d right %4d expected %4d matched %4d\n", f.kind.c_str(), f.found,
                  f.right, f.expected, f.matched);
    out << line;
  }
  return out.str();
}

bool MeasureBigSymbols(const fs::path& truthPath, baseline::Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  SymbolRun run;
  if (!RunSymbols(truthPath, run, error, &truth)) {
    // A page whose staves are not found reads nothing: every symbol of its truth is missed.
    if (error != "no staves were found") return false;
    // This case is recognised by the exact error text, which must stay the same as the road's. The
    // fresh run drops whatever the failed one had gathered.
    run = SymbolRun();
    error.clear();
  }
  const baseline::Figures figures =
      ScoreSymbols(MatchSymbols(truth, run, false), MatchSymbols(truth, run, true), run);
  // Figures are appended, and only on success, so one list can collect several pages.
  out.insert(out.end(), figures.begin(), figures.end());
  return true;
}

}  // namespace symbolfigures
