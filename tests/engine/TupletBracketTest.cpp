// Tuplet-bracket finder: brackets with hooks down or up, at one or both ends, level or sloped,
// the size and thinness tests, and the cap of 200 brackets.
#include <vector>

#include "Code/Vendrel/concmpts.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findtupb.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// A bracket: a line 3 rows thick from (row, left) to (row + drop, right), and hooks 5 columns
// wide reaching depth rows from the line's top, downwards (hooks down) or upwards (hooks up).
struct bracketdrawing {
  int row, left, right;
  int drop = 0;
  int depth = 20;
  bool leftHook = true, rightHook = true, hooksUp = false;
};

void drawbracket(bitmap& b, const bracketdrawing& d) {
  drawstroke(b, d.row, d.left, d.row + d.drop, d.right, 3);
  auto hook = [&](int c0, int r) {
    int r0 = d.hooksUp ? r + 2 - d.depth + 1 : r;
    b.fill(r0, c0, r0 + d.depth, c0 + 5);
  };
  if (d.leftHook) hook(d.left, d.row);
  if (d.rightHook) hook(d.right - 4, d.row + d.drop);
}

class TupletBracketTest : public ComponentTest {
 protected:
  // With the given spacing: sets the page up, finds the components of the page (as the pipeline
  // does after erasing) and looks for brackets among them.
  int findon(const bitmap& b, int spacing = 20) {
    findscal_setdominant(spacing * 1024);
    EXPECT_EQ(setuppage(b), nullptr);
    onebpp_makecopyofimage();
    concmpts_init();
    concmpts_findall(1000, 900, 1600);
    onebpp_restorecopyofimage();
    return findtupb_find();
  }
};

TEST_F(TupletBracketTest, LevelBracketsWithHooksDownOrUp) {
  bitmap b(500, 120);
  drawbracket(b, {.row = 20, .left = 20, .right = 219});
  drawbracket(b, {.row = 80, .left = 260, .right = 459, .hooksUp = true});
  EXPECT_EQ(findon(b), 2);
  ASSERT_EQ(findtupb_noftupletbrackets(), 2);
  // Components come bottom first: the hooks-up bracket is first.
  tupletbracketrec up = findtupb_gettupletbracket(0);
  EXPECT_EQ(up.hooksup, 1);
  EXPECT_EQ(up.leftrow, 82);  // the bottom row of the line
  EXPECT_EQ(up.rightrow, 82);
  EXPECT_EQ(up.leftcol, 260);
  EXPECT_EQ(up.rightcol, 460);
  EXPECT_EQ(up.lefthook, 1);
  EXPECT_EQ(up.righthook, 1);
  tupletbracketrec down = findtupb_gettupletbracket(1);
  EXPECT_EQ(down.hooksup, 0);
  EXPECT_EQ(down.leftrow, 20);  // the top row of the line
  EXPECT_EQ(down.rightrow, 20);
  EXPECT_EQ(down.leftcol, 20);
  EXPECT_EQ(down.rightcol, 220);
  EXPECT_EQ(down.lefthook, 1);
  EXPECT_EQ(down.righthook, 1);
}

TEST_F(TupletBracketTest, SlopedBracketRowsAtBothEnds) {
  bitmap b(260, 120);
  drawbracket(b, {.row = 20, .left = 20, .right = 219, .drop = 40});
  findon(b);
  ASSERT_EQ(findtupb_noftupletbrackets(), 1);
  tupletbracketrec r = findtupb_gettupletbracket(0);
  EXPECT_EQ(r.hooksup, 0);
  // The fitted top line runs through row 20 at the left edge and row 60.2 at the right edge
  // (column 220, just past the last column).
  EXPECT_EQ(r.leftrow, 20);
  EXPECT_EQ(r.rightrow, 60);
}

TEST_F(TupletBracketTest, SlopeOfAtMostAHalfEitherWay) {
  // Brackets 100 columns wide whose line falls or rises by drop rows over its length.
  struct slopecase {
    int row, drop;
    bool found;
  };
  for (const slopecase& t : std::vector<slopecase>{{20, 40, true}, {70, -40, true}, {20, 60, false}, {90, -60, false}}) {
    SCOPED_TRACE(t.drop);
    bitmap b(160, 130);
    drawbracket(b, {.row = t.row, .left = 20, .right = 119, .drop = t.drop});
    findon(b);
    EXPECT_EQ(findtupb_noftupletbrackets(), t.found ? 1 : 0);
    concmpts_tidyup();
    findtupb_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(TupletBracketTest, AnEmptyColumnAtAnEndIsNoHook) {
  // A level line with a one-column gap near its left end and a hook up at its right end, taken as
  // one shape: the empty column has no ink above the line.
  bitmap b(260, 100);
  drawbracket(b, {.row = 60, .left = 20, .right = 219, .leftHook = false, .hooksUp = true});
  for (int r = 60; r < 63; ++r) b.set(r, 21, false);
  findscal_setdominant(20 * 1024);
  ASSERT_EQ(setuppage(b), nullptr);
  bsshape s = shapeofpage(43, 20, 20, 200);
  EXPECT_TRUE(checkfortupletbracket(&s));
  bitstrea_freeshape(&s);
  ASSERT_EQ(findtupb_noftupletbrackets(), 1);
  tupletbracketrec r = findtupb_gettupletbracket(0);
  EXPECT_EQ(r.hooksup, 1);
  EXPECT_EQ(r.lefthook, 0);
  EXPECT_EQ(r.righthook, 1);
}

TEST_F(TupletBracketTest, HooksAtOneOrBothEndsByWidth) {
  struct hookcase {
    const char* what;
    int width;
    bool left, right;
    bool found;
  };
  const std::vector<hookcase> cases = {
      {"both hooks, 2.5 spacings", 50, true, true, false},
      {"left hook only, 2.5 spacings", 50, true, false, true},
      {"right hook only, 2.5 spacings", 50, false, true, true},
      {"both hooks, 3 spacings", 60, true, true, true},
      {"no hook, 10 spacings", 200, false, false, false},
  };
  for (const hookcase& t : cases) {
    SCOPED_TRACE(t.what);
    bitmap b(300, 80);
    drawbracket(b, {.row = 20, .left = 20, .right = 20 + t.width - 1, .leftHook = t.left, .rightHook = t.right});
    findon(b);
    ASSERT_EQ(findtupb_noftupletbrackets(), t.found ? 1 : 0);
    if (t.found) {
      tupletbracketrec r = findtupb_gettupletbracket(0);
      EXPECT_EQ(r.lefthook, t.left ? 1 : 0);
      EXPECT_EQ(r.righthook, t.right ? 1 : 0);
    }
    concmpts_tidyup();
    findtupb_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(TupletBracketTest, PlainLinesAreNeverBrackets) {
  bitmap b(700, 120);
  for (int len : {25, 60, 200, 390}) drawstroke(b, 20 + len / 10, 20, 20 + len / 10, 20 + len - 1, 3);
  drawstroke(b, 100, 450, 100, 649, 2);
  EXPECT_EQ(findon(b), 5);
  EXPECT_EQ(findtupb_noftupletbrackets(), 0);
}

TEST_F(TupletBracketTest, HeightOfAtLeastSevenTenthsOfASpacing) {
  struct heightcase {
    int depth;  // the component's height
    bool found;
  };
  for (const heightcase& t : std::vector<heightcase>{{12, false}, {13, false}, {14, true}, {16, true}}) {
    SCOPED_TRACE(t.depth);
    bitmap b(300, 80);
    drawbracket(b, {.row = 20, .left = 20, .right = 219, .depth = t.depth});
    findon(b);
    EXPECT_EQ(findtupb_noftupletbrackets(), t.found ? 1 : 0);
    concmpts_tidyup();
    findtupb_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(TupletBracketTest, ANumberAcrossTheLineMayThickenOneMiddleColumnInTwenty) {
  // The middle columns are 9 .. 190 of the 200 (182 columns): up to 9 thick ones pass.
  struct digitcase {
    int width;
    bool found;
  };
  for (const digitcase& t : std::vector<digitcase>{{9, true}, {10, false}}) {
    SCOPED_TRACE(t.width);
    bitmap b(300, 80);
    drawbracket(b, {.row = 30, .left = 20, .right = 219});
    b.fill(24, 110, 39, 110 + t.width);  // 7 rows above and below the line's middle row
    findon(b);
    EXPECT_EQ(findtupb_noftupletbrackets(), t.found ? 1 : 0);
    concmpts_tidyup();
    findtupb_tidyup();
    onebpp_tidyup();
  }
}

TEST_F(TupletBracketTest, AfterTwoHundredBracketsTheRestAreNotTested) {
  // 210 small brackets at spacing 10, 14 to a row.
  bitmap b(14 * 50 + 20, 15 * 24 + 20);
  for (int i = 0; i < 210; ++i) {
    int row = 10 + (i / 14) * 24, left = 10 + (i % 14) * 50;
    drawstroke(b, row, left, row, left + 39, 2);
    b.fill(row, left, row + 12, left + 3);
    b.fill(row, left + 37, row + 12, left + 40);
  }
  EXPECT_EQ(findon(b, 10), 210);
  EXPECT_EQ(findtupb_noftupletbrackets(), findtupb_maxbrackets);
  // The records are those of the first 200 components: the bottom rows of brackets first.
  tupletbracketrec last = findtupb_gettupletbracket(199);
  geombox box = concmpts_getbbox(199);
  EXPECT_EQ(last.leftcol, box.left);
  EXPECT_EQ(last.rightcol, box.right);
  EXPECT_BREAKS_CHECK(findtupb_gettupletbracket(200));
  EXPECT_BREAKS_CHECK(findtupb_gettupletbracket(-1));
  findtupb_tidyup();
  EXPECT_EQ(findtupb_noftupletbrackets(), 0);
  EXPECT_BREAKS_CHECK(findtupb_gettupletbracket(0));
}

}  // namespace
