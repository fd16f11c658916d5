// The page's reading up to the resolved hypothesis graph on every committed test page, one test
// per page: line-and-head finders, graph building, erase-copy, fixed-size symbol recognition,
// symbol joints and key signatures, overlap, reject and two-voice resolution. The objects the
// graph keeps are matched against the ground truth kind by kind (noteheads, stems, beams, flags,
// rests, accidentals, clefs, key and time signatures, dots, barlines, slurs and ties, dynamics,
// articulations). Each page prints its figures before and after resolution, per kind
// right/found,matched/expected; no kind's precision or recall after resolution may drop below the
// committed baseline (tests/data/pages/BASELINE.md), the graph must stay within its limit, and
// resolution must never lower the precision of stems, beams and barlines, the kinds the finders
// offer as loose candidates. The figures summed over all pages come from the developer tool:
//   vendrelgraph tests/data/pages
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"
#include "training/Baseline.h"
#include "training/GraphPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;

namespace {

class GraphResolutionPageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    vendreltidyup();
  }
  void TearDown() override { vendreltidyup(); }
};

}  // namespace

// The page is read once; its kept objects are compared with the baseline and with those offered.
TEST_P(GraphResolutionPageTest, KeepsTheObjectsOfItsGroundTruth) {
  baseline::GraphFigures graph;
  std::string error;
  ASSERT_TRUE(baseline::StartClean(error)) << error;
  ASSERT_TRUE(baseline::MeasureGraph(GetParam(), graph, error)) << error;
  std::printf("BEFORE %s\n", baseline::Describe(graph.before).c_str());
  EXPECT_FALSE(graph.capped) << graph.vertices << " vertices";
  pagebaseline::ExpectAsBaseline(GetParam(), graph.after);
  ASSERT_EQ(graph.before.size(), graph.after.size());
  for (int k : {graphpipeline::kStems, graphpipeline::kBeams, graphpipeline::kBarlines}) {
    const baseline::Figure &before = graph.before[k], &after = graph.after[k];
    if (after.found > 0) {
      EXPECT_GE(after.Precision(), before.Precision()) << after.kind;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, GraphResolutionPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
