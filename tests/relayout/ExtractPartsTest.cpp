// The re-layout of a read score: one stave extracted keeps that stave's notes of its first voice
// (or of both voices) on new pages; refused choices change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/PageListViewHooks.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "export/pieces/PieceScore.h"
#include "pages/PageFolders.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "records/ScoreDocument.h"
#include "render/RhythmChecker.h"
#include "relayout/Driver.h"
#include "support/AlertRecorder.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"
#include "support/TwoPageScore.h"

namespace {

// Per voice, the note heads of a channel's note objects in order: "beat code:line" each.
std::map<int, std::vector<std::string>> Notes(int channel) {
  std::map<int, std::vector<std::string>> out;
  ChannelWalker w(manuscriptArea[channel], manuscriptPtr[channel], CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (objectClass(o[0]) == kClassNote && w.objectLength() >= 5 + noteCount(o))
      for (int i = 0; i < noteCount(o); ++i)
        out[noteVoice(o)].push_back(std::to_string(noteBeatCode(o)) + ":" + std::to_string(noteLine(o[5 + i])));
    if (!w.next()) break;
  }
  return out;
}

// Per voice, the chords of a channel in order: "beat code:line,line,..." each, lines ascending.
std::map<int, std::vector<std::string>> Chords(int channel) {
  std::map<int, std::vector<std::string>> out;
  ChannelWalker w(manuscriptArea[channel], manuscriptPtr[channel], CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (objectClass(o[0]) == kClassNote && w.objectLength() >= 5 + noteCount(o)) {
      std::vector<int> lines;
      for (int i = 0; i < noteCount(o); ++i) lines.push_back(noteLine(o[5 + i]));
      std::sort(lines.begin(), lines.end());
      std::string chord = std::to_string(noteBeatCode(o)) + ":";
      for (size_t i = 0; i < lines.size(); ++i) chord += (i ? "," : "") + std::to_string(lines[i]);
      out[noteVoice(o)].push_back(chord);
    }
    if (!w.next()) break;
  }
  return out;
}

class ExtractPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks_.keepAll();
    g_Document.clear();
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    g_Document.clear();
  }
  void Load(const std::string& name) {
    const std::string file = std::string(KANTELO_TEST_DATA_DIR) + "/document/read/" + name + ".opt";
    char16_t path[kProgramPathBuffer];
    ASSERT_EQ(noErr, Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer));
    ASSERT_TRUE(LoadManscrptFile(path, false, false));
    // As saved: replacing it asks nothing.
    outputSaved = true;
  }
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

TEST_F(ExtractPartsTest, EachStaveOfTheQuintetAloneKeepsItsFirstVoice) {
  Load("13-quintet");
  const int staves = openScan.scoreStaves - 1;
  ASSERT_GE(staves, 2);
  for (int chosen = 1; chosen <= staves; ++chosen) {
    if (chosen > 1) Load("13-quintet");
    const auto before = Notes(chosen);
    if (before.count(0) == 0) continue;
    RescoreStaves rows[12] = {};
    for (int r = 0; r < staves; ++r) {
      rows[r].staveNumber = r + 1;
      rows[r].voicesPresent = 1;
    }
    rows[chosen - 1].voiceMask = 1;
    ASSERT_TRUE(extractParts(rows, uint32_t(staves), &g_PageSizes[0], true)) << chosen;
    ASSERT_TRUE(g_LastRescore.written) << chosen;
    EXPECT_GE(NumPages, 1) << chosen;
    EXPECT_EQ(openScan.scoreStaves, 2) << chosen;
    EXPECT_EQ(Notes(1)[0], before.at(0)) << chosen;
  }
}

// A drum stave whose two voices both have their stems up, both voices chosen: each voice keeps
// its notes in their order. The pages are written as laid out, with no rhythm correction, whose
// voice search would give the notes voices by their stems; the reading preference is as before.
TEST_F(ExtractPartsTest, BothVoicesOfADrumStaveKeepTheirNotes) {
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(std::string(KANTELO_TEST_DATA_DIR) + "/pages/08-percussion", piece, error))
      << error;
  // No scanned page: nothing of an earlier score's staves or resolution is left.
  openScan.nStaves = readScan.nStaves = 0;
  openScan.scannedDpi = readScan.scannedDpi = 0;
  ASSERT_TRUE(InstallPieceAsOpenScore(piece));
  outputSaved = true;
  const auto before = Chords(1);
  ASSERT_EQ(before.size(), 2u);
  RescoreStaves rows[1] = {};
  rows[0].staveNumber = 1;
  rows[0].voiceMask = rows[0].voicesPresent = 3;
  const uint8_t correction = readSession.AdvancedCorrection;
  ASSERT_TRUE(extractParts(rows, 1, &g_PageSizes[0], true));
  ASSERT_TRUE(g_LastRescore.written);
  EXPECT_EQ(readSession.AdvancedCorrection, correction);
  EXPECT_EQ(Chords(1), before);
}

// Every bar's last quarter is slurred to the next bar's first: the slurs that a line end cuts
// are kept, each over one quarter, like the others.
TEST_F(ExtractPartsTest, SlursAcrossALineEndAreKept) {
  constexpr int kBars = 48;
  chanfix::Score score(2);
  score[0].endPage().endScore();
  score[1].clef(chanfix::kTreble).time(4, 4);
  for (int bar = 0; bar < kBars; ++bar) {
    for (int q = 0; q < 4; ++q) {
      if (q == 3 && bar + 1 < kBars) score[1].slur(32);
      score[1].note(chanfix::Note(chanfix::kQuarter, {{2 + q}}));
    }
    score[1].bar(bar + 1 < kBars ? 0 : 7);
  }
  score[1].endSystem().endPage().endScore();
  testenv::InstallFixtureScore(score, score.channelCount());
  outputSaved = true;
  RescoreStaves rows[1] = {};
  rows[0].staveNumber = 1;
  rows[0].voiceMask = rows[0].voicesPresent = 1;
  ASSERT_TRUE(extractParts(rows, 1, &g_PageSizes[0], true));
  ASSERT_TRUE(g_LastRescore.written);
  // The slurs kept with their lengths, and those whose first chord ends a system.
  std::vector<int> lengths;
  int acrossLineEnds = 0, systems = 0;
  bool lastChordSlurred = false, slurNext = false;
  ChannelWalker w(manuscriptArea[1], manuscriptPtr[1], CurrentScoreVersion);
  while (!w.atEnd()) {
    const uint8_t* o = w.object();
    if (o[0] == kEndOfData) break;
    if (o[0] == kEndOfSystem) {
      ++systems;
      if (lastChordSlurred) ++acrossLineEnds;
      lastChordSlurred = false;
    } else if (!isStructureMark(o[0]) && objectClass(o[0]) == kClassGroup && groupKind(o) == kGroupSlur) {
      lengths.push_back(o[1] + (o[2] & 0x3F) * 256);
      slurNext = true;
    } else if (!isStructureMark(o[0]) && objectClass(o[0]) == kClassNote) {
      lastChordSlurred = slurNext;
      slurNext = false;
    }
    if (!w.next()) break;
  }
  EXPECT_GT(systems, 1);
  EXPECT_GE(acrossLineEnds, 1);
  EXPECT_EQ(lengths, std::vector<int>(size_t(kBars - 1), 32));
}

TEST_F(ExtractPartsTest, TwoStavesChosenInReverseOrderComeOutReversed) {
  Load("13-quintet");
  const int staves = openScan.scoreStaves - 1;
  ASSERT_GE(staves, 2);
  const auto first = Notes(1), second = Notes(2);
  // The dialog's rows in the order chosen: stave 2 above stave 1.
  RescoreStaves rows[2] = {};
  rows[0].staveNumber = 2;
  rows[1].staveNumber = 1;
  rows[0].voiceMask = rows[1].voiceMask = 1;
  rows[0].voicesPresent = rows[1].voicesPresent = 1;
  ASSERT_TRUE(extractParts(rows, 2, &g_PageSizes[4], false));
  ASSERT_TRUE(g_LastRescore.written);
  EXPECT_EQ(openScan.scoreStaves, 3);
  EXPECT_EQ(Notes(1)[0], second.at(0));
  EXPECT_EQ(Notes(2)[0], first.at(0));
}

TEST_F(ExtractPartsTest, RefusedChoicesChangeNothing) {
  Load("10-orchestra");
  const int staves = openScan.scoreStaves - 1;
  ASSERT_GE(staves, 6);
  std::vector<uint8_t> channel1(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  const int pages = NumPages;
  RescoreStaves rows[12] = {};
  for (int r = 0; r < staves; ++r) {
    rows[r].staveNumber = r + 1;
    rows[r].voiceMask = 1;
  }
  EXPECT_FALSE(extractParts(rows, uint32_t(staves), &g_PageSizes[0], true));
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  char16_t expected[256] = {};
  Msgs_Lookup(kMsgRescoreTooManyRows, expected, 256);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(expected));
  EXPECT_EQ(NumPages, pages);
  EXPECT_EQ(std::vector<uint8_t>(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]), channel1);
  // No row chosen.
  for (RescoreStaves& r : rows) r.voiceMask = 0;
  EXPECT_FALSE(extractParts(rows, uint32_t(staves), &g_PageSizes[0], true));
  EXPECT_EQ(NumPages, pages);
}

// Everything of the open score a re-layout may change, to compare whole.
struct WholeScore {
  std::vector<std::vector<uint8_t>> channels;
  std::vector<int32_t> pageStarts, pageIds, scoreIds;
  std::vector<std::u16string> names;
  std::vector<int32_t> lines;
  int32_t pages = 0, staves = 0, width = 0, height = 0;
  int version = 0;
  std::u16string path, checked;
  bool saved = false, locked = false;
  // Each page's temporary data file (staves and boxes), and the bars marked with rhythm errors.
  std::vector<std::vector<uint8_t>> pageData;
  int32_t badBars = 0;
  bool operator==(const WholeScore&) const = default;
};

WholeScore Whole() {
  WholeScore w;
  for (int c = 0; c < kChannelEntries; ++c)
    w.channels.emplace_back(manuscriptArea[c], manuscriptArea[c] + (manuscriptArea[c] ? manuscriptPtr[c] : 0));
  w.pageStarts.assign(std::begin(g_Document.PagePtr), std::end(g_Document.PagePtr));
  w.pageIds.assign(std::begin(pageids), std::end(pageids));
  w.scoreIds.assign(std::begin(ScoreId), std::end(ScoreId));
  for (int c = 0; c < kChannelSlots; ++c) {
    w.names.emplace_back(StaveInstrument[c]);
    w.lines.push_back(StaveNumLines[c]);
  }
  w.pages = NumPages;
  w.staves = openScan.scoreStaves;
  w.width = openScan.pageWidth;
  w.height = openScan.pageHeight;
  w.version = CurrentScoreVersion;
  w.path = manscrptPath;
  w.checked = ManFileChecked;
  w.saved = outputSaved;
  w.locked = uneditable;
  for (int p = 0; p < NumPages; ++p) {
    std::vector<uint8_t> bytes;
    readPageData(PageList[p].folder, bytes);
    w.pageData.push_back(bytes);
  }
  w.badBars = g_NBadBars;
  return w;
}

// A page too small for the smallest staves fails all five attempts: the old score is put back
// from memory as it was (its name, its saved state, every byte, its pages' data files and its
// bars marked with rhythm errors, all of which deleting a score wipes), whether or not the
// backup written at the start could be written.
TEST_F(ExtractPartsTest, AfterFiveFailedAttemptsTheOldScoreIsBackWhole) {
  const ReScorePageSize tiny{1.0f, 1.0f};
  // What the score window's side does when a score is deleted: its temporary page data goes, and
  // the marked bars with it; a held copy of the marked bars puts their count back.
  hooks_.set(pagestore::MakePageFolderName, MakePageFolderName);
  hooks_.set(pagestore::MakePageFileName, MakePageFileName);
  hooks_.set(deleteTempData, [] {
    char16_t folders[kProgramPathBuffer];
    MakeDadodOdavaFileName(folders, u"TDir");
    File_WipeNumberedDirs(folders);
  });
  hooks_.set(ResetBadBars, [] { g_NBadBars = 0; });
  hooks_.set(holdBadBars, [] {
    const int32_t held = g_NBadBars;
    return std::function<void()>([held] { g_NBadBars = held; });
  });
  for (bool backupFails : {false, true}) {
    SCOPED_TRACE(backupFails ? "the backup cannot be written" : "the backup is written");
    Load("13-quintet");
    g_NBadBars = 3;
    char16_t backup[kProgramPathBuffer];
    MakeBackupFileName(backup);
    const std::filesystem::path backupFile(Filename_SemiPosixToPosix(backup));
    std::filesystem::remove_all(backupFile);
    // A folder in the backup's place makes its write fail.
    if (backupFails) std::filesystem::create_directories(backupFile);
    const WholeScore before = Whole();
    ASSERT_GE(before.pages, 1);
    ASSERT_FALSE(before.pageData.front().empty());
    RescoreStaves rows[2] = {};
    rows[0].staveNumber = 1;
    rows[1].staveNumber = 2;
    rows[0].voiceMask = rows[1].voiceMask = rows[0].voicesPresent = rows[1].voicesPresent = 1;
    alerts_.Clear();
    EXPECT_TRUE(extractParts(rows, 2, &tiny, true));
    EXPECT_FALSE(g_LastRescore.written);
    EXPECT_TRUE(g_LastRescore.restored);
    EXPECT_EQ(g_LastRescore.attempts, 5);
    ASSERT_FALSE(alerts_.Shown().empty());
    char16_t failed[256] = {};
    Msgs_Lookup(kMsgRescoreFailed, failed, 256);
    EXPECT_EQ(alerts_.Shown().back().text, std::u16string(failed));
    EXPECT_TRUE(Whole() == before);
    EXPECT_EQ(std::u16string(manscrptPath), before.path);
    std::filesystem::remove_all(backupFile);
  }
  g_NBadBars = 0;
}

}  // namespace
