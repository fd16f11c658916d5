// Notehead finding on every committed test page, one test per page: the page goes through the
// engine's after-staves pipeline (see ObjectFindingTest.cpp) and the heads it finds are matched
// against the ground truth's heads, whose kinds come from the piece's events. Each page prints
//   HEADS image kind m/e ... precision r/f
// and holds floors a few points below what the finder reaches on it: the recall of each head
// kind with at least eight heads on the page, and the precision of everything found. The figures
// summed per head kind and per kind of page come from the developer tool:
//   vendrelobjects --counts tests/data/pages
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "training/NoteheadScore.h"
#include "training/ObjectPipeline.h"

namespace fs = std::filesystem;
using namespace groundtruth;
using namespace objectpipeline;
using namespace noteheadscore;

namespace {

constexpr int kFewest = 8;

// Per page: the lowest recall of each head kind (filled, open, whole, breve, grace, cross,
// stemless; -1 where the page has too few heads of the kind to say), then the lowest precision.
// Heads beyond the ledger lines the ledger-line finder finds are never looked for (the scales
// of page 01 reach far beyond the sixth ledger line); the percussion pages' cross heads are not
// heads to the finder (about half of their heads are crosses).
struct PageFloors {
  double recall[kHeadKinds];
  double precision;
};
const std::map<std::string, PageFloors>& Floors() {
  static const std::map<std::string, PageFloors> floors = {
      {"01-scales-treble-p1-300-clean", {{0.55, 0.47, 0.72, -1, -1, -1, -1}, 0.89}},
      {"01-scales-treble-p1-300-rot+1.5", {{0.55, 0.47, 0.72, -1, -1, -1, -1}, 0.93}},
      {"02-scales-bass-p1-300-clean", {{0.97, -1, -1, -1, -1, -1, -1}, 0.90}},
      {"02-scales-bass-p1-300-noise", {{0.97, -1, -1, -1, -1, -1, -1}, 0.93}},
      {"03-note-values-p1-300-blur-thick", {{0.65, 0.97, -1, -1, -1, -1, -1}, 0.65}},
      {"03-note-values-p1-300-clean", {{0.65, 0.97, -1, -1, -1, -1, -1}, 0.79}},
      {"04-clefs-p1-300-clean", {{0.97, -1, -1, -1, -1, -1, -1}, 0.90}},
      {"04-clefs-p1-300-rot-0.8", {{0.97, -1, -1, -1, -1, -1, -1}, 0.92}},
      {"05-piano-minuet-p1-150-clean", {{0.97, 0.89, -1, -1, -1, -1, -1}, 0.81}},
      {"05-piano-minuet-p1-200-clean-grey", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.84}},
      {"05-piano-minuet-p1-300-clean", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.79}},
      {"05-piano-minuet-p1-300-scan", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.79}},
      {"05-piano-minuet-p1-600-clean", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.81}},
      {"06-song-p1-150-clean", {{0.97, 0.59, 0.63, -1, -1, -1, -1}, 0.92}},
      {"06-song-p1-300-clean", {{0.97, 0.79, 0.52, -1, -1, -1, -1}, 0.88}},
      {"06-song-p1-300-lighting-grey", {{0.97, 0.81, 0.52, -1, -1, -1, -1}, 0.91}},
      {"07-guitar-p1-300-clean", {{0.87, 0.72, 0.84, -1, -1, -1, -1}, 0.93}},
      {"07-guitar-p1-300-turn90", {{0.87, 0.72, 0.84, -1, -1, -1, -1}, 0.93}},
      {"08-percussion-p1-300-clean", {{-1, -1, -1, -1, -1, 0.47, -1}, 0.88}},
      {"08-percussion-p1-300-specks", {{-1, -1, -1, -1, -1, 0.47, -1}, 0.89}},
      {"09-string-trio-p1-300-clean", {{0.96, 0.80, -1, -1, -1, -1, -1}, 0.92}},
      {"09-string-trio-p1-300-turn180", {{0.96, 0.80, -1, -1, -1, -1, -1}, 0.92}},
      {"09-string-trio-p1-400-clean", {{0.96, 0.80, -1, -1, -1, -1, -1}, 0.91}},
      {"10-orchestra-p1-300-clean", {{0.97, 0.97, 0.97, -1, -1, -1, -1}, 0.76}},
      {"10-orchestra-p1-300-inverted", {{0.97, 0.97, 0.97, -1, -1, -1, -1}, 0.76}},
      {"10-orchestra-p1-600-clean", {{0.97, 0.97, 0.97, -1, -1, -1, -1}, 0.97}},
      {"10-orchestra-p2-300-clean", {{0.97, 0.97, 0.97, -1, -1, -1, -1}, 0.87}},
      {"11-figures-p1-300-clean", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.93}},
      {"11-figures-p1-300-scale-0.96", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.96}},
      {"12-choir-p1-300-blur-thin", {{-1, 0.97, 0.97, -1, -1, -1, -1}, 0.96}},
      {"12-choir-p1-300-clean", {{-1, 0.97, 0.97, -1, -1, -1, -1}, 0.93}},
      {"13-quintet-p1-300-clean", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.90}},
      {"13-quintet-p1-300-rot+4.0", {{0.95, 0.94, -1, -1, -1, -1, -1}, 0.83}},
      {"14-piano-etude-p1-300-clean", {{0.97, 0.97, -1, -1, -1, -1, -1}, 0.94}},
      {"14-piano-etude-p2-300-clean", {{0.97, 0.85, -1, -1, -1, -1, -1}, 0.95}},
  };
  return floors;
}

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

TEST_P(NoteheadFindingPageTest, FindsTheHeadsOfItsGroundTruth) {
  const fs::path& truthPath = GetParam();
  PageTruth truth;
  MusicTruth music;
  std::string error;
  ASSERT_TRUE(ReadPageTruth(truthPath, truth, error)) << error;
  ASSERT_TRUE(ReadMusicTruth(EventsFile(truthPath.parent_path()), music, error)) << error;
  EnginePage page;
  ASSERT_TRUE(LoadTruthPage(truthPath, truth, page, error)) << error;
  Found found;
  RunResult run = FindStavesAndObjects(page, found);
  ASSERT_EQ(run.staveResult, 0);
  ASSERT_EQ(run.tag, nullptr) << "step " << run.failedStep << " failed: " << run.tag;

  HeadScore score = ScoreHeads(truth, ExpectedHeads(truth, music), found);
  std::printf("HEADS %s", truth.image.c_str());
  for (int k = 0; k < kHeadKinds; ++k)
    std::printf(" %s %d/%d", HeadKindName(k), score.kinds[k].expectedMatched, score.kinds[k].expected);
  std::printf(" precision %d/%d\n", score.all.foundMatched, score.all.found);

  auto it = Floors().find(truthPath.stem().string());
  ASSERT_NE(it, Floors().end()) << "no floors for " << truthPath.stem();
  const PageFloors& f = it->second;
  for (int k = 0; k < kHeadKinds; ++k) {
    if (f.recall[k] >= 0 && score.kinds[k].expected >= kFewest) {
      EXPECT_GE(score.kinds[k].Recall(), f.recall[k]) << HeadKindName(k);
    }
  }
  if (score.all.found >= kFewest) {
    EXPECT_GE(score.all.Precision(), f.precision);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, NoteheadFindingPageTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return PageTestName(info.param); });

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
