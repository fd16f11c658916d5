// The whole reading of every committed test page, one test per page, as the application reads a
// page: the engine's start-up, the page, its staves and the reading after them, with the
// application's progress scale. The progress must run through its ten steps from 24 to 80, a
// second reading must stop at the check the page is given, the manuscript model must hold the
// page's systems, and its figures (systems, bars, notes by
// stave, pitch and onset in the bar, durations, rests, clefs, keys, times, tuplets, slurs and
// lyrics) must not drop below the committed baseline (tests/data/pages/BASELINE.md). The
// figures per page kind and the causes of lost notes come from the developer tool:
//   vendrelread --score
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "testpages/PageBaseline.h"
#include "training/PageReading.h"

namespace fs = std::filesystem;
using namespace groundtruth;

namespace {

std::vector<int> progress;
void onprogress(int percent) { progress.push_back(percent); }

// Answers stop at check number stopat.
int checks = 0, stopat = 0;
int oncancel(int) { return ++checks == stopat ? 0 : 1; }

class PageReadingTest : public testing::TestWithParam<fs::path> {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    progress.clear();
    checks = 0;
    stopat = 0;
  }
};

}  // namespace

TEST_P(PageReadingTest, ReadsThePageIntoItsManuscriptModel) {
  PageTruth truth;
  MusicTruth music;
  objectpipeline::EnginePage page;
  std::string error;
  ASSERT_TRUE(ReadPageTruth(GetParam(), truth, error)) << error;
  ASSERT_TRUE(ReadMusicTruth(EventsFile(GetParam().parent_path()), music, error)) << error;
  ASSERT_TRUE(objectpipeline::LoadTruthPage(GetParam(), truth, page, error)) << error;
  ASSERT_TRUE(baseline::StartClean(error)) << error;
  const pagereading::Reading reading = pagereading::ReadPage(page, onprogress);
  ASSERT_TRUE(reading.Read()) << (reading.tag ? reading.tag : "");
  EXPECT_EQ(progress, (std::vector<int>{24, 27, 29, 35, 46, 59, 67, 72, 77, 80}));
  EXPECT_EQ(int(reading.systems.size()), truth.SystemCount());
  pagebaseline::ExpectAsBaseline(GetParam(), pagereading::ScoreReading(truth, music, reading).figures);

  // The reading can be stopped at any of its 38 checks: each page stops at another one (11 and 38
  // have no common factor, so the pages go through the checks), and the page is then tidied up.
  const std::vector<fs::path> pages = PageTruthFiles();
  const int index = int(std::find(pages.begin(), pages.end(), GetParam()) - pages.begin());
  stopat = index * 11 % 38 + 1;
  const pagereading::Reading stopped = pagereading::ReadPage(page, nullptr, oncancel);
  EXPECT_EQ(stopped.readResult, 1);
  EXPECT_EQ(checks, stopat);
  EXPECT_EQ(stopped.tag, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageReadingTest, testing::ValuesIn(PageTruthFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
