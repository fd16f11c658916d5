// pdfbench [DOCUMENT.pdf]...: what hostile PDF pages cost the PDF import's renderer. Each page of
// each document (default: the PDF fixtures under tests/data/pdf) is rendered as the import renders
// it -- at the import's resolution, within the largest page the program reads -- and the tool
// prints the seconds and how the rendering ended. A page of 200,000 strokes made here is rendered
// twice: whole, and with a stop asked half a second in, where the tool prints how long the
// renderer took to stop after being asked. Not a test: timings depend on the machine.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/pdf/PdfDocument.h"
#include "pages/PdfImport.h"
#include "platform/PageImage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const char* OutcomeName(hostpdf::RenderResult::Outcome outcome) {
  switch (outcome) {
    case hostpdf::RenderResult::kRendered: return "rendered";
    case hostpdf::RenderResult::kStopped: return "stopped";
    case hostpdf::RenderResult::kPageTooLarge: return "page refused";
    case hostpdf::RenderResult::kPictureTooLarge: return "picture refused";
  }
  return "?";
}

// A one-page Letter document of `strokes` short strokes, written as the fixture builder writes.
void WriteStrokes(const fs::path& path, int strokes) {
  std::string content;
  char line[96];
  for (int i = 0; i < strokes; ++i) {
    std::snprintf(line, sizeof line, "%d %d m %d %d l S\n", 36 + i % 540, 36 + (i / 540) % 720, 40 + (i * 7) % 540,
                  40 + (i * 13) % 720);
    content += line;
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>",
  };
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
}

// Renders every page of the document; the stop is asked from `stopAfter` seconds on (never when
// negative). Prints one line a page.
void Bench(const fs::path& document, const fs::path& out, double stopAfter = -1) {
  try {
    hostpdf::PdfDocument pdf(document.string());
    if (pdf.isEncrypted()) {
      std::printf("%-34s  locked\n", document.filename().c_str());
      return;
    }
    const int pages = std::min(pdf.pageCount(), 3);
    if (pages == 0) std::printf("%-34s  no pages\n", document.filename().c_str());
    for (int page = 1; page <= pages; ++page) {
      hostpdf::PageSize size = pdf.pageSize(page);
      const double dpi = PDFRenderResolution(size.width, size.height, pdf.userUnit(page));
      const auto start = Clock::now();
      Clock::time_point asked{};
      bool stopAsked = false;
      hostpdf::RenderResult drawn = pdf.renderGreyTiff(page, dpi, out.string(), kLargestPageSide, [&] {
        if (stopAfter < 0 || Since(start) < stopAfter) return false;
        if (!stopAsked) asked = Clock::now();
        stopAsked = true;
        return true;
      });
      const double seconds = Since(start);
      std::printf("%-34s %4d %9.3f s  %s", document.filename().c_str(), page, seconds, OutcomeName(drawn.outcome));
      if (drawn.outcome == hostpdf::RenderResult::kPictureTooLarge || drawn.outcome == hostpdf::RenderResult::kPageTooLarge)
        std::printf(" (%lld x %lld)", drawn.width, drawn.height);
      if (stopAsked) std::printf(", %.3f s after the stop was asked", Since(asked));
      std::printf("\n");
    }
  } catch (const hostpdf::PdfError& error) {
    std::printf("%-34s  %s\n", document.filename().c_str(), error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> documents;
  for (int i = 1; i < argc; ++i) documents.push_back(argv[i]);
  if (documents.empty()) {
    for (const auto& f : fs::directory_iterator(fs::path(KANTELO_SOURCE_DIR) / "tests" / "data" / "pdf"))
      if (f.path().extension() == ".pdf") documents.push_back(f.path());
    std::sort(documents.begin(), documents.end());
  }
  const fs::path scratch = fs::temp_directory_path() / ("pdfbench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path out = scratch / "page.tif";
  std::printf("%-34s %4s %11s  %s\n", "document", "page", "time", "ending");
  for (const fs::path& document : documents) Bench(document, out);
  const fs::path strokes = scratch / "strokes-200000.pdf";
  WriteStrokes(strokes, 200000);
  Bench(strokes, out);
  Bench(strokes, out, 0.5);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
