// Opening files: the order the open queue is worked in, how a file's kind is found, pages and
// resolutions of page images, stave sidecar files, and the recent-file list.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/OpenFiles.h"
#include "host/core/Utf8.h"
#include "host/events/CarbonEvents.h"
#include "host/windows/Windows.h"
#include "pages/PageFolders.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "platform/Paths.h"
#include "reading/ReadingState.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// Converts a host path to the path form the program's own calls take. The conversion returns 0 on
// success. EXPECT is used because the ASSERT macros need a function returning void, and this one
// returns the string.
std::u16string ProgramPath(const fs::path& posix) {
  char16_t path[1024];
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.string().c_str(), path, 1024), 0);
  return path;
}

std::string Utf8(const char16_t* text) { return host::Utf16ToUtf8(std::u16string(text)); }

// A 1-bit TIFF of `pages` pages of 64 x 64 white pixels at `dpi`.
void WriteTiff(const fs::path& file, int pages, float dpi) {
  // The libtiff handlers are process-wide, so the library stays quiet for the tests that run after
  // this one too.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(file.string().c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  // 64 pixels at one bit each fill 8 bytes. With PHOTOMETRIC_MINISWHITE below, zero bits are
  // white.
  std::vector<uint8_t> row(8, 0);
  for (int p = 0; p < pages; p++) {
    // TIFFWriteDirectory ends the current page and starts an empty directory, so the tags have to
    // be set again for every page.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 64);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (uint32_t r = 0; r < 64; r++) ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), r, 0), 1);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends the value low byte first. Going through uint32_t makes the shift well defined for
// negative values: -3 becomes FD FF FF FF.
void Put32(std::vector<uint8_t>& bytes, int32_t value) {
  for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// The members stand in the order in which Sidecar writes them, six 32-bit values per stave.
struct SidecarStave {
  int32_t lines, joined, left, top, width, height;
};

// The count is written as given and not taken from staves.size(), so a test can build a file that
// promises more staves than it holds, or a negative number of them.
std::vector<uint8_t> Sidecar(int32_t count, const std::vector<SidecarStave>& staves) {
  std::vector<uint8_t> bytes;
  Put32(bytes, count);
  for (const SidecarStave& s : staves)
    for (int32_t v : {s.lines, s.joined, s.left, s.top, s.width, s.height}) Put32(bytes, v);
  return bytes;
}

// The 1-bit page image the sidecar reader looks at (set bits are ink), and what the hooks saw.
struct Recorder {
  // Width, height and rowBytes belong together: 800 one-bit pixels take 100 bytes a row, and the
  // image below holds 100 x 600 bytes. InkColumn does no bounds check, so a column must stay
  // inside these sizes.
  int width = 800, height = 600;
  int rowBytes = 100;
  std::vector<uint8_t> image = std::vector<uint8_t>(size_t(100) * 600, 0);
  std::vector<std::string> events;
};
// The hook lambdas capture nothing, so they reach the running test's Recorder through this
// pointer. SetUp points it at the fixture's member and TearDown clears it.
Recorder* recorder = nullptr;

class OpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testenv::MakeTempFolder("openfiles");
    recorder = &rec;
    // The queue, the recent-file list and openScan are globals that outlive a test, so their
    // counts are put back to zero before each one.
    g_NFilesToOpen = 0;
    g_NRecentFiles = 0;
    openScan.nStaves = 0;
    openScan.scannedDpi = 300;
    // An opened image is loaded and handed to pre-processing, which refuses it here: nothing
    // is stored in the page store.
    hooks.set(PreProcessImage, [](int, bool) {
      // The text starts with the resolution in force at the call and ends with the file's path.
      // Tests compare the front part or search for the file name.
      recorder->events.push_back("dpi " + std::to_string(openScan.scannedDpi) + " " + Utf8(scannedFile));
      return false;
    });
    // Stands in for the resolution dialog and gives no answer: it notes the value on offer and the
    // prompt number, and leaves scannedDpi as it was.
    hooks.set(ShowDpiModalDlg, [](int prompt) {
      recorder->events.push_back("ask " + std::to_string(openScan.scannedDpi) + " " + std::to_string(prompt));
    });
    hooks.set(LoadPDF, [](const char16_t* path) {
      recorder->events.push_back("pdf " + Utf8(path));
      return true;
    });
    hooks.set(makeBackup, [](bool forced, bool) { recorder->events.push_back(forced ? "backup forced" : "backup"); });
    hooks.set(autoReadPages, [](bool now) { recorder->events.push_back(now ? "read" : "post read"); });
    hooks.set(GetImagePtr, [](const uint8_t** data, int* rowBytes, int* width, int* height) {
      *data = recorder->image.data();
      *rowBytes = recorder->rowBytes;
      *width = recorder->width;
      *height = recorder->height;
      return true;
    });
  }
  void TearDown() override { recorder = nullptr; }

  // Adds one file under its program path; the hint is optional. A failed ASSERT leaves this helper
  // and not the calling test, though the test is still marked as failed.
  void Queue(const fs::path& file, const char16_t* hint = nullptr) {
    ASSERT_TRUE(QueueFileToOpen(ProgramPath(file).c_str(), hint));
  }

  // Ink on rows [from, to) at x.
  void InkColumn(int x, int from, int to) {
    // The leftmost pixel of a byte is its lowest bit. For x = 44 that is byte 5, bit 4, so 0x10 is
    // set in each row.
    for (int y = from; y < to; y++) rec.image[size_t(y) * rec.rowBytes + x / 8] |= uint8_t(1u << (x % 8));
  }

  fs::path folder;
  Recorder rec;
  testenv::AlertRecorder alerts;
  // Declared last and so destroyed first, while rec and alerts still exist.
  HookGuard hooks;
};

TEST_F(OpenFilesTest, QueueIsWorkedInCollationOrderIgnoringCase) {
  WriteTiff(folder / "b.tif", 1, 300);
  WriteTiff(folder / "A.tif", 1, 300);
  // The three bytes are mere filler. The test looks for the backup request that opening a score
  // file brings, not for a loaded score.
  WriteBytes(folder / "c.opt", {1, 2, 3});
  Queue(folder / "b.tif");
  Queue(folder / "A.tif");
  Queue(folder / "c.opt");
  OpenNextFile();
  // A lower bound is enough, as the read requests add further events. ASSERT stops here if there
  // are too few to index.
  ASSERT_GE(rec.events.size(), 3u);
  EXPECT_NE(rec.events[0].find("A.tif"), std::string::npos) << rec.events[0];
  EXPECT_NE(rec.events[1].find("b.tif"), std::string::npos) << rec.events[1];
  EXPECT_EQ(rec.events[2], "backup forced");  // the score file comes last
  // Images were opened: reading is asked for before and after the queue is cleared.
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "read"), 2);
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_FALSE(g_OpeningFiles);
}

// "document" has neither extension nor hint and is known by its %PDF start. "hinted" holds four
// zero bytes, so its hint alone makes it a PDF. "unknown" matches nothing and leaves no event, so
// two PDF events and two read requests remain.
TEST_F(OpenFilesTest, KindComesFromHintThenContents) {
  WriteBytes(folder / "document", {'%', 'P', 'D', 'F', '-', '1'});
  WriteBytes(folder / "hinted", {0, 0, 0, 0});
  WriteBytes(folder / "unknown", {'a', 'b', 'c', 'd', 'e'});
  Queue(folder / "document");
  Queue(folder / "hinted", u".pdf");
  Queue(folder / "unknown");
  OpenNextFile();
  ASSERT_EQ(rec.events.size(), 4u);
  EXPECT_EQ(rec.events[0], "pdf " + Utf8(ProgramPath(folder / "document").c_str()));
  EXPECT_EQ(rec.events[1], "pdf " + Utf8(ProgramPath(folder / "hinted").c_str()));
  EXPECT_EQ(rec.events[2], "read");
  EXPECT_EQ(rec.events[3], "read");
}

constexpr int kEscapeKey = 53;

TEST_F(OpenFilesTest, EscapeEmptiesTheQueueAndSkipsReading) {
  WriteBytes(folder / "a.pdf", {'%', 'P', 'D', 'F'});
  WriteBytes(folder / "b.pdf", {'%', 'P', 'D', 'F'});
  Queue(folder / "a.pdf");
  Queue(folder / "b.pdf");
  if (!host::IsFrontProcess()) GTEST_SKIP() << "the keyboard is read only while the program is in front";
  // The key is down before the queue is started, yet a.pdf is still expected to open: Escape stops
  // the files after the first, not the first itself.
  host::NoteKeyDown(kEscapeKey, true);
  OpenNextFile();
  // Releases the key so that later tests in the same process do not find it held.
  host::NoteKeyDown(kEscapeKey, false);
  // A single event shows both that b.pdf was dropped and that no reading was requested.
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_NE(rec.events[0].find("a.pdf"), std::string::npos);
  EXPECT_EQ(g_NFilesToOpen, 0);
}

TEST_F(OpenFilesTest, EveryTiffPageIsOpenedAndOddResolutionsAreAskedFor) {
  struct Case {
    int pages;
    float dpi;
    std::vector<std::string> expected;
  };
  // 300 and 145 dpi are taken without a question, and three pages give three loads. 100 dpi is
  // asked about with 150 on offer, 900 dpi with 600. In those two cases the question is the sole
  // event, so the page goes no further while the dialog gives no answer.
  const std::vector<Case> cases = {
      {3, 300, {"dpi 300", "dpi 300", "dpi 300"}},
      {1, 145, {"dpi 145"}},
      {1, 100, {"ask 150 520"}},
      {1, 900, {"ask 600 520"}},
  };
  for (const Case& c : cases) {
    rec.events.clear();
    fs::path file = folder / ("pages" + std::to_string(c.pages) + "_" + std::to_string(int(c.dpi)) + ".tif");
    WriteTiff(file, c.pages, c.dpi);
    g_NFilesToOpen = 0;
    Queue(file);
    // LoadScan is called directly and not through OpenNextFile, so the exact event counts below
    // contain no read requests.
    LoadScan();
    ASSERT_EQ(rec.events.size(), c.expected.size()) << file;
    // The expected strings are prefixes, because a "dpi" event goes on with the file's path.
    for (size_t i = 0; i < c.expected.size(); i++) EXPECT_EQ(rec.events[i].substr(0, c.expected[i].size()), c.expected[i]);
  }
}

TEST_F(OpenFilesTest, UnreadableTiffGivesNoPages) {
  // The program's own message for a TIFF file it cannot read.
  char16_t expected[256];
  // Looked up by number, so the test does not depend on the wording of the message.
  ASSERT_TRUE(Msgs_Lookup(725, expected, 256));
  // Bytes 4 to 7 of a TIFF header give the offset of the first directory. The first two files say
  // 0x7FFFFFFF in their own byte order; the third ends before the offset.
  const std::vector<std::vector<uint8_t>> damaged = {
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},  // first directory beyond the end
      {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xFF},  // the same, big-endian
      {'I', 'I', 42, 0},                          // header cut short
  };
  for (size_t i = 0; i < damaged.size(); i++) {
    rec.events.clear();
    alerts.Clear();
    g_NFilesToOpen = 0;
    WriteBytes(folder / "broken.tif", damaged[i]);
    Queue(folder / "broken.tif");
    LoadScan();
    EXPECT_TRUE(rec.events.empty()) << i;
    ASSERT_EQ(alerts.Shown().size(), 1u) << i;
    EXPECT_EQ(alerts.Shown()[0].text, std::u16string(expected)) << i;
  }
}

TEST_F(OpenFilesTest, SidecarKeepsAtMostTwelveStaves) {
  std::vector<SidecarStave> staves;
  // Stave i starts at row 20 + 40 * i and is 20 rows high. The last of the 14 ends at row 560,
  // inside the 600-row image, so no stave is lost for its position and the limit of twelve alone
  // is tested.
  for (int i = 0; i < 14; i++) staves.push_back({5, i > 0, 40, 20 + 40 * i, 700, 20});
  WriteBytes(folder / "page.tif.stv", Sidecar(14, staves));
  ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "page.tif.stv").c_str()));
  EXPECT_EQ(openScan.nStaves, 12);
  const StaveData& s = openScan.staves[11];
  // Unary plus yields a promoted copy of the field, so the macros compare and print a plain number
  // however narrow the field's type is.
  EXPECT_EQ(+s.left, 40);
  EXPECT_EQ(+s.right, 740);
  EXPECT_EQ(+s.top, 20 + 40 * 11);
  EXPECT_EQ(+s.bottom, 40 + 40 * 11);
  // The middle of 40 and 740.
  EXPECT_EQ(+s.centreX, 390);
  EXPECT_EQ(+s.kind, 0);
  EXPECT_EQ(+s.innerLeft, -1);
  // The first stave starts system 1; the staves joined to it share it.
  EXPECT_EQ(+openScan.staves[0].system, 1);
  EXPECT_EQ(+s.system, 1);
  // Straight, evenly spaced lines: line 3 of 5 lies 15 rows below the top at every sample.
  EXPECT_EQ(openScan.staveLineY[11][3][0], 15);
  EXPECT_EQ(openScan.staveLineY[11][3][1023], 15);
  EXPECT_EQ(openScan.staveLinesBuilt[11], 1);
}

TEST_F(OpenFilesTest, BarlineInkDecidesWhetherStavesShareASystem) {
  // Stave 1 ends at row 100, stave 2 starts at row 140: the 40 rows between are examined.
  for (int inked : {36, 35}) {
    // Without this the 36 rows of the first pass would still be inked in the second, and the
    // 35-row case would never be tried.
    std::fill(rec.image.begin(), rec.image.end(), 0);
    // x = 44 is 4 pixels right of the staves' left edge. The ink covers rows 105 to 140 in the
    // first pass and 106 to 140 in the second.
    InkColumn(44, 141 - inked, 141);
    openScan.scannedDpi = 300;
    // Both staves have joined = 0, so the ink has to decide the system.
    WriteBytes(folder / "s.stv", Sidecar(2, {{5, 0, 40, 80, 700, 20}, {5, 0, 40, 140, 700, 20}}));
    ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "s.stv").c_str()));
    ASSERT_EQ(openScan.nStaves, 2);
    EXPECT_EQ(+openScan.staves[0].system, 1);
    // 36 of 40 rows, 90 percent, join the staves; 35 rows do not, and stave 2 starts system 2.
    EXPECT_EQ(+openScan.staves[1].system, inked == 36 ? 1 : 2) << inked << " rows inked";
  }
}

TEST_F(OpenFilesTest, LineCountsGiveTheStaveKind) {
  for (auto [lines, kind] : std::vector<std::pair<int, int>>{{1, 2}, {3, 2}, {4, 1}, {5, 0}, {6, 1}}) {
    // A single line has no gaps, so its stave has height 0 and is still accepted.
    WriteBytes(folder / "k.stv", Sidecar(1, {{lines, 0, 10, 10, 300, lines == 1 ? 0 : 30}}));
    ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "k.stv").c_str()));
    EXPECT_EQ(+openScan.staves[0].kind, kind) << lines << " lines";
    // The last line lies at the full height of the stave: offset 30, or 0 for a single line.
    EXPECT_EQ(openScan.staveLineY[0][lines - 1][512], lines == 1 ? 0 : 30);
  }
}

TEST_F(OpenFilesTest, DamagedSidecarIsIgnoredWithAMessage) {
  // Loads a sound stave first, with its bottom at 10 + 40 = 50, so the loop can show that a
  // refused file leaves the earlier staves in place.
  WriteBytes(folder / "good.stv", Sidecar(1, {{5, 0, 10, 10, 300, 40}}));
  ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "good.stv").c_str()));
  const std::vector<std::vector<uint8_t>> bad = {
      {},                                                  // empty
      Sidecar(2, {{5, 0, 10, 10, 300, 40}}),               // one stave short
      Sidecar(1, {{0, 0, 10, 10, 300, 40}}),               // no lines
      Sidecar(1, {{7, 0, 10, 10, 300, 40}}),               // more lines than a stave can keep
      Sidecar(1, {{9, 0, 10, 10, 300, 40}}),               // more lines than the field allows
      Sidecar(1, {{5, 0, 10, 10, 0, 40}}),                 // no width
      Sidecar(-3, {}),                                     // negative count
  };
  for (size_t i = 0; i < bad.size(); i++) {
    alerts.Clear();
    WriteBytes(folder / "bad.stv", bad[i]);
    EXPECT_FALSE(LoadStvFile(ProgramPath(folder / "bad.stv").c_str())) << i;
    EXPECT_EQ(alerts.Shown().size(), 1u) << i;
    EXPECT_EQ(openScan.nStaves, 1) << i;
    EXPECT_EQ(+openScan.staves[0].bottom, 50) << i;
  }
  // Positions beyond the image are brought inside it.
  WriteBytes(folder / "wide.stv", Sidecar(1, {{5, 0, -20, 590, 5000, 40}}));
  ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "wide.stv").c_str()));
  // Left -20 becomes 0. The right edge, -20 + 5000 = 4980, becomes 799, and the bottom, 590 + 40 =
  // 630, becomes 599.
  EXPECT_EQ(+openScan.staves[0].left, 0);
  EXPECT_EQ(+openScan.staves[0].right, rec.width - 1);
  EXPECT_EQ(+openScan.staves[0].bottom, rec.height - 1);
  // Huge values do not overflow on their way into the image.
  WriteBytes(folder / "huge.stv", Sidecar(1, {{5, 0, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0}}));
  ASSERT_TRUE(LoadStvFile(ProgramPath(folder / "huge.stv").c_str()));
  // Left plus width is 4294967264 here, too large for a signed 32-bit sum. Both edges end on the
  // last column, so a stave may come out with equal left and right.
  EXPECT_EQ(+openScan.staves[0].left, rec.width - 1);
  EXPECT_EQ(+openScan.staves[0].right, rec.width - 1);
  EXPECT_EQ(+openScan.staves[0].bottom, rec.height - 1);
  // A missing file is simply not read.
  EXPECT_FALSE(LoadStvFile(ProgramPath(folder / "none.stv").c_str()));
}

TEST_F(OpenFilesTest, PageImageIsLoadedAndPreProcessedOnce) {
  WriteTiff(folder / "page.tif", 1, 300);
  // Static, because a lambda without captures can still use it. It is set again on the next line
  // since it keeps its value if the test is repeated in one process.
  static int colours = 0;
  colours = 0;
  HookGuard hook;
  // Replaces the fixture's refusing hook, so that pre-processing succeeds in this test.
  hook.set(PreProcessImage, [](int c, bool) {
    colours = c;
    return true;
  });
  // Start state for the first load. The test does not touch the flag again, so the second load
  // finds what the first one left.
  DoneGreyScale = false;
  std::u16string path = ProgramPath(folder / "page.tif");
  EXPECT_TRUE(LoadMainSprite(path.c_str()));
  // A 1-bit page is handed on as an image of two colours.
  EXPECT_EQ(colours, 2);
  EXPECT_EQ(imageBufferWidth, 64);
  EXPECT_EQ(imageBufferHeight, 64);
  EXPECT_EQ(std::u16string(scannedFile), path);
  ASSERT_NE(scannedgreyArea, nullptr);
  // The grey image was prepared already: the image is loaded again but not pre-processed.
  colours = 0;
  // False here means that nothing was pre-processed, not that the load failed. The zero in colours
  // confirms that the hook was not called.
  EXPECT_FALSE(LoadMainSprite(path.c_str()));
  EXPECT_EQ(colours, 0);
  // A file that is not an image is reported and loads nothing.
  WriteBytes(folder / "not.tif", {'n', 'o', 'p', 'e'});
  alerts.Clear();
  EXPECT_FALSE(LoadMainSprite(ProgramPath(folder / "not.tif").c_str()));
  EXPECT_EQ(alerts.Shown().size(), 1u);
}

TEST_F(OpenFilesTest, RecentFilesKeepFiveWithoutRepeats) {
  // New entries go to the front, so after this loop the list reads e, d, c, b, a.
  for (const char16_t* p : {u"D:a.opt", u"D:b.opt", u"D:c.opt", u"D:d.opt", u"D:e.opt"}) addRecentFile(p);
  EXPECT_EQ(g_NRecentFiles, 5);
  addRecentFile(u"D:f.opt");
  EXPECT_EQ(g_NRecentFiles, 5);
  EXPECT_EQ(std::u16string(g_RecentFileList[0]), u"D:f.opt");
  EXPECT_EQ(std::u16string(g_RecentFileList[4]), u"D:b.opt");  // a.opt fell off
  addRecentFile(u"D:D.OPT");  // third, named in other case
  EXPECT_EQ(g_NRecentFiles, 5);
  // The list was f, e, d, c, b. The match ignores case, so d is taken out and the new spelling
  // goes to the front: D, f, e, c, b. The count stays at five and nothing falls off the end.
  EXPECT_EQ(std::u16string(g_RecentFileList[0]), u"D:D.OPT");
  EXPECT_EQ(std::u16string(g_RecentFileList[1]), u"D:f.opt");
  EXPECT_EQ(std::u16string(g_RecentFileList[2]), u"D:e.opt");
  EXPECT_EQ(std::u16string(g_RecentFileList[3]), u"D:c.opt");

  char16_t text[kRecentFileMenuUnits];
  makeRecentFileMenuItem(1, text);
  // The index counts from 0 but the label from 1, and the "D:" in front of the name is left out.
  EXPECT_EQ(std::u16string(text), u"2 f.opt");
  // With five entries the last index is 4, so 5 gives an empty text.
  makeRecentFileMenuItem(5, text);
  EXPECT_EQ(std::u16string(text), u"");
}

// The fuzz target stave_sidecar starts from the committed sidecars of tests/data/fuzz (made by
// tools/fuzz_seeds.py): each must load whole.
TEST_F(OpenFilesTest, CommittedFuzzSeedSidecarsLoad) {
  struct Case {
    const char* file;
    int staves, lines;
  } cases[] = {{"minuet-300.tif.stv", 8, 5}, {"tablature.tif.stv", 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears the previous case's count, so the number checked below must come from this load.
    openScan.nStaves = 0;
    ASSERT_TRUE(LoadStvFile(ProgramPath(fs::path(KANTELO_TEST_DATA_DIR) / "fuzz" / "stave_sidecar" / c.file).c_str()));
    ASSERT_EQ(openScan.nStaves, c.staves);
    for (int i = 0; i < c.staves; i++) EXPECT_EQ(+openScan.staves[i].lines, c.lines) << i;
  }
}

}  // namespace
