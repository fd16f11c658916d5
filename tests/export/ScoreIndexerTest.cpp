// The whole-score index: systems, bars, time signatures, start times and page starts.
#include <gtest/gtest.h>

#include "Code/FileExporting/KTReaderIndexer.h"
#include "export/ReaderFixture.h"

namespace {

using chanfix::Note;
using FileExporting::CTimeSig;
using readertest::ReaderTest;

using readertest::Crotchet;

// Beats are counted in crotchets, so the caller picks `beats` to suit the signature in force: 3
// fills a bar of 3/4. No time signature is written here, which lets a test leave one out of a
// stave on purpose.
void Bars(chanfix::Channel& channel, int bars, int beats) {
  for (int b = 0; b < bars; ++b) {
    for (int i = 0; i < beats; ++i) channel.note(Crotchet());
    channel.bar();
  }
}

// Flattens an entry's bar list to its signatures, so that one comparison checks the number of bars
// and where each change falls.
std::vector<CTimeSig> BarSignatures(const CStaffInfo* entry) {
  std::vector<CTimeSig> signatures;
  for (const CBarInfo& bar : entry->GetBarList()) signatures.push_back(bar.GetTimeSig());
  return signatures;
}

// A zero numerator marks a bar at which no stave of the system writes a new signature. It does not
// mean 4/4: the signature before it stays in force.
const CTimeSig kNone(0, 1, false);

TEST_F(ReaderTest, StavesOfASystemAgreeOnSignaturesLengthsAndStartTimes) {
  chanfix::Score score(3);
  // Channel 0 needs one end of system for each system of the staves, here two, although it holds
  // no music.
  score[0].endSystem().endSystem().finish();
  score[1].time(3, 4);
  Bars(score[1], 2, 3);
  score[1].endSystem();
  // This stave drops to two crotchets a bar without writing 2/4. The change stands in stave 2
  // alone, so the checks for stave 1 pass only if the indexer shares signatures between the staves
  // of a system.
  Bars(score[1], 2, 2);
  score[1].endSystem().finish();
  score[2].time(3, 4);
  Bars(score[2], 2, 3);
  score[2].endSystem().time(2, 4);
  Bars(score[2], 2, 2);
  score[2].endSystem().finish();
  Install(score);
  CKTReaderIndexer indexer;
  indexer.IndexWholeScore();
  EXPECT_EQ(indexer.GetSystemCount(), 2);
  EXPECT_EQ(indexer.CountBarsInScore(), 4);
  for (int stave = 1; stave <= 2; ++stave) {
    SCOPED_TRACE(stave);
    const CStaffInfo* first = indexer.FindEntry(0, stave, -1);
    const CStaffInfo* second = indexer.FindEntry(1, stave, -1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetTimeSig(), CTimeSig(3, 4, false));
    EXPECT_EQ(first->GetStartPos(), CBeatCounter());
    // Two bars of 3/4 make 3/2, which is also where the second system must start. Its own two bars
    // of 2/4 make 1/1.
    EXPECT_EQ(first->GetLength(), CBeatCounter(3, 2));
    EXPECT_EQ(BarSignatures(second), std::vector<CTimeSig>({CTimeSig(2, 4, false), kNone}));
    EXPECT_EQ(second->GetTimeSig(), CTimeSig(2, 4, false));
    EXPECT_EQ(second->GetStartPos(), CBeatCounter(3, 2));
    EXPECT_EQ(second->GetLength(), CBeatCounter(1, 1));
    EXPECT_EQ(second->GetBarCount(), 2);
    EXPECT_EQ(indexer.CountBarsInSystem(stave, 1), 2);
  }
  // The second system begins right after the first one's end of staff.
  EXPECT_EQ(indexer.FindEntry(1, 1, -1)->GetScorePtr(), Block(score, 1, 1 + 8 + 1));
  // The first system answers 4/4 although both staves open it with 3/4, so this call is no
  // substitute for the entry's GetTimeSig, which gives 3/4 there.
  EXPECT_EQ(indexer.InferTimeSigAtStart(1), CTimeSig(2, 4, false));
  EXPECT_EQ(indexer.InferTimeSigAtStart(0), CTimeSig(4, 4, false));
}

TEST_F(ReaderTest, EmptyStaffKeepsNoLengthButSharesTheBarsOfItsSystem) {
  chanfix::Score score(3);
  score[0].endSystem().endSystem().finish();
  Bars(score[1], 4, 4);
  score[1].endSystem();
  // Four crotchets stand in this bar, but the 3/4 that stave 2 wrote in the first system is still
  // in force. The bar therefore counts as 3/4 below: lengths come from signatures, not from the
  // notes.
  Bars(score[1], 1, 4);
  score[1].endSystem().finish();
  Bars(score[2], 2, 4);
  score[2].time(3, 4);
  Bars(score[2], 1, 3);
  score[2].endSystem().endSystem().finish();  // empty in the second system
  Install(score);
  CKTReaderIndexer indexer;
  indexer.IndexWholeScore();
  // Four bars against three, with a change at the third: one merged list of four.
  const std::vector<CTimeSig> merged = {kNone, kNone, CTimeSig(3, 4, false), kNone};
  EXPECT_EQ(BarSignatures(indexer.FindEntry(0, 1, -1)), merged);
  EXPECT_EQ(BarSignatures(indexer.FindEntry(0, 2, -1)), merged);
  // 4/4, 4/4, then 3/4 from the change on.
  EXPECT_EQ(indexer.CountBeatsInSystem(1, 0), CBeatCounter(7, 2));
  // The entry exists even though the staff holds nothing. It has zero length, yet it starts at 7/2
  // (4/4 + 4/4 + 3/4 + 3/4) and carries the 3/4 in force.
  const CStaffInfo* empty = indexer.FindEntry(1, 2, -1);
  EXPECT_EQ(empty->GetLength(), CBeatCounter());
  EXPECT_EQ(empty->GetStartPos(), CBeatCounter(7, 2));
  EXPECT_EQ(empty->GetTimeSig(), CTimeSig(3, 4, false));
  EXPECT_EQ(indexer.CountBeatsInSystem(1, 1), CBeatCounter(3, 4));
  EXPECT_EQ(indexer.GetFirstStaffInSystem(1)->GetStave(), 1);
  int32_t bars = 0;
  // The length is the return value and the number of bars comes back through the second argument.
  EXPECT_EQ(indexer.FindLongestStaffOnSystem(1, bars), CBeatCounter(3, 4));
  EXPECT_EQ(bars, 1);
  // The arguments are stave, then system. System 7 and stave 3 do not exist in a score of channels
  // 0 to 2, and both calls must throw instead of returning zero.
  EXPECT_THROW(indexer.CountBeatsInSystem(1, 7), CNiffWriterError);
  EXPECT_THROW(indexer.CountBarsInSystem(3, 0), CNiffWriterError);
}

TEST_F(ReaderTest, SystemAfterAnEmptyOneStartsIn44) {
  chanfix::Score score(2);
  score[0].endSystem().endSystem().endSystem().finish();
  score[1].time(3, 4);
  Bars(score[1], 1, 3);
  // Two ends of system in a row leave a system with nothing in it on the only stave.
  score[1].endSystem().endSystem();
  Bars(score[1], 1, 4);
  score[1].endSystem().finish();
  Install(score);
  CKTReaderIndexer indexer;
  indexer.IndexWholeScore();
  // With no music on any stave there is no first staff, so callers must be ready for null. The
  // empty system itself still reports 3/4, but the one after it falls back to 4/4.
  EXPECT_EQ(indexer.GetFirstStaffInSystem(1), nullptr);
  EXPECT_EQ(indexer.InferTimeSigAtStart(2), CTimeSig(4, 4, false));
  EXPECT_EQ(indexer.InferTimeSigAtStart(1), CTimeSig(3, 4, false));
}

TEST_F(ReaderTest, PagesSystemsStaffPositionsAndChannelZeroPageStarts) {
  chanfix::Score score(2);
  score[0].pageText(chanfix::kTitle, 500, 80, u"Sonata").endSystem().endPage();
  score[0].endSystem().endPage().endSystem().endSystem().finish();
  Bars(score[1], 1, 4);
  score[1].endSystem().endPage().staffPosition(100, 300);
  Bars(score[1], 1, 4);
  // Two ends of page make three pages: the last one is closed by the end of the score and holds
  // the two remaining systems.
  score[1].endSystem().endPage();
  Bars(score[1], 1, 4);
  score[1].endSystem();
  Bars(score[1], 1, 4);
  score[1].endSystem().finish();
  Install(score);
  CKTReaderIndexer indexer;
  indexer.IndexWholeScore();
  EXPECT_EQ(indexer.GetPageCount(), 3);
  EXPECT_EQ(indexer.CountSystemsOnPage(0), 1);
  EXPECT_EQ(indexer.CountSystemsOnPage(1), 1);
  EXPECT_EQ(indexer.CountSystemsOnPage(2), 2);
  // A page that ends right after an end of staff: the next system begins after the end of page.
  EXPECT_EQ(indexer.FindEntry(1, 1, -1)->GetScorePtr(), Block(score, 1, 7));
  // The third argument restricts the search to a page, and -1 accepts whichever page the system is
  // on. System 1 lies on page 1, so asking for it on page 0 gives null.
  EXPECT_EQ(indexer.FindEntry(1, 1, 1)->GetPage(), 1);
  EXPECT_EQ(indexer.FindEntry(1, 1, 0), nullptr);
  // No staff position before the first system: (0, 0); later ones keep the last one read.
  EXPECT_EQ(indexer.FindEntry(0, 1, -1)->GetOffset().h, 0);
  EXPECT_EQ(indexer.FindEntry(0, 1, -1)->GetOffset().v, 0);
  EXPECT_EQ(indexer.FindEntry(3, 1, -1)->GetOffset().v, 300);
  // Three bars of 4/4 come before the fourth system, hence 3/1.
  EXPECT_EQ(indexer.FindEntry(3, 1, -1)->GetStartPos(), CBeatCounter(3, 1));
  EXPECT_EQ(indexer.GetBaseStaffIndex(0), manuscriptArea[0]);
  // Channel 0 holds text, end of system and end of page as objects 0 to 2, so its second page
  // starts at object 3. The next two objects close that page, and the third starts at 5.
  EXPECT_EQ(indexer.GetBaseStaffIndex(1), Block(score, 0, 3));
  EXPECT_EQ(indexer.GetBaseStaffIndex(2), Block(score, 0, 5));
  EXPECT_THROW(indexer.GetBaseStaffIndex(3), CNiffWriterError);
}

// Channel 0 holding more pages than the staves: only as many page starts as the staves have
// pages are kept, so the table is never written past its end.
TEST_F(ReaderTest, ChannelZeroWithMorePagesThanTheStavesStoresOnlyTheirNumber) {
  chanfix::Score score(2);
  // Each page takes three objects, so the second one starts at object 3.
  for (int p = 0; p < 5; ++p) score[0].pageText(chanfix::kPageNumber, 10, 10, u"1").endSystem().endPage();
  score[0].endScore();
  Bars(score[1], 1, 4);
  score[1].endSystem().endPage();
  Bars(score[1], 1, 4);
  score[1].endSystem().finish();
  Install(score);
  CKTReaderIndexer indexer;
  indexer.IndexWholeScore();
  EXPECT_EQ(indexer.GetPageCount(), 2);
  EXPECT_EQ(indexer.GetBaseStaffIndex(1), Block(score, 0, 3));
  EXPECT_THROW(indexer.GetBaseStaffIndex(2), CNiffWriterError);
  // The caller owns this table and passes its size. Index counts all five ends of page but records
  // no more starts than the two slots it was given.
  const uint8_t* pages[2] = {nullptr, nullptr};
  CKTReaderIndexerBaseStaff base(pages, 2);
  base.Index();
  EXPECT_EQ(base.GetPageEnds(), 5);
  EXPECT_EQ(base.GetPagesRecorded(), 2);
}

}  // namespace
