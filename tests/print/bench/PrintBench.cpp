// print_bench: the seconds per page, the peak memory and the PDF file's size per page of printing
// a 20-page score to a PDF file through the Print command's entry (a benchmark, not a test).
//
//   print_bench [PAGES]
//
// The score is the two-stave score of the print tests repeated over PAGES pages (20 by default),
// printed on A4 at 600 dpi into a temporary folder.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "document/ScoreMemory.h"
#include "host/app/HostApp.h"
#include "host/script/ScriptAnswers.h"
#include "pages/PageStoreProvider.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 20;
  if (pages < 1 || pages > 20) {
    std::fprintf(stderr, "usage: print_bench [PAGES]   (1 to 20 pages)\n");
    return 2;
  }
  testenv::Install();
  ProvidePageStoreHooks();
  host::EnsureApplication();
  rendertest::UseRenderer();
  chanfix::Score score(3);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  for (int page = 0; page < pages; ++page) score[0].endPage();
  score[0].endScore();
  for (int c = 1; c <= 2; c++) {
    for (int page = 0; page < pages; page++)
      score[c].staffPosition(100, c == 1 ? 200 : 330).clef(c == 1 ? chanfix::kTreble : chanfix::kBass)
          .note(crotchet).bar(0).note(crotchet).bar(0).endSystem()
          .staffPosition(100, c == 1 ? 600 : 730).note(crotchet).bar(0).note(crotchet).bar(7).endSystem().endPage();
    score[c].endScore();
  }
  testenv::InstallFixtureScore(score, 3);
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  const fs::path pdf = testenv::MakeTempFolder("bench") / "bench.pdf";
  host::script::PrintAnswer answer;
  answer.kind = host::script::PrintAnswer::kPdf;
  answer.target = pdf.string();
  answer.first = 1;
  answer.last = pages;
  answer.paper = "A4";
  host::script::QueuePrintAnswer(answer);
  const auto start = std::chrono::steady_clock::now();
  CPrintManager::OnPrint();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::error_code ec;
  const auto bytes = fs::file_size(pdf, ec);
  if (ec) {
    std::fprintf(stderr, "print_bench: no PDF was written\n");
    testenv::Remove();
    return 1;
  }
  std::printf("pages %d  seconds per page %.3f  peak memory %.1f MB  PDF %.1f KB per page\n", pages,
              seconds / pages, usage.ru_maxrss / 1024.0, double(bytes) / 1024.0 / pages);
  testenv::Remove();
  return 0;
}
