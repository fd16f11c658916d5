// Deleting score pages and whole scores, emptying the score, and the crash-recovery backup.
#include "pages/ScoreDeletion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "host/script/ScriptAnswers.h"
#include "pages/BatchReading.h"
#include "document/PageListViewHooks.h"
#include "pages/PageStoreFixture.h"
#include "pages/ScanNames.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Time.h"
#include "platform/WindowDrag.h"
#include "records/ReadingGlobals.h"
#include "support/ChannelFixture.h"

namespace {

using pagestest::PageStoreTest;

// Page p (from 1) of stave channel c: a system of p + c crotchets, so every page and channel
// has a length of its own.
void WritePage(chanfix::Channel& channel, int c, int p) {
  if (c == 0) {
    channel.endPage();
    return;
  }
  channel.staffPosition(100, 200).clef(chanfix::kTreble);
  for (int n = 0; n < p + c; n++) channel.note(chanfix::Note(chanfix::kQuarter, {{4}}));
  channel.bar(0).endSystem().endPage();
}

// The channels of a score made of the given pages (numbers from 1), in that order.
chanfix::Score ScoreOfPages(const std::vector<int>& pages) {
  chanfix::Score score(3);
  for (int c = 0; c < 3; c++) {
    for (int p : pages) WritePage(score[c], c, p);
    score[c].endScore();
  }
  return score;
}

// Installs the score of `pages` pages as the open score; page p has id 100 + p, score id
// 200 + p and page-list folder p.
void InstallScore(int pages) {
  std::vector<int> numbers;
  for (int p = 1; p <= pages; p++) numbers.push_back(p);
  g_Document.clear();
  ScoreOfPages(numbers).installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  ASSERT_EQ(NumPages, pages);
  for (int p = 1; p <= pages; p++) {
    pageids[p - 1] = 100 + p;
    ScoreId[p - 1] = 200 + p;
    PageList[p - 1] = PageListEntry{uint16_t(p), 300, uint32_t(100 + p)};
  }
  g_Document.DocPageSizeX = 1050;
  g_Document.DocPageSizeY = 1485;
  g_Document.StaveSize = 40;
  g_Document.StaveWidth = 900;
  outputSaved = true;
}

chanfix::Bytes ChannelBytes(int c) { return chanfix::Bytes(manuscriptArea[c], manuscriptArea[c] + manuscriptPtr[c]); }

int g_badBarResets = 0, g_sorts = 0;

class ScoreDeletionTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    hooks_.keepAll();
    g_badBarResets = g_sorts = 0;
    hooks_.set(ResetBadBars, [] { g_badBarResets++; })
        .set(SortViewPages, [](bool, int keep) {
          g_sorts++;
          return keep;
        })
        .set(DeleteScore, scoredeletion::DeleteScore);
    host::script::ClearAnswers();
    notEverSaved_ = NotEverSaved;
    NotEverSaved = false;
  }
  void TearDown() override {
    host::script::ClearAnswers();
    ReadingThread = 0;
    readPage = 1;
    draggingObject = DragSel = DraggingPage = 0;
    NotEverSaved = notEverSaved_;
    manscrptPath[0] = 0;
    ManFileChecked[0] = 0;
    std::copy(std::begin(u"!*Use*Default*!"), std::end(u"!*Use*Default*!"), lastScName);
    g_AutoSavePeriod = defaultAutoSavePeriod;
    g_AutoSaveTime = 0;
    outputSaved = false;
    PageStoreTest::TearDown();
  }

  std::filesystem::path BackupFile() const { return MusicPages(u"_BackupFile_"); }

  HookGuard hooks_;
  bool notEverSaved_ = true;
};

// Deleting page `page` of a score of `pages` pages leaves the channels, page starts and page
// tables of the score made without that page; a read inserting at `readAt` follows.
struct DeleteCase {
  const char* name;
  int pages, page;
  bool reading;
  int readAt, readAfter;
};

TEST_F(ScoreDeletionTest, DeletingAPageLeavesTheScoreWithoutIt) {
  const DeleteCase cases[] = {
      {"last page of 3", 3, 3, false, 1, 1},
      {"page 2 of 4", 4, 2, false, 1, 1},
      {"first page of 2", 2, 1, false, 1, 1},
      {"page 2 of 4 while a read inserts at 4", 4, 2, true, 4, 3},
      {"page 4 of 4 while a read appends at 5", 4, 4, true, 5, 4},
      {"page 3 of 4 while a read inserts at 2", 4, 3, true, 2, 2},
  };
  for (const DeleteCase& k : cases) {
    SCOPED_TRACE(k.name);
    InstallScore(k.pages);
    std::vector<int> kept;
    for (int p = 1; p <= k.pages; p++)
      if (p != k.page) kept.push_back(p);
    const chanfix::Score expected = ScoreOfPages(kept);
    const std::vector<int32_t> rows = expected.pagePtr();
    std::vector<int32_t> lengthBefore;
    for (int c = 0; c < 3; c++) lengthBefore.push_back(manuscriptPtr[c]);
    const int32_t pageLength1 = (k.page < k.pages ? g_Document.pageStart(k.page + 1, 1) : manuscriptPtr[1]) -
                                g_Document.pageStart(k.page, 1);
    ReadingThread = k.reading ? 1 : 0;
    readPage = k.readAt;
    CurrentPage = k.page;

    scoredeletion::DeletePage(true, false);

    EXPECT_EQ(NumPages, k.pages - 1);
    for (int c = 0; c < 3; c++) {
      SCOPED_TRACE(c);
      EXPECT_EQ(ChannelBytes(c), expected[c].bytes());
      EXPECT_EQ(manuscriptArea[c][manuscriptPtr[c] - 1], chanfix::kEndOfScoreByte);
      for (int p = 1; p <= NumPages; p++) EXPECT_EQ(g_Document.pageStart(p, c), rows[(p - 1) * 15 + c]);
    }
    // The last page gives back its bytes but the closing mark; another page all of its bytes.
    EXPECT_EQ(lengthBefore[1] - manuscriptPtr[1], k.page == k.pages ? pageLength1 - 1 : pageLength1);
    for (int q = 0; q < NumPages; q++) {
      const int was = q + 1 < k.page ? q + 1 : q + 2;
      EXPECT_EQ(pageids[q], 100 + was);
      EXPECT_EQ(ScoreId[q], 200 + was);
      EXPECT_EQ(PageList[q].folder, was);
    }
    EXPECT_EQ(readPage.load(), k.readAfter);
    ReadingThread = 0;
  }
}

TEST_F(ScoreDeletionTest, DeletingAPageAsksAndKeepsThePageListEntryWithoutItsScore) {
  InstallScore(3);
  nScans = 1;
  ScanList[0].uniqueId = 102;
  ScanList[0].pageNumber = 2;
  std::memcpy(ScanList[0].scorePath, u"Sonata.opt", 22);
  CurrentPage = 2;

  alerts_.SetAnswer(2);
  scoredeletion::DeletePage(false, true);
  EXPECT_EQ(NumPages, 3);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(g_sorts, 0);

  alerts_.SetAnswer(1);
  scoredeletion::DeletePage(false, true);
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(ScanList[0].pageNumber, 0);
  EXPECT_EQ(ScanList[0].scorePath[0], 0);
  EXPECT_EQ(g_sorts, 1);

  // While page 1 is being read it stays.
  ReadingThread = 1;
  CurrentPage = 1;
  alerts_.Clear();
  scoredeletion::DeletePage(false, true);
  EXPECT_EQ(NumPages, 2);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  ReadingThread = 0;

  // The only page left closes the score instead.
  InstallScore(1);
  CurrentPage = 1;
  scoredeletion::DeletePage(false, true);
  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(manuscriptArea[1], nullptr);
}

// Closing a score with unsaved changes: what alert 131's buttons and the save do.
struct CloseCase {
  const char* name;
  int message;
  int answer;  // 0: no answer queued (no question expected)
  bool saveWorks;
  bool closed;
};

TEST_F(ScoreDeletionTest, ClosingTheScoreAsksUnlessToldNotTo) {
  const CloseCase cases[] = {
      {"message -1 never asks", -1, 0, false, true},
      {"Cancel keeps the score", 0, 2, false, false},
      {"Don't Save discards it", 0, 3, false, true},
      {"Save that fails keeps it", 510, 1, false, false},
      {"Save that works closes it", 0, 1, true, true},
  };
  for (const CloseCase& k : cases) {
    SCOPED_TRACE(k.name);
    InstallScore(2);
    outputSaved = false;
    lastScName[0] = 0;
    ManFileChecked[0] = u'x';
    // A second answer stays queued when only one question is asked.
    if (k.answer) host::script::QueueAlertAnswer(k.answer);
    host::script::QueueAlertAnswer(9);
    if (k.saveWorks)
      hooks_.set(FileSave, [](int command) {
        outputSaved = command == 23805;
        return outputSaved;
      });
    else
      hooks_.set(FileSave, [](int) { return false; }).set(FileSaveAs, [](int) { return false; });
    g_badBarResets = 0;

    EXPECT_EQ(scoredeletion::DeleteScore(k.message, true), k.closed);

    int left = 0;
    ASSERT_TRUE(host::script::TakeAlertAnswer(&left));
    EXPECT_EQ(left, 9);
    host::script::ClearAnswers();
    EXPECT_EQ(NumPages, k.closed ? 0 : 2);
    EXPECT_EQ(outputSaved, k.closed);
    if (k.closed) {
      for (int c = 0; c < 3; c++) EXPECT_EQ(manuscriptPtr[c], 0);
      EXPECT_EQ(pageids[0], -1);
      EXPECT_EQ(StaveSize, 1);
      EXPECT_EQ(DocPageSizeX, 0);
      EXPECT_EQ(std::u16string(lastScName), u"!*Use*Default*!");
      EXPECT_EQ(ManFileChecked[0], 0);
      EXPECT_EQ(g_badBarResets, 1);
    } else {
      EXPECT_EQ(StaveSize, 40);
      EXPECT_EQ(ManFileChecked[0], u'x');
    }
  }
}

// A read score that was never saved is saved into "Working Documents" when it is closed (at
// quit). When that save fails (the disc full) the score is not closed or emptied, its temporary
// page data and its backup stay, and the failure names the file; once the save works, it closes.
TEST_F(ScoreDeletionTest, ANeverSavedScoreWhoseSaveFailsIsKeptWithItsBackup) {
  static int tempDataDeleted;
  tempDataDeleted = 0;
  hooks_.set(IsTempManscrpt, [](const char16_t* path) { return path == nullptr; })
      .set(AutoSaveAndClose, viewpages::AutoSaveAndClose)
      .set(deleteTempData, [] { tempDataDeleted++; });
  InstallScore(2);
  std::u16string(u"Sonata").copy(manscrptPath, 7);
  outputSaved = false;
  scoredeletion::makeBackup(true, true);
  ASSERT_TRUE(std::filesystem::exists(BackupFile()));
  const chanfix::Bytes channel = ChannelBytes(1);
  const std::filesystem::path working = MusicPages(u"Working Documents");
  std::filesystem::create_directories(working);
  std::filesystem::create_symlink("/dev/full", working / "Sonata.opt~new");
  alerts_.Clear();

  EXPECT_FALSE(scoredeletion::DeleteScore(0, true));
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(ChannelBytes(1), channel);
  EXPECT_FALSE(outputSaved);
  EXPECT_EQ(tempDataDeleted, 0);
  EXPECT_TRUE(std::filesystem::exists(BackupFile()));
  EXPECT_FALSE(std::filesystem::exists(working / "Sonata.opt"));
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  char16_t file[kProgramPathBuffer];
  MakeDadodOdavaFileName(file, u"Working Documents:Sonata.opt");
  char16_t message[256];
  Msgs_Lookup(kMsgNotWritten, message, 256);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(message) + u"\n" + Filename_SemiPosixToPosix(file));

  // The space freed: the next close saves the score and empties it.
  EXPECT_TRUE(scoredeletion::DeleteScore(0, true));
  EXPECT_EQ(NumPages, 0);
  EXPECT_TRUE(std::filesystem::exists(working / "Sonata.opt"));
  EXPECT_EQ(tempDataDeleted, 1);
}

TEST_F(ScoreDeletionTest, AScoreBeingReadIsNotClosedAndNoScoreClosesAtOnce) {
  InstallScore(2);
  ReadingThread = 1;
  EXPECT_FALSE(scoredeletion::DeleteScore(-1, true));
  EXPECT_EQ(NumPages, 2);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  ReadingThread = 0;
  g_Document.clear();
  EXPECT_TRUE(scoredeletion::DeleteScore(0, true));
  EXPECT_EQ(alerts_.Shown().size(), 1u);
}

TEST_F(ScoreDeletionTest, EmptyingTheScoreAsksNothingAndForgetsItsPages) {
  InstallScore(3);
  outputSaved = false;
  CurrentPage = 2;
  scoredeletion::NoManscrpt();
  EXPECT_TRUE(alerts_.Shown().empty());
  EXPECT_EQ(NumPages, 0);
  EXPECT_EQ(CurrentPage, 0);
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(manuscriptArea[c], nullptr);
    EXPECT_EQ(manuscriptPtr[c], 0);
  }
  EXPECT_EQ(pageids[2], -1);
  EXPECT_TRUE(outputSaved);
  EXPECT_EQ(StaveSize, 1);
  EXPECT_EQ(StaveWidth, 1);
  EXPECT_EQ(DocPageSizeY, 0);
  EXPECT_EQ(g_badBarResets, 1);
}

TEST_F(ScoreDeletionTest, DeletingTheFilePagesRemovesTheScoresEntriesOnly) {
  InstallScore(2);
  nScans = 3;
  for (int i = 0; i < 3; i++) ScanList[i].folder = int16_t(i);
  ScanList[0].uniqueId = 102;
  ScanList[1].uniqueId = 555;
  ScanList[2].uniqueId = 101;
  scoredeletion::deleteFilePages();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(ScanList[0].uniqueId, 555);
  EXPECT_EQ(dispWinSizeY, -1);
}

// When the timer's backup is written, and that a forced one always is.
struct BackupCase {
  const char* name;
  bool force;
  int minutesAgo;
  bool playing, dragging;
  int pages;
  bool written;
};

TEST_F(ScoreDeletionTest, TheBackupWaitsForItsPeriodPlaybackAndDragsUnlessForced) {
  const BackupCase cases[] = {
      {"timer, period not over", false, 4, false, false, 2, false},
      {"timer, period over", false, 6, false, false, 2, true},
      {"timer during playback", false, 6, true, false, 2, false},
      {"timer during a drag", false, 6, false, true, 2, false},
      {"forced during playback and a drag", true, 0, true, true, 2, true},
      {"forced without pages", true, 0, false, false, 0, false},
  };
  g_AutoSavePeriod = 5;
  for (const BackupCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::filesystem::remove(BackupFile());
    if (k.pages) InstallScore(k.pages);
    else g_Document.clear();
    static bool playing;
    playing = k.playing;
    hooks_.set(PlayingMIDI, [](bool) { return playing; });
    DragSel = k.dragging;
    const int32_t now = int32_t(Time_Monotonic());
    g_AutoSaveTime = now - k.minutesAgo * 6000;
    scoredeletion::makeBackup(k.force, false);
    EXPECT_EQ(std::filesystem::exists(BackupFile()), k.written);
    if (k.written) EXPECT_GE(g_AutoSaveTime, now);
    else EXPECT_EQ(g_AutoSaveTime, now - k.minutesAgo * 6000);
  }
}

TEST_F(ScoreDeletionTest, TheBackupIsRestoredAsAChangedScoreAndCleared) {
  InstallScore(2);
  scoredeletion::makeBackup(true, false);
  ASSERT_TRUE(std::filesystem::exists(BackupFile()));
  static bool saved;
  saved = true;
  hooks_.set(setSaved, [](bool s) { saved = s; });
  g_Document.clear();
  scoredeletion::loadBackup();
  EXPECT_EQ(NumPages, 2);
  EXPECT_EQ(std::u16string(manscrptPath), u"Backup");
  EXPECT_FALSE(saved);
  scoredeletion::clearUpBackup();
  EXPECT_FALSE(std::filesystem::exists(BackupFile()));
  // Without a backup nothing is loaded.
  g_Document.clear();
  scoredeletion::loadBackup();
  EXPECT_EQ(NumPages, 0);
}

}  // namespace
