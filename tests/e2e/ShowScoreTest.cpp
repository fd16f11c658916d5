// The README's two example scripts end to end: examples/read.script reads the example page into
// out/score.opt, and examples/show.script opens it and saves a picture of the score window,
// whose staves hold the read music spread along their length.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

bool Dark(QRgb p) { return qGray(p) < 160; }

TEST(ShowScore, TheReadExampleIsDrawnInItsWindow) {
  const fs::path home = testenv::MakeTempFolder("show");
  const fs::path out = home / "out";
  fs::create_directories(out);
  ProgramRun read(home);
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  ASSERT_EQ(read.RunScript(programrun::ExampleSteps("read.script", out), {page.string()}, 900), 0) << read.Stderr();
  ASSERT_TRUE(fs::exists(out / "score.opt"));
  ProgramRun show(home);
  ASSERT_EQ(show.RunScript(programrun::ExampleSteps("show.script", out), {(out / "score.opt").string()}, 300), 0)
      << show.Stderr();
  const fs::path picture = out / "score-window.png";
  ASSERT_TRUE(fs::exists(picture));
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  fs::copy_file(picture, kept / "show-score-window.png", fs::copy_options::overwrite_existing);
  QImage image(QString::fromStdString(picture.string()));
  ASSERT_FALSE(image.isNull());
  // Stave lines: rows dark over more than half the picture's width.
  std::vector<int> staveRows;
  for (int y = 0; y < image.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < image.width(); ++x) dark += Dark(image.pixel(x, y));
    if (dark > image.width() / 2) staveRows.push_back(y);
  }
  // The line under the page-image strip's place also runs across the window: a stave line has
  // the next line a stave gap below it.
  while (staveRows.size() > 1 && staveRows[1] - staveRows[0] > 12) staveRows.erase(staveRows.begin());
  ASSERT_GE(staveRows.size(), 10u);  // two staves of five lines at least
  // Barlines and stems: dark columns crossing the first stave (its top line to its fifth). The
  // music is spread along the stave, not bunched at its left: such columns lie in each quarter
  // of the stave's drawn length.
  const int top = staveRows.front(), bottom = staveRows[4];
  int left = image.width(), right = 0;
  for (int x = 0; x < image.width(); ++x)
    if (Dark(image.pixel(x, top))) {
      left = std::min(left, x);
      right = std::max(right, x);
    }
  ASSERT_GT(right - left, 200);
  int quarters[4] = {};
  for (int x = left + 30; x <= right; ++x) {
    bool crossing = true;
    for (int y = top; y <= bottom && crossing; ++y) crossing = Dark(image.pixel(x, y));
    if (crossing) ++quarters[std::min(3, 4 * (x - left) / (right - left + 1))];
  }
  for (int q = 0; q < 4; ++q) EXPECT_GT(quarters[q], 0) << "quarter " << q;
  // Noteheads: dark pixels between the stave lines, off the lines' own rows (a barline of the
  // system's last bar may stand past the lines' end, where the lines are not).
  int ink = 0;
  for (int y = top; y <= bottom; ++y)
    if (std::find(staveRows.begin(), staveRows.end(), y) == staveRows.end())
      for (int x = left; x <= right; ++x) ink += Dark(image.pixel(x, y));
  EXPECT_GT(ink, 2000);
}

}  // namespace

namespace {

// With the minuet page read and nothing selected, Create > Barline > Single builds a barline that
// waits to be placed.
TEST(ShowScore, ABarlineBuiltWithNothingSelectedWaitsToBePlaced) {
  const fs::path home = testenv::MakeTempFolder("placing");
  const fs::path out = home / "out";
  fs::create_directories(out);
  std::string steps = programrun::ExampleSteps("read.script", out);
  steps = steps.substr(0, steps.find("answer-file"));
  steps += "save-picture front " + (out / "read.png").string() + "\n";
  steps += "menu-command 21801\nwait placing timeout 30\n";
  steps += "save-picture front " + (out / "placing.png").string() + "\nkey cmd+Q\n";
  ProgramRun run(home);
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  ASSERT_EQ(run.RunScript(steps, {page.string()}, 900), 0) << run.Stderr();
  EXPECT_TRUE(fs::exists(out / "read.png"));
  EXPECT_TRUE(fs::exists(out / "placing.png"));
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  if (fs::exists(out / "placing.png"))
    fs::copy_file(out / "placing.png", kept / "placing-barline.png", fs::copy_options::overwrite_existing);
}

}  // namespace
