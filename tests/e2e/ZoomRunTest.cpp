// examples/zoom.script end to end: a read score opened in the score window and drawn through the
// View menu's zoom commands, its picture saved at each zoom. The stave lines lie twice as far
// apart at 200 % as at 100 %, and half as far at 50 %.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

std::string ZoomScript(const fs::path& out) { return programrun::ExampleSteps("zoom.script", out); }

bool Dark(QRgb p) { return qGray(p) < 200; }

// The rows of the picture's stave lines: rows with at least half as many dark pixels as the
// darkest row, each run of such rows counted once (its middle row).
std::vector<int> LineRows(const QImage& image) {
  std::vector<int> dark(size_t(image.height()), 0);
  int most = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) dark[size_t(y)] += Dark(image.pixel(x, y));
    most = std::max(most, dark[size_t(y)]);
  }
  std::vector<int> rows;
  for (int y = 0; y < image.height();) {
    if (dark[size_t(y)] * 2 < most) {
      ++y;
      continue;
    }
    int end = y;
    while (end + 1 < image.height() && dark[size_t(end + 1)] * 2 >= most) ++end;
    rows.push_back((y + end) / 2);
    y = end + 1;
  }
  return rows;
}

// The smallest distance between two neighbouring stave lines (the stave's line gap).
int LineGap(const QImage& image) {
  const std::vector<int> rows = LineRows(image);
  int gap = 1 << 30;
  for (size_t k = 1; k < rows.size(); ++k) gap = std::min(gap, rows[k] - rows[k - 1]);
  return gap;
}

TEST(ZoomRun, TheViewMenuDrawsTheScoreLargerAndSmaller) {
  const fs::path home = testenv::MakeTempFolder("zoom");
  const fs::path out = home / "out";
  fs::create_directories(out);
  // A score as the reading road leaves it (the song page read and saved).
  const fs::path score = home / "song.opt";
  fs::copy_file(fs::path(KANTELO_TEST_DATA_DIR) / "fuzz" / "score_file" / "song-page.opt", score);
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(ZoomScript(out), {score.string()}, 300), 0) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  int gaps[3] = {};
  const char* names[3] = {"zoom-50.png", "zoom-100.png", "zoom-200.png"};
  for (int k = 0; k < 3; ++k) {
    const fs::path picture = out / names[k];
    ASSERT_TRUE(fs::exists(picture)) << names[k];
    fs::copy_file(picture, kept / names[k], fs::copy_options::overwrite_existing);
    QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    ASSERT_GE(LineRows(image).size(), 5u) << names[k];
    gaps[k] = LineGap(image);
  }
  ASSERT_TRUE(fs::exists(out / "zoom-fit.png"));
  // Each step doubles the gap, within a pixel of rounding each way.
  EXPECT_GE(gaps[0], 3);
  EXPECT_NEAR(gaps[1], 2 * gaps[0], 2) << gaps[0] << " " << gaps[1];
  EXPECT_NEAR(gaps[2], 2 * gaps[1], 2) << gaps[1] << " " << gaps[2];
}

}  // namespace
