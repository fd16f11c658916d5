// vendrelread: reads a page with the engine, as the application does, and prints the manuscript
// model it builds; or scores the reading of ground-truth pages note by note.
//
//   vendrelread IMAGE|PAGE.txt          print the model of one page
//   vendrelread --score [FILE|FOLDER...] [--losses N]
//   vendrelread --prepared [FILE|FOLDER...]
//
// IMAGE is a TIFF or BMP page, read upright and black on white (grey pages thresholded at the
// middle); PAGE.txt a ground-truth page file of tests/data/pages, whose image is prepared as the
// test suites prepare it (a turned page turned back, an inverted one read inverted).
//
// --score reads every ground-truth page given (a FOLDER stands for every page below it; none:
// every committed test page) and prints, per page and per page kind (clean, degraded, low and
// high resolution) and for all pages: systems and bars found; notes: precision, recall and F1, a
// note being right when its stave, pitch and onset within its bar are those of the ground truth;
// durations right among the right notes; rests, clefs, keys, times, tuplets, slurs and lyrics
// (right of found, right of expected). Then the causes of the notes not read right, with up to N
// examples each (default 3). The exit status is 1 when a page could not be read.
//
// --prepared reads every ground-truth page given (as --score) and prepares its model for the
// engine's own output, and gathers the pages of each piece of several pages (one resolution and
// variant) into one score and prepares that; it prints per page, per page kind, for all pages and
// for the gathered pieces: notes right with their onsets in column order and from the time
// analysis, the opening time signature, the bars marked `barok`, syllables, slurs and ties as
// the attachment left them, and (single pages) the notes of the engine's MusicXML 1.0 and 1.1
// files read back (see pagereading::MeasurePrepared).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "training/PageReading.h"

using namespace pagereading;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: vendrelread IMAGE|PAGE.txt\n       vendrelread --score [FILE|FOLDER...] [--losses N]\n"
               "       vendrelread --prepared [FILE|FOLDER...]\n");
  return 2;
}

// The kinds printed, in order.
const char* const kKinds[] = {"systems", "bars", "notes", "durations", "rests", "clefs",
                              "keys",    "times", "tuplets", "slurs", "lyrics"};

void printfigures(const std::string& label, const baseline::Figures& figures, double seconds) {
  std::printf("%s", label.c_str());
  if (seconds > 0) std::printf("  (%.1f s)", seconds);
  std::printf("\n");
  for (const char* kind : kKinds) {
    auto f = std::find_if(figures.begin(), figures.end(),
                          [&](const baseline::Figure& x) { return x.kind == std::string("read.") + kind; });
    if (f == figures.end()) continue;
    std::printf("  %-10s found %5d right %5d  expected %5d matched %5d   P %5.1f%%  R %5.1f%%", kind, f->found,
                f->right, f->expected, f->matched, 100 * f->Precision(), 100 * f->Recall());
    if (std::strcmp(kind, "notes") == 0) std::printf("  F1 %5.1f%%", 100 * F1(*f));
    std::printf("\n");
  }
}

int printpage(const std::string& file) {
  objectpipeline::EnginePage page;
  std::string error;
  if (file.size() > 4 && file.substr(file.size() - 4) == ".txt") {
    groundtruth::PageTruth truth;
    if (!groundtruth::ReadPageTruth(file, truth, error) || !objectpipeline::LoadTruthPage(file, truth, page, error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
  } else {
    objectpipeline::LoadedImage image;
    if (!objectpipeline::LoadImage(file, 0, image, error)) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
      return 1;
    }
    objectpipeline::MakeEnginePage(image, false, 128, page);
  }
  const Reading reading = ReadPage(page);
  std::printf("%s", Describe(reading).c_str());
  return reading.Read() ? 0 : 1;
}

// The ground-truth pages the arguments name (a folder: every page below it); none: every
// committed test page.
std::vector<std::filesystem::path> truthfiles(const std::vector<std::string>& args) {
  std::vector<std::filesystem::path> files;
  for (const std::string& a : args)
    for (const std::filesystem::path& f : objectpipeline::TruthFiles(a)) files.push_back(f);
  if (args.empty()) files = groundtruth::PageTruthFiles();
  return files;
}

int score(const std::vector<std::string>& args, int examples) {
  const std::vector<std::filesystem::path> files = truthfiles(args);
  if (files.empty()) return usage();
  std::map<std::string, baseline::Figures> kinds;
  std::map<std::string, double> kindseconds;
  baseline::Figures all;
  std::map<std::string, std::vector<std::string>> losses;
  int failures = 0;
  for (const std::filesystem::path& file : files) {
    groundtruth::PageTruth truth;
    groundtruth::MusicTruth music;
    objectpipeline::EnginePage page;
    std::string error;
    if (!groundtruth::ReadPageTruth(file, truth, error) ||
        !groundtruth::ReadMusicTruth(groundtruth::EventsFile(file.parent_path()), music, error) ||
        !objectpipeline::LoadTruthPage(file, truth, page, error)) {
      std::printf("%s: %s\n", file.string().c_str(), error.c_str());
      ++failures;
      continue;
    }
    const Reading reading = ReadPage(page);
    const std::string name = file.stem().string();
    if (!reading.Read()) {
      std::printf("%s: not read: %s", name.c_str(), Describe(reading).c_str());
      ++failures;
      continue;
    }
    const Score s = ScoreReading(truth, music, reading);
    const std::string kind = PageKind(truth);
    printfigures(name + " [" + kind + "]", s.figures, reading.seconds);
    AddFigures(kinds[kind], s.figures);
    kindseconds[kind] += reading.seconds;
    AddFigures(all, s.figures);
    for (const Loss& l : s.losses) losses[l.cause].push_back(name + ": " + l.where);
  }
  std::printf("\n");
  for (const auto& [kind, figures] : kinds) printfigures("all " + kind + " pages", figures, kindseconds[kind]);
  printfigures("all pages", all, 0);
  std::vector<std::pair<std::string, std::vector<std::string>>> causes(losses.begin(), losses.end());
  std::sort(causes.begin(), causes.end(), [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  std::printf("\nnotes not read right, by cause:\n");
  for (const auto& [cause, where] : causes) {
    std::printf("  %-18s %5zu\n", cause.c_str(), where.size());
    // Examples spread over the list, so that they come from different pages.
    const size_t shown = std::min(where.size(), size_t(examples));
    for (size_t e = 0; e < shown; ++e) std::printf("      %s\n", where[where.size() * e / shown].c_str());
  }
  return failures == 0 ? 0 : 1;
}

// The figures of MeasurePrepared, one line each.
void printprepared(const std::string& label, const baseline::Figures& figures) {
  std::printf("%s\n", label.c_str());
  for (const baseline::Figure& f : figures)
    std::printf("  %-18s found %5d right %5d  expected %5d matched %5d   P %5.1f%%  R %5.1f%%\n", f.kind.c_str(), f.found,
                f.right, f.expected, f.matched, 100 * f.Precision(), 100 * f.Recall());
}

int prepared(const std::vector<std::string>& args) {
  const std::vector<std::filesystem::path> files = truthfiles(args);
  if (files.empty()) return usage();
  std::map<std::string, baseline::Figures> kinds;
  std::map<std::string, std::vector<std::filesystem::path>> pieces;  // piece, resolution, variant -> pages
  // Each page's MusicXML files are written here and read back.
  const std::filesystem::path xmlfolder =
      std::filesystem::temp_directory_path() / ("vendrelread-" + std::to_string(getpid()));
  std::filesystem::create_directories(xmlfolder);
  baseline::Figures all;
  int failures = 0;
  for (const std::filesystem::path& file : files) {
    groundtruth::PageTruth truth;
    baseline::Figures f;
    std::string error;
    if (!groundtruth::ReadPageTruth(file, truth, error) || !MeasurePrepared({file}, f, error, xmlfolder)) {
      std::printf("%s: %s\n", file.stem().string().c_str(), error.c_str());
      ++failures;
      continue;
    }
    printprepared(file.stem().string() + " [" + PageKind(truth) + "]", f);
    AddFigures(kinds[PageKind(truth)], f);
    AddFigures(all, f);
    pieces[truth.piece + " " + std::to_string(truth.dpi) + " " + truth.variant].push_back(file);
  }
  std::printf("\n");
  for (const auto& [kind, figures] : kinds) printprepared("all " + kind + " pages", figures);
  printprepared("all pages", all);
  baseline::Figures gathered;
  for (auto& [piece, pages] : pieces) {
    if (pages.size() < 2) continue;
    std::sort(pages.begin(), pages.end());  // p1, p2, ...
    baseline::Figures f;
    std::string error;
    if (!MeasurePrepared(pages, f, error)) {
      std::printf("%s gathered: %s\n", piece.c_str(), error.c_str());
      ++failures;
      continue;
    }
    printprepared(piece + ", " + std::to_string(pages.size()) + " pages gathered", f);
    AddFigures(gathered, f);
  }
  if (!gathered.empty()) printprepared("all gathered pieces", gathered);
  std::error_code ec;
  std::filesystem::remove_all(xmlfolder, ec);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "--prepared") == 0) {
    for (int i = 2; i < argc; ++i)
      if (argv[i][0] == '-') return usage();
    return prepared(std::vector<std::string>(argv + 2, argv + argc));
  }
  if (std::strcmp(argv[1], "--score") != 0) return argc == 2 ? printpage(argv[1]) : usage();
  std::vector<std::string> args;
  int examples = 3;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--losses") == 0 && i + 1 < argc)
      examples = std::max(0, std::atoi(argv[++i]));
    else if (argv[i][0] == '-')
      return usage();
    else
      args.push_back(argv[i]);
  }
  return score(args, examples);
}
