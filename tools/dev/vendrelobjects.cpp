// vendrelobjects: prints the noteheads and line objects the recognition engine finds on a page
// image.
//
//   vendrelobjects [--invert] [--page N] [--threshold T] [--counts] [--misses] FILE|FOLDER...
//
// Each FILE is a page image (TIFF or BMP), loaded with the program's page loader and handed to
// the engine as a 1-bit page as vendrelstaves does (on 8-bit pages a grey level below T, default
// 128, is ink; --invert reads white ink on black; a border of two pixels is cleared). The engine
// finds the staves, then runs its after-staves finders in the pipeline's order, and the tool
// prints what each found: noteheads (columns, row, stave, head type, cost), barlines (stave,
// columns, rows, the barline below, cost), beams, stems, slurs, hairpins, tuplet brackets and
// ledger lines, one line each (--counts: only how many of each).
//
// A FILE ending in ".txt" is the ground truth of a committed test page (tests/data/pages): its
// image is loaded and prepared as the test-page suite prepares it, and the tool also prints the
// precision and recall of each kind against it (--misses: and every expected object nothing
// found meets and every found object that meets none). Noteheads are matched against the heads
// of the ground truth, whose kinds (filled, open, whole, breve, grace, cross, stemless) come from
// the piece's events: recall per head kind, also counting only heads found with the right type,
// and the precision of the heads found (--misses: every head missed, with why as far as the page
// tells). A FOLDER stands for every ".txt" file under it (tests/data/pages: every committed
// test page). After more than one ground-truth file the tool prints each kind's precision and
// recall summed over the clean pages and over the degraded pages, the heads' figures per kind of
// page (clean by resolution, each degradation), and how many heads were missed for each cause.
// For people debugging the finders; not part of the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "training/NoteheadScore.h"
#include "training/ObjectPipeline.h"

using namespace objectpipeline;

namespace {

struct options {
  bool invert = false;
  int page = 0;
  int threshold = 128;
  bool counts = false;
  bool misses = false;
};

void printitems(const char* kind, const std::vector<Found::Item>& items, bool counts) {
  std::printf("%s: %zu\n", kind, items.size());
  if (counts) return;
  for (size_t i = 0; i < items.size(); ++i) {
    const Found::Item& it = items[i];
    std::printf("  %4zu  columns %5.0f..%5.0f  rows %5.0f..%5.0f", i, it.box.x0, it.box.x1, it.box.y0, it.box.y1);
    if (it.stave >= 0) std::printf("  stave %d", it.stave);
    if (it.below >= 0) std::printf("  below %d", it.below);
    std::printf("  cost %d\n", it.cost);
  }
}

void printfound(const Found& found, bool counts) {
  std::printf("staves: %zu\n", found.staves.size());
  std::printf("noteheads: %zu\n", found.heads.size());
  if (!counts)
    for (size_t i = 0; i < found.heads.size(); ++i) {
      const Found::Item& it = found.heads[i];
      std::printf("  %4zu  columns %5.0f..%5.0f  row %5.0f  stave %d  type %d  cost %d\n", i, it.box.x0, it.box.x1,
                  it.box.y0, it.stave, it.type, it.cost);
    }
  printitems("barlines", found.barlines, counts);
  printitems("beams", found.beams, counts);
  printitems("stems", found.stems, counts);
  printitems("slurs", found.slurs, counts);
  printitems("hairpins", found.hairpins, counts);
  printitems("tuplet brackets", found.tupletBrackets, counts);
  printitems("ledger lines", found.ledgerLines, counts);
}

// Runs the engine on the page; false when it stopped early.
bool run(const EnginePage& page, const options& opt, Found& found) {
  auto start = std::chrono::steady_clock::now();
  RunResult r = FindStavesAndObjects(page, found);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %d x %d pixels, stave finding %d, %.0f ms\n", page.width, page.height, r.staveResult, ms);
  std::printf("  steps (ms):");
  for (const auto& t : r.times) std::printf(" %s %.0f", t.first, t.second);
  std::printf("\n");
  if (r.tag != nullptr) std::printf("  step %s ended with %s\n", r.failedStep, r.tag);
  printfound(found, opt.counts);
  return r.staveResult == 0 && r.tag == nullptr;
}

// Figures summed over the clean and over the degraded pages.
struct totals {
  PageScore clean, degraded;
  int cleanpages = 0, degradedpages = 0;
  // Noteheads: by page kind, and over the clean and the degraded pages; misses by cause.
  std::map<std::string, noteheadscore::HeadScore> headsByPage;
  noteheadscore::HeadScore headsClean, headsDegraded;
  std::map<std::string, int> missCauses;
};

void printheads(const char* label, const noteheadscore::HeadScore& h) {
  using namespace noteheadscore;
  for (int k = 0; k < kHeadKinds; ++k) {
    if (h.kinds[k].expected == 0) continue;
    std::printf("HEADS %-14s %-9s recall %5.1f%% (%d/%d)  right type %5.1f%% (%d/%d)\n", label, HeadKindName(k),
                100 * h.kinds[k].Recall(), h.kinds[k].expectedMatched, h.kinds[k].expected,
                100 * h.typedKinds[k].Recall(), h.typedKinds[k].expectedMatched, h.typedKinds[k].expected);
  }
  std::printf("HEADS %-14s precision %5.1f%% (%d/%d)  right type %5.1f%% (%d/%d)\n", label, 100 * h.all.Precision(),
              h.all.foundMatched, h.all.found, 100 * h.typed.Precision(), h.typed.foundMatched, h.typed.found);
}

bool runtruth(const char* file, const options& opt, totals& sums) {
  groundtruth::PageTruth truth;
  std::string error;
  EnginePage page;
  if (!groundtruth::ReadPageTruth(file, truth, error) || !LoadTruthPage(file, truth, page, error)) {
    std::printf("  %s\n", error.c_str());
    return false;
  }
  Found found;
  bool ok = run(page, opt, found);
  PageScore score = ScorePage(truth, found);
  bool clean = truth.variant == "clean";
  groundtruth::MusicTruth music;
  if (groundtruth::ReadMusicTruth(groundtruth::EventsFile(std::filesystem::path(file).parent_path()), music, error)) {
    std::vector<noteheadscore::ExpectedHead> expected = noteheadscore::ExpectedHeads(truth, music);
    noteheadscore::HeadScore heads = noteheadscore::ScoreHeads(truth, expected, found);
    std::string kind = noteheadscore::PageKind(truth);
    printheads(kind.c_str(), heads);
    sums.headsByPage[kind].Add(heads);
    (clean ? sums.headsClean : sums.headsDegraded).Add(heads);
    for (const noteheadscore::ExpectedHead& e : heads.missed) {
      const char* cause = noteheadscore::MissCause(truth, e, found);
      ++sums.missCauses[std::string(noteheadscore::HeadKindName(e.kind)) + ": " + cause];
      if (opt.misses)
        std::printf("  missed %s head: columns %.0f..%.0f rows %.0f..%.0f position %d (%s)\n",
                    noteheadscore::HeadKindName(e.kind), e.box.x0, e.box.x1, e.box.y0, e.box.y1, e.position, cause);
    }
  } else {
    std::printf("  %s\n", error.c_str());
  }
  PrintScores(clean ? "clean" : "degraded", score);
  PageScore& sum = clean ? sums.clean : sums.degraded;
  ++(clean ? sums.cleanpages : sums.degradedpages);
  for (int k = 0; k < kKinds; ++k) sum.kinds[k].Add(score.kinds[k]);
  if (opt.misses)
    for (int k = 0; k < kKinds; ++k) {
      for (const groundtruth::Box& b : score.kinds[k].missed)
        std::printf("  missed %s: columns %.0f..%.0f rows %.0f..%.0f\n", KindName(k), b.x0, b.x1, b.y0, b.y1);
      for (const groundtruth::Box& b : score.kinds[k].wrong)
        std::printf("  wrong %s: columns %.0f..%.0f rows %.0f..%.0f\n", KindName(k), b.x0, b.x1, b.y0, b.y1);
    }
  return ok;
}

int usage() {
  std::fprintf(stderr, "usage: vendrelobjects [--invert] [--page N] [--threshold T] [--counts] [--misses] FILE|FOLDER...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--invert") == 0)
      opt.invert = true;
    else if (std::strcmp(argv[i], "--counts") == 0)
      opt.counts = true;
    else if (std::strcmp(argv[i], "--misses") == 0)
      opt.misses = true;
    else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc)
      opt.page = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--threshold") == 0 && i + 1 < argc)
      opt.threshold = std::atoi(argv[++i]);
    else if (argv[i][0] == '-')
      return usage();
    else
      for (const std::filesystem::path& f : TruthFiles(argv[i])) files.push_back(f.string());
  }
  if (files.empty()) return usage();
  intmath_init();
  int failures = 0;
  totals sums;
  for (const std::string& name : files) {
    const char* file = name.c_str();
    std::printf("%s\n", file);
    if (std::filesystem::path(file).extension() == ".txt") {
      if (!runtruth(file, opt, sums)) ++failures;
      continue;
    }
    LoadedImage image;
    std::string error;
    if (!LoadImage(file, opt.page, image, error)) {
      std::printf("  %s\n", error.c_str());
      ++failures;
      continue;
    }
    EnginePage page;
    MakeEnginePage(image, opt.invert, opt.threshold, page);
    Found found;
    if (!run(page, opt, found)) ++failures;
  }
  if (sums.cleanpages + sums.degradedpages > 1) {
    std::printf("TOTAL over %d clean and %d degraded pages\n", sums.cleanpages, sums.degradedpages);
    if (sums.cleanpages > 0) PrintScores("clean", sums.clean);
    if (sums.degradedpages > 0) PrintScores("degraded", sums.degraded);
    for (const auto& [kind, h] : sums.headsByPage) printheads(kind.c_str(), h);
    if (sums.cleanpages > 0) printheads("all-clean", sums.headsClean);
    if (sums.degradedpages > 0) printheads("all-degraded", sums.headsDegraded);
    for (const auto& [cause, n] : sums.missCauses) std::printf("HEADS missed %-32s %d\n", cause.c_str(), n);
  }
  return failures == 0 ? 0 : 1;
}
