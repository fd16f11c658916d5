// Batch reading: which marked page is read next, when the running read is stopped, how a page is
// set up to be read (again), the automatic save before a page of another piece, and the repairs
// of score-file associations.
#include "pages/BatchReading.h"

#include "document/PageListViewHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/ScoreMemory.h"
#include "document/UndoRing.h"
#include "pages/PageStoreFixture.h"
#include "pages/ScoreDeletion.h"
#include "pages/ViewPages.h"
#include "platform/FileKinds.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "records/ReadingGlobals.h"
#include "reading/ReadingTask.h"
#include "support/ChannelFixture.h"

namespace {

using pagestest::PageStoreTest;
namespace vp = viewpages;

int Add(const char16_t* name, uint32_t flags = kScanMarkedForReading) {
  ScanListEntry& e = ScanList[nScans];
  e = ScanListEntry{};
  e.folder = int16_t(nScans + 1);
  std::u16string(name).copy(e.name, kScanNameUnits - 1);
  e.flags = flags;
  e.uniqueId = 500 + nScans;
  e.resolution = 300;
  return nScans++;
}

// A score of `pages` pages of one crotchet system per stave channel; page p has id ids[p - 1].
void InstallScore(const std::vector<int32_t>& ids) {
  const int pages = int(ids.size());
  chanfix::Score score(3);
  for (int c = 0; c < 3; c++) {
    for (int p = 1; p <= pages; p++) {
      if (c > 0) score[c].staffPosition(100, 200).clef(chanfix::kTreble).note(chanfix::Note(chanfix::kQuarter, {{4}}))
                     .bar(0)
                     .endSystem();
      score[c].endPage();
    }
    score[c].endScore();
  }
  g_Document.clear();
  if (pages == 0) return;
  score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  for (int p = 0; p < pages; p++) {
    pageids[p] = ids[size_t(p)];
    ScoreId[p] = -1;
  }
  CurrentPage = 1;
  outputSaved = true;
}

std::vector<int> g_started;
bool g_refuse = false;
bool g_pretend = false;  // the read is accepted but nothing happens

// Reading stands in for the reading task: the page is appended at once.
bool ReadAtOnce(int entry) {
  g_started.push_back(ScanList[entry].folder);
  if (g_refuse) return false;
  if (g_pretend) return true;
  std::vector<int32_t> ids(pageids, pageids + NumPages);
  ids.push_back(ScanList[entry].uniqueId);
  if (NumPages == 0) std::u16string(u"Sonata").copy(manscrptPath, 7);
  InstallScore(ids);
  ScanListEntry& e = ScanList[entry];
  e.state = kScanReadIntoScore;
  e.pageNumber = int16_t(NumPages);
  e.flags &= ~(kScanMarkedForReading | kScanNewScoreOnName);
  std::u16string(ManFileChecked[0] ? ManFileChecked : manscrptPath).copy(e.scorePath, kScanScorePathUnits - 1);
  return true;
}

class BatchReadingTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    hooks_.keepAll();
    hooks_.set(StartPageRead, ReadAtOnce).set(UpdateViewPagesCurrentFilename, viewpages::UpdateViewPagesCurrentFilename);
    g_started.clear();
    g_refuse = false;
    g_pretend = false;
    ManFileChecked[0] = 0;
    manscrptPath[0] = 0;
  }
  void TearDown() override {
    // A test may end in the middle of a batch; the next one starts outside any.
    LowDiscWarningBatch(false);
    ReadingThread = 0;
    StopReading = false;
    ManFileChecked[0] = 0;
    manscrptPath[0] = 0;
    outputSaved = false;
    PageStoreTest::TearDown();
  }
  HookGuard hooks_;
};

// While the score is printed the batch starts no read; the read asked for meanwhile starts when
// the hold ends, and a hold that nothing asked through starts none.
TEST_F(BatchReadingTest, AHoldForPrintingDefersTheNextRead) {
  Add(u"a");
  vp::HoldBatchReading(true);
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(g_started.empty());
  vp::HoldBatchReading(false);
  EXPECT_EQ(g_started.size(), 1u);
  g_started.clear();
  vp::HoldBatchReading(true);
  vp::HoldBatchReading(false);
  EXPECT_TRUE(g_started.empty());
}

TEST_F(BatchReadingTest, TheRunningReadIsStoppedByUnmarkingItOrMarkingAnEarlierPage) {
  Add(u"a", 0);
  Add(u"b");
  ReadingThread = 1;
  ReadingPage = 1;
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_FALSE(StopReading);  // the marked page is the one being read: it goes on

  ScanList[0].flags |= kScanMarkedForReading;
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(StopReading);
  ScanList[0].flags &= ~kScanMarkedForReading;
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_FALSE(StopReading);

  ScanList[1].flags &= ~kScanMarkedForReading;
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_TRUE(StopReading);
  EXPECT_TRUE(g_started.empty());

  // Once the read has ended, the earlier page is read first.
  ReadingThread = 0;
  ScanList[0].flags |= kScanMarkedForReading;
  ScanList[1].flags |= kScanMarkedForReading;
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(g_started, std::vector<int>({1}));
}

TEST_F(BatchReadingTest, APageWithoutStavesIsPassedOverKeepingItsPlace) {
  InstallScore({90, 91});
  Add(u"no staves", kScanMarkedForReading | kScanReadingProblem | kScanNewScoreOnName);
  Add(u"next");
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(g_started, std::vector<int>({2}));
  EXPECT_EQ(ScanList[0].flags,
            kScanReadingProblem | kScanTargetPosition | (3u << kScanTargetPositionShift));
}

TEST_F(BatchReadingTest, AFullScoreUnmarksOnlyTheRefusedPageSaysSoOnceAndEndsTheBatch) {
  // The real refusal of a full score: the first marked page loses mark and target, the others
  // keep their marks, and the user is told once why nothing more is read.
  hooks_.set(StartPageRead, [](int entry) { return readingtask::ReadManuscript(entry, true); });
  std::vector<int32_t> ids;
  for (int p = 0; p < kMaxPages; p++) ids.push_back(10 + p);
  InstallScore(ids);
  Add(u"21st", kScanMarkedForReading | kScanTargetPosition | (4u << kScanTargetPositionShift) | kScanSelected);
  Add(u"22nd");
  Add(u"23rd");
  EXPECT_FALSE(readingtask::AllMarkedPagesRead());
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(ScanList[0].flags, kScanSelected);
  EXPECT_EQ(ScanList[1].flags, kScanMarkedForReading);
  EXPECT_EQ(ScanList[2].flags, kScanMarkedForReading);
  char16_t full[256];
  Msgs_Lookup(kMsgTooManyPages, full, 256);
  ASSERT_NE(full[0], 0);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_NE(alerts_.Shown()[0].text.find(full), std::u16string::npos);
  EXPECT_EQ(ReadingThread, 0);
  // The batch is over although pages are still marked: a script waiting for it goes on.
  EXPECT_TRUE(vp::BatchStoppedAtRefusal());
  EXPECT_TRUE(readingtask::AllMarkedPagesRead());
  // The next run tries the next page, and says nothing again.
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(ScanList[1].flags, 0u);
  EXPECT_EQ(ScanList[2].flags, kScanMarkedForReading);
  EXPECT_EQ(alerts_.Shown().size(), 1u);
  // Once the score has room again, the batch goes on and is not over until its pages are read.
  hooks_.set(StartPageRead, ReadAtOnce);
  ids.pop_back();
  InstallScore(ids);
  vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(g_started, std::vector<int>({3}));
  EXPECT_FALSE(vp::BatchStoppedAtRefusal());
}

TEST_F(BatchReadingTest, TheLowDiscWarningIsShownOncePerBatch) {
  struct LowDisc {
    LowDisc() { g_FreeDiscSpaceProbe = [](const char16_t*) { return int32_t(1024 * 1024); }; }
    ~LowDisc() { g_FreeDiscSpaceProbe = nullptr; }
  } lowDisc;
  // Each read stores what the hand-over of a read page stores: a backup, and an undo step.
  hooks_.set(StartPageRead, [](int entry) {
    if (!ReadAtOnce(entry)) return false;
    scoredeletion::makeBackup(true, true);
    updateUndoBuffer();
    return true;
  });
  char16_t low[256];
  Msgs_Lookup(451, low, 256);
  ASSERT_NE(low[0], 0);
  auto warnings = [&] {
    int n = 0;
    for (const auto& a : alerts_.Shown()) n += a.text.find(low) != std::u16string::npos;
    return n;
  };
  for (const char16_t* name : {u"Sonata p1", u"Sonata p2", u"Sonata p3"}) Add(name);
  // Three reads, then the run that finds nothing left to read.
  for (int run = 0; run < 4; run++) vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(g_started.size(), 3u);
  EXPECT_EQ(NumPages, 3);
  EXPECT_EQ(warnings(), 1);
  // Outside a batch each backup warns once, whatever it stores; the next batch warns once again.
  scoredeletion::makeBackup(true, true);
  EXPECT_EQ(warnings(), 2);
  Add(u"Sonata p4");
  Add(u"Sonata p5");
  for (int run = 0; run < 3; run++) vp::ViewpagesTestReadNextsForReading();
  EXPECT_EQ(NumPages, 5);
  EXPECT_EQ(warnings(), 3);
  resetUndoBuffer();
}

TEST_F(BatchReadingTest, AnEntryWithoutResolutionIsRefusedWithAMessageAndTheBatchGoesOn) {
  hooks_.set(StartPageRead, [](int entry) {
    if (ScanList[entry].resolution <= 0) return readingtask::ReadManuscript(entry, true);
    return ReadAtOnce(entry);
  });
  const int bad = Add(u"damaged");
  ScanList[bad].resolution = 0;
  Add(u"good");
  vp::ViewpagesTestReadNextsForReading();
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_FALSE(ScanList[0].flags & kScanMarkedForReading);
  EXPECT_EQ(ScanList[0].state, kScanNotRead);
  EXPECT_EQ(g_started, std::vector<int>({2}));
}

TEST_F(BatchReadingTest, APageOfAnotherPieceSavesTheScoreIntoWorkingDocumentsFirst) {
  Add(u"Sonata p1", kScanMarkedForReading | kScanNewScoreOnName);
  Add(u"Sonata p2", kScanMarkedForReading | kScanNewScoreOnName);
  Add(u"Rondo p1", kScanMarkedForReading | kScanNewScoreOnName);
  std::vector<int> pagesWhenStarted;
  for (int run = 0; run < 3; run++) {
    pagesWhenStarted.push_back(NumPages);
    vp::ViewpagesTestReadNextsForReading();
  }
  EXPECT_EQ(g_started, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(pagesWhenStarted, std::vector<int>({0, 1, 2}));
  EXPECT_EQ(NumPages, 1);  // Rondo began a new score
  EXPECT_TRUE(std::filesystem::exists(MusicPages(u"Working Documents:Sonata.opt")));
  // The saved score's pages are collapsed under their file.
  char16_t saved[kProgramPathBuffer];
  MakeDadodOdavaFileName(saved, u"Working Documents:Sonata.opt");
  int collapsed = 0;
  for (int i = 0; i < nScans; i++)
    if (std::u16string(ScanList[i].scorePath) == saved && (ScanList[i].flags & kScanCollapsed)) collapsed++;
  EXPECT_EQ(collapsed, 2);
}

// When the score before a page of another piece cannot be saved (its scratch file blocked, or
// the disc full), that score stays open and whole, the failure names the file, and the batch
// ends: the new piece's page is not read and no page stays marked.
TEST_F(BatchReadingTest, AScoreThatCannotBeSavedBeforeAnotherPieceStaysAndTheBatchEnds) {
  for (bool fullDisc : {false, true}) {
    SCOPED_TRACE(fullDisc ? "full disc" : "scratch file blocked");
    g_Document.clear();
    nScans = 0;
    g_started.clear();
    ManFileChecked[0] = 0;
    manscrptPath[0] = 0;
    Add(u"Sonata p1", kScanMarkedForReading | kScanNewScoreOnName);
    Add(u"Sonata p2", kScanMarkedForReading | kScanNewScoreOnName);
    Add(u"Rondo p1", kScanMarkedForReading | kScanNewScoreOnName);
    Add(u"Rondo p2", kScanMarkedForReading | kScanNewScoreOnName);
    vp::ViewpagesTestReadNextsForReading();
    vp::ViewpagesTestReadNextsForReading();
    ASSERT_EQ(NumPages, 2);
    outputSaved = false;
    const std::filesystem::path working = MusicPages(u"Working Documents");
    std::filesystem::create_directories(working);
    const std::filesystem::path scratch = working / "Sonata.opt~new";
    std::filesystem::remove_all(scratch);
    if (fullDisc)
      std::filesystem::create_symlink("/dev/full", scratch);
    else
      std::filesystem::create_directory(scratch);
    alerts_.Clear();
    vp::ViewpagesTestReadNextsForReading();
    EXPECT_EQ(g_started, std::vector<int>({1, 2}));
    EXPECT_EQ(NumPages, 2);
    EXPECT_EQ(pageids[0], ScanList[0].uniqueId);
    EXPECT_EQ(pageids[1], ScanList[1].uniqueId);
    EXPECT_FALSE(outputSaved);
    EXPECT_FALSE(std::filesystem::exists(working / "Sonata.opt"));
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    char16_t file[kProgramPathBuffer];
    MakeDadodOdavaFileName(file, u"Working Documents:Sonata.opt");
    EXPECT_NE(alerts_.Shown()[0].text.find(Filename_SemiPosixToPosix(file)), std::u16string::npos);
    EXPECT_EQ(ManFileChecked[0], 0);
    EXPECT_FALSE(vp::AnyPagesLeftToRead());
    EXPECT_FALSE(LowDiscWarningBatchRunning());
    std::filesystem::remove_all(scratch);
  }
}

TEST_F(BatchReadingTest, WorkingDocumentNamesStayOneName) {
  char16_t out[64];
  vp::WorkingDocumentName(u"A:B/C\"D'E\\F", out, 64);
  EXPECT_EQ(std::u16string(out), u"Working Documents:A_B_C_D_E_F.opt");
}

TEST_F(BatchReadingTest, ReadingAgainAPageOfTheScoreAsksAndPutsItBackInItsPlace) {
  InstallScore({101, 102, 103, 104, 105});
  CurrentPage = 1;
  for (int i = 0; i < 5; i++) {
    const int e = Add(u"page", 0);
    ScanList[e].uniqueId = 101 + i;
    ScanList[e].state = kScanReadIntoScore;
    ScanList[e].pageNumber = int16_t(i + 1);
  }
  g_pretend = true;  // the read itself is not what this test looks at
  alerts_.SetAnswer(1);
  vp::Viewpages_SetupScanToRead(2, NumPages + 1);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  const std::u16string question = alerts_.Shown()[0].text;
  EXPECT_EQ(std::count(question.begin(), question.end(), u'3'), 2);
  EXPECT_EQ(NumPages, 4);
  EXPECT_EQ(std::vector<int32_t>(pageids, pageids + 4), std::vector<int32_t>({101, 102, 104, 105}));
  // The entry moved to the top, marked, with target 3.
  EXPECT_EQ(ScanList[0].uniqueId, 103);
  EXPECT_EQ(ScanList[0].state, kScanNotRead);
  EXPECT_EQ(ScanList[0].flags,
            kScanMarkedForReading | kScanTargetPosition | (3u << kScanTargetPositionShift));
  EXPECT_EQ(g_started, std::vector<int>({3}));

  // A declined question leaves everything as it was.
  alerts_.Clear();
  alerts_.SetAnswer(2);
  g_started.clear();
  vp::Viewpages_SetupScanToRead(3, NumPages + 1);
  EXPECT_EQ(NumPages, 4);
  EXPECT_TRUE(g_started.empty());
}

TEST_F(BatchReadingTest, SetUpPositions) {
  InstallScore({101, 102});
  struct Case {
    int current, position, target;
  };
  for (const Case& c : {Case{1, 0, 1}, Case{2, 3, 3}, Case{1, 3, 3}}) {
    nScans = 0;
    CurrentPage = c.current;
    g_pretend = true;
    Add(u"new", 0);
    vp::Viewpages_SetupScanToRead(0, c.position);
    EXPECT_EQ(ScanList[0].flags, kScanMarkedForReading | kScanTargetPosition | (uint32_t(c.target) << kScanTargetPositionShift));
  }
}

TEST_F(BatchReadingTest, WhileReadingAnAppendedPageJoinsTheBatch) {
  Add(u"being read");
  Add(u"waiting", 0);
  ReadingThread = 1;
  ReadingPage = 0;
  vp::Viewpages_SetupScanToRead(1, NumPages + 1);
  EXPECT_EQ(ScanList[1].flags, kScanMarkedForReading);
  EXPECT_EQ(ReadingPage, 0);
  EXPECT_FALSE(StopReading);
}

TEST_F(BatchReadingTest, LoadingAScoreTurnsItsInputEntriesIntoOutputEntries) {
  InstallScore({7, 8});
  std::u16string(u":x:Suite.opt").copy(ManFileChecked, 12);
  ManFileChecked[12] = 0;
  const int held = Add(u"held", 0);
  ScanList[held].uniqueId = 8;
  const int other = Add(u"other", 0);
  vp::Viewpages_MendBrokenFileAssociations();
  EXPECT_EQ(ScanList[held].state, kScanAssociatedAgain);
  EXPECT_EQ(std::u16string(ScanList[held].scorePath), u":x:Suite.opt");
  EXPECT_EQ(ScanList[other].state, kScanNotRead);
}

TEST_F(BatchReadingTest, MessagesOfAReadPage) {
  InstallScore({7});
  const int e = Add(u"p", kScanAccuracyWarning | kScanReadingProblem);
  ScanList[e].uniqueId = 7;
  int accuracy = 0;
  static int* seen;
  seen = &accuracy;
  hooks_.set(ShowAccuracyWarningModalDlg, [] { ++*seen; });
  vp::Viewpages_ShowMessagesForPage(1);
  EXPECT_EQ(accuracy, 1);
  EXPECT_EQ(alerts_.Shown().size(), 1u);  // code 0: no staves
  EXPECT_EQ(ScanList[e].flags, 0u);
  vp::Viewpages_ShowMessagesForPage(1);
  EXPECT_EQ(accuracy, 1);
  EXPECT_EQ(alerts_.Shown().size(), 1u);
}

}  // namespace
