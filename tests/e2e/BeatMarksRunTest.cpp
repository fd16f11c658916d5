// examples/beat-marks.script end to end, on the read minuet: the score window opens with the bars
// whose beats do not add up marked (the red frame round the bar and the beat-count glyphs of the
// missing or extra time), and View > Beat Counts (20806) takes every mark away and leaves the
// music as it was.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// The red of the bad-timing frame, RGB (255, 0, 64).
bool WarningRed(QRgb p) { return qRed(p) > 230 && qGreen(p) < 40 && qBlue(p) > 40 && qBlue(p) < 90; }

long Count(const QImage& image, bool (*wanted)(QRgb)) {
  long n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += wanted(image.pixel(x, y));
  return n;
}

TEST(BeatMarksRun, TheBeatCountsCommandHidesTheMarksOfBadBarsAndLeavesTheMusic) {
  const fs::path committed = fs::path(KANTELO_TEST_DATA_DIR) / "document/read/05-piano-minuet.opt";
  const fs::path home = testenv::MakeTempFolder("beat-marks-run");
  const fs::path out = home / "out";
  fs::create_directories(out);
  fs::copy_file(committed, home / "Minuet.opt");
  const std::string steps = programrun::ExampleSteps("beat-marks.script", out);
  ASSERT_FALSE(steps.empty());

  ProgramRun run(home / "run");
  ASSERT_EQ(run.RunScript(steps, {(home / "Minuet.opt").string()}, 300), 0) << run.Stderr();

  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  for (const char* name : {"beat-marks-shown.png", "beat-marks-hidden.png"})
    fs::copy_file(out / name, kept / name, fs::copy_options::overwrite_existing);
  const QImage shown(QString::fromStdString((out / "beat-marks-shown.png").string()));
  const QImage hidden(QString::fromStdString((out / "beat-marks-hidden.png").string()));
  ASSERT_FALSE(shown.isNull());
  ASSERT_EQ(shown.size(), hidden.size());

  // Marked bars at first, none after the command.
  EXPECT_GT(Count(shown, WarningRed), 100);
  EXPECT_EQ(Count(hidden, WarningRed), 0);
  // Only the marks went: every pixel that differs lies within reach of a red pixel of the first
  // picture (the frame and, above it, the glyphs of the bar's missing or extra time).
  const int reach = 40;
  long differing = 0, far = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == hidden.pixel(x, y)) continue;
      ++differing;
      bool near = false;
      for (int v = std::max(0, y - reach); v < std::min(shown.height(), y + reach) && !near; ++v)
        for (int h = std::max(0, x - reach); h < std::min(shown.width(), x + reach) && !near; ++h)
          near = WarningRed(shown.pixel(h, v));
      far += !near;
    }
  EXPECT_GT(differing, 100);
  EXPECT_EQ(far, 0);
}

}  // namespace
