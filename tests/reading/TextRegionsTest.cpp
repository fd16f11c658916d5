// The text step of a page read: the regions it hands over on small drawn pages (margins, dark
// rows, the regions above, between and below the staves and left of each system), its progress
// steps, its road when text reading is off or its store cannot be had, and damaged stave lists.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/app/HostApp.h"
#include "platform/Choices.h"
#include "platform/Mem.h"
#include "reading/KeptMessages.h"
#include "reading/ReadingState.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextRegions.h"
#include "records/PageRecord.h"
#include "records/ReadingSession.h"
#include "support/Raster1.h"

namespace {

using raster::Raster1;

struct Region {
  int x0, y0, x1, y1;
  bool operator==(const Region&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Region& r) {
  return out << "(" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1 << ")";
}

std::vector<Region> g_regions;
bool g_refuseRegions = false;
bool RecordRegion(const uint8_t*, int, int x0, int y0, int x1, int y1) {
  g_regions.push_back({x0, y0, x1, y1});
  return !g_refuseRegions;
}
bool FailAllocation(void** anchor, long) {
  *anchor = nullptr;
  return false;
}

stave Stave(int system, int left, int right, int top, int bottom, int centreTop, int rightTop) {
  stave s{};
  s.left = int16_t(left);
  s.right = int16_t(right);
  s.top = int16_t(top);
  s.bottom = int16_t(bottom);
  s.lines = 5;
  s.system = int16_t(system);
  s.centreTop = int16_t(centreTop);
  s.rightTop = int16_t(rightTop);
  s.innerRight = s.innerLeft = -1;
  return s;
}

class TextRegionsTest : public testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    host::DrainMainThreadQueue();
    TakeReadingMessages();
    g_regions.clear();
    g_refuseRegions = false;
    findcharsb = RecordRegion;
    readSession.ReadText = 1;
    readSession.settings.readText = true;
    readScan.scannedDpi = 100;
    greyblockn = 0;
  }
  void TearDown() override {
    host::DrainMainThreadQueue();
    findcharsb = TakeTextRegion;
    allocateShapeStore = AllocateShapeStore;
    Mem_Free(reinterpret_cast<void**>(&shapeCoord));
    readSession = StartingReadingSession();
    readScan.imageInfo = sprite_info{};
    readScan.scannedDpi = 0;
    ::ReadText = 0;
  }

  bool Run(Raster1& page, std::vector<stave>& staves) {
    page.install();
    int n = int(staves.size());
    return FindTextOutlines(reinterpret_cast<const uint8_t*>(page.data()), page.widthWordsMinus1(),
                            page.height() - 1, staves.data(), n);
  }
};

TEST(TextRegionHelpers, SetupGlobalPtrsFillsTheOutlineStateTable) {
  ignorelines = 5;
  setupGlobalPtrs();
  EXPECT_EQ(ignorelines, 0);
  const std::vector<int> want = {0, 4, 6, 5, 0, 0, 7, 0, 2, 3, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::vector<int>(table2, table2 + 16), want);
}

TEST(TextRegionHelpers, StaveTopAndBottomTakeTheSlopeOfTheTopLine) {
  struct Case {
    int top, bottom, centreTop, rightTop, wantTop, wantBottom;
  };
  for (const Case& c : {Case{40, 60, 40, 40, 40, 60}, Case{40, 60, 42, 46, 40, 66}, Case{40, 60, 37, 35, 35, 60},
                        Case{40, 60, 38, 43, 38, 63}}) {
    const stave s[2] = {stave{}, Stave(0, 0, 10, c.top, c.bottom, c.centreTop, c.rightTop)};
    EXPECT_EQ(stavetop(s, 1), c.wantTop) << c.centreTop << " " << c.rightTop;
    EXPECT_EQ(stavebottom(s, 1), c.wantBottom) << c.centreTop << " " << c.rightTop;
  }
}

// A 400 x 300 page at 100 dpi (m = 2, q = 25): a dark bar at the left edge (x 8 to 15), a solid
// bar at the right (x 384 to 399), dark bands across the page at rows 5 to 7 and 280 to 282, a
// system of two staves (the first sloping down 4 rows, the second up 2 in its middle) and a
// system of one, and a few letters between and beside them.
TEST_F(TextRegionsTest, TheRegionsOfAPageAreTheOnesWorkedOutByHand) {
  Raster1 page(400, 300);
  page.fill(8, 0, 15, 299);
  page.fill(384, 0, 399, 299);
  page.fill(0, 5, 399, 7);
  page.fill(0, 280, 399, 282);
  std::vector<stave> staves = {Stave(0, 60, 340, 40, 60, 40, 44), Stave(0, 50, 340, 90, 110, 88, 90),
                               Stave(1, 70, 350, 160, 180, 160, 160)};
  page.staveLines(60, 40, 340, 5);
  page.staveLines(50, 90, 340, 5);
  page.staveLines(70, 160, 350, 5);
  for (int x = 100; x < 200; x += 12) page.fill(x, 125, x + 7, 138);  // a word between the systems
  page.fill(30, 95, 36, 104);                                         // a letter left of system 0
  page.fill(120, 20, 180, 24);                                        // a title stroke

  ASSERT_TRUE(Run(page, staves));
  const std::vector<Region> want = {
      {17, 7, 383, 40},     // above: margins 9 + 8 and 391 - 8, the dark row 7 above row 38
      {52, 64, 338, 88},    // between staves 0 and 1: stave 0's bottom moved by its slope
      {52, 110, 348, 160},  // between staves 1 and 2
      {17, 180, 383, 280},  // below: the dark row 280 under row 182
      {19, 28, 48, 112},    // left of system 0: from stave 0's top - 10 to stave 1's bottom, left 50
      {19, 158, 68, 182},   // left of system 1
  };
  EXPECT_EQ(g_regions, want);
  EXPECT_EQ(greyblockn.load(), 2);
  // The finder is prepared for text: a fresh, empty store, and its size limits for the page.
  EXPECT_NE(shapeCoord, nullptr);
  EXPECT_EQ(coords, shapeCoord);
  EXPECT_EQ(Greg, outlTable);
  EXPECT_EQ(numShapes, 0);
  EXPECT_EQ(pratio, 6553600 / 299);
  EXPECT_EQ(pratioadd, 100);
  EXPECT_EQ(maxpixx, 100);
  EXPECT_EQ(maxpixy, 25);
  EXPECT_EQ(fcndelframes, 0);
}

TEST_F(TextRegionsTest, APageWithoutMarginsOrDarkRowsUsesThePageEdges) {
  Raster1 page(200, 150);
  std::vector<stave> staves = {Stave(0, 40, 160, 60, 80, 60, 60)};
  page.staveLines(40, 60, 160, 5);
  ASSERT_TRUE(Run(page, staves));
  const std::vector<Region> want = {{1, 1, 198, 60}, {1, 80, 198, 149}, {1 + 2, 50 - 2, 40 - 2, 90 + 2}};
  EXPECT_EQ(g_regions, want);
}

TEST_F(TextRegionsTest, EveryStaveCountAdvancesTheProgressTwice) {
  for (int n : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE(n);
    greyblockn = 0;
    g_regions.clear();
    Raster1 page(300, 120 + 60 * n);
    std::vector<stave> staves;
    for (int i = 0; i < n; ++i) staves.push_back(Stave(i / 2, 30, 270, 60 + 60 * i, 80 + 60 * i, 60 + 60 * i, 60 + 60 * i));
    ASSERT_TRUE(Run(page, staves));
    EXPECT_EQ(greyblockn.load(), 2);
    // Above, n - 1 between, below, one left of each system.
    EXPECT_EQ(int(g_regions.size()), 1 + (n - 1) + 1 + (n + 1) / 2);
  }
}

TEST_F(TextRegionsTest, WithTextReadingOffNothingIsTouched) {
  Raster1 page(200, 150);
  std::vector<stave> staves = {Stave(0, 40, 160, 60, 80, 60, 60)};
  readSession.ReadText = 0;
  allocateShapeStore = FailAllocation;  // would switch text reading off if it were asked
  shapeCoord = nullptr;
  pratio = 12345;
  ASSERT_TRUE(Run(page, staves));
  EXPECT_EQ(shapeCoord, nullptr);
  EXPECT_EQ(pratio, 12345);
  EXPECT_EQ(greyblockn.load(), 0);
  EXPECT_TRUE(g_regions.empty());
  EXPECT_TRUE(TakeReadingMessages().empty());
}

TEST_F(TextRegionsTest, AFailedHandOverEndsTheStepWithFalse) {
  Raster1 page(200, 150);
  std::vector<stave> staves = {Stave(0, 40, 160, 60, 80, 60, 60)};
  g_refuseRegions = true;
  EXPECT_FALSE(Run(page, staves));
  EXPECT_EQ(g_regions.size(), 1u);
}

TEST_F(TextRegionsTest, WithoutItsStoreTheTaskSwitchesTextReadingOffAndKeepsMessage474) {
  Raster1 page(200, 150);
  std::vector<stave> staves = {Stave(0, 40, 160, 60, 80, 60, 60)};
  allocateShapeStore = FailAllocation;
  ::ReadText = 1;
  numShapes = 9;
  bool result = false;
  // On a thread of its own, as the reading task runs it.
  std::thread task([&] { result = Run(page, staves); });
  task.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(numShapes, 0);
  EXPECT_EQ(shapeCoord, nullptr);
  EXPECT_TRUE(g_regions.empty());
  EXPECT_EQ(greyblockn.load(), 0);
  EXPECT_EQ(readSession.ReadText, 0);
  EXPECT_FALSE(readSession.settings.readText);
  EXPECT_EQ(TakeReadingMessages(), std::vector<int>{kMsgNoTextMemory});
  // The preference belongs to the main thread: the task only posted its change.
  EXPECT_EQ(::ReadText, 1);
  host::DrainMainThreadQueue();
  EXPECT_EQ(::ReadText, 0);
}

// Stave lists a damaged page record could give: nothing is read outside the page (the sanitizer
// build checks), and the step still succeeds.
TEST_F(TextRegionsTest, DamagedStaveListsReadNothingOutsideThePage) {
  struct Case {
    const char* name;
    std::vector<stave> staves;
  };
  const std::vector<Case> cases = {
      {"OutOfOrder", {Stave(1, 40, 160, 100, 120, 100, 100), Stave(0, 30, 170, 20, 40, 20, 20)}},
      {"OutsideThePage", {Stave(0, 900, 2000, 700, 900, 650, 950)}},
      {"LeftOfThePage", {Stave(0, -400, -100, -300, -200, -320, -280)}},
      {"InvertedEnds", {Stave(0, 190, 5, 140, 2, 149, 0)}},
      {"Zero", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster1 page(200, 150);
    page.fill(0, 0, 199, 3);
    page.fill(0, 146, 199, 149);
    std::vector<stave> staves = c.staves;
    greyblockn = 0;
    EXPECT_TRUE(Run(page, staves));
    EXPECT_GE(greyblockn.load(), 1);
  }
}

TEST_F(TextRegionsTest, ThePageStepReadsNoTextAndLeavesTheArraysAlone) {
  Raster1 page(200, 150);
  page.install();
  std::vector<stave> staves = {Stave(0, 40, 160, 60, 80, 60, 60)};
  text16 shortTexts[2]{};
  text256 longTexts[2]{};
  int32_t nShort = 1, nLong = 2;
  EXPECT_TRUE(FindPageTexts(reinterpret_cast<const uint8_t*>(page.data()), page.widthWordsMinus1(), 149,
                            staves.data(), 1, shortTexts, &nShort, longTexts, &nLong));
  EXPECT_EQ(nShort, 1);
  EXPECT_EQ(nLong, 2);
  EXPECT_EQ(g_regions.size(), 3u);
}

TEST(EngineTexts, TheBridgeAndItsAddersAddNothing) {
  text16 shortTexts[1]{};
  text256 longTexts[1]{};
  int32_t nShort = 0, nLong = 0;
  // Without a model of the page the bridge finds no systems.
  EXPECT_TRUE(Vendrel_FindText(shortTexts, 0, longTexts, 0));
  for (auto add : {Vendrel_AddGeneralText, Vendrel_AddLyricText, Vendrel_AddDynamicText, Vendrel_AddFlowControlText,
                   Vendrel_AddFloatingSymbolText}) {
    EXPECT_TRUE(add(0, 0, shortTexts, &nShort, longTexts, &nLong, 1));
    EXPECT_EQ(nShort, 0);
    EXPECT_EQ(nLong, 0);
  }
  EXPECT_TRUE(processText(nullptr, nullptr, 0, nullptr, 0, shortTexts, 0, longTexts, 0));
}

}  // namespace
