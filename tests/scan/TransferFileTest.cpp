// The page the scanning helper hands over in "Transfers:Scan.okts": its pixels as the scan road
// stores them, and damaged files refused before the page shown is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "document/PageReadingHooks.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanHooks.h"
#include "pages/ScanSettings.h"
#include "platform/Mem.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "records/PageStoreState.h"
#include "scan/CaptureBundle.h"
#include "support/AlertRecorder.h"

namespace {

using namespace scantest;

// What the pre-processing hook found in the sprite. Levels of 0 means the hook did not run, which
// the tests of refused files rely on.
struct Seen {
  int levels = 0;
  int rowBytes = 0;
  std::vector<uint8_t> firstRow;
};
// Global, because the hook's lambda captures nothing; SetUp clears it for each test.
Seen g_seen;

// Lowest byte first: 300 becomes 2C 01 00 00. The shift is done unsigned, so negative values keep
// their two's complement bytes: -5 becomes FB FF FF FF.
void Put32(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint32_t(v) >> (8 * i) & 0xFF));
}

// Five 32-bit words, 20 bytes, with the pixel rows directly behind them.
std::string Header(int32_t bits, int32_t width, int32_t height, int32_t dpi, int32_t fifth = 0) {
  std::string out;
  for (int32_t v : {bits, width, height, dpi, fifth}) Put32(out, v);
  return out;
}

// Each test writes a transfer file and calls the program as if the helper had announced it. The
// hook takes the place of pre-processing and records the sprite it is given, so the pixels are
// seen before any preparation changes them.
class TransferFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pages_ = FreshMusicPages("transfer");
    fs::create_directories(pages_ / "Transfers");
    hooks_.keepAll();
    hooks_.set(autoReadPages, [](bool) {});
    g_seen = Seen{};
    hooks_.set(PreProcessImage, [](int levels, bool) {
      sprite_header* header = Sprite_Header(scannedgreyArea);
      g_seen.levels = levels;
      // The sprite header holds the row length as words less one: a row of 16 bytes has width 3,
      // and 3 * 4 + 4 = 16.
      g_seen.rowBytes = header->width * 4 + 4;
      // The image offset counts from the start of the sprite's header, not from the start of the
      // area.
      const uint8_t* row = reinterpret_cast<const uint8_t*>(header) + header->image;
      g_seen.firstRow.assign(row, row + g_seen.rowBytes);
      return false;
    });
    nScans = 0;
    PreviewMode = false;
    rescan = false;
    g_ScanningInterface = 2;
    ScanningOnePageOnly = true;
    ScanningFirstPage = false;
    g_ScanningPage = 0;
  }
  // The grey area outlives the hook, so both areas are freed here.
  void TearDown() override {
    Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
    Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
  }
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // program opens it.
  void Write(const std::string& bytes) {
    std::ofstream(pages_ / "Transfers" / "Scan.okts", std::ios::binary | std::ios::trunc) << bytes;
  }
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> texts;
    for (const auto& alert : alerts_.Shown()) texts.push_back(alert.text);
    return texts;
  }
  fs::path pages_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

// Rows in the file are padded to 4 bytes: 13 pixels take 4, 8 or 16 bytes at 1, 4 or 8 bits. At 1
// bit the bits of a byte are reversed, so 0x35 (00110101) becomes 0xAC (10101100); at 8 bits a
// value is taken from 255, so 0x64 (100) becomes 0x9B (155).
TEST_F(TransferFileTest, PixelsAreStoredAsTheScanRoadKeepsThem) {
  struct Case {
    int bits, width;
    int rowBytes;          // bytes of a row in the file
    uint8_t first, stored;  // the first byte of the first row in the file and as stored
    int levels;
  } cases[] = {
      {1, 13, 4, 0x80, 0x01, 2},    // the leftmost pixel moves to the lowest bit
      {1, 13, 4, 0x35, 0xAC, 2},
      {4, 13, 8, 0x3C, 0x3C, 16},   // kept
      {8, 13, 16, 0x00, 0xFF, 256}, // inverted
      {8, 13, 16, 0x64, 0x9B, 256},
  };
  const int height = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    SCOPED_TRACE(c.first);
    alerts_.Clear();
    std::string file = Header(c.bits, c.width, height, 300, 0x3FFF);  // the fifth word has no effect
    // Zero but for the very first byte, so the stored byte can be traced to one known value.
    std::string rows(size_t(c.rowBytes) * height, '\0');
    rows[0] = char(c.first);
    Write(file + rows);
    // As a preview: the page goes through preparation (seen here) and is not stored.
    PreviewMode = true;
    scan::ScanReceived();
    const std::vector<std::u16string> shown = Messages();
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? std::string() : std::string(shown[0].begin(), shown[0].end()));
    ASSERT_EQ(g_seen.levels, c.levels);
    EXPECT_EQ(g_seen.rowBytes, c.rowBytes);
    ASSERT_FALSE(g_seen.firstRow.empty());
    EXPECT_EQ(g_seen.firstRow[0], c.stored);
    EXPECT_EQ(openScan.scannedDpi, 300);
    EXPECT_EQ(previewDpi, 300);
  }
}

TEST_F(TransferFileTest, ADamagedFileIsRefusedAndThePageShownStays) {
  // The damage message also carries a reason, so just its first 30 units are compared.
  const std::u16string damaged = Msgs_Format(kMessageTransferDamaged, u"").substr(0, 30);
  // Most rows have the right length for their header, so the one odd field is what gets them
  // refused. In the overflow row the height is 67108 + 8 = 67116, and 32000 x 67116 =
  // 2,147,712,000 just passes the signed 32-bit limit, so a wrapped product must not slip through
  // as a small size.
  struct Case {
    const char* what;
    std::string bytes;  // "missing": no file
    int message;
  } cases[] = {
      {"missing", "missing", kMessageTransferUnreadable},
      {"one byte long", "\x01", kMessageTransferDamaged},
      {"truncated", Header(8, 100, 100, 300) + std::string(100 * 99, '\0'), kMessageTransferDamaged},
      {"too long", Header(8, 100, 100, 300) + std::string(100 * 101, '\0'), kMessageTransferDamaged},
      {"width 0", Header(8, 0, 100, 300), kMessageTransferDamaged},
      {"40000 rows", Header(1, 32, 40000, 300) + std::string(4 * 40000, '\0'), kMessageTransferDamaged},
      {"a 32-bit overflow", Header(8, 32000, 0x7FFFFF00 / 32000 + 8, 300), kMessageTransferDamaged},
      {"negative height", Header(8, 100, -5, 300), kMessageTransferDamaged},
      {"bits 2", Header(2, 100, 100, 300) + std::string(28 * 100, '\0'), kMessageBadDepth},
      {"bits 24", Header(24, 100, 100, 300) + std::string(300 * 100, '\0'), kMessageBadDepth},
      {"resolution 0", Header(8, 100, 100, 0) + std::string(100 * 100, '\0'), kMessageTransferDamaged},
      {"resolution 1201", Header(8, 100, 100, 1201) + std::string(100 * 100, '\0'), kMessageTransferDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.Clear();
    // Removed before each row, or the "missing" row could find an earlier file.
    fs::remove(pages_ / "Transfers" / "Scan.okts");
    if (std::string(c.bytes) != "missing") Write(c.bytes);
    void* block = nullptr;
    ASSERT_TRUE(Mem_Alloc(&block, 64));
    openScan.imageArea = static_cast<sprite_areainfo*>(block);
    currScan = -1;
    scan::ScanReceived();
    // Checks the order of work: the file has to be judged before the area of the page shown is
    // freed.
    EXPECT_EQ(openScan.imageArea, block);  // the page shown was not freed
    EXPECT_EQ(g_seen.levels, 0);           // nothing went on to be stored
    EXPECT_EQ(nScans, 0);
    ASSERT_EQ(Messages().size(), 1u);
    if (c.message == kMessageTransferDamaged)
      EXPECT_EQ(Messages()[0].substr(0, 30), damaged);
    else
      EXPECT_EQ(Messages()[0], Msgs_Format(c.message));
    // Each row allocates its own block, so it is freed here before the next one takes its place.
    Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
  }
  // A refused hand-over in preview mode ends it.
  Write("\x01");
  PreviewMode = true;
  scan::ScanReceived();
  EXPECT_FALSE(PreviewMode);
}

// The preferences' source button asks the helper for its choice of scanner, traced in the log.
TEST_F(TransferFileTest, ChoosingTheSourceSendsSELEToTheHelper) {
  // Static for the captureless hook, and therefore cleared on entry in case the test is repeated
  // in one process.
  static std::vector<uint32_t> sent;
  sent.clear();
  hooks_.set(messageLumvane, [](uint32_t code) {
    sent.push_back(code);
    return 0;
  });
  scan::twainselect();
  EXPECT_EQ(sent, std::vector<uint32_t>{FOUR_CHAR_CODE("SELE")});
  EXPECT_TRUE(Messages().empty());
  std::ifstream in(pages_ / "ScanLog.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The three lines are searched as one string, so nothing may be logged between them.
  EXPECT_NE(log.find("*** START OF NEW LOG SESSION ***\ntwainselect() -> Open DSM\ntwainselect() -> Function successful\n"),
            std::string::npos)
      << log;
}

}  // namespace
