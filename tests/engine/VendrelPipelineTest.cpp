// The engine's start-up and its reading of a page after the staves: the loading of the learned
// and language files, the progress and cancellation of every step, failures that unwind to the
// entry point from anywhere in the pipeline, reading many pages in one process, and the
// certainty of a cost.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/findstav.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/muslref.h"
#include "Code/Vendrel/ocrtext.h"
#include "Code/Vendrel/vendrel.h"
#include "EngineTest.h"
#include "VendrelEntry.h"
#include "support/TestEnv.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// What a read left in the manuscript model: systems, staves, bars and chords.
struct modelcounts {
  int systems = 0, staves = 0, bars = 0, symbols = 0;
  bool operator==(const modelcounts&) const = default;
};

modelcounts countmodel() {
  modelcounts m;
  if (thescore.nofpages != 1) return m;
  const MScriptPage& page = thescore.pages[0];
  m.systems = page.nofsystems;
  for (int s = 0; s < page.nofsystems; ++s) {
    const MScriptSystem& sys = page.systems[s];
    m.staves += sys.nofstaves;
    for (int t = 0; t < sys.nofstaves; ++t) {
      m.bars += sys.staves[t].nofbars;
      for (int b = 0; b < sys.staves[t].nofbars; ++b) m.symbols += sys.staves[t].bars[b].nofsymbols;
    }
  }
  return m;
}

std::ostream& operator<<(std::ostream& o, const modelcounts& m) {
  return o << m.systems << " systems, " << m.staves << " staves, " << m.bars << " bars, " << m.symbols
           << " symbols";
}

// Every case starts and ends with the engine tidied up, with the committed engine folder, and
// checks that neither heap holds more blocks at its end than at its start.
class VendrelPipelineTest : public EngineTest {
 protected:
  void SetUp() override {
    DeinitialiseVendrel();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    EngineTest::SetUp();
    seen = calls{};
  }
  void TearDown() override {
    DeinitialiseVendrel();
    EngineTest::TearDown();
  }

  // Starts the engine, hands it the page and finds the staves, as the application does.
  static void startpage(committedpage& page) {
    ASSERT_EQ(InitialiseVendrel(), 0);
    ASSERT_EQ(environ_guard([&] { return onebpp_kantelobmpsetup(page.bits(), page.width, page.height, 0); }),
              nullptr);
    ASSERT_EQ(VendrelFindFiveLineStaves(true, nullptr, nullptr), 0);
  }

  // Reads a page whole; the model it gave.
  static modelcounts readpage(committedpage& page) {
    modelcounts m;
    startpage(page);
    EXPECT_EQ(VendrelReadAfterStaves(0.8f, nullptr, nullptr), 0);
    EXPECT_EQ(environ_lasterror().tag, nullptr);
    m = countmodel();
    DeinitialiseVendrel();
    return m;
  }
};

// The clean page of note values: notes, rests, dots, beams, flags and ties of every length, and
// a quick read.
const char* const smallpage = "03-note-values/03-note-values-p1-300-clean.tif";

TEST_F(VendrelPipelineTest, StartUpLoadsEveryFileAndAFailedStartUpSaysWhy) {
  ASSERT_EQ(InitialiseVendrel(), 0);
  EXPECT_TRUE(ocrtext_ready());
  EXPECT_EQ(environ_lasterror().tag, nullptr);
  DeinitialiseVendrel();
  EXPECT_FALSE(ocrtext_ready());

  // An application folder without the learned symbol patterns, or without the language's data.
  struct brokenfolder {
    const char* what;
    std::vector<std::string> missing;
    bool expectmuslref;  // the symbol patterns' tag, not the letter recogniser's
  };
  const brokenfolder cases[] = {
      {"no learned symbol patterns", {"Learned/fssSTD", "Learned/fssOLD"}, true},
      {"no notehead patterns", {"Learned/nhSTD", "Learned/nhOLD"}, true},
      {"no letter patterns", {"Learned/Text"}, false},
      {"no language data", {"Langs/English"}, false},
  };
  for (const brokenfolder& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path app = testenv::MakeTempFolder("vendrelinit");
    fs::create_directories(app / "Resources");
    fs::copy(fs::path(KANTELO_SOURCE_DIR) / "Resources" / "Vendrel", app / "Resources" / "Vendrel",
             fs::copy_options::recursive);
    for (const std::string& f : c.missing) fs::remove_all(app / "Resources" / "Vendrel" / f);
    getfpath_setappfolder(app.c_str());
    EXPECT_EQ(InitialiseVendrel(), 1);
    errortag tag = environ_lasterror().tag;
    ASSERT_NE(tag, nullptr);
    if (c.expectmuslref)
      EXPECT_STREQ(tag, "Xrdomrdat");
    else
      EXPECT_STRNE(tag, "Xrdomrdat");
    DeinitialiseVendrel();
    EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  }
  getfpath_setappfolder(nullptr);
  EXPECT_EQ(InitialiseVendrel(), 1);  // no application folder at all
}

TEST_F(VendrelPipelineTest, AStartUpAfterAPageLeavesNothingOfIt) {
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load(smallpage));
  ASSERT_NO_FATAL_FAILURE(startpage(page));
  ASSERT_EQ(VendrelReadAfterStaves(0.8f, nullptr, nullptr), 0);
  ASSERT_GT(countmodel().systems, 0);
  ASSERT_EQ(InitialiseVendrel(), 0);
  EXPECT_EQ(thescore.nofpages, 0);
  EXPECT_EQ(findstav_nofstaves(), 0);
  EXPECT_EQ(onebpp_getwidth(), 0);
}

TEST_F(VendrelPipelineTest, ProgressRunsThroughTheScaledSharesOfTheWork) {
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load(smallpage));
  struct scaled {
    float scale;
    std::vector<int> progress;
  };
  const scaled cases[] = {
      {0.8f, {24, 27, 29, 35, 46, 59, 67, 72, 77, 80}},
      {1.0f, {30, 34, 37, 44, 58, 74, 84, 90, 97, 100}},
  };
  modelcounts first;
  for (const scaled& c : cases) {
    SCOPED_TRACE(c.scale);
    ASSERT_NO_FATAL_FAILURE(startpage(page));
    seen = calls{};
    EXPECT_EQ(VendrelReadAfterStaves(c.scale, onprogress, oncancel), 0);
    EXPECT_EQ(seen.progress, c.progress);
    modelcounts m = countmodel();
    EXPECT_GT(m.systems, 0);
    EXPECT_GE(m.staves, m.systems);
    EXPECT_GT(m.bars, m.staves);
    EXPECT_STREQ(thescore.title, "dummy title with \"quote\" for test");
    EXPECT_STREQ(thescore.pages[0].imagefpath, "unknown");
    if (c.scale == 0.8f)
      first = m;
    else
      EXPECT_EQ(m, first);  // the scale changes nothing but the progress
    DeinitialiseVendrel();
  }
}

TEST_F(VendrelPipelineTest, EveryCheckCanStopTheReadingAndTheNextReadIsWhole) {
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load(smallpage));
  const modelcounts whole = readpage(page);
  ASSERT_GT(whole.symbols, 0);
  ASSERT_EQ(heapmem_blocksinuse(), blocks_);

  // How many checks a whole read makes.
  ASSERT_NO_FATAL_FAILURE(startpage(page));
  seen = calls{};
  ASSERT_EQ(VendrelReadAfterStaves(0.8f, onprogress, oncancel), 0);
  const int checks = seen.checks;
  EXPECT_EQ(checks, 38);
  DeinitialiseVendrel();

  for (int stop = 1; stop <= checks; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_NO_FATAL_FAILURE(startpage(page));
    seen = calls{};
    seen.stopat = stop;
    EXPECT_EQ(VendrelReadAfterStaves(0.8f, onprogress, oncancel), 1);
    EXPECT_EQ(seen.checks, stop);  // nothing runs after the stop
    EXPECT_EQ(environ_lasterror().tag, nullptr);  // a stop is no failure
    EXPECT_NE(seen.progress.back(), 80);
    if (stop == 1) {
      EXPECT_EQ(seen.progress, std::vector<int>{24});
    }
    // The stop left its partial state; the tidy-up frees all of it.
    DeinitialiseVendrel();
    ASSERT_EQ(heapmem_blocksinuse(), blocks_);
    ASSERT_EQ(sheapmem_blocksinuse(), sblocks_);
    // The next read, after a stop at the start, in the middle and at the end, is whole.
    if (stop == 1 || stop == checks / 2 || stop == checks) {
      EXPECT_EQ(readpage(page), whole);
    }
  }
}

TEST_F(VendrelPipelineTest, AnExhaustedHeapMidPageUnwindsTidiesUpAndTheNextPageReads) {
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load(smallpage));
  const modelcounts whole = readpage(page);
  ASSERT_GT(whole.symbols, 0);

  // Ceilings on each heap, each four times the last, from 1 KB above what the page and its
  // staves hold until the reading has room: each one below that ends the reading with 1 and the
  // heap's tag, from whichever step met it; the engine is then tidied up (nothing left in either
  // heap, no model), and the next page reads whole.
  struct heapcase {
    const char* tag;
    std::size_t (*inuse)();
    void (*setlimit)(std::size_t);
  };
  const heapcase heaps[] = {{"Xheapmem", heapmem_bytesinuse, heapmem_setlimit},
                            {"Xsheapmem", sheapmem_bytesinuse, sheapmem_setlimit}};
  for (const heapcase& h : heaps) {
    SCOPED_TRACE(h.tag);
    int failures = 0;
    int result = 1;
    for (std::size_t extra = 1024; result != 0; extra *= 4) {
      SCOPED_TRACE(extra);
      ASSERT_NO_FATAL_FAILURE(startpage(page));
      seen = calls{};
      h.setlimit(h.inuse() + extra);
      result = VendrelReadAfterStaves(0.8f, onprogress, oncancel);
      h.setlimit(0);
      if (result == 0) break;
      ++failures;
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(environ_lasterror().tag, h.tag);
      EXPECT_EQ(thescore.nofpages, 0);
      EXPECT_EQ(heapmem_blocksinuse(), blocks_);
      EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
      EXPECT_EQ(readpage(page), whole);
      ASSERT_LT(extra, std::size_t{1} << 31);
    }
    DeinitialiseVendrel();
    if (h.setlimit == heapmem_setlimit) {
      EXPECT_GE(failures, 4);
    }
  }
}

TEST_F(VendrelPipelineTest, ABrokenCheckMidPageUnwindsTidiesUpAndTheNextPageReads) {
  committedpage page;
  ASSERT_NO_FATAL_FAILURE(page.load(smallpage));
  ASSERT_NO_FATAL_FAILURE(startpage(page));
  ASSERT_EQ(VendrelReadAfterStaves(0.8f, nullptr, nullptr), 0);
  const modelcounts whole = countmodel();
  // Reading the page again without a tidy-up breaks an engine check on the way (the finders'
  // records and the model are still there): the reading ends with 1 and the check's tag and
  // place, and everything is freed.
  seen = calls{};
  EXPECT_EQ(VendrelReadAfterStaves(0.8f, onprogress, oncancel), 1);
  const environ_error last = environ_lasterror();
  EXPECT_STREQ(last.tag, environ_insisttag);
  EXPECT_NE(last.sourcefile, nullptr);
  EXPECT_NE(seen.progress.back(), 80);
  EXPECT_EQ(thescore.nofpages, 0);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
  EXPECT_EQ(readpage(page), whole);
}

TEST_F(VendrelPipelineTest, TwentyPagesInARowLeaveNothingBehind) {
  // Five quick pages of the committed set, read in turn until twenty have been read; each page
  // gives the same model every time, and between pages the heaps hold what they held before
  // the first.
  const char* const names[] = {"02-scales-bass/02-scales-bass-p1-300-clean.tif",
                               "03-note-values/03-note-values-p1-300-clean.tif",
                               "04-clefs/04-clefs-p1-300-clean.tif",
                               "08-percussion/08-percussion-p1-300-clean.tif",
                               "14-piano-etude/14-piano-etude-p2-300-clean.tif"};
  constexpr int kinds = 5;
  std::vector<committedpage> pages(kinds);
  std::vector<modelcounts> firstread(kinds);
  for (int i = 0; i < kinds; ++i) ASSERT_NO_FATAL_FAILURE(pages[i].load(names[i]));
  for (int n = 0; n < 20; ++n) {
    SCOPED_TRACE(n);
    modelcounts m = readpage(pages[n % kinds]);
    EXPECT_GT(m.bars, 0);
    if (n < kinds)
      firstread[n] = m;
    else
      EXPECT_EQ(m, firstread[n % kinds]);
    ASSERT_EQ(heapmem_blocksinuse(), blocks_);
    ASSERT_EQ(sheapmem_blocksinuse(), sblocks_);
  }
}

TEST(VendrelCertaintyTest, CostsBecomeCertaintiesOfNinetyToAHundred) {
  struct row {
    int cost, percent, kantelo;
  };
  const row rows[] = {{0, 100, 100},  {100, 93, 99}, {1477, 37, 94},
                      {3000, 13, 91}, {5000, 3, 90}, {10000, 0, 90}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.cost);
    EXPECT_EQ(vendrelcost_to_percentagecertainty(r.cost), r.percent);
    EXPECT_EQ(vendrelcost_to_kantelopercentagecertainty(r.cost), r.kantelo);
  }
  // The program's scale maps 0 to 100 onto 90 to 100.
  const int percents[][2] = {{0, 90}, {50, 95}, {99, 100}, {100, 100}};
  for (const auto& p : percents) EXPECT_EQ(vendrelpercentage_to_kantelopercentagecertainty(p[0]), p[1]);
}

}  // namespace
