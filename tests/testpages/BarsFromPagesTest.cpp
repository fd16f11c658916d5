// Bars and chords on every committed test page: the page is read up to the resolved hypothesis
// graph, the manuscript model is started and the bars are built. The read must end without an
// engine failure, every stave must get its bars (each closed by a barline, invented or found),
// every chord must hold 1 to 10 notes (a rest exactly one), each head once, in order of position. Each page prints its figures: systems, staves and
// bars found beside the ground truth's systems and barlines, and the chords, notes and rests.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "Code/Vendrel/barcalcs.h"
#include "Code/Vendrel/mscript.h"
#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"
#include "training/GraphPipeline.h"

namespace fs = std::filesystem;

namespace {

class BarsFromPagesTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    ASSERT_EQ(intmath_init(), nullptr);
    tidy();
  }
  void TearDown() override { tidy(); }
  static void tidy() {
    barcalcs_tidyup();
    mscript_tidyup();
    vendreltidyup();
  }
};

// The graph pipeline's steps up to the resolved graph, then the model and the bars.
errortag ReadBars(const objectpipeline::EnginePage& page, const char** failedstep) {
  *failedstep = "set-up";
  errortag tag = objectpipeline::StartEngine();
  if (tag == nullptr)
    tag = objectpipeline::HandOverPage(page);
  if (tag != nullptr) return tag;
  *failedstep = "staves";
  if (VendrelFindFiveLineStaves(true, nullptr, nullptr) != 0) return "Xstaves";
  std::vector<objectpipeline::Step> steps;
  for (const objectpipeline::Step& s : objectpipeline::AfterStavesSteps()) {
    if (std::string(s.name) == "onebpp_makecopyofimage") break;
    steps.push_back(s);
  }
  const std::vector<objectpipeline::Step> more = {
      {"makemocg_addlnhinterps", makemocg_addlnhinterps},
      {"ambigres_needsdeletion", [] { ambigres_needsdeletion(true); }},
      {"onebpp_makecopyofimage", onebpp_makecopyofimage},
      {"findstav_erasestaves", findstav_erasestaves},
      {"ambigres_copyeraseoflnh", ambigres_copyeraseoflnh},
      {"concmpts_init", concmpts_init},
      {"concmpts_findall", [] { concmpts_findall(1000, 900, 1600); }},
      {"onebpp_restorecopyofimage", onebpp_restorecopyofimage},
      {"fssrecog_find", fssrecog_find},
      {"makemocg_addfssedges", makemocg_addfssedges},
      {"makemocg_dokeysignatures", makemocg_dokeysignatures},
      {"ambigres_overlapremoval", [] { ambigres_overlapremoval(true); }},
      {"ambigres_rejectremoval", ambigres_rejectremoval},
      {"ambigres_fixtwovoiceclumps", ambigres_fixtwovoiceclumps},
      {"mscript_makeemptyscore", [] { mscript_makeemptyscore("page"); }},
      {"mscript_addpage", [] { mscript_addpage("page"); }},
      {"barcalcs_interp", barcalcs_interp},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  for (const objectpipeline::Step& step : steps) {
    *failedstep = step.name;
    tag = environ_guard(step.run);
    if (tag != nullptr) return tag;
  }
  return nullptr;
}

}  // namespace

TEST_P(BarsFromPagesTest, BuildsTheBarsAndChordsOfItsStaves) {
  groundtruth::PageTruth truth;
  objectpipeline::EnginePage page;
  std::string error;
  ASSERT_TRUE(groundtruth::ReadPageTruth(GetParam(), truth, error)) << error;
  ASSERT_TRUE(objectpipeline::LoadTruthPage(GetParam(), truth, page, error)) << error;
  const char* step = "";
  const errortag tag = ReadBars(page, &step);
  ASSERT_EQ(tag, nullptr) << step;

  std::set<int> truthsystems;
  std::set<std::pair<int, int>> truthbars;
  for (const groundtruth::Barline& b : truth.bars) {
    truthsystems.insert(b.system);
    if (b.kind == "BarLine") truthbars.insert({b.system, b.barNumber});
  }
  int staves = 0, bars = 0, invented = 0, chords = 0, notes = 0, rests = 0;
  for (int sy = 0; sy < mscript_nofsystems(0); ++sy)
    for (int st = 0; st < mscript_nofstavesinsystem(0, sy); ++st) {
      SCOPED_TRACE(testing::Message() << "system " << sy << " stave " << st);
      ++staves;
      const int n = mscript_nofbarsinstave(0, sy, st);
      EXPECT_GE(n, 1);
      bars += n;
      for (int b = 0; b < n; ++b) {
        const MScriptBar* bar = mscript_getbar(0, sy, st, b);
        ASSERT_GE(bar->nofsymbols, 1);
        ASSERT_EQ(bar->symbols[bar->nofsymbols - 1].tag, msym_barline);
        if (bar->symbols[bar->nofsymbols - 1].barline.invented) ++invented;
        for (int k = 0; k < bar->nofsymbols; ++k) {
          if (bar->symbols[k].tag != msym_chord) continue;
          const MScriptChord& c = bar->symbols[k].chord;
          ++chords;
          EXPECT_GE(c.nofnotes, 1);
          EXPECT_LE(c.nofnotes, 10);
          if (mscrptio_chordisarest(&c)) {
            EXPECT_EQ(c.nofnotes, 1);
            ++rests;
            continue;
          }
          notes += c.nofnotes;
          // Within a chord each head stands once, and the notes are in order of position.
          for (int i = 1; i < c.nofnotes; ++i) {
            EXPECT_LE(c.notes[i - 1].p, c.notes[i].p);
            for (int j = 0; j < i; ++j) EXPECT_NE(c.notes[i].head.index, c.notes[j].head.index);
          }
        }
      }
    }
  std::printf("BARS %s: systems %d/%zu staves %d bars %d (invented %d) truth-bars %zu chords %d notes %d rests %d\n",
              pagebaseline::TestName(GetParam()).c_str(), mscript_nofsystems(0), truthsystems.size(), staves, bars,
              invented, truthbars.size(), chords, notes, rests);
  EXPECT_GT(staves, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, BarsFromPagesTest, testing::ValuesIn(groundtruth::PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
