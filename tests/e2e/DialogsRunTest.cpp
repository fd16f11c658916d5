// The reading road's dialogs in whole-program runs: the black-and-white warning, kept off after
// it was unticked, the resolution dialog, the PDF password and the too-many-staves warning. Each
// dialog's picture is saved and checked on its pixels.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <algorithm>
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
  const fs::path progress = run.home() / "progress.png";
  // The document has one page: it is imported whole, without the page-range question. While it
  // is drawn the progress dialog is in front, and the run looks at it.
  const std::string steps = "wait started timeout 60\nanswer-file \"" + pdf.string() +
                            "\"\nmenu-command 23702\nwait-dialog 182 timeout 120\n"
                            "save-picture front \"" + asked.string() + "\"\ntype-item 3 minuet\n"
                            "save-picture front \"" + typed.string() + "\"\nclick-item 1\n"
                            "wait-dialog 138 timeout 120\nsave-picture front \"" + progress.string() + "\"\n"
                            "wait open-queue-empty timeout 300\nwait pages-read timeout 600\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 900), 1) << run.Stderr();
  EXPECT_TRUE(RefusedForNoStaves(run, "locked-page1.pdf")) << run.Stderr();
  QImage empty(QString::fromStdString(asked.string())), filled(QString::fromStdString(typed.string()));
  EXPECT_TRUE(Drawn(empty));
  EXPECT_NE(empty, filled);  // the password field changed
  EXPECT_TRUE(Drawn(QImage(QString::fromStdString(progress.string()))));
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

// The pixels of `image` inside the rectangle (left, top) to (right, bottom), exclusive, are all
// of one colour.
bool Plain(const QImage& image, int left, int top, int right, int bottom) {
  const QRgb first = image.pixel(left, top);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

// The preferences dialog through the menu: the four panes, a check box of the reading pane
// unticked and still unticked after the other panes were shown, OK; then the scanner settings:
// the same dialog with one pane listed and its OK button retitled.
TEST(DialogsRun, PreferencesThroughTheMenuKeepAChangeAcrossPanes) {
  ProgramRun run(testenv::MakeTempFolder("preferences"));
  auto png = [&run](const std::string& name) { return (run.home() / (name + ".png")).string(); };
  auto save = [&png](const std::string& name) { return "save-picture front \"" + png(name) + "\"\n"; };
  // Item 3 is the pane list; the panes' items follow the dialog's three, so item 5 is the
  // reading pane's "Slurs, hairpins and ties".
  const std::string steps = "wait started timeout 60\nmenu-command 'pref'\nwait-dialog 129 timeout 60\n" +
                            save("pane0") + "select-row 3 1\n" + save("pane1") + "click-item 5\n" +
                            save("pane1-changed") + "select-row 3 2\n" + save("pane2") + "select-row 3 3\n" +
                            save("pane3") + "select-row 3 1\n" + save("pane1-again") +
                            "click-item 1\nmenu-command 23709\nwait-dialog 129 timeout 60\n" + save("scanning") +
                            "click-item 1\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 300), 0) << run.Stderr();
  std::vector<QImage> panes;
  for (const char* name : {"pane0", "pane1", "pane2", "pane3"}) {
    panes.emplace_back(QString::fromStdString(png(name)));
    EXPECT_TRUE(Drawn(panes.back())) << name;
  }
  for (size_t a = 0; a < panes.size(); ++a)
    for (size_t b = a + 1; b < panes.size(); ++b) EXPECT_NE(panes[a], panes[b]) << a << " and " << b;
  const QImage changed(QString::fromStdString(png("pane1-changed"))), again(QString::fromStdString(png("pane1-again")));
  EXPECT_NE(panes[1], changed);  // the check box changed
  EXPECT_EQ(changed, again);     // and stayed changed across the pane switches
  const std::string prefs = ReadAll(run.home() / "config" / "Orvenda" / "Kantelo.prefs");
  EXPECT_NE(prefs.find("Read slurs, hairpins and ties.\tFalse"), std::string::npos) << prefs;
  // The scanner settings list one pane: below its first row the list (16, 16)-(166, 274) is
  // empty, where the preferences list the other three. The OK button (484, 290)-(564, 314) has
  // another title.
  const QImage scanning(QString::fromStdString(png("scanning")));
  ASSERT_TRUE(Drawn(scanning));
  ASSERT_EQ(scanning.size(), panes[0].size());
  EXPECT_TRUE(Plain(scanning, 20, 48, 162, 270));
  EXPECT_FALSE(Plain(panes[0], 20, 48, 162, 270));
  EXPECT_NE(scanning.copy(484, 290, 80, 24), panes[0].copy(484, 290, 80, 24));
}

// One entry of the music pages' index file.
struct IndexEntry {
  std::string name;  // the ASCII letters of the page's name
  int resolution;
  uint32_t flags;
};

std::vector<IndexEntry> IndexEntries(const fs::path& index) {
  const std::string bytes = ReadAll(index);
  auto read32 = [&bytes](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  std::vector<IndexEntry> entries;
  if (bytes.size() < 13) return entries;
  const int count = int(read32(5));
  const size_t size = 4 + 2 * 256 + 4 + 1 + 4 + 4 + 16 + 8 + 2 * 130 + 2;
  for (int i = 0; i < count && 13 + size * size_t(i + 1) <= bytes.size(); ++i) {
    const size_t at = 13 + size * size_t(i);
    IndexEntry e;
    for (size_t k = at + 4; k < at + 4 + 512; ++k)
      if (bytes[k] != 0) e.name += bytes[k];
    e.resolution = int(read32(at + 4 + 512));
    e.flags = read32(at + 4 + 512 + 4 + 1);
    entries.push_back(e);
  }
  return entries;
}

// A PDF document of three pages of staves, its page range answered "1,3": the two pages are
// stored and read. The page-range dialog and the progress dialog of the import are caught open.
TEST(DialogsRun, ThePageRangeOfAPDFChoosesThePagesStored) {
  ProgramRun run(testenv::MakeTempFolder("pdf-range"));
  const fs::path pdf = fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "staves-3.pdf";
  const fs::path asked = run.home() / "range.png", typed = run.home() / "range-typed.png";
  const std::string steps = kAnswerBWWarning + "wait started timeout 60\nanswer-file \"" + pdf.string() +
                            "\"\nmenu-command 23702\nwait-dialog 141 timeout 120\nsave-picture front \"" +
                            asked.string() + "\"\ntype-item 3 1,3\nsave-picture front \"" + typed.string() +
                            "\"\nclick-item 1\nwait open-queue-empty timeout 300\nwait pages-read timeout 900\n"
                            "key cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 1200), 0) << run.Stderr();
  QImage shown(QString::fromStdString(asked.string())), changed(QString::fromStdString(typed.string()));
  EXPECT_TRUE(Drawn(shown));
  EXPECT_NE(shown, changed);  // the range field changed
  const std::vector<IndexEntry> entries = IndexEntries(run.MusicPages() / "!Index");
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> names = {entries[0].name, entries[1].name};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"staves-3-page1.pdf", "staves-3-page3.pdf"}));
}

// The stored-pages dialog over the three pages of a PDF document, stored without being read (the
// preference "Auto Read Always" unticked first, pane 0's item 4): the last page moved to the top,
// all marked and then one unmarked, one deleted. The index holds the new order, the marks and
// the count. (Pages read into a score would be put back in their score's order.)
TEST(DialogsRun, TheStoredPagesDialogReordersMarksAndDeletes) {
  ProgramRun run(testenv::MakeTempFolder("stored-pages"));
  const fs::path pdf = fs::path(KANTELO_TEST_DATA_DIR) / "pdf" / "staves-3.pdf";
  auto png = [&run](const std::string& name) { return (run.home() / (name + ".png")).string(); };
  auto save = [&png](const std::string& name) { return "save-picture front \"" + png(name) + "\"\n"; };
  // The list is item 9; 3 moves the selected page to the top, 10 and 11 mark and unmark, 12
  // deletes (after a question: the page is not read), 13 selects all, 2 closes.
  const std::string steps = kAnswerBWWarning +
                            "wait started timeout 60\nmenu-command 'pref'\nwait-dialog 129 timeout 60\n"
                            "click-item 7\nclick-item 1\nanswer-file \"" + pdf.string() +
                            "\"\nmenu-command 23702\nwait-dialog 141 timeout 120\nclick-item 1\n"
                            "wait open-queue-empty timeout 300\nmenu-command 20504\nwait-dialog 136 timeout 60\n"
                            "select-row 9 2\n" + save("chosen") + "click-item 3\n" + save("moved") +
                            "click-item 13\nclick-item 10\nselect-row 9 1\nclick-item 11\n" + save("unmarked") +
                            "select-row 9 2\nanswer-alert 1\nclick-item 12\n" + save("deleted") +
                            "click-item 2\nkey cmd+Q\n";
  ASSERT_EQ(run.RunScript(steps, {}, 600), 0) << run.Stderr();
  std::vector<QImage> pictures;
  for (const char* name : {"chosen", "moved", "unmarked", "deleted"}) {
    pictures.emplace_back(QString::fromStdString(png(name)));
    EXPECT_TRUE(Drawn(pictures.back())) << name;
  }
  for (size_t k = 1; k < pictures.size(); ++k) EXPECT_NE(pictures[k - 1], pictures[k]) << k;
  const std::vector<IndexEntry> entries = IndexEntries(run.MusicPages() / "!Index");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "staves-3-page3.pdf");
  EXPECT_EQ(entries[1].name, "staves-3-page1.pdf");
  EXPECT_TRUE(entries[0].flags & 1u) << "marked for reading";
  EXPECT_FALSE(entries[1].flags & 1u) << "unmarked";
}

}  // namespace
