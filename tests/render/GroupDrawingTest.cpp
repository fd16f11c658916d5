// Slurs, ties, tuplets and beams drawn by RedrawOutput: the rows their drawing completes (the
// measuring pass giving the drawing pass's), the end of a stave's part of a system, and the
// beams on pixels.
#include "render/StaveFixture.h"

namespace {

using chanfix::Channel;
using chanfix::Note;
using stavetest::Box;
using stavetest::kH;
using stavetest::kW;
using Groups = stavetest::StavePage;
using rendertest::Page;

Note Quaver() { return Note(chanfix::kEighth, {{4}}); }
Note Crotchet() { return Note(chanfix::kQuarter, {{4}}); }

struct GroupCase {
  const char* what;
  std::function<void(Channel&)> fill;
  int x0, x1;  // the group's row (the page's first object)
};

// Chords start at x 68 and stand 18 apart; a stem-up head's row starts 1 right of the cursor.
TEST_F(Groups, WhereGroupsStartAndEnd) {
  const GroupCase cases[] = {
      // A slur over 32 (two quavers of 16) starts at the first quaver after it, covering nothing,
      // and ends at the third: x cursor + 3 at each end.
      {"slur over three quavers", [](Channel& c) { c.slur(32).note(Quaver()).note(Quaver()).note(Quaver()); }, 71,
       107},
      // Still open at the system's end, it is drawn to 16 units before the x cursor there.
      {"slur open at the system end", [](Channel& c) { c.slur(32).note(Quaver()).note(Quaver()); }, 71, 88},
      // A tie ends at the next chord of its voice: from x cursor + 11 (stem up) to its cursor.
      {"tie", [](Channel& c) { c.tie(16).note(Crotchet()).note(Crotchet()); }, 79, 86},
      // A tie still open at the system's end is drawn to 16 units before the x cursor (98 after
      // the barline).
      {"tie open at the system end", [](Channel& c) { c.tie(16).note(Crotchet()).bar(); }, 79, 82},
      // A slur that never started is dropped: its row stays empty.
      {"slur never started", [](Channel& c) { c.slur(32); }, 0, 0},
      // A triplet of quavers (3 x 16 x 8 = 384 chord units, 128 each) closes at the third,
      // from the first chord's row less 1 to the third's right.
      {"triplet", [](Channel& c) { c.tupletRaw(3, 15, 32).note(Quaver()).note(Quaver()).note(Quaver()); }, 68, 115},
      // A crotchet that overruns it closes it there.
      {"overrun triplet", [](Channel& c) { c.tupletRaw(3, 15, 32).note(Crotchet()).note(Crotchet()); }, 68, 97},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    InstallWith(c.fill);
    Page page(kW, kH, 1.0);
    std::vector<Box> rows = MeasureAndDraw(page);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(c.x0, rows[0].x0);
    EXPECT_EQ(c.x1, rows[0].x1);
    EXPECT_EQ(0, drawndata.rows[0].stave);
  }
}

// A triplet of voice 0 draws its bracket and number above the stave, in the band it records.
TEST_F(Groups, TupletBracketAboveTheStave) {
  InstallWith([](Channel& c) { c.tupletRaw(3, 15, 32).note(Quaver()).note(Quaver()).note(Quaver()); });
  Page page(kW, kH, 1.0);
  std::vector<Box> rows = MeasureAndDraw(page);
  EXPECT_EQ(44, rows[0].y0);
  EXPECT_EQ(56, rows[0].y1);
  // The bracket's line 8 units over the band's foot, at each end.
  EXPECT_TRUE(page.Inked(70, Row(48)));
  EXPECT_TRUE(page.Inked(113, Row(48)));
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(85, Row(38), 100, Row(56))), 0);
}

// A ninth group in one voice while eight are pending is dropped: its row has no stave row.
TEST_F(Groups, ANinthPendingGroupIsDropped) {
  InstallWith([](Channel& c) {
    for (int i = 0; i < 9; ++i) c.slur(32);
  });
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  ASSERT_EQ(9, drawndata.count);
  EXPECT_EQ(0, drawndata.rows[7].stave);
  EXPECT_EQ(-1, drawndata.rows[8].stave);
}

// Two quavers and a semiquaver beamed: one beam over the three stems, and a second beam only as
// a stub on the last stem, pointing left. Stems up end 15 above their heads (y 57); the beam
// line lies 6 units over them.
TEST_F(Groups, BeamsAndStubs) {
  InstallWith([](Channel& c) {
    c.note(Quaver().beamFirst()).note(Quaver().beamNext()).note(Note(chanfix::k16th, {{4}}).beamNext());
  });
  Page page(kW, kH, 1.0);
  MeasureAndDraw(page);
  // Stems at 77, 95 and 113. The main beam between each pair of stems.
  for (int x : {85, 104}) EXPECT_GT(page.InkCount(drawingtest::MakeRect(x, Row(49), x + 2, Row(53))), 0) << x;
  // The second beam, 4 units under the first: a stub left of the last stem only.
  EXPECT_GT(page.InkCount(drawingtest::MakeRect(108, Row(54), 112, Row(57))), 0);
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(80, Row(54), 92, Row(57))));
}

}  // namespace
