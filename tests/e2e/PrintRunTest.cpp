// examples/print.script end to end: a two-page score made from the piano study's ground-truth
// channels is opened by the program and printed to a PDF file through the Print command. Read
// back with poppler's tools, the file holds two A4 pages whose pictures are lossless, and at
// 150 dpi each page shows its first stave where the printed page's geometry puts it (the
// renderer's own drawing of the page, placed by that geometry, is the reference), white
// margins, and ink inside the box of every chord and rest of a measuring pass at the printer's
// zoom.
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "e2e/GroundTruthScore.h"
#include "e2e/ProgramRun.h"
#include "host/print/Printing.h"
#include "host/resources/HostResources.h"
#include "platform/Choices.h"
#include "platform/Paths.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreRenderer.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kDotsPerPixel = 600.0 / 150.0;  // printer dots per pixel of the 150-dpi pictures
constexpr double kA4Width = 1240, kA4Height = 1754;  // an A4 page at 150 dpi

// Runs a program (no shell) with its standard output into `out`; its exit status, or -1.
int RunInto(const std::vector<std::string>& arguments, const fs::path& out) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of a "Name: value" line of pdfinfo's report, without the spaces before it.
std::string Field(const std::string& report, const std::string& name) {
  const size_t at = report.find("\n" + name);
  if (at == std::string::npos) return "";
  size_t from = at + 1 + name.size();
  while (from < report.size() && report[from] == ' ') ++from;
  return report.substr(from, report.find('\n', from) - from);
}

bool Dark(QRgb p) { return qGray(p) < 160; }

// A box in pixels of the 150-dpi picture.
struct Box {
  int left, top, right, bottom;
};

// What a page should show: its first stave's top-left corner and the boxes of its chords and
// rests, in pixels of the 150-dpi picture.
struct ExpectedPage {
  QImage reference;   // the page drawn in the test at 150 dpi where the geometry puts it
  Box firstStave{};   // the band of the first stave row
  std::vector<Box> boxes;
};

// The printed page's geometry on an A4 PDF page at 600 dpi, from the host's own page format.
bool A4Geometry(PrintedPage* page, SIZE* nearMargin) {
  PMPageFormat format = nullptr;
  if (PMCreatePageFormat(&format) != noErr) return false;
  hostprint::SetPaper(format, "A4");
  PMResolution resolution{600, 600};
  PMSetResolution(format, &resolution);
  PMRect paper{}, printable{};
  PMGetAdjustedPaperRect(format, &paper);
  PMGetAdjustedPageRect(format, &printable);
  PMRelease(format);
  *nearMargin = SIZE{int32_t(printable.left - paper.left), int32_t(printable.top - paper.top)};
  const SIZE size{int32_t(printable.right - printable.left), int32_t(printable.bottom - printable.top)};
  const SIZE farMargin{int32_t(paper.right - printable.right), int32_t(paper.bottom - printable.bottom)};
  return PrintedPageGeometry(StaveSize, openScan.pageWidth, openScan.pageHeight, g_PageBorder, size, *nearMargin,
                             farMargin, page);
}

// Measures page `page` of the installed score as the printed pass lays it out (the printer's
// zoom and page width) and maps it to the 150-dpi picture.
ExpectedPage Measure(int page, const PrintedPage& geometry, SIZE nearMargin) {
  const double zoom = double(geometry.logical.cy) / geometry.device.cy;
  CurrentPage = page;
  std::fill(std::begin(barlinex), std::end(barlinex), 0);
  redobarlinex = true;
  FirstRedraw = true;
  CScoreRenderer::m_ZoomFactor = zoom;
  WinSizeX = geometry.logical.cx;
  BlankDraw = true;
  Rect all = drawingtest::MakeRect(0, 0, std::min(geometry.logical.cx, 32000), 2000);
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
  // The renderer's window origin for the printed page, in printer dots (see RedrawOutput).
  const double originX = int(geometry.origin.cx * zoom + 1) - 1;
  const double originY = -(int(1 - geometry.origin.cy * zoom) - 1);
  auto x = [&](double docX) { return (docX * zoom + originX - 1 + nearMargin.cx) / kDotsPerPixel; };
  auto y = [&](double docY) { return (docY * zoom + originY - 1 + nearMargin.cy) / kDotsPerPixel; };
  ExpectedPage expected;
  expected.firstStave = Box{0, int(y(dstavey1[0])), int(kA4Width), int(y(dstavey2[0]))};
  for (int i = 0; i < drawndata.count; ++i) {
    const DrawnRow& r = drawndata.rows[i];
    if (r.channel < 1 || r.offset < 0) continue;
    const int cls = objectClass(manuscriptArea[r.channel][r.offset]);
    if (cls != kClassNote && cls != kClassRest) continue;
    expected.boxes.push_back(Box{int(x(r.x0)) - 2, int(y(r.y0)) - 2, int(x(r.x1)) + 2, int(y(r.y1)) + 2});
  }
  // The reference: the same page drawn by the renderer at a quarter of the printer's zoom, its
  // window origin placing document points where the printed page has them.
  const double quarter = zoom / kDotsPerPixel;
  const uint8_t shade = ShadeUnhighlightedObjects;
  ShadeUnhighlightedObjects = false;
  currStave = -1;
  rendertest::Page reference(int(kA4Width), int(kA4Height), quarter);
  WinSizeX = int(geometry.logical.cx / kDotsPerPixel);
  // The window's page area covers the whole paper, so the background behind the music is the page's.
  WinSizeY = int(kA4Height);
  redobarlinex = true;
  Rect rect = drawingtest::MakeRect(0, 0, int(kA4Width) - 1, int(kA4Height) - 1);
  RedrawOutput(int(std::lround((originX - 1 + nearMargin.cx) / kDotsPerPixel)) + 1,
               1 - int(std::lround((originY - 1 + nearMargin.cy) / kDotsPerPixel)), nullptr, &rect, false, nullptr);
  ShadeUnhighlightedObjects = shade;
  expected.reference = QImage(int(kA4Width), int(kA4Height), QImage::Format_RGB32);
  for (int v = 0; v < int(kA4Height); ++v)
    for (int h = 0; h < int(kA4Width); ++h) {
      // The window's own marks are left out: the page frame along the left and top edges and the red
      // hint that a page has no scanned positions above the first stave; they are never printed.
      const uint32_t p = reference.Pixel(h, v);
      const bool hint = qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
      expected.reference.setPixel(h, v, h < 60 || v < 60 || hint ? 0xffffffffu : 0xff000000u | p);
    }
  return expected;
}

// Makes the score file of the piano study's two pages and what each printed page should show.
bool MakeScore(const fs::path& file, std::vector<ExpectedPage>* pages, std::string* error) {
  const fs::path folder = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "14-piano-etude";
  gtchannels::Piece piece;
  if (!gtchannels::ConvertPiece(folder, piece, *error)) return false;
  if (!gtscore::WriteScore(piece, folder, file, gtscore::ScoreOptions{}, error)) return false;
  rendertest::UseRenderer();
  PrintedPage geometry;
  SIZE nearMargin{0, 0};
  if (!A4Geometry(&geometry, &nearMargin)) {
    *error = "the page has no printed geometry";
    return false;
  }
  const double savedZoom = CScoreRenderer::m_ZoomFactor;
  const int32_t savedWidth = WinSizeX;
  for (int page = 1; page <= NumPages; ++page) pages->push_back(Measure(page, geometry, nearMargin));
  CScoreRenderer::m_ZoomFactor = savedZoom;
  WinSizeX = savedWidth;
  g_Document.clear();
  return true;
}

// The top-left corner of the first stave's ink in a band of a picture: its leftmost inked
// column, and the topmost inked row of the 30 columns from there (the clef: the thin printed
// stems further right are lighter at 150 dpi than the screen's).
bool InkCorner(const QImage& image, const Box& band, int* left, int* top) {
  *left = image.width();
  *top = image.height();
  const int from = std::max(0, band.top), to = std::min(image.height() - 1, band.bottom);
  for (int y = from; y <= to; ++y)
    for (int x = 0; x < *left; ++x)
      if (Dark(image.pixel(x, y))) *left = x;
  for (int y = from; y <= to && *top == image.height(); ++y)
    for (int x = *left; x < std::min(image.width(), *left + 30); ++x)
      if (Dark(image.pixel(x, y))) {
        *top = y;
        break;
      }
  return *left < image.width() && *top < image.height();
}

TEST(PrintRun, TheExampleScriptPrintsTwoA4PagesToPdf) {
  const fs::path home = testenv::MakeTempFolder("printrun");
  host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
  InitialiseProgramPaths();
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path score = home / "etude.opt";
  std::vector<ExpectedPage> expected;
  std::string error;
  ASSERT_TRUE(MakeScore(score, &expected, &error)) << error;
  ASSERT_EQ(expected.size(), 2u);
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(programrun::ExampleSteps("print.script", out), {score.string()}, 600), 0) << run.Stderr();
  const fs::path pdf = out / "score.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  // The window shows the page it showed before printing, drawn again.
  ASSERT_TRUE(fs::exists(out / "print-window.png"));
  fs::copy_file(out / "print-window.png", kept / "print-window.png", fs::copy_options::overwrite_existing);

  ASSERT_EQ(RunInto({"pdfinfo", pdf.string()}, home / "pdfinfo.txt"), 0);
  const std::string info = ReadText(home / "pdfinfo.txt");
  EXPECT_EQ(Field(info, "Pages:"), "2") << info;
  EXPECT_EQ(Field(info, "Page size:"), "595 x 842 pts (A4)") << info;
  // Every picture is Flate-coded ("image") or fax-coded ("ccitt"), never JPEG.
  ASSERT_EQ(RunInto({"pdfimages", "-list", pdf.string()}, home / "images.txt"), 0);
  const std::string images = ReadText(home / "images.txt");
  EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;
  EXPECT_EQ(images.find("jpx"), std::string::npos) << images;

  ASSERT_EQ(RunInto({"pdftoppm", "-r", "150", "-png", pdf.string(), (out / "page").string()}, home / "ppm.txt"), 0);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const fs::path picture = out / ("page-" + std::to_string(page) + ".png");
    ASSERT_TRUE(fs::exists(picture));
    fs::copy_file(picture, kept / ("print-page-" + std::to_string(page) + ".png"), fs::copy_options::overwrite_existing);
    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    // A4 at 150 dpi.
    EXPECT_NEAR(image.width(), 1240, 2);
    EXPECT_NEAR(image.height(), 1754, 2);
    const ExpectedPage& e = expected[size_t(page - 1)];
    e.reference.save(QString::fromStdString((kept / ("print-reference-" + std::to_string(page) + ".png")).string()));
    // The first stave's top-left corner where the reference has it.
    int left = 0, top = 0, expectLeft = 0, expectTop = 0;
    ASSERT_TRUE(InkCorner(e.reference, e.firstStave, &expectLeft, &expectTop));
    ASSERT_TRUE(InkCorner(image, e.firstStave, &left, &top));
    EXPECT_NEAR(left, expectLeft, 2);
    EXPECT_NEAR(top, expectTop, 2);
    // The paper's edge outside the printable area stays white (10 pt: 20 pixels).
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((x < 18 || y < 18 || x >= image.width() - 18 || y >= image.height() - 18) && Dark(image.pixel(x, y))) ++ink;
    EXPECT_EQ(ink, 0);
    ASSERT_GT(e.boxes.size(), 20u);
    int empty = 0;
    for (const Box& b : e.boxes) {
      bool inked = false;
      for (int y = std::max(0, b.top); y <= std::min(image.height() - 1, b.bottom) && !inked; ++y)
        for (int x = std::max(0, b.left); x <= std::min(image.width() - 1, b.right) && !inked; ++x)
          inked = Dark(image.pixel(x, y));
      if (!inked) {
        ++empty;
        ADD_FAILURE() << "no ink in " << b.left << "," << b.top << " " << b.right << "," << b.bottom;
      }
    }
    EXPECT_EQ(empty, 0);
  }
}

}  // namespace
