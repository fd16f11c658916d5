// Lumvane's source session: its guards and flags, the fixed-point numbers, and the source over
// SANE's test backend driven through its scan dialog.
#include <gtest/gtest.h>

#include <fstream>

#include "host/dialogs/Dialogs.h"
#include "lumvane/LumvaneShell.h"
#include "lumvane/SaneSource.h"
#include "tests/lumvane/LumvaneFixture.h"

namespace {

using namespace lumvane;
using lumvanetest::LumvaneTest;
namespace fs = std::filesystem;

TEST_F(LumvaneTest, OpeningASourceBeforeTheSessionStartsIsRefusedButMarksTheManager) {
  EXPECT_EQ(TWOpenDS(), kTWRefused);
  EXPECT_EQ(DSOpen, 0);
  EXPECT_EQ(DSMOpen, 1);
}

TEST_F(LumvaneTest, ClosingTheSourceClearsItsFlagsEvenWhenTheCloseFails) {
  DSOpen = DSEnabled = 1;
  EXPECT_NE(TWCloseDS(), TWRC_SUCCESS);  // not initialised: refused
  EXPECT_EQ(DSOpen, 0);
  EXPECT_EQ(DSEnabled, 0);
}

TEST_F(LumvaneTest, APassWithoutAnOpenEnabledSourceIsNoSourceEvent) {
  // Initialised with the manager marked open but no manager behind it: a call that reached the
  // manager would fail (1) instead of answering 5.
  Initialized = DSMOpen = 1;
  for (auto [open, enabled] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
    DSOpen = TW_INT16(open);
    DSEnabled = TW_INT16(enabled);
    TW_UINT16 message = 0;
    EXPECT_EQ(TWEventDS(nullptr, &message), TWRC_NOTDSEVENT) << open << enabled;
    EXPECT_EQ(message, 0);
  }
}

TEST_F(LumvaneTest, FixedPointNumbersAreSixteenDotSixteen) {
  struct Case {
    float value;
    int whole;
    unsigned fraction;
  };
  for (const Case& c : {Case{1.5f, 1, 0x8000}, Case{300.0f, 300, 0}, Case{0.25f, 0, 0x4000}}) {
    const TW_FIX32 f = FloatToFIX32(c.value);
    EXPECT_EQ(f.Whole, c.whole) << c.value;
    EXPECT_EQ(f.Frac, c.fraction) << c.value;
  }
  TW_FIX32 negative;
  negative.Whole = -2;
  negative.Frac = 0x4000;
  EXPECT_FLOAT_EQ(FIX32ToFloat(negative), -1.75f);
}

TEST_F(LumvaneTest, TheDialogOffersTheDevicesResolutionsFromTwoToSixHundred) {
  sane::Option range;
  range.constraint.kind = sane::Constraint::kRange;
  range.constraint.min = 1;
  range.constraint.max = 1200;
  range.constraint.quant = 1;
  EXPECT_EQ(DialogResolutions(range), (std::vector<int>{200, 300, 400, 500, 600}));
  range.constraint.min = 250;
  range.constraint.max = 450;
  EXPECT_EQ(DialogResolutions(range), (std::vector<int>{300, 400}));
  sane::Option list;
  list.constraint.kind = sane::Constraint::kWordList;
  list.constraint.words = {75, 150, 600, 300, 1200, 300};
  EXPECT_EQ(DialogResolutions(list), (std::vector<int>{300, 600}));
}

// Starts the session, opens the source and shows its dialog; the device the preference names.
DialogRef Acquire(const std::string& device) {
  SetDefaultSource(device);
  twaininit();
  EXPECT_FALSE(NoScanner);
  EXPECT_EQ(twainacquire(), 0);
  EXPECT_EQ(OpenDevice(), device);
  return static_cast<DialogRef>(ScanDialogShown());
}

// Runs passes of the source until it has a page ready; false when it never came.
bool PassUntilReady() {
  for (int pass = 0; pass < 100000; ++pass) {
    TW_UINT16 message = 0;
    TWEventDS(nullptr, &message);
    if (message == MSG_XFERREADY) return true;
    if (!TWIsDSEnabled()) return false;
  }
  return false;
}

TEST_F(LumvaneTest, AScanOnTheDialogReachesTheTransferFile) {
  DialogRef dialog = Acquire("test:0");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(host::DialogItemText16(dialog, 1), u"Scan");
  ASSERT_TRUE(host::PressDialogItem(dialog, 1));  // Grey at 300 dpi, as the dialog opens
  ASSERT_TRUE(PassUntilReady());
  ScanFinished(nullptr);
  const std::string file = lumvanetest::ReadAll(Transfer());
  ASSERT_GE(file.size(), 20u);
  const int32_t bits = lumvanetest::Word(file, 0), width = lumvanetest::Word(file, 4),
                height = lumvanetest::Word(file, 8), dpi = lumvanetest::Word(file, 12);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(dpi, 300);
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  const int rowBytes = TransferRowBytes(width, 8);
  ASSERT_EQ(file.size(), 20u + size_t(height) * size_t(rowBytes));
  // The test backend's solid black page: SANE's 0 is written as 255, the highest grey.
  for (int y = 0; y < height; y += height / 7 + 1)
    for (int x = 0; x < width; ++x) ASSERT_EQ(uint8_t(file[20 + size_t(y) * rowBytes + x]), 255) << x << "," << y;
  EXPECT_FALSE(fs::exists(pages_ / "Transfers" / "Scan.okts.tmp"));
  EXPECT_EQ(quit, 1);  // handed over (Kantelo is not running here: 639)
  EXPECT_EQ(Shown(), std::vector<std::u16string>{Message(kMessageKanteloAbsent)});
  twainfinit();
  EXPECT_EQ(OpenDevice(), "");
  EXPECT_EQ(TWIsDSOpen(), 0);
}

TEST_F(LumvaneTest, SanesPnmScannerWithoutAKindOfImageScansItsFileInGrey) {
  // A grey page of 40 x 30 pixels, dark in its top half.
  const fs::path pgm = pages_ / "page.pgm";
  {
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n40 30\n255\n";
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) out.put(char(y < 15 ? 10 : 250));
  }
  std::ofstream(pages_ / "Scanner options.txt") << "pnm:0 filename " << pgm.string() << "\n";
  DialogRef dialog = Acquire("pnm:0");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(host::PressDialogItem(dialog, 1));  // Grey, as the dialog opens
  ASSERT_TRUE(PassUntilReady());
  ScanFinished(nullptr);
  const std::string file = lumvanetest::ReadAll(Transfer());
  ASSERT_EQ(file.size(), 20u + 30u * 40u);
  EXPECT_EQ(lumvanetest::Word(file, 0), 8);
  EXPECT_EQ(lumvanetest::Word(file, 4), 40);
  EXPECT_EQ(lumvanetest::Word(file, 8), 30);
  EXPECT_GE(lumvanetest::Word(file, 12), kLowestDpi);
  EXPECT_EQ(uint8_t(file[20]), 255 - 10);
  EXPECT_EQ(uint8_t(file[20 + 29 * 40 + 39]), 255 - 250);
  twainfinit();
}

TEST_F(LumvaneTest, CancelInTheDialogAsksForTheSourceToCloseAndEndsLumvane) {
  DialogRef dialog = Acquire("test:1");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(host::PressDialogItem(dialog, 2));
  TW_UINT16 message = 0;
  TWEventDS(nullptr, &message);
  EXPECT_EQ(quit, 1);
  EXPECT_FALSE(fs::exists(Transfer()));
  twainfinit();
  EXPECT_EQ(OpenDevice(), "");
}

TEST_F(LumvaneTest, ChoosingTheSourceWhileOneIsOpenIsRefused) {
  ASSERT_NE(Acquire("test:0"), nullptr);
  EXPECT_EQ(twainselect(), 1);
  EXPECT_EQ(Shown(), std::vector<std::u16string>{Message(kMessageSourceBusy)});
  EXPECT_EQ(OpenDevice(), "test:0");
  // A second 'ACQU' while the source is enabled starts nothing new and reports nothing.
  EXPECT_EQ(twainacquire(), 0);
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(LumvaneTest, WithNoDefaultTheFirstDeviceSaneFindsIsOpened) {
  std::string first;
  {
    sane::Session session;
    const std::vector<sane::Device> devices = session.Devices();
    ASSERT_FALSE(devices.empty());
    first = devices.front().name;
  }
  twaininit();
  ASSERT_EQ(twainacquire(), 0);
  EXPECT_EQ(OpenDevice(), first);
}

TEST_F(LumvaneTest, PixelTypesAndResolutionGoThroughTheDevicesOptions) {
  ASSERT_NE(Acquire("test:0"), nullptr);
  bool bw = false, grey = false, rgb = false, palette = true;
  EXPECT_EQ(TWGetPixelTypes(&bw, &grey, &rgb, &palette), TWRC_SUCCESS);
  EXPECT_TRUE(bw);
  EXPECT_TRUE(grey);
  EXPECT_TRUE(rgb);
  EXPECT_FALSE(palette);
  bool current = false;
  EXPECT_EQ(TWGetDSCapability(ICAP_BITDEPTH, 8, &current), TWRC_SUCCESS);  // test.conf: 8-bit grey
  EXPECT_TRUE(current);
  EXPECT_EQ(TWSetPixelType(TWPT_BW), TWRC_SUCCESS);
  EXPECT_EQ(TWSetDSCapability(ICAP_XRESOLUTION, 400), TWRC_SUCCESS);
  EXPECT_NE(TWSetPixelType(7), TWRC_SUCCESS);
}

}  // namespace
