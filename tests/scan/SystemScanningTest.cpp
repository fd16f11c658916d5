// System scanning: binding the component, the scanner description and list, one page scan and
// what happens to a scan that fails or a file that cannot be used; then the real component on
// SANE's test backend, up to a stored page.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "document/PageReadingHooks.h"
#include "pages/PageList.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanHooks.h"
#include "pages/ScanNames.h"
#include "pages/ScanSettings.h"
#include "pages/SystemScanning.h"
#include "platform/Mem.h"
#include "platform/Sprite.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "reading/PageIntake.h"
#include "records/PageStoreState.h"
#include "scan/CaptureBundle.h"
#include "scan/bundle/FakeCapture.h"
#include "support/GridSpacing.h"
#include "support/AlertRecorder.h"

namespace {

using namespace scantest;

// Clears the whole array before copying, because the copy brings no terminator: the zeros end the
// name, and no tail of a longer earlier name survives. The length is not checked, so the name must
// be shorter than the array.
void SetName(const char16_t* name) {
  std::memset(g_SystemScannerName, 0, sizeof g_SystemScannerName);
  std::char_traits<char16_t>::copy(g_SystemScannerName, name, std::char_traits<char16_t>::length(name));
}

// Writes a grey TIFF of `bits` per pixel, all white.
void WriteGreyTiff(const std::string& path, int width, int height, int bits, int dpi) {
  // The assertion below returns from this helper alone, not from the calling test, which is why
  // the helper has to return void.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
  // A row is rounded up to whole bytes: 64 pixels of 4 bits take (256 + 7) / 8 = 32 bytes. With
  // MINISBLACK all bits set is white, so 0xFF serves at each depth.
  std::vector<uint8_t> row(size_t((width * bits + 7) / 8), 0xFF);
  for (int y = 0; y < height; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
  TIFFClose(tif);
}

// Runs the program's scanning code against the FakeCapture bundle. The fixture loads the same
// bundle itself and writes the answers into its table, so a test steers the component by setting
// fields of fake_ before it calls the program, and reads there what the program asked for.
class SystemScanningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestScanners();
    pages_ = FreshMusicPages("system");
    hooks_.keepAll();
    // Setting the page number to -1 is how the scan-next dialog ends a run, so no test waits for a
    // user.
    hooks_.set(ShowScanNextModalDlg, [] { g_ScanningPage = -1; });
    hooks_.set(autoReadPages, [](bool) {});
    DeinitialiseImageAcquisitionLib();
    Use(u"FakeCapture.bundle");
    nScans = 0;
    PreviewMode = false;
    rescan = false;
    g_ScanningPage = 0;
    ScanningOnePageOnly = true;
    ScanningFirstPage = true;
    g_ScanningInterface = 1;
    SetName(u"fake:0");
  }
  // Unbinds before the bundle name changes and puts the real component's name back, so that tests
  // outside this fixture do not bind the fake. The grey area is freed because some tests leave one
  // allocated.
  void TearDown() override {
    DeinitialiseImageAcquisitionLib();
    g_ImageCaptureBundleName = u"ImageCapture.bundle";
    Mem_Free(reinterpret_cast<void**>(&scannedgreyArea));
  }
  // Binds the named component and returns its table (null for the real one).
  FakeCaptureAnswers* Use(const char16_t* bundle) {
    // Unbound first, so that the program's next bind goes by the new name and not by a component
    // still held.
    DeinitialiseImageAcquisitionLib();
    g_ImageCaptureBundleName = bundle;
    fake_ = nullptr;
    // rfind from position 0 is a prefix test: FakeCaptureNoName.bundle passes as well,
    // NoSuchCapture.bundle does not. For a name that fails it, fake_ is null and capture_ goes on
    // holding the bundle loaded before.
    if (std::u16string(bundle).rfind(u"FakeCapture", 0) == 0) {
      // The name is narrowed unit by unit, which is right for ASCII names only.
      capture_ = std::make_unique<Capture>(BinFolder() / fs::path(std::string(bundle, bundle + std::char_traits<char16_t>::length(bundle))));
      auto table = reinterpret_cast<FakeCaptureTableFunction>(dlsymTable());
      // Without a table fake_ stays null. With one, the answers go back to their defaults, so
      // nothing a previous test set carries over although the loaded code may be the same.
      if (table) {
        fake_ = table();
        *fake_ = FakeCaptureAnswers{};
      }
    }
    return fake_;
  }
  void* dlsymTable() {
    if (!capture_ || !capture_->bundle) return nullptr;
    // 16 is the length of "FakeCaptureTable" in bytes, without a terminator, and must change with
    // the name. The string comes from a Create function, so it is released here once the lookup is
    // done.
    CFStringRef name = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>("FakeCaptureTable"), 16,
                                               kCFStringEncodingUTF8, false);
    void* f = CFBundleGetFunctionPointerForName(capture_->bundle, name);
    CFRelease(name);
    return f;
  }
  // Copies the texts in the order shown, so comparing with a one-element vector checks the wording
  // and also that no second alert came up.
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> texts;
    for (const auto& alert : alerts_.Shown()) texts.push_back(alert.text);
    return texts;
  }
  fs::path pages_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
  // Keeps the fake's code loaded (and its table shared) while the program binds it too.
  std::unique_ptr<Capture> capture_;
  // Not owned: it points into the loaded bundle and is good only while capture_ keeps that bundle
  // loaded.
  FakeCaptureAnswers* fake_ = nullptr;
};

// Each row gives the resolutions reported, those expected in the description and the preview
// resolution. The preview need not be in the kept list: 75 is dropped from the first row's list
// and still serves as its preview, while a lone 500 gives 300.
TEST_F(SystemScanningTest, TheDescriptionKeepsTheUsableResolutions) {
  struct Case {
    std::vector<int> reported;
    std::vector<int> kept;
    int previewdpi;
  } cases[] = {
      {{75, 150, 300, 1200}, {150, 300}, 75},
      {{150, 1200}, {150}, 150},
      {{500}, {500}, 300},
      {{100, 125, 150, 175, 200, 250, 300, 350, 400, 450, 500, 550, 600}, {100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}, 100},
  };
  for (const Case& c : cases) {
    ASSERT_NE(fake_, nullptr);
    // The count bounds what is read. After the first row the array still holds 300 in its third
    // place, yet the second row, with a count of 2, must keep 150 alone.
    fake_->nResolutions = int(c.reported.size());
    std::copy(c.reported.begin(), c.reported.end(), fake_->resolutions);
    ScannerInfo info;
    GetSystemScannerInfo(&info);
    EXPECT_TRUE(info.UIcontrollable);
    EXPECT_EQ(std::vector<int>(info.resolutions, info.resolutions + info.nReses), c.kept);
    EXPECT_EQ(info.previewdpi, c.previewdpi);
    EXPECT_FLOAT_EQ(info.pageWidth, 8.5f);
    EXPECT_FLOAT_EQ(info.pageHeight, 11.0f);
    EXPECT_TRUE(info.canGrey && info.canBW);
    EXPECT_STREQ(fake_->openedName, "fake:0");
    // The table is not reset between rows, so both counters keep growing; they stay equal only if
    // each query finalises as often as it initialises.
    EXPECT_EQ(fake_->finalised, fake_->initialised);
  }
}

TEST_F(SystemScanningTest, AFeederHasNoPageHeightAndAFailedOpenNoDescription) {
  fake_->feeder = 1;
  fake_->nDepths = 1;  // 8 bits only
  ScannerInfo info;
  GetSystemScannerInfo(&info);
  EXPECT_TRUE(info.autoDocumentFeeder);
  EXPECT_EQ(info.pageHeight, 0.0f);
  EXPECT_TRUE(info.canGrey);
  EXPECT_FALSE(info.canBW);
  // The same info is passed again on purpose: its feeder flag is still true from the first call,
  // so a failed open has to clear the old description and not just return.
  fake_->open = 0;
  GetSystemScannerInfo(&info);
  EXPECT_FALSE(info.UIcontrollable);
  EXPECT_FALSE(info.autoDocumentFeeder);
  // The open works again here, which leaves the exception as the one cause of failure.
  fake_->open = 1;
  fake_->throwIn = 1;
  GetSystemScannerInfo(&info);  // the exception stays inside
  EXPECT_FALSE(info.UIcontrollable);
}

// Goes through the entry points with a component that cannot be bound: binding, choosing a
// scanner, describing it and scanning each have to report failure by their result.
TEST_F(SystemScanningTest, AComponentWithoutAllTwentyNamesDoesNotBind) {
  Use(u"FakeCaptureNoName.bundle");
  EXPECT_FALSE(InitialiseImageAcquisitionLib());
  EXPECT_FALSE(useSystemScanning(nullptr, nullptr));
  ScannerInfo info;
  GetSystemScannerInfo(&info);
  EXPECT_FALSE(info.UIcontrollable);
  EXPECT_FALSE(ScanPage_System(true, 300, Rect{}, 0));
  // The fixture's own handle still holds the previous bundle, but the program binds by name, and
  // this name leads to none.
  Use(u"NoSuchCapture.bundle");
  EXPECT_FALSE(InitialiseImageAcquisitionLib());
}

TEST_F(SystemScanningTest, AChosenScannerNoLongerThereGivesWayToTheFirst) {
  fake_->nScanners = 2;
  std::strcpy(fake_->names[0], "one:0");
  std::strcpy(fake_->names[1], "two:1");
  // Differs from the reported "two:1" in case alone. It has to match, and the chosen name must
  // keep its own spelling.
  SetName(u"TWO:1");
  EXPECT_TRUE(useSystemScanning(nullptr, nullptr));
  EXPECT_EQ(std::u16string(g_SystemScannerName), u"TWO:1");
  // Matches neither reported scanner, so the first one, "one:0", is written over the choice.
  SetName(u"gone:0");
  EXPECT_TRUE(useSystemScanning(nullptr, nullptr));
  EXPECT_EQ(std::u16string(g_SystemScannerName), u"one:0");
  fake_->nScanners = 0;
  EXPECT_FALSE(useSystemScanning(nullptr, nullptr));
  // One scanner is there again, so the refusal below comes from the exception and not from an
  // empty list.
  fake_->nScanners = 1;
  fake_->throwIn = 3;
  EXPECT_FALSE(useSystemScanning(nullptr, nullptr));
  // The exception is switched off before initialise is made to fail, so each refusal has a single
  // cause.
  fake_->throwIn = 0;
  fake_->initialise = 0;
  EXPECT_FALSE(useSystemScanning(nullptr, nullptr));
}

// A Rect lists top, left, bottom, right, while the component is given left, right, top, bottom:
// {100, 200, 3000, 4000} arrives as {200, 4000, 100, 3000}. The values pass unscaled, whatever the
// resolution.
TEST_F(SystemScanningTest, ARegionIsPassedInThousandthsAndNoBottomScansTheWholeArea) {
  fake_->perform = -1;  // nothing scanned: only the preparation is looked at
  EXPECT_FALSE(ScanPage_System(false, 300, Rect{100, 200, 3000, 4000}, 0));
  EXPECT_EQ(fake_->preparedWhole, 0);
  EXPECT_EQ(std::vector<int>(fake_->region, fake_->region + 4), (std::vector<int>{200, 4000, 100, 3000}));
  // The first argument chooses the depth: false asks for 1 bit, true for 8, as the second call
  // shows.
  EXPECT_EQ(fake_->preparedBits, 1);
  // An empty Rect has bottom 0, which selects the whole area.
  EXPECT_FALSE(ScanPage_System(true, 400, Rect{}, 0));
  EXPECT_EQ(fake_->preparedWhole, 1);
  EXPECT_EQ(fake_->preparedBits, 8);
  EXPECT_EQ(fake_->preparedDpi, 400);
}

// The result of perform decides: -2 is a failure whose text from the component goes into the
// message, -1 ends the scan without an alert.
TEST_F(SystemScanningTest, AFailedScanSaysWhyAnEmptyFeederSaysNothing) {
  struct Case {
    int perform;
    const char* reason;
    bool reported;
  } cases[] = {
      {-2, "Document feeder jammed", true},
      {-2, "Scanner cover is open", true},
      {-2, "Error during device I/O", true},
      {-1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Alerts pile up over the rows, so they are cleared before each one.
    alerts_.Clear();
    fake_->perform = c.perform;
    std::strcpy(fake_->errorText, c.reason);
    g_ScanningPage = 3;
    EXPECT_FALSE(ScanPage_System(true, 300, Rect{}, 0));
    // Both kinds of failure take the page number back by one, here from 3 to 2, so the page that
    // was not scanned is not counted. No pending pages may remain either, as they would keep the
    // run going.
    EXPECT_EQ(g_ScanningPage, 2);
    EXPECT_EQ(twPendingXfers, 0);
    // Widened byte by byte, which suits the ASCII reasons in the table.
    std::u16string reason(c.reason, c.reason + std::strlen(c.reason));
    if (c.reported)
      EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(kMessageScannerFailed, reason.c_str())});
    else
      EXPECT_TRUE(Messages().empty());
  }
}

// The scan itself succeeds in both rows (perform is 0) and the fault lies in the file it names.
// The program has to report it, remove it and put the scanning state back.
TEST_F(SystemScanningTest, AFileThatCannotBeUsedIsReportedDeletedAndNotAScan) {
  struct Case {
    const char* what;
    int bits;        // 0: not an image at all
    int message;
  } cases[] = {
      {"four bits", 4, kMessageBadDepth},
      {"unreadable", 0, kMessageTransferUnreadable},
  };
  fs::path folder = testenv::MakeTempFolder("files");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.Clear();
    const std::string path = (folder / "scan.tif").string();
    // In the other branch the stream is a temporary that closes at the end of its statement, so
    // the text is on disk before the scan looks for it.
    if (c.bits)
      WriteGreyTiff(path, 64, 64, c.bits, 300);
    else
      std::ofstream(path) << "not an image";
    // Folder and image name together tell the program where the finished scan lies; they must be
    // set again if the table is reset.
    std::strcpy(fake_->folder, folder.c_str());
    std::strcpy(fake_->imageName, "scan.tif");
    fake_->perform = 0;
    // Set before each row so that the check below can see a failed transfer end the preview.
    PreviewMode = true;
    g_ScanningPage = 1;
    EXPECT_FALSE(ScanPage_System(true, 300, Rect{}, 0));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(PreviewMode);
    EXPECT_EQ(g_ScanningPage, 0);
    EXPECT_EQ(nScans, 0);
    EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(c.message)});
  }
}

// Two refusals at different points: the size is checked before the old area is freed, the depth
// after. Moving the free ahead of the size check would lose the page shown for a scan that can
// never fit.
TEST_F(SystemScanningTest, ASpriteTooLargeForItsAreaIsRefusedBeforeThePageShownIsFreed) {
  void* block = nullptr;
  ASSERT_TRUE(Mem_Alloc(&block, 64));
  // Just the address counts: the test compares pointers and does not read the block as a sprite.
  openScan.imageArea = static_cast<sprite_areainfo*>(block);
  int rowBytes = 0;
  // 60000 x 60000 pixels of 8 bits need 3,600,000,000 bytes, more than a signed 32-bit size can
  // hold (2,147,483,647).
  EXPECT_EQ(SetupSprite(60000, 60000, 300, true, 8, &rowBytes), nullptr);
  EXPECT_EQ(openScan.imageArea, block);
  EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(kMessageNoScanMemory)});
  alerts_.Clear();
  // 100 x 100 pixels fit easily, so it is the depth of 2 bits that is refused here.
  EXPECT_EQ(SetupSprite(100, 100, 300, false, 2, &rowBytes), nullptr);
  EXPECT_EQ(openScan.imageArea, nullptr);  // freed as the page shown is for any scan
  EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(kMessageBadDepth)});
  unsigned char* row = SetupSprite(13, 5, 250, false, 1, &rowBytes);
  ASSERT_NE(row, nullptr);
  // Rows are padded to whole 32-bit words: 13 pixels of 1 bit need 2 bytes and get 4.
  EXPECT_EQ(rowBytes, 4);
  EXPECT_EQ(openScan.scannedDpi, 250);
}

TEST_F(SystemScanningTest, AFullPageListRefusesTheScan) {
  // Static, so that the hook's lambda can count without capturing anything.
  static int opened;
  hooks_.set(OpenScanDialog, [] { ++opened; });
  // The two sides of the limit: with 4095 pages there is room for one more and the dialog opens,
  // with 4096 the message comes instead.
  for (int pages : {4095, 4096}) {
    SCOPED_TRACE(pages);
    alerts_.Clear();
    opened = 0;
    nScans = pages;
    g_ScanningInterface = 1;
    ScanThread();
    EXPECT_EQ(opened, pages == 4095 ? 1 : 0);
    if (pages == 4096)
      EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(kMessageListFull, 4096)});
    else
      EXPECT_TRUE(Messages().empty());
  }
  // The count was raised without any pages behind it, so it must not outlive the test.
  nScans = 0;
}

}  // namespace

namespace {

using namespace scantest;


// Takes the same starting state as the fixture above but binds the real component, and sends
// pre-processing to intake::PreProcessImage, so that a scan runs through to a prepared, named
// page. WriteScannerOptions then sets how SANE's devices behave.
class RealComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestScanners();
    pages_ = FreshMusicPages("real");
    hooks_.keepAll();
    hooks_.set(ShowScanNextModalDlg, [] { g_ScanningPage = -1; });
    hooks_.set(autoReadPages, [](bool) {});
    hooks_.set(PreProcessImage, [](int levels, bool crop) { return intake::PreProcessImage(levels, crop); });
    // Five units are the four letters and the terminator.
    hooks_.set(AskScanNameModalDlg, [](char16_t* name, int) { std::char_traits<char16_t>::copy(name, u"Grid", 5); });
    DeinitialiseImageAcquisitionLib();
    g_ImageCaptureBundleName = u"ImageCapture.bundle";
    nScans = 0;
    PreviewMode = false;
    rescan = false;
    g_ScanningPage = 0;
    ScanningOnePageOnly = true;
    ScanningFirstPage = true;
    g_ScanningInterface = 1;
    g_UsingTWAIN = false;
    SetName(u"test:0");
  }
  void TearDown() override { DeinitialiseImageAcquisitionLib(); }
  fs::path pages_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
};

TEST_F(RealComponentTest, TheTestScannerIsDescribed) {
  ASSERT_TRUE(useSystemScanning(nullptr, nullptr));
  GetSystemScannerInfo(&g_ScannerInfo);
  ASSERT_TRUE(g_ScannerInfo.UIcontrollable);
  EXPECT_EQ(std::vector<int>(g_ScannerInfo.resolutions, g_ScannerInfo.resolutions + g_ScannerInfo.nReses),
            (std::vector<int>{100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}));
  // Lower than anything in the list above: the preview resolution is not limited to the
  // resolutions kept for scanning.
  EXPECT_EQ(g_ScannerInfo.previewdpi, 50);
  EXPECT_TRUE(g_ScannerInfo.canGrey && g_ScannerInfo.canBW);
  EXPECT_FALSE(g_ScannerInfo.autoDocumentFeeder);
  // 200 mm in inches: 200 / 25.4 = 7.874.
  EXPECT_NEAR(g_ScannerInfo.pageWidth, 7.874f, 0.001f);
  // The source changes between two descriptions, so the second call has to ask the device again;
  // an answer kept from the first would still show no feeder.
  WriteScannerOptions(pages_, "test:0 source Automatic Document Feeder\n");
  GetSystemScannerInfo(&g_ScannerInfo);
  EXPECT_TRUE(g_ScannerInfo.autoDocumentFeeder);
  EXPECT_EQ(g_ScannerInfo.pageHeight, 0.0f);
}

TEST_F(RealComponentTest, AGridRegionBecomesANamedStoredPage) {
  // A picture with known spacing lets the stored page be measured and not just counted.
  WriteScannerOptions(pages_, "test:0 test-picture Grid\n");

  for (bool grey : {true, false}) {
    SCOPED_TRACE(grey);
    // Back to an empty list, so that the page of each pass is ScanList[0].
    nScans = 0;
    // Naming a page clears this flag. Without setting it again the second pass would take a
    // proposed name instead of asking and getting "Grid".
    ScanningFirstPage = true;
    // 50 x 40 mm from (10 mm, 20 mm), in thousandths of an inch: top, left, bottom, right.
    ASSERT_TRUE(ScanPage(grey, 200, Rect{787, 394, 787 + 1575, 394 + 1969}, 0));
    EXPECT_TRUE(alerts_.Shown().empty());
    ASSERT_EQ(nScans, 1);
    EXPECT_EQ(std::u16string(ScanList[0].name), u"Grid");
    EXPECT_EQ(ScanList[0].resolution, 200);
    EXPECT_EQ(openScan.scannedDpi, 200);
    // The scan as made (the log names its size): the region at 200 dpi.
    std::ifstream log(pages_ / "ScanLog.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // 50 x 40 mm at 200 dpi is 393.7 x 314.96 pixels; the fractions are dropped, which gives 393 x
    // 314.
    const std::string made = std::string("SetupSprite() -> width = 393, depth = 314, bits = ") + (grey ? "8" : "1");
    EXPECT_NE(text.find(made), std::string::npos) << made;
    // The stored page, prepared (turned upright, framed): the same grid, 10 mm squares.
    const uint8_t* data = nullptr;
    int rowBytes = 0, width = 0, height = 0;
    ASSERT_TRUE(intake::GetImagePtr(&data, &rowBytes, &width, &height));
    // Turning the page upright may swap its sides, so the longer and the shorter are compared,
    // with 6 pixels of slack for the framing.
    EXPECT_NEAR(std::max(width, height), 393, 6);
    EXPECT_NEAR(std::min(width, height), 314, 6);
    // 10 mm at 200 dpi is 78.74 pixels, measured along the middle row.
    EXPECT_NEAR(scantest::GridSpacing(data, rowBytes, width, height / 2), 78.74, 1.5);
  }
  // The log traces the description-free scan: the sprite set up at depth 8, then the naming.
  std::ifstream log(pages_ / "ScanLog.txt");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The sizes follow from the grey pass: 393 bytes are padded to 396 for a row, and 396 x 314 rows
  // make 124344 bytes.
  const char* steps[] = {"                SetupSprite() -> openScan.scannedDpi = 200\n",
                         "                SetupSprite() -> width = 393, depth = 314, bits = 8, bytes = 396, size = 124344\n",
                         "                SetupSprite() -> Initialise sprite area\n",
                         "                SetupSprite() -> Exiting\n",
                         "                ScanPage_System() -> Last operation successful\n",
                         "                ScanPage_System() -> setScannedName\n"};
  // Each search starts just past the last hit, so the lines must appear in this order. A missing
  // line leaves the position alone, and the lines after it are still checked.
  size_t at = 0;
  for (const char* step : steps) {
    size_t found = text.find(step, at);
    EXPECT_NE(found, std::string::npos) << step;
    if (found != std::string::npos) at = found + 1;
  }
}

// The grey pixels (0 black, 255 white) of a 1- or 8-bit grey TIFF page, row by row.
bool ReadGreyTiff(const fs::path& tiff, std::vector<uint8_t>& grey, int& width, int& height) {
  TIFF* in = TIFFOpen(tiff.c_str(), "r");
  if (!in) return false;
  uint32_t w = 0, h = 0;
  // The starting values stand where the file does not give the tag, so an unmarked page counts as
  // black at 0.
  uint16_t bits = 0, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_PHOTOMETRIC, &photometric);
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(in)));
  grey.assign(size_t(w) * h, 0);
  // The depth is part of the loop condition: with any other depth no row is read, the file is
  // still closed below and the result is false, with grey left all zero.
  for (uint32_t y = 0; y < h && (bits == 1 || bits == 8); ++y) {
    TIFFReadScanline(in, row.data(), y, 0);
    for (uint32_t x = 0; x < w; ++x) {
      // TIFF bits run from the highest down: pixel 9 is in byte 1, shifted right by 6. A set bit
      // becomes 255, and the next line inverts it if the file counts 0 as white.
      const uint8_t v = bits == 8 ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
      grey[size_t(y) * w + x] = photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - v) : v;
    }
  }
  TIFFClose(in);
  width = int(w);
  height = int(h);
  return bits == 1 || bits == 8;
}

// The 1-bit pixels of the page shown after its pre-processing, one byte per pixel.
std::vector<uint8_t> PageShownPixels(int& width, int& height) {
  const uint8_t* data = nullptr;
  int rowBytes = 0;
  // With no page shown the result is empty, which callers have to check before they compare.
  if (!intake::GetImagePtr(&data, &rowBytes, &width, &height)) return {};
  std::vector<uint8_t> pixels(size_t(width) * size_t(height));
  // A sprite keeps its leftmost pixel in the lowest bit, the reverse of TIFF: pixel 9 is in byte
  // 1, shifted right by 1. Rows are stepped by rowBytes, since padding can make them longer than
  // the width needs.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = (data[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (x % 8)) & 1;
  return pixels;
}

// A committed page written as a 300-dpi grey PGM and scanned whole through SANE's pnm scanner on
// the dialog's interface stores the same 1-bit pixels as the same grey image opened as a TIFF.
TEST_F(RealComponentTest, APnmScanStoresThePixelsOfTheSameGreyImageOpenedAsAFile) {
  const fs::path page = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "05-piano-minuet" / "05-piano-minuet-p1-300-scan.tif";
  std::vector<uint8_t> grey;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadGreyTiff(page, grey, w, h));
  const fs::path pgm = pages_.parent_path() / "minuet.pgm", tiff = pages_.parent_path() / "minuet.tif";
  {
    // The inner block closes the stream, so the whole image is on disk before the scanner reads
    // it. Binary mode keeps the pixel bytes unchanged.
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
  }
  // Written from the same buffer as the PGM, so the two roads start from identical pixels and any
  // difference comes from the program.
  TIFF* tif = TIFFOpen(tiff.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Must equal the resolution scanned at below, or the two pages would be prepared at different
  // scales.
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
  for (int y = 0; y < h; ++y) TIFFWriteScanline(tif, grey.data() + size_t(y) * size_t(w), uint32_t(y), 0);
  TIFFClose(tif);

  WriteScannerOptions(pages_, "pnm:0 filename " + pgm.string() + "\n");
  SetName(u"pnm:0");
  // The empty Rect asks for the whole page, as the opened file is also taken whole.
  ASSERT_TRUE(ScanPage(true, 300, Rect{}, 0));
  EXPECT_TRUE(alerts_.Shown().empty());
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(openScan.scannedDpi, 300);
  int scannedWidth = 0, scannedHeight = 0;
  // Copied out now, because opening the file below replaces the page shown.
  const std::vector<uint8_t> scanned = PageShownPixels(scannedWidth, scannedHeight);
  // The whole page was scanned (pre-processing may have cut its white margins).
  EXPECT_GT(scannedWidth, w / 2);
  EXPECT_GT(scannedHeight, h / 2);

  char16_t path[kProgramPathBuffer];
  ASSERT_EQ(Filename_PosixToSemiPosix(tiff.c_str(), path, kProgramPathBuffer), noErr);
  DoneGreyScale = false;
  ASSERT_TRUE(LoadMainSprite(path));
  int openedWidth = 0, openedHeight = 0;
  const std::vector<uint8_t> opened = PageShownPixels(openedWidth, openedHeight);
  EXPECT_EQ(openScan.scannedDpi, 300);
  // Equal sizes are asserted first: the loop below goes by the size of opened and indexes scanned
  // with it.
  ASSERT_EQ(scannedWidth, openedWidth);
  ASSERT_EQ(scannedHeight, openedHeight);
  ASSERT_FALSE(opened.empty());
  size_t ink = 0, differ = 0;
  // The comma joins two counts in one pass: pixels that are set, and pixels that differ between
  // the two pages.
  for (size_t i = 0; i < opened.size(); ++i) ink += opened[i], differ += opened[i] != scanned[i];
  EXPECT_GT(ink, opened.size() / 100);  // the page's music, not an empty page
  EXPECT_EQ(differ, 0u);
}

// Disabled for the test backend's reader-thread deadlock after a failure (see
// ImageCaptureTest.DISABLED_FailuresGiveSanesReasonAndNoImage); run by hand with
// --gtest_also_run_disabled_tests.
TEST_F(RealComponentTest, DISABLED_AFailingScannerLeavesThePageShown) {
  for (const char* status : {"SANE_STATUS_JAMMED", "SANE_STATUS_COVER_OPEN", "SANE_STATUS_IO_ERROR"}) {
    SCOPED_TRACE(status);
    alerts_.Clear();
    WriteScannerOptions(pages_, std::string("test:0 read-return-value ") + status + "\n");
    // A new block for each status, freed at the end of the pass; its address shows whether the
    // failed scan left the page shown alone.
    void* block = nullptr;
    ASSERT_TRUE(Mem_Alloc(&block, 64));
    sprite_areainfo* shown = static_cast<sprite_areainfo*>(block);
    openScan.imageArea = shown;
    EXPECT_FALSE(ScanPage(true, 200, Rect{0, 0, 400, 400}, 0));
    EXPECT_EQ(openScan.imageArea, shown);
    EXPECT_EQ(nScans, 0);
    ASSERT_EQ(alerts_.Shown().size(), 1u);
    // The reason's wording is SANE's, so just the first 20 units of the message are compared.
    EXPECT_EQ(alerts_.Shown()[0].text.rfind(Msgs_Format(kMessageScannerFailed, u"").substr(0, 20), 0), 0u);
    Mem_Free(reinterpret_cast<void**>(&openScan.imageArea));
  }
}

}  // namespace

namespace {

// The page name: proposed, asked for on the first page of a dialog run only, cleaned, and kept
// by a rescan.
TEST(ScanNamingTest, TheNameIsAskedOnlyForTheFirstPageOfADialogRun) {
  static int asked;
  static std::u16string typed;
  HookGuard hooks;
  hooks.keepAll();
  hooks.set(AskScanNameModalDlg, [](char16_t* name, int units) {
    ++asked;
    // The whole buffer is zeroed and at most units - 1 are copied, so the name is always
    // terminated, however long it is.
    std::memset(name, 0, sizeof(char16_t) * size_t(units));
    typed.copy(name, std::min<size_t>(typed.size(), size_t(units - 1)));
  });
  testenv::AlertRecorder alerts;
  struct Case {
    int interface;
    bool firstPage, rescan;
    std::u16string typed;
    int asked;
    std::u16string name, base;
  } cases[] = {
      {1, true, false, u"Sonata 3", 1, u"Sonata 3", u"Sonata"},
      {1, true, false, u"a:b/c\"d'e\\f 1", 1, u"a_b_c_d_e_f 1", u"a_b_c_d_e_f"},
      {1, false, false, u"ignored", 0, u"Minuet1", u"Minuet"},
      {0, true, false, u"ignored", 0, u"Minuet1", u"Minuet"},
      {1, true, true, u"ignored", 0, u"Kept 7", u"Minuet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    // Cleared for each row, because the copies below write no terminator and rely on the zeros.
    std::memset(ScanList, 0, sizeof ScanList);
    std::u16string kept = u"Kept 7";
    kept.copy(ScanList[0].name, kept.size());
    nScans = 1;
    currScan = 0;
    std::memset(lastScName, 0, sizeof lastScName);
    std::u16string(u"Minuet").copy(lastScName, 6);
    asked = 0;
    typed = c.typed;
    g_ScanningInterface = c.interface;
    ScanningFirstPage = c.firstPage;
    ScanningOnePageOnly = false;
    rescan = c.rescan;
    setScannedName();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(std::u16string(scannedFile), c.name);
    EXPECT_EQ(std::u16string(lastScName), c.base);
    EXPECT_EQ(ScanningFirstPage, c.rescan);  // a run's later pages take the proposal
  }
  // An empty answer does not leave the page nameless: the program's text for an empty page name is
  // used.
  typed.clear();
  g_ScanningInterface = 1;
  ScanningFirstPage = true;
  rescan = false;
  setScannedName();
  char16_t untitled[64];
  UniLoadString(nullptr, kMessageEmptyPageName, untitled, 64);
  EXPECT_EQ(std::u16string(scannedFile), std::u16string(untitled));
  // Back to an empty list, as the single page existed just for the naming.
  nScans = 0;
  currScan = -1;
  g_ScanningInterface = 2;
}

}  // namespace

namespace {

// Whether a run goes on after a page: the scan-next prompt, the helper's quit, automatic reading.
TEST(ScanRunTest, ARunGoesOnOrHandsOverToReading) {
  static int prompts, reads, helperQuits;
  static bool userStops;
  HookGuard hooks;
  hooks.keepAll();
  // Imitates both answers: -1 ends the run, a number one higher goes on to the next page.
  hooks.set(ShowScanNextModalDlg, [] {
    ++prompts;
    g_ScanningPage = userStops ? -1 : g_ScanningPage + 1;
  });
  hooks.set(autoReadPages, [](bool) { ++reads; });
  // Other codes pass uncounted, so helperQuits counts the end of the helper's run and nothing else
  // it is sent.
  hooks.set(messageLumvane, [](uint32_t code) {
    if (code == FOUR_CHAR_CODE("QUIT")) ++helperQuits;
    return 0;
  });
  // Read the rows as rules: a single page or a rescan goes to reading without a prompt, a preview
  // does neither, pending feeder pages go on without asking, and the helper is told to quit when
  // its own run (interface 2) ends.
  struct Case {
    const char* what;
    bool onePage, rescanning, preview;
    int interface, pending;
    bool wait, stops;
    int prompts, reads, quits;
    bool another;
  } cases[] = {
      {"one page", true, false, false, 1, 0, true, false, 0, 1, 0, false},
      {"rescan", false, true, false, 1, 0, true, false, 0, 1, 0, false},
      {"preview", false, false, true, 1, 0, true, false, 0, 0, 0, false},
      {"next page asked", false, false, false, 1, 0, false, false, 1, 0, 0, true},
      {"user ends the run", false, false, false, 0, 0, false, true, 1, 1, 0, false},
      {"feeder pages pending", false, false, false, 1, 1, true, false, 0, 0, 0, true},
      {"helper run ended", false, false, false, 2, 0, true, true, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts = reads = helperQuits = 0;
    userStops = c.stops;
    ScanningOnePageOnly = c.onePage;
    rescan = c.rescanning;
    PreviewMode = c.preview;
    g_ScanningInterface = c.interface;
    twPendingXfers = int16_t(c.pending);
    WaitForUserBeforeScanning = c.wait;
    // Starts at 0 in each row, as the prompt's answer of the row before is still in it.
    g_ScanningPage = 0;
    SetupNextScan();
    EXPECT_EQ(prompts, c.prompts);
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(helperQuits, c.quits);
    EXPECT_EQ(g_ScanningAnotherPage, c.another);
  }
  // These globals are shared by the whole test program, so the last row's values must not leak
  // into other tests.
  PreviewMode = false;
  rescan = false;
  twPendingXfers = 0;
  g_ScanningAnotherPage = false;
  g_ScanningInterface = 2;
}

// The scan commands set the run's flags; a rescan replaces the page it began on.
TEST(ScanRunTest, TheCommandsSetTheRunAndARescanKeepsItsPage) {
  static int opened;
  HookGuard hooks;
  hooks.keepAll();
  hooks.set(OpenScanDialog, [] { ++opened; });
  hooks.set(ShowTigerScanWarningModalDlg, [] {});
  testenv::AlertRecorder alerts;
  g_ScanningInterface = 1;
  nScans = 3;
  // Command 0 scans a run of pages, 1 a single page, and 2 rescans, which is also a single page
  // and the one that replaces an existing page.
  struct Case {
    int how;
    bool rescanning, onePage;
    bool replaces;
  } cases[] = {{0, false, false, false}, {1, false, true, false}, {2, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    opened = 0;
    // Page 1 of three is current, so the rescan has to name 1; neither the first page nor the last
    // would pass.
    currScan = 1;
    ScanCommandRun(c.how);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rescan, c.rescanning);
    EXPECT_EQ(ScanningOnePageOnly, c.onePage);
    EXPECT_TRUE(ScanningFirstPage);
    EXPECT_EQ(g_ScanningPage, 0);
    // Looked at only where a page is replaced; the other commands are judged by the false result.
    int page = -1;
    EXPECT_EQ(scan::RescanReplacesPage(&page), c.replaces);
    if (c.replaces) {
      EXPECT_EQ(page, 1);
    }
  }
  // Interface 2 asks the helper; until it is connected that says it cannot be found.
  g_ScanningInterface = 2;
  opened = 0;
  ScanCommandRun(1);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(g_UsingTWAIN);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].text, Msgs_Format(kMessageHelperMissing));
  // Choosing the helper switched this on; left set, it would carry over into later tests.
  g_UsingTWAIN = false;
  rescan = false;
  nScans = 0;
  currScan = -1;
}

}  // namespace
