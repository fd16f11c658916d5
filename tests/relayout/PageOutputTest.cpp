// The page set-up of the re-layout and the old first page's texts placed again on the new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly/GroupObjects.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "records/ReadingSession.h"
#include "records/ScoreDocument.h"
#include "relayout/PageOutput.h"

namespace {

class PageOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = openScan;
    savedRead_ = readScan;
    g_Document.clear();
    g_RescoreObjectsVersion = OutputScoreVersion;
    texts16_.assign(kMaxKanteloText16, text16{});
    texts256_.assign(kMaxKanteloText256, text256{});
    objects_.texts16 = texts16_.data();
    objects_.texts256 = texts256_.data();
    objects_.counts = counts_;
  }
  void TearDown() override {
    openScan = saved_;
    readScan = savedRead_;
    g_Document.clear();
    g_numStavesPerSystem = 0;
  }
  // An absolute text object of `subtype` at (x, y) in 0.2 mm.
  static std::vector<uint8_t> Absolute(int subtype, int x, int y, const std::u16string& text) {
    const uint8_t position[4] = {uint8_t(x & 0xFF), uint8_t(x >> 8), uint8_t(y & 0xFF), uint8_t(y >> 8)};
    std::basic_string<uint8_t> out;
    EXPECT_TRUE(buildTextObject(subtype, position, text, g_RescoreObjectsVersion, out));
    return std::vector<uint8_t>(out.begin(), out.end());
  }

  readscanattr saved_, savedRead_;
  std::vector<text16> texts16_;
  std::vector<text256> texts256_;
  int32_t counts_[kKanteloCountEntries] = {};
  KanteloObjects objects_;
};

TEST_F(PageOutputTest, TheVirtualPage) {
  g_staveHeight = 6.0;
  g_numStavesPerSystem = 4;
  SetPageData(&g_PageSizes[0], false);
  EXPECT_EQ(openScan.pageWidth, 1397);
  EXPECT_EQ(openScan.pageHeight, 1079);
  EXPECT_EQ(openScan.scannedDpi, 300);
  EXPECT_EQ(readScan.scannedDpi, 300);
  EXPECT_EQ(openScan.scoreStaves, 5);
  EXPECT_EQ(StaveSize, 30);
  // The score window's zoom draws the page's stave 24 document units high; the factors from page
  // pixels to page units follow the 300 dpi page; the progress blocks start afresh.
  outimageZoom = 100;
  impixtomm0_2 = readSession.impixtomm0_2 = 1;
  greyblockn = 7;
  ngreyblocks = 9;
  SetPageData(&g_PageSizes[0], false);
  EXPECT_DOUBLE_EQ(outimageZoom, 1200.0 / (300 / 254.0 * 30));
  EXPECT_DOUBLE_EQ(impixtomm0_2, 254.0 / 300 * 0.5);
  EXPECT_DOUBLE_EQ(impixtomm0_5(), 50.8 / 300 * 0.5);
  EXPECT_EQ(greyblockn, 0);
  EXPECT_EQ(ngreyblocks, 1);
  SetPageData(nullptr, true);
  EXPECT_EQ(openScan.pageWidth, 1050);
  EXPECT_EQ(openScan.pageHeight, 1485);
  EXPECT_DOUBLE_EQ(calcMinSystemHeight(6.0), (6 + 7.92) * 4);
}

TEST_F(PageOutputTest, TheOldFirstPagesTextsOnTheNewPage) {
  g_numStavesPerSystem = 1;
  SetPageData(&g_PageSizes[0], false);  // 1397 units wide
  std::vector<uint8_t> bytes;
  auto add = [&](const std::vector<uint8_t>& o) { bytes.insert(bytes.end(), o.begin(), o.end()); };
  add(Absolute(5, 500, 100, u"fifteen chars.."));
  add(Absolute(6, 500, 100, u"sixteen chars..."));
  add(Absolute(20, 500, 100, u"3"));  // a page number stays behind
  add(Absolute(17, 10, 10, std::u16string(200, u'x')));
  bytes.push_back(kEndOfPage);
  add(Absolute(5, 10, 10, u"second page"));
  AbsolutePageData data;
  data.textBytes = bytes.data();
  data.textLength = uint32_t(bytes.size());
  data.pageWidth = 1050;
  data.pageHeight = 1079;
  renderAbsoluteText(&objects_, &data, 2);
  EXPECT_EQ(counts_[kCountText16] + counts_[kCountText256], 0);
  renderAbsoluteText(&objects_, &data, 1);
  ASSERT_EQ(counts_[kCountText16], 1);
  ASSERT_EQ(counts_[kCountText256], 2);
  EXPECT_EQ(std::u16string(texts16_[0].text), u"fifteen chars..");
  EXPECT_EQ(texts16_[0].kind, 1);
  EXPECT_EQ(texts16_[0].left, 1571);
  EXPECT_EQ(std::u16string(texts256_[0].text), u"sixteen chars...");
  EXPECT_EQ(texts256_[0].kind, 2);
  // A text longer than the record keeps its first 159 characters.
  EXPECT_EQ(std::u16string(texts256_[1].text), std::u16string(159, u'x'));
  EXPECT_EQ(texts256_[1].kind, 18);
  data.textBytes = nullptr;
}

// Systems that would reach past the page's 12 stave rows are not written, and they do not end the
// music: four-stave systems fit three to a page, one-stave systems twelve.
TEST_F(PageOutputTest, ASystemPastTheTwelfthRowIsNotWrittenNorFinished) {
  const struct {
    int staves, system;
  } cases[] = {{4, 3}, {4, 4}, {1, 12}, {5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.staves << " staves, system " << c.system);
    g_numStavesPerSystem = c.staves;
    int32_t y = 100;
    int16_t rowHeights[13] = {}, rowTops[13] = {};
    EXPECT_FALSE(renderSystem(nullptr, nullptr, nullptr, nullptr, &objects_, c.system, 300, &y, rowHeights,
                              rowTops, 1.0));
    EXPECT_EQ(y, 100);
    EXPECT_EQ(counts_[kCountSymbols] + counts_[kCountNotes], 0);
  }
}

}  // namespace
