// The page-image window in a whole-program run: an upside-down page is turned the right way up
// and its staves are found again (examples/turn.script).
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Pixels in the colour of unselected staves in rows [top, bottom) of the picture.
int StavePixels(const QImage& image, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom && y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0x7882C8u) ++n;
  return n;
}

TEST(TurnPageRun, AnUpsideDownPageIsTurnedAndItsStavesFoundAgain) {
  ProgramRun run(testenv::MakeTempFolder("turn"));
  const fs::path out = run.home() / "out";
  fs::create_directories(out);
  std::stringstream text;
  text << std::ifstream(fs::path(KANTELO_SOURCE_DIR) / "examples" / "turn.script").rdbuf();
  std::string steps = text.str();
  for (size_t at = steps.find(" out/"); at != std::string::npos; at = steps.find(" out/", at + 1))
    steps.replace(at + 1, 4, out.string() + "/");
  const fs::path page =
      fs::path(KANTELO_SOURCE_DIR) / "tests/data/pages/09-string-trio/09-string-trio-p1-300-turn180.tif";
  ASSERT_EQ(0, run.RunScript(steps, {page.string()}, 900)) << run.Stderr();
  QImage upsideDown((out / "page-upside-down.png").c_str());
  QImage turned((out / "page-turned.png").c_str());
  QImage found((out / "page-staves.png").c_str());
  ASSERT_FALSE(upsideDown.isNull() || turned.isNull() || found.isNull());
  // The page's three systems take a little under half of its height: upside down they lie in the
  // lower part of the picture and none in its top third; turned, the other way round.
  const int third = upsideDown.height() / 3, twoThirds = 2 * upsideDown.height() / 3;
  EXPECT_EQ(0, StavePixels(upsideDown, 0, third));
  EXPECT_GT(StavePixels(upsideDown, twoThirds, upsideDown.height()), 1000);
  // The turn drops the staves, which lay on the unturned image.
  EXPECT_EQ(0, StavePixels(turned, 0, turned.height()));
  // Found again, they lie in the upper part.
  EXPECT_GT(StavePixels(found, 0, third), 1000);
  EXPECT_EQ(0, StavePixels(found, twoThirds, found.height()));
}

}  // namespace
