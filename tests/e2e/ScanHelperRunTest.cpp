// examples/scan-helper.script end to end: the program scans through its helper Lumvane (the
// default scanning interface), both as real processes over the per-user sockets, on SANE's pnm
// scanner reading a grey (PGM) copy of a scanned page. Lumvane's dialogs are answered by the
// scripts of examples/scan-helper. The page that arrives is stored, read and saved; it is compared
// with the same grey page opened as a TIFF file.
#include <gtest/gtest.h>

#include <QImage>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NoteAgreement.h"
#include "ProgramRun.h"
#include "ScanPages.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;
using programrun::ExampleSteps;
using programrun::KeptPicture;
using programrun::ReadAll;

bool Dark(QRgb p) { return qGray(p) < 128; }

// Dark pixels in the rectangle [left, right) x [top, bottom).
int DarkIn(const QImage& image, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x) n += Dark(image.pixel(x, y));
  return n;
}

// Rows of the picture with a run of ink (black, or the blue of the staves found) at least `length`
// pixels long: the stave lines shown.
int RowsWithInkRuns(const QImage& image, int length) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < image.width(); ++x) {
      run = qGray(image.pixel(x, y)) < 170 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    rows += longest >= length;
  }
  return rows;
}

// The processes running the program `program` in the home `home` (read from /proc).
std::vector<pid_t> ProcessesOf(const fs::path& program, const fs::path& home) {
  std::vector<pid_t> found;
  std::error_code ec;
  const std::string wanted = "HOME=" + home.string();
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code readError;
    if (fs::read_symlink(entry.path() / "exe", readError) != fs::canonical(program, readError)) continue;
    const std::string environment = ReadAll(entry.path() / "environ");
    if (environment.find(wanted + '\0') != std::string::npos) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

const fs::path kPage = noteagreement::kPages / "05-piano-minuet" / "05-piano-minuet-p1-300-scan.tif";
const std::string kAnswers = kAnswerBWWarning + kAnswerTooManyStavesWarning + "answer-dialog 164 1\n";

TEST(ScanHelperRun, APageScannedThroughLumvaneIsStoredReadAndSavedAsTheSamePageOpenedAsAFile) {
  // The scanned page as 8-bit grey: the scanner hands over grey, so the page opened as a file is
  // the same grey image (a 1-bit file would take the black-and-white road of page preparation).
  scanpages::GreyPage grey;
  ASSERT_TRUE(scanpages::ReadGreyPage(kPage, &grey));
  ASSERT_EQ(grey.dpi, 300.0f);

  // The grey page opened as a file, read and saved.
  ProgramRun opened(testenv::MakeTempFolder("helper-opened"));
  const fs::path openedScore = opened.home() / "opened.opt", greyTiff = opened.home() / "minuet.tif";
  ASSERT_TRUE(scanpages::WriteGreyTiff(grey, greyTiff));
  ASSERT_EQ(opened.RunScript(kAnswers + "wait started timeout 60\nwait open-queue-empty timeout 600\n"
                             "wait pages-read timeout 1200\nwait score-menu-bar timeout 60\nanswer-file \"" +
                                 openedScore.string() + "\"\nmenu-command 23806\nkey cmd+Q\n",
                             {greyTiff.string()}, 1200),
            0)
      << opened.Stderr();

  // The example: Lumvane chooses pnm:0, scans the PGM copy in grey at 300 dpi and hands it over.
  ProgramRun scanned(testenv::MakeTempFolder("helper-scanned"));
  const fs::path out = scanned.home() / "out", lumvaneScripts = scanned.home() / "scan-helper";
  fs::create_directories(out);
  fs::create_directories(lumvaneScripts);
  for (const char* command : {"SELE.script", "ACQU.script"})
    std::ofstream(lumvaneScripts / command) << ExampleSteps(fs::path("scan-helper") / command, out);
  scanned.AddEnvironment("SANE_CONFIG_DIR=" + std::string(KANTELO_TEST_DATA_DIR) + "/sane");
  scanned.AddEnvironment("LUMVANE_SCRIPT=" + lumvaneScripts.string());
  fs::create_directories(scanned.MusicPages());
  const fs::path pgm = out / "minuet.pgm";
  ASSERT_TRUE(scanpages::WritePgm(grey, pgm));
  std::ofstream(scanned.MusicPages() / "Scanner options.txt") << "pnm:0 filename " << pgm.string() << "\n";
  const std::string steps = kAnswers + ExampleSteps("scan-helper.script", out);
  // The transfer folder as it is once the program has taken the page (the program empties it of
  // its temporary files when it quits).
  std::vector<std::string> transfers;
  bool taken = false;
  auto look = [&] {
    if (taken || ReadAll(scanned.MusicPages() / "ScanLog.txt").find("ScanReceived() -> Exiting") == std::string::npos)
      return;
    taken = true;
    for (const auto& entry : fs::directory_iterator(scanned.MusicPages() / "Transfers"))
      transfers.push_back(entry.path().filename());
  };
  ASSERT_EQ(scanned.RunScript(steps, {}, 1200, look), 0)
      << scanned.Stderr() << ReadAll(scanned.MusicPages() / "ScanLog.txt");
  ASSERT_TRUE(taken);
  EXPECT_EQ(transfers, std::vector<std::string>{"Scan.okts"});

  // Lumvane's scan dialog: the device's name as its title (a picture of the window), Grey chosen.
  const QImage dialog = KeptPicture(out / "lumvane-dialog.png");
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(dialog.width(), 400);
  EXPECT_EQ(dialog.height(), 190);
  // The chosen radio button (Grey, top 16) carries a mark the other (Black and white, top 40) lacks.
  EXPECT_GT(DarkIn(dialog, 16, 16, 34, 34), DarkIn(dialog, 16, 40, 34, 58));
  // The two buttons and the labels are drawn.
  EXPECT_GT(DarkIn(dialog, 208, 150, 384, 174), 20);
  EXPECT_GT(DarkIn(dialog, 16, 72, 150, 90), 20);

  // The page-image window with the scanned page and its staves.
  const QImage page = KeptPicture(out / "scanned-page.png");
  ASSERT_FALSE(page.isNull());
  EXPECT_GE(RowsWithInkRuns(page, 300), 10);

  // The stored page: the size and the 1-bit pixels of the grey page opened as a file.
  const std::vector<fs::path> openedFiles = scanpages::StoredPageFiles(opened.MusicPages());
  const std::vector<fs::path> scannedFiles = scanpages::StoredPageFiles(scanned.MusicPages());
  ASSERT_EQ(openedFiles.size(), 1u);
  ASSERT_EQ(scannedFiles.size(), 1u);
  scanpages::StoredPage a, b;
  ASSERT_TRUE(scanpages::LoadStoredPage(openedFiles[0], &a));
  ASSERT_TRUE(scanpages::LoadStoredPage(scannedFiles[0], &b));
  EXPECT_EQ(b.width, a.width);
  EXPECT_EQ(b.height, a.height);
  ASSERT_EQ(b.rows.size(), a.rows.size());
  long differing = 0, black = 0;
  for (size_t i = 0; i < a.rows.size(); ++i) {
    differing += std::popcount(uint8_t(a.rows[i] ^ b.rows[i]));
    black += std::popcount(a.rows[i]);
  }
  // Pixel for pixel: both roads prepare the same grey image.
  EXPECT_GT(black, 100000);
  EXPECT_EQ(differing, 0) << "of " << black << " black pixels";

  // Its notes agree with the piece as well as those of the opened page do.
  const fs::path scannedScore = out / "scanned.opt";
  ASSERT_TRUE(fs::exists(openedScore));
  ASSERT_TRUE(fs::exists(scannedScore));
  const noteagreement::Agreement x = noteagreement::CompareWithEvents(openedScore, "05-piano-minuet", 0);
  const noteagreement::Agreement y = noteagreement::CompareWithEvents(scannedScore, "05-piano-minuet", 0);
  std::printf("opened: precision %.3f recall %.3f; scanned: precision %.3f recall %.3f\n", x.precision(), x.recall(),
              y.precision(), y.recall());
  EXPECT_GT(x.read, 0);
  EXPECT_NEAR(y.precision(), x.precision(), 0.02);
  EXPECT_NEAR(y.recall(), x.recall(), 0.02);

  // The scan log: the program's lines before and after Lumvane's, none of them lost.
  const std::string log = ReadAll(scanned.MusicPages() / "ScanLog.txt");
  const std::vector<size_t> order = {log.find("twainselect() -> Open DSM"),  // the program's
                                     log.find("twaininit() -> Entered"),      // Lumvane's start
                                     log.find("ScanFinished() -> Entered"),
                                     log.find("messageKantelo() -> Found Kantelo! Sending a message..."),
                                     log.find("ScanReceived() -> Entered"),   // the program's again
                                     log.find("ScanReceived() -> Exiting")};
  for (size_t k = 0; k < order.size(); ++k) {
    ASSERT_NE(order[k], std::string::npos) << k << "\n" << log;
    if (k > 0) {
      EXPECT_LT(order[k - 1], order[k]) << k << "\n" << log;
    }
  }

  // No Lumvane is left.
  EXPECT_TRUE(ProcessesOf(fs::path(KANTELO_PROGRAM).parent_path() / "lumvane", scanned.home()).empty());
}

}  // namespace
