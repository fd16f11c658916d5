// Accidentals found left of heads in a small 1-bit working copy (stave lines kept), with 8 x 8
// templates cut from accidentals the test draws.
#include <gtest/gtest.h>

#include "AssemblyHarness.h"
#include "reading/EngineView.h"
#include "assembly/NoteMarks.h"
#include "reading/SymbolTemplates.h"
#include "support/Raster1.h"

namespace {

using readfix::Head;

enum class Drawn { kNatural, kSharp, kFlat, kSharpBody, kNaturalShort };

// An accidental whose body lies in rows 190 .. 210 and columns 272 .. 292, on a stave whose
// lines lie at 150, 170 ... 230.
void DrawAccidental(raster::Raster1& img, Drawn what) {
  switch (what) {
    case Drawn::kNatural:
      img.fill(276, 168, 277, 212);
      img.fill(286, 188, 287, 232);
      img.slanted(276, 195, 287, -12, 3);
      img.slanted(276, 207, 287, -12, 3);
      break;
    case Drawn::kNaturalShort:  // its right stroke stops at the body
      img.fill(276, 168, 277, 212);
      img.fill(286, 188, 287, 212);
      img.slanted(276, 195, 287, -12, 3);
      img.slanted(276, 207, 287, -12, 3);
      break;
    case Drawn::kSharp:
      img.fill(277, 170, 278, 228);
      img.fill(285, 172, 286, 230);
      img.slanted(273, 195, 290, -12, 3);
      img.slanted(273, 205, 290, -12, 3);
      break;
    case Drawn::kSharpBody:  // the bars and a stub of each stroke: no strokes above or below
      img.fill(277, 192, 278, 210);
      img.fill(285, 190, 286, 208);
      img.slanted(273, 195, 290, -12, 3);
      img.slanted(273, 205, 290, -12, 3);
      break;
    case Drawn::kFlat:
      img.fill(275, 164, 276, 210);
      img.line(276, 199, 286, 196, 2);
      img.line(286, 196, 289, 201, 2);
      img.line(289, 201, 276, 209, 2);
      break;
  }
}

class AccidentalSearchTest : public asmtest::AssemblyTest {
 protected:
  void SetUp() override {
    AssemblyTest::SetUp();
    StopReading = false;
    ReadingThread = 1;
    g_EngineView.clear();
    s = page.addStave(0, 20, 150, 580);
    img.install();
    // One symbol per accidental type, eight records each, from template 48 on; the records
    // before them are of other symbols and never compared.
    templates.assign(size_t(72) * kRecord8x8Bytes, 0);
    const Drawn drawn[] = {Drawn::kNatural, Drawn::kSharp, Drawn::kFlat};
    for (int t = 0; t < 3; ++t) {
      raster::Raster1 cut(600, 420);
      cut.staveLines(20, 150, 580, 20);
      DrawAccidental(cut, drawn[t]);
      uint8_t grid[34];
      convertSymbol(cut.data(), 272, 190, 20, 20, cut.widthWordsMinus1(), 8, 8, 8, 8, 2, 2, grid);
      for (int v = 0; v < 8; ++v) {
        uint8_t* r = &templates[size_t(48 + 8 * t + v) * kRecord8x8Bytes];
        r[0] = uint8_t(128 + t);
        r[5] = uint8_t(0x0B);  // flag bits 1-3 become the mark's shape bonus
        std::copy(grid + 2, grid + 34, r + 8);
      }
    }
    for (int r = 0; r < 48; ++r) templates[size_t(r) * kRecord8x8Bytes] = 129;
  }
  void TearDown() override {
    S8x8Area = nullptr;
    numS8x8 = 0;
    ReadingThread = 0;
    g_EngineView.clear();
    AssemblyTest::TearDown();
  }
  void load() {
    S8x8Area = templates.data();
    numS8x8 = 72;
  }
  // A head at 300 in the space of line 15 (rows 190 .. 210) with `what` drawn left of it.
  note& Scene(Drawn what) {
    img = raster::Raster1(600, 420);
    img.staveLines(20, 150, 580, 20);
    page.nNotes = 0;
    page.noteStave.clear();
    note& n = page.head(Head(s, 300, 15));
    img.head(n.left, n.top + 2, n.right, n.bottom - 2);
    DrawAccidental(img, what);
    return n;
  }
  bool run() {
    return FindNoteAppenditures(img.data(), img.widthWordsMinus1(), page.staves.data(),
                                page.nStaves, page.notes.data(), &page.nNotes,
                                page.symbols.data(), &page.nSymbols, 0);
  }
  readfix::Page page;
  raster::Raster1 img{600, 420};
  std::vector<uint8_t> templates;
  int s = 0;
};

TEST_F(AccidentalSearchTest, StrokesTellTheAccidentalsApart) {
  load();
  struct Case { const char* what; Drawn drawn; int type; } cases[] = {
      {"natural", Drawn::kNatural, 128},
      {"sharp", Drawn::kSharp, 129},
      {"flat", Drawn::kFlat, 130},
      {"sharp without strokes above and below", Drawn::kSharpBody, 0},
      // The natural's score falls to 0; the upright stroke on the left with nothing below reads
      // as a flat.
      {"natural whose right stroke stops at the body", Drawn::kNaturalShort, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene(c.drawn);
    ASSERT_TRUE(run());
    const note& r = page.notes[0];
    if (!c.type) {
      EXPECT_EQ(int(r.nAppend), 0);
      continue;
    }
    ASSERT_EQ(int(r.nAppend), 1);
    const appenditure& a = r.appenditures[0];
    EXPECT_EQ(int(a.type), c.type);
    EXPECT_LT(int(a.dodgy), 94 - 91);  // the score exceeded 91
    EXPECT_EQ(int(a.source), 0x0A);
    EXPECT_EQ(int(a.staveInGroup), int(r.staveInGroup));
    EXPECT_EQ(int(a.link), 0);
    EXPECT_GE(int(a.left), 266);
    EXPECT_LE(int(a.left), 280);
    EXPECT_EQ(a.right - a.left, 20);
    EXPECT_EQ(a.bottom - a.top, 60);
  }
}

TEST_F(AccidentalSearchTest, NothingFoundWithoutTemplates) {
  Scene(Drawn::kSharp);
  ASSERT_TRUE(run());
  EXPECT_EQ(int(page.notes[0].nAppend), 0);
}

TEST_F(AccidentalSearchTest, EngineObjectOrFullNoteStopsTheSearch) {
  load();
  // An engine object between the head and the accidental ends the leftward scan before it.
  Scene(Drawn::kSharp);
  g_EngineView.objects.push_back({s, 0x010, 292, 150, 296, 230});
  ASSERT_TRUE(run());
  EXPECT_EQ(int(page.notes[0].nAppend), 0);
  g_EngineView.clear();
  // A note holding ten marks takes no accidental.
  Head h(s, 300, 15);
  for (int m = 0; m < kMaxAppenditures; ++m) h.mark(200 + m, -200);
  img = raster::Raster1(600, 420);
  img.staveLines(20, 150, 580, 20);
  page.nNotes = 0;
  page.noteStave.clear();
  page.head(h);
  DrawAccidental(img, Drawn::kSharp);
  ASSERT_TRUE(run());
  for (int m = 0; m < kMaxAppenditures; ++m)
    EXPECT_NE(int(page.notes[0].appenditures[m].type), 129) << m;
}

}  // namespace
