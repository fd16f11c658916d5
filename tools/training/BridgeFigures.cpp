// The symbol bridge on a page read whole, scored against the page's ground truth.
#include "training/BridgeFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/stavequery.h"
#include "records/PageRecord.h"
#include "reading/ReadingArrays.h"
#include "reading/StaveGeometry.h"
#include "reading/VendrelBridge.h"

namespace bridgefigures {

// Reads a page through the engine, runs the big-symbol search on each stave found, and scores the
// resulting records against the ground truth as clefs, times, rests and barlines. RunBridge does
// the reading and searching inside ReadPage's callback, where it copies staves and symbols into a
// BridgeRun. ScoreBridge then turns both the records and the truth into Items on the engine's
// stave numbering, and Match pairs them off. MeasureBridge chains these for one page, while
// Describe prints a run as text.
std::vector<stave> EngineStaveRecords() {
  std::vector<stave> out;
  for (int i = 0; i < findstav_nofstaves(); ++i) {
    stave s{};
    s.lines = int16_t(findstav_noflines(i));
    s.kind = s.lines == 4 || s.lines == 6 ? kStaveTablature : s.lines <= 3 ? kStaveFewLines : kStaveNormal;
    s.system = int16_t(findstav_systemnum(i));
    // Counts from 0 again whenever the system number changes, so staves of systems 1, 1, 2 get 0,
    // 1, 0. This relies on the staves of a system following one another.
    s.inSystem = int16_t(out.empty() || out.back().system != s.system ? 0 : out.back().inSystem + 1);
    s.left = int16_t(findstav_leftposn(i));
    s.right = int16_t(findstav_rightposn(i));
    s.top = int16_t(findstav_lineposn(i, 0, 0));
    s.bottom = int16_t(findstav_lineposn(i, s.lines - 1, 0));
    // The two values are added while still in fixed point, so their fractions count together
    // before the conversion to whole pixels.
    s.thickness = int16_t(fxdpttoint(findstav_linethickness(i) + findstav_lineedgestddev(i)));
    s.innerRight = s.innerLeft = -1;
    out.push_back(s);
  }
  return out;
}

BridgeRun RunBridge(const objectpipeline::EnginePage& page, int dpi,
                    const std::function<void(BridgeRun&)>& whileValid) {
  BridgeRun run;
  // The resolution is global state, so the old value is kept and put back after the read.
  const int32_t dpiWas = readScan.scannedDpi;
  readScan.scannedDpi = dpi;  // the tolerances of staves of one to three lines
  run.reading = pagereading::ReadPage(page, nullptr, nullptr, [&](pagereading::Reading& read) {
    run.staves = EngineStaveRecords();
    // ScoreBridge compares places in this list with the indices in symbolStave, so these rows must
    // run in the same order as run.staves.
    for (const pagereading::System& system : read.systems)
      for (const pagereading::Stave& st : system.staves)
        run.staveRows.push_back({st.top, st.bottom, st.spacing, st.left, st.right});
    std::vector<symbol> symbols(kSymbolsAllocated);
    int32_t count = 0;
    const int n = int(run.staves.size());
    for (int i = 0; i < n; ++i) {
      // The count runs on across staves: if it goes from 12 to 15 here, records 12 to 14 are
      // tagged with stave i, which keeps symbolStave parallel to symbols.
      const int before = count;
      const int k = getStaveInSystemFromAbsoluteStave(run.staves.data(), n, unsigned(i));
      setSlightShift(run.staves.data(), i);
      run.staveInModel.push_back(Vendrel_FindBigSymbols(run.staves.data(), k, symbols.data(), &count, k, i));
      for (int r = before; r < count; ++r) run.symbolStave.push_back(i);
    }
    run.symbols.assign(symbols.begin(), symbols.begin() + count);
    // Called last, so the caller sees the staves and symbols complete, and still inside ReadPage's
    // callback.
    if (whileValid) whileValid(run);
  });
  readScan.scannedDpi = dpiWas;
  return run;
}

std::string Describe(const BridgeRun& run) {
  std::string out;
  char line[160];
  for (size_t i = 0; i < run.staves.size(); ++i) {
    std::snprintf(line, sizeof line, "stave %zu (system %d, stave %d):%s\n", i, int(run.staves[i].system),
                  int(run.staves[i].inSystem), i < run.staveInModel.size() && run.staveInModel[i] ? "" : " not in the model");
    out += line;
    for (size_t k = 0; k < run.symbols.size(); ++k) {
      if (run.symbolStave[k] != int(i)) continue;
      const symbol& s = run.symbols[k];
      std::snprintf(line, sizeof line, "  %d value %d %d-%d positions %d-%d certainty %d dodgy %d\n", int(s.type),
                    int(s.value), int(s.left), int(s.right), int(s.top), int(s.bottom), int(s.certainty), int(s.dodgy));
      out += line;
    }
  }
  return out;
}

namespace {

// One object to match: its stave (the engine's), its columns and what must agree.
struct Item {
  // Index into BridgeRun::staves; -1 for an expected item whose stave has no counterpart among
  // those found.
  int stave;
  double x0, x1;
  int value;
};

// Each expected item meets the nearest unused found item on its stave within a spacing that has
// its value.
baseline::Figure Match(const std::string& name, const std::vector<Item>& found,
                       const std::vector<Item>& expected, double spacing) {
  baseline::Figure f;
  f.kind = "bridge." + name;
  f.found = int(found.size());
  f.expected = int(expected.size());
  // A found item can confirm one expected item only, so a duplicate record lowers precision.
  std::vector<bool> used(found.size(), false);
  for (const Item& e : expected) {
    int best = -1;
    double bestDistance = spacing;
    for (size_t k = 0; k < found.size(); ++k) {
      const Item& c = found[k];
      // An expected item without an engine stave never matches but stays in the expected count, so
      // a missed stave lowers recall.
      if (used[k] || e.stave < 0 || c.stave != e.stave || c.value != e.value) continue;
      // The gap between the two column ranges, 0 when they overlap: expected 100-120 against found
      // 126-140 gives 6.
      const double d = std::max({0.0, e.x0 - c.x1, c.x0 - e.x1});
      if (d <= bestDistance) {
        bestDistance = d;
        best = int(k);
      }
    }
    if (best >= 0) {
      used[size_t(best)] = true;
      ++f.right;
      ++f.matched;
    }
  }
  return f;
}

// The time-signature records a printed time signature gives: one sign for 4/4 and 2/2, else one
// digit record per digit of each number, upper digits valued code, lower code + 100.
std::vector<int> TimeRecords(int num, int den) {
  if ((num == 4 && den == 4) || (num == 2 && den == 2)) return {num == 2 ? kSymCutTime : kSymCommonTime};
  std::vector<int> out;
  // 12/8 gives the codes of digits 1 and 2, then that of 8 plus 100; the offset keeps an upper 8
  // from matching a lower one.
  for (char c : std::to_string(num)) out.push_back(kSymTimeDigit0 + (c - '0'));
  for (char c : std::to_string(den)) out.push_back(kSymTimeDigit0 + (c - '0') + 100);
  return out;
}

}  // namespace

baseline::Figures ScoreBridge(const groundtruth::PageTruth& truth, const BridgeRun& run) {
  objectpipeline::Found rows;
  rows.staves = run.staveRows;
  const std::vector<int> engineOf = objectpipeline::EngineStaveOf(truth, rows);
  const double sp = objectpipeline::TruthSpacing(truth);
  const auto staveOf = [&](int system, int staff) {
    const int t = objectpipeline::TruthStave(truth, system, staff);
    return t >= 0 ? engineOf[size_t(t)] : -1;
  };

  std::vector<Item> clefs, times, rests, barlines;
  for (size_t k = 0; k < run.symbols.size(); ++k) {
    const symbol& s = run.symbols[k];
    // The value compared is the record's type, not its value field.
    const Item item{run.symbolStave[k], double(s.left), double(s.right), s.type};
    if (s.type == kSymTrebleClef || s.type == kSymBassClef) clefs.push_back(item);
    if (s.type == kSymCommonTime || s.type == kSymCutTime) times.push_back(item);
    // A digit whose top position is 8 or more counts as a lower one and gets the same offset of
    // 100 as in TimeRecords.
    if (s.type >= kSymTimeDigit0 && s.type <= kSymTimeDigit9)
      times.push_back({item.stave, item.x0, item.x1, s.type + (s.top >= 8 ? 100 : 0)});
    if (s.type >= 67 && s.type <= kSymRestBreve) rests.push_back(item);
    // Barlines with a dodgy value above 5 are left out altogether, so they count neither as found
    // nor as right.
    if (s.type >= kSymBarlineFirst && s.type <= kSymBarlineLast && s.dodgy <= 5) barlines.push_back(item);
  }

  std::vector<Item> eClefs, eTimes, eRests, eBarlines;
  for (const groundtruth::Symbol& sym : truth.symbols) {
    const int st = staveOf(sym.system, sym.staff);
    if (sym.kind == "Clef") {
      // Cuts a suffix from the glyph name, so "clefs.G_change" becomes "clefs.G"; a name without
      // an underscore is kept whole.
      const std::string glyph = sym.detail.substr(0, sym.detail.find('_'));
      if (glyph == "clefs.G") eClefs.push_back({st, sym.box.x0, sym.box.x1, kSymTrebleClef});
      if (glyph == "clefs.F" && groundtruth::IsBassClef(truth, sym))
        eClefs.push_back({st, sym.box.x0, sym.box.x1, kSymBassClef});
    } else if (sym.kind == "TimeSignature") {
      int num = 0, den = 0;
      if (std::sscanf(sym.detail.c_str(), "%d/%d", &num, &den) != 2) continue;
      // All digits of a signature share its whole box, so they are told apart by value; the two
      // equal digits of 11/8 still need two found records.
      for (int v : TimeRecords(num, den)) eTimes.push_back({st, sym.box.x0, sym.box.x1, v});
    } else if (sym.kind == "Rest") {
      int log = 99;
      if (std::sscanf(sym.detail.c_str(), "%d", &log) != 1 || log < -1 || log > 4) continue;
      // Rest types run downwards as the duration log rises: log 0 gives 71, log 2 gives 69 and log
      // 4 gives 67, the lowest type collected above.
      eRests.push_back({st, sym.box.x0, sym.box.x1, 71 - log});
    } else if (sym.kind == "MultiMeasureRest") {
      // A whole bar's rest is printed as a semibreve rest.
      eRests.push_back({st, sym.box.x0, sym.box.x1, 71});
    }
  }
  for (const groundtruth::Barline& b : truth.bars)
    if (b.kind == "BarLine")
      eBarlines.push_back({staveOf(b.system, b.staff), b.box.x0, b.box.x1,
                           b.glyph == "|." ? kSymFinalBarline : kSymSingleBarline});

  return {Match("clefs", clefs, eClefs, sp), Match("times", times, eTimes, sp),
          Match("rests", rests, eRests, sp), Match("barlines", barlines, eBarlines, sp)};
}

bool MeasureBridge(const std::filesystem::path& truthPath, baseline::Figures& out, std::string& error) {
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error))
    return false;
  const BridgeRun run = RunBridge(page, truth.dpi);
  // Checked before scoring, as a read that never started would otherwise be measured as a page
  // with nothing found.
  if (run.reading.initResult != 0) {
    error = "the engine could not start";
    return false;
  }
  const baseline::Figures figures = ScoreBridge(truth, run);
  // Figures are appended, keeping what the caller already gathered; on failure out is left
  // untouched.
  out.insert(out.end(), figures.begin(), figures.end());
  return true;
}

}  // namespace bridgefigures
