// A printed page's picture (the session's 600-dpi port, before it goes into the PDF) against the
// screen drawing of the same page: the printed page is the screen drawing scaled to the printer's
// zoom and shifted by the page's origin, with the printing rules: the selected chord in black,
// the hidden rest left out.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "document/EditorState.h"
#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "host/quickdraw/PortImage.h"
#include "host/script/ScriptAnswers.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "render/ScoreRenderer.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace fs = std::filesystem;

namespace {

constexpr double kScreenZoom = 1.33;
// The share of the screen drawing's ink that the printed page has ink for (within half a
// document unit), held a little below what the page measures now (0.907: the printed pens
// and barlines are thinner than the screen's).
constexpr double kOverlapShare = 0.89;

bool Dark(QRgb p) { return qRed(p) * 3 + qGreen(p) * 6 + qBlue(p) < 10 * 235; }

uint32_t Rgb(int palette) {
  const RGBColor& c = AcornColour[CScoreRenderer::GetColour(palette) & 63];
  return uint32_t((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
}

// One page: two staves of chords, rests and barlines; the treble's first bar ends in a hidden
// rest (a printed page leaves it out and keeps its place empty: the bar's barline stands with
// the bass stave's).
void BuildPage() {
  chanfix::Score score(3);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  const chanfix::Note chord(chanfix::kQuarter, {{2}, {6}});
  score[0].endPage().endScore();
  score[1].staffPosition(100, 200).clef(chanfix::kTreble).note(crotchet).note(chord).note(crotchet)
      .rest(chanfix::Rest(chanfix::kQuarter).asHidden()).bar(0)
      .note(chord).rest(chanfix::Rest(chanfix::kQuarter)).note(crotchet).note(crotchet).bar(7).endSystem().endPage()
      .endScore();
  score[2].staffPosition(100, 330).clef(chanfix::kBass).note(chord).note(crotchet).note(crotchet).note(crotchet).bar(0)
      .rest(chanfix::Rest(chanfix::kHalf)).note(chord).note(chord).bar(7).endSystem().endPage().endScore();
  testenv::InstallFixtureScore(score, 3);
  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  openScan.nObjectRects = 0;
}

// The offset of the n-th (from 0) object of class `cls` in channel c.
int32_t OffsetOf(int c, int cls, int n) {
  for (int32_t pos = 0; pos < manuscriptPtr[c];) {
    const uint8_t* o = manuscriptArea[c] + pos;
    if (objectClass(o[0]) == cls && n-- == 0) return pos;
    const int length = getnumbytes(o, CurrentScoreVersion);
    if (length <= 0) break;
    pos += length;
  }
  return -1;
}

class PrintedPage : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    rendertest::UseRenderer();
    host::script::ClearAnswers();
    ShadeUnhighlightedObjects = false;
    currStave = -1;
    ninstbutts = 0;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    editrectn = -1;
    g_Document.clear();
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::m_ZoomFactor = kScreenZoom;
    BlankDraw = false;
  }
};

TEST_F(PrintedPage, IsTheScreenDrawingScaledWithThePrintingRules) {
  BuildPage();
  const int32_t chordOffset = OffsetOf(1, kClassNote, 1);
  const int32_t hiddenOffset = OffsetOf(1, kClassRest, 0);
  ASSERT_GE(chordOffset, 0);
  ASSERT_GE(hiddenOffset, 0);
  const fs::path folder = testenv::MakeTempFolder("printed");
  host::script::PrintAnswer answer;
  answer.kind = host::script::PrintAnswer::kPdf;
  answer.target = (folder / "page.pdf").string();
  answer.paper = "A4";
  host::script::QueuePrintAnswer(answer);
  CPrintSession session(1);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.StartDoc());
  SIZE device{0, 0}, logical{0, 0}, origin{0, 0};
  ASSERT_TRUE(CPrintManager::GetPageDimensionsForPrinter(nullptr, device, logical, origin, session));
  const double zoom = double(logical.cy) / device.cy;
  // The screen drawing, laid out on the printed page's width: first a measuring pass for the
  // object number of the chord to select and the rows' boxes.
  CurrentPage = 1;
  const int width = int(logical.cx / zoom * kScreenZoom), height = 1000;
  CScoreRenderer::m_ZoomFactor = kScreenZoom;
  WinSizeX = width;
  redobarlinex = true;
  BlankDraw = true;
  Rect all = drawingtest::MakeRect(0, 0, width - 1, height - 1);
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
  const int chordRow = FindDrawnObject(1, chordOffset), hiddenRow = FindDrawnObject(1, hiddenOffset);
  ASSERT_GE(chordRow, 0);
  ASSERT_GE(hiddenRow, 0);
  const DrawnRow chordBox = drawndata.rows[chordRow], hiddenBox = drawndata.rows[hiddenRow];
  editrectn = chordRow;
  rendertest::Page screen(width, height, kScreenZoom);
  WinSizeX = width;
  WinSizeY = height + 4;  // the page's bottom edge and margin lie below the picture
  redobarlinex = true;
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
  screen.Save("print-screen-page");
  // The chord shows in the highlight colour on screen.
  const Rect chordOnScreen = drawingtest::MakeRect(int(chordBox.x0 * kScreenZoom), int(chordBox.y0 * kScreenZoom),
                                                   int(chordBox.x1 * kScreenZoom) + 1, int(chordBox.y1 * kScreenZoom) + 1);
  int litOnScreen = 0;
  for (int v = chordOnScreen.top; v < chordOnScreen.bottom; ++v)
    for (int h = chordOnScreen.left; h < chordOnScreen.right; ++h) litOnScreen += screen.Pixel(h, v) == Rgb(HCol1);
  ASSERT_GT(litOnScreen, 0);

  // The printed page, as the page loop draws it.
  WinSizeX = width;
  ASSERT_TRUE(session.StartPage());
  CPrintManager::RenderCurrentPage(session);
  GrafPtr port = session.GetDC();
  ASSERT_NE(port, nullptr);
  const QImage printed = host::PortImage(port).convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(session.EndPage());
  ASSERT_TRUE(session.EndDoc());
  printed.scaled(printed.width() / 4, printed.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .save(QString::fromStdString((rendertest::Page::OutputFolder() / "print-printed-page.png").string()));
  // Printed dots of a document point (see RedrawOutput: the origin in whole window pixels).
  const double originX = int(origin.cx * zoom + 1) - 1, originY = -(int(1 - origin.cy * zoom) - 1);
  auto px = [&](double x) { return int(x * zoom + originX - 1); };
  auto py = [&](double y) { return int(y * zoom + originY - 1); };
  auto inkNear = [&](int x, int y, int r) {
    for (int v = std::max(0, y - r); v <= std::min(printed.height() - 1, y + r); ++v)
      for (int h = std::max(0, x - r); h <= std::min(printed.width() - 1, x + r); ++h)
        if (Dark(printed.pixel(h, v))) return true;
    return false;
  };
  // Overlap: each inked screen pixel has printed ink within half a document unit of its place.
  const int reach = int(zoom / 2) + 1;
  int screenInk = 0, matched = 0;
  for (int v = 0; v < height; ++v)
    for (int h = 0; h < width; ++h) {
      if (!screen.Inked(h, v)) continue;
      // The chord and the hidden rest are compared on their own below.
      const double x = h / kScreenZoom, y = v / kScreenZoom;
      if (x >= hiddenBox.x0 - 1 && x <= hiddenBox.x1 + 1 && y >= hiddenBox.y0 - 1 && y <= hiddenBox.y1 + 1) continue;
      // The screen's own: the page's left edge and the margin above the page, and the hint of
      // a page without scanned positions along its top.
      if (h < 3 || v < 40) continue;
      ++screenInk;
      matched += inkNear(px(x), py(y), reach);
    }
  ASSERT_GT(screenInk, 1000);
  const double share = double(matched) / screenInk;
  std::printf("printed page overlap with the screen drawing: %.4f of %d screen ink pixels\n", share, screenInk);
  EXPECT_GE(share, kOverlapShare);
  // The selected chord prints black: no highlight colour anywhere, black ink in its box.
  int lit = 0, black = 0;
  const uint32_t highlight = Rgb(HCol1) | 0xff000000u;
  for (int v = 0; v < printed.height(); ++v) {
    const QRgb* row = reinterpret_cast<const QRgb*>(printed.constScanLine(v));
    for (int h = 0; h < printed.width(); ++h) lit += (row[h] | 0xff000000u) == highlight;
  }
  for (int v = py(chordBox.y0); v <= py(chordBox.y1); ++v)
    for (int h = px(chordBox.x0); h <= px(chordBox.x1); ++h) black += (printed.pixel(h, v) & 0xffffff) == 0;
  EXPECT_EQ(lit, 0);
  EXPECT_GT(black, 100);
  // The hidden rest is left out: ink in its box off the rows inked all across it (the stave
  // lines), where the screen drawing shows it.
  auto offLineInk = [](int left, int top, int right, int bottom, auto&& dark) {
    int ink = 0;
    for (int v = top; v <= bottom; ++v) {
      bool lineRow = true;
      for (int h = left; h <= right && lineRow; ++h) lineRow = dark(h, v);
      if (lineRow) continue;
      for (int h = left; h <= right; ++h) ink += dark(h, v);
    }
    return ink;
  };
  const int onScreen = offLineInk(int(hiddenBox.x0 * kScreenZoom) + 1, int(hiddenBox.y0 * kScreenZoom) + 1,
                                  int(hiddenBox.x1 * kScreenZoom) - 1, int(hiddenBox.y1 * kScreenZoom) - 1,
                                  [&](int h, int v) { return screen.Pixel(h, v) != 0xffffff; });
  const int onPaper = offLineInk(px(hiddenBox.x0) + 2, py(hiddenBox.y0) + 2, px(hiddenBox.x1) - 2,
                                 py(hiddenBox.y1) - 2, [&](int h, int v) { return Dark(printed.pixel(h, v)); });
  EXPECT_GT(onScreen, 0);
  EXPECT_EQ(onPaper, 0);
}

}  // namespace
