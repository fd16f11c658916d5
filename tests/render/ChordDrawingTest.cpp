// Notes and chords drawn by RedrawOutput on one stave without stave-start objects (stave top at
// y 60, the first chord's cursor at x 68, 6 units a gap): the drawn row of each chord exactly,
// the measuring pass giving the drawing pass's rows, and stems, ledger lines, displaced heads
// and marks on pixels.
#include "render/StaveFixture.h"

namespace {

using chanfix::Head;
using chanfix::Note;
using rendertest::Page;

using Chords = stavetest::StavePage;
using stavetest::Box;
using stavetest::kW;
using stavetest::kH;

// Positions: step 4 is the middle line of a 5-line stave (y 72), each step half a gap.
struct ChordCase {
  const char* what;
  Note note;
  Box row;
  std::vector<std::pair<int, int>> inked, blank;  // document points (x, y downward)
};

TEST_F(Chords, RowsStemsLedgerLinesAndHeads) {
  const ChordCase cases[] = {
      // Stem up at the head's right (x 77), 3.5 gaps long.
      {"crotchet, stem up", Note(chanfix::kQuarter, {{4}}), {69, 79, 48, 75}, {{77, 55}, {77, 70}}, {{77, 48}}},
      // Stem down at the head's left (x 69), ending 3.5 gaps below the head.
      {"crotchet, stem down", Note(chanfix::kQuarter, {{4}}).down(), {68, 78, 69, 90}, {{69, 80}, {69, 92}}, {{69, 96}}},
      // Three ledger lines above, stem down: the stem reaches the middle line.
      {"ledgers above, stem down", Note(chanfix::kQuarter, {{14}}).down(), {68, 78, 39, 69},
       {{79, 54}, {79, 48}, {69, 71}}, {{79, 51}, {69, 75}}},
      // Two positions below the bottom line: one ledger line; four: two. Stems far from the
      // middle reach it.
      {"one ledger below", Note(chanfix::kQuarter, {{-2}}), {69, 79, 66, 93}, {{79, 90}}, {{79, 96}}},
      {"one ledger below, three positions", Note(chanfix::kQuarter, {{-3}}), {69, 79, 69, 96}, {{79, 90}}, {{79, 96}}},
      {"two ledgers below", Note(chanfix::kQuarter, {{-4}}), {69, 79, 69, 99}, {{79, 90}, {79, 96}}, {}},
      // A second with the stem up: the upper head right of the stem.
      {"second, stem up", Note(chanfix::kQuarter, {{4}, {5}}), {69, 87, 45, 75}, {{82, 69}}, {}},
      // A second with the stem down: the chord moves one head right, the lower head left of it.
      {"second, stem down", Note(chanfix::kQuarter, {{4}, {5}}).down(), {68, 86, 66, 90}, {{72, 72}}, {}},
      // A dotted minim: the row widens by one dot.
      {"dotted minim", Note(chanfix::kHalf, {{4}}).dot(), {69, 84, 48, 75}, {}, {}},
      // Staccato on a single voice with the stem up lies below, in the bottom space.
      {"staccato below", Note(chanfix::kQuarter, {{4}}).withMark(chanfix::kStaccato), {69, 79, 48, 83}, {{73, 81}}, {}},
      // On voice 2 it lies above, in the top space.
      {"staccato above", Note(chanfix::kQuarter, {{4}}).withMark(chanfix::kStaccato).inVoice(2), {69, 79, 48, 75},
       {{73, 63}}, {{73, 81}}},
  };
  for (const ChordCase& c : cases) {
    SCOPED_TRACE(c.what);
    Install({c.note});
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    // The clef-less stave: the chord is the first object of the page.
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(c.row, rows[0]);
    for (auto [x, y] : c.inked) EXPECT_TRUE(page.Inked(x, Row(y))) << x << "," << y;
    for (auto [x, y] : c.blank) EXPECT_FALSE(page.Inked(x, Row(y))) << x << "," << y;
  }
}

TEST_F(Chords, AFourLineStaveHasNoLedgerLines) {
  Install({Note(chanfix::kQuarter, {{-4}})}, 4);
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  // The bottom line of 4 lines lies at 78; a note four positions below it at 90.
  EXPECT_FALSE(page.Inked(79, Row(84)));
  EXPECT_FALSE(page.Inked(79, Row(90)));
}

TEST_F(Chords, ChordsAdvanceTheCursorThreeGaps) {
  Install({Note(chanfix::kQuarter, {{4}}), Note(chanfix::kQuarter, {{4}}).dot(), Note(chanfix::kQuarter, {{4}})});
  Page page(kW, kH, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  ASSERT_EQ(3u, rows.size());
  // 18 after a plain chord, 18 + 4 after a dotted one.
  EXPECT_EQ(69 + 18, rows[1].x0);
  EXPECT_EQ(69 + 18 + 22, rows[2].x0);
}

// A chord drawn on the stave above or below stays on its own stave where that stave row cannot
// be used: no row above the first, no row below the last.
TEST_F(Chords, AShiftToAMissingRowDrawsOnTheChordsOwnStave) {
  struct ShiftCase {
    int stave, shift;
  } cases[] = {{1, 1}, {2, 2}};
  for (const ShiftCase& s : cases) {
    SCOPED_TRACE(s.shift);
    Install({Note(chanfix::kQuarter, {{4}}).cross(s.shift)}, 5, 2);
    Page page(kW, kH + 100, 1.0);
    std::vector<Box> shifted = MeasureAndDraw(page);
    Install({Note(chanfix::kQuarter, {{4}})}, 5, 2);
    Page plain(kW, kH + 100, 1.0);
    std::vector<Box> own = MeasureAndDraw(plain);
    ASSERT_EQ(2u, shifted.size());
    EXPECT_EQ(own[size_t(s.stave - 1)], shifted[size_t(s.stave - 1)]);
  }
}

// The second stave's chord drawn on the stave above lands on the first stave's lines.
TEST_F(Chords, AShiftUpDrawsOnTheRowAbove) {
  Install({Note(chanfix::kQuarter, {{4}}).cross(1)}, 5, 2);
  Page page(kW, kH + 100, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(rows[0].y0, rows[1].y0);
  EXPECT_EQ(rows[0].y1, rows[1].y1);
}

TEST_F(Chords, BeamedQuaversShareOneBeam) {
  Install({Note(chanfix::kEighth, {{4}}).beamFirst(), Note(chanfix::kEighth, {{4}}).beamNext()});
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  // Stems up at 77 and 95, ends 2.5 gaps above the heads and 6 units more: the beam joins them
  // between the stems, clear of the heads.
  Rect beam = page.InkBox(drawingtest::MakeRect(80, 30, 92, 68));
  EXPECT_LT(beam.top, 52);
  EXPECT_GT(beam.bottom, beam.top);
  EXPECT_TRUE(page.Inked(95, Row(60)));
}

TEST_F(Chords, PrintedTablatureWithoutRhythmHasNoStems) {
  bool saved = g_PrintGuitarTabRhythm;
  g_PrintGuitarTabRhythm = false;
  Install({Note(chanfix::kQuarter, {{4}})}, 6);
  TabStave[1] = true;
  Page page(kW, kH, 1.0);
  CGrafPtr port;
  GDHandle device;
  GetGWorld(&port, &device);
  Rect rect = drawingtest::MakeRect(1, 1, 1, 1);
  WinSizeX = kW;
  RedrawOutput(0, 0, port, &rect, true, nullptr);
  // The fret number stands on the lowest string (y 105); the stem would rise above it.
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(60, 95, 100, 112)), 0);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(60, 50, 100, 94)));
  TabStave[1] = false;
  g_PrintGuitarTabRhythm = saved;
}

}  // namespace
