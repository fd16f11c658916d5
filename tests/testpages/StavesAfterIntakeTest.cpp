// The program's own stave finding on every committed test page, one test per page: the page goes
// through the page intake into the page shown and makeStaveData finds its staves, as for a newly
// opened page (tools/training/StaveFigures.h). Each page prints its figures and none may drop
// below the committed baseline (measure "staves"). On every clean page, every stave of the ground
// truth (the first twelve where it has more) is found with its number of lines, its lines within
// one row of the truth's at eight columns, the systems as engraved, and no stave warning. The
// page-by-page listing with the warnings and the resolution advice comes from the developer tool:
//   readpage tests/data/pages
#include <gtest/gtest.h>

#include <string>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/vendrel.h"
#include "document/OpenFiles.h"
#include "host/resources/HostResources.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "reading/StaveFinding.h"
#include "records/PageRecord.h"
#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"
#include "training/StaveFigures.h"

namespace fs = std::filesystem;

namespace {

class StavesAfterIntakePageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    ASSERT_EQ(intmath_init(), nullptr);
  }
  void TearDown() override {
    Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
    Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
    Mem_Free(reinterpret_cast<void**>(&openScan.greyArea));
    openScan.nStaves = 0;
    currScan = -1;
    nScans = 0;
    imageexists = false;
    vendreltidyup();
  }
};

}  // namespace

TEST_P(StavesAfterIntakePageTest, FindsTheStavesOfItsGroundTruth) {
  stavefigures::PageStaves p;
  std::string error;
  ASSERT_TRUE(baseline::StartClean(error)) << error;
  ASSERT_TRUE(stavefigures::ReadPageStaves(GetParam(), p, error)) << error;
  pagebaseline::ExpectAsBaseline(GetParam(), {{"staves.staves", p.found, p.right, p.expected, p.right},
                                          {"staves.systems", p.systemsFound, p.systemsMatched, p.systemsExpected,
                                           p.systemsMatched}});
  groundtruth::PageTruth truth;
  ASSERT_TRUE(groundtruth::ReadPageTruth(GetParam(), truth, error)) << error;
  if (truth.variant != "clean") return;
  EXPECT_EQ(p.found, p.expected);
  EXPECT_EQ(p.right, p.expected);
  EXPECT_TRUE(p.systemsRight);
  EXPECT_EQ(p.warningBits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, StavesAfterIntakePageTest, testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });

// Stave fitting on a committed page: each stave of the page, nudged by a few pixels, is pulled back
// onto its lines to within one pixel of where stave finding put it. The top-line search reaches
// two steps of resolution / 200 pixels (two rows here) from where the stave lies, and the fitted
// curve runs one row below its control values, so a stave is found again from up to three rows
// above its line but only from one row below. Its ends go to the outer edges of the barlines
// closing it, which may lie a barline's width beyond the engine's ends.
TEST_F(StavesAfterIntakePageTest, NudgedStavesAreFittedBack) {
  const fs::path truth = fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages/05-piano-minuet/05-piano-minuet-p1-300-clean.txt";
  stavefigures::PageStaves p;
  std::string error;
  ASSERT_TRUE(stavefigures::ReadPageStaves(truth, p, error)) << error;
  ASSERT_EQ(p.found, 8);
  for (int i = 0; i < p.found; ++i)
    for (int nudge : {-3, -2, 1}) {
      SCOPED_TRACE(testing::Message() << "stave " << i << " nudged " << nudge);
      const StaveData found = openScan.staves[i];
      StaveData d = found;
      d.top = int16_t(d.top + nudge);
      d.bottom = int16_t(d.bottom + nudge);
      d.centreTop = int16_t(d.centreTop + nudge);
      d.rightTop = int16_t(d.rightTop + nudge);
      openScan.staveLinesBuilt[i] = 0;
      LockStaveAndAnalyse(&d.left, &d.right, &d.top, &d.bottom, &d.centreX, &d.centreTop, &d.rightTop, &d.lines,
                          &d.thickness, &d.slope, &d.kind, i, true, &openScan);
      EXPECT_EQ(d.lines, 5);
      EXPECT_NEAR(d.top, found.top, 1);
      EXPECT_NEAR(d.bottom, found.bottom, 1);
      EXPECT_NEAR(d.rightTop, found.rightTop, 1);
      EXPECT_NEAR(d.left, found.left, 6);
      EXPECT_NEAR(d.right, found.right, 6);
      openScan.staves[i] = found;
    }
}
