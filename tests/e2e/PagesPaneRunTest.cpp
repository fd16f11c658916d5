// The page list docked at the left of the screen in a whole-program run (examples/pages.script):
// three pages read into two scores, the minuet's preview, its score opened from the preview, a
// group collapsed and the pane narrowed and opened again, checked on the pane's pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

std::string ExampleSteps(const fs::path& out) { return programrun::ExampleSteps("pages.script", out); }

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

// One entry of the index file "!Index": its name and flags and its page number.
struct IndexEntry {
  std::string name;
  uint32_t flags = 0;
  int pageNumber = 0;
};

std::vector<IndexEntry> ReadIndexFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Tag, version, count, top id; then per entry: folder (4), name (256 units), resolution (4),
  // state (1), flags (4), id (4), reserved (16), removal time (8), score path (130 units), page (2).
  constexpr size_t kHeader = 13, kEntry = 4 + 512 + 4 + 1 + 4 + 4 + 16 + 8 + 260 + 2;
  std::vector<IndexEntry> entries;
  if (b.size() < kHeader) return entries;
  const int count = int(b[5] | b[6] << 8 | b[7] << 16 | b[8] << 24);
  for (int i = 0; i < count && kHeader + size_t(i + 1) * kEntry <= b.size(); ++i) {
    const unsigned char* e = b.data() + kHeader + size_t(i) * kEntry;
    IndexEntry entry;
    // The name's units are written in either byte order; the text is ASCII here.
    for (int k = 0; k < 256; ++k) {
      const int unit = e[4 + 2 * k] | e[4 + 2 * k + 1];
      if (unit == 0) break;
      entry.name.push_back(char(unit));
    }
    const unsigned char* f = e + 4 + 512 + 4 + 1;
    entry.flags = uint32_t(f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24);
    const unsigned char* p = e + kEntry - 2;
    entry.pageNumber = int16_t(p[0] | p[1] << 8);
    entries.push_back(entry);
  }
  return entries;
}

TEST(PagesPaneRun, PagesDraggedIntoOrderAndMarkedInThePaneAreReadInThatOrder) {
  const fs::path home = testenv::MakeTempFolder("pages-pane-b");
  const fs::path out = home / "out", pages = home / "pages";
  fs::create_directories(out);
  fs::create_directories(pages);
  const fs::path data = fs::path(KANTELO_TEST_DATA_DIR) / "pages" / "10-orchestra";
  fs::copy_file(data / "10-orchestra-p1-300-clean.tif", pages / "Orchestra 1.tif");
  fs::copy_file(data / "10-orchestra-p2-300-clean.tif", pages / "Orchestra 2.tif");
  ProgramRun run(home);
  fs::create_directories(run.home() / "config" / "Orvenda");
  std::ofstream(run.home() / "config" / "Orvenda" / "Kantelo.prefs")
      << "Kantelo preferences 1\ns\tAuto Read Always.\tFalse\n";
  // The pane's rows start 57 pixels down (top border, title and reading-mode panel), 16 high.
  const std::string steps = kAnswerBWWarning + kAnswerTooManyStavesWarning +
                            "wait started timeout 60\n"
                            "wait open-queue-empty timeout 600\n"
                            "wait pane-entries 2 timeout 60\n"
                            "save-picture pages " +
                            (out / "b-stored.png").string() +
                            "\n"
                            "drag pages 30 81 30 62\n"
                            "save-picture pages " +
                            (out / "b-dragged.png").string() +
                            "\n"
                            "click-entry 1 read\n"
                            "click-entry 2 read\n"
                            "save-picture pages " +
                            (out / "b-marked.png").string() +
                            "\n"
                            "wait pages-read timeout 1200\n"
                            "save-picture pages " +
                            (out / "b-read.png").string() +
                            "\n"
                            "quit\n";
  ASSERT_EQ(run.RunScript(steps, {(pages / "Orchestra 1.tif").string(), (pages / "Orchestra 2.tif").string()}, 1800), 0)
      << run.Stderr();
  const QImage stored = Picture(out / "b-stored.png");
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ(Count(stored, 0x40D000) + Count(stored, 0xD04000), 0) << "no page is marked";
  const QImage marked = Picture(out / "b-marked.png");
  ASSERT_FALSE(marked.isNull());
  // Each row shows its dot (the page being read in its own colour) or the being-read colour.
  EXPECT_GT(Count(marked, 0x40D000) + Count(marked, 0xD04000) + Count(marked, 0xFFFFBF), 2 * 40);
  const QImage read = Picture(out / "b-read.png");
  ASSERT_FALSE(read.isNull());
  EXPECT_GT(Count(read, 0xF8F0F8) + Count(read, 0xD8E0F8), 150) << "a group header";
  const std::vector<IndexEntry> index = ReadIndexFile(run.MusicPages() / "!Index");
  ASSERT_EQ(index.size(), 2u);
  for (const IndexEntry& e : index) EXPECT_EQ(e.flags & 1u, 0u) << e.name << " is still marked";
  bool firstPage = false;
  for (const IndexEntry& e : index)
    if (e.pageNumber == 1) firstPage = e.name.find("Orchestra 2") != std::string::npos;
  EXPECT_TRUE(firstPage) << "the page dragged first is the score's first page";
}

}  // namespace
