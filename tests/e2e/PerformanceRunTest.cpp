// examples/performance.script end to end: a read score shown full screen in performance mode and
// back. In the mode the screen holds the score alone, without the menu bar or the tool windows,
// its staves filling the width; after leaving, the screen is as it was before.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::string Script(const fs::path& out) { return programrun::ExampleSteps("performance.script", out); }

bool Dark(QRgb p) { return qGray(p) < 160; }

// The leftmost and rightmost dark pixel of the darkest row (a stave line).
std::pair<int, int> LongestLine(const QImage& image) {
  int best = -1, most = 0;
  for (int y = 0; y < image.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += Dark(image.pixel(x, y));
    if (dark > most) most = dark, best = y;
  }
  int left = image.width(), right = -1;
  for (int x = 0; best >= 0 && x < image.width(); ++x)
    if (Dark(image.pixel(x, best))) left = std::min(left, x), right = std::max(right, x);
  return {left, right};
}

TEST(PerformanceRun, TheScoreFillsTheScreenAndTheWindowsComeBackAsTheyWere) {
  const fs::path home = testenv::MakeTempFolder("performance");
  const fs::path out = home / "out";
  fs::create_directories(out);
  const fs::path score = home / "etude.opt";
  fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "document" / "read" / "14-piano-etude.opt", score);
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(Script(out), {score.string()}, 300), 0) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  QImage pictures[3];
  const char* names[3] = {"performance-before.png", "performance-on.png", "performance-after.png"};
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(fs::exists(out / names[k])) << names[k];
    fs::copy_file(out / names[k], kept / names[k], fs::copy_options::overwrite_existing);
    pictures[k] = QImage(QString::fromStdString((out / names[k]).string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(pictures[k].isNull());
  }
  const QImage& before = pictures[0];
  const QImage& on = pictures[1];
  // In the mode the score's window covers the screen: where the menu bar and the page list stood
  // there is none of their colour left.
  const QRgb menuBar = before.pixel(before.width() - 20, 6), pageList = before.pixel(100, 400);
  int barLeft = 0, listLeft = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < on.width(); ++x) barLeft += on.pixel(x, y) == menuBar;
  for (int y = 300; y < 500; ++y)
    for (int x = 20; x < 220; ++x) listLeft += on.pixel(x, y) == pageList;
  EXPECT_LT(barLeft, on.width()) << "the menu bar still shows";
  EXPECT_LT(listLeft, 400) << "the page list still shows";
  // The section's staves fill the width: the longest line spans most of the screen.
  const auto [left, right] = LongestLine(on);
  EXPECT_GT(right - left, on.width() * 6 / 10);
  // After leaving: the screen as before.
  const QImage& after = pictures[2];
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_EQ(0, changed);
}

}  // namespace
