// The page data file: staves and object boxes written and read back, files of versions 0 to 6,
// the temporary file preferred, damaged files refused, and the copy between stave forms.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "PageStoreFixture.h"
#include "document/EditorState.h"
#include "document/ScoreMemory.h"
#include "records/ReadingRecords.h"

namespace {

using namespace pagestest;

StaveData MakeStave(int i) {
  StaveData s{};
  s.left = int16_t(100 + i);
  s.top = int16_t(200 + 80 * i);
  s.right = int16_t(1900 - i);
  s.bottom = int16_t(240 + 80 * i);
  s.slope = int16_t(-3 - i);
  s.system = int16_t(i / 2);
  s.lines = 5;
  s.thickness = 3;
  s.centreX = 1000;
  s.centreTop = int16_t(201 + 80 * i);
  s.rightTop = int16_t(202 + 80 * i);
  s.kind = 0;
  s.gap = 10.25 + i;
  s.innerRight = int16_t(i == 1 ? 900 : -1);
  s.innerLeft = int16_t(i == 1 ? 950 : -1);
  return s;
}

bool SameStave(const StaveData& a, const StaveData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PageDataTest : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    ScanListEntry& e = ScanList[nScans++];
    e.folder = 37;
    e.uniqueId = 500;
    e.resolution = 300;
    char16_t path[kProgramPathBuffer];
    MakePageFolderName(path, 37, false);
    std::filesystem::create_directories(Posix(path));
    currScan = 0;
  }
  std::filesystem::path DataFile(bool temp) {
    char16_t path[kProgramPathBuffer];
    MakePageFileName(path, kPageDataFile, 37, temp);
    return Posix(path);
  }
  void PutTwoStaves(readscanattr& rs) {
    rs.nStaves = 2;
    for (int i = 0; i < 2; ++i) {
      rs.staves[i] = MakeStave(i);
      rs.staveLinesBuilt[i] = uint8_t(i == 0);
      rs.staveLinesDoubtful[i] = 1;
      for (int j = 0; j < 6; ++j)
        for (int k = 0; k < kStaveLineSamples; ++k) rs.staveLineY[i][j][k] = int16_t(j * 10 + k % 7 - 3);
    }
  }
  void ClearRecord(readscanattr& rs) {
    rs.nStaves = 0;
    std::memset(rs.staves, 0, sizeof rs.staves);
    std::memset(rs.staveLinesBuilt, 0, sizeof rs.staveLinesBuilt);
    std::memset(rs.staveLinesDoubtful, 0, sizeof rs.staveLinesDoubtful);
    std::memset(rs.staveLineY, 0x55, sizeof rs.staveLineY);
    rs.nObjectRects = 0;
  }
};

TEST_F(PageDataTest, StavesWrittenByEntryAreReadBackByScorePage) {
  PutTwoStaves(openScan);
  storeStaveData(false, nullptr);
  ASSERT_TRUE(std::filesystem::exists(DataFile(false)));
  EXPECT_FALSE(std::filesystem::exists(DataFile(false).string() + "~new"));

  // The score's page 1 stands for entry 0.
  NumPages = 1;
  CurrentPage = 1;
  PageList[0] = {37, 300, 500};
  pageids[0] = 500;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  ClearRecord(openScan);
  imageexists = true;
  loadPageData(false, false, nullptr, nullptr);
  ASSERT_EQ(openScan.nStaves, 2);
  EXPECT_TRUE(SameStave(openScan.staves[0], MakeStave(0)));
  EXPECT_TRUE(SameStave(openScan.staves[1], MakeStave(1)));
  EXPECT_EQ(openScan.staveLinesBuilt[0], 1);
  EXPECT_EQ(openScan.staveLinesDoubtful[0], 1);
  EXPECT_EQ(openScan.staveLinesBuilt[1], 0);
  EXPECT_EQ(openScan.staveLinesDoubtful[1], 0);  // no table: no flag
  EXPECT_EQ(openScan.staveLineY[0][4][1023], int16_t(40 + 1023 % 7 - 3));
  EXPECT_EQ(openScan.staveLineY[0][5][0], 0x5555);  // only the stave's five lines are stored
  EXPECT_EQ(openScan.nObjectRects, 0);
  EXPECT_EQ(openScan.pageOffsetX, 0);
  // The page size written as 0 replaces the preset from the document.
  EXPECT_EQ(openScan.pageWidth, 0);
  EXPECT_EQ(openScan.pageHeight, 0);
  EXPECT_EQ(pagenstaves, 2);
  EXPECT_TRUE(SameStave(pagestaves[1], MakeStave(1)));
  EXPECT_EQ(openScan.scannedDpi, 300);
  EXPECT_TRUE(uneditable);  // no boxes: the image cannot select objects
}

TEST_F(PageDataTest, WholePageIsWrittenAndReadBack) {
  NumPages = 1;
  CurrentPage = 1;
  PageList[0] = {37, 300, 500};
  pageids[0] = 500;
  ScoreId[0] = 4321;
  StaveSize = 40;
  PutTwoStaves(openScan);
  pagenstaves = 2;
  pagestaves[0] = MakeStave(0);
  pagestaves[1] = MakeStave(1);
  openScan.nObjectRects = 3;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 4; ++k) openScan.objectRects[i][k] = int16_t(10 * i + k);
    openScan.objectValues[i] = 1.5f * float(i) + 0.0004f;
  }
  openScan.objectValues[2] = -7.0f;  // below the range: stored as 0
  openScan.pageWidth = 1050;
  openScan.pageHeight = 1485;
  openScan.pageOffsetX = 5;
  openScan.pageOffsetY = -7;
  storePageData(false, false, nullptr);
  ASSERT_TRUE(std::filesystem::exists(DataFile(false)));

  ClearRecord(openScan);
  pagenstaves = 0;
  imageexists = true;
  openScan.scannedDpi = 0;
  loadPageData(false, false, nullptr, nullptr);
  ASSERT_EQ(openScan.nObjectRects, 3);
  EXPECT_EQ(openScan.objectRects[2][3], 23);
  EXPECT_FLOAT_EQ(openScan.objectValues[1], 1.5f);
  EXPECT_FLOAT_EQ(openScan.objectValues[2], 0.0f);
  EXPECT_EQ(openScan.pageWidth, 1050);
  EXPECT_EQ(openScan.pageOffsetX, 5);
  EXPECT_EQ(openScan.pageOffsetY, -7);
  // Staves come back shifted by the page offset.
  EXPECT_EQ(+openScan.staves[0].left, MakeStave(0).left + 5);
  EXPECT_EQ(+openScan.staves[0].centreTop, MakeStave(0).centreTop - 7);
  EXPECT_EQ(+openScan.staves[0].slope, +MakeStave(0).slope);
  EXPECT_FALSE(uneditable);  // the id matches and there are boxes and staves
  EXPECT_DOUBLE_EQ(outimageZoom, 1200.0 / (300 / 254.0 * 40));
  // The score page's staves stay as stored, so writing them back with the offset and reading
  // them again does not move them.
  ASSERT_EQ(pagenstaves, 2);
  EXPECT_TRUE(SameStave(pagestaves[0], MakeStave(0)));
  storePageData(false, false, nullptr);
  loadPageData(false, false, nullptr, nullptr);
  EXPECT_TRUE(SameStave(pagestaves[1], MakeStave(1)));
  EXPECT_EQ(+openScan.staves[1].top, MakeStave(1).top - 7);

  // Another score page id: the boxes cannot be used.
  ScoreId[0] = 1;
  loadPageData(false, false, nullptr, nullptr);
  EXPECT_EQ(openScan.nObjectRects, 0);
  EXPECT_TRUE(uneditable);

  // A new id goes to the score page and the file, and the page is tied to the entry.
  ScoreId[0] = 4321;
  pageids[0] = 77;
  openScan.nObjectRects = 1;
  storePageData(true, false, nullptr);
  EXPECT_NE(ScoreId[0], 4321);
  EXPECT_EQ(pageids[0], 500);
}

TEST_F(PageDataTest, PagesWithoutBoxesOrStoredPageAreNotTouched) {
  NumPages = 1;
  CurrentPage = 1;
  PageList[0] = {37, 300, 500};
  PutTwoStaves(openScan);
  pagenstaves = 2;
  openScan.nObjectRects = 0;
  // No boxes: nothing is written, not even the staves.
  storePageData(false, false, nullptr);
  storePageData(false, true, nullptr);
  EXPECT_FALSE(std::filesystem::exists(DataFile(false)));
  EXPECT_FALSE(std::filesystem::exists(DataFile(true)));

  // A score page without a stored page: the record keeps what it had.
  storeStaveData(false, nullptr);
  PageList[0].folder = 0xFFFF;
  openScan.pageWidth = 12;
  loadPageData(false, false, nullptr, nullptr);
  EXPECT_EQ(openScan.nStaves, 2);
  EXPECT_EQ(openScan.pageWidth, 12);
}

// A page's first store, temporary or permanent, finds the disc's room where it writes: no
// warning of a full disc for a data file that does not exist yet.
TEST_F(PageDataTest, AFirstStoreDoesNotWarnOfAFullDisc) {
  testenv::AlertRecorder alerts;
  NumPages = 1;
  CurrentPage = 1;
  PageList[0] = {37, 300, 500};
  PutTwoStaves(openScan);
  pagenstaves = 2;
  openScan.nObjectRects = 1;
  for (bool temp : {true, false}) {
    ASSERT_FALSE(std::filesystem::exists(DataFile(temp)));
    storePageData(false, temp, nullptr);
    EXPECT_TRUE(std::filesystem::exists(DataFile(temp))) << temp;
  }
  EXPECT_TRUE(alerts.Shown().empty());
}

// A score page keeps data in the page store when its folder holds a data file, temporary or
// permanent; not without a folder, a file, or beyond the score's pages.
TEST_F(PageDataTest, APageKeepsDataOnlyWithAFileInItsFolder) {
  NumPages = 1;
  CurrentPage = 1;
  PageList[0] = {37, 300, 500};
  PutTwoStaves(openScan);
  pagenstaves = 2;
  openScan.nObjectRects = 1;
  EXPECT_FALSE(pageDataKept(1));
  for (bool temp : {true, false}) {
    storePageData(false, temp, nullptr);
    EXPECT_TRUE(pageDataKept(1)) << temp;
    std::filesystem::remove(DataFile(temp));
    EXPECT_FALSE(pageDataKept(1)) << temp;
  }
  storePageData(false, true, nullptr);
  EXPECT_FALSE(pageDataKept(0));
  EXPECT_FALSE(pageDataKept(2));
  PageList[0].folder = 0xFFFF;
  EXPECT_FALSE(pageDataKept(1));
}

TEST_F(PageDataTest, TemporaryFileIsPreferredOverThePermanentOne) {
  PutTwoStaves(openScan);
  storeStaveData(false, nullptr);
  openScan.nStaves = 1;
  openScan.staves[0].left = 777;
  storeStaveData(true, nullptr);
  ASSERT_TRUE(std::filesystem::exists(DataFile(true)));

  ClearRecord(openScan);
  loadStaveData(nullptr, nullptr);
  ASSERT_EQ(openScan.nStaves, 1);
  EXPECT_EQ(+openScan.staves[0].left, 777);

  ClearRecord(readScan);
  int entry = 0;
  loadPageData(true, true, &readScan, &entry);
  ASSERT_EQ(readScan.nStaves, 1);
  EXPECT_EQ(+readScan.staves[0].left, 777);

  // A permanent write for a page no score page stands for drops the stale temporary file.
  storeStaveData(false, nullptr);
  EXPECT_FALSE(std::filesystem::exists(DataFile(true)));
}

TEST_F(PageDataTest, MissingFileIsAnEmptyPage) {
  openScan.nStaves = 3;
  openScan.nObjectRects = 4;
  int entry = 0;
  loadPageData(true, false, nullptr, &entry);
  EXPECT_EQ(openScan.nStaves, 0);
  EXPECT_EQ(openScan.nObjectRects, 0);
  EXPECT_TRUE(uneditable);
  EXPECT_EQ(selrectn, -1);
  openScan.nStaves = 3;
  loadStaveData(nullptr, nullptr);
  EXPECT_EQ(openScan.nStaves, 0);
}

// A data file of the given version with two staves of `lines` lines, box count m and a trailer.
Bytes VersionFile(int version, int lines = 5, int boxes = 2, int staves = 2) {
  ByteBuilder b;
  b.le32(version * 256 + staves);
  for (int i = 0; i < staves; ++i) {
    const StaveData s = MakeStave(i);
    for (int v : {int(s.left), int(s.right), int(s.top), int(s.bottom), int(s.slope), int(s.system), lines, int(s.thickness),
                  int(s.centreX), int(s.centreTop), int(s.rightTop)})
      b.le32(v);
    if (version >= 1) b.le32(1);  // kind
    if (version >= 3) b.f64(s.gap);
    if (version >= 4) {
      const int samples = version == 4 ? 256 : 1024;
      if (version >= 6) b.le32(1).le32(1);
      else b.u8(1).u8(1);
      for (int j = 0; j < lines; ++j)
        for (int k = 0; k < samples; ++k) b.be16(j * 100 + k % 50 - 20);
    }
    if (version >= 6) b.le32(s.innerRight).le32(s.innerLeft);
  }
  b.le32(boxes);
  for (int i = 0; i < boxes; ++i) b.le32(i).le32(i + 1).le32(i + 2).le32(i + 3);
  b.le32(9876);  // score-page id
  if (version >= 2) {
    for (int i = 0; i < boxes; ++i) b.le32(2500 + i);
    b.le32(1111).le32(2222).le32(3).le32(4);
  }
  return b.bytes;
}

class PageDataVersionTest : public PageDataTest, public ::testing::WithParamInterface<int> {};

TEST_P(PageDataVersionTest, EveryVersionIsRead) {
  const int version = GetParam();
  WriteBytes(DataFile(false), VersionFile(version));
  ClearRecord(readScan);
  int entry = 0;
  loadPageData(true, true, &readScan, &entry);
  ASSERT_EQ(readScan.nStaves, 2) << version;
  const int dx = version >= 2 ? 3 : 0;
  const int dy = version >= 2 ? 4 : 0;
  const StaveData& s = readScan.staves[1];
  EXPECT_EQ(+s.left, MakeStave(1).left + dx);
  EXPECT_EQ(+s.top, MakeStave(1).top + dy);
  EXPECT_EQ(+s.rightTop, +MakeStave(1).rightTop);
  EXPECT_EQ(+s.lines, 5);
  EXPECT_EQ(+s.kind, version >= 1 ? 1 : 0);
  EXPECT_DOUBLE_EQ(+s.gap, version >= 3 ? MakeStave(1).gap : 0.0);
  EXPECT_EQ(+s.innerRight, version >= 6 ? 900 : -1);
  EXPECT_EQ(+s.innerLeft, version >= 6 ? 950 : -1);
  EXPECT_EQ(readScan.staveLinesBuilt[1], version >= 4 ? 1 : 0);
  EXPECT_EQ(readScan.staveLinesDoubtful[1], version >= 4 ? 1 : 0);
  if (version >= 4) {
    EXPECT_EQ(readScan.staveLineY[1][4][255], int16_t(400 + 255 % 50 - 20));
    // Version 4 fills 256 samples per line; the rest of the line's table stays as it was.
    EXPECT_EQ(readScan.staveLineY[1][4][256], version == 4 ? 0x5555 : int16_t(400 + 256 % 50 - 20));
  }
  ASSERT_EQ(readScan.nObjectRects, 2);
  EXPECT_EQ(readScan.objectRects[1][3], 4);
  EXPECT_FLOAT_EQ(readScan.objectValues[1], version >= 2 ? 2.501f : 0.0f);
  EXPECT_EQ(readScan.pageWidth, version >= 2 ? 1111 : 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, PageDataVersionTest, ::testing::Range(0, 7));

TEST_F(PageDataTest, StavesBeyondTwelveAreReadAndDropped) {
  WriteBytes(DataFile(false), VersionFile(6, 5, 1, 14));
  ClearRecord(readScan);
  int entry = 0;
  loadPageData(true, true, &readScan, &entry);
  EXPECT_EQ(readScan.nStaves, 12);
  EXPECT_EQ(readScan.nObjectRects, 1);  // the fields after the dropped staves are where they belong
  EXPECT_EQ(readScan.pageWidth, 1111);
}

TEST_F(PageDataTest, BoxesBeyondTheTableAreSkippedSoLaterFieldsAreReadRight) {
  WriteBytes(DataFile(false), VersionFile(6, 5, 4100));
  ClearRecord(readScan);
  int entry = 0;
  loadPageData(true, true, &readScan, &entry);
  ASSERT_EQ(readScan.nObjectRects, 4096);
  EXPECT_EQ(readScan.objectRects[4095][0], 4095);
  EXPECT_FLOAT_EQ(readScan.objectValues[4095], (2500 + 4095) / 1000.0f);
  EXPECT_EQ(readScan.pageWidth, 1111);
  EXPECT_EQ(readScan.pageHeight, 2222);
  EXPECT_EQ(readScan.pageOffsetX, 3);
}

TEST_F(PageDataTest, LineCountsOutsideOneToSixAreRefused) {
  for (int lines : {0, 7, -1, 1000}) {
    WriteBytes(DataFile(false), VersionFile(6, lines));
    ClearRecord(readScan);
    readScan.nStaves = 5;
    int entry = 0;
    loadPageData(true, true, &readScan, &entry);
    EXPECT_EQ(readScan.nStaves, 0) << lines;
    EXPECT_EQ(readScan.nObjectRects, 0) << lines;
  }
  WriteBytes(DataFile(false), VersionFile(6, 6));
  loadStaveData(&readScan, nullptr);
  EXPECT_EQ(readScan.nStaves, 2);
  // A version this program does not know is not read.
  WriteBytes(DataFile(false), VersionFile(7, 5));
  loadStaveData(&readScan, nullptr);
  EXPECT_EQ(readScan.nStaves, 0);
}

TEST_F(PageDataTest, DamagedFilesAreRefusedCleanly) {
  std::mt19937 random(21);
  const Bytes good = VersionFile(6, 5, 3, 3);
  auto record = std::make_unique<readscanattr>();
  for (int round = 0; round < 400; ++round) {
    Bytes bad = good;
    if (round % 3 == 0) {
      bad.resize(random() % good.size());
    } else {
      for (int k = 0; k < 1 + round % 4; ++k) bad[random() % bad.size()] = uint8_t(random());
      if (round % 5 == 0) bad[1] = uint8_t(random() % 8);  // another version
    }
    WriteBytes(DataFile(round % 2 == 0), bad);
    record->nStaves = 0;
    int entry = 0;
    loadPageData(true, round % 4 == 0, record.get(), &entry);
    ASSERT_GE(record->nStaves, 0);
    ASSERT_LE(record->nStaves, 12);
    ASSERT_GE(record->nObjectRects, 0);
    ASSERT_LE(record->nObjectRects, 4096);
    loadStaveData(record.get(), &entry);
    ASSERT_LE(record->nStaves, 12);
    std::filesystem::remove(DataFile(true));
  }
}

// A page offset near the 32-bit limits (tests/data/pagestore/damaged/pagedata-1.bin: x offset
// 2^31 - 1, y offset -2) shifts the staves without overflowing; a position keeps its low 16
// bits, as every position read from the file does.
TEST_F(PageDataTest, PageOffsetsNearTheLimitsDoNotOverflow) {
  std::ifstream in(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "pagestore" / "damaged" / "pagedata-1.bin",
                   std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 164u);
  WriteBytes(DataFile(false), file);
  auto record = std::make_unique<readscanattr>();
  int entry = 0;
  loadStaveData(record.get(), &entry);
  ASSERT_EQ(record->nStaves, 2);
  const StaveData& first = record->staves[0];
  EXPECT_EQ(int(first.left), 99);     // 100 + 2^31 - 1, low 16 bits
  EXPECT_EQ(int(first.right), 1999);  // 2000 + 2^31 - 1
  EXPECT_EQ(int(first.top), 198);     // 200 - 2
  EXPECT_EQ(int(first.bottom), 278);
  EXPECT_EQ(record->pageOffsetX, 0x7FFFFFFF);
  EXPECT_EQ(record->pageOffsetY, -2);
}

TEST_F(PageDataTest, ReplacedFileIsWholeAndNoScratchFileRemains) {
  PutTwoStaves(openScan);
  storeStaveData(false, nullptr);
  const Bytes first = ReadBytes(DataFile(false));
  // The scratch path blocked: the old file stays as it was and the failure is shown.
  std::filesystem::create_directory(DataFile(false).string() + "~new");
  openScan.nStaves = 1;
  storeStaveData(false, nullptr);
  EXPECT_EQ(ReadBytes(DataFile(false)), first);
  EXPECT_FALSE(alerts_.Shown().empty());
}

TEST_F(PageDataTest, TimeSignatureInForceAtThePageStartIsTheLatestOne) {
  // Channel 1: 3/4, bar, system end, bar, a deleted 6/8, 4/4, page end; then page 2.
  const Bytes one = {0x1B, 4, 0x00, 0x80, 0x00, 0x33, 0x83, 0x23, 4, 0x88, 0x00, 0x88, 0x90};
  // Channel 2: 2/2 first, then, later in the second system, 5/2.
  const Bytes two = {0x13, 2, 0x80, 0x00, 0x00, 0x2B, 2, 0x88, 0x88, 0x90};
  NumPages = 2;
  CurrentPage = 2;
  openScan.scoreStaves = 3;
  for (int c : {1, 2}) {
    const Bytes& bytes = c == 1 ? one : two;
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size()) + 16));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size()) - 1;
    g_Document.pageStart(2, c) = c == 1 ? 10 : 8;
  }
  setPTimeSig();
  EXPECT_EQ(Pnbeats, 5);
  EXPECT_EQ(Pbeattype, 2);

  // Without the second channel the 4/4 of channel 1 is in force; the deleted 6/8 never is.
  openScan.scoreStaves = 2;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, 4);
  EXPECT_EQ(Pbeattype, 4);

  CurrentPage = 1;
  setPTimeSig();
  EXPECT_EQ(Pnbeats, -1);
  EXPECT_EQ(Pbeattype, -1);
}

TEST(StaveDataCopy, InSystemOfTheTargetIsKept) {
  stave found{};
  found.left = 10;
  found.right = 900;
  found.lines = 5;
  found.inSystem = 3;
  found.gap = 2.5;
  found.innerLeft = -1;
  StaveData stored{};
  StaveToStaveData(found, stored);
  stave target{};
  target.inSystem = 1;
  StaveDataToStave(stored, target);
  EXPECT_EQ(+target.inSystem, 1);
  EXPECT_EQ(+target.left, 10);
  EXPECT_EQ(+target.right, 900);
  EXPECT_DOUBLE_EQ(+target.gap, 2.5);
}

TEST(PageRecord, StavesAreCopiedBetweenRecords) {
  auto from = std::make_unique<readscanattr>();
  auto to = std::make_unique<readscanattr>();
  from->nStaves = 2;
  from->staves[1].lines = 4;
  from->staveLinesBuilt[1] = 1;
  from->staveLinesDoubtful[1] = 1;
  from->staveLineY[1][3][1023] = 77;
  from->staveLineY[1][4][0] = 88;  // beyond the stave's lines: not copied
  CopyPageStaves(*from, *to);
  EXPECT_EQ(to->nStaves, 2);
  EXPECT_EQ(+to->staves[1].lines, 4);
  EXPECT_EQ(to->staveLinesDoubtful[1], 1);
  EXPECT_EQ(to->staveLineY[1][3][1023], 77);
  EXPECT_EQ(to->staveLineY[1][4][0], 0);
}

}  // namespace
