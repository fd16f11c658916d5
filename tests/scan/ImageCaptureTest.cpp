// The system scanning component ("ImageCapture.bundle") on SANE's test backend: the devices, the
// resolutions and the area it reports, a region scanned at 1 and 8 bits into a TIFF file, the
// document feeder, an unknown page height, and SANE's failures.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/CaptureBundle.h"

namespace {

using namespace scantest;

// A TIFF page read back: 1-bit pages as 0 white / 1 black, 8-bit as grey levels.
struct Page {
  int width = 0, height = 0, bits = 0;
  float dpi = 0;
  std::vector<std::vector<int>> rows;
};

Page ReadTiff(const std::string& path) {
  Page page;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return page;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.dpi);
  page.width = int(w), page.height = int(h), page.bits = bits;
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < h; ++y) {
    TIFFReadScanline(tif, line.data(), y, 0);
    std::vector<int> row(w);
    for (uint32_t x = 0; x < w; ++x) {
      if (bits == 1) {
        int bit = (line[x / 8] >> (7 - x % 8)) & 1;
        row[x] = photometric == PHOTOMETRIC_MINISWHITE ? bit : 1 - bit;
      } else {
        row[x] = photometric == PHOTOMETRIC_MINISBLACK ? line[x] : 255 - line[x];
      }
    }
    page.rows.push_back(row);
  }
  TIFFClose(tif);
  return page;
}

bool Dark(const Page& page, int x, int y) { return page.bits == 1 ? page.rows[y][x] == 1 : page.rows[y][x] < 128; }

// The mean distance between the changes from light to dark or back along row y.
double MeanEdgeSpacing(const Page& page, int y) {
  std::vector<int> edges;
  for (int x = 1; x < page.width; ++x)
    if (Dark(page, x, y) != Dark(page, x - 1, y)) edges.push_back(x);
  if (edges.size() < 2) return 0;
  return double(edges.back() - edges.front()) / double(edges.size() - 1);
}

class ImageCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestScanners();
    pages_ = FreshMusicPages("capture");
    capture_ = std::make_unique<Capture>(BinFolder() / "ImageCapture.bundle");
    ASSERT_TRUE(capture_->bound());
  }
  // A test that stopped half-way still ends its use of the component.
  void TearDown() override {
    if (capture_->bound()) capture_->Finalise();
    capture_.reset();
  }
  // Opens a test scanner with the option lines given.
  void Open(const std::string& device, const std::string& options) {
    WriteScannerOptions(pages_, options);
    ASSERT_NE(capture_->Initialise(), 0);
    ASSERT_NE(capture_->OpenScanner(device.c_str()), 0);
  }
  fs::path pages_;
  std::unique_ptr<Capture> capture_;
};

TEST_F(ImageCaptureTest, ListsTheTestScannersAndDescribesThem) {
  ASSERT_NE(capture_->Initialise(), 0);
  char names[32][256];
  const int n = capture_->GetScannerList1(names, 32);
  std::vector<std::string> found(names, names + n);
  EXPECT_NE(std::find(found.begin(), found.end(), "test:0"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "test:1"), found.end());
  ASSERT_NE(capture_->OpenScanner("test:0"), 0);
  int res[600];
  const int count = capture_->GetResolutionsSupported1(res, 600);
  ASSERT_EQ(count, 23);  // 50, 75, ..., 600 from the range 1..1200
  for (int i = 0; i < count; ++i) EXPECT_EQ(res[i], 50 + 25 * i);
  int depths[32];
  const int d = capture_->GetColourDepthsSupported1(depths, 32);
  EXPECT_EQ(std::vector<int>(depths, depths + d), (std::vector<int>{8, 1}));
  EXPECT_EQ(capture_->GetPageWidth(), 7874u);  // 200 mm
  EXPECT_EQ(capture_->GetPageHeight(), 7874u);
  EXPECT_EQ(capture_->HasAutoDocumentFeeder(), 0);
  capture_->Finalise();
  EXPECT_EQ(capture_->OpenScanner("test:0"), 0);  // the use has ended
}

TEST_F(ImageCaptureTest, ARegionOfTheGridAt200DpiInBothDepths) {
  // 50 x 40 mm from (10 mm, 20 mm): 393.7 x 315 pixels; the grid's squares are 10 mm.
  const int left = 394, right = 394 + 1969, top = 787, bottom = 787 + 1575;
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    Open("test:0", "test:0 test-picture Grid\n");
    ASSERT_NE(capture_->PrepareForScanOfRegion(200, bits, left, right, top, bottom, 0), 0);
    ASSERT_EQ(capture_->PerformScan(), 0);
    const std::string path = capture_->ImagePath();
    Page page = ReadTiff(path);
    EXPECT_EQ(page.bits, bits);
    EXPECT_NEAR(page.width, 393, 1);
    EXPECT_NEAR(page.height, 314, 1);
    EXPECT_FLOAT_EQ(page.dpi, 200);
    EXPECT_NEAR(MeanEdgeSpacing(page, page.height / 2), 78.74, 1.0);
    EXPECT_STREQ(capture_->GetScanErrorText(), "");
    capture_->Finalise();
    EXPECT_TRUE(fs::exists(path));
    fs::remove(path);
  }
}

TEST_F(ImageCaptureTest, TheFeederGivesTenPagesThenIsEmpty) {
  Open("test:0", "test:0 source Automatic Document Feeder\ntest:0 test-picture Grid\n");
  EXPECT_NE(capture_->HasAutoDocumentFeeder(), 0);
  capture_->Finalise();
  for (int page = 1; page <= 10; ++page) {
    ASSERT_NE(capture_->Initialise(), 0);
    ASSERT_NE(capture_->OpenScanner("test:0"), 0);
    ASSERT_NE(capture_->PrepareForScan(100, 1, 0), 0);
    ASSERT_EQ(capture_->PerformScan(), 1) << page;
    capture_->Finalise();
  }
  ASSERT_NE(capture_->Initialise(), 0);
  ASSERT_NE(capture_->OpenScanner("test:0"), 0);
  ASSERT_NE(capture_->PrepareForScan(100, 1, 0), 0);
  EXPECT_EQ(capture_->PerformScan(), -1);
  EXPECT_STREQ(capture_->GetScanErrorText(), "");  // an empty feeder is no failure
  capture_->Finalise();
}

// The pnm backend as a hand scanner: the height is unknown until the data ends. (The test
// backend's hand scanner stops its reader thread racily at the end of the data, and can hang.)
TEST_F(ImageCaptureTest, AnUnknownHeightIsReadToTheEnd) {
  const fs::path pgm = testenv::MakeTempFolder("pgm") / "page.pgm";
  {
    std::ofstream out(pgm, std::ios::binary);
    out << "P5\n40 30\n255\n";
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) out.put(char(y < 15 ? 255 : 0));
  }
  Open("pnm:0", "pnm:0 filename " + pgm.string() + "\npnm:0 hand-scanner yes\n");
  ASSERT_NE(capture_->PrepareForScan(300, 8, 0), 0);
  ASSERT_EQ(capture_->PerformScan(), 0);
  Page page = ReadTiff(capture_->ImagePath());
  EXPECT_EQ(page.width, 40);
  EXPECT_EQ(page.height, 30);
  EXPECT_EQ(page.rows[0][0], 255);
  EXPECT_EQ(page.rows[29][39], 0);
  EXPECT_FLOAT_EQ(page.dpi, 300);
  capture_->Finalise();
}

// Disabled: after a failure the test backend cancels its reader thread, which now and then
// deadlocks inside that thread's exit (a malloc arena lock left held; seen with gdb in
// sanei_thread_waitpid). The program's side of a failed scan is checked with the test component
// (SystemScanningTest.AFailedScanSaysWhyAnEmptyFeederSaysNothing). Run by hand with
// --gtest_also_run_disabled_tests.
TEST_F(ImageCaptureTest, DISABLED_FailuresGiveSanesReasonAndNoImage) {
  const char* statuses[] = {"SANE_STATUS_JAMMED", "SANE_STATUS_COVER_OPEN", "SANE_STATUS_IO_ERROR"};
  const char* reasons[] = {"Document feeder jammed", "Scanner cover is open", "Error during device I/O"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(statuses[i]);
    Open("test:0", std::string("test:0 read-return-value ") + statuses[i] + "\n");
    ASSERT_NE(capture_->PrepareForScanOfRegion(100, 8, 0, 400, 0, 400, 0), 0);
    EXPECT_EQ(capture_->PerformScan(), -2);
    EXPECT_STREQ(capture_->GetScanErrorText(), reasons[i]);
    EXPECT_STREQ(capture_->GetImageName(), "");
    capture_->Finalise();
  }
}

TEST_F(ImageCaptureTest, AnOptionTheDeviceLacksIsLoggedAndSkipped) {
  Open("test:0", "test:0 no-such-option 3\ntest:1 test-picture Grid\n");
  std::ifstream log(pages_ / "ScanLog.txt");
  std::string line;
  std::getline(log, line);
  EXPECT_EQ(line, "    OpenScanner() -> Option no-such-option = 3 skipped: Invalid argument");
  EXPECT_FALSE(std::getline(log, line));  // the other device's line is not applied here
  ASSERT_NE(capture_->PrepareForScan(100, 8, 0), 0);
  EXPECT_EQ(capture_->PerformScan(), 0);
  capture_->Finalise();
}

}  // namespace
