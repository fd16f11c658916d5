// The scan dialog of system scanning on a test component: the road its initialisation takes for
// each scanner and interface, the resolution it scans at, the region it passes on, the preview,
// and the lines it leaves in the scan log.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/DialogFrame.h"
#include "dialogs/ScanDialogs.h"
#include "document/OpenFiles.h"
#include "document/PageReadingHooks.h"
#include "host/controls/Controls.h"
#include "host/menus/Menus.h"
#include "host/resources/HostResources.h"
#include "pages/ScanAcquire.h"
#include "pages/ScanHooks.h"
#include "pages/ScanSettings.h"
#include "pages/SystemScanning.h"
#include "platform/Choices.h"
#include "platform/DialogHelpers.h"
#include "platform/Msgs.h"
#include "records/PageStoreState.h"
#include "scan/CaptureBundle.h"
#include "scan/bundle/FakeCapture.h"
#include "support/AlertRecorder.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using namespace scantest;

// Runs the scan dialog against a fake scanning component and looks at what that component was
// asked to do, so no image is needed. The fixture loads FakeCapture.bundle, takes a pointer to its
// table of answers and gives the program the same bundle name. A test fills in the table, then
// calls OpenScanDlg, presses items and compares the resolution, region and depth recorded there.
// The answers have to be in place before the dialog opens, because its initialisation picks its
// road from them. The scan settings are globals, so SetUp gives them known values before each
// test.
int g_twainWarnings = 0;

class ScanDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogtest::UseProgramResources();
    UseTestScanners();
    pages_ = FreshMusicPages("scandialog");
    hooks_.keepAll();
    hooks_.set(ScanDlgProc, scandlg::ScanDlgProc);
    // A modal dialog would wait for a user, so the hook answers at once by setting g_ScanningPage
    // to -1.
    hooks_.set(ShowScanNextModalDlg, [] { g_ScanningPage = -1; });
    hooks_.set(autoReadPages, [](bool) {});
    g_twainWarnings = 0;
    hooks_.set(ShowTWAINWarningModalDlg, [] { ++g_twainWarnings; });
    // Ends any use of a component before the bundle name changes, so that the next use starts from
    // FakeCapture.bundle.
    DeinitialiseImageAcquisitionLib();
    g_ImageCaptureBundleName = u"FakeCapture.bundle";
    capture_ = std::make_unique<Capture>(BinFolder() / "FakeCapture.bundle");
    ASSERT_NE(capture_->bundle, nullptr);
    // 16 is the length of the function's name without its closing null.
    CFStringRef name = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>("FakeCaptureTable"), 16,
                                               kCFStringEncodingUTF8, false);
    auto table = reinterpret_cast<FakeCaptureTableFunction>(CFBundleGetFunctionPointerForName(capture_->bundle, name));
    CFRelease(name);
    ASSERT_NE(table, nullptr);
    fake_ = table();
    *fake_ = FakeCaptureAnswers{};
    // The system component gives -1 for an empty feeder, which counts as no failure, so these
    // scans add no message to the ones the tests compare.
    fake_->perform = -1;  // no image is made: what the scan was asked for is looked at
    nScans = 0;
    PreviewMode = false;
    previewDpi = 0;
    // Four times -1 stands for no region dragged, and a scan then takes the whole area.
    Preview = Rect{-1, -1, -1, -1};
    rescan = false;
    g_ScanningPage = 0;
    ScanningOnePageOnly = true;
    // When this is false OpenScanDlg scans at once without showing the dialog.
    ScanningFirstPage = true;
    g_ScanningInterface = 1;
    g_AutomaticScanFaster = 0;
    DefaultDpi = 300;
    ShowTWAINWarning = 1;
    // The copy below brings over six characters and no terminator, so clearing the buffer first is
    // what ends the string.
    std::memset(g_SystemScannerName, 0, sizeof g_SystemScannerName);
    std::char_traits<char16_t>::copy(g_SystemScannerName, u"fake:0", 6);
  }
  // The dialog is ended before the component is given up, and the bundle name goes back to the
  // system component for suites that run later.
  void TearDown() override {
    scandlg::EndScanDialog();
    DeinitialiseImageAcquisitionLib();
    g_ImageCaptureBundleName = u"ImageCapture.bundle";
    PreviewMode = false;
    Preview = Rect{-1, -1, -1, -1};
  }
  // Entries past the new count keep their old values, so nResolutions alone says how much of the
  // array counts. The list must fit the table's array.
  void Resolutions(std::vector<int> list) {
    fake_->nResolutions = int(list.size());
    std::copy(list.begin(), list.end(), fake_->resolutions);
  }
  std::vector<std::u16string> Messages() const {
    std::vector<std::u16string> texts;
    for (const auto& alert : alerts_.Shown()) texts.push_back(alert.text);
    return texts;
  }
  // A log that does not exist reads as an empty string, so a search for a step in it fails without
  // a special case.
  std::string Log() const {
    std::ifstream log(pages_ / "ScanLog.txt");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  // The texts of the pop-up's menu.
  static std::vector<std::string> PopupItems() {
    std::vector<std::string> items;
    MenuRef menu = GetMenuHandle(scandlg::kScanDpiMenu);
    // Menu items are numbered from 1. Without a menu the loop does not run and the list comes back
    // empty.
    for (int i = 1; menu && i <= CountMenuItems(menu); ++i) {
      CFStringRef text = nullptr;
      CopyMenuItemTextAsCFString(menu, MenuItemIndex(i), &text);
      uint8_t bytes[16] = {};
      CFIndex used = 0;
      // At most 15 bytes are taken, ample for a resolution such as "600"; the text is built from
      // the count used rather than from a terminator.
      CFStringGetBytes(text, CFRangeMake(0, CFStringGetLength(text)), kCFStringEncodingUTF8, '?', false, bytes, 15,
                       &used);
      CFRelease(text);
      items.push_back(std::string(reinterpret_cast<char*>(bytes), size_t(used)));
    }
    return items;
  }
  fs::path pages_;
  HookGuard hooks_;
  testenv::AlertRecorder alerts_;
  // Keeps the component loaded for the whole test, so that fake_ stays valid even after the
  // program has ended its own use of it.
  std::unique_ptr<Capture> capture_;
  FakeCaptureAnswers* fake_ = nullptr;
};

TEST_F(ScanDialogTest, EachScannerAndInterfaceTakesItsRoad) {
  // Interface 1 is the program's own dialog and 0 the automatic scan. A lone 500 lies between 200
  // and 600, so the dialog opens with it, but the automatic road refuses it. With 100 to 600
  // offered that road scans at 400, or at 300 when faster is set. 150 and 1200 both lie outside
  // the range, and there the two roads end in the same message.
  struct Case {
    const char* what;
    int interface;
    std::vector<int> resolutions;
    int scanners, open, depths, faster;
    bool shown;        // the dialog stays open and visible
    int message;       // 0: none
    int scannedDpi;    // 0: no scan asked for
    int twainWarnings;
  } cases[] = {
      {"dialog", 1, {100, 200, 300, 400, 600}, 1, 1, 2, 0, true, 0, 0, 0},
      {"only 500 dpi in the dialog", 1, {500}, 1, 1, 2, 0, true, 0, 0, 0},
      {"only 150 and 1200 dpi", 1, {150, 1200}, 1, 1, 2, 0, false, scandlg::kMessageOwnDialogUnusable, 0, 0},
      {"automatic without 200-600", 0, {150, 1200}, 1, 1, 2, 0, false, scandlg::kMessageOwnDialogUnusable, 0, 0},
      {"automatic at only 500 dpi", 0, {500}, 1, 1, 2, 0, false, scandlg::kMessageNoAutomaticScan, 0, 0},
      {"automatic", 0, {100, 200, 300, 400, 600}, 1, 1, 2, 0, false, 0, 400, 0},
      {"automatic, faster", 0, {100, 200, 300, 400, 600}, 1, 1, 2, 1, false, 0, 300, 0},
      {"neither grey nor black and white", 1, {300}, 1, 1, 0, 0, false, scandlg::kMessageOwnDialogUnusable, 0, 0},
      {"the scanner cannot be opened", 1, {300}, 1, 0, 2, 0, false, scandlg::kMessageScannerNotDescribed, 0, 0},
      {"no scanner at all", 1, {300}, 0, 1, 2, 0, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.Clear();
    *fake_ = FakeCaptureAnswers{};
    // The fresh answers wipe both what the last case recorded and the -1 from SetUp, so the -1 has
    // to be set again.
    fake_->perform = -1;
    Resolutions(c.resolutions);
    fake_->nScanners = c.scanners;
    fake_->open = c.open;
    fake_->nDepths = c.depths;
    g_ScanningInterface = c.interface;
    g_AutomaticScanFaster = uint8_t(c.faster);
    g_twainWarnings = 0;
    OpenScanDlg();
    EXPECT_EQ(scanDlg != nullptr, c.shown);
    if (scanDlg) {
      EXPECT_TRUE(IsWindowVisible(GetDialogWindow(scanDlg)));
    }
    if (c.message)
      EXPECT_EQ(Messages(), std::vector<std::u16string>{Msgs_Format(c.message)});
    else
      EXPECT_TRUE(Messages().empty());
    // The fresh table starts this at 0, so a case that expects 0 shows that no scan was prepared.
    EXPECT_EQ(fake_->preparedDpi, c.scannedDpi);
    if (c.scannedDpi) {  // the whole area: 8.5 x 11 inches
      EXPECT_EQ(std::vector<int>(fake_->region, fake_->region + 4), (std::vector<int>{0, 8500, 0, 11000}));
    }
    EXPECT_EQ(g_twainWarnings, c.twainWarnings);
    // Cases that show the dialog leave it open, and the next one must start without it.
    scandlg::EndScanDialog();
  }
}

TEST_F(ScanDialogTest, TheResolutionButtonsAndThePopupGiveTheScannedResolution) {
  // The pop-up lists the offered resolutions from 200 to 600, which is why 100 is missing from it.
  // Its value counts from 1: with 200, 300, 400 and 600 listed, a default of 300 is item 2. A
  // default with no radio button of its own, such as 350, turns "other" on.
  struct Case {
    int defaultDpi;
    std::vector<int> resolutions;
    DialogItemIndex presetRadio;
    std::vector<std::string> popup;
    int presetPopup;
    DialogItemIndex press;  // the radio pressed before Scan (0: none)
    int popupChoice;        // the pop-up item chosen (0: as preset)
    int scanned;
  } cases[] = {
      {300, {100, 200, 300, 400, 600}, scandlg::kDpi300, {"200", "300", "400", "600"}, 2, 0, 0, 300},
      {300, {100, 200, 300, 400, 600}, scandlg::kDpi300, {"200", "300", "400", "600"}, 2, scandlg::kDpi200, 0, 200},
      // 350 with 300 and 400 offered: "other" on, the pop-up at its first item; 400 chosen there.
      {350, {300, 400}, scandlg::kDpiOther, {"300", "400"}, 1, 0, 2, 400},
      {350, {300, 350, 400}, scandlg::kDpiOther, {"300", "350", "400"}, 2, 0, 0, 350},
      // 400 wanted, only 300 and 500 offered: the largest not above it.
      {300, {300, 500}, scandlg::kDpi300, {"300", "500"}, 1, scandlg::kDpi400, 0, 300},
      {200, {100, 150}, scandlg::kDpi200, {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultDpi);
    SCOPED_TRACE(c.press);
    *fake_ = FakeCaptureAnswers{};
    fake_->perform = -1;
    Resolutions(c.resolutions);
    DefaultDpi = c.defaultDpi;
    OpenScanDlg();
    // A refused case has no dialog to press, so the remaining checks are skipped.
    if (c.popup.empty()) {  // nothing from 200 to 600: refused
      EXPECT_EQ(scanDlg, nullptr);
      continue;
    }
    ASSERT_NE(scanDlg, nullptr);
    // The loop relies on the radio items having consecutive numbers from kDpi200 to kDpiOther.
    for (DialogItemIndex radio = scandlg::kDpi200; radio <= scandlg::kDpiOther; ++radio)
      EXPECT_EQ(IsDlgButtonChecked(scanDlg, radio), radio == c.presetRadio) << radio;
    ControlRef popup = GetDlgItem(scanDlg, scandlg::kDpiPopup);
    // The pop-up can be used only while "other" is the chosen radio.
    EXPECT_EQ(IsControlActive(popup), c.presetRadio == scandlg::kDpiOther);
    EXPECT_EQ(PopupItems(), c.popup);
    EXPECT_EQ(GetControl32BitValue(popup), c.presetPopup);
    if (c.press) {
      EXPECT_TRUE(host::PressDialogItem(scanDlg, c.press));
      EXPECT_TRUE(IsDlgButtonChecked(scanDlg, c.press));
    }
    if (c.popupChoice) SetControl32BitValue(popup, c.popupChoice);
    EXPECT_TRUE(host::PressDialogItem(scanDlg, scandlg::kScanButton));
    EXPECT_EQ(scanDlg, nullptr);
    EXPECT_EQ(fake_->preparedDpi, c.scanned);
    // The resolution really used becomes the new default, not the one asked for: with 400 pressed
    // but 300 and 500 offered, 300 is scanned and 300 is kept.
    EXPECT_EQ(DefaultDpi, c.scanned);
  }
}

TEST_F(ScanDialogTest, TheRegionDraggedOverThePreviewIsScannedInThousandthsOfAnInch) {
  // A Rect is written top, left, bottom, right, while the region is left, right, top, bottom. At
  // 50 dpi a pixel is 20 thousandths, so left 50 gives 1000 and bottom 300 gives 6000. At 75 dpi
  // left 20 is 20 * 1000 / 75 = 266.67, cut to 266. A previewDpi of 0 gives no scale to convert
  // with, so the whole area is taken although a region is set.
  struct Case {
    const char* what;
    Rect preview;
    int previewDpi;
    int feeder;
    bool whole;               // no height: the component's whole-area preparation
    std::vector<int> region;  // left, right, top, bottom
  } cases[] = {
      {"a region at 50 dpi", Rect{100, 50, 300, 250}, 50, 0, false, {1000, 5000, 2000, 6000}},
      {"a region at 75 dpi", Rect{10, 20, 40, 80}, 75, 0, false, {266, 1066, 133, 533}},
      {"no region: the whole area", Rect{-1, -1, -1, -1}, 50, 0, false, {0, 8500, 0, 11000}},
      {"no preview resolution: the whole area", Rect{100, 50, 300, 250}, 0, 0, false, {0, 8500, 0, 11000}},
      {"a document feeder", Rect{100, 50, 300, 250}, 50, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.Clear();
    *fake_ = FakeCaptureAnswers{};
    fake_->perform = -1;
    fake_->feeder = c.feeder;
    OpenScanDlg();
    ASSERT_NE(scanDlg, nullptr);
    // The preview button is off with a document feeder, and the region is then ignored as well.
    EXPECT_EQ(IsControlActive(GetDlgItem(scanDlg, scandlg::kPreviewButton)), c.feeder == 0);
    Preview = c.preview;
    previewDpi = c.previewDpi;
    // Set to true beforehand so that the check after the scan shows that ScanDlgScan itself leaves
    // preview mode.
    PreviewMode = true;
    EXPECT_EQ(scandlg::ScanDlgScan(), 1);
    EXPECT_FALSE(PreviewMode);
    // previewDpi serves to convert the region; the scan itself still runs at DefaultDpi.
    EXPECT_EQ(fake_->preparedDpi, 300);
    EXPECT_EQ(fake_->preparedWhole, c.whole ? 1 : 0);
    if (!c.whole) {
      EXPECT_EQ(std::vector<int>(fake_->region, fake_->region + 4), c.region);
    }
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(ScanDialogTest, PreviewScansTheWholeAreaAtThePreviewResolutionAndCancelScansNothing) {
  Resolutions({75, 100, 200, 300, 400});
  OpenScanDlg();
  ASSERT_NE(scanDlg, nullptr);
  // No image comes back: the dialog stays for another try, in preview mode.
  EXPECT_TRUE(host::PressDialogItem(scanDlg, scandlg::kPreviewButton));
  EXPECT_NE(scanDlg, nullptr);
  EXPECT_TRUE(PreviewMode);
  // 75 is the lowest resolution in the list above; DefaultDpi, 300 here, plays no part in a
  // preview.
  EXPECT_EQ(fake_->preparedDpi, 75);
  EXPECT_EQ(fake_->preparedBits, 8);
  EXPECT_EQ(std::vector<int>(fake_->region, fake_->region + 4), (std::vector<int>{0, 8500, 0, 11000}));
  // Cleared because the 75 left by the preview would otherwise look like a scan made by Cancel.
  fake_->preparedDpi = 0;
  EXPECT_TRUE(host::PressDialogItem(scanDlg, scandlg::kCancelButton));
  EXPECT_EQ(scanDlg, nullptr);
  EXPECT_EQ(fake_->preparedDpi, 0);
  // The window's close box cancels as well.
  OpenScanDlg();
  ASSERT_NE(scanDlg, nullptr);
  SendDialogWindowEvent(scanDlg, kEventWindowClose);
  EXPECT_EQ(scanDlg, nullptr);
  EXPECT_EQ(fake_->preparedDpi, 0);
}

TEST_F(ScanDialogTest, ALaterPageOfARunIsScannedAtOnceWithTheLastSettings) {
  DefaultDpi = 400;
  // g_ScanningInterface is still 1, so it is this flag alone that keeps the dialog from opening.
  ScanningFirstPage = false;
  OpenScanDlg();
  EXPECT_EQ(scanDlg, nullptr);
  EXPECT_EQ(fake_->preparedDpi, 400);
  EXPECT_EQ(fake_->preparedBits, 8);
}

TEST_F(ScanDialogTest, TheDialogsStepsAreLoggedInOrder) {
  OpenScanDlg();
  ASSERT_NE(scanDlg, nullptr);
  EXPECT_TRUE(host::PressDialogItem(scanDlg, scandlg::kScanButton));
  const std::string log = Log();
  // The line of scanner details repeats the component's answers in inches, 8500 thousandths
  // becoming 8.500000, and currRes is the DefaultDpi of 300 from SetUp. A change to the wording or
  // number format of these log lines has to be made here too.
  const char* steps[] = {
      "  ScanDlgInit() -> Get system scanner info\n",
      "    GetSystemScannerInfo() -> Entered\n",
      "  ScanDlgInit() -> System Scanner info -  canGrey:1, canBW:1, nReses:5, previewdpi:100, pageWidth:8.500000, "
      "pageHeight:11.000000, Units:0, autoDocumentFeeder:0, currRes:300, currPixType:1\n",
      "  ScanDlgInit() -> UI status - UIcontrollable:1, g_ScanningInterface:1\n",
      "  ScanDlgInit() -> Use own interface\n",
      "  ScanDlgInit() -> Set up dpi\n",
      "  ScanDlgInit() -> Check whether can really use own interface\n",
      "  ScanDlgInit() -> Finished initialisation\n",
      "  ScanDlgProc() -> Scan pressed in own dialog\n",
      "  ScanDlgProc() -> Exiting\n",
  };
  size_t at = 0;
  for (const char* step : steps) {
    // Each search starts just past the last match, so the steps must come in this order, though
    // other lines may stand between them. A missing step leaves the position alone, and the later
    // ones are still looked for.
    const size_t found = log.find(step, at);
    EXPECT_NE(found, std::string::npos) << step;
    if (found != std::string::npos) at = found + 1;
  }
}

TEST_F(ScanDialogTest, ThePreferencesScannerPopupOrSourceButtonFollowsTheTWAINChoice) {
  fake_->nScanners = 2;
  std::strcpy(fake_->names[0], "one:0");
  std::strcpy(fake_->names[1], "two:1");
  // The saved name matches the second scanner, so the pop-up is expected to stand at item 2.
  std::memset(g_SystemScannerName, 0, sizeof g_SystemScannerName);
  std::char_traits<char16_t>::copy(g_SystemScannerName, u"two:1", 5);
  // The preferences dialog with the scanning pane's items after its own.
  DialogRef dialog = GetNewDialog(129, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(dialog, nullptr);
  // Counted before the scanning items are appended: item n of that pane then has the number first
  // + n in the joined dialog, which is how 7, 10 and 11 are reached below.
  const int first = CountDITL(dialog);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("DITL"), 130, bytes));
  Handle items = NewHandle(Size(bytes.size()));
  std::memcpy(*items, bytes.data(), bytes.size());
  // overlayDITL lays the new items over the dialog at their own coordinates instead of moving them
  // to the right or below.
  AppendDITL(dialog, items, overlayDITL);
  DisposeHandle(items);
  ControlRef twain = GetDlgItem(dialog, first + 7), button = GetDlgItem(dialog, first + 10);
  ControlRef popup = GetDlgItem(dialog, first + 11);
  ASSERT_NE(popup, nullptr);
  for (bool twainOn : {false, true}) {
    SCOPED_TRACE(twainOn);
    // SetupScannerControls goes by the check box's present value, so that is set first. The source
    // button belongs to TWAIN and the pop-up to system scanning, so exactly one of them is
    // visible.
    SetControl32BitValue(twain, twainOn ? 1 : 0);
    scan::SetupScannerControls(dialog, first);
    EXPECT_EQ(IsControlVisible(button), twainOn);
    EXPECT_EQ(IsControlVisible(popup), !twainOn);
    EXPECT_EQ(GetControl32BitMaximum(popup), 2);
    EXPECT_EQ(GetControl32BitValue(popup), 2);
    EXPECT_TRUE(IsControlEnabled(popup));
  }
  // With no scanners the pop-up still holds one item but is disabled, so there is nothing to
  // choose.
  fake_->nScanners = 0;
  scan::SetupScannerControls(dialog, first);
  EXPECT_EQ(GetControl32BitMaximum(popup), 1);
  EXPECT_FALSE(IsControlEnabled(popup));
  DisposeDialog(dialog);
}

}  // namespace

namespace {

// A file scanner describes an area beyond 32.767 inches: the whole area stops there rather than
// wrapping round to a negative region that nothing can scan.
TEST_F(ScanDialogTest, AnAreaBeyondTheRectanglesRangeIsCutNotWrapped) {
  // A Rect holds signed 16-bit coordinates, so 32767 is the largest. Without the cut 40000 would
  // wrap to -25536 and 50000 to -15536.
  fake_->width = 40000;
  fake_->height = 50000;
  // The automatic road scans straight from OpenScanDlg, so the region can be read with no button
  // pressed.
  g_ScanningInterface = 0;
  OpenScanDlg();
  EXPECT_EQ(fake_->preparedDpi, 400);
  EXPECT_EQ(std::vector<int>(fake_->region, fake_->region + 4), (std::vector<int>{0, 32767, 0, 32767}));
}

}  // namespace
