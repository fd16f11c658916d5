// The reading road's dialogs in whole-program runs: the black-and-white warning, kept off after
// it was unticked, the resolution dialog, the PDF password and the too-many-staves warning. Each
// dialog's picture is saved and checked on its pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A dialog picture that shows something: more than one colour.
bool Drawn(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// An uncompressed 8-bit grey TIFF of width x height at `dpi`, white with black bars across.
void WriteGreyTiff(const fs::path& path, int width, int height, int dpi) {
  std::string out;
  auto put16 = [&out](int v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
  };
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const int entries = 12;
  const uint32_t ifd = 8, rational = ifd + 2 + 12 * entries + 4, pixels = rational + 16;
  out += "II";
  put16(42);
  put32(ifd);
  put16(entries);
  auto entry = [&](int tag, int type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    put32(value);
  };
  entry(256, 4, 1, uint32_t(width));
  entry(257, 4, 1, uint32_t(height));
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(273, 4, 1, pixels);
  entry(277, 3, 1, 1);
  entry(278, 4, 1, uint32_t(height));
  entry(279, 4, 1, uint32_t(width * height));
  entry(282, 5, 1, rational);
  entry(283, 5, 1, rational + 8);
  entry(296, 3, 1, 2);
  put32(0);
  for (int i = 0; i < 2; ++i) {
    put32(uint32_t(dpi));
    put32(1);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(char((y / 4) % 8 == 0 && x > 8 && x < width - 8 ? 0 : 255));
  std::ofstream(path, std::ios::binary) << out;
}

// The resolutions of the entries of the music pages' index file.
std::vector<int> IndexResolutions(const fs::path& index) {
  const std::string bytes = ReadAll(index);
  auto read32 = [&bytes](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return int32_t(v);
  };
  std::vector<int> dpi;
  if (bytes.size() < 13) return dpi;
  const int count = read32(5);
  const size_t entry = 4 + 2 * 256 + 4 + 1 + 4 + 4 + 16 + 8 + 2 * 130 + 2;
  for (int i = 0; i < count && 13 + entry * size_t(i + 1) <= bytes.size(); ++i)
    dpi.push_back(read32(13 + entry * size_t(i) + 4 + 2 * 256));
  return dpi;
}

// The page the road read has no staves: it is stored, read, and refused with the no-staves message,
// and the script's wait for read pages fails at once (status 1).
bool RefusedForNoStaves(const ProgramRun& run, const std::string& leaf) {
  return run.Stderr().find("No staves were found on the page \u201c" + leaf + "\u201d") != std::string::npos;
}

TEST(DialogsRun, TheResolutionDialogRefusesThenStoresTheResolution) {
  ProgramRun run(testenv::MakeTempFolder("resolution"));
  const fs::path page = run.home() / "low-resolution.tif";
  WriteGreyTiff(page, 600, 800, 72);
  const fs::path asked = run.home() / "dpi.png", typed = run.home() / "dpi-typed.png";
  const std::string open = "answer-file \"" + page.string() + "\"\nmenu-command 23701\nwait-dialog 150 timeout 120\n";
  const std::string steps = "wait started timeout 60\n" + open + "save-picture front \"" + asked.string() +
                            "\"\ntype-item 7 601\nsave-picture front \"" + typed.string() +
                            "\"\nanswer-alert 1\nclick-item 1\nwait open-queue-empty timeout 60\n" + open +
                            "type-item 7 250\nclick-item 1\nwait open-queue-empty timeout 120\n"
                            "wait pages-read timeout 300\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 600), 1) << run.Stderr();
  EXPECT_TRUE(RefusedForNoStaves(run, "low-resolution.tif")) << run.Stderr();
  QImage shown(QString::fromStdString(asked.string())), changed(QString::fromStdString(typed.string()));
  EXPECT_TRUE(Drawn(shown));
  EXPECT_NE(shown, changed);  // the field changed
  // 601 stored nothing; 250 stored the one page at 250 dpi.
  EXPECT_EQ(IndexResolutions(run.MusicPages() / "!Index"), std::vector<int>{250});
}

TEST(DialogsRun, TheBlackAndWhiteWarningIsUntickedAndStaysAway) {
  ProgramRun run(testenv::MakeTempFolder("bw-warning"));
  // The bundled example is a black-and-white page with staves.
  const fs::path page = fs::path(KANTELO_SOURCE_DIR) / "examples" / "piano-minuet.tif";
  const fs::path before = run.home() / "bw-before.png", after = run.home() / "bw-after.png";
  const std::string open = "wait started timeout 60\nanswer-file \"" + page.string() + "\"\nmenu-command 23701\n";
  const std::string first = open + "wait-dialog 148 timeout 120\nsave-picture front \"" + before.string() +
                            "\"\nclick-item 2\nsave-picture front \"" + after.string() +
                            "\"\nclick-item 1\nwait open-queue-empty timeout 120\nwait pages-read timeout 300\n"
                            "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(first, {}, 600), 0) << run.Stderr();
  QImage shown(QString::fromStdString(before.string())), unticked(QString::fromStdString(after.string()));
  EXPECT_TRUE(Drawn(shown));
  EXPECT_EQ(shown.size(), unticked.size());
  EXPECT_NE(shown, unticked);  // the check box changed
  const std::string prefs = ReadAll(run.home() / "config" / "Orvenda" / "Kantelo.prefs");
  EXPECT_NE(prefs.find("Show BWWarning dialog.\tFalse"), std::string::npos) << prefs;
  // A second run opens the page without a warning: a warning would hold the open queue.
  const std::string second = open + "wait open-queue-empty timeout 120\nwait pages-read timeout 300\nkey cmd+Q\n";
  EXPECT_EQ(run.RunScript(second, {}, 600), 0) << run.Stderr();
}

TEST(DialogsRun, ALockedPDFAsksItsPassword) {
  ProgramRun run(testenv::MakeTempFolder("pdf-dialogs"));
  const fs::path pdf = fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "locked.pdf";
  const fs::path asked = run.home() / "password.png", typed = run.home() / "password-typed.png";
  // The document has one page: it is imported whole, without the page-range question.
  const std::string steps = "wait started timeout 60\nanswer-file \"" + pdf.string() +
                            "\"\nmenu-command 23702\nwait-dialog 182 timeout 120\n"
                            "save-picture front \"" + asked.string() + "\"\ntype-item 3 minuet\n"
                            "save-picture front \"" + typed.string() + "\"\nclick-item 1\n"
                            "wait open-queue-empty timeout 300\nwait pages-read timeout 600\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 900), 1) << run.Stderr();
  EXPECT_TRUE(RefusedForNoStaves(run, "locked-page1.pdf")) << run.Stderr();
  QImage empty(QString::fromStdString(asked.string())), filled(QString::fromStdString(typed.string()));
  EXPECT_TRUE(Drawn(empty));
  EXPECT_NE(empty, filled);  // the password field changed
  // The page arrived in the page store.
  EXPECT_FALSE(ReadAll(run.MusicPages() / "!Index").empty());
}

// A page of fourteen staves is cut to twelve: the too-many-staves warning comes once. Its box is
// unticked and ticked again, so the flag stays set; a second warning would hold the open queue or
// the read behind a dialog no step answers, and fail the run.
TEST(DialogsRun, ThePageOfFourteenStavesWarnsOnce) {
  ProgramRun run(testenv::MakeTempFolder("pro-staves"));
  const fs::path page =
      fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "14-piano-etude" / "14-piano-etude-p1-300-clean.tif";
  const fs::path shown = run.home() / "staves.png", unticked = run.home() / "staves-unticked.png";
  const std::string steps = kAnswerBWWarning + "wait started timeout 60\nanswer-file \"" + page.string() +
                            "\"\nmenu-command 23701\nwait-dialog 173 timeout 300\nsave-picture front \"" +
                            shown.string() + "\"\nclick-item 2\nsave-picture front \"" + unticked.string() +
                            "\"\nclick-item 2\nclick-item 1\nwait open-queue-empty timeout 300\n"
                            "wait pages-read timeout 600\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 900), 0) << run.Stderr();
  QImage before(QString::fromStdString(shown.string())), after(QString::fromStdString(unticked.string()));
  EXPECT_TRUE(Drawn(before));
  EXPECT_EQ(before.size(), after.size());
  EXPECT_NE(before, after);  // the check box changed
  const std::string prefs = ReadAll(run.home() / "config" / "Orvenda" / "Kantelo.prefs");
  EXPECT_NE(prefs.find("Show Pro Staves Warning dialog.\tTrue"), std::string::npos) << prefs;
}

}  // namespace
