// Lumvane's hand-over of a page: the rows of the transfer file, the checks before it is written,
// the file written whole or not at all, the scan log kept, and the commands taken only from
// Kantelo.
#include <gtest/gtest.h>

#include <unistd.h>

#include "host/appleevents/AppleEventsHost.h"
#include "lumvane/LumvaneShell.h"
#include "lumvane/SaneSource.h"
#include "lumvane/ScanLog.h"
#include "tests/lumvane/LumvaneFixture.h"

namespace {

using namespace lumvane;
using lumvanetest::LumvaneTest;
namespace fs = std::filesystem;

TEST(TransferRowBytes, RowsAreWholeWordsOfPixels) {
  struct Case {
    int width, bits, bytes;
  };
  for (const Case& c : {Case{2550, 1, 320}, Case{101, 4, 52}, Case{1001, 8, 1004}, Case{13, 1, 4}, Case{13, 4, 8},
                        Case{13, 8, 16}, Case{32, 1, 4}, Case{33, 1, 8}})
    EXPECT_EQ(TransferRowBytes(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

sane::Image Image(int width, int height, int depth, std::vector<uint8_t> pixels, bool colour = false) {
  sane::Image image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.colour = colour;
  image.bytesPerLine = colour ? width * 3 * depth / 8 : (width * depth + 7) / 8;
  image.pixels = std::move(pixels);
  return image;
}

TEST(TransferRows, GreyIsInvertedLineArtKeptAndEachRowPaddedWhite) {
  std::vector<uint8_t> rows;
  int rowBytes = 0;
  ASSERT_TRUE(TransferRows(Image(3, 2, 8, {0, 128, 255, 10, 20, 30}), &rows, &rowBytes));
  EXPECT_EQ(rowBytes, 4);
  EXPECT_EQ(rows, (std::vector<uint8_t>{255, 127, 0, 0, 245, 235, 225, 0}));
  // Line art: 1 is black, the leftmost pixel in the top bit; bits past the width are white.
  ASSERT_TRUE(TransferRows(Image(10, 1, 1, {0b10110011, 0b11111111}), &rows, &rowBytes));
  EXPECT_EQ(rowBytes, 4);
  EXPECT_EQ(rows, (std::vector<uint8_t>{0b10110011, 0b11000000, 0, 0}));
  EXPECT_FALSE(TransferRows(Image(2, 1, 8, {1, 2, 3, 4, 5, 6}, true), &rows, &rowBytes));
  EXPECT_FALSE(TransferRows(Image(2, 1, 16, {1, 2, 3, 4}), &rows, &rowBytes));
}

// A page handed over as a finished transfer: the image with the image information it came with.
void HandOver(int dpi, int width, int height, int depth, bool colour = false) {
  const int samples = colour ? 3 : 1;
  sane::Image image = Image(width, height, depth, {}, colour);
  image.pixels.assign(size_t(image.bytesPerLine) * size_t(height), 0x0F);
  gImageInfo = TW_IMAGEINFO{};
  gImageInfo.XResolution = FloatToFIX32(float(dpi));
  gImageInfo.YResolution = gImageInfo.XResolution;
  gImageInfo.ImageWidth = width;
  gImageInfo.ImageLength = height;
  gImageInfo.BitsPerPixel = TW_INT16(depth * samples);
  ScanFinished(new Picture{std::move(image), double(dpi)});
}

TEST_F(LumvaneTest, APageIsCheckedBeforeItIsWritten) {
  struct Case {
    int dpi, depth;
    bool colour;
    int message;  // 0: written (and Kantelo, not running here, is missed: 639)
  };
  for (const Case& c : {Case{199, 8, false, kMessageBadResolution}, Case{601, 8, false, kMessageBadResolution},
                        Case{200, 8, false, 0}, Case{600, 1, false, 0}, Case{300, 8, true, kMessageBadDepth},
                        Case{300, 16, false, kMessageBadDepth}}) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.depth << " bits" << (c.colour ? " colour" : ""));
    std::filesystem::remove(Transfer());
    alerts_.Clear();
    quit = 0;
    HandOver(c.dpi, 13, 3, c.depth, c.colour);
    EXPECT_EQ(Shown(), std::vector<std::u16string>{Message(c.message ? c.message : kMessageKanteloAbsent)});
    EXPECT_EQ(fs::exists(Transfer()), c.message == 0);
    EXPECT_EQ(quit, c.message == 0 ? 1 : 0);
  }
}

TEST_F(LumvaneTest, TheTransferFileHoldsTheHeaderAndTheRows) {
  HandOver(300, 13, 3, 8);
  const std::string file = lumvanetest::ReadAll(Transfer());
  ASSERT_EQ(file.size(), 20u + 3u * 16u);
  EXPECT_EQ(lumvanetest::Word(file, 0), 8);
  EXPECT_EQ(lumvanetest::Word(file, 4), 13);
  EXPECT_EQ(lumvanetest::Word(file, 8), 3);
  EXPECT_EQ(lumvanetest::Word(file, 12), 300);
  EXPECT_EQ(lumvanetest::Word(file, 16), 16);
  EXPECT_EQ(uint8_t(file[20]), 255 - 0x0F);
  EXPECT_EQ(uint8_t(file[20 + 13]), 0);  // padding
}

TEST_F(LumvaneTest, AFailedWriteLeavesNoPartialFileAndSendsNothing) {
  // The temporary name leads to the always-full device: the bytes cannot be stored.
  std::ofstream(Transfer(), std::ios::binary) << "earlier page";
  fs::create_symlink("/dev/full", pages_ / "Transfers" / "Scan.okts.tmp");
  HandOver(300, 400, 400, 8);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  // The bytes fail on the way out: at a write, or at the close that flushes them.
  const std::u16string shown = alerts_.Shown()[0].text;
  EXPECT_TRUE(shown == Msgs_Format(kMessageTransferNotWritten, u"a write failed") ||
              shown == Msgs_Format(kMessageTransferNotWritten, u"the file could not be closed"));
  EXPECT_EQ(lumvanetest::ReadAll(Transfer()), "earlier page");
  EXPECT_FALSE(fs::exists(fs::symlink_status(pages_ / "Transfers" / "Scan.okts.tmp")));
  EXPECT_EQ(quit, 0);  // Lumvane goes on running, with nothing sent
}

TEST_F(LumvaneTest, TheScanLogKeepsWhatKanteloWroteBeforeLumvaneStarted) {
  std::ofstream(pages_ / "ScanLog.txt", std::ios::binary) << "twainselect() -> Open DSM\n";
  UpdateScanLog(-1, nullptr, nullptr);
  UpdateScanLog(0, "twaininit", "Entered");
  UpdateScanLog(2, "TWAcquire", nullptr);
  EXPECT_EQ(lumvanetest::ReadAll(pages_ / "ScanLog.txt"),
            "twainselect() -> Open DSM\n\n*** START OF NEW LOG SESSION ***\ntwaininit() -> Entered\n"
            "    TWAcquire() -> Last operation successful\n");
}

// A command event as the transport delivers it: the sender's process id attached.
AppleEvent Command(OSType code, int32_t senderPid) {
  AEAddressDesc address;
  AECreateDesc(typeApplSignature, &kLumvaneSignature, sizeof kLumvaneSignature, &address);
  AppleEvent event;
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID, kAnyTransactionID, &event);
  AEDisposeDesc(&address);
  AEPutParamPtr(&event, keyDirectObject, typeType, &code, sizeof code);
  if (senderPid) AEPutAttributePtr(&event, keySenderPIDAttr, typeSInt32, &senderPid, sizeof senderPid);
  return event;
}

TEST_F(LumvaneTest, CommandsAreTakenOnlyFromAProcessHoldingOneOfKantelosSignatures) {
  struct Case {
    OSType held;  // the signature this process holds while the command arrives (0: none)
    bool withSender;
    bool taken;
  };
  for (const Case& c : {Case{0, true, false}, Case{FOUR_CHAR_CODE("OKTb"), true, true},
                        Case{FOUR_CHAR_CODE("OKT0"), false, false}, Case{FOUR_CHAR_CODE("OKTS"), true, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.held << " " << c.withSender);
    quit = 0;
    if (c.held) {
      ASSERT_EQ(host::ae::ClaimSignature(c.held), host::ae::Claim::kClaimed);
    }
    AppleEvent event = Command(FOUR_CHAR_CODE("QUIT"), c.withSender ? int32_t(getpid()) : 0);
    EXPECT_EQ(HandleOpenApplication(&event, nullptr, 0), noErr);
    AEDisposeDesc(&event);
    if (c.held) host::ae::ReleaseSignature(c.held);
    EXPECT_EQ(quit, c.taken ? 1 : 0);
  }
  // Each command refused left a line in the scan log.
  const std::string log = lumvanetest::ReadAll(pages_ / "ScanLog.txt");
  size_t lines = 0;
  for (size_t at = log.find("Ignored 'QUIT' from process"); at != std::string::npos;
       at = log.find("Ignored 'QUIT' from process", at + 1))
    lines++;
  EXPECT_EQ(lines, 3u);
}

}  // namespace
