// Page reading's classifiers on every committed test page, one test per page, with the committed
// data files: the character recogniser on the single-digit fret numbers of tablature staves, and
// the n-tuple notehead examples on the filled heads and on head-sized cut-outs of other symbols.
// No page's figures may drop below the committed baseline (tests/data/pages/BASELINE.md). The
// figures summed over clean and degraded pages come from the developer tools:
//   textchrs eval Resources/TextChrs tests/data/pages/07-guitar
//   notation eval Resources/Notation tests/data/pages
#include <gtest/gtest.h>

#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"

namespace fs = std::filesystem;

namespace {

class ClassifierFiguresPageTest : public testing::TestWithParam<fs::path> {};

}  // namespace

TEST_P(ClassifierFiguresPageTest, ReadsItsFretDigitsAndFilledHeads) {
  pagebaseline::ExpectAsBaseline(GetParam(), "classifiers");
}

INSTANTIATE_TEST_SUITE_P(Pages, ClassifierFiguresPageTest, testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
