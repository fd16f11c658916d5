// Line fragments: the flood fill across cuts, joins between fragments, merging of specks,
// reading order, cut costs to the previous fragments, merging of too many fragments and the gap
// sizes between groups.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Vendrel/findcuts.h"
#include "Code/Vendrel/fragments.h"
#include "Code/Vendrel/readline.h"
#include "OcrTest.h"

namespace {

using ocrtest::canvas;
using ocrtest::OcrTest;
using ocrtest::testline;
using ocrtest::tidyocr;

using OcrFragmentsTest = OcrTest;

// Sets the line up and measures it, without looking for cuts.
void measureline() {
  findcuts_setupline(maxnfragments);
  formhproj_findscale();
}

// The fragment steps from the fill to the reordering, for fragments with only the joins a test
// adds in between (join is called after the fill).
template <class F>
void fragmentsinorder(F&& join) {
  findfragments(maxnfragments);
  allocfragjoins();
  join();
  sortfragments();
  findcutcoststoprev();
  directsortfragments();
}

int joinweight(int a, int b) {
  const fragment& f = fragments[a];
  for (int k = 0; k < f.nofjoins; ++k)
    if (fragjoins[f.joinbase + k].other == b) return fragjoins[f.joinbase + k].weight;
  return -1;
}

TEST_F(OcrFragmentsTest, ACutFlaggedRunConnectsToTheRightButNotToTheLeft) {
  canvas c(10, 6);
  c.box(2, 1, 4, 8);
  testline line(c);
  line.runs[static_cast<std::size_t>(line.runat(2, 4))].flag = 1;
  measureline();
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 2);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(line.labelat(2, x), 1);
  for (int x = 4; x < 8; ++x) EXPECT_EQ(line.labelat(2, x), 2);
  const fragment& a = fragments[0];
  EXPECT_EQ(a.label, 1);
  EXPECT_EQ(a.firstvseg, 0);
  EXPECT_EQ(a.endvseg, 3);
  EXPECT_EQ(a.left, 1);
  EXPECT_EQ(a.right, 4);
  EXPECT_EQ(a.top, 2);
  EXPECT_EQ(a.bottom, 4);
  EXPECT_EQ(fragments[1].left, 4);
  EXPECT_EQ(fragments[1].right, 8);
}

TEST_F(OcrFragmentsTest, AFragmentReachesACutRunFromItsRightSide) {
  // A ring cut in its right arc: the arc's cut run does not reach left, but the ring reaches it
  // from the left along its top and bottom only when the run is not flagged, so the flagged
  // column starts a fragment of its own that the rest of its arc (to its right) joins.
  canvas c(12, 10);
  c.ring(1, 1, 9, 9, 2);
  testline line(c);
  line.runs[static_cast<std::size_t>(line.runat(1, 7))].flag = 1;
  measureline();
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 2);
  EXPECT_EQ(line.labelat(1, 6), 1);
  EXPECT_EQ(line.labelat(1, 7), 2);
  EXPECT_EQ(line.labelat(1, 8), 2);
  EXPECT_EQ(fragments[1].left, 7);
  EXPECT_EQ(fragments[1].right, 9);
}

TEST_F(OcrFragmentsTest, TheFillStopsAtTheFragmentLimit) {
  canvas c(12, 4);
  for (int x = 1; x < 11; x += 2) c.dot(1, x);
  testline line(c);
  measureline();
  findfragments(3);
  EXPECT_EQ(noffragments, 3);
  EXPECT_EQ(line.labelat(1, 5), 3);
  EXPECT_EQ(line.labelat(1, 7), 0);
  EXPECT_EQ(line.labelat(1, 9), 0);
}

TEST_F(OcrFragmentsTest, LongFillsDropProcessedEntriesAndNeverOverflowTheList) {
  // A bar of 2100 columns: the fill list passes 1799 entries and is shortened as it goes.
  {
    canvas c(2102, 3);
    c.box(0, 1, 2, 2101);
    testline line(c);
    measureline();
    findfragments(maxnfragments);
    EXPECT_EQ(noffragments, 1);
    for (const vseg& v : line.runs) EXPECT_EQ(v.label, 1);
    EXPECT_EQ(fragments[0].endvseg, 2100);
  }
  tidyocr();
  // One tall run with 2100 dots beside it: one step of the fill finds more than the list holds.
  {
    canvas c(2, 4200);
    c.box(0, 0, 4200, 1);
    for (int r = 0; r < 4200; r += 2) c.dot(r, 1);
    testline line(c);
    measureline();
    findfragments(maxnfragments);
    EXPECT_EQ(noffragments, 1);
    for (const vseg& v : line.runs) EXPECT_EQ(v.label, 1);
  }
}

// The cuts of a line without column costs or weeding: the overlap costs only.
void rawcuts() {
  measureline();
  findposscuts(maxcutdepth());
}

TEST_F(OcrFragmentsTest, AJoinSharesTheCutCostByOverlap) {
  // Column 11 (one run) meets two separate blobs in column 10, three rows of one and one of the
  // other. A tall bar far right makes the cut depth large.
  canvas c(40, 60);
  c.box(0, 5, 3, 11).box(5, 5, 6, 11);
  c.box(0, 11, 6, 16);
  c.box(2, 30, 55, 31);
  testline line(c);
  rawcuts();
  int cutrun = line.runat(0, 11);
  const cut* target = nullptr;
  for (int i = 0; i < findcuts_nofcuts(); ++i)
    if (findcuts_cuts()[i].vseg == cutrun) target = &findcuts_cuts()[i];
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->cost, 4 * 1024);
  line.runs[static_cast<std::size_t>(cutrun)].flag = 1;
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 4);  // top blob, bottom blob, right block, bar
  int top = line.labelat(0, 5) - 1;
  int bottom = line.labelat(5, 5) - 1;
  int right = line.labelat(0, 11) - 1;
  allocfragjoins();
  findfragmentjoins();
  EXPECT_EQ(joinweight(top, right), 3072);
  EXPECT_EQ(joinweight(right, top), 3072);
  EXPECT_EQ(joinweight(bottom, right), 1024);
  EXPECT_EQ(joinweight(right, bottom), 1024);
  EXPECT_EQ(fragments[right].nofjoins, 2);
  // Cuts inside one fragment and cuts with nothing on their left join nothing.
  EXPECT_EQ(fragments[top].nofjoins, 1);
  EXPECT_EQ(fragments[3].nofjoins, 0);
}

TEST_F(OcrFragmentsTest, TheFragmentsJoinedAtACutIncludeOneCentredBeforeTheWindow) {
  // A one-row stroke (scale 4) cut at column 21: the fragment on the left is centred at column
  // 11, left of the window from column 16 (20 - scale), and is still found as the one before it.
  canvas c(30, 3);
  c.box(1, 1, 2, 25);
  testline line(c);
  rawcuts();
  ASSERT_EQ(findcuts_textscale(), 4);
  int cutrun = line.runat(1, 21);
  bool found = false;
  for (int i = 0; i < findcuts_nofcuts(); ++i) found = found || findcuts_cuts()[i].vseg == cutrun;
  ASSERT_TRUE(found);
  line.runs[static_cast<std::size_t>(cutrun)].flag = 1;
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 2);
  ASSERT_EQ(fragments[0].right, 21);
  allocfragjoins();
  findfragmentjoins();
  EXPECT_EQ(joinweight(0, 1), 1024);
  EXPECT_EQ(joinweight(1, 0), 1024);
}

TEST_F(OcrFragmentsTest, AFragmentReachingRoundItsOwnCutIsNotJoinedToItself) {
  // A ring cut in its top bar: the fill reaches the cut run the other way round, so both sides
  // of the cut are the same fragment. A join with itself would let the ring merge into itself
  // and vanish.
  canvas c(16, 12);
  c.ring(1, 2, 11, 12, 2);
  testline line(c);
  rawcuts();
  int cutrun = line.runat(1, 6);
  bool found = false;
  for (int i = 0; i < findcuts_nofcuts(); ++i) found = found || findcuts_cuts()[i].vseg == cutrun;
  ASSERT_TRUE(found);
  line.runs[static_cast<std::size_t>(cutrun)].flag = 1;
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 1);
  EXPECT_EQ(line.labelat(1, 6), 1);
  allocfragjoins();
  findfragmentjoins();
  EXPECT_EQ(fragments[0].nofjoins, 0);
  graphmerge1nbrfragments();
  sortfragments();
  EXPECT_EQ(nofundelfrags, 1);
}

TEST_F(OcrFragmentsTest, JoinsAddUpAndATwentyFirstNeighbourIsNotRecorded) {
  canvas c(60, 4);
  for (int x = 1; x < 50; x += 2) c.dot(1, x);
  testline line(c);
  measureline();
  findfragments(maxnfragments);
  ASSERT_EQ(noffragments, 25);
  allocfragjoins();
  addfragjoin(0, 1, 5);
  addfragjoin(0, 1, 7);
  EXPECT_EQ(fragments[0].nofjoins, 1);
  EXPECT_EQ(joinweight(0, 1), 12);
  for (int k = 2; k < 25; ++k) addfragjoin(0, k, 1);
  EXPECT_EQ(fragments[0].nofjoins, joinsperfragment);
  EXPECT_EQ(joinweight(0, 20), 1);
  EXPECT_EQ(joinweight(0, 21), -1);
}

TEST_F(OcrFragmentsTest, ASpeckWithOneJoinIsMergedAndWithTwoItStays) {
  // Bars of extent 18 (scale 36: thin 4, short 14) and a one-pixel speck between them.
  struct speckcase {
    int joins;       // 1: to the left bar, 2: to both bars
    int speckwidth;  // wider than thin keeps it
    bool merged;
  };
  for (const speckcase& sc : {speckcase{1, 1, true}, speckcase{2, 1, false}, speckcase{1, 5, false}}) {
    SCOPED_TRACE(sc.joins * 10 + sc.speckwidth);
    tidyocr();
    canvas c(40, 22);
    c.box(2, 2, 20, 11).box(10, 13, 11, 13 + sc.speckwidth).box(2, 20, 20, 29);
    testline line(c);
    measureline();
    ASSERT_EQ(findcuts_textscale(), 36);
    findfragments(maxnfragments);
    ASSERT_EQ(noffragments, 3);
    allocfragjoins();
    addfragjoin(1, 0, 500);
    addfragjoin(0, 1, 500);
    if (sc.joins == 2) {
      addfragjoin(1, 2, 500);
      addfragjoin(2, 1, 500);
    }
    graphmerge1nbrfragments();
    if (sc.merged) {
      EXPECT_EQ(fragments[1].nofjoins, -1);
      EXPECT_EQ(line.labelat(10, 13), 1);
      EXPECT_EQ(fragments[0].right, 14);
      EXPECT_EQ(fragments[0].endvseg, fragments[1].endvseg);
      EXPECT_EQ(fragments[0].nofjoins, 0);  // the join back to the speck is gone
      sortfragments();
      EXPECT_EQ(nofundelfrags, 2);
      EXPECT_EQ(fragorder[2], 1);  // merged fragments go last
      directsortfragments();
      EXPECT_EQ(noffragments, 2);
      EXPECT_EQ(fragments[1].left, 20);
    } else {
      EXPECT_EQ(fragments[1].nofjoins, sc.joins);
      EXPECT_EQ(line.labelat(10, 13), 2);
    }
  }
}

TEST_F(OcrFragmentsTest, ReadingOrderWeighsAcrossSevenTimesAndJoinsPullForward) {
  // A long bar, a dot far below it at column 22 (found second) and a dot level with it at
  // column 25: the level dot is read first, unless the low dot is joined firmly to the bar.
  for (int weight : {0, 20000}) {
    SCOPED_TRACE(weight);
    tidyocr();
    canvas c(30, 44);
    c.box(0, 0, 2, 21).box(40, 22, 42, 23).box(0, 25, 2, 26);
    testline line(c);
    measureline();
    ASSERT_EQ(findcuts_textscale(), 4);
    findfragments(maxnfragments);
    ASSERT_EQ(noffragments, 3);
    allocfragjoins();
    if (weight > 0) {
      addfragjoin(0, 1, weight);
      addfragjoin(1, 0, weight);
    }
    // d(bar, low dot) - d(bar, level dot) = 128 * (397 - 359) less the pull of the join.
    for (int k = 0; k < 3; ++k) fragorder[k] = k;
    EXPECT_EQ(geomtopoldist(0, 1) - geomtopoldist(0, 2), 128 * (397 - 359) - (weight * 4LL * 100) / 1024);
    sortfragments();
    std::vector<int> order(fragorder, fragorder + 3);
    EXPECT_EQ(order, weight == 0 ? (std::vector<int>{0, 2, 1}) : (std::vector<int>{0, 1, 2}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(invfragorder[fragorder[k]], k);
  }
}

TEST_F(OcrFragmentsTest, CutCostsToPreviousCountEveryJoinACutWouldBreak) {
  canvas c(30, 6);
  c.box(1, 2, 5, 6).box(1, 10, 5, 14).box(1, 18, 5, 22);
  testline line(c);
  measureline();
  fragmentsinorder([] {
    addfragjoin(0, 2, 50);
    addfragjoin(2, 0, 50);
    addfragjoin(1, 2, 7);
    addfragjoin(2, 1, 7);
  });
  ASSERT_EQ(noffragments, 3);
  EXPECT_EQ(fragments[0].cutcosttoprev, 0);
  EXPECT_EQ(fragments[1].cutcosttoprev, 50);
  EXPECT_EQ(fragments[2].cutcosttoprev, 57);
}

TEST_F(OcrFragmentsTest, ReorderingMovesTheRecordsIntoReadingOrder) {
  canvas c(30, 44);
  c.box(0, 0, 2, 21).box(40, 22, 42, 23).box(0, 25, 2, 26);
  testline line(c);
  measureline();
  fragmentsinorder([] {});
  ASSERT_EQ(noffragments, 3);
  EXPECT_EQ(fragments[1].left, 25);
  EXPECT_EQ(fragments[1].label, 3);
  EXPECT_EQ(fragments[2].left, 22);
  EXPECT_EQ(fragments[2].label, 2);
}

TEST_F(OcrFragmentsTest, TooManyFragmentsMergeSpecksWithTheirNearerNeighbour) {
  // Bars of extent 20 (scale 40: thin 3, short 16) with a one-pixel speck between them; the
  // speck is bound to the bar whose cut cost to it is high.
  for (bool forward : {false, true}) {
    SCOPED_TRACE(forward);
    tidyocr();
    canvas c(40, 24);
    c.box(2, 2, 22, 11).box(12, 13, 13, 14).box(2, 20, 22, 29);
    testline line(c);
    measureline();
    ASSERT_EQ(findcuts_textscale(), 40);
    fragmentsinorder([] {});
    ASSERT_EQ(noffragments, 3);
    fragments[1].cutcosttoprev = forward ? 0 : 5000;
    fragments[2].cutcosttoprev = forward ? 5000 : 0;
    const int specklabel = fragments[1].label;
    mergetoomanyfragments(maxnfragments);
    ASSERT_EQ(noffragments, 2);
    if (forward) {
      // The speck's record becomes the union with the bar after it, keeps its own cost and
      // carries the label its runs now have.
      EXPECT_EQ(fragments[1].left, 13);
      EXPECT_EQ(fragments[1].right, 29);
      EXPECT_EQ(fragments[1].cutcosttoprev, 0);
      EXPECT_EQ(fragments[1].label, 3);
      EXPECT_EQ(line.labelat(12, 13), 3);
    } else {
      EXPECT_EQ(fragments[0].right, 14);
      EXPECT_EQ(fragments[0].label, 1);
      EXPECT_EQ(line.labelat(12, 13), 1);
      EXPECT_EQ(fragments[1].left, 20);
    }
    EXPECT_NE(line.labelat(12, 13), specklabel);
  }
}

TEST_F(OcrFragmentsTest, ASpeckEquallyNearBothNeighboursMergesBackward) {
  // The speck stands four columns from each bar and both cuts to it cost the same.
  canvas c(40, 24);
  c.box(2, 2, 22, 11).box(12, 15, 13, 16).box(2, 20, 22, 29);
  testline line(c);
  measureline();
  fragmentsinorder([] {});
  ASSERT_EQ(noffragments, 3);
  fragments[1].cutcosttoprev = 5000;
  fragments[2].cutcosttoprev = 5000;
  mergetoomanyfragments(maxnfragments);
  ASSERT_EQ(noffragments, 2);
  EXPECT_EQ(fragments[0].right, 16);
  EXPECT_EQ(line.labelat(12, 15), 1);
  EXPECT_EQ(fragments[1].left, 20);
}

TEST_F(OcrFragmentsTest, ASpeckFarFromBothNeighboursIsNotMerged) {
  canvas c(40, 24);
  c.box(2, 2, 22, 11).box(12, 13, 13, 14).box(2, 20, 22, 29);
  testline line(c);
  measureline();
  fragmentsinorder([] {});
  ASSERT_EQ(noffragments, 3);
  mergetoomanyfragments(maxnfragments);
  EXPECT_EQ(noffragments, 3);
}

TEST_F(OcrFragmentsTest, GapSizeBetweenUprightLetters) {
  // Bars over the full height 10 (scale 20), eight white columns apart: every row's gap is 8,
  // the average 8 - 20 / 10, and the gap size (15 * 8 + 6) / 8.
  canvas c(30, 10);
  c.box(0, 2, 10, 7).box(0, 15, 10, 20);
  testline line(c);
  measureline();
  fragmentsinorder([] {});
  addgapsizes();
  ASSERT_EQ(noffragments, 2);
  EXPECT_EQ(fragments[0].gapsize, 0);
  EXPECT_EQ(fragments[1].gapsize, 15);
}

TEST_F(OcrFragmentsTest, AFragmentJoinedToAnEarlierOneHasNoGap) {
  canvas c(40, 10);
  c.box(0, 2, 10, 7).box(0, 15, 10, 20).box(0, 28, 10, 33);
  testline line(c);
  measureline();
  fragmentsinorder([] {
    addfragjoin(0, 1, 300);
    addfragjoin(1, 0, 300);
  });
  addgapsizes();
  ASSERT_EQ(noffragments, 3);
  EXPECT_EQ(fragments[1].cutcosttoprev, 300);
  EXPECT_EQ(fragments[1].gapsize, 0);
  // The group of the first two ends at column 20; eight columns to the third.
  EXPECT_EQ(fragments[2].gapsize, 15);
}

TEST_F(OcrFragmentsTest, WithoutCutsEveryShapeIsAFragmentAndEveryOneAfterTheFirstStartsAGroup) {
  canvas c(50, 12);
  c.ring(1, 2, 11, 10, 2).box(1, 14, 11, 16).ring(1, 20, 11, 30, 2).dot(9, 34);
  testline line(c);
  measureline();
  fragments_findall(maxnfragments);
  ASSERT_EQ(noffragments, 4);
  for (int k = 0; k < noffragments; ++k) {
    EXPECT_EQ(fragments[k].cutcosttoprev, 0);
    if (k > 0) {
      EXPECT_GT(fragments[k].gapsize, 0) << k;
    }
  }
  EXPECT_EQ(fragments[0].gapsize, 0);
  EXPECT_EQ(fragments[1].left, 14);
  EXPECT_EQ(fragments[3].left, 34);
}

TEST_F(OcrFragmentsTest, TheGapMeasureLooksBackUpToFiveFragments) {
  // An underline (found first), a tall letter over its middle and a tall letter right of both,
  // none joined: each starts a group. The gap before the last letter is measured against the
  // two before it, so an underline reaching close to the last letter narrows that gap.
  int sizes[2] = {0, 0};
  for (int reach : {20, 46}) {
    tidyocr();
    canvas c(60, 80);
    c.box(70, 0, 72, reach).box(0, 30, 60, 40).box(0, 48, 60, 53);
    testline line(c);
    measureline();
    fragmentsinorder([] {});
    addgapsizes();
    ASSERT_EQ(noffragments, 3);
    ASSERT_EQ(fragments[2].left, 48);
    sizes[reach == 46] = fragments[2].gapsize;
  }
  EXPECT_LT(sizes[1], sizes[0]);
}

// Two strokes three columns wide leaning one column per three rows, with gap white columns
// between them in every row (none at all in the column projection when gap is small).
canvas leaning(int gap, int height, bool slanted) {
  canvas c(60, height);
  for (int r = 0; r < height; ++r) {
    int shift = slanted ? (height - 1 - r) / 3 : 0;
    c.box(r, 5 + shift, r + 1, 8 + shift);
    c.box(r, 8 + gap + shift, r + 1, 11 + gap + shift);
  }
  return c;
}

TEST_F(OcrFragmentsTest, TheSlantFillKeepsTheGapBetweenLeaningLetters) {
  int sizes[2] = {0, 0};
  for (bool slanted : {false, true}) {
    tidyocr();
    testline line(leaning(8, 18, slanted));
    measureline();
    fragmentsinorder([] {});
    addgapsizes();
    ASSERT_EQ(noffragments, 2);
    sizes[slanted] = fragments[1].gapsize;
  }
  // Upright (scale 36): (15 * 8 + 8 - 3) / 8. Leaning, only three columns between the strokes
  // are white, which would give (15 * 3 + 3) / 8 = 6; the slant fill narrows some rows by one
  // column at most, so the gap stays at least (15 * 7) / 8.
  EXPECT_EQ(sizes[0], 15);
  EXPECT_GE(sizes[1], 13);
  EXPECT_LE(sizes[1], 15);
}

TEST_F(OcrFragmentsTest, MonoCutCostsFollowTheWeakestColumnBetweenFragments) {
  canvas c(10, 4);
  c.box(0, 0, 2, 5).box(0, 8, 2, 10);
  testline line(c);
  noffragments = 3;
  fragments[0].right = 5;
  fragments[1].left = 8;
  fragments[1].cutcosttoprev = 100;
  fragments[1].right = 9;
  fragments[2].left = 9;  // no column between
  fragments[2].cutcosttoprev = 40;
  line.hproj = {10, 10, 10, 10, 10, 30, 25, 40, 10, 10};
  line.set();
  // avg = 165 / 10 = 16; the least of columns 5 .. 7 is 25, less 8 is 17.
  findcuts_redocutcostsformono();
  EXPECT_EQ(fragments[1].cutcosttoprev, (17 * 5120 / 16 + 100) / 2);
  EXPECT_EQ(fragments[2].cutcosttoprev, 40);
  // A weak column (below half the average, now 145 / 10) leaves the cost alone.
  fragments[1].cutcosttoprev = 100;
  line.hproj[6] = 5;
  findcuts_redocutcostsformono();
  EXPECT_EQ(fragments[1].cutcosttoprev, 100);
}

}  // namespace
