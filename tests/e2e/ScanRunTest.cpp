// Scanning in the whole program on SANE's virtual scanner (tests/data/sane): the steps of
// examples/scan.script, with the preview, the region dragged over it and the page stored from it.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NoteAgreement.h"
#include "ProgramRun.h"
#include "ScanPages.h"
#include "support/GridSpacing.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using programrun::ExampleSteps;
using programrun::KeptPicture;
using programrun::ReadAll;

struct Edges {
  int left = -1, top = -1, right = -1, bottom = -1;
};

// The preview rectangle in a picture of the page-image window: its right and bottom edges are
// the longest column and row of `shade` (the colours' exact RGB), reaching left and up to its
// other two edges.
Edges PreviewRectangle(const QImage& picture, QRgb shade) {
  Edges e;
  int longestRow = 0, longestColumn = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0, run = 0; x < picture.width(); ++x) {
      run = (picture.pixel(x, y) & 0xFFFFFF) == (shade & 0xFFFFFF) ? run + 1 : 0;
      if (run > longestRow) longestRow = run, e.bottom = y, e.left = x - run + 1;
    }
  }
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0, run = 0; y < picture.height(); ++y) {
      run = (picture.pixel(x, y) & 0xFFFFFF) == (shade & 0xFFFFFF) ? run + 1 : 0;
      if (run > longestColumn) longestColumn = run, e.right = x, e.top = y - run + 1;
    }
  }
  return e;
}

// Pixels of the row (or column) from `from` to `to` whose grey level is below 128.
int DarkAlong(const QImage& picture, bool row, int at, int from, int to) {
  int n = 0;
  for (int k = from; k <= to; ++k) n += qGray(row ? picture.pixel(k, at) : picture.pixel(at, k)) < 128;
  return n;
}

TEST(ScanRun, APreviewARegionAndAScanMakeANamedStoredPage) {
  ProgramRun run(testenv::MakeTempFolder("scan-run"));
  run.AddEnvironment("SANE_CONFIG_DIR=" + std::string(KANTELO_TEST_DATA_DIR) + "/sane");
  fs::create_directories(run.MusicPages());
  std::ofstream(run.MusicPages() / "Scanner options.txt") << "test:0 test-picture Grid\n";
  // The test scanner chosen (SANE lists the pnm scanner first); no reading after the scan.
  fs::create_directories(run.home() / "config" / "Orvenda");
  std::ofstream(run.home() / "config" / "Orvenda" / "Kantelo.prefs")
      << "Kantelo preferences 1\ns\tSelected scanner.\ttest:0\ns\tAuto Read Always.\tFalse\n";
  const fs::path out = run.home() / "out";
  fs::create_directories(out);
  ASSERT_EQ(run.RunScript(ExampleSteps("scan.script", out), {}, 300), 0)
      << run.Stderr() << ReadAll(run.MusicPages() / "ScanLog.txt");

  // The pictures: the dialog, the preview, the preview with the region dragged, the page.
  const QImage dialog = KeptPicture(out / "scan-dialog.png");
  const QImage preview = KeptPicture(out / "scan-preview.png");
  const QImage region = KeptPicture(out / "scan-region.png");
  const QImage page = KeptPicture(out / "scan-page.png");
  for (const QImage* picture : {&dialog, &preview, &region, &page}) EXPECT_FALSE(picture->isNull());
  EXPECT_NE(preview, region);  // the dragged rectangle is drawn
  EXPECT_NE(region, page);
  // The proposed rectangle over the preview, and the one dragged: right and bottom edges in
  // colour 3 (153 grey), left and top edges in colour 0 (white), which covers the grid lines
  // crossing them (they show just inside).
  for (const QImage* picture : {&preview, &region}) {
    const Edges e = PreviewRectangle(*picture, qRgb(153, 153, 153));
    SCOPED_TRACE(testing::Message() << (picture == &preview ? "preview" : "region") << ": " << e.left << " "
                                    << e.top << " " << e.right << " " << e.bottom);
    ASSERT_GT(e.right - e.left, 40);
    ASSERT_GT(e.bottom - e.top, 40);
    EXPECT_EQ(DarkAlong(*picture, true, e.top, e.left + 1, e.right - 1), 0);
    EXPECT_EQ(DarkAlong(*picture, false, e.left, e.top + 1, e.bottom - 1), 0);
    EXPECT_GT(DarkAlong(*picture, true, e.top + 3, e.left + 3, e.right - 3), 1);
    EXPECT_GT(DarkAlong(*picture, false, e.left + 3, e.top + 3, e.bottom - 3), 1);
    for (int x = e.left + 1; x < e.right; x += 7) EXPECT_EQ(picture->pixel(x, e.top) & 0xFFFFFF, 0xFFFFFFu) << x;
    for (int y = e.top + 1; y < e.bottom; y += 7) EXPECT_EQ(picture->pixel(e.left, y) & 0xFFFFFF, 0xFFFFFFu) << y;
  }

  // The scan log: the preview at 50 dpi, then the region at 200 dpi, about 98 x 79 preview pixels
  // (within the backend's 1-mm step).
  const std::string log = ReadAll(run.MusicPages() / "ScanLog.txt");
  EXPECT_NE(log.find("ScanDlgProc() -> Preview pressed in own dialog"), std::string::npos) << log;
  EXPECT_NE(log.find("SetupSprite() -> openScan.scannedDpi = 50"), std::string::npos);
  const std::regex made("SetupSprite\\(\\) -> width = (\\d+), depth = (\\d+), bits = 8");
  std::vector<std::pair<int, int>> sizes;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), made); it != std::sregex_iterator(); ++it)
    sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
  ASSERT_EQ(sizes.size(), 2u) << log;
  EXPECT_NEAR(sizes[1].first, 98 * 4, 8);
  EXPECT_NEAR(sizes[1].second, 79 * 4, 8);

  // The index: one page, "Grid", at 200 dpi.
  const std::string index = ReadAll(run.MusicPages() / "!Index");
  ASSERT_GE(index.size(), 13u + 4 + 512 + 4);
  std::string name;
  for (size_t k = 13 + 4; k < 13 + 4 + 512; ++k)
    if (index[k] != 0) name += index[k];
  EXPECT_EQ(name, "Grid");
  uint32_t resolution = 0;
  for (int i = 3; i >= 0; --i) resolution = (resolution << 8) | uint8_t(index[13 + 4 + 512 + size_t(i)]);
  EXPECT_EQ(resolution, 200u);

  // The stored page image: 1 bit, the 10-mm grid 78.7 pixels apart.
  fs::path stored;
  for (const auto& entry : fs::recursive_directory_iterator(run.MusicPages()))
    if (entry.path().filename().string().rfind("Scan", 0) == 0 && entry.path().parent_path() != run.MusicPages())
      stored = entry.path();
  ASSERT_FALSE(stored.empty());
  scanpages::StoredPage image;
  ASSERT_TRUE(scanpages::LoadStoredPage(stored, &image));
  EXPECT_NEAR(std::max(image.width, image.height), 98 * 4, 16);
  EXPECT_NEAR(scantest::GridSpacing(image.rows.data(), image.rowBytes, image.width, image.height / 2), 78.74, 1.5);

  // A second run in the same home previews again: its lines are added after the first run's.
  const std::string again = "wait started timeout 60\nmenu-command 23711\nwait-dialog 137 timeout 60\n"
                            "click-item 3\nwait scanned-window timeout 120\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(again, {}, 300), 0) << run.Stderr();
  const std::string both = ReadAll(run.MusicPages() / "ScanLog.txt");
  EXPECT_EQ(both.substr(0, log.size()), log);
  const std::string added = both.substr(std::min(both.size(), log.size()));
  EXPECT_NE(added.find("ScanDlgProc() -> Preview pressed in own dialog"), std::string::npos) << added;
  EXPECT_NE(added.find("SetupSprite() -> openScan.scannedDpi = 50"), std::string::npos) << added;
}

// The same page read twice: opened as a file, and scanned through SANE's pnm scanner from a PGM
// copy with the automatic interface (chosen in Preferences) and reading after each scan. The
// scanned page's notes agree with the piece's events as well as the opened page's do, within 0.03.
TEST(ScanRun, AnAutomaticScanIsReadAsTheSamePageOpenedAsAFile) {
  const fs::path page = noteagreement::kPages / "05-piano-minuet" / "05-piano-minuet-p1-300-scan.tif";
  const std::string answers = kAnswerBWWarning + kAnswerTooManyStavesWarning + "answer-dialog 164 1\n";

  ProgramRun opened(testenv::MakeTempFolder("scan-opened"));
  const fs::path openedOut = opened.home() / "out";
  fs::create_directories(openedOut);
  ASSERT_EQ(opened.RunScript(answers + "wait started timeout 60\nwait open-queue-empty timeout 600\n"
                             "wait pages-read timeout 1200\nwait score-menu-bar timeout 60\nanswer-file \"" +
                                 (openedOut / "opened.opt").string() + "\"\nmenu-command 23806\nkey cmd+Q\n",
                             {page.string()}, 1200),
            0)
      << opened.Stderr();

  ProgramRun scanned(testenv::MakeTempFolder("scan-auto"));
  scanned.AddEnvironment("SANE_CONFIG_DIR=" + std::string(KANTELO_TEST_DATA_DIR) + "/sane");
  fs::create_directories(scanned.MusicPages());
  const fs::path pgm = scanned.home() / "minuet.pgm";
  ASSERT_TRUE(scanpages::WritePgmFromTiff(page, pgm));
  std::ofstream(scanned.MusicPages() / "Scanner options.txt") << "pnm:0 filename " << pgm.string() << "\n";
  fs::create_directories(scanned.home() / "config" / "Orvenda");
  std::ofstream(scanned.home() / "config" / "Orvenda" / "Kantelo.prefs")
      << "Kantelo preferences 1\ns\tSelected scanner.\tpnm:0\n";
  const fs::path scannedOut = scanned.home() / "out";
  fs::create_directories(scannedOut);
  // Preferences, scanning pane: the automatic interface (the pane's item 5), OK; Scan One Page….
  const std::string steps = answers + "answer-dialog 181 2\nanswer-dialog 181 1\nwait started timeout 60\n"
                            "menu-command 'pref'\nwait-dialog 129 timeout 60\nclick-item 8\nclick-item 1\n"
                            "menu-command 23711\nwait pages-read timeout 1200\nwait score-menu-bar timeout 60\n"
                            "answer-file \"" + (scannedOut / "scanned.opt").string() +
                            "\"\nmenu-command 23806\nkey cmd+Q\n";
  ASSERT_EQ(scanned.RunScript(steps, {}, 1200), 0) << scanned.Stderr() << ReadAll(scanned.MusicPages() / "ScanLog.txt");

  // No dialog: the automatic scan at 300 dpi, stored and read.
  const std::string log = ReadAll(scanned.MusicPages() / "ScanLog.txt");
  EXPECT_NE(log.find("ScanDlgInit() -> Perform automatic scan"), std::string::npos) << log;
  EXPECT_NE(log.find("SetupSprite() -> openScan.scannedDpi = 300"), std::string::npos) << log;
  EXPECT_EQ(log.find("Scan pressed in own dialog"), std::string::npos);
  ASSERT_TRUE(fs::exists(openedOut / "opened.opt"));
  ASSERT_TRUE(fs::exists(scannedOut / "scanned.opt"));
  const noteagreement::Agreement a = noteagreement::CompareWithEvents(openedOut / "opened.opt", "05-piano-minuet", 0);
  const noteagreement::Agreement b = noteagreement::CompareWithEvents(scannedOut / "scanned.opt", "05-piano-minuet", 0);
  std::printf("opened: precision %.3f recall %.3f; scanned: precision %.3f recall %.3f\n", a.precision(), a.recall(),
              b.precision(), b.recall());
  EXPECT_GT(a.read, 0);
  EXPECT_NEAR(b.precision(), a.precision(), 0.03);
  EXPECT_NEAR(b.recall(), a.recall(), 0.03);
}

}  // namespace
