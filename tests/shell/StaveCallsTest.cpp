// The shell's part in stave finding: a newly opened page gets its staves, and the page store's
// hooks and the scanned-page buttons reach the list of pages with stave warnings.
#include <gtest/gtest.h>

#include "Code/Vendrel/getfpath.h"
#include "host/events/CarbonEvents.h"
#include "pages/PageList.h"
#include "document/PageReadingHooks.h"
#include "document/PageListViewHooks.h"
#include "pages/PageStoreFixture.h"
#include "reading/IntakeFixture.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
#include "shell/OwnToolbars.h"
#include "shell/Shell.h"
#include "shell/StaveCalls.h"

namespace {

class StaveCallsTest : public pagestest::PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    intaketest::Image page(1400, 800, 1, 0);
    for (int l = 0; l < 5; ++l)
      for (int t = 0; t < 3; ++t)
        for (int x = 120; x < 1280; ++x) page.at(x, 200 + 20 * l + t) = 1;
    intaketest::IntakeTest::Page(page);
    nScans = 1;
    currScan = 0;
    imageexists = true;
  }
  void TearDown() override {
    PreviewMode = false;
    ReadingThread = 0;
    nDodgyPages = 0;
    PageStoreTest::TearDown();
  }
};

// Only a stored page without staves, shown outside a preview while nothing is read, gets them.
TEST_F(StaveCallsTest, ANewlyOpenedPageGetsItsStaves) {
  struct Case {
    const char* name;
    bool preview;
    int reading;
    int stavesBefore;
    int stavesAfter;
  };
  const Case cases[] = {{"new page", false, 0, 0, 1},
                        {"staves from a stave file", false, 0, 2, 2},
                        {"preview", true, 0, 0, 0},
                        {"while a page is read", false, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewMode = c.preview;
    ReadingThread = c.reading;
    openScan.nStaves = c.stavesBefore;
    FindStavesOfNewPage();
    EXPECT_EQ(openScan.nStaves, c.stavesAfter);
  }
}

TEST_F(StaveCallsTest, ThePageStoreReachesTheListOfPagesWithWarnings) {
  HookGuard guard;
  guard.set(DodgyPagesScanRemoved, nullptr);
  guard.set(ClearDodgyPages, nullptr);
  guard.set(ShowBadStavesWarningOn, nullptr);
  guard.set(ShowPercussionStavesWarningOn, nullptr);
  InstallStaveFindingLinks();
  DodgyPage[0] = 3;
  DodgyPage[1] = 5;
  nDodgyPages = 2;
  DodgyPagesScanRemoved(3);
  ASSERT_EQ(nDodgyPages, 1);
  EXPECT_EQ(DodgyPage[0], 4);
  ClearDodgyPages();
  EXPECT_EQ(nDodgyPages, 0);
}

// The previous and next buttons of the scanned-page window, with the Command key held, step to
// the nearest page with a stave warning; the list they walk is page reading's.
TEST_F(StaveCallsTest, TheScannedPageButtonsStepThroughThePagesWithWarnings) {
  HookGuard guard;
  guard.keepAll();
  InstallStaveFindingLinks();
  static int shown;
  static std::vector<int> displayed;
  shown = 3;
  displayed.clear();
  guard.set(currentScannedPage, [] { return shown; });
  guard.set(numberOfScannedPages, [] { return 9; });
  guard.set(displayScanned, [](int page) {
    displayed.push_back(page);
    shown = page;
  });
  // Entries 0 and 10 are no pages of the window.
  const int flagged[] = {2, 10, 5, 0};
  std::copy(std::begin(flagged), std::end(flagged), DodgyPage);
  nDodgyPages = 4;
  EXPECT_EQ(DodgyPageCount(), 4);
  EXPECT_EQ(DodgyPageAt(2), 5);
  EXPECT_EQ(DodgyPageAt(4), -1);
  EXPECT_EQ(DodgyPageAt(-1), -1);
  host::NoteModifiers(cmdKey);
  ExcecuteGeneralButtonCommands(11, 0, 0);  // 3 -> 5
  ExcecuteGeneralButtonCommands(11, 0, 0);  // none after 5
  ExcecuteGeneralButtonCommands(10, 0, 0);  // 5 -> 2
  ExcecuteGeneralButtonCommands(10, 0, 0);  // none before 2
  host::NoteModifiers(0);
  ExcecuteGeneralButtonCommands(11, 0, 0);  // without Command: the next page, 3
  EXPECT_EQ(displayed, (std::vector<int>{5, 2, 3}));
}

}  // namespace
