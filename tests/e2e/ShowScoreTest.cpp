// The README's two example scripts end to end: examples/read.script reads the example page into
// out/score.opt, and examples/show.script opens it and saves a picture of the score window,
// whose staves hold the read music spread along their length.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

  // The brace of the piano's system: left of where the stave lines start, ink on every row from
  // the first stave's top line to the second stave's bottom line, across the gap between them.
  ASSERT_GE(staveRows.size(), 10u);
  int lineStart = -1;
  for (int x = 0; x + 50 < image.width() && lineStart < 0; ++x) {
    bool run = true;
    for (int k = 0; k < 50 && run; ++k) run = Dark(image.pixel(x + k, top));
    if (run) lineStart = x;
  }
  ASSERT_GT(lineStart, 40);
  int rows = 0, braced = 0;
  for (int y = staveRows[0]; y <= staveRows[9]; ++y) {
    ++rows;
    bool inked = false;
    for (int x = lineStart - 40; x <= lineStart - 3 && !inked; ++x) inked = Dark(image.pixel(x, y));
    braced += inked;
  }
  EXPECT_GE(braced * 10, rows * 9) << braced << " of " << rows << " rows braced";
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

namespace {

// Strip pixels: the faded page image is tinted warm (red well above blue); the score area under
// it and the window around it are grey.
bool Tinted(QRgb p) { return qRed(p) - qBlue(p) >= 10; }

// examples/read.script's road with a picture of the screen once the score window is up: the strip
// above the score shows the page image, faded and centred on the first stave, with the hint that
// the pointer chooses the row (no stave row is chosen until the pointer moves over the score).
TEST(ShowScore, TheStripShowsTheReadPageFadedAndCentredOnItsFirstStave) {
  const fs::path home = testenv::MakeTempFolder("strip");
  const fs::path out = home / "out";
  fs::create_directories(out);
  std::string steps = programrun::ExampleSteps("read.script", out);
  const size_t save = steps.find("answer-file");
  ASSERT_NE(save, std::string::npos);
  steps.insert(save, "wait tool-windows-placed timeout 30\nsleep 1\nsave-picture screen " + (out / "strip.png").string() +
                         "\n");
  ProgramRun run(home);
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  ASSERT_EQ(run.RunScript(steps, {page.string()}, 900), 0) << run.Stderr();
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  fs::copy_file(out / "strip.png", kept / "read-strip.png", fs::copy_options::overwrite_existing);
  const QImage image(QString::fromStdString((out / "strip.png").string()));
  ASSERT_FALSE(image.isNull());

  // The strip's rows: tinted over most of the screen's middle.
  const int x0 = image.width() / 4, x1 = image.width() * 3 / 4;
  auto tintedShare = [&](int y) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Tinted(image.pixel(x, y));
    return double(n) / (x1 - x0);
  };
  // The hint's letters break a few rows; the strip ends where the grey score area begins.
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (tintedShare(y) > 0.5) {
      if (top < 0) top = y;
      bottom = y;
    } else if (top >= 0 && y > bottom + 3) {
      break;
    }
  ASSERT_GE(top, 0) << "no page-image strip on the screen";
  EXPECT_GE(bottom - top, 60);

  // The page is faded: its ink is there but nothing of it is dark, but for the hint's letters in
  // the strip's first rows.
  const int hintBottom = top + 26;
  long ink = 0, darkInk = 0, hintInk = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = x0; x < x1; ++x) {
      const QRgb p = image.pixel(x, y);
      if (y < hintBottom) {
        hintInk += qGray(p) < 100;
        continue;
      }
      ink += Tinted(p) && qGray(p) < 215;
      darkInk += qGray(p) < 140;
    }
  EXPECT_GT(ink, 2000);
  EXPECT_EQ(darkInk, 0);
  EXPECT_GT(hintInk, 100) << "the hint to move the pointer over the score";

  // Centred on the first stave: the stave lines are rows inked over half the width; the line
  // nearest the strip's middle is the third of the first five.
  std::vector<int> lines;
  for (int y = hintBottom; y <= bottom; ++y) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Tinted(image.pixel(x, y)) && qGray(image.pixel(x, y)) < 215;
    if (n > (x1 - x0) / 2 && (lines.empty() || y > lines.back() + 1)) lines.push_back(y);
  }
  ASSERT_GE(lines.size(), 5u);
  const int middle = (top + bottom) / 2;
  size_t nearest = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (std::abs(lines[i] - middle) < std::abs(lines[nearest] - middle)) nearest = i;
  EXPECT_NEAR(lines[nearest], middle, 8);
  // Five lines evenly spaced with the middle one nearest the strip's middle.
  // No stave above it in the strip: the page's first stave.
  ASSERT_EQ(nearest, 2u);
  ASSERT_LT(nearest + 2, lines.size());
  EXPECT_NEAR(lines[nearest + 2] - lines[nearest + 1], lines[nearest - 1] - lines[nearest - 2], 2);
}

}  // namespace
