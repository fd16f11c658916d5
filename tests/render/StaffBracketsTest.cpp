// Which staves belong together, the braces that join them, staff names and instrument buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/Neighbours.h"
#include "document/ScoreMemory.h"
#include "platform/Choices.h"
#include "platform/Hook.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/RenderTestSupport.h"
#include "render/StaffBrackets.h"
#include "support/ChannelFixture.h"

namespace {

using rendertest::Page;

constexpr int kW = 400, kH = 240;

void Name(int c, const std::u16string& name) {
  std::fill(std::begin(StaveInstrument[c]), std::end(StaveInstrument[c]), u'\0');
  std::copy(name.begin(), name.end(), StaveInstrument[c]);
}

class StaffBrackets : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseRenderer();
    hooks_.keepAll();
    InstallStaffBracketHooks();
    g_Document.clear();
    savedStaves_ = openScan.scoreStaves;
    openScan.nObjectRects = 0;
    std::fill(std::begin(barlinex), std::end(barlinex), 0);
    for (StaveData& s : pagestaves) s = StaveData{};
    pagenstaves = 0;
    currStave = -1;
    menuicon = 0;
    ninstbutts = 0;
    StaveSize = 24;
    savedBeatCount_ = DrawBeatCount;
    DrawBeatCount = 0;
    CScoreRenderer::SetOutImageHeight(kNoOutimage);
  }
  void TearDown() override {
    g_Document.clear();
    for (StaveData& s : pagestaves) s = StaveData{};
    pagenstaves = 0;
    ninstbutts = 0;
    openScan.scoreStaves = savedStaves_;
    BlankDraw = false;
    DrawBeatCount = savedBeatCount_;
    CScoreRenderer::m_ZoomFactor = 1.33;
  }

  // Rows 0.. show channels 1.. in the given systems of the page's stave table.
  void Rows(std::initializer_list<int> systems) {
    int row = 0;
    for (int s : systems) {
      pagestaves[row].system = int16_t(s);
      buttstave[row] = row + 1;
      StaveNumLines[row + 1] = 5;
      ++row;
    }
    pagenstaves = row;
  }

  // Two five-line staves of one system, each a crotchet (no barline, whose join to the stave
  // above would stand beside the brace).
  void InstallTwoStaves() {
    chanfix::Score score(3);
    score[0].endPage().endScore();
    for (int c = 1; c <= 2; ++c)
      score[c].note(chanfix::Note(chanfix::kQuarter, {{4}})).endSystem().endPage().endScore();
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
    StaveNumLines[1] = StaveNumLines[2] = 5;
    CurrentPage = 1;
  }

  void Draw(Page& page) {
    WinSizeX = page.Width();
    WinSizeY = page.Height() + 4;  // the page's bottom edge and margin lie below the picture
    Rect rect = drawingtest::MakeRect(0, 0, page.Width() - 1, page.Height() - 1);
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  }

  HookGuard hooks_;
  int32_t savedStaves_ = 0;
  uint8_t savedBeatCount_ = 0;
};

TEST_F(StaffBrackets, StavesOfOneInstrumentInOneSystemAreJoined) {
  struct Case {
    const char* what;
    std::u16string first, second;
    int firstLines, secondLines;
    bool tab, small, otherSystem;
    bool joined;
  } cases[] = {
      {"same name", u"Violin", u"Violin", 5, 5, false, false, false, true},
      {"same name, different lines", u"Violin", u"Violin", 5, 1, false, false, false, true},
      {"different names", u"Violin", u"Viola", 5, 5, false, false, false, false},
      {"one named", u"Violin", u"", 5, 5, false, false, false, false},
      {"unnamed 5 and 5", u"", u"", 5, 5, false, false, false, true},
      {"unnamed 1 and 3", u"", u"", 1, 3, false, false, false, true},
      {"unnamed 3 and 5", u"", u"", 3, 5, false, false, false, false},
      {"unnamed, one tablature", u"", u"", 5, 5, true, false, false, false},
      {"unnamed, one small", u"", u"", 5, 5, false, true, false, false},
      {"same name, next system", u"Piano", u"Piano", 5, 5, false, false, true, false},
  };
  for (const Case& c : cases) {
    g_Document.clear();
    Rows({0, c.otherSystem ? 1 : 0});
    Name(1, c.first);
    Name(2, c.second);
    StaveNumLines[1] = c.firstLines;
    StaveNumLines[2] = c.secondLines;
    TabStave[2] = c.tab;
    SmallStave[2] = c.small;
    EXPECT_EQ(c.joined, IsStaffJoinedToPreviousStaff(1)) << c.what;
    EXPECT_EQ(c.joined, IsStaffJoinedToNextStaff(0)) << c.what;
    EXPECT_EQ(c.joined, IsMemberOfGroup(0)) << c.what;
    EXPECT_EQ(c.joined, IsLastMemberOfGroup(1)) << c.what;
    EXPECT_FALSE(IsLastMemberOfGroup(0)) << c.what;
  }
}

TEST_F(StaffBrackets, AGroupEndsAtItsLastStaveAndStartsWhereEveryStaveIsNew) {
  Rows({0, 0, 0, 1});
  for (int c = 1; c <= 4; ++c) Name(c, u"Organ");
  EXPECT_FALSE(IsLastMemberOfGroup(0));
  EXPECT_FALSE(IsLastMemberOfGroup(1));
  EXPECT_TRUE(IsLastMemberOfGroup(2));
  EXPECT_FALSE(IsMemberOfGroup(3));  // alone in its system
  struct Case {
    bool firstNew, secondNew, thirdNew;
    bool start;
  } cases[] = {{true, true, true, true}, {false, true, true, false}, {true, true, false, false}};
  for (const Case& c : cases) {
    static bool fresh[3];
    fresh[0] = c.firstNew;
    fresh[1] = c.secondNew;
    fresh[2] = c.thirdNew;
    HookGuard guard;
    guard.set(isstartstave, [](int row) { return row >= 0 && row < 3 && fresh[row]; });
    // Asked from any row of the group the answer is the group's.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(c.start && fresh[row], isstartgroup(row)) << row;
  }
}

TEST_F(StaffBrackets, ButtonRectanglesAndNames) {
  struct Case {
    double zoom;
    int x;
    bool member;
    short left, right;
  } cases[] = {
      {1.0, 37, false, 0, 32},    // right end 36: narrower than 32 pixels
      {1.0, 38, false, 5, 37},
      {1.0, 100, false, 5, 99},
      {1.0, 100, true, 5, 88},    // a group member's button stops before the brace
      {1.33, 10, false, 6, 42},   // never that narrow at 1.33
      {2.0, 200, false, 10, 398},
  };
  for (const Case& c : cases) {
    g_Document.clear();
    Rows({0, c.member ? 0 : 1});
    Name(1, u"Horn");
    Name(2, u"Horn");
    CScoreRenderer::m_ZoomFactor = c.zoom;
    ninstbutts = 1;
    instbuttx[0] = c.x;
    instbutty[0] = 100;
    SetupInstrumentButtons();
    EXPECT_EQ(c.left, instbuttrect[0].left) << c.zoom << " " << c.x;
    EXPECT_EQ(c.right, instbuttrect[0].right) << c.zoom << " " << c.x;
    // Without an image strip: 26 + 3 pixels of bars above the score.
    EXPECT_EQ(short(int(c.zoom * 89) + 29), instbuttrect[0].top);
    EXPECT_EQ(short(int(c.zoom * 113) + 29), instbuttrect[0].bottom);
    EXPECT_EQ(1, oninstbutts);
  }
}

TEST_F(StaffBrackets, AButtonKeepsAtMost63UnitsOfALongName) {
  Rows({0});
  std::u16string name(kStaveNameUnits - 1, u'x');
  name[62] = u'y';
  name[63] = u'z';
  Name(1, name);
  HookGuard guard;
  guard.set(isstartstave, [](int) { return true; });
  ninstbutts = 1;
  instbuttx[0] = 60;
  instbutty[0] = 80;
  std::fill(std::begin(instbuttstr[1]), std::end(instbuttstr[1]), u'q');
  SetupInstrumentButtons();
  EXPECT_EQ(name.substr(0, 63), std::u16string(instbuttstr[0]));
  EXPECT_EQ(u'q', instbuttstr[1][0]);  // the next button's name is untouched
}

// Staves 100 units apart, top of the first to the bottom of the last: the brace, drawn with a
// height parameter of 2.21 times that, reaches from one to the other.
TEST_F(StaffBrackets, ABraceSpansItsGroup) {
  Rows({0, 0});
  Page page(kW, kH, 1.0);
  CStaffBracketingInfo request(1, 60, 100, 160, false, kStaffNameStyle, kStaffNameSecondStyle);
  request.DrawStaffBracket();
  Rect box = page.InkBox(drawingtest::MakeRect(0, 0, kW, kH));
  EXPECT_NEAR(59, box.top, 1);
  EXPECT_NEAR(159, box.bottom, 1);
  // The brace's tip stands one unit left of x; its curves bend up to 12 units further left.
  EXPECT_NEAR(88, box.left, 2);
  EXPECT_NEAR(100, box.right, 2);
  // Not the group's last stave: nothing.
  Page other(kW, kH, 1.0);
  Rows({0, 0, 0});
  CStaffBracketingInfo middle(1, 60, 100, 160, false, kStaffNameStyle, kStaffNameSecondStyle);
  middle.DrawStaffBracket();
  EXPECT_EQ(0, other.InkCount(drawingtest::MakeRect(0, 0, kW, kH)));
}

TEST_F(StaffBrackets, ARedrawBracesUnnamedStavesOfASystem) {
  struct Case {
    const char* what;
    int secondSystem;
    bool brace;
  } cases[] = {{"one system", 0, true}, {"two systems in the stave table", 1, false}};
  for (const Case& c : cases) {
    g_Document.clear();
    InstallTwoStaves();
    Rows({0, c.secondSystem});
    Page page(kW, kH, 1.0);
    Draw(page);
    // The staves start at x 60; the first stave's top is at 60, the second's bottom at
    // 60 + 24 + 62 + 24 = 170.
    // Below the hint of a page without scanned positions along the page's top.
    Rect left = page.InkBox(drawingtest::MakeRect(30, 40, 55, kH));
    if (!c.brace) {
      EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(30, 40, 55, kH))) << c.what;
      continue;
    }
    // Its tips bend right of x 55, 5 units inside the group.
    EXPECT_NEAR(64, left.top, 2) << c.what;
    EXPECT_NEAR(164, left.bottom, 2) << c.what;
    EXPECT_NEAR(47, left.left, 2) << c.what;
  }
}

TEST_F(StaffBrackets, NamesStandRightAlignedLeftOfTheirStaves) {
  InstallTwoStaves();
  Rows({0, 0});
  Name(1, u"Flute");
  Name(2, u"Oboe");
  HookGuard guard;
  guard.set(isstartstave, [](int) { return true; });
  Page page(kW, kH, 1.0);
  Draw(page);
  // Each name ends at x = max(60 - 9, 24) + 7 = 58, its baseline 4 units below its stave's middle.
  for (int middle : {60 + 12, 146 + 12}) {
    Rect box = page.InkBox(drawingtest::MakeRect(3, middle - 20, 59, middle + 8));
    ASSERT_GT(box.right, 0) << middle;
    EXPECT_NEAR(58, box.right, 3) << middle;
    EXPECT_LT(box.left, 40) << middle;
    EXPECT_NEAR(middle + 4 - 1, box.bottom, 3) << middle;
  }
  // Nothing joins them (right of the page's dark left edge).
  EXPECT_EQ(0, page.InkCount(drawingtest::MakeRect(3, 60 + 28, 59, 146 - 8)));
}

}  // namespace
