// Tab numbers take their rhythm from the stave above; the tab stave gets the rests of that stave.
#include "assembly/Tablature.h"

#include "AssemblyHarness.h"

namespace {

// An ordinary stave with a six-line tab stave below it in the same system. Tests put notes and
// rests on the upper one and numbers on the tab, run one of the two passes, then look at the
// page's own arrays, which the passes change in place.
class TablatureTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  // Both initialisers call page.addStave, so page has to be declared before them.
  int upper = page.addStave(0, 100, 200, 1900);
  int tab = page.addStave(0, 100, 400, 1900, 6, readfix::kGap, kStaveTablature);

  note& number(int x, int fret) {
    return page.head(readfix::Head(tab, x, 14, 16).value(kValueStemAccepted).origin(6).fret(fret));
  }
  void durations() {
    calcGuitarNoteDurations(page.staves.data(), page.nStaves, page.notes.data(), page.nNotes, 0);
  }
  void rests() {
    insertGuitarRests(page.staves.data(), page.nStaves, page.notes.data(), page.nNotes,
                      page.symbols.data(), &page.nSymbols, 0);
  }
  // Returns copies, matched by the stave's place in its group alone; that is enough while the page
  // has a single system.
  std::vector<symbol> restsOf(int s) const {
    std::vector<symbol> out;
    for (int i = 0; i < page.nSymbols; ++i)
      if (page.symbols[i].staveInGroup == page.staveInGroup(s)) out.push_back(page.symbols[i]);
    return out;
  }
};

TEST_F(TablatureTest, NumbersTakeTheValueOfTheNoteAbove) {
  note& above = page.head(readfix::Head(upper, 300, 16).quaver().dots(1).stemUp().beamed(false));
  above.stemRight = 1;
  number(302, 3);
  number(900, 5);  // nothing above it
  durations();
  // Notes keep the order they were added in: 0 is the note above, 1 the number two pixels off it,
  // 2 the number on its own, which falls back to a flagged, unbeamed quaver.
  const note& a = page.notes[1];
  EXPECT_EQ(int(a.value), kValueQuaver);
  EXPECT_EQ(int(a.dots), 1);
  EXPECT_EQ(int(a.beamed), 1);
  EXPECT_EQ(int(a.flagOrRightBeam), 0);
  EXPECT_EQ(int(a.stemRight), 1);
  EXPECT_EQ(int(a.stemDown), 0);
  const note& b = page.notes[2];
  EXPECT_EQ(int(b.value), kValueQuaver);
  EXPECT_EQ(int(b.flagOrRightBeam), 1);
  EXPECT_EQ(int(b.beamed), 0);
}

// The crotchet at 300 has a number under it and needs no rest. The minim at 500 has none, so it
// gets one; the rest at 1100 is not copied because a number stands at 1105.
TEST_F(TablatureTest, RestsAreCopiedAndAddedUnderUncoveredNotes) {
  page.head(readfix::Head(upper, 300, 16).crotchet().stemUp());
  page.head(readfix::Head(upper, 500, 16).minim().dots(1).stemUp());
  page.rest(upper, 700, kValueCrotchet);
  page.rest(upper, 1100, kValueCrotchet);
  number(300, 0);
  number(600, 2);  // the next number right of the minim
  number(1105, 7);  // stands where the second rest is
  rests();
  const std::vector<symbol> r = restsOf(tab);
  ASSERT_EQ(r.size(), 2u);
  // Sorted by x: the rest made for the minim, then the copy of the first rest.
  EXPECT_EQ(int(r[0].type), int(kSymRestFirst) + kValueMinim);
  EXPECT_EQ(int(r[0].value), 1);
  EXPECT_EQ(int(r[0].left), 500);
  EXPECT_EQ(int(r[0].dodgy), -5);
  EXPECT_EQ(int(r[0].top), 6);
  EXPECT_EQ(int(r[1].type), int(kSymRestFirst) + kValueCrotchet);
  EXPECT_EQ(int(r[1].left), 700);
  // The copy is placed against the tab stave's top, not that of the stave it came from.
  EXPECT_EQ(int(r[1].staveTop), page.staves[tab].top + SlightShift);
  EXPECT_EQ(int(page.notes[3].flagOrRightBeam), 1);
}

// One rest already on the tab stave stops both the copying and the rest for the uncovered
// crotchet.
TEST_F(TablatureTest, TabStaveWithItsOwnRestGetsNone) {
  page.rest(upper, 700, kValueCrotchet);
  page.head(readfix::Head(upper, 300, 16).crotchet().stemUp());
  page.rest(tab, 900, kValueCrotchet);
  rests();
  EXPECT_EQ(restsOf(tab).size(), 1u);
}

TEST_F(TablatureTest, NoRestBeyondTheSymbolLimit) {
  // Leaves room for exactly one symbol while many rests wait to be copied, so the count must stop
  // at the limit.
  for (int i = 0; i < kTabMaxSymbols - 1; ++i) page.rest(upper, 200 + i, kValueCrotchet);
  page.head(readfix::Head(upper, 300, 16).crotchet().stemUp());
  rests();
  EXPECT_EQ(page.nSymbols, kTabMaxSymbols);
}

}  // namespace
