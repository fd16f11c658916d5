// The page record's scoreStaves is the score's channel count (the base stave's channel 0 and one
// channel per stave position): a score of n staves is saved to and loaded from the score file,
// its time signature is looked up as the page store does, it is handed to score assembly, it is
// exported and it is drawn, and every one of them sees the same n + 1 channels.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "assembly/ChannelWriter.h"
#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "pages/PageData.h"
#include "platform/Hook.h"
#include "platform/Paths.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/ReadingGlobals.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/PrintManager.h"
#include "render/RenderTestSupport.h"
#include "support/ChannelFixture.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace {

namespace fs = std::filesystem;

// Stave c of the score lies at this y on both pages.
int StaveY(int c) { return 100 + 110 * (c - 1); }

// A two-page score of n five-line staves; only the last stave carries a time signature (3/4),
// on the first page, so that it is in force at the start of the second page only when that
// stave's channel is looked at.
chanfix::Score StavesScore(int n) {
  chanfix::Score score(n + 1);
  const chanfix::Note crotchet(chanfix::kQuarter, {{4}});
  score[0].endPage().endPage().endScore();
  for (int c = 1; c <= n; ++c) {
    score[c].staffPosition(100, StaveY(c)).clef(chanfix::kTreble);
    if (c == n) score[c].time(3, 4);
    score[c].note(crotchet).bar(0).endSystem().endPage();
    score[c].staffPosition(100, StaveY(c)).note(crotchet).bar(0).endSystem().endPage().endScore();
  }
  return score;
}

// The score as the open score, one page unit to a document unit.
void Install(const chanfix::Score& score) { testenv::InstallFixtureScore(score, score.channelCount(), 24); }

class ScoreStaves : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    folder_ = testenv::MakeTempFolder("score-staves");
    rendertest::UseRenderer();
    saved_ = openScan.scoreStaves;
    openScan.nObjectRects = 0;
    pagenstaves = 0;
    StaveSize = 24;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = saved_;
    readScan.scoreStaves = 0;
  }

  std::u16string ProgramPath(const std::string& leaf) const {
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix((folder_ / leaf).string().c_str(), path, kProgramPathBuffer);
    return path;
  }

  fs::path folder_;
  int32_t saved_ = 0;
  HookGuard hooks_;
};

TEST_P(ScoreStaves, EveryPartOfTheProgramSeesTheSameChannels) {
  const int n = GetParam();
  const int channels = n + 1;
  Install(StavesScore(n));

  // The score file: the loader gives the page shown the channels the file holds, and saving it
  // again writes them all.
  const std::u16string file = ProgramPath("staves.opt");
  openScan.scoreStaves = channels;
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  openScan.scoreStaves = 0;
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  ASSERT_EQ(openScan.scoreStaves, channels);
  EXPECT_EQ(channelsToWrite(g_Document), channels);
  EXPECT_EQ(OpenPageChannelCount(), channels);
  for (int c = 1; c < channels; ++c) g_Document.StaveNumLines[c] = 5;

  // The page store: the time signature in force at the start of page 2 is found in the last
  // stave's channel.
  g_Document.NumPages = 2;
  CurrentPage = 2;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, 3);
  EXPECT_EQ(Pbeattype, 5);  // the beat code of a crotchet
  CurrentPage = 1;

  // Score assembly: the reading task hands the page shown's count on, as it starts a read.
  readScan.scoreStaves = openScan.scoreStaves;
  EXPECT_EQ(pageChannelCount(), channels);

  // Export: the reader of the score and MIDI see every channel; MusicXML writes one part per
  // stave.
  EXPECT_EQ(KTStaveChannelsInUse(), channels);
  EXPECT_EQ(midiChannelCount(), channels);
  const std::u16string xml = ProgramPath("staves.musicxml");
  ASSERT_TRUE(SaveMusicXMLFile(xml.c_str()));
  std::ifstream in(folder_ / "staves.musicxml");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int parts = 0;
  for (size_t at = text.find("<score-part "); at != std::string::npos; at = text.find("<score-part ", at + 1)) ++parts;
  EXPECT_EQ(parts, n);

  // The renderer draws every stave of the page, the last one included, and nothing more.
  rendertest::Page page(1050, 1485, 1.0);
  WinSizeX = page.Width();
  WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
  Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
  // The drawn table starts empty, as at start-up: an object counted but not yet drawn takes a row
  // without writing it, so rows another test's page left behind would be read as this page's.
  drawndata = DrawnData{};
  RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  EXPECT_EQ(ndstaves, n);
  bool lastDrawn = false;
  for (int r = 0; r < drawndata.count; ++r) {
    EXPECT_LT(drawndata.rows[r].channel, channels) << r;
    lastDrawn = lastDrawn || drawndata.rows[r].channel == n;
  }
  EXPECT_TRUE(lastDrawn);
}

INSTANTIATE_TEST_SUITE_P(StaveCounts, ScoreStaves, ::testing::Values(1, 2, 5, 12));

}  // namespace
