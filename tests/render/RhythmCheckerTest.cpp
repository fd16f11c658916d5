// The rhythm checker: which bars it finds faulty, the list and the warning it makes, the marks
// it draws on the page shown and the save it may stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "document/Neighbours.h"
#include "document/ScoreEditorHooks.h"
#include "document/ScoreMemory.h"
#include "platform/Choices.h"
#include "platform/Hook.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "reading/ReadingTask.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "render/RhythmChecker.h"
#include "support/ChannelFixture.h"
#include "support/GroundTruth.h"
#include "support/GroundTruthChannels.h"
#include "support/TestEnv.h"

namespace {

using chanfix::Note;
using chanfix::Rest;
using rendertest::Page;

Note Q(int voice = 0) { return Note(chanfix::kQuarter, {{4}}).inVoice(voice); }
Note H(int voice = 0) { return Note(chanfix::kHalf, {{4}}).inVoice(voice); }
Note E(int voice = 0) { return Note(chanfix::kEighth, {{4}}).inVoice(voice); }

std::u16string Message(int n) {
  char16_t text[256] = {};
  Msgs_Lookup(n, text, 256);
  return text;
}

class RhythmChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    hooks_.keepAll();
    InstallRhythmCheckerHooks();
    g_Document.clear();
    savedStaves_ = openScan.scoreStaves;
    savedWarning_ = ShowBTWarning;
    savedBeatCount_ = DrawBeatCount;
    ShowBTWarning = 1;
    DrawBeatCount = 1;
    openScan.nObjectRects = 0;
    for (StaveData& s : pagestaves) s = StaveData{};
    pagenstaves = 0;
    currStave = -1;
    ninstbutts = 0;
    g_NBadBars = 0;
    g_CurrentBadBar = -1;
    StaveSize = 24;
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
    ShowBTWarning = savedWarning_;
    DrawBeatCount = savedBeatCount_;
    BlankDraw = false;
    CScoreRenderer::m_ZoomFactor = 1.33;
  }

  void Install(const chanfix::Score& score) {
    g_Document.clear();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
    for (int c = 1; c < score.channelCount(); ++c) StaveNumLines[c] = 5;
    CurrentPage = 1;
  }

  // One stave holding what `fill` writes, then the end of its line, page and score.
  void InstallOne(const std::function<void(chanfix::Channel&)>& fill) {
    chanfix::Score score(2);
    score[0].endPage().endScore();
    fill(score[1]);
    score[1].endSystem().endPage().endScore();
    Install(score);
  }

  struct Found {
    int bars = 0, faults = 0;
    bool timeSig = false;
    std::vector<BadTimingPos> positions;
  };
  static Found List(int page = -1) {
    Found f;
    BadTimingPos positions[kMaxBadBars] = {};
    EXPECT_TRUE(rhythm::reportBadTiming(false, &f.bars, &f.faults, &f.timeSig, page, positions));
    f.positions.assign(positions, positions + std::min(f.faults, kMaxBadBars));
    return f;
  }

  HookGuard hooks_;
  int32_t savedStaves_ = 0;
  uint8_t savedWarning_ = 1, savedBeatCount_ = 1;
};

TEST_F(RhythmChecker, BarsWhoseVoicesDoNotMakeTheBarLength) {
  struct Case {
    const char* what;
    std::function<void(chanfix::Channel&)> fill;
    int bars, faults;
  } cases[] = {
      {"4/4, three crotchets", [](chanfix::Channel& s) { s.time(4, 4).note(Q()).note(Q()).note(Q()).bar(); }, 1, 1},
      {"4/4, four crotchets", [](chanfix::Channel& s) { s.time(4, 4).note(Q()).note(Q()).note(Q()).note(Q()).bar(); },
       1, 0},
      {"4/4, five crotchets",
       [](chanfix::Channel& s) { s.time(4, 4).note(Q()).note(Q()).note(Q()).note(Q()).note(Q()).bar(); }, 1, 1},
      {"3/4, dotted minim", [](chanfix::Channel& s) { s.time(3, 4).note(H().dot()).bar(); }, 1, 0},
      {"6/8, six quavers",
       [](chanfix::Channel& s) { s.time(6, 8).note(E()).note(E()).note(E()).note(E()).note(E()).note(E()).bar(); }, 1,
       0},
      {"2/4, triplet quavers and a crotchet",
       [](chanfix::Channel& s) { s.time(2, 4).tuplet(3, 8, 32).note(E()).note(E()).note(E()).note(Q()).bar(); }, 1, 0},
      {"no time signature: 4/4", [](chanfix::Channel& s) { s.note(H()).note(H()).bar(); }, 1, 0},
      {"voice 1 half a bar under a full voice 0",
       [](chanfix::Channel& s) { s.time(4, 4).note(H()).note(H(1).together()).note(H()).bar(); }, 1, 0},
      {"voice 1 half a bar, voice 0 short",
       [](chanfix::Channel& s) { s.time(4, 4).note(H()).note(H(1).together()).note(Q()).bar(); }, 1, 1},
      {"grace notes take no time",
       [](chanfix::Channel& s) { s.time(2, 4).note(Q().asGrace()).note(Q()).note(Q()).bar(); }, 1, 0},
      {"whole-bar rest", [](chanfix::Channel& s) { s.time(3, 4).multiRest(1).bar(); }, 1, 0},
      {"a bar over a line end", [](chanfix::Channel& s) { s.time(4, 4).note(H()).endSystem().note(H()).bar(); }, 1, 0},
      {"opening bar of one crotchet", [](chanfix::Channel& s) { s.time(4, 4).note(Q()).bar().note(H()).note(H()).bar(); },
       2, 1},
      {"opening bar closed by a coda mark",
       [](chanfix::Channel& s) { s.time(4, 4).note(Q()).bar(chanfix::kCodaMark).note(H()).note(H()).bar(); }, 1, 0},
      {"an empty bar", [](chanfix::Channel& s) { s.time(4, 4).note(H()).note(H()).bar().bar(); }, 2, 1},
  };
  for (const Case& c : cases) {
    InstallOne(c.fill);
    Found f = List();
    EXPECT_EQ(c.bars, f.bars) << c.what;
    EXPECT_EQ(c.faults, f.faults) << c.what;
  }
}

TEST_F(RhythmChecker, TheListIsSortedByPageBarAndChannel) {
  chanfix::Score score(3);
  score[0].endPage().endScore();
  // Page 1: channel 2 faulty in bar 1, channel 1 in bar 2; page 2: channel 1 in bar 1.
  score[1].time(4, 4).note(H()).note(H()).bar().note(Q()).bar().endSystem().endPage();
  score[1].note(Q()).bar().endSystem().endPage().endScore();
  score[2].time(4, 4).note(Q()).bar().note(H()).note(H()).bar().endSystem().endPage();
  score[2].note(H()).note(H()).bar().endSystem().endPage().endScore();
  Install(score);
  Found f = List();
  ASSERT_EQ(3, f.faults);
  EXPECT_EQ(6, f.bars);
  EXPECT_TRUE(f.timeSig);
  const int expected[3][3] = {{1, 2, 1}, {1, 1, 2}, {2, 1, 1}};  // page, channel, bar from the page's start
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i][0], f.positions[size_t(i)].page) << i;
    EXPECT_EQ(expected[i][1], f.positions[size_t(i)].channel) << i;
  }
  EXPECT_LT(f.positions[0].bar, f.positions[1].bar);
  // One page only: the second.
  Found second = List(2);
  EXPECT_EQ(2, second.bars);
  EXPECT_EQ(1, second.faults);
  EXPECT_TRUE(second.timeSig);  // in force from the first page
}

// With faults on pages 7, 2, 9, 2, 4, 5, 1 and 3 the warning lists the first six pages.
TEST_F(RhythmChecker, TheSaveWarningListsSixPagesAndStopsOrGoesOn) {
  chanfix::Score score(2);
  score[0].endPage().endScore();
  const std::vector<int> faulty = {7, 2, 9, 2, 4, 5, 1, 3};
  for (int page = 1; page <= 9; ++page) {
    score[1].time(4, 4);
    bool bad = std::find(faulty.begin(), faulty.end(), page) != faulty.end();
    if (bad)
      score[1].note(Q()).bar();
    else
      score[1].note(H()).note(H()).bar();
    score[1].endSystem().endPage();
  }
  score[1].endScore();
  Install(score);
  static int asked = 0;
  static bool answer = false;
  asked = 0;
  HookGuard guard;
  guard.set(ShowBTWarningModalDlg, [] {
    ++asked;
    return answer;
  });
  const std::u16string between = Message(1005);
  const std::u16string expected =
      u"1" + between + u"2" + between + u"3" + between + u"4" + between + u"5" + between + u"7" + Message(602);
  for (bool go : {false, true}) {
    answer = go;
    EXPECT_EQ(go, reportBadTiming(true)) << go;
    EXPECT_EQ(expected, std::u16string(btwarning_str));
  }
  EXPECT_EQ(2, asked);
  // Without the warning no walk is made and the save goes on.
  ShowBTWarning = 0;
  EXPECT_TRUE(reportBadTiming(true));
  EXPECT_EQ(2, asked);
}

TEST_F(RhythmChecker, ASaveIsStoppedOnlyWhenTheWarningSaysSo) {
  const std::filesystem::path file = testenv::MakeTempFolder("rhythm-save") / "score.kto";
  static bool answer = false;
  static int asked = 0;
  HookGuard guard;
  guard.set(ShowBTWarningModalDlg, [] {
    ++asked;
    return answer;
  });
  struct Case {
    const char* what;
    bool faulty, warning, answer;
    bool saved;
    int asked;
  } cases[] = {
      {"faulty, stopped", true, true, false, false, 1},
      {"faulty, go on", true, true, true, true, 1},
      {"faulty, warning off", true, false, false, true, 0},
      {"no faults", false, true, false, true, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    InstallOne([&](chanfix::Channel& s) {
      s.time(4, 4).note(H()).note(c.faulty ? Q() : H()).bar();
    });
    ShowBTWarning = c.warning;
    answer = c.answer;
    asked = 0;
    char16_t path[kProgramPathBuffer];
    Filename_PosixToSemiPosix(file.c_str(), path, kProgramPathBuffer);
    EXPECT_EQ(c.saved, SaveManscrptFile(path, false, kTransferNone, false, false, 0, false)) << c.what;
    EXPECT_EQ(c.saved, std::filesystem::exists(file)) << c.what;
    EXPECT_EQ(c.asked, asked) << c.what;
  }
}

// The twentieth page with a fault stops the walk: it is neither counted nor listed.
TEST_F(RhythmChecker, TheTwentiethFaultyPageStopsTheWalk) {
  chanfix::Score score(2);
  score[0].endPage().endScore();
  for (int page = 1; page <= 20; ++page) score[1].time(4, 4).note(H()).note(H()).bar().note(Q()).bar().endSystem().endPage();
  score[1].endScore();
  Install(score);
  Found f = List();
  EXPECT_EQ(19, f.faults);
  EXPECT_EQ(19 * 2 + 1, f.bars);  // the twentieth page's right bar is counted, its faulty one not
  // The counts after a read: page 20 alone.
  int total = 0, bad = 0;
  bool own = false;
  EXPECT_TRUE(reportBadTimingCounts(20, &total, &bad, &own));
  EXPECT_EQ(2, total);
  EXPECT_EQ(1, bad);
  EXPECT_TRUE(own);
}

TEST_F(RhythmChecker, AnEmptyBarIsListedButDoesNotWarn) {
  InstallOne([](chanfix::Channel& s) { s.time(4, 4).note(H()).note(H()).bar().bar(); });
  static int asked = 0;
  asked = 0;
  HookGuard guard;
  guard.set(ShowBTWarningModalDlg, [] {
    ++asked;
    return false;
  });
  EXPECT_TRUE(reportBadTiming(true));
  EXPECT_EQ(0, asked);
  EXPECT_EQ(1, List().faults);
}

// Drawing: a 4/4 bar of three crotchets shows the short sign, one "timecount5" glyph and a red
// frame; with the marks off the page shows none of it.
TEST_F(RhythmChecker, TheShortBarIsMarkedOnThePage) {
  chanfix::Score score(2);
  score[0].endPage().endScore();
  score[1].staffPosition(60, 80).time(4, 4).note(Q()).note(Q()).note(Q()).bar().note(H()).note(H()).bar().endSystem()
      .endPage().endScore();
  auto redPixels = [](const Page& page) {
    int n = 0;
    for (int v = 0; v < page.Height(); ++v)
      for (int h = 0; h < page.Width(); ++h) n += page.Pixel(h, v) == 0xFF0040u;
    return n;
  };
  for (bool marks : {true, false}) {
    Install(score);
    DrawBeatCount = marks;
    Page page(500, 200, 1.0);
    WinSizeX = page.Width();
    WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    page.Save(marks ? "rhythm-marks" : "rhythm-no-marks");
    if (!marks) {
      EXPECT_EQ(0, redPixels(page));
      continue;
    }
    EXPECT_GT(redPixels(page), 40);
    // The frame: red only over the first bar, left of its closing barline.
    int rightmostRed = -1;
    for (int v = 0; v < page.Height(); ++v)
      for (int h = 0; h < page.Width(); ++h)
        if (page.Pixel(h, v) == 0xFF0040u) rightmostRed = std::max(rightmostRed, h);
    int barX = -1;
    for (int i = 0; i < drawndata.count && barX < 0; ++i)
      if (drawndata.rows[i].channel == 1 && manuscriptArea[1][drawndata.rows[i].offset] == 0) barX = drawndata.rows[i].x1;
    ASSERT_GT(barX, 0);
    EXPECT_LE(rightmostRed, barX);
    EXPECT_GT(rightmostRed, barX - 6);
  }
}

}  // namespace

namespace {

// The checking walk over each committed test piece's ground-truth channels reports exactly the
// bars listed here (page, channel, offset of the closing barline are not kept: page, bar number
// and channel are): pick-up bars and short closing bars are checked like any other.
class PieceRhythm : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    savedStaves_ = openScan.scoreStaves;
    savedWarning_ = ShowBTWarning;
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
    ShowBTWarning = savedWarning_;
  }
  int32_t savedStaves_ = 0;
  uint8_t savedWarning_ = 1;
};

std::string Listed(const BadTimingPos* positions, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += " ";
    out += std::to_string(positions[i].page) + "/" + std::to_string(positions[i].bar) + "/" +
           std::to_string(positions[i].channel);
  }
  return out;
}

TEST_P(PieceRhythm, FaultyBarsOfTheGroundTruth) {
  // page/bar/channel of every faulty bar, in the list's order.
  static const std::map<std::string, std::string> expected = {
      {"01-scales-treble", ""},
      {"02-scales-bass", ""},
      {"03-note-values", ""},
      {"04-clefs", ""},
      {"05-piano-minuet", ""},
      // The opening crotchet (bar number -1: the pick-up counts before the first full bar) and
      // the closing bar of three crotchets, on each of the three staves.
      {"06-song", "1/-1/1 1/-1/2 1/-1/3 1/15/1 1/15/2 1/15/3"},
      {"07-guitar", ""},
      {"08-percussion", ""},
      {"09-string-trio", ""},
      {"10-orchestra", ""},
      {"11-figures", ""},
      {"12-choir", ""},
      {"13-quintet", ""},
      {"14-piano-etude", ""},
      {"15-song-intro", ""},
  };
  gtchannels::Piece piece;
  std::string error;
  ASSERT_TRUE(gtchannels::ConvertPiece(GetParam(), piece, error)) << error;
  g_Document.clear();
  gtchannels::InstallPiece(piece, g_Document, [](int c, const chanfix::Bytes& bytes) {
    if (bytes.empty()) return;
    ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
    std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
    manuscriptPtr[c] = int32_t(bytes.size());
  });
  openScan.scoreStaves = piece.score->channelCount();
  CurrentPage = 1;
  int bars = 0, faults = 0;
  bool timeSig = false;
  BadTimingPos positions[kMaxBadBars] = {};
  ASSERT_TRUE(rhythm::reportBadTiming(false, &bars, &faults, &timeSig, -1, positions));
  const std::string name = GetParam().filename().string();
  std::printf("rhythm %s: %d bars, %d faulty: %s\n", name.c_str(), bars, faults,
              Listed(positions, std::min(faults, kMaxBadBars)).c_str());
  EXPECT_GT(bars, 0);
  auto found = expected.find(name);
  ASSERT_NE(found, expected.end()) << name;
  EXPECT_EQ(found->second, Listed(positions, std::min(faults, kMaxBadBars)));
  // The list is sorted by page, bar and channel.
  for (int i = 1; i < std::min(faults, kMaxBadBars); ++i) {
    const BadTimingPos& a = positions[i - 1];
    const BadTimingPos& b = positions[i];
    EXPECT_TRUE(a.page < b.page || (a.page == b.page && (a.bar < b.bar || (a.bar == b.bar && a.channel <= b.channel))));
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, PieceRhythm, ::testing::ValuesIn(groundtruth::PieceFolders()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           return testenv::ParamName(info.param.filename().string());
                         });

}  // namespace

namespace {

// A line end after music without a barline gets two dotted red lines at the stave's right end:
// from the page's stave table, or, for a row beyond it, from the drawn stave's own end.
TEST_F(RhythmChecker, AMissingBarlineIsMarkedAtTheStavesEnd) {
  chanfix::Score score(2);
  score[0].endPage().endScore();
  score[1].staffPosition(60, 80).time(4, 4).note(H()).endSystem().note(H()).bar().endSystem()
      .endPage().endScore();
  struct Case {
    const char* what;
    int tableStaves;
    int x;  // -1: the drawn stave's end
  } cases[] = {{"row in the stave table", 1, 60 + 200}, {"row beyond the stave table", 0, -1}};
  for (const Case& c : cases) {
    Install(score);
    pagenstaves = c.tableStaves;
    pagestaves[0].left = 0;
    pagestaves[0].right = 200;
    pagestaves[0].top = 80;
    pagestaves[0].bottom = 104;
    Page page(500, 300, 1.0);
    WinSizeX = page.Width();
    WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
    const int x = c.x >= 0 ? c.x : dstavexen[0];
    int red = 0, elsewhere = 0;
    for (int v = 0; v < page.Height(); ++v)
      for (int h = 0; h < page.Width(); ++h)
        if (page.Pixel(h, v) == 0xFF0040u) (std::abs(h - x) <= 4 ? red : elsewhere)++;
    EXPECT_GT(red, 10) << c.what << " x " << x;
    EXPECT_EQ(0, elsewhere) << c.what;
  }
  for (StaveData& s : pagestaves) s = StaveData{};
  pagenstaves = 0;
}

}  // namespace
