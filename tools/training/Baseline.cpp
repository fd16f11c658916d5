#include "training/Baseline.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/vendrel.h"
#include "training/GraphPipeline.h"
#include "training/GroundTruth.h"
#include "training/NoteheadScore.h"
#include "training/ObjectPipeline.h"
#include "training/PageReading.h"
#include "training/SymbolCutter.h"
#include "training/TextPipeline.h"

namespace fs = std::filesystem;

namespace baseline {

fs::path BaselineFile() { return groundtruth::PagesFolder() / "baseline.txt"; }

std::string PageKey(const fs::path& truthPath) {
  fs::path relative = truthPath.lexically_relative(groundtruth::PagesFolder());
  if (relative.empty() || *relative.begin() == "..") relative = truthPath.filename();
  return relative.replace_extension().generic_string();
}

bool ReadBaseline(const fs::path& path, Pages& out, std::string& error) {
  out.clear();
  std::ifstream in(path);
  if (!in) {
    error = path.string() + ": cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string page, rest;
    Figure f;
    if (!(fields >> page >> f.kind >> f.found >> f.right >> f.expected >> f.matched) || (fields >> rest) ||
        f.found < 0 || f.expected < 0 || f.right < 0 || f.right > f.found || f.matched < 0 ||
        f.matched > f.expected) {
      error = path.string() + " line " + std::to_string(number) + ": not PAGE KIND FOUND RIGHT EXPECTED MATCHED";
      return false;
    }
    out[page].push_back(f);
  }
  return true;
}

bool WriteBaseline(const fs::path& path, const Pages& pages, std::string& error) {
  const fs::path temporary = path.string() + "~new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "# The figures of the committed test pages (tests/data/pages/BASELINE.md); written by\n"
           "# tools/testpages/baseline. PAGE KIND FOUND RIGHT EXPECTED MATCHED\n";
    for (const auto& [page, figures] : pages) {
      Figures sorted = figures;
      std::sort(sorted.begin(), sorted.end(), [](const Figure& a, const Figure& b) { return a.kind < b.kind; });
      for (const Figure& f : sorted)
        out << page << ' ' << f.kind << ' ' << f.found << ' ' << f.right << ' ' << f.expected << ' ' << f.matched
            << '\n';
    }
    if (!out.flush()) {
      error = temporary.string() + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    error = path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

namespace {

bool EngineReady(std::string& error) {
  if (intmath_init() == nullptr) return true;
  error = "the engine's arithmetic tables could not be made";
  return false;
}

// False with the reason when the staves were not found or a step of the run failed.
bool RunFinders(const objectpipeline::RunResult& run, std::string& error) {
  if (run.staveResult == 0 && run.tag == nullptr) return true;
  error = "stave finding gave " + std::to_string(run.staveResult) +
          (run.tag ? std::string(", step ") + run.failedStep + " failed: " + run.tag : "");
  return false;
}

}  // namespace

bool MeasureObjects(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace objectpipeline;
  groundtruth::PageTruth truth;
  EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) || !LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  Found found;
  if (!RunFinders(FindStavesAndObjects(page, found), error)) return false;
  const PageScore score = ScorePage(truth, found);
  for (int k = 0; k < kKinds; ++k) {
    const Tally& t = score.kinds[k];
    out.push_back({std::string("objects.") + KindName(k), t.found, t.foundMatched, t.expected, t.expectedMatched});
  }
  return true;
}

bool MeasureSymbols(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace symbolcutter;
  if (!EngineReady(error)) return false;
  int right[kGroups] = {}, total[kGroups] = {};
  const auto sink = [&](const Sample& s) {
    const Reading r = ReadSample(s);
    if (!r.counted) return;
    ++total[r.group];
    if (r.right) ++right[r.group];
  };
  Counts counts;
  bool loaded = true;
  const bool cut = CutPage(truthPath, sink, counts, error,
                           [&] { loaded = loaded && objectpipeline::StartEngine() == nullptr; });
  vendreltidyup();
  if (!cut) return false;
  if (!loaded) {
    error = "the learned patterns could not be loaded";
    return false;
  }
  for (int g = 0; g < kGroups; ++g) {
    std::string name = GroupName(g);
    std::replace(name.begin(), name.end(), ' ', '-');
    out.push_back({"symbols." + name, total[g], right[g], total[g], right[g]});
  }
  return true;
}

bool MeasureHeads(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace objectpipeline;
  using namespace noteheadscore;
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !groundtruth::ReadMusicTruth(groundtruth::EventsFile(truthPath.parent_path()), music, error) ||
      !LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  Found found;
  if (!RunFinders(FindStavesAndObjects(page, found), error)) return false;
  const HeadScore score = ScoreHeads(truth, ExpectedHeads(truth, music), found);
  Figure all{"heads.all", score.all.found, score.all.foundMatched, 0, 0};
  for (int k = 0; k < kHeadKinds; ++k) {
    const Tally& t = score.kinds[k];
    out.push_back({std::string("heads.") + HeadKindName(k), 0, 0, t.expected, t.expectedMatched});
    all.expected += t.expected;
    all.matched += t.expectedMatched;
  }
  out.push_back(all);
  return true;
}

bool MeasureGraph(const fs::path& truthPath, GraphFigures& out, std::string& error) {
  using namespace graphpipeline;
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error) ||
      !objectpipeline::LoadTruthPage(truthPath, truth, page, error))
    return false;
  if (!EngineReady(error)) return false;
  const GraphRun g = RunGraph(page);
  if (!RunFinders(g.run, error)) return false;
  out.vertices = g.vertices;
  out.capped = g.capped;
  const Score before = ScoreObjects(truth, g.before), after = ScoreObjects(truth, g.after);
  for (int k = 0; k < kKinds; ++k) {
    const std::string kind = std::string("resolved.") + KindName(k);
    const Tally &b = before.kinds[k], &a = after.kinds[k];
    out.before.push_back({kind, b.found, b.foundMatched, b.expected, b.expectedMatched});
    out.after.push_back({kind, a.found, a.foundMatched, a.expected, a.expectedMatched});
  }
  return true;
}

bool MeasureResolved(const fs::path& truthPath, Figures& out, std::string& error) {
  GraphFigures graph;
  if (!MeasureGraph(truthPath, graph, error)) return false;
  out.insert(out.end(), graph.after.begin(), graph.after.end());
  return true;
}

bool MeasureText(const fs::path& truthPath, Figures& out, std::string& error) {
  using namespace textpipeline;
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  if (!groundtruth::ReadPageTruth(truthPath, truth, error)) return false;
  if (!objectpipeline::LoadTruthPage(truthPath, truth, page, error)) return false;
  if (!EngineReady(error)) return false;
  const TextRun run = FindText(page);
  if (!RunFinders(run.run, error)) return false;
  const TextScore score = ScoreText(truth, run);
  const std::pair<const char*, const Count*> kinds[] = {{"text.lyric-words", &score.lyricWords},
                                                        {"text.lyric-lines", &score.lyricLines},
                                                        {"text.chord-words", &score.chordWords},
                                                        {"text.other-words", &score.otherWords},
                                                        {"text.characters", &score.characters}};
  for (const auto& [name, c] : kinds) out.push_back({name, c->found, c->right, c->expected, c->matched});
  return true;
}

const std::vector<Measure>& Measures() {
  static const std::vector<Measure> measures = {
      {"objects", MeasureObjects},
      {"symbols", MeasureSymbols},
      {"heads", MeasureHeads},
      {"resolved", MeasureResolved},
      {"text", MeasureText},
      {"assembly", MeasureAssembly},
      {"read", pagereading::MeasureRead},
      {"staves", MeasureStaves},
  };
  return measures;
}

const Measure* FindMeasure(const std::string& name) {
  for (const Measure& m : Measures())
    if (name == m.name) return &m;
  return nullptr;
}

std::vector<std::string> Drops(const Figures& base, const Figures& now) {
  std::vector<std::string> drops;
  char line[256];
  for (const Figure& f : now) {
    const auto b = std::find_if(base.begin(), base.end(), [&](const Figure& x) { return x.kind == f.kind; });
    if (b == base.end()) {
      drops.push_back(f.kind + ": not in the baseline (run tools/testpages/baseline)");
      continue;
    }
    if (f.Precision() < b->Precision() - kTolerance) {
      std::snprintf(line, sizeof line, "%s: precision %d/%d (%.3f) below the baseline's %d/%d (%.3f)", f.kind.c_str(),
                    f.right, f.found, f.Precision(), b->right, b->found, b->Precision());
      drops.push_back(line);
    }
    if (f.Recall() < b->Recall() - kTolerance) {
      std::snprintf(line, sizeof line, "%s: recall %d/%d (%.3f) below the baseline's %d/%d (%.3f)", f.kind.c_str(),
                    f.matched, f.expected, f.Recall(), b->matched, b->expected, b->Recall());
      drops.push_back(line);
    }
  }
  return drops;
}

std::string Describe(const Figures& figures) {
  std::string text;
  for (const Figure& f : figures) {
    if (!text.empty()) text += ' ';
    text += f.kind + ' ' + std::to_string(f.right) + '/' + std::to_string(f.found) + ',' + std::to_string(f.matched) +
            '/' + std::to_string(f.expected);
  }
  return text;
}

}  // namespace baseline
