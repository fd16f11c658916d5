// The engine's stave-finding entry points: their results, progress values and checks.
#include <string>
#include <vector>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// What the callbacks saw; the callbacks are plain functions, so the record is file-wide.
struct calls {
  std::vector<int> progress;
  int checks = 0;
  int stopat = -1;  // the check (counted from 1) that answers stop; -1 never
};
calls seen;

void onprogress(int percent) { seen.progress.push_back(percent); }
int oncancel(int flag) {
  EXPECT_EQ(flag, 1);
  ++seen.checks;
  return seen.checks == seen.stopat ? 0 : 1;
}

// A page of two systems of two five-line staves (spacing 12, lines 2 rows thick), each system
// joined at its left end by a line, with a few stems and noteheads.
bitmap musicpage() {
  bitmap b(1200, 700);
  for (int sys = 0; sys < 2; ++sys) {
    int top = 60 + 300 * sys;
    drawstave(b, top, 100, 1100, 5, 12, 2);
    drawstave(b, top + 120, 100, 1100, 5, 12, 2);
    b.fill(top, 100, top + 120 + 50, 103);
    for (int x = 200; x < 1000; x += 90) {
      b.fill(top + 10, x, top + 48, x + 2);        // a stem
      b.fill(top + 40, x - 12, top + 50, x + 2);   // its head
    }
  }
  return b;
}

class StaveEntryTest : public StaveTest {
 protected:
  void SetUp() override {
    StaveTest::SetUp();
    seen = calls{};
  }
};

TEST_F(StaveEntryTest, FindFiveLineStavesReportsItsStepsAndFindsTheStaves) {
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  EXPECT_EQ(VendrelFindFiveLineStaves(true, onprogress, oncancel), 0);
  EXPECT_EQ(seen.progress, (std::vector<int>{0, 10, 25, 75, 85, 95, 100}));
  // Ten checks of its own and seven polls of the bare-line analysis.
  EXPECT_EQ(seen.checks, 17);
  ASSERT_EQ(findstav_nofstaves(), 4);
  EXPECT_EQ(findstav_nofsystems(), 2);
  EXPECT_EQ(findstav_systemsize(0), 2);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(findstav_noflines(s), 5);
    EXPECT_NEAR(findstav_spacingforstave(s), 12 * 1024, 512);
    EXPECT_NEAR(findstav_toplineposn(s, 600), 60 + 300 * (s / 2) + 120 * (s % 2) + 1, 1);
    EXPECT_NEAR(findstav_leftposn(s), 100, 3);
    EXPECT_NEAR(findstav_rightposn(s), 1100, 3);
  }
  EXPECT_NEAR(findscal_getspacing(), 12 * 1024, 512);
  EXPECT_EQ(findskew_calcfromstaves(), 0);
}

TEST_F(StaveEntryTest, WithoutSixLineStavesThereIsNo95) {
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  EXPECT_EQ(VendrelFindFiveLineStaves(false, onprogress, oncancel), 0);
  EXPECT_EQ(seen.progress, (std::vector<int>{0, 10, 25, 75, 85, 100}));
  EXPECT_EQ(seen.checks, 13);
  EXPECT_EQ(findstav_nofstaves(), 4);
}

TEST_F(StaveEntryTest, EachCheckCanStopTheSearch) {
  // The progress already reported when the k-th call of the callback answers stop: the first
  // check follows the runs; calls 2 to 8 are the bare-line analysis's own polls, which end the
  // search at once; then come the checks between the passes' steps.
  struct stop {
    int k;
    std::vector<int> progress;
  };
  const std::vector<stop> stops = {{1, {0}},
                                   {2, {0, 10}},
                                   {8, {0, 10}},
                                   {9, {0, 10}},
                                   {10, {0, 10, 25}},
                                   {11, {0, 10, 25}},
                                   {12, {0, 10, 25, 75}},
                                   {13, {0, 10, 25, 75, 85}},
                                   {16, {0, 10, 25, 75, 85}},
                                   {17, {0, 10, 25, 75, 85, 95}}};
  for (const stop& s : stops) {
    SCOPED_TRACE(s.k);
    findstav_tidyup();
    tidyengine();
    ASSERT_EQ(setuppage(musicpage()), nullptr);
    seen = calls{};
    seen.stopat = s.k;
    EXPECT_EQ(VendrelFindFiveLineStaves(true, onprogress, oncancel), 1);
    EXPECT_EQ(seen.progress, s.progress);
    EXPECT_EQ(seen.checks, s.k);
  }
  findstav_tidyup();
}

TEST_F(StaveEntryTest, APageWithoutRunsGivesOneFromFiveLineAnd9999FromTheFullSearch) {
  EXPECT_STREQ(setuppage(bitmap(200, 100)), "Xnovsegs");
  EXPECT_EQ(VendrelFindFiveLineStaves(true, onprogress, oncancel), 1);
  EXPECT_EQ(seen.progress, (std::vector<int>{0}));
  seen = calls{};
  EXPECT_EQ(VendrelFindStaves(onprogress, oncancel), 9999);
  EXPECT_EQ(seen.progress, (std::vector<int>{0}));
}

TEST_F(StaveEntryTest, APageWithoutStaveLinesGives9999) {
  bitmap b(600, 300);
  for (int x = 20; x < 580; x += 20) b.fill(40, x, 70, x + 4);  // short strokes only
  ASSERT_EQ(setuppage(b), nullptr);
  EXPECT_EQ(VendrelFindFiveLineStaves(true, onprogress, oncancel), 9999);
  EXPECT_EQ(findstav_nofstaves(), 0);
}

TEST_F(StaveEntryTest, TheFullSearchReportsItsSteps) {
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  EXPECT_EQ(VendrelFindStaves(onprogress, oncancel), 0);
  EXPECT_EQ(seen.progress, (std::vector<int>{0, 10, 25, 50, 60, 65, 65, 70, 75, 90, 100}));
  EXPECT_EQ(seen.checks, 29);  // 22 of its own, 7 of the bare-line analysis
  EXPECT_EQ(findstav_nofstaves(), 4);
  EXPECT_EQ(findstav_nofsystems(), 2);
}

TEST_F(StaveEntryTest, TheApplicationsStavesAreRefinedAndKeptInTheirSystems) {
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  std::vector<vendrel_kantelostave> staves(4);
  std::vector<std::int16_t> offsets(4 * vendrel_offsetsperstave, 0);
  for (int s = 0; s < 4; ++s) {
    staves[s] = vendrel_kantelostave{};
    staves[s].left = 100;
    staves[s].right = 1100;
    staves[s].top = static_cast<std::int16_t>(60 + 300 * (s / 2) + 120 * (s % 2) + 1);
    staves[s].lines = 5;
    staves[s].system = static_cast<std::int16_t>(s / 2);
    for (int j = 0; j < 5; ++j)
      for (int q = 0; q < vendrel_offsetsamples; ++q)
        offsets[s * vendrel_offsetsperstave + j * vendrel_offsetsamples + q] = static_cast<std::int16_t>(12 * j);
  }
  seen.stopat = 1;  // never asked
  EXPECT_EQ(VendrelUseKanteloStaves(staves.data(), offsets.data(), 4, onprogress, oncancel), 0);
  EXPECT_EQ(seen.progress, (std::vector<int>{30, 50, 60, 70, 80, 90, 100}));
  EXPECT_EQ(seen.checks, 0);
  ASSERT_EQ(findstav_nofstaves(), 4);
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(findstav_systemnum(s), s / 2);
    EXPECT_EQ(findstav_noflines(s), 5);
    EXPECT_NEAR(findstav_toplineposn(s, 600), staves[s].top, 1);
  }
  EXPECT_GT(findstav_stafflinethickness(), 0);  // measured on the way, the page had none yet
  EXPECT_NEAR(findscal_getspacing(), 12 * 1024, 512);
}

TEST_F(StaveEntryTest, NoApplicationStavesOrABrokenStaveGive9999AndLeaveNoStaves) {
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  EXPECT_EQ(VendrelUseKanteloStaves(nullptr, nullptr, 0, onprogress, oncancel), 9999);
  vendrel_kantelostave narrow{};
  narrow.left = 300;
  narrow.right = 300;
  narrow.lines = 5;
  std::vector<std::int16_t> offsets(vendrel_offsetsperstave, 0);
  EXPECT_EQ(VendrelUseKanteloStaves(&narrow, offsets.data(), 1, onprogress, oncancel), 9999);
  EXPECT_EQ(findstav_nofstaves(), 0);
  narrow.right = 900;
  narrow.lines = 7;  // more lines than a stave can have
  EXPECT_EQ(VendrelUseKanteloStaves(&narrow, offsets.data(), 1, onprogress, oncancel), 9999);
  EXPECT_EQ(findstav_nofstaves(), 0);
}

}  // namespace
