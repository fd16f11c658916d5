// Texts drawn by RedrawOutput: rows of attached texts, coda and segno signs, endings,
// fingerings and hairpins, texts bounded by their objects, page texts' scanned boxes, and guitar
// chord grids ruled thinner in print.
#include <vector>

#include "document/StaveChannel.h"
#include "records/PageStoreState.h"
#include "render/StaveFixture.h"
#include "render/TextDrawer.h"

namespace {

using chanfix::Channel;
using chanfix::Note;
using stavetest::Box;
using stavetest::kH;
using stavetest::kW;
using Texts = stavetest::StavePage;
using rendertest::Page;

Note Crotchet() { return Note(chanfix::kQuarter, {{4}}); }

// Offsets are in steps of 5 document units at this stave size; the middle line is at 72.
TEST_F(Texts, RowsOfTextsAtTheLastNote) {
  struct TextCase {
    const char* what;
    std::function<void(Channel&)> fill;
    int index;
    int x0, x1, y0, y1;  // -1: not checked
  } cases[] = {
      // A lyric 3 steps below the middle line: its row 13 over to 3 under its baseline.
      {"lyric", [](Channel& c) { c.note(Crotchet()).noteText(chanfix::kLyric, 0, -3, u"la"); }, 1, 66, -1, 74, 90},
      // A segno with a text shows the text alone, its row about the text's baseline.
      {"segno text", [](Channel& c) { c.note(Crotchet()).noteText(chanfix::kSegnoText, 2, 4, u"D.S."); }, 1, 78, -1,
       39, 55},
      // An empty segno is the sign, 20 wide, 18 high.
      {"segno sign", [](Channel& c) { c.note(Crotchet()).noteText(chanfix::kSegnoText, 2, 4, u""); }, 1, 78, 98, 52,
       70},
      // A coda without "To" draws the sign, 25 wide, then the text after it.
      {"coda sign", [](Channel& c) { c.note(Crotchet()).noteText(chanfix::kCodaText, 0, 4, u""); }, 1, 68, 93, 52,
       70},
      // An ending with a short text is still 40 wide, from the barline before it (at 86; the
      // last barline x 87).
      {"ending", [](Channel& c) { c.note(Crotchet()).bar().noteText(chanfix::kEndingNumber, 0, 6, u"1", 2); }, 2, 87,
       127, 42, 52},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWith(c.fill);
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    ASSERT_GT(int(rows.size()), c.index);
    const Box& r = rows[size_t(c.index)];
    EXPECT_EQ(c.x0, r.x0);
    if (c.x1 >= 0) {
      EXPECT_EQ(c.x1, r.x1);
    }
    EXPECT_EQ(c.y0, r.y0);
    EXPECT_EQ(c.y1, r.y1);
  }
}

// "To Coda" ends just left of the sign; any other text follows it.
TEST_F(Texts, CodaTextBeforeOrAfterTheSign) {
  InstallWith([](Channel& c) { c.note(Crotchet()).noteText(chanfix::kCodaText, 0, 4, u"To Coda"); });
  Page before(kW, kH, 1.0);
  std::vector<Box> to = MeasureAndDraw(before);
  EXPECT_LT(to[1].x0, 68 - 20);
  EXPECT_EQ(93, to[1].x1);
  InstallWith([](Channel& c) { c.note(Crotchet()).noteText(chanfix::kCodaText, 0, 4, u"Coda"); });
  Page after(kW, kH, 1.0);
  std::vector<Box> other = MeasureAndDraw(after);
  EXPECT_EQ(68, other[1].x0);
  EXPECT_GT(other[1].x1, 93 + 10);
}

// The ending's line runs at its height from barline to barline for its bars.
TEST_F(Texts, EndingLineAtTheNextBarlines) {
  InstallWith([](Channel& c) {
    c.bar().noteText(chanfix::kEndingNumber, 0, 6, u"1", 1).note(Crotchet()).bar().note(Crotchet()).bar();
  });
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  // Barlines at 68, 98 and 128; the ending at 30 units over the middle (y 42) spans one bar.
  EXPECT_TRUE(page.Inked(90, Row(42)));
  EXPECT_FALSE(page.Inked(115, Row(42)));
}

// A fingering waits for the next chord and is written above it; its row joins the chord's.
TEST_F(Texts, FingeringOverTheNextChord) {
  InstallWith([](Channel& c) { c.fingering({1, 3}).note(Note(chanfix::kQuarter, {{4}, {8}})); });
  Page page(kW, kH, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(0, drawndata.rows[0].stave);  // completed for the chord's stave row
  EXPECT_EQ(rows[1].x0, rows[0].x0);
  EXPECT_EQ(rows[1].x1, rows[0].x1);
  // Two digits from the stave's top down, 10 apart.
  EXPECT_EQ(60, rows[0].y0);
  EXPECT_EQ(80, rows[0].y1);
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(rows[0].x0, Row(60), rows[0].x1 + 8, Row(80))), 0);
}

// A hairpin is drawn at the next chord: its row spans its length from the chord's cursor and
// its opening about the open end.
TEST_F(Texts, HairpinAtTheNextChord) {
  InstallWith([](Channel& c) { c.hairpin(true, 0, 30, 40, 30, 20).note(Crotchet()); });
  Page page(kW, kH, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(68, rows[0].x0);
  EXPECT_GT(rows[0].x1, rows[0].x0 + 10);
  // Closed at the chord's cursor, open by the half opening each side at the far end.
  int middle = (rows[0].y0 + rows[0].y1) / 2;
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(66, Row(middle) - 2, 72, Row(middle) + 3)), 0);
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(102, Row(rows[0].y0) - 2, 110, Row(rows[0].y0) + 3)), 0);
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(102, Row(rows[0].y1) - 2, 110, Row(rows[0].y1) + 3)), 0);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(102, Row(middle) - 2, 110, Row(middle) + 3)));
}

// Texts are read within their object: no terminator needed, an odd last byte of a UTF-16 text
// dropped, a 0 ends the text early.
TEST(ObjectTexts, ReadWithinTheObject) {
  struct ReadCase {
    int version;
    std::vector<uint8_t> object;
    std::u16string text;
  } cases[] = {
      {5, {0x07, 4, 0, 0, 0, 'a', 0, 'b', 0}, u"ab"},
      {5, {0x07, 5, 0, 0, 0, 'a', 0, 'b', 0, 'c'}, u"ab"},
      {5, {0x07, 6, 0, 0, 0, 'a', 0, 0, 0, 'c', 0}, u"a"},
      {2, {0x07, 4, 0, 0, 'x', 'y'}, u"xy"},
      {2, {0x07, 2, 0, 0}, u""},
  };
  uint8_t saved = CurrentScoreVersion;
  for (const ReadCase& c : cases) {
    CurrentScoreVersion = uint8_t(c.version);
    char16_t out[16];
    int n = ReadObjectText(c.object.data(), int(c.object.size()), c.version < 3 ? 4 : 5, out, 16);
    EXPECT_EQ(c.text, std::u16string(out, size_t(n)));
  }
  CurrentScoreVersion = saved;
}

// A damaged text object shorter than its own fields is only counted; the objects after it keep
// their rows.
TEST_F(Texts, AnObjectShorterThanItsFieldsIsCounted) {
  InstallWith([](Channel& c) { c.note(Crotchet()).misc(chanfix::kLyric, {}, {}).rest(chanfix::kQuarter); });
  Page page(kW, kH, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(86, rows[2].x0);
}

}  // namespace

namespace {

// A page text's scanned box is resized to the text's drawn width at the strip's scale: to the
// right when there is room, else to the left, the text's stored x then following the box's left
// edge (clamped to its 16-bit field); nothing at a strip zoom of 0.
TEST_F(Texts, PageTextBoxesFollowTheDrawnWidth) {
  struct BoxCase {
    const char* what;
    double zoom, scale;      // outimageZoom, impixtomm0_2
    int16_t x0, x1;          // the scanned box
    bool leftMoved, rightMoved;
    int storedX;             // the x field afterwards (-1: as written)
  } cases[] = {
      {"room on the right", 100, 1, 10, 400, false, true, -1},
      {"room on the left", 100, 1, 1500, 1990, true, false, -2},
      {"x clamped", 100, 100, 1500, 1990, true, false, 65535},
      {"strip zoom 0", 0, 1, 10, 400, false, false, -1},
  };
  double savedZoom = outimageZoom, savedScale = impixtomm0_2;
  for (const BoxCase& k : cases) {
    SCOPED_TRACE(k.what);
    chanfix::Score score(2);
    score[0].pageText(chanfix::kTitle, 30, 20, u"Sonata").endPage().endScore();
    score[1].endSystem().endPage().endScore();
    g_Document.clear();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = 2;
    CurrentPage = 1;
    outimageZoom = k.zoom;
    impixtomm0_2 = k.scale;
    openScan.pageWidth = 2000;
    openScan.nObjectRects = 1;
    pagenstaves = 1;
    openScan.objectRects[0][0] = k.x0;
    openScan.objectRects[0][1] = k.x1;
    openScan.objectRects[0][2] = 10;
    openScan.objectRects[0][3] = 30;
    Page page(kW, kH, 1.0);
    WinSizeX = kW;
    WinSizeY = kH + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, kW - 1, kH - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    EXPECT_EQ(k.leftMoved, openScan.objectRects[0][0] != k.x0);
    EXPECT_EQ(k.rightMoved, openScan.objectRects[0][1] != k.x1);
    int stored = manuscriptArea[0][3] | (manuscriptArea[0][4] << 8);
    if (k.storedX == -1) {
      EXPECT_EQ(30, stored);
    } else if (k.storedX == -2) {
      EXPECT_EQ(openScan.objectRects[0][0], stored);
    } else {
      EXPECT_EQ(k.storedX, stored);
    }
  }
  outimageZoom = savedZoom;
  impixtomm0_2 = savedScale;
  openScan.nObjectRects = 0;
  pagenstaves = 0;
}

}  // namespace

namespace {

// The lengths of the inked runs along a row (or a column) of the page, first to last.
std::vector<int> InkRuns(const Page& page, int from, int to, int at, bool alongRow) {
  std::vector<int> runs;
  int run = 0;
  for (int i = from; i <= to; ++i) {
    if (i < to && (alongRow ? page.Inked(i, at) : page.Inked(at, i))) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

// A guitar chord's grid is ruled 0.7 units thick in print and 1 unit on the screen: at zoom 5 its
// lines are 5 pixels thick on the screen and floor(0.7 x 5) - 1 = 2 in print, where a filled
// rectangle takes its printed width less one pixel (a 1-unit rule would print 4).
TEST_F(Texts, GuitarGridLinesAreThinnerInPrint) {
  chanfix::GuitarChordData chord;
  chord.symbol = false;  // the grid alone, every string marked not played
  InstallWith([&](Channel& c) { c.note(Crotchet()).guitarChord(0, 6, chord); });
  // The bar holds one crotchet: the rhythm checker's marks above it stay off.
  const uint8_t beatCount = DrawBeatCount;
  DrawBeatCount = false;
  constexpr int kZoom = 5;
  Page screen(kW * kZoom, kH * kZoom, kZoom);
  WinSizeX = kW * kZoom;
  WinSizeY = kH * kZoom + 4;  // the page's bottom edge and margin lie below the picture
  Rect all = drawingtest::MakeRect(0, 0, kW * kZoom - 1, kH * kZoom - 1);
  RedrawOutput(1, 1, nullptr, &all, false, nullptr);
  Page printed(kW * kZoom, kH * kZoom, kZoom);
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
  RedrawOutput(0, 0, port, &rect, true, nullptr);
  struct Case {
    const Page* page;
    int thickness;
  } cases[] = {{&screen, 5}, {&printed, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    // The grid and its not-played marks, above the crotchet's stem (which starts at y 250),
    // inside the screen page's frame and below the hint of a page without scanned positions.
    Rect grid = c.page->InkBox(drawingtest::MakeRect(10, 40, kW * kZoom - 10, 240));
    ASSERT_GT(grid.right - grid.left, 100);
    // Six strings: the vertical rules, crossed between two frets.
    std::vector<int> strings = InkRuns(*c.page, grid.left, grid.right, grid.top + 40, true);
    EXPECT_EQ(std::vector<int>(6, c.thickness), strings);
    // Six frets down a column between the first two strings; the top one may touch the marks.
    std::vector<int> frets = InkRuns(*c.page, grid.top, grid.bottom, grid.left + 20, false);
    ASSERT_GE(frets.size(), 5u);
    EXPECT_EQ(std::vector<int>(5, c.thickness), std::vector<int>(frets.end() - 5, frets.end()));
  }
  CScoreRenderer::SetIsPrinting(false);
  DrawBeatCount = beatCount;
}

}  // namespace
