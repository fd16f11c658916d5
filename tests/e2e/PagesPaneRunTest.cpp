// The page list docked at the left of the screen in a whole-program run (examples/pages.script):
// three pages read into two scores, the minuet's preview, its score opened from the preview, a
// group collapsed and the pane narrowed and opened again, checked on the pane's pictures.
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

std::string ExampleSteps(const fs::path& out) {
  std::ifstream in(fs::path(KANTELO_SOURCE_DIR) / "examples" / "pages.script");
  std::stringstream text;
  text << in.rdbuf();
  std::string steps = text.str();
  for (size_t at = steps.find(" out/"); at != std::string::npos; at = steps.find(" out/", at + 1))
    steps.replace(at + 1, 4, out.string() + "/");
  return steps;
}

// Pixels of exactly this colour in the picture.
int Count(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == colour;
  return n;
}

QImage Picture(const fs::path& file) {
  const fs::path kept = fs::path(KANTELO_BUILD_DIR) / "e2e-pictures";
  fs::create_directories(kept);
  if (fs::exists(file)) fs::copy_file(file, kept / file.filename(), fs::copy_options::overwrite_existing);
  return QImage(QString::fromStdString(file.string()));
}

TEST(PagesPaneRun, ReadPagesArePreviewedOpenedCollapsedAndThePaneNarrowed) {
  const fs::path home = testenv::MakeTempFolder("pages-pane");
  const fs::path out = home / "out", pages = home / "pages";
  fs::create_directories(out);
  fs::create_directories(pages);
  const fs::path data = fs::path(KANTELO_TEST_DATA_DIR) / "pages";
  fs::copy_file(data / "05-piano-minuet" / "05-piano-minuet-p1-300-clean.tif", pages / "Minuet 1.tif");
  fs::copy_file(data / "10-orchestra" / "10-orchestra-p1-300-clean.tif", pages / "Orchestra 1.tif");
  fs::copy_file(data / "10-orchestra" / "10-orchestra-p2-300-clean.tif", pages / "Orchestra 2.tif");
  ProgramRun run(home);
  ASSERT_EQ(run.RunScript(ExampleSteps(out),
                          {(pages / "Minuet 1.tif").string(), (pages / "Orchestra 1.tif").string(),
                           (pages / "Orchestra 2.tif").string()},
                          1800),
            0)
      << run.Stderr();
  const QImage read = Picture(out / "pane-read.png");
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.width(), 260);
  EXPECT_GT(Count(read, 0xE0E0EF), 1000) << "the sections' background";
  EXPECT_GT(Count(read, 0xDDDDDD), 100) << "the borders";
  EXPECT_GT(Count(read, 0x999999), 100) << "the frame lines";
  EXPECT_GT(Count(read, 0xC8C8D8), 2 * 200) << "two section titles";
  // Two group headers in the lower section, in one of the two header colours.
  const int headers = Count(read, 0xF8F0F8) + Count(read, 0xD8E0F8);
  EXPECT_GT(headers, 2 * 150) << "two group headers";
  const QImage preview = Picture(out / "pane-preview.png");
  ASSERT_FALSE(preview.isNull());
  EXPECT_GT(Count(preview, 0xFFF4EE), 300) << "the preview";
  EXPECT_GT(Count(preview, 0xE5DBD6), 20) << "the score page's badge";
  const QImage collapsed = Picture(out / "pane-collapsed.png");
  ASSERT_FALSE(collapsed.isNull());
  // Only the short separators of the headers' buttons are left of the rows' frames.
  EXPECT_LT(Count(collapsed, 0xB0B0B0), 60) << "no row is drawn once both groups are collapsed";
  EXPECT_GT(Count(read, 0xB0B0B0), 2 * 200) << "the frames of the two rows of the orchestra's group";
  const QImage narrow = Picture(out / "pane-narrow.png");
  ASSERT_FALSE(narrow.isNull());
  EXPECT_EQ(narrow.width(), 4);
  const QImage open = Picture(out / "pane-open.png");
  ASSERT_FALSE(open.isNull());
  EXPECT_EQ(open.width(), 260);
}

}  // namespace
