// The engine's stave-finding entry points: their results, progress values and checks, the
// last error they keep, and a committed page read under rising heap ceilings.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Code/Vendrel/findskew.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "EngineTest.h"
#include "VendrelEntry.h"

namespace {

using namespace enginetest;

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

// ---- The last error: what ended an entry point, told apart from a stop ----

TEST_F(StaveEntryTest, TheLastErrorSaysWhatEndedTheEntryPoint) {
  // Each way an entry point ends: its result, and the tag it leaves as the last error (none for
  // a finished search and for a stop).
  struct ending {
    const char* what;
    int result;
    const char* tag;
  };
  bitmap strokes(600, 300);
  for (int x = 20; x < 580; x += 20) strokes.fill(40, x, 70, x + 4);
  vendrel_kantelostave seven{};
  seven.left = 300;
  seven.right = 900;
  seven.lines = 7;  // more lines than a stave can have
  std::vector<std::int16_t> offsets(vendrel_offsetsperstave, 0);

  const ending endings[] = {
      {"finished", 0, nullptr},
      {"stopped by the callback", 1, nullptr},
      {"a page without runs", 1, "Xnovsegs"},
      {"a page without stave lines", 9999, "Xnostaves"},
      {"an exhausted engine heap", 1, "Xheapmem"},
      {"a broken check", 9999, environ_insisttag},
  };
  for (const ending& e : endings) {
    SCOPED_TRACE(e.what);
    findstav_tidyup();
    tidyengine();
    seen = calls{};
    environ_setlasterror({"Xearlier", "earlier.cpp", 1});  // each entry point starts afresh
    std::string_view what = e.what;
    int result = -1;
    if (what == "a page without runs") {
      ASSERT_STREQ(setuppage(bitmap(200, 100)), "Xnovsegs");
      result = VendrelFindFiveLineStaves(true, onprogress, oncancel);
    } else if (what == "a page without stave lines") {
      ASSERT_EQ(setuppage(strokes), nullptr);
      result = VendrelFindFiveLineStaves(true, onprogress, oncancel);
    } else if (what == "a broken check") {
      ASSERT_EQ(setuppage(musicpage()), nullptr);
      result = VendrelUseKanteloStaves(&seven, offsets.data(), 1, onprogress, oncancel);
    } else {
      ASSERT_EQ(setuppage(musicpage()), nullptr);
      if (what == "stopped by the callback") seen.stopat = 10;
      if (what == "an exhausted engine heap") heapmem_setlimit(heapmem_bytesinuse() + 2000);
      result = VendrelFindFiveLineStaves(true, onprogress, oncancel);
      heapmem_setlimit(0);
    }
    EXPECT_EQ(result, e.result);
    environ_error last = environ_lasterror();
    if (e.tag == nullptr) {
      EXPECT_EQ(last.tag, nullptr);
      EXPECT_EQ(last.sourcefile, nullptr);
    } else {
      EXPECT_STREQ(last.tag, e.tag);
    }
    if (what == "a broken check") {
      // A broken check names its place: the stave converter's line-count check.
      ASSERT_NE(last.sourcefile, nullptr);
      EXPECT_NE(std::strstr(last.sourcefile, "findstavfin.cpp"), nullptr);
      EXPECT_GT(last.line, 0);
    }
  }
  findstav_tidyup();
}

TEST_F(StaveEntryTest, EntryPointsRegisterTheHeapsFailureFunctions) {
  // The fixture starts every case without failure functions: after an entry point has run, an
  // exhausted heap anywhere in the engine unwinds with its tag instead of answering false.
  ASSERT_EQ(setuppage(musicpage()), nullptr);
  ASSERT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
  heapmem_setlimit(heapmem_bytesinuse() + 8);
  sheapmem_setlimit(sheapmem_bytesinuse() + 8);
  int* block = nullptr;
  EXPECT_STREQ(environ_guard([&] { heapmem_alloc(&block, 100); }), "Xheapmem");
  EXPECT_STREQ(environ_guard([&] { sheapmem_alloc(&block, 100); }), "Xsheapmem");
  EXPECT_EQ(block, nullptr);
  findstav_tidyup();
}

// ---- A committed page under rising heap ceilings ----

// The staves found: per stave its line count, left and right ends and top line at the middle.
std::vector<std::vector<int>> stavesfound() {
  std::vector<std::vector<int>> staves;
  for (int s = 0; s < findstav_nofstaves(); ++s) {
    int middle = (findstav_leftposn(s) + findstav_rightposn(s)) / 2;
    staves.push_back({findstav_noflines(s), findstav_leftposn(s), findstav_rightposn(s),
                      findstav_toplineposn(s, middle), findstav_systemnum(s)});
  }
  return staves;
}

TEST_F(StaveEntryTest, ACommittedPageUnderRisingHeapCeilingsFailsCleanlyThenReadsNormally) {
  // The clean first page of the treble scales, 2480 x 3508 pixels at 300 dpi.
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load("01-scales-treble/01-scales-treble-p1-300-clean.tif"));
  auto setup = [&] {
    findstav_tidyup();
    tidyengine();
    return environ_guard([&] { return onebpp_kantelobmpsetup(page.bits(), page.width, page.height, 0); });
  };
  ASSERT_EQ(setup(), nullptr);
  ASSERT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
  const std::vector<std::vector<int>> expected = stavesfound();
  ASSERT_EQ(expected.size(), 7u);  // the page's seven staves

  // Ceilings on the engine heap, each twice the last, from 1 KB above what the page itself
  // holds until the search has room: every one below that ends the search with result 1 and
  // the heap's tag, the page can then be read normally at once, and nothing is left behind once
  // the engine is tidied up.
  int failures = 0;
  int result = 1;
  for (std::size_t extra = 1024; result != 0; extra *= 2) {
    SCOPED_TRACE(extra);
    ASSERT_EQ(setup(), nullptr);
    heapmem_setlimit(heapmem_bytesinuse() + extra);
    result = VendrelFindFiveLineStaves(true, nullptr, nullptr);
    heapmem_setlimit(0);
    if (result == 0) break;
    ++failures;
    EXPECT_EQ(result, 1);
    EXPECT_STREQ(environ_lasterror().tag, "Xheapmem");
    EXPECT_EQ(findstav_nofstaves(), 0);  // half-built staves are never readable
    if (failures % 3 == 1) {
      // The same page read again at once, without the ceiling, reads normally (tried after
      // every third ceiling: a whole read is the slow part of the test).
      EXPECT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
      EXPECT_EQ(environ_lasterror().tag, nullptr);
      EXPECT_EQ(stavesfound(), expected);
    }
    findstav_tidyup();
    tidyengine();
    ASSERT_EQ(heapmem_blocksinuse(), blocks_);
    ASSERT_EQ(sheapmem_blocksinuse(), sblocks_);
    ASSERT_LT(extra, std::size_t{1} << 30);
  }
  EXPECT_GE(failures, 8);
  EXPECT_EQ(environ_lasterror().tag, nullptr);
  EXPECT_EQ(stavesfound(), expected);

  // And without a ceiling the page reads as it did before any of them.
  ASSERT_EQ(setup(), nullptr);
  EXPECT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
  EXPECT_EQ(stavesfound(), expected);
  findstav_tidyup();
}

}  // namespace
