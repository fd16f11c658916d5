// Graph building and ambiguity resolution on small hand-made pages and graphs: probabilities,
// needs-deletion, reject removal, overlap rounds, two-voice splitting and the erase-copy step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Code/Vendrel/ambigres.h"
#include "Code/Vendrel/findhead.h"
#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/findstem.h"
#include "Code/Vendrel/findtext.h"
#include "Code/Vendrel/fssatoms.h"
#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/makemocg.h"
#include "Code/Vendrel/mocgcalc.h"
#include "Code/Vendrel/mocgraph.h"
#include "Code/Vendrel/pixerase.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

constexpr int kDynamic = 305;  // mf: a symbol whose probability is its prior

class AmbiguityTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    findscal_setdominant(10 * 1024);
  }
  void TearDown() override {
    ambigres_tidyup();
    mocgraph_tidyup();
    fxdszsym_tidyup();
    findhead_tidyup();
    findstem_tidyup();
    findtext_tidyup();
    fssatoms_tidyup();
    pixerase_tidyup();
    findscal_setdominant(0);
    StaveTest::TearDown();
  }
  // A 400 x 300 page (with the given ink) with one stave of spacing 10, lines at rows 100..140.
  void page(bitmap b) {
    b.fill(280, 395, 295, 397);
    ASSERT_EQ(setuppage(b), nullptr);
    lnheadpt_init();
    addflatmodel(100 * 1024, 10 * 1024, 5, 0, 400, 0);
  }
  // A symbol of one spacing square (size weight e^4) with its vertex.
  static int symbol(int type, int cost, int left = 50) {
    const int s = fxdszsym_storeclassification(left, 50, left + 10, 60, type, cost, 55);
    mocgraph_addvertex(type, s);
    return s;
  }
  static void overlap(int t1, int i1, int t2, int i2) { mocgraph_addedge(t1, i1, -1, t2, i2, -1, -1); }
  static bool deleted(int type, int index) { return mocgraph_vertexfrommoi(type, index)->deleted != 0; }
  // A solid head of perfect cost on stave 0, with its vertex.
  static int head(int left, int row, int posn, int type = 0) {
    const int h = findhead_storehead(left, left + 10, row, 0, posn, type, perfectclassifierdist(type == 3 ? 2 : type));
    mocgraph_addvertex(2, h);
    return h;
  }
  static int stem(int top, int bottom, int col, int cost = 100) {
    const int s = findstem_storestem(top, col, bottom, col, 2 * 1024, cost);
    mocgraph_addvertex(1, s);
    return s;
  }
};

TEST_F(AmbiguityTest, PriorsAndContextualProbabilities) {
  page(bitmap(400, 300));
  EXPECT_DOUBLE_EQ(ptruefromcostweight(1024, std::exp(4.5)), 0.5);
  EXPECT_DOUBLE_EQ(ptruefromcostweight(1024, std::exp(2.5)), 0.5);
  const double w = std::exp(4.5);
  EXPECT_NEAR(ptruefromcostweight(0, w), w / (1 + w), 1e-12);
  EXPECT_NEAR(ptruefromcostweight(0, w), 0.989, 1e-3);
  EXPECT_DOUBLE_EQ(weightfromsize(10, 10), 4.0);
  EXPECT_DOUBLE_EQ(contextualprobusingweight(1024, 0.3, 0.9), 0.3);  // no evidence
  EXPECT_GT(contextualprobusingweight(1, 0.3, 1.0), 0.99);
  EXPECT_NEAR(contextualprob(0.3, 0.6, 0.0), 1 - 0.7 * 0.4, 1e-12);
  EXPECT_DOUBLE_EQ(twicecontextualprobusingweights(1024, 1024, 0.3, 0, 0), 0.3);
  EXPECT_DOUBLE_EQ(twicecontextualprobusingweights(500, 700, 0.3, 0, 0), 0.3);  // nobody supports

  // Clamping of a symbol's probability.
  const int sure = fxdszsym_storeclassification(0, 0, 300, 200, kDynamic, 0, 100);
  const int hopeless = fxdszsym_storeclassification(0, 0, 300, 200, kDynamic, 100000, 100);
  mocgraph_addvertex(kDynamic, sure);
  mocgraph_addvertex(kDynamic, hopeless);
  EXPECT_DOUBLE_EQ(contextualptrue(mocgraph_vertexfrommoi(kDynamic, sure)), 0.9999);
  EXPECT_DOUBLE_EQ(contextualptrue(mocgraph_vertexfrommoi(kDynamic, hopeless)), 0.0001);
}

TEST_F(AmbiguityTest, AWordCountsAsTheRootOfItsLine) {
  page(bitmap(400, 300));
  for (int n : {1, 4}) {
    textline line{};
    line.nofwords = n;
    heapmem_zalloc(&line.words, sizeof(textword) * n);
    for (int w = 0; w < n; ++w) {
      line.words[w] = textword{{50 * w, 200, 50 * w + 30, 210}, 600, "la"};
    }
    findtext_addlyricline(line);
  }
  makemocg_addtextinterps();
  const double p = ptruefromcostweight(600, std::exp(weightfromsize(30, 10)));
  EXPECT_NEAR(contextualptrue(mocgraph_vertexfrommoi(30, findtext_wordindex(0, 0))), p, 1e-12);
  EXPECT_NEAR(contextualptrue(mocgraph_vertexfrommoi(30, findtext_wordindex(1, 2))), std::pow(p, 0.25), 1e-12);
  // Word 2003 is word 3 of line 2; a removed word keeps its box and cost.
  EXPECT_EQ(findtext_linefromwordindex(2003), 2);
  findtext_removelyricword(1003);
  EXPECT_STREQ(findtext_lyricwordtext(1003), "");
  EXPECT_EQ(findtext_lyricwordcost(1003), 600);
  EXPECT_EQ(findtext_lyricwordbbox(1003).left, 150);
  EXPECT_EQ(findtext_lyriclinenwords(1), 4);
  EXPECT_BREAKS_CHECK(findtext_lyricwordtext(1004));
  EXPECT_BREAKS_CHECK(findtext_lyricwordtext(2000));
}

TEST_F(AmbiguityTest, RejectRemovalDropsWhatIsBelowEvenOdds) {
  page(bitmap(400, 300));
  const int even = symbol(kDynamic, 1024);
  const int below = symbol(kDynamic, 1025, 80);
  ambigres_rejectremoval();
  EXPECT_FALSE(deleted(kDynamic, even));
  EXPECT_TRUE(deleted(kDynamic, below));
  EXPECT_TRUE(fxdszsym_shapesisdeleted(below));
  EXPECT_FALSE(fxdszsym_shapesisdeleted(even));
}

// With symbols of one spacing square, the log-odds of a cost c is 4 (c / 1024 - 1).
TEST_F(AmbiguityTest, OneRoundActsOnTheSurestVerdictsOnly) {
  page(bitmap(400, 300));
  // Certainties 2.4375, 2.125 and 2.047 against losers of even odds: the threshold of the round is
  // 0.9 x 2.4375 - 0.1 = 2.094.
  const int a1 = symbol(kDynamic, 400), b1 = symbol(kDynamic, 1024);
  const int a2 = symbol(kDynamic, 480), b2 = symbol(kDynamic, 1024);
  const int a3 = symbol(kDynamic, 500), b3 = symbol(kDynamic, 1024);
  overlap(kDynamic, a1, kDynamic, b1);
  overlap(kDynamic, a2, kDynamic, b2);
  overlap(kDynamic, a3, kDynamic, b3);
  EXPECT_EQ(ambigres_overlapround(false), 3);
  EXPECT_TRUE(deleted(kDynamic, b1));
  EXPECT_TRUE(deleted(kDynamic, b2));
  EXPECT_FALSE(deleted(kDynamic, b3));
  EXPECT_EQ(ambigres_overlapround(false), 1);
  EXPECT_TRUE(deleted(kDynamic, b3));
  EXPECT_EQ(ambigres_overlapround(false), 0);
  for (int s : {a1, a2, a3}) EXPECT_FALSE(deleted(kDynamic, s));
  EXPECT_FALSE(fxdszsym_shapesisdeleted(b1));  // graph-only removal
}

TEST_F(AmbiguityTest, TheWinnerOfARecordIsFrozenForTheRestOfTheRound) {
  page(bitmap(400, 300));
  // b (log-odds 4) loses to a (-0.094) with certainty 4.09; a loses to c (-4) with 3.91, above
  // the threshold 3.58, but a is frozen once b is gone.
  const int a = symbol(kDynamic, 1000), b = symbol(kDynamic, 2048), c = symbol(kDynamic, 0);
  overlap(kDynamic, a, kDynamic, b);
  overlap(kDynamic, a, kDynamic, c);
  ambigres_overlapround(true);
  EXPECT_TRUE(deleted(kDynamic, b));
  EXPECT_FALSE(deleted(kDynamic, a));
  ambigres_overlapremoval(true);
  EXPECT_TRUE(deleted(kDynamic, a));
  EXPECT_TRUE(fxdszsym_shapesisdeleted(a));
  EXPECT_FALSE(deleted(kDynamic, c));
}

TEST_F(AmbiguityTest, OfTwoEqualRivalsTheLaterOneLoses) {
  page(bitmap(400, 300));
  const int a = symbol(kDynamic, 700), b = symbol(kDynamic, 700);
  overlap(kDynamic, a, kDynamic, b);
  ambigres_overlapremoval(false);
  EXPECT_FALSE(deleted(kDynamic, a));
  EXPECT_TRUE(deleted(kDynamic, b));
}

TEST_F(AmbiguityTest, NeedsDeletionStrandsAndRepeats) {
  page(bitmap(400, 300));
  // A stem joined to its head only in its middle goes; then the head, which had no other stem,
  // and then the dot that belonged to the head.
  const int h = head(189, 130, 2);
  const int s = stem(100, 160, 200);
  mocgraph_addedge(2, h, 6, 1, s, 11, 200);
  const int dot = symbol(150, 100, 215);
  mocgraph_addedge(150, dot, 11, 2, h, 11, 300);
  // A stem with a head at its end stays, and so does its head.
  const int h2 = head(249, 158, 7);
  const int s2 = stem(100, 160, 260);
  mocgraph_addedge(2, h2, 6, 1, s2, 10, 200);
  // Symbols that need a partner.
  const int lonedot = symbol(150, 100, 300);
  const int repdot = symbol(140, 100, 320);
  mocgraph_addvertex(6, 0);
  mocgraph_addedge(140, repdot, 11, 6, 0, 11, 200);
  const int expr = symbol(101, 100, 340);
  ambigres_needsdeletion(false);
  EXPECT_TRUE(deleted(1, s));
  EXPECT_TRUE(deleted(2, h));
  EXPECT_TRUE(deleted(150, dot));
  EXPECT_FALSE(deleted(1, s2));
  EXPECT_FALSE(deleted(2, h2));
  EXPECT_TRUE(deleted(150, lonedot));
  EXPECT_TRUE(deleted(140, repdot));  // a barline but no second repeat dot
  EXPECT_TRUE(deleted(101, expr));
  EXPECT_FALSE(deleted(6, 0));
}

TEST_F(AmbiguityTest, LedgerLinesNeedAHeadOrAFartherLine) {
  page(bitmap(400, 300));
  // Ledger 0 is joined to a head; ledger 1 only to ledger 0 nearer the stave (8 at ledger 1);
  // ledger 2 to ledger 3 farther out (7 at ledger 2), which carries a head.
  head(50, 80, -8, 2);  // semibreves, which need no stem
  head(80, 80, -8, 2);
  for (int i = 0; i < 4; ++i) mocgraph_addvertex(7, i);
  mocgraph_addedge(7, 0, 11, 2, 0, 11, 1024);
  mocgraph_addedge(7, 0, 7, 7, 1, 8, 1024);
  mocgraph_addedge(7, 2, 7, 7, 3, 8, 1024);
  mocgraph_addedge(7, 3, 11, 2, 1, 11, 1024);
  mocgraph_deleteedgebetweenmois(7, 0, 2, 0);  // ledger 0 loses its head: it still has ledger 1 beyond
  ambigres_needsdeletion(false);
  EXPECT_TRUE(deleted(7, 1));  // only a nearer line
  EXPECT_TRUE(deleted(7, 0));  // once ledger 1 is gone, nothing
  EXPECT_FALSE(deleted(7, 2));
  EXPECT_FALSE(deleted(7, 3));
}

TEST_F(AmbiguityTest, AFlagMayNotHangAtTheEndOfAStemThatHasItsHead) {
  page(bitmap(400, 300));
  struct flagcase {
    int dirstem;  // where the flag meets the stem
    bool kept;
  };
  for (const flagcase& c : {flagcase{1, false}, flagcase{3, true}}) {
    mocgraph_tidyup();
    fxdszsym_tidyup();
    const int s = stem(100, 160, 200);
    const int h = head(201, 100, -4);
    mocgraph_addedge(2, h, 4, 1, s, 9, 200);  // a down-stem with its head at its top
    const int f = symbol(71, 200, 202);
    mocgraph_addedge(71, f, 11, 1, s, c.dirstem, 300);
    ambigres_needsdeletion(false);
    EXPECT_EQ(!deleted(71, f), c.kept) << c.dirstem;
  }
}

TEST_F(AmbiguityTest, AHeadOnTheWrongSideOfAnUpStemNeedsANeighbourASecondAway) {
  page(bitmap(400, 300));
  struct headcase {
    int type;        // the head on the left of the up-stem
    int otherposn;   // the position of the head on its right side
    bool survives;
  };
  const headcase cases[] = {{0, 3, true}, {0, 4, false}, {4, 3, false}};
  for (const headcase& c : cases) {
    mocgraph_tidyup();
    const int s = stem(100, 160, 200);
    const int right = head(189, 158, c.otherposn);  // at the stem's bottom: the stem rises
    mocgraph_addedge(2, right, 6, 1, s, 10, 200);
    const int wrong = head(201, 153, 2, c.type);
    mocgraph_addedge(2, wrong, 4, 1, s, 11, 200);
    ambigres_needsdeletion(false);
    EXPECT_EQ(!deleted(2, wrong), c.survives) << c.type << " " << c.otherposn;
    EXPECT_FALSE(deleted(2, right));
  }
}

TEST_F(AmbiguityTest, HeadsOfDifferentClassesOnOneStemConflict) {
  page(bitmap(400, 300));
  struct classcase {
    int a, b;
    int records;
  };
  const classcase cases[] = {{0, 1, 1}, {0, 4, 0}, {4, 0, 0}, {0, 0, 0}};
  for (const classcase& c : cases) {
    mocgraph_tidyup();
    const int s = stem(100, 160, 200);
    const int ha = head(189, 158, 7, c.a);
    const int hb = head(189, 148, 5, c.b);
    mocgraph_addedge(2, ha, 6, 1, s, 10, 200);
    mocgraph_addedge(2, hb, 6, 1, s, 11, 300);
    EXPECT_EQ(ambigres_overlapround(false), c.records) << c.a << " " << c.b;
  }
}

TEST_F(AmbiguityTest, AfterTheSplittingAHeadKeepsOnlyItsStrongerStem) {
  page(bitmap(400, 300));
  // Head h stands in the middle of up-stem s1, whose own head h1 is at its bottom, and at the top
  // of down-stem s2 by a weak joint.
  const int s1 = stem(100, 160, 200);
  const int s2 = stem(130, 190, 188);
  const int h = head(189, 130, 2);
  const int h1 = head(189, 158, 7);
  mocgraph_addedge(2, h, 6, 1, s1, 11, 100);
  mocgraph_addedge(2, h1, 6, 1, s1, 10, 100);
  mocgraph_addedge(2, h, 4, 1, s2, 9, 900);
  EXPECT_EQ(ambigres_overlapround(false), 0);  // before the splitting a head's joints are not weighed
  twovoicesplittingdone = true;
  EXPECT_EQ(ambigres_overlapround(false), 1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(2, h), mocgraph_vertexfrommoi(1, s2)), -1);
  EXPECT_EQ(mocgraph_getedgeweightbetween(mocgraph_vertexfrommoi(2, h), mocgraph_vertexfrommoi(1, s1)), 100);
  EXPECT_TRUE(deleted(1, s2));  // left without a head
  EXPECT_FALSE(deleted(2, h));
  EXPECT_FALSE(deleted(2, h1));
  ambigres_tidyup();
  EXPECT_FALSE(twovoicesplittingdone);
}

// A stem drawn through two heads of two voices: one left of it, one right of it a step lower.
bitmap twovoicepage() {
  bitmap b(400, 300);
  b.fill(100, 200, 161, 202);  // the stem, columns 200 and 201
  b.fill(127, 189, 134, 200);  // head A, left of the stem
  b.fill(132, 202, 139, 213);  // head B, right of it
  return b;
}

TEST_F(AmbiguityTest, ATwoVoiceStemIsSplitBetweenItsHeads) {
  page(twovoicepage());
  const int a = findhead_storehead(189, 199, 130, 0, 2, 0, perfectclassifierdist(0));
  const int b = findhead_storehead(202, 212, 135, 0, 3, 0, perfectclassifierdist(0));
  const int s = findstem_storestem(100, 200, 160, 200, 2 * 1024, 100);
  makemocg_addlnhinterps();
  mocvertex* sv = mocgraph_vertexfrommoi(1, s);
  ASSERT_EQ(mocgraph_getedgeweightbetween(sv, mocgraph_vertexfrommoi(2, a)) > 0, true);
  ASSERT_EQ(mocgraph_getedgeweightbetween(sv, mocgraph_vertexfrommoi(2, b)) > 0, true);
  EXPECT_TRUE(stemcouldbetwovoicestem(sv, s));
  ambigres_needsdeletion(false);  // a two-voice stem needs no head at an end
  EXPECT_FALSE(deleted(1, s));

  ambigres_fixtwovoiceclumps();
  EXPECT_TRUE(twovoicesplittingdone);
  EXPECT_TRUE(deleted(1, s));
  ASSERT_EQ(findstem_getnofstems(), 3);
  const int d = (130 + 135) / 2;
  EXPECT_EQ(findstem_gettop(1).p1, 100);
  EXPECT_EQ(findstem_getbottom(1).p1, d);
  EXPECT_EQ(findstem_gettop(2).p1, d + 1);
  EXPECT_EQ(mocgcalc_stemofhead(a, true), 1);   // the upper voice's stem stands at A's right
  EXPECT_EQ(mocgcalc_stemofhead(b, false), 2);  // the lower voice's at B's left
  EXPECT_FALSE(deleted(1, 1));
  EXPECT_FALSE(deleted(1, 2));
}

TEST_F(AmbiguityTest, GraphBuildingJoinsHeadsAndStemsAndMarksCrossings) {
  bitmap b(400, 300);
  b.fill(100, 200, 161, 202);
  b.fill(127, 189, 134, 200);
  b.fill(100, 300, 161, 302);  // a stem through a semibreve
  b.fill(127, 295, 134, 307);
  page(b);
  const int solid = findhead_storehead(189, 199, 130, 0, 2, 0, perfectclassifierdist(0));
  const int s = findstem_storestem(100, 200, 160, 200, 2 * 1024, 100);
  const int whole = findhead_storehead(295, 307, 130, 0, 2, 2, perfectclassifierdist(2));
  const int s2 = findstem_storestem(100, 300, 160, 300, 2 * 1024, 100);
  makemocg_addlnhinterps();
  mocvertex* hv = mocgraph_vertexfrommoi(2, solid);
  ASSERT_EQ(mocgraph_vertexnofedges(hv), 1);  // found by both the top and the bottom search
  EXPECT_EQ(mocgraph_getedgejointdirection(hv, 0), 6);
  EXPECT_GT(mocgraph_getedgeweight(hv, 0), 0);
  mocvertex* wv = mocgraph_vertexfrommoi(2, whole);
  EXPECT_EQ(mocgraph_getedgeweightbetween(wv, mocgraph_vertexfrommoi(1, s2)), -1);
  bool crossed = false;
  for (int i = 0; i < mocgraph_vertexnofedges(wv); ++i)
    crossed = crossed || (mocgraph_getnbr(wv, i)->index == s2 && mocgraph_getedgejointdirection(wv, i) == -1);
  EXPECT_TRUE(crossed);
  (void)s;
}

class VertexLimitTest : public AmbiguityTest {
 protected:
  int edgesofhead(int extra) {
    page(twovoicepage());
    // Words far below the music, in lines of at most 900 (a word index holds under 1000 a line).
    for (int words = makemocg_maxvertices - 3 + extra; words > 0; words -= 900) {
      textline line{};
      line.nofwords = std::min(words, 900);
      heapmem_zalloc(&line.words, sizeof(textword) * line.nofwords);
      for (int w = 0; w < line.nofwords; ++w) line.words[w] = textword{{10, 250, 20, 260}, 500, "a"};
      findtext_addlyricline(line);
    }
    makemocg_addtextinterps();
    const int a = findhead_storehead(189, 199, 130, 0, 2, 0, perfectclassifierdist(0));
    findhead_storehead(202, 212, 135, 0, 3, 0, perfectclassifierdist(0));
    findstem_storestem(100, 200, 160, 200, 2 * 1024, 100);
    makemocg_addlnhinterps();
    EXPECT_EQ(mocgraph_nofvertices(), makemocg_maxvertices + extra);
    return mocgraph_vertexnofedges(mocgraph_vertexfrommoi(2, a));
  }
};

TEST_F(VertexLimitTest, AtTheLimitJointsAreMade) { EXPECT_EQ(edgesofhead(0), 1); }
TEST_F(VertexLimitTest, PastTheLimitNoJointsAreMade) { EXPECT_EQ(edgesofhead(1), 0); }

// A semibreve or breve head that the symbol recogniser read and the resolution kept becomes a
// head of the store with its vertex, carrying the symbol's cost; none is made where a head of the
// store already stands or for a symbol the resolution removed.
TEST_F(AmbiguityTest, StemlessHeadSymbolsThatStayBecomeHeads) {
  page(bitmap(400, 300));
  auto onmiddleline = [](int type, int left, int cost) {  // the middle line is row 120
    const int s = fxdszsym_storeclassification(left, 114, left + 12, 126, type, cost, 120);
    mocgraph_addvertex(type, s);
    return s;
  };
  onmiddleline(51, 40, 300);
  onmiddleline(50, 100, 500);
  onmiddleline(51, 200, 300);
  head(201, 120, 0, 2);
  const int removed = onmiddleline(51, 300, 300);
  mocgraph_deletevertex(51, removed, true);
  const int first = findhead_nofnoteheads();
  ambigres_stemlessheadsfromsymbols();
  ASSERT_EQ(findhead_nofnoteheads(), first + 2);
  const int kExpected[2][3] = {{2, 40, 300}, {3, 100, 500}};  // type, left, cost
  for (int k = 0; k < 2; ++k) {
    const int h = first + k;
    EXPECT_EQ(findhead_getnotetype(h), kExpected[k][0]);
    EXPECT_EQ(findhead_getleftposn(h), kExpected[k][1]);
    EXPECT_NEAR(findhead_getcomparablecost(h), kExpected[k][2], 2);
    int row = 0, stave = -1, posn = -1;
    findhead_getvertposn(h, &row, &stave, &posn);
    EXPECT_EQ(std::vector<int>({row, stave, posn}), std::vector<int>({120, 0, 0}));
    EXPECT_TRUE(mocgraph_hasvertex(2, h));
  }
}

TEST_F(AmbiguityTest, EraseCopyMakesAtomsOfALoneHeadAndRestoresTheGraph) {
  bitmap b(400, 300);
  b.fill(127, 189, 134, 201);  // a semibreve: a head without a stem
  b.fill(100, 250, 161, 252);  // a stem with its head at its bottom
  b.fill(157, 239, 164, 250);
  page(b);
  const int lone = findhead_storehead(189, 201, 130, 0, 2, 2, perfectclassifierdist(2));
  findhead_storehead(239, 249, 160, 0, 8, 0, perfectclassifierdist(0));
  findstem_storestem(100, 250, 160, 250, 2 * 1024, 100);
  makemocg_addlnhinterps();
  std::vector<int> before;
  for (int i = 0; i < nofmocvertices; ++i) before.push_back(mocvertices[i].nofedges);
  ambigres_copyeraseoflnh();
  ASSERT_GE(fssatoms_nofatoms(), 1);
  const fssatom atom = fssatoms_getatom(0);
  EXPECT_EQ(atom.word5, 2);
  EXPECT_EQ(atom.word6, lone);
  EXPECT_EQ(atom.kind, 1);
  EXPECT_EQ(onebpp_getpixel(130, 194), 0);  // erased from the page
  EXPECT_EQ(onebpp_getpixel(130, 250), 0);  // the sure stem too
  std::vector<int> after;
  for (int i = 0; i < nofmocvertices; ++i) after.push_back(mocvertices[i].nofedges);
  EXPECT_EQ(before, after);
  for (int i = 0; i < nofmocvertices; ++i) EXPECT_FALSE(mocvertices[i].deleted || mocvertices[i].unsafe);
}

}  // namespace
