// Stave finding on small synthetic pages (through the engine, as the page shown), the warning
// bits, the resolution advice, the list of pages with stave warnings, and stave fitting.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/heapmem.h"
#include "host/events/CarbonEvents.h"
#include "pages/PageData.h"
#include "pages/PageList.h"
#include "pages/PageStoreFixture.h"
#include "platform/Choices.h"
#include "platform/Msgs.h"
#include "reading/IntakeFixture.h"
#include "reading/ReadingState.h"
#include "reading/StaveFinding.h"
#include "reading/StaveGeometry.h"

namespace {

using intaketest::Image;

struct StaveSpec {
  int x0, x1, top, gap, lines = 5, thickness = 3;
};

void DrawStave(Image& image, const StaveSpec& s) {
  for (int l = 0; l < s.lines; ++l)
    for (int t = 0; t < s.thickness; ++t)
      for (int x = s.x0; x < s.x1; ++x) image.at(x, s.top + l * s.gap + t) = 1;
}

// A barline joining the left ends of staves from y0 to y1.
void DrawBar(Image& image, int x, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int t = 0; t < 3; ++t) image.at(x + t, y) = 1;
}

std::u16string Message(int number) {
  char16_t text[512];
  Msgs_Lookup(number, text, 512);
  return text;
}

class StaveFindingTest : public pagestest::PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    getfpath_setappfolder(KANTELO_SOURCE_DIR);
    nDodgyPages = 0;
    ReadingThread = 0;
    FindingStaves = 0;
    StopReading = false;
    // One stored page, shown.
    nScans = 1;
    currScan = 0;
    ScanList[0].folder = 0;
    imageexists = true;
  }
  void TearDown() override {
    heapmem_setlimit(0);
    ReadingThread = 0;
    FindingStaves = 0;
    StopReading = false;
    nDodgyPages = 0;
    PageStoreTest::TearDown();
  }
  static void Show(const Image& image, int dpi = 300) { intaketest::IntakeTest::Page(image, dpi); }

  // Runs FindStaves on the page shown.
  bool Find(stave* st, int* count, StaveFindingNotes* notes = nullptr, readscanattr* rs = &openScan) {
    sprite_header* h = Sprite_Header(openScan.imageArea);
    if (rs != &openScan) {
      rs->imageInfo = openScan.imageInfo;
      rs->scannedDpi = openScan.scannedDpi;
    }
    return FindStaves(reinterpret_cast<const char*>(Sprite_Pixels(openScan.imageArea)), h->width, h->height, st,
                      count, rs, notes);
  }
  bool Alerted(int number) const {
    const std::u16string text = Message(number);
    for (const auto& a : alerts_.Shown())
      if (a.text.find(text) != std::u16string::npos) return true;
    return false;
  }
};

// Two staves joined by a barline form one system; a third below a blank margin starts another.
TEST_F(StaveFindingTest, FindsStavesLinesAndSystems) {
  Image page(1700, 1400, 1, 0);
  const StaveSpec specs[3] = {{150, 1550, 200, 20}, {150, 1550, 400, 20}, {150, 1550, 800, 20}};
  for (const auto& s : specs) DrawStave(page, s);
  DrawBar(page, 150, 200, 483);
  Show(page);
  ScanList[0].flags = 0;
  stave st[kStaveFindingArray]{};
  int count = -1;
  StaveFindingNotes notes;
  ASSERT_TRUE(Find(st, &count, &notes));
  ASSERT_EQ(count, 3);
  const int systems[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(st[i].lines, 5);
    EXPECT_EQ(st[i].kind, kStaveNormal);
    EXPECT_EQ(st[i].system, systems[i]);
    EXPECT_EQ(st[i].innerRight, -1);
    EXPECT_NEAR(st[i].left, specs[i].x0, 3);
    EXPECT_NEAR(st[i].right, specs[i].x1, 3);
    for (int line = 0; line < 5; ++line)
      for (int x : {300, 800, 1400}) {
        const double truth = specs[i].top + line * specs[i].gap + 1;  // middle of the 3-pixel line
        EXPECT_NEAR(st[i].top + GetStaveYL(st, i, line, x, &openScan), truth, 1.0) << line << " at " << x;
      }
  }
  // A clean page at a good resolution gets no warning.
  EXPECT_EQ(ScanList[0].flags & kStaveWarningMask, 0u);
  EXPECT_FALSE(notes.dodgy);
  EXPECT_EQ(nDodgyPages, 0);
}

// A stave interrupted by an indented coda (set a little higher, as codas often are) comes back as
// one record with both halves' ends, each half's lines where it has them.
TEST_F(StaveFindingTest, JoinsHalvesSideBySide) {
  Image page(1700, 1000, 1, 0);
  DrawStave(page, {150, 1550, 200, 20});
  DrawStave(page, {150, 800, 500, 20});
  DrawStave(page, {900, 1550, 495, 20});
  Show(page);
  stave st[kStaveFindingArray]{};
  int count = 0;
  ASSERT_TRUE(Find(st, &count));
  ASSERT_EQ(count, 2);
  EXPECT_LT(st[1].innerRight, st[1].innerLeft);
  EXPECT_NEAR(st[1].innerRight, 800, 3);
  EXPECT_NEAR(st[1].innerLeft, 900, 3);
  EXPECT_NEAR(st[1].left, 150, 3);
  EXPECT_NEAR(st[1].right, 1550, 3);
  EXPECT_NEAR(st[1].top, 496, 1);
  EXPECT_NEAR(st[1].top + GetStaveYL(st, 1, 4, 400, &openScan), 581, 1.0);
  EXPECT_NEAR(st[1].top + GetStaveYL(st, 1, 4, 1300, &openScan), 576, 1.0);
}

// Thirteen staves: the first twelve are kept, without a warning, and stored with the page.
TEST_F(StaveFindingTest, KeepsTwelveOfThirteen) {
  Image page(1400, 2000, 1, 0);
  for (int k = 0; k < 13; ++k) DrawStave(page, {120, 1280, 60 + k * 145, 18});
  Show(page);
  stave st[kStaveFindingArray]{};
  int count = 0;
  ASSERT_TRUE(Find(st, &count));
  EXPECT_EQ(count, 12);
  EXPECT_NEAR(st[11].top, 60 + 11 * 145 + 1, 2);
  EXPECT_EQ(ScanList[0].flags & kStaveWarningMask, 0u);

  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, 0, false);
  std::filesystem::create_directories(std::filesystem::path(pagestest::Posix(path)).parent_path());
  makeStaveData(true);
  openScan.nStaves = 0;
  loadStaveData(nullptr, nullptr);
  ASSERT_EQ(openScan.nStaves, 12);
  EXPECT_EQ(int(openScan.staves[11].top), int(st[11].top));
}

// A page cut to twelve staves is noted, and finding the staves of the page shown then shows the
// too-many-staves warning once while its flag is set; a page of twelve is not noted.
TEST_F(StaveFindingTest, ACutPageShowsTheTooManyStavesWarningOnce) {
  static int shown;
  HookGuard guard;
  guard.set(ShowProStavesWarningModalDlg, [] { ++shown; });
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, 0, false);
  std::filesystem::create_directories(std::filesystem::path(pagestest::Posix(path)).parent_path());
  struct Case {
    int staves;
    uint8_t flag;
    bool cut;
    int warnings;
  };
  const Case cases[] = {{13, 1, true, 1}, {13, 0, true, 0}, {12, 1, false, 0}};
  const uint8_t kept = ShowProStavesWarning;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.staves << " staves, flag " << int(c.flag));
    Image page(1400, 2000, 1, 0);
    for (int k = 0; k < c.staves; ++k) DrawStave(page, {120, 1280, 60 + k * 145, 18});
    Show(page);
    ShowProStavesWarning = c.flag;
    shown = 0;
    StaveFindingNotes notes;
    makeStaveData(false, &notes);
    EXPECT_EQ(notes.cutToTwelve, c.cut);
    EXPECT_EQ(openScan.nStaves, 12);
    EXPECT_EQ(shown, c.warnings);
    // The notes alone show the same.
    shown = 0;
    ShowStaveFindingWarnings(notes);
    EXPECT_EQ(shown, c.warnings);
  }
  ShowProStavesWarning = kept;
}

// Bad pages: each row is a page, what FindStaves answers and the warning bits it leaves.
TEST_F(StaveFindingTest, BlankTextAndOneLinePages) {
  struct Case {
    const char* name;
    void (*draw)(Image&);
    bool result;
    uint32_t bits;
  };
  const Case cases[] = {
      {"blank", [](Image&) {}, false, 0},
      {"text", [](Image& p) {
         for (int row = 0; row < 8; ++row)
           for (int c = 0; c < 40; ++c) p.box(120 + c * 30, 150 + row * 90, 120 + c * 30 + 18, 150 + row * 90 + 26, 1);
       }, true, kStaveWarningNoStaves},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image page(1400, 1000, 1, 0);
    c.draw(page);
    Show(page);
    ScanList[0].flags = 0x520;  // left from an earlier finding
    stave st[kStaveFindingArray]{};
    int count = -1;
    EXPECT_EQ(Find(st, &count), c.result);
    EXPECT_EQ(count, 0);
    if (c.result)
      EXPECT_EQ(ScanList[0].flags & kStaveWarningMask, c.bits);
    else
      EXPECT_EQ(ScanList[0].flags & kStaveWarningMask, 0x520u) << "a page without ink keeps its flags";
    EXPECT_EQ(nDodgyPages, c.bits != 0 ? 1 : 0);
  }
}

// On the reading task the page list is left alone: the bits and the note come back instead.
TEST_F(StaveFindingTest, ReadingTaskHandsWarningsBack) {
  Image page(1400, 1000, 1, 0);
  for (int row = 0; row < 8; ++row)
    for (int c = 0; c < 40; ++c) page.box(120 + c * 30, 150 + row * 90, 138 + c * 30, 176 + row * 90, 1);
  Show(page);
  ReadingPage = 0;
  ScanList[0].flags = 0x520;
  stave st[kStaveFindingArray]{};
  int count = -1;
  StaveFindingNotes notes;
  EXPECT_TRUE(Find(st, &count, &notes, &readScan));
  EXPECT_TRUE(notes.flagsComputed);
  EXPECT_EQ(notes.warningBits, kStaveWarningNoStaves);
  EXPECT_TRUE(notes.dodgy);
  EXPECT_EQ(ScanList[0].flags, 0x520u);
  EXPECT_EQ(nDodgyPages, 0);
  readScan.imageInfo = {};
  // The task's progress went out as events that no event loop takes here.
  FlushEventQueue(GetMainEventQueue());
}

// makeStaveData while a page is read: the page shown loses its staves in memory, nothing is
// stored, and message 1199 only once the task is past its staves.
TEST_F(StaveFindingTest, MakeStaveDataDuringARead) {
  Show(Image(400, 300, 1, 0));
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, 0, false);
  for (int finding : {1, 0}) {
    SCOPED_TRACE(finding);
    alerts_.Clear();
    openScan.nStaves = 3;
    ReadingThread = 1;
    FindingStaves = finding;
    makeStaveData(true);
    EXPECT_EQ(openScan.nStaves, 0);
    EXPECT_EQ(Alerted(kMessageStavesWhileReading), finding == 0);
    EXPECT_FALSE(std::filesystem::exists(pagestest::Posix(path)));
  }
}

// Escape during stave finding stops it: no staves, and an empty table is stored with the page.
TEST_F(StaveFindingTest, EscapeStoresAnEmptyTable) {
  Image page(1400, 800, 1, 0);
  DrawStave(page, {120, 1280, 200, 20});
  Show(page);
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, 0, false);
  std::filesystem::create_directories(std::filesystem::path(pagestest::Posix(path)).parent_path());
  HookGuard guard;
  guard.set(UpdateProgressDialog, [](int percent) {
    if (percent >= 10) StopReading = true;
  });
  openScan.nStaves = 2;
  StaveFindingNotes notes;
  makeStaveData(true, &notes);
  EXPECT_TRUE(notes.stopped);
  EXPECT_FALSE(notes.engineFailed);
  EXPECT_EQ(notes.warningBits, 0u) << "a stopped finding warns of no missing staves";
  EXPECT_EQ(openScan.nStaves, 0);
  openScan.nStaves = 5;
  loadStaveData(nullptr, nullptr);
  EXPECT_EQ(openScan.nStaves, 0);
  EXPECT_TRUE(std::filesystem::exists(pagestest::Posix(path)));
}

// An engine failure on the main thread (the engine heap runs out): false with no staves, the
// page flags untouched, message 1244; the next stave finding works.
TEST_F(StaveFindingTest, EngineFailureOnTheMainThread) {
  Image page(1400, 800, 1, 0);
  DrawStave(page, {120, 1280, 200, 20});
  Show(page);
  ScanList[0].flags = 0x120;
  stave st[kStaveFindingArray]{};
  int count = -1;
  {
    HookGuard guard;
    guard.set(UpdateProgressDialog, [](int) { heapmem_setlimit(1); });
    StaveFindingNotes notes;
    EXPECT_FALSE(Find(st, &count, &notes));
    EXPECT_TRUE(notes.engineFailed);
  }
  heapmem_setlimit(0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ScanList[0].flags, 0x120u);
  EXPECT_TRUE(Alerted(kMessageEngineStopped));
  EXPECT_TRUE(Find(st, &count));
  EXPECT_EQ(count, 1);
}

// The warnings worked out from the staves found: each row lists the staves' line counts and
// heights, whether one is doubtful, the warning option, and what is left and raised.
TEST_F(StaveFindingTest, WarningsFromTheStavesFound) {
  struct Case {
    const char* name;
    std::vector<int> lines;
    int height;
    bool doubtful, percussionWarning;
    int kept;
    uint32_t bits;
    bool warned;
  };
  const Case cases[] = {
      {"one-line staves only", {1, 1, 1}, 80, false, true, 0, kStaveWarningFewLines, true},
      {"one-line staves, warning off", {1, 1}, 80, false, false, 0, kStaveWarningNoStaves, true},
      {"one-line and five-line staves", {5, 1, 5}, 80, false, true, 2, kStaveWarningFewLines, false},
      {"badly followed", {5, 5}, 80, true, true, 2, kStaveWarningBadStaves, true},
      {"too small", {5, 5}, 30, false, true, 2, kStaveWarningResolution, true},
      {"clean", {5, 6}, 80, false, true, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookGuard guard;
    if (!c.percussionWarning) guard.set(ShowPercussionStavesWarningOn, [] { return false; });
    openScan.scannedDpi = 300;
    stave st[kStaveFindingArray]{};
    int count = int(c.lines.size());
    for (int i = 0; i < count; ++i) {
      st[i].lines = int16_t(c.lines[i]);
      st[i].top = int16_t(100 + 200 * i);
      st[i].bottom = int16_t(st[i].top + c.height);
      openScan.staveLinesDoubtful[i] = c.doubtful;
      openScan.staveLineY[i][0][0] = int16_t(i);  // marks which table entry moved where
    }
    bool warned = false;
    EXPECT_EQ(StaveWarnings(st, &count, true, &openScan, &warned), c.bits);
    EXPECT_EQ(warned, c.warned);
    ASSERT_EQ(count, c.kept);
    for (int i = 0; i < count; ++i) {
      EXPECT_GE(st[i].lines, 4);
      EXPECT_EQ(openScan.staveLineY[i][0][0], (st[i].top - 100) / 200);
    }
  }
}

// A page of one-line staves gets a line spacing for its first one-line stave; without a
// manuscript model of the page it is the resolution / 12; a page with a five-line stave keeps 0.
TEST_F(StaveFindingTest, OneLineStavesGetASpacing) {
  readScan.scannedDpi = 300;
  stave st[3]{};
  for (stave& s : st) s.lines = 1, s.thickness = 3;
  st[0].lines = 3;
  SetStaveGapForOneLineStaves(st, 3);
  EXPECT_EQ(double(st[0].gap), 0.0);
  EXPECT_EQ(double(st[1].gap), 25.0);
  EXPECT_EQ(double(st[2].gap), 0.0);
  st[1].gap = 0;
  st[2].lines = 5;
  SetStaveGapForOneLineStaves(st, 3);
  EXPECT_EQ(double(st[1].gap), 0.0);
  readScan.scannedDpi = 0;
}

// An engine that cannot start (no engine folder): the stop alert with its fixed text, false, no
// staves, the page flags untouched.
TEST_F(StaveFindingTest, EngineThatCannotStart) {
  Image page(1400, 800, 1, 0);
  DrawStave(page, {120, 1280, 200, 20});
  Show(page);
  getfpath_setappfolder(testenv::MakeTempFolder("noengine").c_str());
  ScanList[0].flags = 0x220;
  stave st[kStaveFindingArray]{};
  int count = -1;
  StaveFindingNotes notes;
  EXPECT_FALSE(Find(st, &count, &notes));
  EXPECT_TRUE(notes.initialisationFailed);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ScanList[0].flags, 0x220u);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
  EXPECT_EQ(alerts_.Shown()[0].text, std::u16string(kEngineInitialisationFailed));
}

TEST_F(StaveFindingTest, DodgyPageListFollowsThePageList) {
  const int before[] = {1, 4, 2, 7};
  std::copy(std::begin(before), std::end(before), DodgyPage);
  nDodgyPages = 4;
  stavefinding::DodgyPagesScanRemoved(2);
  ASSERT_EQ(nDodgyPages, 3);
  EXPECT_EQ(DodgyPage[0], 1);
  EXPECT_EQ(DodgyPage[1], 3);
  EXPECT_EQ(DodgyPage[2], 6);
  stavefinding::ClearDodgyPages();
  EXPECT_EQ(nDodgyPages, 0);
}

// The resolution advice: the recommended resolution and the staves named.
TEST_F(StaveFindingTest, ResolutionAdvice) {
  struct Case {
    int dpi;
    std::vector<int> heights;  // one stave each, five lines
    bool adequate;
    int advice;                 // message of the recommendation, 0 none
    std::u16string staves;      // the stave list in the text, empty for all staves
  };
  const std::u16string to = Message(621), comma = Message(624);
  const Case cases[] = {
      {150, {39}, false, 501, u""},
      {300, {35}, false, 503, u""},
      {300, {60, 60}, true, 0, u""},
      {200, {30, 30, 30, 60, 30}, false, 504, u"1" + to + u"3" + comma + u"5"},
      {300, {0, 60}, true, 0, u""},
      {400, {20}, false, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    openScan.scannedDpi = c.dpi;
    openScan.nStaves = int(c.heights.size());
    std::vector<stave> st(c.heights.size());
    for (size_t i = 0; i < st.size(); ++i) {
      st[i] = stave{};
      st[i].top = 100;
      st[i].bottom = int16_t(100 + c.heights[i]);
      st[i].lines = 5;
      StaveToStaveData(st[i], openScan.staves[i]);
    }
    std::vector<char16_t> text(kResolutionTextUnits, u'?');
    justscanned = true;
    EXPECT_EQ(checkResolution(text.data(), nullptr, 0), c.adequate);
    EXPECT_EQ(checkResolution(nullptr, st.data(), int(st.size())), c.adequate);
    std::u16string t = c.adequate ? u"" : text.data();
    if (c.advice != 0) {
      EXPECT_NE(t.find(Message(c.advice)), std::u16string::npos);
    }
    if (!c.staves.empty()) {
      EXPECT_NE(t.find(c.staves), std::u16string::npos);
    }
    if (!c.adequate && c.advice == 0) {
      EXPECT_EQ(t, u"");
    }
  }
}

// Stave fitting.
class StaveFittingTest : public StaveFindingTest {
 protected:
  struct Fit {
    int16_t left, right, top, bottom, centreX, centreTop, rightTop, lines, thickness, slope;
    uint16_t kind;
  };
  Fit Run(Fit f, bool analyse = true) {
    LockStaveAndAnalyse(&f.left, &f.right, &f.top, &f.bottom, &f.centreX, &f.centreTop, &f.rightTop, &f.lines,
                        &f.thickness, &f.slope, &f.kind, 0, analyse, &openScan);
    return f;
  }
  static Fit Placed(int left, int right, int top, int bottom, int lines) {
    return Fit{int16_t(left), int16_t(right), int16_t(top), int16_t(bottom), int16_t((left + right) / 2),
               int16_t(top), int16_t(top), int16_t(lines), 2, 0, 0};
  }
  // One five-line stave (lines 3 pixels thick, 20 apart, the top one from row 300) closed by a
  // barline at each end.
  static void ShowBarredStave() {
    Image page(1400, 800, 1, 0);
    DrawStave(page, {120, 1280, 300, 20});
    DrawBar(page, 120, 300, 383);
    DrawBar(page, 1277, 300, 383);
    Show(page);
  }
};

TEST_F(StaveFittingTest, FourLinesBecomeFive) {
  ShowBarredStave();
  // On the lower four lines the stave reaches one spacing higher; on the upper four, lower.
  const Fit lower = Run(Placed(120, 1280, 321, 381, 4), false);
  EXPECT_EQ(lower.lines, 5);
  EXPECT_NEAR(lower.top, 301, 1);
  EXPECT_NEAR(lower.bottom, 381, 1);
  const Fit upper = Run(Placed(120, 1280, 301, 361, 4), false);
  EXPECT_EQ(upper.lines, 5);
  EXPECT_NEAR(upper.top, 301, 1);
  EXPECT_NEAR(upper.bottom, 381, 1);
  EXPECT_EQ(upper.kind, kStaveNormal);
}

TEST_F(StaveFittingTest, NudgedStaveComesBack) {
  ShowBarredStave();
  for (int nudge : {-3, 3}) {
    SCOPED_TRACE(nudge);
    const Fit f = Run(Placed(120 + nudge, 1280 + nudge, 301 + nudge, 381 + nudge, 5));
    EXPECT_EQ(f.lines, 5);
    EXPECT_NEAR(f.top, 301, 1);
    EXPECT_NEAR(f.bottom, 381, 1);
    EXPECT_NEAR(f.centreTop, 301, 1);
    EXPECT_NEAR(f.rightTop, 301, 1);
    EXPECT_GE(f.thickness, 2);
    EXPECT_LE(f.thickness, 4);
    EXPECT_TRUE(openScan.staveLinesBuilt[0]);
  }
}

TEST_F(StaveFittingTest, SixLinesGiveTablature) {
  Image page(1400, 800, 1, 0);
  DrawStave(page, {120, 1280, 300, 20, 6});
  Show(page);
  const Fit f = Run(Placed(120, 1280, 301, 401, 6));
  EXPECT_EQ(f.lines, 6);
  EXPECT_EQ(f.kind, kStaveTablature);
}

TEST_F(StaveFittingTest, FineTuneMovesOntoInk) {
  Image page(64, 64, 1, 0);
  for (int x = 8; x < 24; ++x) page.at(x, 30) = 1;
  Show(page);
  const uint8_t* image = Sprite_Pixels(openScan.imageArea);
  const int rowBytes = (Sprite_Header(openScan.imageArea)->width + 1) * 4;
  int16_t y = 27;
  FineTune(image, rowBytes, 8, &y, true, 5, &openScan);
  EXPECT_EQ(y, 30);
  y = 50;
  FineTune(image, rowBytes, 8, &y, true, 5, &openScan);
  EXPECT_EQ(y, 50);
}

}  // namespace
