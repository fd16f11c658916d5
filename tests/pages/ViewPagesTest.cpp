// The page list as the view-pages pane sees it: the listed rule, the sort, the queries tying
// entries to the current score, the name comparisons and the deletion of removed entries.
#include "pages/ViewPages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "document/ManuscriptFile.h"
#include "document/PageListViewHooks.h"
#include "pages/PageStoreFixture.h"
#include "pages/ProgramPathOf.h"
#include "platform/Hook.h"

namespace {

using pagestest::PageStoreTest;
namespace vp = viewpages;

// Global because the redraw hook is a lambda without captures. SetUp sets it back to 0 for each
// test.
int g_redraws = 0;

// Adds an entry; output entries (state 3) get a score path and page number.
int Add(const char16_t* name, int8_t state = kScanNotRead, const std::u16string& path = u"", int16_t page = 0,
        int32_t id = 0) {
  // The returned index holds only until the next sort or deletion moves the entries. Clearing the
  // entry first and copying one unit less than the array holds keeps the name and path
  // zero-terminated.
  ScanListEntry& e = ScanList[nScans];
  e = ScanListEntry{};
  e.folder = int16_t(nScans + 1);
  std::u16string(name).copy(e.name, kScanNameUnits - 1);
  e.state = state;
  path.copy(e.scorePath, kScanScorePathUnits - 1);
  e.pageNumber = page;
  // Tests that tie an entry to the current score pass their own id and put the same one in
  // pageids. The others get 1000 plus the index.
  e.uniqueId = id ? id : 1000 + nScans;
  e.resolution = 300;
  return nScans++;
}

std::u16string Name(int i) { return ScanList[i].name; }

class ViewPagesTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    hooks_.set(ViewPagesPaneRedraw, [] { ++g_redraws; });
    g_redraws = 0;
    ManFileChecked[0] = 0;
    manscrptPath[0] = 0;
    // Two score files that exist.
    score1_ = MakeScoreFile("one.opt");
    score2_ = MakeScoreFile("two.opt");
  }
  // Some tests set the checked file name, which is global and would otherwise carry over into the
  // next test.
  void TearDown() override {
    ManFileChecked[0] = 0;
    PageStoreTest::TearDown();
  }
  // The file must really exist, since sorting sends output entries without their score file back
  // to the input section. The path is returned in program form, as scorePath holds it.
  std::u16string MakeScoreFile(const char* leaf) {
    const auto path = root_ / leaf;
    std::ofstream(path) << "score";
    return pagestest::ProgramPath(path);
  }
  HookGuard hooks_;
  std::u16string score1_, score2_;
};

TEST_F(ViewPagesTest, EmptyListOnlyRedraws) {
  EXPECT_EQ(vp::SortViewPages(false, -1), -1);
  EXPECT_EQ(nScans, 0);
  EXPECT_EQ(g_redraws, 1);
}

// Pages are ordered by magnitude, so page -3 comes after page 2 of the same score, where a signed
// comparison would put it first. Both the index passed in and currScan follow their entries:
// currScan goes from 0 to 4.
TEST_F(ViewPagesTest, SortPutsInputFirstInTheirOrderThenOutputByPathAndPageMagnitude) {
  Add(u"out two p-3", kScanReadIntoScore, score2_, -3);
  Add(u"in b");
  Add(u"out one p2", kScanReadIntoScore, score1_, 2);
  Add(u"out two p2", kScanReadIntoScore, score2_, 2);
  Add(u"in a");
  currScan = 0;  // follows its entry
  const int kept = vp::SortViewPages(false, 2);
  ASSERT_EQ(nScans, 5);
  EXPECT_EQ(Name(0), u"in b");
  EXPECT_EQ(Name(1), u"in a");
  EXPECT_EQ(Name(2), u"out one p2");
  EXPECT_EQ(Name(3), u"out two p2");
  EXPECT_EQ(Name(4), u"out two p-3");
  EXPECT_EQ(Name(kept), u"out one p2");
  EXPECT_EQ(Name(currScan), u"out two p-3");
  EXPECT_EQ(vp::ViewPagesFirstReadIndex(), 2);
}

TEST_F(ViewPagesTest, OutputWithoutItsScoreFileReturnsToTheInputSection) {
  const int i = Add(u"gone", kScanReadIntoScore, u":no:such:file.opt", 4);
  // Of these flags only kScanReadNotEdited survives the return to the input section. The page
  // number goes from 4 to 0 as well.
  ScanList[i].flags = kScanAccuracyWarning | kScanReadingProblem | 0x300 | kScanCollapsed | kScanReadNotEdited;
  vp::SortViewPages(false, -1);
  EXPECT_EQ(ScanList[0].state, kScanNotRead);
  EXPECT_EQ(ScanList[0].pageNumber, 0);
  EXPECT_EQ(ScanList[0].flags, kScanReadNotEdited);
}

// An entry belongs to the current score through its id in pageids, here 77, and not through its
// path. After the file name update both entries carry the path of "two.opt", yet only the one with
// id 77 is expanded.
TEST_F(ViewPagesTest, OtherScoresCollapseAtStartUpAndTheCurrentScoreExpandsAfterLoading) {
  Add(u"other", kScanReadIntoScore, score2_, 1);
  const int own = Add(u"own", kScanReadIntoScore, score1_, 1, 77);
  NumPages = 1;
  pageids[0] = 77;
  ScanList[own].flags = kScanCollapsed;
  vp::SortViewPages(true, -1);
  // Sorted by score file: "one.opt" before "two.opt".
  ASSERT_EQ(Name(0), u"own");
  EXPECT_FALSE(ScanList[0].flags & kScanCollapsed);
  EXPECT_TRUE(ScanList[1].flags & kScanCollapsed);

  ScanList[0].flags |= kScanCollapsed;
  vp::UpdateViewPagesCurrentFilename(score2_.c_str(), true);
  EXPECT_FALSE(ScanList[0].flags & kScanCollapsed);
  EXPECT_EQ(std::u16string(ScanList[0].scorePath), score2_);
  EXPECT_TRUE(ScanList[1].flags & kScanCollapsed);
}

// A negative page number marks a removed page. Such an entry is still listed while its id is in
// pageids, as 52 is, whereas id 99 is not there and stays hidden.
TEST_F(ViewPagesTest, CurrentScoreQueries) {
  const int removed = Add(u"removed", kScanReadIntoScore, score1_, -2, 52);
  Add(u"hidden", kScanReadIntoScore, score1_, -5, 99);
  const int first = Add(u"first", kScanReadIntoScore, score1_, 1, 51);
  NumPages = 2;
  pageids[0] = 51;
  pageids[1] = 52;
  EXPECT_TRUE(vp::ScanListed(removed));  // removed, but in the current score
  EXPECT_FALSE(vp::ScanListed(1));
  // The entry returned is that of the score's first page, id 51, although it comes last in the
  // list.
  EXPECT_EQ(vp::GetCurrentScanList(), &ScanList[first]);
  char16_t file[kScanScorePathUnits];
  ASSERT_TRUE(vp::GetCurrentFilenameFromScans(file));
  EXPECT_EQ(std::u16string(file), score1_);

  pageids[0] = 52;
  pageids[1] = 51;
  // Renumbering takes the position in pageids and keeps the sign: id 52 is now first and goes from
  // -2 to -1, id 51 becomes 2. The entry outside the score keeps -5.
  vp::Viewpages_UpdatePageNumbering();
  EXPECT_EQ(ScanList[removed].pageNumber, -1);
  EXPECT_EQ(ScanList[first].pageNumber, 2);
  EXPECT_EQ(ScanList[1].pageNumber, -5);
}

TEST_F(ViewPagesTest, TemporaryScores) {
  char16_t working[kProgramPathBuffer];
  // The folder name is in capitals, and a path in it must still count as temporary.
  MakeDadodOdavaFileName(working, u"WORKING DOCUMENTS:Sonata.opt");
  EXPECT_TRUE(vp::IsTempManscrpt(working));
  EXPECT_FALSE(vp::IsTempManscrpt(score1_.c_str()));
  EXPECT_FALSE(vp::IsTempManscrpt(nullptr));  // no pages

  const int i = Add(u"page", kScanReadIntoScore, score1_, 1, 5);
  NumPages = 1;
  pageids[0] = 5;
  currScan = i;
  // With a null path the question is about the open score. Having pages is not enough: its entry
  // must carry kScanBeganAutoScore, and a checked file name makes the answer false again.
  EXPECT_FALSE(vp::IsTempManscrpt(nullptr));
  ScanList[i].flags |= kScanBeganAutoScore;
  EXPECT_TRUE(vp::IsTempManscrpt(nullptr));
  std::u16string(u":a:b.opt").copy(ManFileChecked, 9);
  EXPECT_FALSE(vp::IsTempManscrpt(nullptr));
}

TEST_F(ViewPagesTest, NameComparisons) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  };
  // "Trio" and "Trio 1" differ because the space before the number still counts once the digits
  // are left out.
  for (const Case& c : {Case{u"Op 5 No 12", u"Op 5 No 13", true}, Case{u"Op5", u"Op6", true},
                        Case{u"Trio", u"Trio 1", false}, Case{u"Sonata p1", u"Rondo p1", false}})
    EXPECT_EQ(vp::ViewPages_CompareDigitlessNames(c.a, c.b) == 0, c.same) << std::string(c.a, c.a + 3);

  struct Digits {
    const char16_t* in;
    const char16_t* out;
  };
  // Only the last run of digits goes, even when letters follow it: "a1b2c" loses the 2 and keeps
  // the 1.
  for (const Digits& d : {Digits{u"Page12", u"Page"}, Digits{u"Sonata 3 p2", u"Sonata 3 p"}, Digits{u"p1x", u"px"},
                          Digits{u"a1b2c", u"a1bc"}, Digits{u"Trio 1", u"Trio "}, Digits{u"None", u"None"}}) {
    char16_t out[32];
    vp::RemoveEndDigits(d.in, out);
    EXPECT_EQ(std::u16string(out), std::u16string(d.out));
  }

  char16_t padded[64];
  // Runs shorter than four digits are filled with zeros, longer ones stay whole. Thus "Page 2"
  // compares as 0002 against 0010 and sorts before "Page 10".
  vp::PadOutDigits(u"a1b12345c", padded);
  EXPECT_EQ(std::u16string(padded), u"a0001b12345c");
  EXPECT_LT(vp::ViewPages_CompareNames(u"Page 2", u"Page 10"), 0);
  EXPECT_EQ(vp::ViewPages_CompareNames(u"Page 0010", u"Page 10"), 0);
}

TEST_F(ViewPagesTest, RemovedEntriesGoAfterSevenDaysOrWhenTheListIsLong) {
  // An entry exactly seven days old stays, so the age must exceed the limit. The third entry has a
  // removal time of 0, far in the past, but its positive page number keeps it.
  const int64_t now = 100 * 86400 + 500;
  Add(u"eight days", kScanReadIntoScore, score1_, -1);
  ScanList[0].removalTime = now - 8 * 86400;
  Add(u"seven days", kScanReadIntoScore, score1_, -2);
  ScanList[1].removalTime = now - 7 * 86400;
  Add(u"kept", kScanReadIntoScore, score1_, 3);
  vp::DeleteOldRemovedScansAt(now);
  ASSERT_EQ(nScans, 2);
  EXPECT_EQ(Name(0), u"seven days");

  while (nScans < vp::kRemovedScansListLimit) Add(u"filler");
  // At the list limit a removed entry goes whatever its age. Only "seven days" is left to delete,
  // so the count drops by one and "kept" moves to the front.
  vp::DeleteOldRemovedScansAt(now);
  EXPECT_EQ(nScans, vp::kRemovedScansListLimit - 1);
  EXPECT_EQ(Name(0), u"kept");
}

}  // namespace
