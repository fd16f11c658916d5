// Stave finishing: weeding, the dominant spacing, stave ends, final weeding, systems, braces and
// the labels of the vertical runs; and the application's staves turned into models.
#include <vector>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstavfin.h"
#include "Code/Vendrel/mclassif.h"
#include "Code/Vendrel/stavequery.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

class FinishTest : public StaveTest {
 protected:
  // Sets the page up and gives the page its measured line thickness and spread.
  // A speck in the bottom right corner gives even a page without staves its vertical runs.
  void page(const bitmap& drawn) {
    bitmap b = drawn;
    b.set(b.height - 2, b.width - 2);
    ASSERT_EQ(setuppage(b), nullptr);
    stafflinethickness = 2048;
    stafflinethicknessstddev = 512;
  }
  // Frees the models and the page, for the next case of a table.
  void clearpage() {
    findstav_tidyup();
    onebpp_tidyup();
    vertsegs_tidyup();
  }
  // Models of n lines at spacing s pixels, their top line's centre at row top (the drawn line
  // occupies rows top - 1 and top).
  int model(int top, int s, int n, int left, int right, int system = 0) {
    return addflatmodel(top * 1024, s * 1024, n, left, right, system);
  }
};

// ---------------------------------------------------------------------------------------------
// Dominant spacing

TEST_F(FinishTest, WithoutMultiLineStavesTheSpacingIsThePriorOf25Pixels) {
  page(bitmap(400, 100));
  EXPECT_EQ(finddominantspacing(), 25600);
  model(20, 20, 1, 0, 400);
  model(60, 20, 1, 0, 400);
  EXPECT_EQ(finddominantspacing(), 25600);
}

TEST_F(FinishTest, SeveralStavesOfOneSpacingGiveThatSpacingBlendedWithThePrior) {
  page(bitmap(400, 400));
  for (int i = 0; i < 4; ++i) model(20 + 90 * i, 20, 5, 0, 400);
  // N = 400: (400 x 20480 / 3 + 800 x 20480 / 3 + 25600) / 401
  EXPECT_EQ(finddominantspacing(), 20493);
}

TEST_F(FinishTest, OneStaveAloneStillGivesItsSpacing) {
  // A single stave's smoothed peak stays below the strong-peak level; the histogram's maximum
  // stands in for both choices.
  page(bitmap(400, 100));
  model(20, 20, 5, 0, 400);
  EXPECT_NEAR(finddominantspacing(), 20480, 100);
}

TEST_F(FinishTest, TheLargestStrongSpacingIsBlendedWithTheStrongest) {
  page(bitmap(400, 800));
  for (int i = 0; i < 3; ++i) model(20 + 70 * i, 12, 5, 0, 400);
  for (int i = 0; i < 3; ++i) model(300 + 120 * i, 24, 5, 0, 400);
  // First choice 24 (the larger strong peak), second 12 (the first of the equal strongest):
  // (600 x 24576 / 3 + 1200 x 12288 / 3 + 25600) / 601
  EXPECT_EQ(finddominantspacing(), 16399);
}

TEST_F(FinishTest, TheSpacingLimitIs70Pixels) {
  EXPECT_FALSE(findstav_toobigspacing(71680));
  EXPECT_TRUE(findstav_toobigspacing(71681));
  // Spacings of 50 pixels and more add nothing to the five-line histogram, so the dominant
  // spacing of a page of huge staves stays under the limit.
  page(bitmap(400, 800));
  for (int i = 0; i < 3; ++i) model(20 + 250 * i, 60, 5, 0, 400);
  EXPECT_FALSE(findstav_toobigspacing(finddominantspacing()));
  EXPECT_EQ(findmaximumspacing(), 60 * 1024);
}

// ---------------------------------------------------------------------------------------------
// Weeding

TEST_F(FinishTest, WeedingSortsTopToBottomAndDropsShortStaves) {
  bitmap b(700, 400);
  drawstave(b, 199, 0, 700, 5, 10, 2);
  drawstave(b, 29, 0, 700, 5, 10, 2);
  drawstave(b, 329, 0, 240, 5, 10, 2);
  page(b);
  model(200, 10, 5, 0, 700);
  model(30, 10, 5, 0, 700);
  model(330, 10, 5, 0, 240);  // 24 spacings long
  weedoutbadstavesandoverlaps();
  ASSERT_EQ(nofstavelinemodels, 2);
  EXPECT_EQ(findstav_toplineposn(0, 10), 30);
  EXPECT_EQ(findstav_toplineposn(1, 10), 200);
  EXPECT_GT(stavelinemodels[0].supportscore, 0);
  EXPECT_EQ(stavelinemodels[0].smallestlinesupport, 700);
  EXPECT_EQ(stavelinemodels[0].sumlinesupport, 3500);
}

TEST_F(FinishTest, OverlappingModelsWithDifferentLineCountsConflictEvenSideBySide) {
  bitmap b(700, 200);
  drawstave(b, 39, 0, 300, 5, 10, 2);
  page(b);
  model(40, 10, 5, 0, 300);
  model(45, 10, 4, 320, 700);  // not on the page, no support
  weedoutbadstavesandoverlaps();
  ASSERT_EQ(nofstavelinemodels, 1);
  EXPECT_EQ(findstav_noflines(0), 5);
}

TEST_F(FinishTest, StavesSideBySideWithTheSameLineCountBothStay) {
  bitmap b(700, 200);
  drawstave(b, 39, 0, 300, 5, 10, 2);
  drawstave(b, 41, 380, 700, 5, 10, 2);
  page(b);
  model(40, 10, 5, 0, 300);
  model(42, 10, 5, 380, 700);
  weedoutbadstavesandoverlaps();
  EXPECT_EQ(nofstavelinemodels, 2);
}

TEST_F(FinishTest, OfTwoOverlappingStavesTheBetterSupportedStays) {
  bitmap b(700, 200);
  drawstave(b, 44, 0, 700, 5, 10, 2);
  page(b);
  model(40, 10, 5, 0, 700);  // four rows off the drawn lines
  model(45, 10, 5, 0, 700);
  weedoutbadstavesandoverlaps();
  ASSERT_EQ(nofstavelinemodels, 1);
  EXPECT_EQ(findstav_toplineposn(0, 10), 45);
}

TEST_F(FinishTest, OfTwoEquallySupportedOverlappingStavesTheUpperInTheTableGoes) {
  bitmap b(700, 200);
  drawstave(b, 44, 0, 700, 5, 10, 2);
  page(b);
  model(45, 10, 5, 0, 700, 7);  // the same stave twice, told apart by their system numbers
  model(45, 10, 5, 0, 700, 8);
  weedoutbadstavesandoverlaps();
  ASSERT_EQ(nofstavelinemodels, 1);
  EXPECT_EQ(findstav_systemnum(0), 8);
}

// ---------------------------------------------------------------------------------------------
// Final weeding

TEST_F(FinishTest, LongWellSupportedStavesSurviveAndUnsupportedOnesGo) {
  bitmap b(700, 300);
  drawstave(b, 29, 0, 600, 5, 10, 2);     // 60 spacings, every column black
  drawstave(b, 149, 0, 300, 5, 10, 2);    // lines drawn over half the model only
  page(b);
  findscal_setdominant(10240);
  model(30, 10, 5, 0, 600);
  model(150, 10, 5, 0, 600);
  finalweedoutofbadstaves();
  ASSERT_EQ(nofstavelinemodels, 1);
  EXPECT_EQ(findstav_toplineposn(0, 10), 30);
}

TEST_F(FinishTest, ShortStavesGoByTheirLengthAndLineCount) {
  // A fully supported stave of L dominant spacings has penalty max(0, 50 - L) + max(0, 30 - L)
  // plus 40 for one line, 60 for two or three, 30 for four or six, 0 for five; above 100 it goes.
  // Spacing 8 pixels on a page whose dominant spacing is 60 pixels.
  struct lengthcase {
    int lines;
    int spacings;  // L
    bool stays;
  };
  const lengthcase cases[] = {{1, 9, false}, {1, 10, true}, {3, 19, false}, {3, 20, true},
                              {4, 4, false}, {4, 5, true},  {6, 4, false},  {5, 4, true}};
  for (const lengthcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.spacings << " spacings");
    int len = 60 * c.spacings;
    bitmap b(len + 100, 200);
    drawstave(b, 29, 0, len, c.lines, 8, 2);
    page(b);
    findscal_setdominant(60 * 1024);
    model(30, 8, c.lines, 0, len);
    finalweedoutofbadstaves();
    EXPECT_EQ(nofstavelinemodels, c.stays ? 1 : 0);
    clearpage();
  }
}

TEST_F(FinishTest, AOneLineStaveStaysOnlyWhenTheEndsOfALargerStaveAgree) {
  for (int shift : {0, 40}) {
    SCOPED_TRACE(shift);
    bitmap b(800, 300);
    drawstave(b, 29, 0, 700, 5, 10, 2);
    drawstave(b, 149, shift, 700 + shift, 1, 10, 2);
    page(b);
    findscal_setdominant(10240);
    model(30, 10, 5, 0, 700);
    model(150, 10, 1, shift, 700 + shift);
    finalweedoutofbadstaves();
    // Ends within 3 spacings (30 columns) agree; 40 columns apart they do not.
    EXPECT_EQ(nofstavelinemodels, shift == 0 ? 2 : 1);
    clearpage();
  }
}

TEST_F(FinishTest, NoMoreThan65StavesAreKeptTheTopOnes) {
  bitmap b(600, 3600);
  for (int i = 0; i < 70; ++i) drawstave(b, 9 + 50 * i, 0, 600, 5, 10, 2);
  page(b);
  findscal_setdominant(10240);
  for (int i = 0; i < 70; ++i) model(10 + 50 * i, 10, 5, 0, 600);
  finalweedoutofbadstaves();
  ASSERT_EQ(nofstavelinemodels, 65);
  EXPECT_EQ(findstav_toplineposn(64, 10), 10 + 50 * 64);
}

// ---------------------------------------------------------------------------------------------
// Stave ends

TEST_F(FinishTest, StaveEndsAreFoundWhereTheLinesEnd) {
  bitmap b(1000, 200);
  drawstave(b, 59, 100, 900, 5, 12, 2);
  b.fill(70, 300, 130, 302);  // a stem on the stave
  b.fill(40, 500, 110, 502);
  page(b);
  findscal_setdominant(12288);
  model(60, 12, 5, 60, 940);
  findstaveends();
  EXPECT_NEAR(findstav_leftposn(0), 100, 2);
  EXPECT_NEAR(findstav_rightposn(0), 900, 2);
  EXPECT_EQ(findstav_toplineposn(0, findstav_leftposn(0)), 60);
}

// ---------------------------------------------------------------------------------------------
// Systems and braces

TEST_F(FinishTest, StavesJoinedByASystemLineShareASystem) {
  // A joining line near the left ends counts 2 points, one further right 1; more than 1 joins.
  struct joincase {
    std::vector<int> columns;  // vertical lines from the first stave's top to the second's bottom
    bool joined;
  };
  const joincase cases[] = {{{}, false}, {{100}, true}, {{400}, false}, {{300, 500}, true}};
  for (const joincase& c : cases) {
    SCOPED_TRACE(c.columns.size());
    bitmap b(800, 400);
    drawstave(b, 49, 100, 700, 5, 10, 2);
    drawstave(b, 149, 100, 700, 5, 10, 2);
    drawstave(b, 299, 100, 700, 5, 10, 2);
    for (int x : c.columns) b.fill(49, x, 191, x + 3);
    page(b);
    findscal_setdominant(10240);
    model(50, 10, 5, 100, 700);
    model(150, 10, 5, 100, 700);
    model(300, 10, 5, 100, 700);
    findstavesystemnums();
    EXPECT_EQ(findstav_systemnum(0), 0);
    EXPECT_EQ(findstav_systemnum(1), c.joined ? 0 : 1);
    EXPECT_EQ(findstav_systemnum(2), c.joined ? 1 : 2);
    clearpage();
  }
}

TEST_F(FinishTest, StavesFarApartSidewaysAreNeverOneSystem) {
  bitmap b(2000, 300);
  drawstave(b, 49, 0, 700, 5, 10, 2);
  drawstave(b, 149, 1000, 1700, 5, 10, 2);
  page(b);
  findscal_setdominant(10240);
  model(50, 10, 5, 0, 700);
  model(150, 10, 5, 1000, 1700);
  EXPECT_FALSE(staveconnectedtoprevious(1));
  EXPECT_BREAKS_CHECK(staveconnectedtoprevious(0));
}

TEST_F(FinishTest, BracesWaitForTheClassifier) {
  EXPECT_FALSE(mclassif_isstavebrace(nullptr, 0, 0));
  bitmap b(800, 300);
  drawstave(b, 49, 100, 700, 5, 10, 2);
  drawstave(b, 149, 100, 700, 5, 10, 2);
  b.fill(49, 100, 191, 102);
  b.fill(45, 85, 195, 92);  // a brace-like stroke left of the staves
  page(b);
  findscal_setdominant(10240);
  model(50, 10, 5, 100, 700);
  model(150, 10, 5, 100, 700);
  stavelinemodels[0].bracetonext = 1;
  findstavebraces();
  EXPECT_EQ(findstav_bracetonext(0), 0);
  EXPECT_EQ(findstav_bracetonext(1), 0);
}

// ---------------------------------------------------------------------------------------------
// Labels of the vertical runs

TEST_F(FinishTest, RunsOnStaveLinesAreLabelled) {
  bitmap b(400, 200);
  drawstave(b, 59, 20, 380, 5, 10, 2);
  b.fill(20, 200, 61, 202);  // a stem from above the stave ending on its top line
  page(b);
  model(60, 10, 5, 20, 380);
  labelvertsegs();
  int lineRun = vertsegs_containing(59, 100);
  ASSERT_GE(lineRun, 0);
  EXPECT_TRUE(vertsegs_staveflag(lineRun));
  EXPECT_TRUE(vertsegs_stavetopflag(lineRun));
  EXPECT_TRUE(vertsegs_stavebottomflag(lineRun));
  int stem = vertsegs_containing(30, 200);
  ASSERT_GE(stem, 0);
  EXPECT_FALSE(vertsegs_staveflag(stem));
  EXPECT_FALSE(vertsegs_stavetopflag(stem));
  EXPECT_TRUE(vertsegs_stavebottomflag(stem));
  // Labelling again starts from clear flags.
  stavelinemodels[0].rposns[0][100] = 30 * 1024;
  labelvertsegs();
  EXPECT_FALSE(vertsegs_staveflag(lineRun));
}

// ---------------------------------------------------------------------------------------------
// The application's staves

class KanteloStavesTest : public FinishTest {
 protected:
  void SetUp() override {
    FinishTest::SetUp();
    page(bitmap(500, 300));
  }
  // A stave record with flat lines spacing s apart.
  void add(int left, int right, int top, int lines, int s, int system) {
    vendrel_kantelostave k{};
    k.left = static_cast<std::int16_t>(left);
    k.right = static_cast<std::int16_t>(right);
    k.top = static_cast<std::int16_t>(top);
    k.lines = static_cast<std::int16_t>(lines);
    k.system = static_cast<std::int16_t>(system);
    staves.push_back(k);
    offsets.resize(staves.size() * vendrel_offsetsperstave, 0);
    std::int16_t* o = offsets.data() + (staves.size() - 1) * vendrel_offsetsperstave;
    for (int j = 0; j < lines; ++j)
      for (int q = 0; q < vendrel_offsetsamples; ++q) o[j * vendrel_offsetsamples + q] = static_cast<std::int16_t>(j * s);
  }
  void convert() {
    findstav_convertkantelostaves(staves.data(), offsets.data(), static_cast<int>(staves.size()), nullptr);
  }
  std::vector<vendrel_kantelostave> staves;
  std::vector<std::int16_t> offsets;
};

TEST_F(KanteloStavesTest, RowsComeFromTheTopLineAndTheOffsets) {
  add(50, 450, 40, 5, 10, 0);
  add(-20, 900, 150, 6, 12, 1);  // limited to the page
  convert();
  ASSERT_EQ(nofstavelinemodels, 2);
  EXPECT_EQ(stavelinemodels[0].rposns[4][100], 80 * 1024);
  EXPECT_EQ(stavelinemodels[0].rposns[0][50], 40 * 1024);
  EXPECT_EQ(stavelinemodels[0].spacing, 10 * 1024);
  EXPECT_EQ(stavelinemodels[1].left, 0);
  EXPECT_EQ(stavelinemodels[1].right, 500);
  EXPECT_EQ(stavelinemodels[1].noflines, 6);
  EXPECT_EQ(stavelinemodels[1].lineedgestddev, 512 + 128);
  EXPECT_EQ(stavelinemodels[1].linethickness, 2048);
}

TEST_F(KanteloStavesTest, TwoLinesBecomeThreeAndThreeBecomeFive) {
  add(50, 450, 40, 2, 20, 0);
  add(50, 450, 150, 3, 20, 1);
  convert();
  EXPECT_EQ(stavelinemodels[0].noflines, 3);
  EXPECT_EQ(stavelinemodels[0].rposns[1][100], 50 * 1024);
  EXPECT_EQ(stavelinemodels[0].rposns[2][100], 60 * 1024);
  EXPECT_EQ(stavelinemodels[1].noflines, 5);
  std::vector<int> rows;
  for (int j = 0; j < 5; ++j) rows.push_back(stavelinemodels[1].rposns[j][100] / 1024);
  EXPECT_EQ(rows, (std::vector<int>{150, 160, 170, 180, 190}));
}

TEST_F(KanteloStavesTest, ANarrowStaveOrTooManyStavesBreakAnEngineCheck) {
  add(600, 700, 40, 5, 10, 0);  // right of the page: no column left
  EXPECT_BREAKS_CHECK(convert());
  findstav_tidyup();
  staves.clear();
  offsets.clear();
  for (int i = 0; i < findstav_maxmodels + 1; ++i) add(0, 100, 10, 1, 10, 0);
  EXPECT_BREAKS_CHECK(convert());
}

TEST_F(KanteloStavesTest, EndsAreUnifiedWithinASystem) {
  add(100, 450, 40, 5, 10, 0);
  add(110, 440, 120, 5, 10, 0);
  add(30, 480, 220, 5, 10, 1);
  convert();
  for (int i = 0; i < 3; ++i) stavelinemodels[i].systemnum = staves[i].system;
  findskew_updateskew(0);
  unifystaveendsinsystem();
  EXPECT_EQ(findstav_leftposn(0), 105);
  EXPECT_EQ(findstav_leftposn(1), 105);
  EXPECT_EQ(findstav_rightposn(0), 445);
  EXPECT_EQ(findstav_rightposn(1), 445);
  EXPECT_EQ(findstav_leftposn(2), 30);
  EXPECT_EQ(findstav_rightposn(2), 480);
  EXPECT_EQ(findstav_lineposn(1, 0, 105), 120);  // rows reach the new ends
}

TEST_F(KanteloStavesTest, UnifiedEndsFollowThePageSkew) {
  add(100, 450, 40, 5, 10, 0);   // middle line at row 60
  add(110, 440, 120, 5, 10, 0);  // middle line at row 140
  convert();
  for (int i = 0; i < 2; ++i) stavelinemodels[i].systemnum = 0;
  findskew_updateskew(20);  // shifts of 1 and 3 columns at those rows
  unifystaveendsinsystem();
  EXPECT_EQ(findstav_leftposn(0), 106);   // round((101 + 113) / 2) - 1
  EXPECT_EQ(findstav_leftposn(1), 104);   // 107 - 3
  EXPECT_EQ(findstav_rightposn(0), 446);  // round((451 + 443) / 2) - 1
  EXPECT_EQ(findstav_rightposn(1), 444);
}

}  // namespace
