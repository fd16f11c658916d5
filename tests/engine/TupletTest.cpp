// Tuplets in a bar: the durations a number accepts, sub-beams at each beam level, brackets
// (whole or broken by their number), two voices under one bracket, and which chords follow one
// another in time. Chords are made by hand as the chord builder leaves them (image positions);
// brackets are drawn and found by the bracket finder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findtupb.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscrptio.h"
#include "Code/Vendrel/tuplets.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int kSBreve = mshape_SBreve, kSolid = mshape_Solid;

// One chord: stem from row 60 to row 130 at column col (up) or from 60 to 130 with the heads at
// the top (down); a virtual stem for a semibreve.
struct chordspec {
  int col;
  bool up = true;
  int shape = kSolid;
  int nflags = 0;
  int beam = -1;  // beam id; -1 gives the chord a group of its own
  int nofleft = 0, nofright = 0;
  int p = 0;
};

MScriptChord makechord(const chordspec& s, int ownid) {
  MScriptChord c;
  std::memset(&c, 0, sizeof c);
  c.time = impossibleniffrat();
  c.duration = impossibleniffrat();
  c.tuplettransform = makeniffrat(1, 1);
  c.tupletID = -1;
  c.voiceID = -1;
  c.stemindex = s.shape == kSBreve ? -1 : 0;
  c.virtualstem = s.shape == kSBreve;
  c.stemup = s.up;
  c.nofnotes = 1;
  for (auto& n : c.notes) {
    n.p = 100;
    n.head = {-1, -1};
  }
  c.notes[0].p = s.p;
  c.notes[0].head = {2, 0};
  c.notes[0].shape = static_cast<decltype(c.notes[0].shape)>(s.shape);
  c.notes[0].normalside = 1;
  c.nflags = s.nflags;
  c.beam.id = s.beam >= 0 ? s.beam : ownid;
  c.beam.nofleft = s.nofleft;
  c.beam.nofright = s.nofright;
  c.stemtop = {60, s.col};
  c.stembottom = {130, s.col};
  return c;
}

// The bar's chords; each beam group's size is filled in from the ids.
std::vector<MScriptChord> makebar(const std::vector<chordspec>& specs) {
  std::vector<MScriptChord> bar;
  for (std::size_t i = 0; i < specs.size(); ++i) bar.push_back(makechord(specs[i], 100 + static_cast<int>(i)));
  for (MScriptChord& c : bar) {
    c.beam.nofnodes = 0;
    for (const MScriptChord& d : bar) c.beam.nofnodes += d.beam.id == c.beam.id;
  }
  return bar;
}

// A quaver beamed with its neighbours: (left, right) beam counts.
chordspec beamed(int col, int left, int right) { return {.col = col, .beam = 0, .nofleft = left, .nofright = right}; }

std::vector<int> tupletids(const std::vector<MScriptChord>& bar) {
  std::vector<int> ids;
  for (const MScriptChord& c : bar) ids.push_back(c.tupletID);
  return ids;
}

// A bracket: a line 3 rows thick at row from left to right, hooks 5 columns wide and 20 rows
// deep towards the notes.
void drawbracket(bitmap& b, int row, int left, int right, bool lefthook, bool righthook, bool hooksup) {
  drawstroke(b, row, left, row, right, 3);
  auto hook = [&](int c0) {
    const int r0 = hooksup ? row + 2 - 20 + 1 : row;
    b.fill(r0, c0, r0 + 20, c0 + 5);
  };
  if (lefthook) hook(left);
  if (righthook) hook(right - 4);
}

// Pages at a spacing of 20 pixels with one five-line stave at rows 200 to 280 (the chords stand
// above it in the stave's own units: only the spacing matters here).
class TupletTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    tupletIDinbar = 0;
  }
  void TearDown() override {
    fxdszsym_tidyup();
    tupletIDinbar = 0;
    ComponentTest::TearDown();
  }
  // Sets up the page with the given brackets drawn and finds them.
  void page(bitmap drawn) {
    findscal_setdominant(20 * 1024);
    drawn.fill(310, 395, 319, 399);  // a blank page is refused
    ASSERT_EQ(setuppage(drawn), nullptr);
    addflatmodel(200 * 1024, 20 * 1024, 5, 0, drawn.width, 0);
    onebpp_makecopyofimage();
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    onebpp_restorecopyofimage();
    findtupb_find();
  }
  void page() { page(bitmap(400, 320)); }
  // A tuplet number n at the box; returns its symbol index.
  static int number(int n, int left, int top, int right, int bottom) {
    return fxdszsym_storeclassification(left, top, right, bottom, 350 + n, 0, (top + bottom) / 2);
  }
  static void look(std::vector<MScriptChord>& bar) {
    lookfortupletsigns(0, 0, 400, 320, 0, bar.data(), static_cast<int>(bar.size()));
  }
};

TEST_F(TupletTest, TheDurationsOfAGroupDecideItsTransformation) {
  struct durationcase {
    const char* what;
    int chords, nflags, n;
    int top, bottom;  // the transformation; 0/0 when refused
  };
  const durationcase cases[] = {
      {"three quavers under a 3", 3, 1, 3, 2, 3},
      {"six semiquavers under a 6 (not reduced)", 6, 2, 6, 4, 6},
      {"two quavers under a 2", 2, 1, 2, 3, 2},
      {"five quavers under a 5", 5, 1, 5, 4, 5},
      {"two quavers under a 3", 2, 1, 3, 0, 0},
      {"four quavers under a 4", 4, 1, 4, 0, 0},
      {"one crotchet under a 2", 1, 0, 2, 0, 0},
  };
  page();
  for (const durationcase& t : cases) {
    SCOPED_TRACE(t.what);
    tupletIDinbar = 4;
    std::vector<chordspec> specs;
    for (int i = 0; i < t.chords; ++i) specs.push_back({.col = 40 * (i + 1), .nflags = t.nflags});
    std::vector<MScriptChord> bar = makebar(specs);
    std::vector<MScriptChord*> group;
    for (MScriptChord& c : bar) group.push_back(&c);
    const bool accepted = checktupletdurationofchords(group.data(), t.chords, t.n);
    EXPECT_EQ(accepted, t.top != 0);
    EXPECT_EQ(tupletIDinbar, accepted ? 5 : 4);
    for (const MScriptChord& c : bar) {
      EXPECT_EQ(c.tupletID, accepted ? 4 : -1);
      EXPECT_EQ(getniffrattop(c.tuplettransform), accepted ? t.top : 1);
      EXPECT_EQ(getniffratbottom(c.tuplettransform), accepted ? t.bottom : 1);
    }
  }
}

TEST_F(TupletTest, ANumberOverABeamTakesTheSubBeamOfItsLevel) {
  page();
  struct beamcase {
    const char* what;
    std::vector<chordspec> chords;
    int n;
    int box[4];
    std::vector<int> ids;
  };
  const std::vector<beamcase> cases = {
      {"three beamed quavers under a 3",
       {beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 0)},
       3,
       {135, 40, 145, 52},
       {0, 0, 0}},
      {"a quaver and three semiquavers: the 3 takes the level-2 sub-beam",
       {beamed(100, 0, 1), beamed(140, 1, 2), beamed(180, 2, 2), beamed(220, 2, 0)},
       3,
       {175, 40, 185, 52},
       {-1, 0, 0, 0}},
      {"four beamed quavers are too many for a 3",
       {beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 1), beamed(220, 1, 0)},
       3,
       {155, 40, 165, 52},
       {-1, -1, -1, -1}},
      {"a 4 never makes a tuplet",
       {beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 1), beamed(220, 1, 0)},
       4,
       {155, 40, 165, 52},
       {-1, -1, -1, -1}},
      {"a number outside the beam's ends",
       {beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 0)},
       3,
       {185, 40, 195, 52},
       {-1, -1, -1}},
      {"a number far above the beam and its heads",
       {beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 0)},
       3,
       {135, 4, 145, 16},
       {-1, -1, -1}},
      {"a number near the heads of a stem-down group",
       {{.col = 100, .up = false, .beam = 0, .nofright = 1},
        {.col = 140, .up = false, .beam = 0, .nofleft = 1, .nofright = 1},
        {.col = 180, .up = false, .beam = 0, .nofleft = 1}},
       3,
       {145, 4, 155, 16},
       {0, 0, 0}},
  };
  for (const beamcase& t : cases) {
    SCOPED_TRACE(t.what);
    fxdszsym_tidyup();
    tupletIDinbar = 0;
    number(t.n, t.box[0], t.box[1], t.box[2], t.box[3]);
    std::vector<MScriptChord> bar = makebar(t.chords);
    look(bar);
    EXPECT_EQ(tupletids(bar), t.ids);
  }
}

TEST_F(TupletTest, OnlyNumbersStrictlyInsideTheBarAndNotDeletedCount) {
  page();
  std::vector<MScriptChord> bar = makebar({beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 0)});
  number(3, 135, 40, 145, 52);
  lookfortupletsigns(0, 40, 400, 320, 0, bar.data(), 3);  // the box touches the area's top
  EXPECT_EQ(tupletids(bar), (std::vector<int>{-1, -1, -1}));
  fxdszsym_remove(0);
  look(bar);
  EXPECT_EQ(tupletids(bar), (std::vector<int>{-1, -1, -1}));
  number(3, 135, 40, 145, 52);
  look(bar);
  EXPECT_EQ(tupletids(bar), (std::vector<int>{0, 0, 0}));
}

TEST_F(TupletTest, AWholeBracketTakesTheChordsOnItsNotesSide) {
  // Hooks down at row 40 from column 80 to 199: the notes lie below its line. Three crotchets
  // under it, a fourth beyond its right end.
  bitmap b(400, 320);
  drawbracket(b, 40, 80, 199, true, true, false);
  page(b);
  ASSERT_EQ(findtupb_noftupletbrackets(), 1);
  number(3, 135, 20, 145, 36);
  std::vector<MScriptChord> bar = makebar({{.col = 100}, {.col = 140}, {.col = 180}, {.col = 240}});
  look(bar);
  EXPECT_EQ(tupletids(bar), (std::vector<int>{0, 0, 0, -1}));
  EXPECT_EQ(getniffratbottom(bar[0].tuplettransform), 3);
}

TEST_F(TupletTest, ABracketBrokenByItsNumberNeedsHalvesOfOneSide) {
  struct halvescase {
    bool rightup;
    bool found;
  };
  for (const halvescase& t : {halvescase{false, true}, halvescase{true, false}}) {
    SCOPED_TRACE(t.rightup);
    bitmap b(400, 320);
    drawbracket(b, 40, 70, 129, true, false, false);
    drawbracket(b, t.rightup ? 38 : 40, 151, 210, false, true, t.rightup);
    page(b);
    ASSERT_EQ(findtupb_noftupletbrackets(), 2);
    const int box[4] = {133, 33, 147, 47};
    std::vector<MScriptChord> bar = makebar({{.col = 100}, {.col = 140}, {.col = 180}});
    EXPECT_EQ(checktupnumforbracket(box, 3, 0, bar.data(), 3), t.found);
    EXPECT_EQ(tupletids(bar), t.found ? (std::vector<int>{0, 0, 0}) : (std::vector<int>{-1, -1, -1}));
    concmpts_tidyup();
    findtupb_tidyup();
    findstav_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(TupletTest, WithoutAMatchingBracketTheBeamsAreTried) {
  // The halves disagree about their side, so the beamed quavers carry the number.
  bitmap b(400, 320);
  drawbracket(b, 40, 70, 129, true, false, false);
  drawbracket(b, 38, 151, 210, false, true, true);
  page(b);
  number(3, 133, 33, 147, 47);
  std::vector<MScriptChord> bar = makebar({beamed(100, 0, 1), beamed(140, 1, 1), beamed(180, 1, 0)});
  look(bar);
  EXPECT_EQ(tupletids(bar), (std::vector<int>{0, 0, 0}));
}

TEST_F(TupletTest, UnderABracketWithTwoVoicesTheStemsAwayFromItAreDropped) {
  // Three up-stem crotchets, and a down-stem crotchet sounding with the second: the down stem
  // points away from a bracket over the notes.
  bitmap b(400, 320);
  drawbracket(b, 40, 80, 199, true, true, false);
  page(b);
  number(3, 135, 20, 145, 36);
  std::vector<MScriptChord> bar =
      makebar({{.col = 100}, {.col = 140}, {.col = 128, .up = false, .p = 4}, {.col = 180}});
  look(bar);
  EXPECT_EQ(tupletids(bar), (std::vector<int>{0, 0, -1, 0}));
}

TEST_F(TupletTest, ALaterNumberTakesOverChordsOfAnEarlierGroup) {
  page();
  // A 2 over the first two quavers, then a 3 over all three.
  number(2, 115, 40, 125, 52);
  number(3, 135, 40, 145, 52);
  std::vector<MScriptChord> bar = makebar({{.col = 100, .nflags = 1}, {.col = 140, .nflags = 1}, {.col = 180, .nflags = 1}});
  std::vector<MScriptChord*> firsttwo = {&bar[0], &bar[1]};
  ASSERT_TRUE(checktupletdurationofchords(firsttwo.data(), 2, 2));
  std::vector<MScriptChord*> all = {&bar[0], &bar[1], &bar[2]};
  ASSERT_TRUE(checktupletdurationofchords(all.data(), 3, 3));
  EXPECT_EQ(tupletids(bar), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(getniffrattop(bar[0].tuplettransform), 2);
}

TEST_F(TupletTest, WhichChordsFollowOneAnotherInTime) {
  page();
  struct followcase {
    const char* what;
    chordspec a, b;
    bool follows;
  };
  const followcase cases[] = {
      {"one beam group", {.col = 100, .beam = 3}, {.col = 101, .beam = 3}, true},
      {"heads within the crotchet's separation", {.col = 100}, {.col = 117}, false},
      {"apart, with notes far from each other", {.col = 100, .p = 0}, {.col = 140, .p = 5}, true},
      {"heads apart, near notes, stems far apart", {.col = 100}, {.col = 130}, true},
      {"heads apart, near notes, stems together", {.col = 100}, {.col = 106, .up = false, .p = 1}, false},
      {"semibreves whose heads are more than 1.56 spacings apart", {.col = 100, .shape = kSBreve},
       {.col = 132, .shape = kSBreve}, true},
      {"semibreves 1.5 spacings apart", {.col = 100, .shape = kSBreve}, {.col = 130, .shape = kSBreve}, false},
  };
  for (const followcase& t : cases) {
    SCOPED_TRACE(t.what);
    const MScriptChord a = makechord(t.a, 1), b = makechord(t.b, 2);
    EXPECT_EQ(chordisaheadofprevious(a, b), t.follows);
  }
}

}  // namespace
