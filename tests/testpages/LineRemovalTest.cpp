// Stave-line removal on every committed test page, one test per page: the staves and their lines
// come from the page's ground truth, the reading task's line removal clears them from a copy of
// the page, and the page prints the share of line ink removed (outside every symbol and barline
// box) and the share of ink kept inside the noteheads, clefs, accidentals and rests. No share may
// drop below the committed baseline (tests/data/pages/BASELINE.md).
#include <gtest/gtest.h>

#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;

namespace {

class LineRemovalPageTest : public testing::TestWithParam<fs::path> {};

}  // namespace

TEST_P(LineRemovalPageTest, RemovesTheLinesAndKeepsTheSymbols) { pagebaseline::ExpectAsBaseline(GetParam(), "lineremoval"); }

INSTANTIATE_TEST_SUITE_P(Pages, LineRemovalPageTest, testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
