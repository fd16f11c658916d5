// Accidentals, dots, slurs, ties and hairpins on every committed page, held to the test pages'
// baseline (tests/data/pages/BASELINE.md): the staves and heads come from the page's ground
// truth, accidentals and dots are searched in the page as it is, and strokes are traced in the
// page with its stave lines erased by the engine.
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"

namespace {

class AssemblyFigures : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(AssemblyFigures, NoDropBelowTheBaseline) { pagebaseline::ExpectNoDrop(GetParam(), "assembly"); }

INSTANTIATE_TEST_SUITE_P(Pages, AssemblyFigures, ::testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const auto& info) { return pagebaseline::TestName(info.param); });

}  // namespace
