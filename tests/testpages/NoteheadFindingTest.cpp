// Notehead finding on every committed test page, one test per page: the page goes through the
// engine's after-staves pipeline (see ObjectFindingTest.cpp) and the heads it finds are matched
// against the ground truth's heads, whose kinds come from the piece's events. Each page prints
// the recall of each head kind (filled, open, whole, breve, grace, cross, stemless) and the
// precision of everything found, and none of them may drop below the committed baseline
// (tests/data/pages/BASELINE.md). Heads beyond the ledger lines the ledger-line finder finds are
// never looked for (the scales of page 01 reach far beyond the sixth ledger line); the percussion
// pages' cross heads are not heads to the finder. The figures summed per head kind and per kind
// of page come from the developer tool:
//   vendrelobjects --counts tests/data/pages
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"
#include "training/NoteheadScore.h"
#include "training/ObjectPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;
using namespace objectpipeline;
using namespace noteheadscore;

namespace {

class NoteheadFindingPageTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    vendreltidyup();
  }
  void TearDown() override { vendreltidyup(); }
};

}  // namespace

TEST_P(NoteheadFindingPageTest, FindsTheHeadsOfItsGroundTruth) { pagebaseline::ExpectAsBaseline(GetParam(), "heads"); }

INSTANTIATE_TEST_SUITE_P(Pages, NoteheadFindingPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });

// The head kinds and the matching, on a made-up page: one five-line stave of spacing 20 with its
// top line at row 100.
TEST(NoteheadMatchingTest, KindsFromTheEventsAndHeadsMatchedByRowAndColumns) {
  PageTruth truth;
  Stave s;
  s.system = 1;
  s.staff = 1;
  s.spacing = 20;
  s.thickness = 2;
  for (int j = 0; j < 5; ++j) s.lines.push_back(Segment{100, 100.0 + 20 * j, 900, 100.0 + 20 * j});
  truth.staves.push_back(s);
  MusicTruth music;
  auto note = [&](int id, int log, bool grace, bool pitched) {
    Note n;
    n.id = id;
    n.duration.log = log;
    n.grace.num = grace ? -1 : 0;
    n.pitched = pitched;
    music.notes.push_back(n);
  };
  auto symbol = [&](const char* kind, int event, double x0, double y0, double x1, double y1) {
    Symbol sym;
    sym.system = 1;
    sym.staff = 1;
    sym.kind = kind;
    sym.event = event;
    sym.box = MakeBox(x0, y0, x1, y1);
    sym.detail = "0";
    truth.symbols.push_back(sym);
  };
  note(1, 2, false, true);   // filled, with a stem
  note(2, 1, false, true);   // open, no stem: stemless
  note(3, 0, false, true);   // whole
  note(4, -1, false, true);  // breve
  note(5, 3, true, true);    // grace
  note(6, 2, false, false);  // drum
  symbol("NoteHead", 1, 200, 130, 226, 150);
  symbol("Stem", 1, 224, 80, 226, 140);
  symbol("NoteHead", 2, 300, 130, 326, 150);
  symbol("NoteHead", 3, 400, 130, 434, 150);
  symbol("NoteHead", 4, 500, 130, 540, 150);
  symbol("NoteHead", 5, 600, 133, 616, 147);
  symbol("NoteHead", 6, 700, 130, 726, 150);
  std::vector<ExpectedHead> heads = ExpectedHeads(truth, music);
  ASSERT_EQ(heads.size(), 6u);
  const int kinds[] = {kFilled, kStemless, kWhole, kBreve, kGrace, kCross};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(heads[i].kind, kinds[i]) << i;

  Found found;
  auto head = [&](double l, double r, double row, int type) {
    Found::Item it;
    it.box = MakeBox(l, row, r, row + 1);
    it.type = type;
    found.heads.push_back(it);
  };
  head(201, 226, 141, 1);  // the filled head, read as open: found, wrong type
  head(400, 434, 146, 2);  // the whole head, 6 rows off (under a third of a spacing)
  head(500, 540, 140, 2);  // the breve, as a semibreve: its type fits
  head(600, 616, 148, 4);  // the grace head 8 rows off: too far
  head(800, 826, 140, 0);  // nothing there
  HeadScore score = ScoreHeads(truth, heads, found);
  EXPECT_EQ(score.kinds[kFilled].expectedMatched, 1);
  EXPECT_EQ(score.typedKinds[kFilled].expectedMatched, 0);
  EXPECT_EQ(score.kinds[kWhole].expectedMatched, 1);
  EXPECT_EQ(score.typedKinds[kBreve].expectedMatched, 1);
  EXPECT_EQ(score.kinds[kGrace].expectedMatched, 0);
  EXPECT_EQ(score.kinds[kStemless].expectedMatched, 0);
  EXPECT_EQ(score.all.found, 5);
  EXPECT_EQ(score.all.foundMatched, 3);
  EXPECT_EQ(score.typed.foundMatched, 2);
  EXPECT_EQ(score.missed.size(), 3u);
}
