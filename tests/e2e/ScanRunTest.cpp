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

#include "ProgramRun.h"
#include "pages/PageFolders.h"
#include "platform/Mem.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The example with its pictures written under `out` instead of out/.
std::string ExampleSteps(const fs::path& out) {
  std::string steps = ReadAll(fs::path(KANTELO_SOURCE_DIR) / "examples" / "scan.script");
  size_t at = 0;
  while ((at = steps.find(" out/", at)) != std::string::npos) {
    steps.replace(at, 5, " " + out.string() + "/");
    at += out.string().size() + 2;
  }
  return steps;
}

// The spacing of the grid along the middle row of a 1-bit page: changes of ink closer than 10
// pixels make one line; the mean distance between the inner lines.
double GridSpacing(const uint8_t* data, int rowBytes, int width, int y) {
  std::vector<int> lines;
  auto ink = [&](int x) { return (data[size_t(y) * size_t(rowBytes) + size_t(x / 8)] >> (7 - x % 8)) & 1; };
  for (int x = 1; x < width; ++x) {
    if (ink(x) == ink(x - 1)) continue;
    if (!lines.empty() && x - lines.back() < 10)
      lines.back() = x;
    else
      lines.push_back(x);
  }
  if (lines.size() < 4) return 0;
  return double(lines[lines.size() - 2] - lines[1]) / double(lines.size() - 3);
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
  ASSERT_EQ(run.RunScript(ExampleSteps(out), {}, 300), 0)
      << run.Stderr() << ReadAll(run.MusicPages() / "ScanLog.txt");

  // The pictures: the dialog, the preview, the preview with the region dragged, the page.
  const QImage dialog(QString::fromStdString((out / "scan-dialog.png").string()));
  const QImage preview(QString::fromStdString((out / "scan-preview.png").string()));
  const QImage region(QString::fromStdString((out / "scan-region.png").string()));
  const QImage page(QString::fromStdString((out / "scan-page.png").string()));
  for (const QImage* picture : {&dialog, &preview, &region, &page}) EXPECT_FALSE(picture->isNull());
  EXPECT_NE(preview, region);  // the dragged rectangle is drawn
  EXPECT_NE(region, page);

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
  char16_t path[kProgramPathBuffer];
  ASSERT_EQ(Filename_PosixToSemiPosix(stored.c_str(), path, kProgramPathBuffer), noErr);
  sprite_areainfo* area = nullptr;
  ASSERT_TRUE(LoadPageImageFile(path, &area));
  sprite_header* header = Sprite_Header(area);
  const int rowBytes = header->width * 4 + 4, height = header->height + 1;
  const int width = rowBytes * 8 - header->rbit;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(header) + header->image;
  EXPECT_NEAR(std::max(width, height), 98 * 4, 16);
  EXPECT_NEAR(GridSpacing(data, rowBytes, width, height / 2), 78.74, 1.5);
  Mem_Free(reinterpret_cast<void**>(&area));
}

}  // namespace
