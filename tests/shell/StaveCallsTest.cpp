// The shell's part in stave finding: a newly opened page gets its staves, and the page store's
// hooks reach the list of pages with stave warnings.
#include <gtest/gtest.h>

#include "Code/Vendrel/getfpath.h"
#include "pages/PageList.h"
#include "document/PageReadingHooks.h"
#include "pages/PageStoreFixture.h"
#include "reading/IntakeFixture.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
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

}  // namespace
