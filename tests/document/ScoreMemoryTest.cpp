/*
 * Checks how a score keeps its music: each channel is a byte string in its own memory block, with
 * a used length beside it. In those bytes 0x80 ends a system, 0x88 a page and 0x90 the data.
 * setPageStats scans the marks to fill the page count and the table of page starts, getstaveptrs
 * finds a system's bytes on a page, and transferChannels moves such bytes between channels and
 * shifts the starts behind them. Starts of later pages are therefore right only once the tables
 * have been built from the filled channels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/ChannelFixtures.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "host/memory/MacMemory.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

using fixtures::Bytes;
using fixtures::ChannelBytes;
using fixtures::SetChannel;

// Messages are replaced by texts such as "M494" for number 494, so Shown() tells which one
// appeared. The recorder runs for the whole test, so its list grows from one refusal to the next.
class ScoreMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
    fixtures::UseNumberedMessages(testenv::MakeTempFolder("messages"), {437, 494, 610});
  }
  std::vector<std::u16string> Shown() const { return fixtures::ShownTexts(alerts_); }
  testenv::AlertRecorder alerts_;
  ScoreDocument doc_;
};

// ---- the document object ----

TEST_F(ScoreMemoryTest, NewDocumentIsEmpty) {
  EXPECT_EQ(doc_.NumPages, 0);
  EXPECT_EQ(doc_.CurrentPage, 0);
  EXPECT_EQ(doc_.CurrentScoreVersion, OutputScoreVersion);
  EXPECT_EQ(OutputScoreVersion, 5);
  for (int c = 0; c < kChannelEntries; ++c) {
    EXPECT_EQ(doc_.manuscriptArea[c], nullptr);
    EXPECT_EQ(doc_.manuscriptPtr[c], 0);
  }
  for (int p = 0; p < kMaxPages; ++p) {
    EXPECT_EQ(doc_.pageids[p], -1);
    EXPECT_EQ(doc_.PageList[p].folder, 0xFFFF);
    EXPECT_EQ(doc_.PageList[p].pageId, 0xFFFFFFFFu);
  }
  // Fifteen channel entries make a row, and row p - 1 holds the starts of page p. The 21st row is
  // there for the end of page 20.
  EXPECT_EQ(kPagePtrEntries, 21 * 15);
}

// Addresses are compared, not values: a separate copy with equal contents would pass a value check
// and drift apart at the first write.
TEST_F(ScoreMemoryTest, LegacyNamesAreTheOpenDocument) {
  EXPECT_EQ(&manuscriptArea[3], &g_Document.manuscriptArea[3]);
  EXPECT_EQ(&manuscriptPtr[3], &g_Document.manuscriptPtr[3]);
  EXPECT_EQ(&PagePtr[300], &g_Document.PagePtr[300]);
  EXPECT_EQ(&NumPages, &g_Document.NumPages);
  EXPECT_EQ(&CurrentPage, &g_Document.CurrentPage);
  EXPECT_EQ(&StaveInstrument[2][0], &g_Document.StaveInstrument[2][0]);
  EXPECT_EQ(&CurrentScoreVersion, &g_Document.CurrentScoreVersion);
  EXPECT_EQ(&PageList[4], &g_Document.PageList[4]);
}

TEST_F(ScoreMemoryTest, SwapAndMoveHandOverEverything) {
  SetChannel(doc_, 1, {0x00, 0x80, 0x88});
  doc_.NumPages = 1;
  doc_.StaveInstrument[1][0] = u'V';
  doc_.TabStave[1] = true;
  doc_.PageList[0].folder = 7;
  const uint8_t* block = doc_.manuscriptArea[1];

  ScoreDocument other;
  other.CurrentScoreVersion = 2;
  doc_.swap(other);
  EXPECT_EQ(doc_.manuscriptArea[1], nullptr);
  EXPECT_EQ(doc_.CurrentScoreVersion, 2);
  EXPECT_EQ(other.manuscriptArea[1], block);
  EXPECT_EQ(other.manuscriptPtr[1], 3);
  EXPECT_EQ(other.NumPages, 1);
  EXPECT_EQ(other.StaveInstrument[1][0], u'V');
  EXPECT_TRUE(other.TabStave[1]);
  EXPECT_EQ(other.PageList[0].folder, 7);

  // Moving hands the block over; the source is left empty.
  ScoreDocument moved(std::move(other));
  EXPECT_EQ(moved.manuscriptArea[1], block);
  // Reading the moved-from document is intended: it must give up its pointer, or two documents
  // would own one block.
  EXPECT_EQ(other.manuscriptArea[1], nullptr);
  ScoreDocument assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.manuscriptArea[1], block);
  EXPECT_EQ(ChannelBytes(assigned, 1), (Bytes{0x00, 0x80, 0x88}));

  assigned.clear();
  EXPECT_EQ(assigned.manuscriptArea[1], nullptr);
  EXPECT_EQ(assigned.manuscriptPtr[1], 0);
  EXPECT_EQ(assigned.NumPages, 0);
  EXPECT_EQ(assigned.StaveInstrument[1][0], 0);
}

TEST_F(ScoreMemoryTest, StaveSettingsCopyAndSwapWithoutTheName) {
  ScoreDocument source;
  source.StaveNumLines[2] = 6;
  source.CurlyBracketId[2] = 3;
  source.ThickSqBracketId[2] = 4;
  source.ThinSqBracketId[2] = 5;
  source.TabStave[2] = true;
  source.SmallStave[2] = true;
  source.InvisibleStave[2] = true;
  source.StaveInstrument[2][0] = u'G';
  doc_.copyStaveSettings(source, 2, 7);
  EXPECT_EQ(doc_.StaveNumLines[7], 6);
  EXPECT_EQ(doc_.CurlyBracketId[7], 3);
  EXPECT_EQ(doc_.ThickSqBracketId[7], 4);
  EXPECT_EQ(doc_.ThinSqBracketId[7], 5);
  EXPECT_TRUE(doc_.TabStave[7] && doc_.SmallStave[7] && doc_.InvisibleStave[7]);
  EXPECT_EQ(doc_.StaveInstrument[7][0], 0);
  doc_.swapStaveSettings(7, 1);
  EXPECT_EQ(doc_.StaveNumLines[1], 6);
  // This 5 is the line count stave 1 had from the start, handed over by the swap; it is unrelated
  // to the bracket id 5.
  EXPECT_EQ(doc_.StaveNumLines[7], 5);
  EXPECT_EQ(doc_.ThinSqBracketId[1], 5);
  EXPECT_FALSE(doc_.TabStave[7] || doc_.SmallStave[7] || doc_.InvisibleStave[7]);
  EXPECT_TRUE(doc_.TabStave[1] && doc_.SmallStave[1] && doc_.InvisibleStave[1]);
}

// ---- blocks ----

TEST_F(ScoreMemoryTest, MoreManMemMakesGrowsAndShrinksBlocks) {
  // The last argument is the free room wanted behind the used bytes. A channel without a block
  // gets just that size.
  ASSERT_TRUE(MoreManMem(doc_, 2, 10));
  ASSERT_NE(doc_.manuscriptArea[2], nullptr);
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[2]), 10);  // exactly what was asked
  EXPECT_TRUE(HIsLocked(doc_.manuscriptArea_H[2]));
  EXPECT_EQ(doc_.manuscriptPtr[2], 0);

  std::memcpy(doc_.manuscriptArea[2], "\x01\x02\x03\x04\x05\x06", 6);
  doc_.manuscriptPtr[2] = 6;
  ASSERT_TRUE(MoreManMem(doc_, 2, 100));
  // Ten bytes with 6 used leave only 4 free, so the block grows to 6 used + 100 asked + 4 spare =
  // 110.
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[2]), 6 + 100 + 4);
  // Resizing may move the block, so the raw pointer has to be taken from the handle again, and the
  // handle stays locked to keep that pointer valid.
  EXPECT_EQ(doc_.manuscriptArea[2], reinterpret_cast<uint8_t*>(*doc_.manuscriptArea_H[2]));
  EXPECT_TRUE(HIsLocked(doc_.manuscriptArea_H[2]));
  EXPECT_EQ(ChannelBytes(doc_, 2), (Bytes{1, 2, 3, 4, 5, 6}));

  // Enough room already: nothing changes.
  const uint8_t* before = doc_.manuscriptArea[2];
  // 110 bytes less 6 used leaves 104 free, which already covers 0 and 50.
  ASSERT_TRUE(MoreManMem(doc_, 2, 0));
  ASSERT_TRUE(MoreManMem(doc_, 2, 50));
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[2]), 110);
  EXPECT_EQ(doc_.manuscriptArea[2], before);

  // A negative amount cuts that many bytes off the block: 110 - 40 = 70, still more than the 6 in
  // use.
  ASSERT_TRUE(MoreManMem(doc_, 2, -40));
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[2]), 70);
  EXPECT_EQ(ChannelBytes(doc_, 2), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(ScoreMemoryTest, MoreManMemFailuresShowMessage494AndKeepTheBlock) {
  EXPECT_FALSE(MoreManMem(doc_, 1, -5));  // no block, and no size to make one
  EXPECT_EQ(doc_.manuscriptArea[1], nullptr);
  ASSERT_EQ(Shown(), (std::vector<std::u16string>{u"M494"}));

  ASSERT_TRUE(MoreManMem(doc_, 1, 20));
  doc_.manuscriptPtr[1] = 12;
  const uint8_t* block = doc_.manuscriptArea[1];
  EXPECT_FALSE(MoreManMem(doc_, 1, -10));  // would cut into the channel's 12 bytes
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[1]), 20);
  // The used length is falsified for this one call. 0x7FFFFFF0 is 15 short of the largest int32_t,
  // so adding 100 would overflow, and the request must be refused with the block untouched.
  doc_.manuscriptPtr[1] = 0x7FFFFFF0;  // beyond what a 32-bit length can hold
  EXPECT_FALSE(MoreManMem(doc_, 1, 100));
  doc_.manuscriptPtr[1] = 12;
  EXPECT_EQ(doc_.manuscriptArea[1], block);
  EXPECT_EQ(GetHandleSize(doc_.manuscriptArea_H[1]), 20);
  EXPECT_FALSE(MoreManMem(doc_, 16, 10));
  EXPECT_EQ(Shown().size(), 4u);
  for (const auto& t : Shown()) EXPECT_EQ(t, u"M494");
}

// Disposing leaves manuscriptPtr at 2, so a length above zero does not prove there are bytes to
// read; the area pointer has to be checked. Repeated calls and a channel number out of range are
// accepted.
TEST_F(ScoreMemoryTest, DisposeKeepsTheUsedLength) {
  SetChannel(doc_, 4, {0x80, 0x88});
  DisposeManHandle(doc_, 4);
  EXPECT_EQ(doc_.manuscriptArea[4], nullptr);
  EXPECT_EQ(doc_.manuscriptArea_H[4], nullptr);
  EXPECT_EQ(doc_.manuscriptPtr[4], 2);
  DisposeManHandle(doc_, 4);  // nothing left to free
  DisposeManHandle(doc_, 99);
}

TEST_F(ScoreMemoryTest, TemporarySetIsSeparate) {
  ASSERT_TRUE(MoreManMemT(5, 8));
  ASSERT_NE(manuscriptAreaT[5], nullptr);
  EXPECT_EQ(g_Document.manuscriptArea[5], nullptr);
  manuscriptPtrT[5] = 8;
  ASSERT_TRUE(MoreManMemT(5, 16));
  EXPECT_EQ(GetHandleSize(manuscriptAreaT_H[5]), 8 + 16 + 4);
  DisposeManHandleT(5);
  EXPECT_EQ(manuscriptAreaT[5], nullptr);
  EXPECT_EQ(manuscriptPtrT[5], 8);
  // The temporary set is global and DisposeManHandleT keeps the length, so it is zeroed by hand
  // before it can reach another test.
  manuscriptPtrT[5] = 0;
  EXPECT_FALSE(MoreManMemT(5, -1));
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M494"}));
}

TEST_F(ScoreMemoryTest, OpenDocumentForms) {
  ScoreDocument saved;
  // The open document is shared, so its contents are parked in saved and swapped back at the end.
  // In between, the forms without a document argument work on an empty one.
  g_Document.swap(saved);
  ASSERT_TRUE(MoreManMem(3, 4));
  EXPECT_NE(g_Document.manuscriptArea[3], nullptr);
  // A bar, then the ends of system, page and data. The bar is the whole of system 0, hence the
  // range 0 to 1 below.
  std::memcpy(g_Document.manuscriptArea[3], "\x00\x80\x88\x90", 4);
  g_Document.manuscriptPtr[3] = 4;
  EXPECT_EQ(setPageStat(3), 1);
  EXPECT_EQ(PagePtr[15 + 3], 3);  // end of the only page
  g_Document.CurrentPage = 1;
  int32_t start = -1, end = -1;
  getstaveptrs(1, 0, 3, start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
  DisposeManHandle(3);
  EXPECT_EQ(g_Document.manuscriptArea[3], nullptr);
  g_Document.swap(saved);
}

// ---- system ranges ----

class StavePtrsTest : public ScoreMemoryTest {
 protected:
  void SetUp() override {
    ScoreMemoryTest::SetUp();
    fixtures::Channel ch;
    // Page 1: system 0 = clef note bar, system 1 = note; page 2: system 0 = rest.
    ch.clef().note(5, {16}).bar().endSystem().note(6, {14}).endSystem().endPage()
        .rest(5).endSystem().endPage().endData();
    // Offsets in channel 1: clef 0, note 2, bar 8, 0x80 at 9, note 10, 0x80 at 16, 0x88 at 17;
    // page 2 has the rest at 18, 0x80 at 20, 0x88 at 21 and 0x90 at 22.
    bytes_ = ch.bytes;
    SetChannel(doc_, 1, bytes_);
    setPageStats(doc_);
  }
  void Range(int page, int system, int32_t& start, int32_t& end) {
    getstaveptrs(doc_, page, system, 1, start, end);
  }
  Bytes bytes_;
};

TEST_F(StavePtrsTest, RangesOfEachSystem) {
  ASSERT_EQ(doc_.NumPages, 2);
  ASSERT_EQ(doc_.pageStart(2, 1), 18);
  int32_t s, e;
  Range(1, 0, s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 9);  // clef 2 + note 6 + bar 1; the 0x80 is not part of it
  EXPECT_EQ(bytes_[size_t(e)], kEndOfSystem);
  Range(1, 1, s, e);
  EXPECT_EQ(s, 10);
  EXPECT_EQ(e, 16);
  Range(2, 0, s, e);
  EXPECT_EQ(s, 18);
  EXPECT_EQ(e, 20);
}

// The answer is 22 to 23, a range that holds the closing 0x90 and no music. A missing system
// therefore does not show up as an empty range, and a caller must not take these bytes for
// objects.
TEST_F(StavePtrsTest, RangesPastTheEndStandOnTheLastByte) {
  int32_t s, e;
  Range(2, 5, s, e);
  EXPECT_EQ(s, int32_t(bytes_.size()) - 1);
  EXPECT_EQ(e, int32_t(bytes_.size()));
}

TEST_F(ScoreMemoryTest, ChannelOfMarksOnlyStartsAtItsFirstMark) {
  SetChannel(doc_, 2, fixtures::MarksOnly(2, 2));
  setPageStats(doc_);
  int32_t s = -1, e = -1;
  getstaveptrs(doc_, 1, 0, 2, s, e);
  EXPECT_EQ(s, 0);
  // An empty system: its range holds nothing, not the next system's objects.
  EXPECT_EQ(e, 0);
  getstaveptrs(doc_, 2, 1, 2, s, e);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(e, 4);
}

TEST_F(ScoreMemoryTest, TruncatedObjectEndsTheRangeAtTheChannelEnd) {
  // The bar 0x00 is whole, but the chord at offset 1 claims more bytes than are left, so the end
  // is held to the used length of 4.
  SetChannel(doc_, 1, {0x00, 0x1C, 0x14, 0});  // a chord of three notes cut short
  int32_t s, e;
  getstaveptrs(doc_, 1, 0, 1, s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 4);
}

// ---- page tables ----

TEST_F(ScoreMemoryTest, SetPageStatsCountsPagesAndKeepsTheLastPageEnd) {
  SetChannel(doc_, 0, fixtures::MarksOnly(3, 1));
  fixtures::Channel ch;
  ch.note(5, {16}).endSystem().endPage().note(5, {16}).endSystem().endPage().rest(7).endSystem().endPage().endData();
  SetChannel(doc_, 1, ch.bytes);
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 3);
  EXPECT_EQ(doc_.pageStart(1, 0), 0);
  EXPECT_EQ(doc_.pageStart(2, 0), 2);
  EXPECT_EQ(doc_.pageStart(3, 0), 4);
  EXPECT_EQ(doc_.pageStart(4, 0), 6);  // end of the last page, where 0x90 stands
  // The same page starts at a different offset in each channel. A six-byte note and two marks make
  // 8, twice that is 16, and a two-byte rest with its marks ends at 20.
  EXPECT_EQ(doc_.pageStart(2, 1), 8);
  EXPECT_EQ(doc_.pageStart(3, 1), 16);
  EXPECT_EQ(doc_.pageStart(4, 1), 20);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(ScoreMemoryTest, EndOfPageAtTheChannelEndStartsNoPage) {
  // The bytes are 80 88 80 88 without a closing 0x90. Offset 4 is recorded as the end of page 2
  // and not counted as a third page.
  SetChannel(doc_, 0, fixtures::MarksOnly(2, 1, false));
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 2);
  EXPECT_EQ(doc_.pageStart(3, 0), 4);
}

TEST_F(ScoreMemoryTest, LargestChannelGivesThePageCount) {
  SetChannel(doc_, 0, fixtures::MarksOnly(1, 1));
  SetChannel(doc_, 5, fixtures::MarksOnly(4, 1));
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 4);
  EXPECT_EQ(setPageStat(doc_, 0), 1);
  EXPECT_EQ(setPageStat(doc_, 5), 4);
}

TEST_F(ScoreMemoryTest, EmptyScoreCountsOnePage) {
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 1);
  EXPECT_EQ(doc_.pageStart(1, 3), 0);
}

TEST_F(ScoreMemoryTest, TwentyPagesFillTheTableAndTheEndRow) {
  SetChannel(doc_, 1, fixtures::MarksOnly(20, 1));
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 20);
  // Each page takes two bytes here, so page 20 starts at 19 * 2 = 38 and ends at 40.
  EXPECT_EQ(doc_.pageStart(20, 1), 38);
  EXPECT_EQ(doc_.PagePtr[300 + 1], 40);  // the end of page 20 has its own row
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(ScoreMemoryTest, TwentyFirstPageStopsTheRebuildWithMessage610) {
  SetChannel(doc_, 1, fixtures::MarksOnly(22, 1));
  SetChannel(doc_, 2, fixtures::MarksOnly(22, 1));
  // A value no scan of these bytes would give: if it survives, channel 2 was not scanned. Both
  // channels are too long, yet the message appears once.
  doc_.pageStart(2, 2) = 12345;
  setPageStats(doc_);
  EXPECT_EQ(doc_.NumPages, 20);
  EXPECT_EQ(doc_.PagePtr[300 + 1], 40);
  EXPECT_EQ(doc_.pageStart(2, 2), 12345);  // the rebuild stopped before channel 2
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M610"}));
}

// ---- moving a system between channels ----

class TransferTest : public ScoreMemoryTest {
 protected:
  void SetUp() override {
    ScoreMemoryTest::SetUp();
    // Two pages of two systems; channel 1 holds music, channel 2 only marks.
    fixtures::Channel one;
    // Offsets in channel 1: note 0, 0x80 at 6, clef 7, rest 9, bar 11, marks at 12 and 13; page 2
    // starts at 14 and 0x90 stands at 25.
    one.note(5, {16}).endSystem().clef(0x39).rest(5).bar().endSystem().endPage()
        .note(6, {18}).endSystem().rest(7).endSystem().endPage().endData();
    fixtures::SetScore(doc_, {fixtures::MarksOnly(2, 2), one.bytes, fixtures::MarksOnly(2, 2)});
    one_ = one.bytes;
  }
  Bytes one_;
};

TEST_F(TransferTest, MovesOneSystemAndShiftsLaterPages) {
  doc_.CurrentPage = 1;
  ASSERT_EQ(doc_.NumPages, 2);
  const int32_t page2In1 = doc_.pageStart(2, 1);
  const int32_t page2In2 = doc_.pageStart(2, 2);
  const int32_t endIn1 = doc_.pageStart(3, 1);
  ASSERT_EQ(endIn1, 25);
  // Works on CurrentPage; the arguments are source channel, target channel and the system counted
  // from 0.
  ASSERT_TRUE(transferChannels(doc_, 1, 2, 1));
  // The second system (clef, rest, bar: 5 bytes) now stands in channel 2.
  EXPECT_EQ(ChannelBytes(doc_, 2), (Bytes{0x80, 0x39, 0, 0x55, 0, 0x00, 0x80, 0x88, 0x80, 0x80, 0x88, 0x90}));
  Bytes left = one_;
  // Offsets 7 to 11 go, but the 0x80 at 12 stays. Only music is moved, never the marks, so both
  // channels keep their number of systems.
  left.erase(left.begin() + 7, left.begin() + 12);
  EXPECT_EQ(ChannelBytes(doc_, 1), left);
  EXPECT_EQ(doc_.pageStart(2, 1), page2In1 - 5);
  EXPECT_EQ(doc_.pageStart(2, 2), page2In2 + 5);
  EXPECT_EQ(doc_.pageStart(3, 1), endIn1 - 5);  // the end of the last page follows too
  EXPECT_EQ(doc_.pageStart(1, 1), 0);

  // The page table still agrees with the marks.
  ScoreDocument check;
  // A table built afresh from the moved bytes is compared with the shifted one, including row 3,
  // the end of the last page.
  fixtures::SetScore(check, {fixtures::MarksOnly(2, 2), ChannelBytes(doc_, 1), ChannelBytes(doc_, 2)});
  for (int c = 0; c < 3; ++c) {
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(doc_.pageStart(p, c), check.pageStart(p, c)) << c << " " << p;
  }
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(TransferTest, OnTheLastPageEarlierPagesStay) {
  doc_.CurrentPage = 2;
  ASSERT_TRUE(transferChannels(doc_, 1, 2, 0));
  // The note goes in at the start of page 2, so that start stays at 3 and only the end moves, from
  // 6 to 12.
  EXPECT_EQ(doc_.pageStart(2, 2), 3);
  EXPECT_EQ(ChannelBytes(doc_, 2), (Bytes{0x80, 0x80, 0x88, 0x0C, 0x18, 0, 0, 0, 18, 0x80, 0x80, 0x88, 0x90}));
  EXPECT_EQ(doc_.pageStart(3, 2), 12);
}

TEST_F(TransferTest, MissingSystemIsRefusedWithMessage437) {
  doc_.CurrentPage = 1;
  SetChannel(doc_, 3, {});  // holds no systems at all
  const Bytes before1 = ChannelBytes(doc_, 1);
  EXPECT_FALSE(transferChannels(doc_, 1, 3, 1));
  EXPECT_EQ(ChannelBytes(doc_, 1), before1);
  EXPECT_EQ(doc_.manuscriptPtr[3], 0);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M437"}));
  // Source and target are the same channel. This refusal and the one for system 2 below add a
  // single message between them.
  EXPECT_FALSE(transferChannels(doc_, 1, 1, 0));

  // A system the source channel does not have: nothing of its last bytes is moved.
  const Bytes before2 = ChannelBytes(doc_, 2);
  SetChannel(doc_, 3, fixtures::MarksOnly(1, 1));
  // Channel 3 holds 80 88 90. For a missing system getstaveptrs answers with the last byte, so
  // without the refusal the closing 0x90 would be moved.
  EXPECT_FALSE(transferChannels(doc_, 3, 2, 2));
  EXPECT_EQ(ChannelBytes(doc_, 3), fixtures::MarksOnly(1, 1));
  EXPECT_EQ(ChannelBytes(doc_, 2), before2);
  EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"M437", u"M437"}));

  // A channel with fewer systems on the page: the system would be found on the next page, and
  // moving it would carry the page mark along.
  const Bytes short3 = {0x80, 0x88, 0x80, 0x80, 0x88, 0x90};
  SetChannel(doc_, 3, short3);
  setPageStats(doc_);
  EXPECT_FALSE(transferChannels(doc_, 1, 3, 1));
  EXPECT_FALSE(transferChannels(doc_, 3, 2, 1));
  EXPECT_EQ(ChannelBytes(doc_, 1), before1);
  EXPECT_EQ(ChannelBytes(doc_, 2), before2);
  EXPECT_EQ(ChannelBytes(doc_, 3), short3);
  EXPECT_EQ(Shown().size(), 4u);
  // The same when the system found on the next page holds music.
  const Bytes music3 = {0x80, 0x88, 0x80, 0x55, 0x00, 0x80, 0x88, 0x90};
  const Bytes three4 = {0x80, 0x80, 0x80, 0x88, 0x80, 0x80, 0x88, 0x90};
  SetChannel(doc_, 3, music3);
  SetChannel(doc_, 4, three4);
  setPageStats(doc_);
  // Counted on past the page mark, system 2 of channel 3 would be the rest 0x55 0x00 on page 2,
  // and the move would bring it onto page 1. Channel 4 does have three systems there, so the
  // source alone causes the refusal.
  EXPECT_FALSE(transferChannels(doc_, 3, 4, 2));
  EXPECT_EQ(ChannelBytes(doc_, 3), music3);
  EXPECT_EQ(ChannelBytes(doc_, 4), three4);
}

TEST_F(ScoreMemoryTest, ClearMemClearsExactlyTheBytesAsked) {
  uint8_t buffer[8];
  std::memset(buffer, 0xAA, sizeof buffer);
  ClearMem(buffer, 5);
  // The 0xAA bytes behind the fifth would show a clear that runs too far.
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA}));
  ClearMem(buffer + 5, 0);
  EXPECT_EQ(buffer[5], 0xAA);
}

}  // namespace
