// The noteheads page reading finds on the committed test pages, read along the reading road
// (intake, staves, line removal, the engine, the notehead finder per stave), against the
// baseline (tests/data/pages/BASELINE.md, measure "noteheads"). The default run takes the pages
// of one piece at every resolution and kind and two more; every page runs in the slow run
// (-DKANTELO_SLOW_PAGE_TESTS=ON, label "slow", which sets KANTELO_NOTEHEADS_ALL_PAGES).
#include <gtest/gtest.h>

#include <cstdlib>

#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;

namespace {

class NoteheadFiguresTest : public testing::TestWithParam<fs::path> {};

fs::path Page(const char* key) { return fs::path(KANTELO_TEST_DATA_DIR) / "pages" / (std::string(key) + ".txt"); }

std::vector<fs::path> AllPages() {
  return std::getenv("KANTELO_NOTEHEADS_ALL_PAGES") ? groundtruth::PageTruthFiles() : std::vector<fs::path>{};
}

}  // namespace

TEST_P(NoteheadFiguresTest, FindsTheHeadsAtLeastAsWellAsTheBaseline) {
  pagebaseline::ExpectAsBaseline(GetParam(), "noteheads");
}

INSTANTIATE_TEST_SUITE_P(Pages, NoteheadFiguresTest,
                         testing::Values(Page("05-piano-minuet/05-piano-minuet-p1-150-clean"),
                                         Page("05-piano-minuet/05-piano-minuet-p1-200-clean-grey"),
                                         Page("05-piano-minuet/05-piano-minuet-p1-300-clean"),
                                         Page("05-piano-minuet/05-piano-minuet-p1-300-scan"),
                                         Page("05-piano-minuet/05-piano-minuet-p1-600-clean"),
                                         Page("03-note-values/03-note-values-p1-300-blur-thick"),
                                         Page("09-string-trio/09-string-trio-p1-400-clean")),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
INSTANTIATE_TEST_SUITE_P(AllPages, NoteheadFiguresTest, testing::ValuesIn(AllPages()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
