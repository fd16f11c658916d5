// The page's reading up to the resolved hypothesis graph on every committed test page, one test
// per page: line-and-head finders, graph building, erase-copy, fixed-size symbol recognition,
// symbol joints and key signatures, overlap, reject and two-voice resolution. The objects the
// graph keeps are matched against the ground truth kind by kind (noteheads, stems, beams, flags,
// rests, accidentals, clefs, key and time signatures, dots, barlines, slurs and ties, dynamics,
// articulations). Each page prints one line, per kind right/found,matched/expected before and
// after resolution:
//   GRAPHPAGE image vertices N KIND r/f,m/e>r/f,m/e ...
// Each kind with enough objects on the page must stay above floors a few points below what the
// pages of its set (clean or degraded) reach after resolution, and resolution must never lower
// the precision of stems, beams and barlines, the kinds the finders offer as loose candidates.
// The figures summed over all pages come from the developer tool:
//   vendrelgraph tests/data/pages
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "training/GraphPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;
using namespace graphpipeline;

namespace {

struct Floor {
  double precision;
  double recall;
};

// A figure is held to its floor only when the page has at least this many expected (and, for
// precision, found) objects of the kind.
constexpr int kFewest = 8;

// Floors per kind in the order of graphpipeline::Kind. Stems, beams and dots need a head the head
// finder found, so their recall follows the heads' (the scales pages' many ledger-line heads, the
// percussion page's cross heads). Rests take no part in joints, so their precision is that of
// the classifier. An accidental is read as a key signature when it stands where the clef's key
// would start and an accidental that overlaps its head's ink loses to it: their recall is low on
// the scales pages. The barlines of the page rotated by 4 degrees break up.
const Floor kCleanFloors[kKinds] = {{0.97, 0.56}, {0.97, 0.53}, {0.97, 0.40}, {0.97, 0.72}, {0.31, 0.84},
                                    {0.00, 0.00}, {0.97, 0.92}, {0.54, 0.97}, {0.97, 0.97}, {0.97, 0.61},
                                    {0.95, 0.97}, {0.39, 0.93}, {0.97, 0.97}, {0.97, 0.60}};
const Floor kDegradedFloors[kKinds] = {{0.90, 0.56}, {0.93, 0.53}, {0.97, 0.40}, {0.97, 0.84}, {0.31, 0.84},
                                       {0.00, 0.07}, {0.97, 0.92}, {0.59, 0.97}, {0.97, 0.97}, {0.97, 0.61},
                                       {0.97, 0.09}, {0.63, 0.97}, {0.97, 0.97}, {0.97, 0.60}};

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

TEST_P(GraphResolutionPageTest, KeepsTheObjectsOfItsGroundTruth) {
  const fs::path& truthPath = GetParam();
  PageTruth truth;
  std::string error;
  ASSERT_TRUE(ReadPageTruth(truthPath, truth, error)) << error;
  objectpipeline::EnginePage page;
  ASSERT_TRUE(objectpipeline::LoadTruthPage(truthPath, truth, page, error)) << error;
  GraphRun g = RunGraph(page);
  ASSERT_EQ(g.run.staveResult, 0);
  ASSERT_EQ(g.run.tag, nullptr) << "step " << g.run.failedStep << " failed: " << g.run.tag;
  EXPECT_FALSE(g.capped) << g.vertices << " vertices";

  const Score before = ScoreObjects(truth, g.before);
  const Score after = ScoreObjects(truth, g.after);
  std::printf("GRAPHPAGE %s vertices %d", truth.image.c_str(), g.vertices);
  for (int k = 0; k < kKinds; ++k) {
    const Tally& b = before.kinds[k];
    const Tally& a = after.kinds[k];
    std::printf(" %s %d/%d,%d/%d>%d/%d,%d/%d", KindName(k), b.foundMatched, b.found, b.expectedMatched, b.expected,
                a.foundMatched, a.found, a.expectedMatched, a.expected);
  }
  std::printf("\n");

  const Floor(&floors)[kKinds] = truth.variant == "clean" ? kCleanFloors : kDegradedFloors;
  for (int k = 0; k < kKinds; ++k) {
    const Tally& t = after.kinds[k];
    if (t.found >= kFewest && t.expected >= kFewest) {
      EXPECT_GE(t.Precision(), floors[k].precision) << KindName(k);
    }
    if (t.expected >= kFewest) {
      EXPECT_GE(t.Recall(), floors[k].recall) << KindName(k);
    }
  }
  for (int k : {kStems, kBeams, kBarlines}) {
    if (after.kinds[k].found > 0) {
      EXPECT_GE(after.kinds[k].Precision(), before.kinds[k].Precision()) << KindName(k);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, GraphResolutionPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return objectpipeline::PageTestName(info.param); });
