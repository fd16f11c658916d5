// vendrelgraph: the precision and recall of each kind of object on committed test pages before
// and after the engine's ambiguity resolution.
//
//   vendrelgraph [--pages] FILE|FOLDER...
//
// Each FILE is the ground truth (".txt") of a committed test page (tests/data/pages); a FOLDER
// stands for every ground-truth file under it. The page is read by the engine up to the resolved
// hypothesis graph (line-and-head finders, graph building, erase-copy, fixed-size symbol
// recognition, symbol joints, key signatures, overlap, reject and two-voice resolution). For each
// kind (noteheads, stems, beams, flags, rests, accidentals, clefs, key signatures, time
// signatures, dots, barlines, slurs and ties, dynamics, articulations) the tool prints precision
// and recall of the objects offered before resolution and of those kept after it, summed over
// the clean and over the degraded pages (--pages: also per page), and how many pages reached the
// graph's vertex limit. For people tuning the engine; not part of the program.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "training/GraphPipeline.h"

using namespace graphpipeline;

namespace {

struct Sums {
  Score before, after;
  // Objects offered before resolution and lost by it, by what explains the loss.
  int stemsheadlost = 0, stemsheadkept = 0, accidentalsinkeysig = 0, accidentalsother = 0;
  int pages = 0;
  int capped = 0;
  int failed = 0;
};

void add(Score& into, const Score& s) {
  for (int k = 0; k < kKinds; ++k) into.kinds[k].Add(s.kinds[k]);
}

void print(const char* label, const Score& before, const Score& after) {
  for (int k = 0; k < kKinds; ++k) {
    const Tally& b = before.kinds[k];
    const Tally& a = after.kinds[k];
    std::printf("GRAPH %-9s %-16s before P %5.1f%% (%d/%d) R %5.1f%% (%d/%d)   after P %5.1f%% (%d/%d) R %5.1f%% (%d/%d)\n",
                label, KindName(k), 100 * b.Precision(), b.foundMatched, b.found, 100 * b.Recall(), b.expectedMatched,
                b.expected, 100 * a.Precision(), a.foundMatched, a.found, 100 * a.Recall(), a.expectedMatched,
                a.expected);
  }
}

bool touches(const groundtruth::Box& x, const groundtruth::Box& y, double tol) {
  return x.x0 - tol < y.x1 && y.x0 - tol < x.x1 && x.y0 - tol < y.y1 && y.y0 - tol < x.y1;
}

bool kept(const std::vector<Object>& objects, int kind, const groundtruth::Box& e, double sp) {
  for (const Object& o : objects)
    if (o.kind == kind && objectpipeline::Meets(o.box, e, RuleOf(kind, sp))) return true;
  return false;
}

// Stems the resolution lost: whether a head of theirs was kept; accidentals it lost: whether a
// kept key signature covers them.
void countlosses(const groundtruth::PageTruth& truth, const GraphRun& g, const Score& after, Sums& sums) {
  const double sp = objectpipeline::TruthSpacing(truth);
  const std::vector<groundtruth::Box> heads = Expected(truth, kHeads);
  for (const groundtruth::Box& e : after.kinds[kStems].missed) {
    if (!kept(g.before, kStems, e, sp)) continue;
    bool head = false;
    for (const groundtruth::Box& h : heads) head = head || (touches(h, e, 0.2 * sp) && kept(g.after, kHeads, h, sp));
    ++(head ? sums.stemsheadkept : sums.stemsheadlost);
  }
  for (const groundtruth::Box& e : after.kinds[kAccidentals].missed) {
    if (!kept(g.before, kAccidentals, e, sp)) continue;
    bool keysig = false;
    for (const Object& o : g.after) keysig = keysig || (o.kind == kKeySignatures && touches(o.box, e, 0));
    ++(keysig ? sums.accidentalsinkeysig : sums.accidentalsother);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool perpage = false;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0) {
      perpage = true;
      continue;
    }
    for (const auto& f : objectpipeline::TruthFiles(argv[i])) files.push_back(f);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: vendrelgraph [--pages] FILE|FOLDER...\n");
    return 2;
  }
  if (intmath_init() != nullptr) return 1;
  Sums clean, degraded;
  for (const auto& file : files) {
    groundtruth::PageTruth truth;
    std::string error;
    objectpipeline::EnginePage page;
    if (!groundtruth::ReadPageTruth(file, truth, error) || !objectpipeline::LoadTruthPage(file, truth, page, error)) {
      std::fprintf(stderr, "%s: %s\n", file.string().c_str(), error.c_str());
      return 1;
    }
    GraphRun g = RunGraph(page);
    Sums& sums = truth.variant == "clean" ? clean : degraded;
    ++sums.pages;
    if (g.capped) ++sums.capped;
    double ms = 0;
    for (const auto& t : g.run.times) ms += t.second;
    std::printf("PAGE %s vertices %d%s%s %s %.0f ms\n", file.filename().string().c_str(), g.vertices,
                g.capped ? " CAPPED" : "", g.run.tag != nullptr ? " FAILED at" : "", g.run.tag != nullptr ? g.run.failedStep : "", ms);
    if (g.run.tag != nullptr) ++sums.failed;
    Score b = ScoreObjects(truth, g.before);
    Score a = ScoreObjects(truth, g.after);
    add(sums.before, b);
    add(sums.after, a);
    countlosses(truth, g, a, sums);
    if (perpage) print("page", b, a);
    std::fflush(stdout);
  }
  std::printf("clean pages %d (capped %d, failed %d), degraded pages %d (capped %d, failed %d)\n", clean.pages,
              clean.capped, clean.failed, degraded.pages, degraded.capped, degraded.failed);
  print("clean", clean.before, clean.after);
  print("degraded", degraded.before, degraded.after);
  for (const Sums* s : {&clean, &degraded})
    std::printf("LOST %s: stems without a kept head %d, with one %d; accidentals under a kept key signature %d, "
                "others %d\n",
                s == &clean ? "clean" : "degraded", s->stemsheadlost, s->stemsheadkept, s->accidentalsinkeysig,
                s->accidentalsother);
  return 0;
}
